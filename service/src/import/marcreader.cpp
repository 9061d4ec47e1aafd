/*
 * Recognises MARC files and reads them into records, each paired with its place in the file.
 * MARCXML is parsed in one go and fails as a whole. ISO2709 is cut up by the length at the start
 * of each record, turned into MARCXML by YAZ through a Decoder, and parsed by the same
 * readMarcXml(), so a bad record there usually costs only itself. Two decoders are kept, one for
 * records marked as Unicode and one for the fallback charset.
 */
#include "import/marcreader.h"

#include <yaz/marcdisp.h>
#include <yaz/yaz-iconv.h>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

constexpr char kRecordTerminator = '\x1d';

// A MARC handle converting from one charset to UTF-8 MARCXML.
class Decoder
{
public:
    explicit Decoder(const QByteArray &charset)
    {
        m_marc = yaz_marc_create();
        yaz_marc_xml(m_marc, YAZ_MARC_MARCXML);
        // An empty charset means no conversion. A charset YAZ does not know also leaves m_iconv
        // null, and usable() tells the two apart.
        if (!charset.isEmpty()) {
            m_iconv = yaz_iconv_open("utf-8", charset.constData());
            if (m_iconv)
                yaz_marc_iconv(m_marc, m_iconv);
        }
        // The output is UTF-8 whatever the input said.
        yaz_marc_leader_spec(m_marc, "9=a");
    }
    ~Decoder()
    {
        // The MARC handle goes first, as it still refers to the conversion handle.
        yaz_marc_destroy(m_marc);
        if (m_iconv)
            yaz_iconv_close(m_iconv);
    }
    // A copy would destroy the same two handles a second time.
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    bool usable(bool needsConversion) const { return !needsConversion || m_iconv; }
    std::optional<QByteArray> decode(const QByteArray &record)
    {
        const char *out = nullptr;
        size_t size = 0;
        if (yaz_marc_decode_buf(m_marc, record.constData(), int(record.size()), &out, &size) <= 0 || !out)
            return std::nullopt;
        // The buffer belongs to the handle and is reused by the next decode, so the bytes are
        // copied out.
        return QByteArray(out, qsizetype(size));
    }

private:
    yaz_marc_t m_marc = nullptr;
    yaz_iconv_t m_iconv = nullptr;
};

} // namespace

MarcFileFormat sniffMarc(const QByteArray &head)
{
    const QByteArray start = head.left(4096).trimmed();
    // An ISO2709 record opens with a 24-byte leader whose first five digits are its length. The
    // size test has to come first, as it makes begin() + 5 a valid position.
    if (start.size() >= 24 && std::all_of(start.begin(), start.begin() + 5, [](char c) { return c >= '0' && c <= '9'; }))
        return MarcFileFormat::Iso2709;
    // The ":record" form catches elements with a namespace prefix, such as "<marc:record".
    if (start.startsWith('<') && (start.contains("<record") || start.contains(":record") || start.contains("collection")))
        return MarcFileFormat::MarcXml;
    return MarcFileFormat::NotMarc;
}

MarcReadResult readMarcFile(const QByteArray &bytes, MarcFileFormat format, const QString &charset)
{
    MarcReadResult result;
    if (format == MarcFileFormat::MarcXml) {
        QString error;
        const auto records = readMarcXml(bytes, &error);
        if (!records) {
            result.fatal = u"not readable MARCXML: "_s + error;
            return result;
        }
        result.records = *records;
        for (qsizetype i = 0; i < records->size(); ++i)
            result.positions.append(int(i + 1));
        return result;
    }

    const QByteArray fallback = (charset.isEmpty() ? u"marc8"_s : charset).toLatin1();
    Decoder unicode({});
    Decoder converting(fallback);
    if (!converting.usable(true)) {
        result.fatal = u"YAZ cannot convert from the charset "_s + QString::fromLatin1(fallback);
        return result;
    }
    qsizetype at = 0;
    int number = 0;
    while (at < bytes.size()) {
        while (at < bytes.size() && (bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == ' '))
            ++at;
        if (at >= bytes.size())
            break;
        // Counted before any check, so a record that fails still uses up its number and later
        // positions match the file.
        ++number;
        const QByteArray lengthText = bytes.mid(at, 5);
        bool ok = false;
        const int length = lengthText.toInt(&ok);
        // A length must cover at least the leader and end within the file: "00120" with 100 bytes
        // left stops the loop.
        if (!ok || length < 24 || at + length > bytes.size()) {
            // Without a trustworthy length the rest cannot be split into records.
            result.problems.append(u"record "_s + QString::number(number) + u": bad record length; "_s
                                   + u"the rest of the file is not read"_s);
            break;
        }
        const QByteArray raw = bytes.mid(at, length);
        // Moves on before the checks below, so their continue goes to the next record instead of
        // reading this one again.
        at += length;
        if (!raw.endsWith(kRecordTerminator)) {
            result.problems.append(u"record "_s + QString::number(number) + u": no record terminator"_s);
            continue;
        }
        // Leader position 9: 'a' is UCS/Unicode; anything else is the file's own charset.
        const bool utf8 = raw.size() > 9 && raw[9] == 'a';
        const auto xml = (utf8 ? unicode : converting).decode(raw);
        const auto records = xml ? readMarcXml(*xml) : std::nullopt;
        if (!records || records->isEmpty()) {
            result.problems.append(u"record "_s + QString::number(number) + u": not a readable ISO2709 record"_s);
            continue;
        }
        result.records.append(records->first());
        // Appended together with the record, which keeps the two lists the same length.
        result.positions.append(number);
    }
    return result;
}

} // namespace lendwise::service

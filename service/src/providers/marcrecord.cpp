/*
 * Turns MARCXML into records, then picks out the facts the program shows. readMarcXml() walks the
 * document once and builds each record's fields in document order. bibliographicFacts() then asks
 * flavour() whether to read UNIMARC or MARC 21 tags, since the same tag means different things in
 * each. The helpers between them strip punctuation and return an empty string for whatever is
 * missing, which is what triggers each fallback to another tag.
 */
#include "providers/marcrecord.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace lendwise::service {

QString MarcField::first(QChar code) const
{
    for (const MarcSubfield &s : subfields) {
        if (s.code == code)
            return s.value;
    }
    return {};
}

QStringList MarcField::all(QChar code) const
{
    QStringList values;
    for (const MarcSubfield &s : subfields) {
        if (s.code == code)
            values.append(s.value);
    }
    return values;
}

// The pointers lead into this record's own list, so they hold only while the record lives and its
// fields are not changed.
QList<const MarcField *> MarcRecord::fieldsWithTag(QStringView tag) const
{
    QList<const MarcField *> found;
    for (const MarcField &f : fields) {
        if (f.tag == tag)
            found.append(&f);
    }
    return found;
}

QString MarcRecord::controlField(QStringView tag) const
{
    for (const MarcField &f : fields) {
        if (f.tag == tag)
            return f.data;
    }
    return {};
}

MarcFlavour MarcRecord::flavour() const
{
    bool has200 = false, has245 = false;
    for (const MarcField &f : fields) {
        has200 = has200 || f.tag == u"200";
        has245 = has245 || f.tag == u"245";
    }
    // Only a 200 without a 245 counts as UNIMARC; a record with both, or with neither, is read as
    // MARC 21.
    return has200 && !has245 ? MarcFlavour::Unimarc : MarcFlavour::Marc21;
}

std::optional<QList<MarcRecord>> readMarcXml(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    QList<MarcRecord> records;
    // Positions, not pointers: appending a record or a field may move the ones before it.
    // -1 while outside a <record> or a <datafield>.
    qsizetype record = -1;
    qsizetype field = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Closing a record clears both positions, so elements between two records are not
            // added to the earlier one.
            if (reader.name() == u"record")
                record = field = -1;
            else if (reader.name() == u"datafield")
                field = -1;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // This is the local name, so a prefixed marc:record matches as well as a plain one.
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == u"record") {
            records.append(MarcRecord{});
            record = records.size() - 1;
            field = -1;
        } else if (record < 0) {
            // Wrapper elements around the records are skipped here, while the reader still
            // descends into them to find the records inside.
            continue;
        } else if (name == u"leader") {
            records[record].leader = reader.readElementText();
        } else if (name == u"controlfield") {
            MarcField f;
            f.tag = attributes.value(u"tag"_s).toString();
            // Reading the text moves the reader on to the matching end tag, so the tag attribute
            // is taken first. A child element inside the text is an error that ends the whole
            // parse.
            f.data = reader.readElementText();
            records[record].fields.append(std::move(f));
            // A subfield after a control field belongs to no data field.
            field = -1;
        } else if (name == u"datafield") {
            MarcField f;
            f.tag = attributes.value(u"tag"_s).toString();
            const QString i1 = attributes.value(u"ind1"_s).toString(), i2 = attributes.value(u"ind2"_s).toString();
            // Each missing or empty indicator becomes a blank, so the string is always two
            // characters: ind1 of 1 with no ind2 gives "1 ".
            f.indicators = (i1.isEmpty() ? u" "_s : i1.left(1)) + (i2.isEmpty() ? u" "_s : i2.left(1));
            records[record].fields.append(std::move(f));
            field = records[record].fields.size() - 1;
        } else if (name == u"subfield" && field >= 0) {
            const QString code = attributes.value(u"code"_s).toString();
            const QString value = reader.readElementText();
            records[record].fields[field].subfields.append(
                MarcSubfield{code.isEmpty() ? QChar(u' ') : code.at(0), value});
        }
    }
    // An XML error drops the records already read as well. A well-formed document without records
    // is a success with an empty list.
    if (reader.hasError()) {
        if (error)
            *error = reader.errorString() + u" (line "_s + QString::number(reader.lineNumber()) + u')';
        return std::nullopt;
    }
    return records;
}

namespace {

// ISBD punctuation that closes a MARC subfield ("活着 /", "作家出版社,", "2012.").
QString chopPunctuation(QString text)
{
    // The full stop is stripped at the end but not at the start, so ".NET /" becomes ".NET". Text
    // made only of these marks comes out empty and counts as missing.
    static const QRegularExpression trailing(u"[\\s/:;,=.]+$"_s);
    static const QRegularExpression leading(u"^[\\s/:;,=]+"_s);
    text.remove(trailing);
    text.remove(leading);
    return text.trimmed();
}

// The 880 field that carries the vernacular form of `tag` ($6 "245-02/$1"), if any.
const MarcField *vernacular(const MarcRecord &record, QStringView tag)
{
    for (const MarcField &f : record.fields) {
        if (f.tag == u"880" && f.first(u'6').startsWith(tag))
            return &f;
    }
    return nullptr;
}

// Parts follow the order of the subfields in the record, not the order of the letters in codes.
QString joined(const MarcField &f, QStringView codes)
{
    QStringList parts;
    for (const MarcSubfield &s : f.subfields) {
        if (codes.contains(s.code)) {
            if (const QString v = chopPunctuation(s.value); !v.isEmpty())
                parts.append(v);
        }
    }
    return parts.join(u' ');
}

// The order of tags is the order of preference, whatever their order in the record. A field whose
// first such subfield is empty after cleaning gives way to the next field, then to the next tag.
QString firstOf(const MarcRecord &record, std::initializer_list<QStringView> tags, QChar code)
{
    for (QStringView tag : tags) {
        for (const MarcField *f : record.fieldsWithTag(tag)) {
            if (const QString v = chopPunctuation(f->first(code)); !v.isEmpty())
                return v;
        }
    }
    return {};
}

// Takes the first year from 1500 to 2099, so "c2012." gives "2012" and "[19--]" gives nothing.
QString yearIn(const QString &text)
{
    static const QRegularExpression year(u"(1[5-9]|20)[0-9]{2}"_s);
    return year.match(text).captured(0);
}

// "9787020090006 (平装)" -> "9787020090006"
QString isbnPart(const QString &value)
{
    // Matches 10 to 18 characters, enough for a hyphenated ISBN-13 of 17. Hyphens are kept and the
    // check digit is not tested.
    static const QRegularExpression isbn(u"[0-9][0-9 -]{8,16}[0-9Xx]"_s);
    return isbn.match(value).captured(0).trimmed();
}

void addIsbns(const MarcRecord &record, QStringView tag, MarcBibliographic &facts)
{
    for (const MarcField *f : record.fieldsWithTag(tag)) {
        for (const QString &v : f->all(u'a')) {
            if (const QString isbn = isbnPart(v); !isbn.isEmpty() && !facts.isbns.contains(isbn))
                facts.isbns.append(isbn);
        }
    }
}

} // namespace

MarcBibliographic bibliographicFacts(const MarcRecord &record)
{
    MarcBibliographic facts;
    if (record.flavour() == MarcFlavour::Unimarc) {
        addIsbns(record, u"010", facts);
        if (const auto titles = record.fieldsWithTag(u"200"); !titles.isEmpty()) {
            facts.title = chopPunctuation(titles.first()->first(u'a'));
            facts.subtitle = chopPunctuation(titles.first()->first(u'e'));
        }
        // The statement of responsibility in 200 $f is used only when none of these name fields
        // yields a name.
        facts.author = firstOf(record, {u"701", u"700", u"702", u"711", u"710"}, u'a');
        if (facts.author.isEmpty())
            facts.author = firstOf(record, {u"200"}, u'f');
        facts.publisher = firstOf(record, {u"210", u"214"}, u'c');
        facts.year = yearIn(firstOf(record, {u"210", u"214"}, u'd'));
        // Characters 9 to 12 of 100 $a hold the first publication date: "20120315d2012" gives
        // "2012".
        if (facts.year.isEmpty())
            facts.year = yearIn(record.fieldsWithTag(u"100").isEmpty()
                                    ? QString()
                                    : record.fieldsWithTag(u"100").first()->first(u'a').mid(9, 4));
        facts.callno = firstOf(record, {u"690", u"686"}, u'a');
        return facts;
    }

    addIsbns(record, u"020", facts);
    // The linked 880 field comes first, so a title in its original script wins over the romanised
    // 245.
    const MarcField *title = vernacular(record, u"245");
    if (!title) {
        if (const auto titles = record.fieldsWithTag(u"245"); !titles.isEmpty())
            title = titles.first();
    }
    if (title) {
        facts.title = joined(*title, u"anp");
        facts.subtitle = chopPunctuation(title->first(u'b'));
    }
    const MarcField *author = vernacular(record, u"100");
    if (author)
        facts.author = chopPunctuation(author->first(u'a'));
    // Also reached when the 880 field exists but its $a is empty after cleaning.
    if (facts.author.isEmpty())
        facts.author = firstOf(record, {u"100", u"110", u"700", u"710"}, u'a');
    facts.publisher = firstOf(record, {u"260", u"264"}, u'b');
    facts.year = yearIn(firstOf(record, {u"260", u"264"}, u'c'));
    // Characters 7 to 10 of the 008 field hold the first date: "120315s2012" gives "2012".
    if (facts.year.isEmpty())
        facts.year = yearIn(record.controlField(u"008").mid(7, 4));
    // The first tag with a usable number wins, and only the first field of each tag is tried. With
    // $a "I247.57" and $b "Y888" the result is "I247.57 Y888".
    for (QStringView tag : {u"090", u"050", u"084", u"082"}) {
        if (const auto fields = record.fieldsWithTag(tag); !fields.isEmpty()) {
            facts.callno = joined(*fields.first(), u"ab");
            if (!facts.callno.isEmpty())
                break;
        }
    }
    return facts;
}

} // namespace lendwise::service

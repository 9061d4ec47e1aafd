/*
 * Checks a catalogue of libraries, editions, copies and releases and hands it to the store as one
 * batch. importCatalogue reads and parses a file and works out line labels for its records;
 * importCatalogueDocument starts from JSON already parsed; both end in importDocument. There each
 * section goes through RecordCheck and its own rules, and a record with a reason against it
 * becomes a line in report.problems. Libraries and editions must be done before copies, which are
 * checked against the codes and ISBNs accepted so far. Nothing is written until all sections are
 * through.
 */
#include "import/importer.h"

#include "import/coverart.h"
#include "import/libraryplace.h"
#include "providers/holdingssource.h"
#include "search/text.h"
#include "store/catalogue.h"
#include "store/store.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <optional>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Text limits count UTF-16 units of the trimmed value; the cover limit counts bytes.
constexpr qsizetype kMaxShortText = 500;
constexpr qsizetype kMaxIntro = 20000;
constexpr qint64 kMaxCoverBytes = 8 * 1024 * 1024;

int lineAt(const QByteArray &text, qsizetype offset)
{
    return int(text.left(offset).count('\n')) + 1;
}

// Line numbers of the elements of the top-level arrays, found by a scan that only
// follows strings and nesting: QJsonDocument keeps no positions.
QHash<QString, QList<int>> elementLines(const QByteArray &text)
{
    QHash<QString, QList<int>> lines;
    // `depth` is 1 inside the root object and 2 inside a section's array. For a root whose key
    // "copies" opens an array of two objects, the key sets lastKey, '[' makes it arrayKey and asks
    // for an element, the first '{' records its line, and the comma after its '}' asks for the
    // next.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool expectElement = false;
    qsizetype stringStart = 0;
    QString lastKey;
    QString arrayKey;
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Comparing bytes is enough: no byte of a multi-byte UTF-8 sequence equals an ASCII quote,
        // bracket or comma.
        const char c = text[i];
        if (c == '\n')
            ++line;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"') {
                inString = false;
                // A string value at this depth is stored too, but the next key replaces it before
                // an array can open.
                if (depth == 1)
                    lastKey = QString::fromUtf8(text.mid(stringStart, i - stringStart));
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        // Tested before the switch, while the depth is still that of the array: an element's own
        // '{' raises it to 3. The ']' exception keeps an empty array from recording a line.
        if (expectElement && depth == 2 && c != ']') {
            lines[arrayKey].append(line);
            expectElement = false;
        }
        switch (c) {
        case '"':
            inString = true;
            stringStart = i + 1;
            break;
        case '[':
        case '{':
            ++depth;
            if (c == '[' && depth == 2) {
                arrayKey = lastKey;
                expectElement = true;
            }
            break;
        case ']':
        case '}':
            --depth;
            expectElement = false;
            break;
        case ',':
            if (depth == 2)
                expectElement = true;
            break;
        default:
            break;
        }
    }
    return lines;
}

// Collects the reasons one record is rejected.
class RecordCheck
{
public:
    // Keeps references only, so `object` and `reasons` must outlive the check.
    RecordCheck(const QJsonObject &object, QStringList &reasons)
        : m_object(object)
        , m_reasons(reasons)
    {
    }

    // Three outcomes: the trimmed text; an empty string for an optional key that is absent or
    // null; nullopt whenever a reason was recorded. Callers rely on the last: once `reasons` is
    // found empty, the results can be dereferenced without a test.
    std::optional<QString> text(const QString &key, bool required, qsizetype maxLength = kMaxShortText)
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull()) {
            if (required)
                m_reasons.append(key + u" is missing"_s);
            return required ? std::nullopt : std::optional<QString>(QString());
        }
        if (!v.isString()) {
            m_reasons.append(key + u" must be a string"_s);
            return std::nullopt;
        }
        const QString s = v.toString().trimmed();
        // No store can keep it alike: PostgreSQL's text refuses it, SQLite's would cut it short.
        if (s.contains(QChar(u'\0'))) {
            m_reasons.append(key + u" holds a NUL character"_s);
            return std::nullopt;
        }
        // Seen after trimming, so a required value of blanks alone is refused here.
        if (required && s.isEmpty()) {
            m_reasons.append(key + u" is empty"_s);
            return std::nullopt;
        }
        if (s.size() > maxLength) {
            m_reasons.append(key + u" is longer than "_s + QString::number(maxLength) + u" characters"_s);
            return std::nullopt;
        }
        return s;
    }

    QStringList &reasons() { return m_reasons; }

private:
    const QJsonObject &m_object;
    QStringList &m_reasons;
};

using Library = ImportBatch::Library;
using Edition = ImportBatch::Edition;
using Copy = ImportBatch::Copy;
using Release = ImportBatch::Release;

QString defaultStatusText(CopyStatus status)
{
    switch (status) {
    case CopyStatus::OnShelf:
        return u"在架"_s;
    case CopyStatus::OnLoan:
        return u"已借出"_s;
    case CopyStatus::LibraryUse:
        return u"仅供馆内阅览"_s;
    case CopyStatus::Unavailable:
        break;
    }
    // Unavailable ends here by its `break`; with no default label, a compiler can warn when
    // CopyStatus gains a value.
    return u"暂不可借"_s;
}

} // namespace

namespace {
ImportReport importDocument(ImportRows &store, const TextNormaliser &normaliser, const QJsonObject &root,
                            const RecordLabels &labels, const QDir &baseDir, const ImportOptions &options);
} // namespace

// An empty file comes back as an empty array, not nullopt; the JSON parser in importCatalogue then
// refuses it.
std::optional<QByteArray> readImportFile(const QString &path, ImportReport &report)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.fatal = u"cannot read "_s + path + u": "_s + file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

ImportReport importCatalogue(ImportRows &store, const TextNormaliser &normaliser, const QString &path,
                             const ImportOptions &options)
{
    ImportReport report;
    const std::optional<QByteArray> read = readImportFile(path, report);
    if (!read)
        return report;
    const QByteArray &bytes = *read;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // Malformed JSON is fatal whatever the options say, as there are no records to choose from;
    // skipInvalid is consulted only for what importDocument reports.
    if (parseError.error != QJsonParseError::NoError) {
        report.fatal = path + u": line "_s + QString::number(lineAt(bytes, parseError.offset)) + u": "_s
            + parseError.errorString();
        return report;
    }
    if (!doc.isObject()) {
        report.fatal = path + u": the catalogue must be a JSON object"_s;
        return report;
    }
    RecordLabels labels;
    // Scanned only after a successful parse: elementLines counts on closed strings and balanced
    // brackets.
    const QHash<QString, QList<int>> lines = elementLines(bytes);
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        for (int line : it.value())
            labels[it.key()].append(u"line "_s + QString::number(line));
    }
    return importDocument(store, normaliser, doc.object(), labels, QFileInfo(path).absoluteDir(), options);
}

ImportReport importCatalogueDocument(ImportRows &store, const TextNormaliser &normaliser, const QJsonObject &root,
                                     const RecordLabels &labels, const QString &path, const ImportOptions &options)
{
    // `path` is not opened here; only its folder matters, for covers given by relative path.
    return importDocument(store, normaliser, root, labels, QFileInfo(path).absoluteDir(), options);
}

namespace {

ImportReport importDocument(ImportRows &store, const TextNormaliser &normaliser, const QJsonObject &root,
                            const RecordLabels &labels, const QDir &baseDir, const ImportOptions &options)
{
    ImportReport report;

    auto where = [&](const QString &section, qsizetype index) {
        const QStringList l = labels.value(section);
        QString w = section + u'[' + QString::number(index) + u']';
        if (index < l.size())
            w += u" ("_s + l[index] + u')';
        return w;
    };
    auto section = [&](const QString &key) -> QJsonArray {
        const QJsonValue v = root.value(key);
        // An absent or null section is an empty one, without complaint, so a file may carry copies
        // alone.
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isArray()) {
            report.problems.append(key + u": must be an array"_s);
            return {};
        }
        return v.toArray();
    };
    for (auto it = root.begin(); it != root.end(); ++it) {
        // A misspelt section name would otherwise be dropped in silence along with its records.
        static const QSet<QString> known{u"libraries"_s, u"editions"_s, u"copies"_s, u"releases"_s};
        if (!known.contains(it.key()))
            report.problems.append(it.key() + u": unknown section"_s);
    }

    static const QRegularExpression codePattern(u"^[A-Za-z0-9_.-]{1,40}$"_s);
    static const QRegularExpression datePattern(u"^\\d{4}-\\d{2}-\\d{2}$"_s);

    // Libraries.
    QList<Library> libraries;
    QSet<QString> libraryCodes;
    const QJsonArray libraryArray = section(u"libraries"_s);
    for (qsizetype i = 0; i < libraryArray.size(); ++i) {
        QStringList reasons;
        if (!libraryArray[i].isObject()) {
            report.problems.append(where(u"libraries"_s, i) + u": must be an object"_s);
            continue;
        }
        const QJsonObject o = libraryArray[i].toObject();
        RecordCheck check(o, reasons);
        Library l;
        const auto code = check.text(u"code"_s, true, 40);
        const auto name = check.text(u"name"_s, true);
        const auto city = check.text(u"city"_s, false);
        const auto district = check.text(u"district"_s, false);
        const auto address = check.text(u"address"_s, false);
        // Only accepted libraries enter libraryCodes, so a code first seen in a refused record
        // does not make the next one a duplicate.
        if (code && !codePattern.match(*code).hasMatch())
            reasons.append(u"code may hold only letters, digits, '.', '_' and '-'"_s);
        else if (code && libraryCodes.contains(*code))
            reasons.append(u"code "_s + *code + u" appears twice"_s);
        QByteArray source;
        // A source that reads well but is not remote leaves `source` empty. A remote one is stored
        // as holdingsSourceJson writes it from the parsed settings, not as it stood in the file.
        if (const QJsonValue v = o.value(u"holdings_source"_s); !v.isUndefined() && !v.isNull()) {
            QString why = u"holdings_source must be an object"_s;
            const auto read = v.isObject() ? readHoldingsSource(v.toObject(), &why) : std::nullopt;
            if (!read)
                reasons.append(why + u" (library "_s + code.value_or(u"?"_s).left(40) + u')');
            else if (read->remote())
                source = QJsonDocument(holdingsSourceJson(*read)).toJson(QJsonDocument::Compact);
        }
        // Must run before `reasons` is tested, as it is handed the same list; "?" stands in for a
        // code that text() refused.
        const LibraryPlace place = readLibraryPlace(o, code.value_or(u"?"_s), reasons);
        if (!reasons.isEmpty()) {
            report.problems.append(where(u"libraries"_s, i) + u": "_s + reasons.join(u"; "_s));
            continue;
        }
        // A city or district stated in the record wins over the one from the place. int(i) is the
        // position in the file's array, so refused records leave gaps: with 1 refused, 0 and 2
        // remain.
        l = {*code,   *name, city->isEmpty() ? place.city : *city, district->isEmpty() ? place.district : *district,
             *address, int(i), source, place.json};
        libraryCodes.insert(l.code);
        libraries.append(l);
    }

    // Editions.
    QList<Edition> editions;
    QSet<QString> isbns;
    const QJsonArray editionArray = section(u"editions"_s);
    for (qsizetype i = 0; i < editionArray.size(); ++i) {
        QStringList reasons;
        if (!editionArray[i].isObject()) {
            report.problems.append(where(u"editions"_s, i) + u": must be an object"_s);
            continue;
        }
        const QJsonObject o = editionArray[i].toObject();
        RecordCheck check(o, reasons);
        Edition e;
        const auto isbnText = check.text(u"isbn"_s, true, 40);
        const auto title = check.text(u"title"_s, true);
        const auto subtitle = check.text(u"subtitle"_s, false);
        const auto author = check.text(u"author"_s, false);
        const auto publisher = check.text(u"publisher"_s, false);
        const auto pubdate = check.text(u"pubdate"_s, false, 40);
        const auto callno = check.text(u"callno"_s, false, 80);
        const auto intro = check.text(u"intro"_s, false, kMaxIntro);
        const auto doubanId = check.text(u"douban_id"_s, false, 40);
        const auto coverPath = check.text(u"cover"_s, false, 1000);
        if (isbnText) {
            // Duplicates are looked for by what isbn13 returns, not by the text, so two spellings
            // of one number collide.
            if (const auto digits = isbn13(*isbnText)) {
                if (isbns.contains(*digits))
                    reasons.append(u"isbn "_s + *digits + u" appears twice"_s);
                e.isbn = *digits;
            } else {
                reasons.append(u"isbn \""_s + *isbnText + u"\" is not a valid ISBN-10 or ISBN-13"_s);
            }
        }
        const QJsonValue rating = o.value(u"rating"_s);
        const QJsonValue ratingCount = o.value(u"rating_count"_s);
        // Rating and count come together or not at all, null meaning absent. A missing count reads
        // as -1 and fails, as do 0 and 4.5; up to 1e12 a double holds whole numbers exactly, so
        // the cast loses nothing.
        if (!rating.isUndefined() && !rating.isNull()) {
            if (!rating.isDouble() || rating.toDouble() < 0 || rating.toDouble() > 10)
                reasons.append(u"rating must be a number from 0 to 10"_s);
            else
                e.rating = rating.toDouble();
            const double n = ratingCount.toDouble(-1);
            if (!ratingCount.isDouble() || n < 1 || n != std::floor(n) || n > 1e12)
                reasons.append(u"rating_count must be a positive integer when rating is given"_s);
            else
                e.ratingCount = qint64(n);
        } else if (!ratingCount.isUndefined() && !ratingCount.isNull()) {
            reasons.append(u"rating_count is given without rating"_s);
        }
        if (coverPath && !coverPath->isEmpty()) {
            // Relative paths start from baseDir, absolute ones are taken as given. The size is
            // tested before readAll, so an oversized file is not loaded.
            QFile cover(baseDir.absoluteFilePath(*coverPath));
            if (!cover.open(QIODevice::ReadOnly) || cover.size() > kMaxCoverBytes) {
                reasons.append(u"cover "_s + *coverPath + u" cannot be read or is over 8 MiB"_s);
            } else {
                e.cover = cover.readAll();
                // The type comes from the bytes; the file's extension plays no part.
                e.coverMime = sniffCoverMime(e.cover);
                if (e.coverMime.isEmpty()) {
                    reasons.append(u"cover "_s + *coverPath + u" is not a PNG, JPEG or WebP image"_s);
                }
            }
        }
        if (!reasons.isEmpty()) {
            report.problems.append(where(u"editions"_s, i) + u": "_s + reasons.join(u"; "_s));
            continue;
        }
        e.title = *title;
        e.subtitle = *subtitle;
        e.author = *author;
        e.publisher = *publisher;
        e.pubdate = *pubdate;
        e.callno = *callno;
        e.intro = *intro;
        e.doubanId = *doubanId;
        // Done before the move, while `e` still holds its ISBN, and only for accepted editions:
        // copies of a refused one are refused in turn unless the store already has it.
        isbns.insert(e.isbn);
        editions.append(std::move(e));
    }

    // Copies refer to libraries and editions of this file or already in the database.
    QList<Copy> copies;
    QSet<QString> barcodes;
    const QJsonArray copyArray = section(u"copies"_s);
    for (qsizetype i = 0; i < copyArray.size(); ++i) {
        QStringList reasons;
        if (!copyArray[i].isObject()) {
            report.problems.append(where(u"copies"_s, i) + u": must be an object"_s);
            continue;
        }
        const QJsonObject o = copyArray[i].toObject();
        RecordCheck check(o, reasons);
        Copy c;
        const auto library = check.text(u"library"_s, true, 40);
        const auto isbnText = check.text(u"isbn"_s, true, 40);
        const auto barcode = check.text(u"barcode"_s, true, 64);
        const auto callno = check.text(u"callno"_s, false, 80);
        const auto location = check.text(u"location"_s, false);
        const auto status = check.text(u"status"_s, true, 20);
        const auto statusText = check.text(u"status_text"_s, false, 80);
        const auto dueDate = check.text(u"due_date"_s, false, 20);
        // The store is asked only when this file does not bring the library itself.
        if (library && !libraryCodes.contains(*library) && !store.hasLibrary(*library))
            reasons.append(u"library "_s + *library + u" is not in the catalogue"_s);
        if (isbnText) {
            const auto digits = isbn13(*isbnText);
            if (!digits)
                reasons.append(u"isbn \""_s + *isbnText + u"\" is not a valid ISBN-10 or ISBN-13"_s);
            else if (!isbns.contains(*digits) && !store.hasEdition(*digits))
                reasons.append(u"isbn "_s + *digits + u" is not an edition of the catalogue"_s);
            else
                c.isbn = *digits;
        }
        if (status) {
            if (const auto s = copyStatusFromName(*status))
                c.status = *s;
            else
                reasons.append(u"status must be on_shelf, on_loan, library_use or unavailable"_s);
        }
        // The pattern settles the shape and QDate the calendar: 30 February has the right shape
        // but is no date.
        if (dueDate && !dueDate->isEmpty()
            && (!datePattern.match(*dueDate).hasMatch() || !QDate::fromString(*dueDate, Qt::ISODate).isValid()))
            reasons.append(u"due_date must be a date written YYYY-MM-DD"_s);
        if (status && c.status == CopyStatus::OnLoan && dueDate && dueDate->isEmpty())
            reasons.append(u"a copy on loan needs its due_date"_s);
        // Barcodes need be unique only within a library. codePattern admits no newline, so the
        // joined key cannot confuse "a" + "bc" with "ab" + "c".
        if (library && barcode && barcodes.contains(*library + u'\n' + *barcode))
            reasons.append(u"barcode "_s + *barcode + u" appears twice in library "_s + *library);
        if (!reasons.isEmpty()) {
            report.problems.append(where(u"copies"_s, i) + u": "_s + reasons.join(u"; "_s));
            continue;
        }
        c.library = *library;
        c.barcode = *barcode;
        c.callno = *callno;
        c.location = *location;
        // Wording given in the record is kept; the standard one only fills a gap.
        c.statusText = statusText->isEmpty() ? defaultStatusText(c.status) : *statusText;
        c.dueDate = *dueDate;
        barcodes.insert(c.library + u'\n' + c.barcode);
        copies.append(std::move(c));
    }

    QList<Release> releases;
    const QJsonArray releaseArray = section(u"releases"_s);
    for (qsizetype i = 0; i < releaseArray.size(); ++i) {
        QStringList reasons;
        if (!releaseArray[i].isObject()) {
            report.problems.append(where(u"releases"_s, i) + u": must be an object"_s);
            continue;
        }
        const QJsonObject o = releaseArray[i].toObject();
        RecordCheck check(o, reasons);
        const auto version = check.text(u"version"_s, true, 40);
        const auto url = check.text(u"download_url"_s, true, 1000);
        const auto notes = check.text(u"notes"_s, false, kMaxIntro);
        const auto published = check.text(u"published"_s, false, 40);
        if (url) {
            // StrictMode refuses a malformed URL that QUrl's default mode would try to repair.
            const QUrl u(*url, QUrl::StrictMode);
            if (!u.isValid() || (u.scheme() != u"https" && u.scheme() != u"http") || u.host().isEmpty())
                reasons.append(u"download_url must be an absolute http(s) URL"_s);
        }
        if (!reasons.isEmpty()) {
            report.problems.append(where(u"releases"_s, i) + u": "_s + reasons.join(u"; "_s));
            continue;
        }
        releases.append({*version, *url, *notes, *published});
    }

    // Without skipInvalid one problem stops the whole import here, before the first write. With
    // it, the accepted records go on and the problems stay in the report beside `loaded`.
    if (!report.problems.isEmpty() && !options.skipInvalid)
        return report;

    ImportBatch batch;
    batch.libraries = std::move(libraries);
    batch.copies = std::move(copies);
    batch.releases = std::move(releases);
    const QSet<QString> covered = options.generateCovers ? store.isbnsWithCover() : QSet<QString>();
    QStringList titles;
    titles.reserve(editions.size());
    for (const Edition &e : std::as_const(editions))
        titles.append(e.title);
    // Titles go through in one call, and keys[i] is taken as the key of editions[i], so `editions`
    // must keep its order until the loop below is done.
    const QStringList keys = normaliser.normaliseAll(titles);
    for (qsizetype i = 0; i < editions.size(); ++i) {
        Edition &e = editions[i];
        e.titleKey = keys[i];
        if (e.cover.isEmpty() && options.generateCovers && !covered.contains(e.isbn)) {
            e.cover = renderCover(e.isbn, e.title, e.author);
            e.coverMime = "image/png";
        }
        // Counts supplied and drawn covers alike, not those the store held before.
        if (!e.cover.isEmpty())
            ++report.covers;
    }
    batch.editions = std::move(editions);
    // All four lists go in one call. The counts below are therefore of accepted records, and
    // `loaded` turns true only after write has returned.
    store.write(batch);
    report.libraries = int(batch.libraries.size());
    report.editions = int(batch.editions.size());
    report.copies = int(batch.copies.size());
    report.releases = int(batch.releases.size());
    report.loaded = true;
    return report;
}

} // namespace

} // namespace lendwise::service

/*
 * Turns the bodies of the server's answers into records. Each public reader first tries its
 * counterpart in `fastjson`, which yields nothing when it refuses a body, and then falls back to
 * the one in `reference`, whose result or exception stands. The two sets describe the same answers
 * separately, so a member added, dropped or made optional in one has to change in the other as
 * well. They share the key style and the step from recommendation to book, which keeps their
 * results alike.
 */
#include "responses.h"

#include "records/fast_json.h"
#include "records/json.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// Handed to every object read in both reader sets, so they match member names by the same rule;
// the names themselves are written in camelCase throughout.
constexpr KeyStyle kServer = KeyStyle::FromSnakeCase;

// A recommended book as the server describes it, before it becomes a `Book`.
struct Recommendation
{
    // The members that are not std::optional must be present in the answer; the mask in
    // readRecommendation() says the same with its bits.
    QString title;
    QString isbn;
    // Required of the server, but not carried over into the `Book`.
    QString doubanId;
    std::optional<QString> author;
    std::optional<QString> publisher;
    std::optional<QString> pubdate;
    std::optional<QString> intro;
    double rating = 0;
    qint64 ratingCount = 0;
    // Used only for the text that stands in for a missing intro.
    qint64 queryCount = 0;
    std::optional<QString> coverUrl;
};

// The "$" is the root of the paths handed down to nested readers, which extend it for each member
// and list element.
JsonObjectReader topLevel(const QByteArray &body)
{
    return JsonObjectReader(parseJson(body), kServer, u"$"_s);
}

QList<Book> readBookList(const JsonObjectReader &r, QLatin1StringView key)
{
    return r.list(key, [](const QJsonValue &v, const QString &p) { return readBook(v, kServer, p); });
}

// Both reader sets end here, so the made-up id and the defaults cannot differ between them.
Book recommendationBook(const Recommendation &r)
{
    Book b;
    // The answer has no book id, so one is built from the ISBN: "123" gives "recommend:123".
    // Entries with the same ISBN therefore share an id.
    b.bookId = u"recommend:"_s + r.isbn;
    b.title = r.title;
    b.author = r.author.value_or(QString());
    b.publisher = r.publisher.value_or(QString());
    b.pubdate = r.pubdate.value_or(QString());
    b.isbn = r.isbn;
    // A missing intro and an empty one are treated alike: with a queryCount of 12 the text becomes
    // "近期查询 12 次".
    b.intro = r.intro && !r.intro->isEmpty()
        ? *r.intro
        : QCoreApplication::translate("Responses", "近期查询 %n 次", nullptr, int(r.queryCount));
    b.coverUrl = r.coverUrl;
    b.rating = r.rating;
    b.ratingCount = r.ratingCount;
    return b;
}

Book readRecommendationBook(const QJsonValue &value, const QString &path)
{
    // The same eleven names in the same order as `members` in readRecommendation(); keep the two
    // lists in step.
    const JsonObjectReader r(value, kServer, path,
                             {"title"_L1, "isbn"_L1, "doubanId"_L1, "author"_L1, "publisher"_L1, "pubdate"_L1,
                              "intro"_L1, "rating"_L1, "ratingCount"_L1, "queryCount"_L1, "coverUrl"_L1});
    Recommendation rec;
    rec.title = r.text("title"_L1);
    rec.isbn = r.text("isbn"_L1);
    rec.doubanId = r.text("doubanId"_L1);
    rec.author = r.optionalText("author"_L1);
    rec.publisher = r.optionalText("publisher"_L1);
    rec.pubdate = r.optionalText("pubdate"_L1);
    rec.intro = r.optionalText("intro"_L1);
    rec.rating = r.floating("rating"_L1);
    rec.ratingCount = r.integer("ratingCount"_L1);
    rec.queryCount = r.integer("queryCount"_L1);
    rec.coverUrl = r.optionalText("coverUrl"_L1);
    return recommendationBook(rec);
}

} // namespace

namespace reference {

QList<Library> readLibrariesResponse(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
    // The value is dropped and not compared with the length of the list. Reading it still makes
    // the member required, as the fast reader's mask does.
    r.integer("count"_L1);
    return r.list("libraries"_L1, [](const QJsonValue &v, const QString &p) { return readLibrary(v, kServer, p); });
}

QStringList readSuggestionsResponse(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
    // Read only to insist that it is there; the caller gets the suggestions alone.
    r.text("query"_L1);
    return r.textList("suggestions"_L1);
}

SearchResult readSearchResult(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
    SearchResult s;
    s.query = r.text("query"_L1);
    s.books = readBookList(r, "books"_L1);
    s.count = r.integer("count"_L1);
    // This member and the two after it may be absent, which matches the three zero bits above
    // 0b111 in the fast reader.
    s.source = r.optionalText("source"_L1);
    s.cacheHit = r.optionalFlag("cacheHit"_L1);
    s.stale = r.optionalFlag("stale"_L1);
    return s;
}

QList<Book> readRecommendationsResponse(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
    QList<Book> books = r.list("books"_L1, readRecommendationBook);
    // Checked after the books, so a fault in a book is met before one in the count.
    r.integer("count"_L1);
    return books;
}

AppVersionResponse readAppVersionResponse(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
    AppVersionResponse v;
    v.version = r.text("version"_L1);
    v.downloadUrl = r.text("downloadUrl"_L1);
    v.notes = r.optionalText("notes"_L1);
    return v;
}

std::pair<Book, LibraryResult> readBookPageResponse(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
    // The nested reader gets the member's full path along with its value, so that a fault inside
    // the book can be located from the root.
    Book book = readBook(r.required("book"_L1), kServer, r.path("book"_L1));
    LibraryResult result = readLibraryResult(r.required("libraryResult"_L1), kServer, r.path("libraryResult"_L1));
    // These last three are read and dropped: they belong to the answer's required shape, but the
    // book and the library result are all that callers receive.
    r.flag("cacheHit"_L1);
    r.textList("sources"_L1);
    r.integer("durationMs"_L1);
    return {std::move(book), std::move(result)};
}

} // namespace reference

namespace fastjson {

namespace {

using namespace std::string_view_literals;

// Fixes the key style, which gives the (value, out, depth) form that readList() and readRecord()
// call for each book.
bool readServerBook(od::value value, Book &out, int depth)
{
    return readBook(value, kServer, out, depth);
}

// Fills a local Recommendation first and converts it only when the whole object was read, so a
// refused one leaves `out` untouched.
bool readRecommendation(od::value value, Book &out, int depth)
{
    // The position of a name here is both the `i` of the switch below and its bit in the mask;
    // moving one means changing all three.
    static constexpr std::array members{"title"sv,       "isbn"sv,       "doubanId"sv, "author"sv,
                                        "publisher"sv,   "pubdate"sv,    "intro"sv,    "rating"sv,
                                        "ratingCount"sv, "queryCount"sv, "coverUrl"sv};
    Recommendation r;
    // The mask marks the required members, with bit 0 on the right: bits 0 to 2 are title, isbn
    // and doubanId, bits 7 to 9 are rating, ratingCount and queryCount. The zeros at 3 to 6 and at
    // 10 let author, publisher, pubdate, intro and coverUrl be absent.
    const bool ok = readObject<11>(value, kServer, depth, members, 0b011'1000'0111, [&](int i, od::value v, int d) {
        switch (i) {
        case 0:
            return readText(v, r.title, d);
        case 1:
            return readText(v, r.isbn, d);
        case 2:
            return readText(v, r.doubanId, d);
        case 3:
            return readText(v, r.author, d);
        case 4:
            return readText(v, r.publisher, d);
        case 5:
            return readText(v, r.pubdate, d);
        case 6:
            return readText(v, r.intro, d);
        case 7:
            return readFloating(v, r.rating, d);
        case 8:
            return readInteger(v, r.ratingCount, d);
        case 9:
            return readInteger(v, r.queryCount, d);
        default:
            return readText(v, r.coverUrl, d);
        }
    });
    if (ok)
        out = recommendationBook(r);
    return ok;
}

} // namespace

std::optional<QList<Library>> tryReadLibrariesResponse(const QByteArray &body)
{
    // Holds the whole answer while it is read. The count needs a place so that its type is
    // checked, though only the list is returned.
    struct Answer
    {
        qint64 count = 0;
        QList<Library> libraries;
    };
    static constexpr std::array members{"count"sv, "libraries"sv};
    std::optional<Answer> a = readDocument<Answer>(body, [](od::value value, Answer &out, int depth) {
        // 0b11 requires both members, so a body without a count is refused here and goes on to the
        // reference reader.
        return readObject<2>(value, kServer, depth, members, 0b11, [&](int i, od::value v, int d) {
            if (i == 0)
                return readInteger(v, out.count, d);
            return readList(v, out.libraries, d,
                            [](od::value e, Library &l, int ed) { return readLibrary(e, kServer, l, ed); });
        });
    });
    // Moves the list out of the temporary answer; a refusal stays empty and is passed on.
    return a ? std::optional(std::move(a->libraries)) : std::nullopt;
}

std::optional<QStringList> tryReadSuggestionsResponse(const QByteArray &body)
{
    struct Answer
    {
        QString query;
        QStringList suggestions;
    };
    static constexpr std::array members{"query"sv, "suggestions"sv};
    std::optional<Answer> a = readDocument<Answer>(body, [](od::value value, Answer &out, int depth) {
        return readObject<2>(value, kServer, depth, members, 0b11, [&](int i, od::value v, int d) {
            // Index 0 is the query, which is read for its type and then discarded with the answer.
            return i == 0 ? readText(v, out.query, d) : readTextList(v, out.suggestions, d);
        });
    });
    return a ? std::optional(std::move(a->suggestions)) : std::nullopt;
}

std::optional<SearchResult> tryReadSearchResult(const QByteArray &body)
{
    static constexpr std::array members{"query"sv, "books"sv, "count"sv, "source"sv, "cacheHit"sv, "stale"sv};
    return readDocument<SearchResult>(body, [](od::value value, SearchResult &s, int depth) {
        // 0b111 requires query, books and count. An answer without source, cacheHit and stale is
        // still accepted, and those fields keep their initial values.
        return readObject<6>(value, kServer, depth, members, 0b111, [&](int i, od::value v, int d) {
            switch (i) {
            case 0:
                return readText(v, s.query, d);
            case 1:
                return readList(v, s.books, d, readServerBook);
            case 2:
                return readInteger(v, s.count, d);
            case 3:
                return readText(v, s.source, d);
            case 4:
                return readFlag(v, s.cacheHit, d);
            default:
                return readFlag(v, s.stale, d);
            }
        });
    });
}

std::optional<QList<Book>> tryReadRecommendationsResponse(const QByteArray &body)
{
    struct Answer
    {
        QList<Book> books;
        qint64 count = 0;
    };
    static constexpr std::array members{"books"sv, "count"sv};
    std::optional<Answer> a = readDocument<Answer>(body, [](od::value value, Answer &out, int depth) {
        return readObject<2>(value, kServer, depth, members, 0b11, [&](int i, od::value v, int d) {
            // The order follows `members`: here the books come first and the count second, the
            // reverse of the libraries answer.
            return i == 0 ? readList(v, out.books, d, readRecommendation) : readInteger(v, out.count, d);
        });
    });
    return a ? std::optional(std::move(a->books)) : std::nullopt;
}

std::optional<AppVersionResponse> tryReadAppVersionResponse(const QByteArray &body)
{
    static constexpr std::array members{"version"sv, "downloadUrl"sv, "notes"sv};
    return readDocument<AppVersionResponse>(body, [](od::value value, AppVersionResponse &a, int depth) {
        // 0b011 requires version and downloadUrl; bit 2 is clear, so the notes may be absent.
        return readObject<3>(value, kServer, depth, members, 0b011, [&](int i, od::value v, int d) {
            switch (i) {
            case 0:
                return readText(v, a.version, d);
            case 1:
                return readText(v, a.downloadUrl, d);
            default:
                return readText(v, a.notes, d);
            }
        });
    });
}

std::optional<std::pair<Book, LibraryResult>> tryReadBookPageResponse(const QByteArray &body)
{
    struct Answer
    {
        Book book;
        LibraryResult result;
        // This field and the two below exist only so that their members can be checked; they are
        // discarded when the pair is made.
        bool cacheHit = false;
        QStringList sources;
        qint64 durationMs = 0;
    };
    static constexpr std::array members{"book"sv, "libraryResult"sv, "cacheHit"sv, "sources"sv, "durationMs"sv};
    std::optional<Answer> a = readDocument<Answer>(body, [](od::value value, Answer &out, int depth) {
        // All five bits are set, so a page lacking even durationMs is refused, just as the
        // reference reader insists on it.
        return readObject<5>(value, kServer, depth, members, 0b1'1111, [&](int i, od::value v, int d) {
            switch (i) {
            case 0:
                return readRecord(v, out.book, d, readServerBook);
            case 1:
                return readRecord(v, out.result, d, [](od::value r, LibraryResult &l, int rd) {
                    return readLibraryResult(r, kServer, l, rd);
                });
            case 2:
                return readFlag(v, out.cacheHit, d);
            case 3:
                return readTextList(v, out.sources, d);
            default:
                return readInteger(v, out.durationMs, d);
            }
        });
    });
    // Only the book and the library result leave the function, both moved rather than copied.
    return a ? std::optional(std::pair(std::move(a->book), std::move(a->result))) : std::nullopt;
}

} // namespace fastjson

// The fast reader answers; where it refuses, the reference reader reads the same bytes and
// names the fault.
QList<Library> readLibrariesResponse(const QByteArray &body)
{
    // `fast` is an optional, so returning *fast without the move would copy the whole list.
    if (auto fast = fastjson::tryReadLibrariesResponse(body))
        return std::move(*fast);
    return reference::readLibrariesResponse(body);
}

QStringList readSuggestionsResponse(const QByteArray &body)
{
    if (auto fast = fastjson::tryReadSuggestionsResponse(body))
        return std::move(*fast);
    // Starts over from the untouched body; nothing from the refused attempt is carried along.
    return reference::readSuggestionsResponse(body);
}

SearchResult readSearchResult(const QByteArray &body)
{
    if (auto fast = fastjson::tryReadSearchResult(body))
        return std::move(*fast);
    // Runs only after a refusal, so an accepted search result is parsed once and a refused one
    // twice.
    return reference::readSearchResult(body);
}

QList<Book> readRecommendationsResponse(const QByteArray &body)
{
    if (auto fast = fastjson::tryReadRecommendationsResponse(body))
        return std::move(*fast);
    return reference::readRecommendationsResponse(body);
}

AppVersionResponse readAppVersionResponse(const QByteArray &body)
{
    if (auto fast = fastjson::tryReadAppVersionResponse(body))
        return std::move(*fast);
    // The fast reader reports a refusal only by an empty optional; an error that explains it can
    // come only from this call.
    return reference::readAppVersionResponse(body);
}

// The first of the pair is the server's own record of the book, not yet merged with the one the
// user opened.
std::pair<Book, LibraryResult> readBookPageResponse(const QByteArray &body)
{
    if (auto fast = fastjson::tryReadBookPageResponse(body))
        return std::move(*fast);
    return reference::readBookPageResponse(body);
}

#include "responses.h"

#include "records/json.h"

using namespace Qt::StringLiterals;

namespace {

constexpr KeyStyle kServer = KeyStyle::FromSnakeCase;

JsonObjectReader topLevel(const QByteArray &body)
{
    return JsonObjectReader(parseJson(body), kServer, u"$"_s);
}

QList<Book> readBookList(const JsonObjectReader &r, QLatin1StringView key)
{
    return r.list(key, [](const QJsonValue &v, const QString &p) { return readBook(v, kServer, p); });
}

Book readRecommendationBook(const QJsonValue &value, const QString &path)
{
    const JsonObjectReader r(value, kServer, path,
                             {"title"_L1, "isbn"_L1, "doubanId"_L1, "author"_L1, "publisher"_L1, "pubdate"_L1,
                              "intro"_L1, "rating"_L1, "ratingCount"_L1, "queryCount"_L1, "coverUrl"_L1});
    const QString title = r.text("title"_L1);
    const QString isbn = r.text("isbn"_L1);
    r.text("doubanId"_L1);
    const auto author = r.optionalText("author"_L1);
    const auto publisher = r.optionalText("publisher"_L1);
    const auto pubdate = r.optionalText("pubdate"_L1);
    const auto intro = r.optionalText("intro"_L1);
    const double rating = r.floating("rating"_L1);
    const qint64 ratingCount = r.integer("ratingCount"_L1);
    const qint64 queryCount = r.integer("queryCount"_L1);
    const auto coverUrl = r.optionalText("coverUrl"_L1);

    Book b;
    b.bookId = u"recommend:"_s + isbn;
    b.title = title;
    b.author = author.value_or(QString());
    b.publisher = publisher.value_or(QString());
    b.pubdate = pubdate.value_or(QString());
    b.isbn = isbn;
    b.intro = intro && !intro->isEmpty() ? *intro : u"近期查询 "_s + QString::number(queryCount) + u" 次"_s;
    b.coverUrl = coverUrl;
    b.rating = rating;
    b.ratingCount = ratingCount;
    return b;
}

} // namespace

QList<Library> readLibrariesResponse(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
    r.integer("count"_L1);
    return r.list("libraries"_L1, [](const QJsonValue &v, const QString &p) { return readLibrary(v, kServer, p); });
}

QStringList readSuggestionsResponse(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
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
    s.source = r.optionalText("source"_L1);
    s.cacheHit = r.optionalFlag("cacheHit"_L1);
    s.stale = r.optionalFlag("stale"_L1);
    return s;
}

QList<Book> readRecommendationsResponse(const QByteArray &body)
{
    const JsonObjectReader r = topLevel(body);
    QList<Book> books = r.list("books"_L1, readRecommendationBook);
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
    Book book = readBook(r.required("book"_L1), kServer, r.path("book"_L1));
    LibraryResult result = readLibraryResult(r.required("libraryResult"_L1), kServer, r.path("libraryResult"_L1));
    r.flag("cacheHit"_L1);
    r.textList("sources"_L1);
    r.integer("durationMs"_L1);
    return {std::move(book), std::move(result)};
}

/*
 * Sends requests to the book server, reads its answers into records and turns failures into
 * BackendError. A live call builds its URL with endpoint(), goes through getExchange() or
 * postWithHeaders(), and parses the body. Searches, book pages, library lists and recommendations
 * then hand the raw body to the answer store, if one is set. The kept functions rebuild the same
 * key and run the same reader over the stored body, so both paths must agree on endpoint name and
 * argument order.
 */
#include "backend.h"

#include "records/json.h"
#include "server/answer_store.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

BackendError::BackendError(Kind kind, int status, QString body, QString message, QString description)
    : LendwiseError(std::move(description))
    , m_kind(kind)
    , m_status(status)
    , m_body(std::move(body))
    , m_message(std::move(message))
{
}

BackendError BackendError::http(int status, QString body)
{
    // The body is carried for diagnostics only; a reader never sees it.
    QString description = status == 404
        ? QCoreApplication::translate("Backend", "服务器尚未部署书名搜索接口（/api/search_book）")
        : QCoreApplication::translate("Backend", "服务器返回 HTTP %1").arg(status);
    return BackendError(Kind::Http, status, std::move(body), QString(), std::move(description));
}

BackendError BackendError::server(QString message)
{
    // Copied before message is moved into the error, so that both members hold the text. Status 0
    // and an empty body mark an error that carries no HTTP details.
    QString description = message;
    return BackendError(Kind::Server, 0, QString(), std::move(message), std::move(description));
}

Backend::Backend(QUrl baseUrl, const HttpClient *http, const Timing &timing)
    : m_baseUrl(std::move(baseUrl))
    , m_http(http)
    , m_timing(timing)
{
}

// Leaves this object as it was and returns a copy that reads and writes the store. Only the
// pointer is handed over, so the store must outlive the copy and its running tasks.
Backend Backend::keeping(AnswerStore *answers) const
{
    Backend copy = *this;
    copy.m_answers = answers;
    return copy;
}

// Tells a server that could not be reached from one that answered badly. Errors outside the list,
// such as OperationCanceledError or SslHandshakeFailedError, give false.
bool Backend::isUnreachable(const LendwiseError &error)
{
    if (const auto *transport = dynamic_cast<const TransportError *>(&error)) {
        if (transport->timedOut())
            return true;
        switch (transport->code()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return true;
        default:
            return false;
        }
    }
    // Only the gateway and unavailable statuses count: 503 gives true, 500 and 404 give false, and
    // so does an error of Kind::Server.
    if (const auto *backend = dynamic_cast<const BackendError *>(&error))
        return backend->kind() == BackendError::Kind::Http
            && (backend->status() == 502 || backend->status() == 503 || backend->status() == 504);
    return false;
}

// Parts are joined by line feeds in a fixed order, and an empty argument keeps its place: a book
// page without an ISBN still has an empty line before its title.
QString Backend::answerKey(QStringView endpoint, const QStringList &arguments) const
{
    // The server is part of the key: another server's answers are never shown for this one.
    return m_baseUrl.toString(QUrl::FullyEncoded) + u'\n' + endpoint + u'\n' + arguments.join(u'\n');
}

void Backend::keep(const QString &key, const QByteArray &body) const
{
    if (m_answers)
        m_answers->save(key, body);
}

// No store, no saved answer and a body the reader rejects all come out as nullopt. Only
// LendwiseError is caught; other exceptions pass to the caller.
template <typename T, typename Read>
std::optional<Kept<T>> Backend::kept(const QString &key, Read read) const
{
    if (!m_answers)
        return std::nullopt;
    const std::optional<SavedAnswer> saved = m_answers->load(key);
    if (!saved)
        return std::nullopt;
    // A kept answer passes the same reader as a live one.
    try {
        return Kept<T>{read(saved->body), saved->savedAt};
    } catch (const LendwiseError &) {
        return std::nullopt;
    }
}

std::optional<Kept<SearchResult>> Backend::keptSearch(const QString &title) const
{
    return kept<SearchResult>(answerKey(u"search_book", {title}), readSearchResult);
}

std::optional<Kept<BookPage>> Backend::keptBookPage(const Book &book, const QString &code) const
{
    // The lambda may capture by reference because kept() calls it before returning. The stored
    // body holds the server's side only, so it is merged here with the book the caller has now.
    return kept<BookPage>(answerKey(u"book_page", {book.isbn, book.title, code}), [&](const QByteArray &body) {
        auto [serverBook, result] = readBookPageResponse(body);
        return BookPage{merge(book, serverBook), std::move(result)};
    });
}

std::optional<Kept<QList<Library>>> Backend::keptLibraries() const
{
    return kept<QList<Library>>(answerKey(u"libraries", {}), readLibrariesResponse);
}

std::optional<Kept<QList<Book>>> Backend::keptRecommendations(qint64 limit, qint64 offset) const
{
    // Each pair of limit and offset is an answer of its own: a page saved for 20 and 0 is not
    // found under 20 and 20.
    return kept<QList<Book>>(answerKey(u"recommendations", {QString::number(limit), QString::number(offset)}),
                             readRecommendationsResponse);
}

// Slashes are trimmed on both sides of the joint, so exactly one remains: base path "/app/" with
// "/api/libraries" gives "/app/api/libraries", and base path "/" gives "/api/libraries".
QUrl Backend::endpoint(QStringView path, const QList<std::pair<QString, QString>> &query) const
{
    QUrl url = m_baseUrl;
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    QStringView tail = path;
    while (tail.startsWith(u'/'))
        tail = tail.sliced(1);
    url.setPath(base + u'/' + tail);
    if (!query.isEmpty()) {
        // Every name and value is percent-encoded as UTF-8, including '+', '&' and '='.
        QString encoded;
        for (const auto &[name, value] : query) {
            if (!encoded.isEmpty())
                encoded += u'&';
            encoded += QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'='
                + QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        // The string is already encoded, so StrictMode takes it without repairs. For example, q
        // with the value "C++ & C" arrives here as q=C%2B%2B%20%26%20C.
        url.setQuery(encoded, QUrl::StrictMode);
    }
    return url;
}

// Parameters are taken by value because the coroutine may outlive the caller's temporaries. The
// object itself is not copied into the coroutine: a Backend must live until its tasks finish. The
// status is left for the caller to check.
QCoro::Task<HttpResponse> Backend::getExchange(QString path, QList<std::pair<QString, QString>> query,
                                               std::chrono::milliseconds timeout, CancelToken cancel) const
{
    co_return co_await m_http->get(m_http->request(endpoint(path, query), timeout), std::move(cancel));
}

namespace {

bool succeeded(const HttpResponse &response)
{
    // Redirect statuses up to 399 pass as well; a reply that is not HTTP fails.
    return response.isHttp && response.status <= 399;
}

QString decodeUtf8OrEmpty(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and converting it to QString does the work. With auto here,
    // hasError() would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

QCoro::Task<HttpResponse> Backend::postWithHeaders(QString path, QJsonObject json, CancelToken cancel,
                                                   QNetworkRequest::Priority priority) const
{
    QNetworkRequest request = m_http->request(endpoint(path), m_timing.postTimeout);
    request.setPriority(priority);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    const QByteArray body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    HttpResponse response = co_await m_http->post(request, body, std::move(cancel));
    // The server's own words are preferred. A 503 with {"error":"busy"} becomes Kind::Server with
    // the message "busy" and loses its status, so isUnreachable() is false for it; a 503 with an
    // HTML page or an empty error text stays Kind::Http and gives true.
    if (response.isHttp && response.status > 399) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject()) {
            const QJsonValue error = document.object().value("error"_L1);
            if (error.isString() && !error.toString().isEmpty())
                throw BackendError::server(error.toString());
        }
        throw BackendError::http(response.status, decodeUtf8OrEmpty(response.body));
    }
    if (!response.isHttp)
        response.headers.clear();
    co_return response;
}

QCoro::Task<QList<Library>> Backend::libraries(CancelToken cancel) const
{
    const QString path = u"/api/libraries"_s;
    const HttpResponse response = co_await getExchange(path, {}, m_timing.librariesTimeout, cancel);
    if (!succeeded(response))
        throw BackendError::server(QCoreApplication::translate("Backend", "无法加载图书馆列表"));
    QList<Library> libraries = readLibrariesResponse(response.body);
    // Kept only after the reader has accepted the body: an answer that fails to parse throws above
    // and leaves the older kept one in place.
    keep(answerKey(u"libraries", {}), response.body);
    co_return libraries;
}

QCoro::Task<QStringList> Backend::suggestions(QString text, CancelToken cancel) const
{
    // g++ 12 mishandles string literals and braced lists inside a co_await expression.
    const QString path = u"/api/book_suggestions"_s;
    const QList<std::pair<QString, QString>> query{{u"q"_s, text}};
    const HttpResponse response = co_await getExchange(path, query, m_timing.suggestionsTimeout, cancel);
    // A refused request means no suggestions rather than an error. Exceptions from the exchange or
    // the reader still reach the caller, and nothing is kept for later.
    if (!succeeded(response))
        co_return QStringList();
    co_return readSuggestionsResponse(response.body);
}

QCoro::Task<SearchResult> Backend::searchBooks(QString title, CancelToken cancel) const
{
    const QString path = u"/api/search_book"_s;
    const QJsonObject body{{u"title"_s, title}};
    // No status check is needed after this: postWithHeaders() throws for every HTTP status above
    // 399.
    const HttpResponse response = co_await postWithHeaders(path, body, std::move(cancel));
    SearchResult result = readSearchResult(response.body);
    keep(answerKey(u"search_book", {title}), response.body);
    co_return result;
}

QCoro::Task<QList<Book>> Backend::recommendations(qint64 limit, qint64 offset, CancelToken cancel) const
{
    const QString path = u"/api/recommendations"_s;
    const QList<std::pair<QString, QString>> query{{u"limit"_s, QString::number(limit)},
                                                   {u"offset"_s, QString::number(offset)}};
    const HttpResponse response = co_await getExchange(path, query, m_timing.recommendationsTimeout, cancel);
    if (!succeeded(response))
        throw BackendError::server(QCoreApplication::translate("Backend", "无法加载推荐图书"));
    QList<Book> books = readRecommendationsResponse(response.body);
    keep(answerKey(u"recommendations", {QString::number(limit), QString::number(offset)}), response.body);
    co_return books;
}

QCoro::Task<AppVersionResponse> Backend::appVersion(CancelToken cancel) const
{
    const QString path = u"/api/app_version"_s;
    const HttpResponse response = co_await getExchange(path, {}, m_timing.versionTimeout, cancel);
    if (!succeeded(response))
        throw BackendError::server(QCoreApplication::translate("Backend", "版本检查失败"));
    // Not put into the store, so a version always comes from a live answer.
    co_return readAppVersionResponse(response.body);
}

QCoro::Task<BookPage> Backend::loadBookPage(Book book, QString code, CancelToken cancel,
                                            QNetworkRequest::Priority priority) const
{
    const QJsonObject body{
        {u"isbn"_s, book.isbn},
        {u"title"_s, book.title},
        {u"code"_s, code},
        {u"client"_s, u"macos-app"_s},
    };
    const QString path = u"/api/book_page"_s;
    const HttpResponse response = co_await postWithHeaders(path, body, std::move(cancel), priority);
    auto [serverBook, result] = readBookPageResponse(response.body);
    // The body is saved as sent, before merging, under the ISBN and title of the requested book.
    // Those are what keptBookPage() has at hand; the server's spelling may differ.
    keep(answerKey(u"book_page", {book.isbn, book.title, code}), response.body);
    co_return BookPage{merge(book, serverBook), std::move(result)};
}

// Fills the caller's book with the server's details, member by member. Plain texts yield to the
// local value when the server's is empty; optional members yield only when absent, so a present
// rating of 0 or an empty subtitle replaces the local one.
Book Backend::merge(const Book &local, const Book &server)
{
    const auto nonEmptyOr = [](const QString &s, const QString &l) { return s.isEmpty() ? l : s; };
    Book m;
    // The identity stays the caller's, whatever id the server sent.
    m.bookId = local.bookId;
    m.title = nonEmptyOr(server.title, local.title);
    m.subtitle = server.subtitle ? server.subtitle : local.subtitle;
    m.author = nonEmptyOr(server.author, local.author);
    m.publisher = nonEmptyOr(server.publisher, local.publisher);
    m.pubdate = nonEmptyOr(server.pubdate, local.pubdate);
    // The other way round from the texts above: the server's ISBN only fills a gap and never
    // replaces one the caller already has.
    m.isbn = local.isbn.isEmpty() ? server.isbn : local.isbn;
    m.callno = server.callno ? server.callno : local.callno;
    // White space and line breaks alone do not count as an introduction; real text is kept as sent.
    m.intro = server.intro && !server.intro->trimmed().isEmpty() ? server.intro : local.intro;
    m.coverUrl = server.coverUrl ? server.coverUrl : local.coverUrl;
    m.rating = server.rating ? server.rating : local.rating;
    m.ratingCount = server.ratingCount ? server.ratingCount : local.ratingCount;
    return m;
}

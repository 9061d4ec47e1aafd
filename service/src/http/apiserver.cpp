#include "http/apiserver.h"

#include "http/remoteholdings.h"
#include "http/reuseport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;

namespace lendwise::service {

namespace {

constexpr int kSuggestionLimit = 10;
constexpr int kSearchLimit = 50;
constexpr qsizetype kMaxQueryLength = 200;
// A client still sending after this much without an answer is refused outright,
// before Qt buffers more of a body we would reject anyway.
constexpr qint64 kMaxUnansweredBytes = 1024 * 1024;
constexpr std::chrono::seconds kIdleTimeout{300};

void setNoDelay(qintptr fd)
{
    // Qt HttpServer writes a response's head and body separately; with Nagle on, a
    // kept-alive answer would wait for the peer's delayed ACK.
    const int one = 1;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void guardInput(QTcpSocket *socket)
{
    auto unanswered = std::make_shared<qint64>(0);
    // Connections kept alive but left idle are closed, so that forgotten clients do not
    // hold file descriptors for ever. Longer than the application's 120 s refresh, so a
    // running application never races a close.
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(kIdleTimeout);
    QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->disconnectFromHost(); });
    idle->start();
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, unanswered, idle] {
        idle->start();
        *unanswered += socket->bytesAvailable();
        if (*unanswered > kMaxUnansweredBytes)
            QMetaObject::invokeMethod(
                socket, [socket] { socket->abort(); }, Qt::QueuedConnection);
    });
    QObject::connect(socket, &QIODevice::bytesWritten, socket, [unanswered, idle] {
        idle->start();
        *unanswered = 0;
    });
}

// Every accepted socket gets TCP_NODELAY and the input guard, over TLS or plain TCP alike.
template<typename Server>
class GuardedListener final : public Server
{
public:
    using Server::Server;
    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Server::nextPendingConnection();
        if (socket)
            guardInput(socket);
        return socket;
    }

protected:
    void incomingConnection(qintptr fd) override
    {
        setNoDelay(fd);
        Server::incomingConnection(fd);
    }
};

using TlsListener = GuardedListener<QSslServer>;
using PlainListener = GuardedListener<QTcpServer>;

QHttpServerResponse json(const QJsonObject &object, Status status = Status::Ok)
{
    QHttpServerResponse response("application/json; charset=utf-8",
                                 QJsonDocument(object).toJson(QJsonDocument::Compact), status);
    response.addHeader("Cache-Control", "no-store");
    return response;
}

QHttpServerResponse error(Status status, const QString &message)
{
    return json(QJsonObject{{u"error"_s, message}}, status);
}

QHttpServerResponse methodNotAllowed(const QByteArray &allowed)
{
    QHttpServerResponse response = error(Status::MethodNotAllowed, u"不支持该请求方法"_s);
    response.addHeader("Allow", allowed);
    return response;
}

QByteArray header(const QHttpServerRequest &request, const char *name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Runs a handler so that no failure inside it can take the server down.
template<typename Handler>
QHttpServerResponse guarded(Handler &&handler)
{
    try {
        return handler();
    } catch (const std::exception &e) {
        qWarning("lendwise-server: request failed: %s", e.what());
        return error(Status::InternalServerError, u"服务器内部错误，请稍后再试"_s);
    }
}

struct Body
{
    QJsonObject object;
    std::optional<QHttpServerResponse> failure;
};

Body readBody(const QHttpServerRequest &request)
{
    const QByteArray bytes = request.body();
    if (bytes.size() > ApiServer::kMaxBodyBytes)
        return {{}, error(Status::PayloadTooLarge, u"请求内容过大（上限 64 KiB）"_s)};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {{}, error(Status::BadRequest, u"请求内容不是有效的 JSON"_s)};
    if (!doc.isObject())
        return {{}, error(Status::BadRequest, u"请求内容必须是 JSON 对象"_s)};
    return {doc.object(), std::nullopt};
}

// The first of `keys` whose value is neither a string nor absent or null (which read as
// empty); an empty text when all are fine.
QString nonStringMember(const QJsonObject &object, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        const QJsonValue v = object.value(key);
        if (!v.isUndefined() && !v.isNull() && !v.isString())
            return key;
    }
    return {};
}

QHttpServerResponse notAString(const QString &key)
{
    return error(Status::BadRequest, u"字段 "_s + key + u" 必须是字符串"_s);
}

std::optional<int> intParameter(const QUrlQuery &query, const QString &name, int fallback, int min, int max)
{
    if (!query.hasQueryItem(name))
        return fallback;
    static const QRegularExpression digits(u"^[0-9]{1,9}$"_s);
    const QString value = query.queryItemValue(name, QUrl::FullyDecoded);
    if (!digits.match(value).hasMatch())
        return std::nullopt;
    const int n = value.toInt();
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

QString coverExtension(const QString &mime)
{
    if (mime == u"image/jpeg")
        return u"jpg"_s;
    if (mime == u"image/webp")
        return u"webp"_s;
    return u"png"_s;
}

} // namespace

ApiServer::ApiServer(Catalogue &catalogue, ServerOptions options, QObject *parent)
    : QObject(parent)
    , m_catalogue(catalogue)
    , m_options(std::move(options))
{
    m_http.route(u"/api/libraries"_s, [this](const QHttpServerRequest &r) {
        return r.method() == Method::Get ? guarded([&] { return libraries(r); }) : methodNotAllowed("GET");
    });
    m_http.route(u"/api/book_suggestions"_s, [this](const QHttpServerRequest &r) {
        return r.method() == Method::Get ? guarded([&] { return suggestions(r); }) : methodNotAllowed("GET");
    });
    m_http.route(u"/api/recommendations"_s, [this](const QHttpServerRequest &r) {
        return r.method() == Method::Get ? guarded([&] { return recommendations(r); }) : methodNotAllowed("GET");
    });
    m_http.route(u"/api/app_version"_s, [this](const QHttpServerRequest &r) {
        return r.method() == Method::Get ? guarded([&] { return appVersion(r); }) : methodNotAllowed("GET");
    });
    m_http.route(u"/api/search_book"_s, [this](const QHttpServerRequest &r) {
        return r.method() == Method::Post ? guarded([&] { return searchBook(r); }) : methodNotAllowed("POST");
    });
    m_http.route(u"/api/book_page"_s, [this](const QHttpServerRequest &r, QHttpServerResponder &&responder) {
        if (r.method() != Method::Post)
            return methodNotAllowed("POST").write(std::move(responder));
        std::optional<QHttpServerResponse> now;
        try {
            now = bookPage(r, responder);
        } catch (const std::exception &e) {
            qWarning("lendwise-server: request failed: %s", e.what());
            now = error(Status::InternalServerError, u"服务器内部错误，请稍后再试"_s);
        }
        // Nothing now: a library system is being asked, and the answer goes out when it comes.
        if (now)
            now->write(std::move(responder));
    });
    m_http.route(u"/covers/<arg>"_s, [this](const QString &name, const QHttpServerRequest &r) {
        return r.method() == Method::Get ? guarded([&] { return cover(name, r); }) : methodNotAllowed("GET");
    });
    m_http.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QJsonDocument(QJsonObject{{u"error"_s, u"没有这个接口"_s}}).toJson(QJsonDocument::Compact),
                        "application/json; charset=utf-8", QHttpServerResponder::StatusCode::NotFound);
    });
}

ApiServer::~ApiServer() = default;

bool ApiServer::listen(QString *errorText)
{
    if (m_options.tls) {
        auto *tls = new TlsListener(this);
        tls->setSslConfiguration(*m_options.tls);
        m_listener = tls;
    } else {
        m_listener = new PlainListener(this);
    }
    if (m_options.reusePort) {
        QString problem;
        const qintptr fd = sharedListeningSocket(m_options.address, m_options.port, &problem);
        if (fd < 0 || !m_listener->setSocketDescriptor(fd)) {
            *errorText = u"cannot listen on "_s + m_options.address.toString() + u':' + QString::number(m_options.port)
                + u" with SO_REUSEPORT: "_s + (problem.isEmpty() ? m_listener->errorString() : problem);
            return false;
        }
    } else if (!m_listener->listen(m_options.address, m_options.port)) {
        *errorText = u"cannot listen on "_s + m_options.address.toString() + u':' + QString::number(m_options.port)
            + u": "_s + m_listener->errorString();
        return false;
    }
    m_http.bind(m_listener);
    return true;
}

quint16 ApiServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

QString ApiServer::baseUrl() const
{
    QString host = m_options.address.toString();
    if (m_options.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return (m_options.tls ? u"https://"_s : u"http://"_s) + host + u':' + QString::number(port());
}

QString ApiServer::publicBase(const QHttpServerRequest &request) const
{
    static const QRegularExpression hostPattern(u"^([A-Za-z0-9.-]{1,253}|\\[[0-9A-Fa-f:.]{2,45}\\])(:[0-9]{1,5})?$"_s);
    const QString host = QString::fromLatin1(header(request, "Host"));
    if (hostPattern.match(host).hasMatch())
        return (m_options.tls ? u"https://"_s : u"http://"_s) + host;
    return baseUrl();
}

QJsonObject ApiServer::bookJson(const EditionRecord &e, const QString &base) const
{
    QJsonObject book{{u"book_id"_s, e.isbn13},      {u"title"_s, e.title},     {u"author"_s, e.author},
                     {u"publisher"_s, e.publisher}, {u"pubdate"_s, e.pubdate}, {u"isbn"_s, e.isbn13}};
    if (!e.subtitle.isEmpty())
        book.insert(u"subtitle"_s, e.subtitle);
    if (!e.callno.isEmpty())
        book.insert(u"callno"_s, e.callno);
    if (!e.intro.isEmpty())
        book.insert(u"intro"_s, e.intro);
    if (!e.coverMime.isEmpty())
        book.insert(u"cover_url"_s, QString(base + u"/covers/"_s + e.isbn13 + u'.' + coverExtension(e.coverMime)));
    if (e.rating) {
        book.insert(u"rating"_s, *e.rating);
        book.insert(u"rating_count"_s, *e.ratingCount);
    }
    return book;
}

QHttpServerResponse ApiServer::libraries(const QHttpServerRequest &)
{
    QJsonArray list;
    for (const LibraryRecord &l : m_catalogue.libraries()) {
        list.append(QJsonObject{{u"code"_s, l.code},
                                {u"name"_s, l.name},
                                {u"city"_s, l.city},
                                {u"district"_s, l.district},
                                {u"address"_s, l.address}});
    }
    return json({{u"count"_s, list.size()}, {u"libraries"_s, list}});
}

QHttpServerResponse ApiServer::suggestions(const QHttpServerRequest &request)
{
    const QString q = QUrlQuery(request.url()).queryItemValue(u"q"_s, QUrl::FullyDecoded);
    if (q.size() > kMaxQueryLength)
        return error(Status::BadRequest, u"查询文字过长（上限 200 字）"_s);
    const QStringList found = m_catalogue.suggestions(q, kSuggestionLimit);
    return json({{u"query"_s, q}, {u"suggestions"_s, QJsonArray::fromStringList(found)}});
}

QHttpServerResponse ApiServer::searchBook(const QHttpServerRequest &request)
{
    Body body = readBody(request);
    if (body.failure)
        return std::move(*body.failure);
    if (!body.object.contains(u"title"_s))
        return error(Status::BadRequest, u"缺少书名（title）"_s);
    if (const QString bad = nonStringMember(body.object, {u"title"_s}); !bad.isEmpty())
        return notAString(bad);
    const QString title = body.object.value(u"title"_s).toString();
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return error(Status::BadRequest, u"书名不能为空"_s);
    if (trimmed.size() > kMaxQueryLength)
        return error(Status::BadRequest, u"书名过长（上限 200 字）"_s);

    const QList<EditionRecord> found = m_catalogue.search(trimmed, kSearchLimit);
    // A search for a whole title, or for an ISBN, is a lookup of those editions.
    const QString key = m_catalogue.normaliser().normalise(trimmed);
    const bool byIsbn = looksLikeIsbn(key);
    const QString base = publicBase(request);
    QJsonArray books;
    for (const EditionRecord &e : found) {
        if (byIsbn || m_catalogue.normaliser().normalise(e.title) == key)
            m_catalogue.recordLookup(e.id);
        books.append(bookJson(e, base));
    }
    return json({{u"query"_s, title},
                 {u"books"_s, books},
                 {u"count"_s, books.size()},
                 {u"source"_s, u"本地书目库"_s},
                 {u"cache_hit"_s, false},
                 {u"stale"_s, false}});
}

QHttpServerResponse ApiServer::recommendations(const QHttpServerRequest &request)
{
    const QUrlQuery query(request.url());
    const auto limit = intParameter(query, u"limit"_s, 5, 1, Catalogue::kRecommendationPoolSize);
    if (!limit)
        return error(Status::BadRequest, u"limit 必须是 1 到 100 之间的整数"_s);
    const auto offset = intParameter(query, u"offset"_s, 0, 0, 1000000);
    if (!offset)
        return error(Status::BadRequest, u"offset 必须是不小于 0 的整数"_s);

    const QString base = publicBase(request);
    QJsonArray books;
    for (const RecommendationRecord &r : m_catalogue.recommendations(*limit, *offset)) {
        const EditionRecord &e = r.edition;
        QJsonObject book{{u"title"_s, e.title},
                         {u"isbn"_s, e.isbn13},
                         {u"douban_id"_s, e.doubanId},
                         {u"author"_s, e.author},
                         {u"publisher"_s, e.publisher},
                         {u"pubdate"_s, e.pubdate},
                         {u"rating"_s, e.rating.value_or(0.0)},
                         {u"rating_count"_s, e.ratingCount.value_or(0)},
                         {u"query_count"_s, r.recentLookups}};
        if (!e.intro.isEmpty())
            book.insert(u"intro"_s, e.intro);
        if (!e.coverMime.isEmpty())
            book.insert(u"cover_url"_s, QString(base + u"/covers/"_s + e.isbn13 + u'.' + coverExtension(e.coverMime)));
        books.append(book);
    }
    return json({{u"books"_s, books}, {u"count"_s, books.size()}});
}

QHttpServerResponse ApiServer::appVersion(const QHttpServerRequest &)
{
    std::optional<ReleaseRecord> release = m_options.release;
    if (!release)
        release = m_catalogue.latestRelease();
    if (!release)
        release = ReleaseRecord{QStringLiteral(LENDWISE_VERSION), u"https://github.com/lendwise/lendwise/releases"_s,
                                QString()};
    QJsonObject answer{{u"version"_s, release->version}, {u"download_url"_s, release->downloadUrl}};
    if (!release->notes.isEmpty())
        answer.insert(u"notes"_s, release->notes);
    return json(answer);
}

std::optional<QHttpServerResponse> ApiServer::bookPage(const QHttpServerRequest &request,
                                                       QHttpServerResponder &responder)
{
    QElapsedTimer clock;
    clock.start();
    Body body = readBody(request);
    if (body.failure)
        return std::move(*body.failure);
    if (const QString bad = nonStringMember(body.object, {u"isbn"_s, u"title"_s, u"code"_s, u"client"_s});
        !bad.isEmpty())
        return notAString(bad);
    const QString isbn = body.object.value(u"isbn"_s).toString();
    const QString title = body.object.value(u"title"_s).toString().trimmed();
    const QString code = body.object.value(u"code"_s).toString();
    if (code.trimmed().isEmpty())
        return error(Status::BadRequest, u"缺少图书馆代码（code）"_s);
    if (isbn.size() > 40 || title.size() > kMaxQueryLength)
        return error(Status::BadRequest, u"ISBN 或书名过长"_s);
    if (isbn.trimmed().isEmpty() && title.isEmpty())
        return error(Status::BadRequest, u"请提供 ISBN 或书名"_s);
    const auto library = code.size() <= 40 ? m_catalogue.library(code) : std::nullopt;
    if (!library)
        return error(Status::UnprocessableEntity, u"未知的图书馆代码：“"_s + code.left(40) + u"”，请重新选择图书馆"_s);

    const std::optional<EditionRecord> edition = m_catalogue.editionForPage(isbn, title, library->code);
    if (m_remote && m_remote->handles(*library)) {
        RemoteCheck check;
        check.library = *library;
        check.clock = clock;
        check.query = {isbn.trimmed().isEmpty() && edition ? edition->isbn13 : isbn,
                       title.isEmpty() && edition ? edition->title : title, edition ? edition->author : QString()};
        check.editionKey
            = edition ? edition->isbn13 : isbn13(isbn).value_or(u"title:"_s + matchingKey(check.query.title));
        if (edition) {
            m_catalogue.recordLookup(edition->id);
            check.catalogueBook = bookJson(*edition, publicBase(request));
        }
        auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
        QPointer<QTcpSocket> socket = pending->socket();
        m_remote->check(std::move(check), [pending, socket](QJsonObject answer) {
            if (socket) // the client may have gone meanwhile
                json(answer).write(std::move(*pending));
        });
        return std::nullopt;
    }
    QJsonObject book;
    QJsonArray holdings;
    qint64 total = 0;
    qint64 available = 0;
    if (edition) {
        m_catalogue.recordLookup(edition->id);
        book = bookJson(*edition, publicBase(request));
        for (const CopyRecord &c : m_catalogue.copies(edition->id, library->code)) {
            QJsonObject h{{u"status"_s, c.statusText}};
            // Optional members are left out rather than sent empty.
            if (const QString callno = c.callno.isEmpty() ? edition->callno : c.callno; !callno.isEmpty())
                h.insert(u"callno"_s, callno);
            if (!c.location.isEmpty())
                h.insert(u"location"_s, c.location);
            // Only shelf and loan say yes or no; a reading-room or withdrawn copy keeps
            // the library's own wording, which the client shows when this is absent.
            if (c.status == CopyStatus::OnShelf || c.status == CopyStatus::OnLoan)
                h.insert(u"available"_s, c.status == CopyStatus::OnShelf);
            if (!c.dueDate.isEmpty())
                h.insert(u"retudate"_s, c.dueDate);
            holdings.append(h);
            ++total;
            if (c.status == CopyStatus::OnShelf)
                ++available;
        }
    } else {
        // Not in our catalogue: no library here holds it; answer with what the client sent.
        const QString digits = isbn13(isbn).value_or(QString());
        book = QJsonObject{{u"book_id"_s, digits},    {u"title"_s, title},
                           {u"author"_s, QString()},  {u"publisher"_s, QString()},
                           {u"pubdate"_s, QString()}, {u"isbn"_s, digits.isEmpty() ? isbn : digits}};
    }

    const qint64 elapsed = clock.elapsed();
    QJsonObject result{{u"code"_s, library->code},
                       {u"name"_s, library->name},
                       {u"status"_s, total > 0 ? u"ok"_s : u"nobook"_s},
                       {u"copies_total"_s, total},
                       {u"copies_available"_s, available},
                       {u"holdings"_s, holdings},
                       {u"duration_ms"_s, elapsed},
                       {u"source"_s, u"本地馆藏库"_s}};
    if (total > 0)
        result.insert(u"available"_s, available > 0);
    return json({{u"book"_s, book},
                 {u"library_result"_s, result},
                 {u"cache_hit"_s, false},
                 {u"sources"_s, QJsonArray{u"本地书目库"_s, u"本地馆藏库"_s}},
                 {u"duration_ms"_s, clock.elapsed()}});
}

QHttpServerResponse ApiServer::cover(const QString &name, const QHttpServerRequest &)
{
    static const QRegularExpression pattern(u"^([0-9]{13})\\.(png|jpg|jpeg|webp)$"_s);
    const QRegularExpressionMatch match = pattern.match(name);
    std::optional<CoverImage> image;
    if (match.hasMatch())
        image = m_catalogue.cover(match.captured(1));
    if (!image)
        return error(Status::NotFound, u"没有这本书的封面"_s);
    QHttpServerResponse response(image->mime, image->data);
    response.addHeader("Cache-Control", "public, max-age=604800");
    return response;
}

} // namespace lendwise::service

/*
 * Answers the HTTP API over a book catalogue. handle() matches a request against a static route
 * table, then runs the handler through answer(), either on the event loop with that thread's own
 * Catalogue or on a pool worker. Handlers return a finished response; the one deferred route may
 * instead send its answer through the HttpReply after returning. Several answers are kept in
 * memory under the store's generation number, so a changed generation makes them stale without any
 * explicit invalidation. listen() needs the holdings path in m_remote to be set beforehand, and it
 * also fixes the public base that cover addresses are built from.
 */
#include "http/apiserver.h"

#include "http/holdingsanswer.h"
#include "http/remoteholdings.h"
#include "http/reuseport.h"
#include "store/store.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QUrlQuery>

#include <atomic>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

constexpr int kSuggestionLimit = 10;
constexpr int kSearchLimit = 50;
// Compared with QString::size(), which counts UTF-16 units: a text of exactly 200 passes, and a
// character outside the basic plane counts as two.
constexpr qsizetype kMaxQueryLength = 200;
constexpr qsizetype kRememberedSearches = 64; // answers kept per event loop

// Also called with an empty object by handlers that hold a kept body: they take the status and
// headers from here and replace the body.
HttpResponse json(const QJsonObject &object, int status = 200)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    response.addHeader("Cache-Control", "no-store");
    return response;
}

HttpResponse error(int status, const QString &message)
{
    return errorResponse(status, message);
}

// Either the parsed object or the response that refuses the request. Callers test `failure` first,
// as `object` is empty when it is set.
struct Body
{
    QJsonObject object;
    std::optional<HttpResponse> failure;
};

// An empty body fails to parse and a top-level array parses but is no object, so both get 400,
// each with its own message.
Body readBody(const HttpRequest &request)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {{}, error(400, u"请求内容不是有效的 JSON"_s)};
    if (!doc.isObject())
        return {{}, error(400, u"请求内容必须是 JSON 对象"_s)};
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

HttpResponse notAString(const QString &key)
{
    return error(400, u"字段 "_s + key + u" 必须是字符串"_s);
}

// An absent parameter gives `fallback`, which is not range-checked; a present but unusable one
// gives nullopt, which callers turn into 400. So with limits 1 to 100, no "limit" reads as the
// default, while "limit=", "limit=-3" and "limit=0" are refused: the first two by the pattern, the
// last by the range.
std::optional<int> intParameter(const QUrlQuery &query, const QString &name, int fallback, int min, int max)
{
    if (!query.hasQueryItem(name))
        return fallback;
    // Nine digits at most keep toInt() from overflowing: 999999999 still fits a 32-bit int.
    static const QRegularExpression digits(u"^[0-9]{1,9}$"_s);
    const QString value = query.queryItemValue(name, QUrl::FullyDecoded);
    if (!digits.match(value).hasMatch())
        return std::nullopt;
    const int n = value.toInt();
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

// Any type other than JPEG and WebP is named png. The choice does not affect which image is
// served, since cover() looks up by ISBN alone.
QString coverExtension(const QString &mime)
{
    if (mime == u"image/jpeg")
        return u"jpg"_s;
    if (mime == u"image/webp")
        return u"webp"_s;
    return u"png"_s;
}

} // namespace

// One entry of the table in handle(). Each entry sets either `handler` or `deferred`; answer()
// tests `deferred` first and calls `handler` without a null check.
struct ApiServer::Route
{
    const char *path; // exact, or a prefix when it ends with '/'
    QByteArray method; // GET routes answer HEAD too
    HttpResponse (ApiServer::*handler)(const HttpRequest &, Catalogue &);
    // Instead of `handler`, for answers that may go out later.
    std::optional<HttpResponse> (ApiServer::*deferred)(const HttpRequest &, Catalogue &, const HttpReply &) = nullptr;
    // Answered from memory alone (the title index): made on the event loop that read the
    // request on either store.
    bool memory = false;
    // Never on the event loop (a connection of its own per request).
    bool pooled = false;
};

// The initialisers read m_options, not `options`, which has been moved from by then. Members are
// initialised in declaration order, so m_options has to be declared ahead of m_http and m_pool.
ApiServer::ApiServer(CatalogueState &catalogue, ServerOptions options, QObject *parent)
    : QObject(parent)
    , m_catalogue(catalogue)
    , m_options(std::move(options))
    , m_http([this](HttpRequest request, HttpReply reply) { handle(std::move(request), reply); }, m_options.tls,
             [this] {
                 // The body limit is set here whatever the options say; the other limits pass
                 // through as given.
                 HttpLimits limits = m_options.limits;
                 limits.maxBodyBytes = kMaxBodyBytes;
                 return limits;
             }(),
             m_options.loops)
    , m_localStore(!isStoreUri(catalogue.databasePath()))
    , m_instance([] {
        // Numbers start at 1, while the thread-local caches below start with instance 0, so a
        // fresh cache matches no server. They also keep two servers in one process apart when both
        // run on the same thread, where their generation numbers could coincide.
        static std::atomic<quint64> instances{0};
        return ++instances;
    }())
    , m_pool([&] {
        // With no worker count given, there is one thread per core but at least two: a single core
        // gives max(2, 1) = 2. The default number of connections is derived from this final count,
        // not from the option.
        const int threads = m_options.workers > 0 ? m_options.workers : std::max(2, QThread::idealThreadCount());
        return std::make_unique<ReaderPool>(catalogue, threads,
                                            m_options.dbConnections > 0 ? m_options.dbConnections
                                                                        : ReaderPool::defaultConnections(threads));
    }())
{
}

ApiServer::~ApiServer() = default;

bool ApiServer::listen(QString *errorText)
{
    // bookPage() calls m_remote without a null check, so listening is refused until it is set.
    if (!m_remote) {
        *errorText = u"no holdings path to answer book pages through"_s;
        return false;
    }
    if (!m_options.accessLog.isEmpty()) {
        // Opened before any socket is bound, so a log that cannot be opened stops the start with
        // nothing listening.
        std::shared_ptr<AccessLog> log = AccessLog::open(m_options.accessLog, errorText);
        if (!log)
            return false;
        m_http.setAccessLog(std::move(log));
    }
    bool ok = false;
    // A descriptor handed in takes precedence over both reusePort and the configured address and
    // port.
    if (m_options.listenDescriptor >= 0) {
        ok = m_http.adopt(m_options.listenDescriptor, errorText);
    } else if (m_options.reusePort) {
        // Collected separately so that the text from either step, making the socket or adopting
        // it, can be prefixed with the address. A negative descriptor skips adopt(), leaving the
        // first step's text in place.
        QString problem;
        const qintptr fd = sharedListeningSocket(m_options.address, m_options.port, &problem);
        ok = fd >= 0 && m_http.adopt(fd, &problem);
        if (!ok)
            *errorText = u"cannot listen on "_s + m_options.address.toString() + u':' + QString::number(m_options.port)
                + u" with SO_REUSEPORT: "_s + problem;
    } else {
        ok = m_http.listen(m_options.address, m_options.port, errorText);
    }
    // Has to follow the listening step: baseUrl() asks the server for its port, which is known
    // once the socket is bound, also when port 0 left the choice to the system.
    if (ok)
        m_publicBase = m_options.publicUrl.isEmpty() ? baseUrl() : m_options.publicUrl;
    // coverUrl() appends "/covers/" with its own leading slash, so any trailing ones are dropped
    // here.
    while (m_publicBase.endsWith(u'/'))
        m_publicBase.chop(1);
    return ok;
}

quint16 ApiServer::port() const
{
    return m_http.serverPort();
}

QString ApiServer::baseUrl() const
{
    // An adopted socket was bound elsewhere, so its address is read from the server; the
    // configured one need not match it.
    const QHostAddress address = m_options.listenDescriptor >= 0 ? m_http.serverAddress() : m_options.address;
    QString host = address.toString();
    // Brackets keep the colons of an IPv6 address apart from the one before the port.
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return (m_options.tls ? u"https://"_s : u"http://"_s) + host + u':' + QString::number(port());
}

void ApiServer::shutdown(std::function<void()> done)
{
    m_http.shutdown(std::chrono::seconds(10), std::move(done));
}

void ApiServer::handle(HttpRequest request, HttpReply reply)
{
    // The first match wins. The table is static, so a Route pointer stays valid in a job that runs
    // on the pool after this function has returned.
    static const Route routes[] = {
        {"/api/libraries", "GET", &ApiServer::libraries},
        {"/api/book_suggestions", "GET", &ApiServer::suggestions, nullptr, true},
        {"/api/recommendations", "GET", &ApiServer::recommendations},
        {"/api/app_version", "GET", &ApiServer::appVersion},
        {"/api/search_book", "POST", &ApiServer::searchBook},
        {"/api/book_page", "POST", nullptr, &ApiServer::bookPage},
        {"/covers/", "GET", &ApiServer::cover},
        {"/healthz", "GET", &ApiServer::health, nullptr, false, true},
    };
    const Route *route = nullptr;
    for (const Route &r : routes) {
        // A prefix route needs something after the slash: "/covers/" alone is a 404, "/covers/x"
        // reaches cover(). Other paths must match exactly, so "/healthz/" is a 404 too.
        const QLatin1StringView path(r.path);
        if (path.endsWith(u'/') ? request.path.startsWith(path) && request.path.size() > path.size()
                                : request.path == path) {
            route = &r;
            break;
        }
    }
    if (!route) {
        reply.send(error(404, u"没有这个接口"_s));
        return;
    }
    // HEAD runs the same handler as GET. HTTP requires a 405 to name the permitted methods in
    // Allow, hence the header below.
    const bool get = route->method == "GET";
    if (request.method != route->method && !(get && request.method == "HEAD")) {
        HttpResponse refused = error(405, u"不支持该请求方法"_s);
        refused.addHeader("Allow", get ? "GET, HEAD" : route->method);
        reply.send(std::move(refused));
        return;
    }
    // A worker and back costs two thread wake-ups, more than most answers themselves. What
    // memory holds is answered here, on the thread that read the request; so is all of
    // SQLite's, whose reads are of pages mapped into this process (a WAL reader never
    // waits for the writer). PostgreSQL's need a round trip: those go to the pool, which
    // waits for them instead of this loop's other connections. Until the first title
    // index is built, everything waits for it there.
    if (!route->pooled && (route->memory || m_localStore) && m_catalogue.hasIndex()) {
        // Null when this thread could not open its read connection; the request then goes to the
        // pool like any other.
        if (Catalogue *catalogue = loopCatalogue()) {
            answer(*route, request, reply, catalogue);
            return;
        }
    }
    // The request is moved into the job, so nothing after this may read it; the reply is copied in
    // and answers from whichever thread runs the job.
    m_pool->post([this, route, request = std::move(request), reply](Catalogue *catalogue) {
        answer(*route, request, reply, catalogue);
    });
}

void ApiServer::answer(const Route &route, const HttpRequest &request, const HttpReply &reply, Catalogue *catalogue)
{
    // Reached from the pool, as handle() calls this directly only with a catalogue in hand.
    if (!catalogue) {
        reply.send(error(503, u"数据库暂时无法读取，请稍后再试"_s));
        return;
    }
    // No failure inside a handler may take the server down or leave the client waiting.
    try {
        // An empty result from a deferred handler means that its reply is sent by someone else,
        // now or later, so nothing is sent here.
        if (route.deferred) {
            if (std::optional<HttpResponse> now = (this->*route.deferred)(request, *catalogue, reply))
                reply.send(std::move(*now));
        } else {
            reply.send((this->*route.handler)(request, *catalogue));
        }
    } catch (const SqlError &e) {
        // The database went away (a restart, a lock held too long): a passing state, not a fault.
        qWarning("lendwise-server: request failed: %s", e.what());
        reply.send(error(503, u"数据库暂时无法读取，请稍后再试"_s));
    } catch (const std::exception &e) {
        // The exception's text goes to the log; the client gets a fixed message.
        qWarning("lendwise-server: request failed: %s", e.what());
        reply.send(error(500, u"服务器内部错误，请稍后再试"_s));
    }
}

// Opens one Catalogue per calling thread on first use and returns the same one afterwards. A
// failed opening is stored as null, so that thread's later requests go straight to the pool.
Catalogue *ApiServer::loopCatalogue()
{
    QThread *const thread = QThread::currentThread();
    // Guards the map, not the catalogues: the pointer is used after the lock is released. That
    // holds because each thread uses its own entry, and the unique_ptr keeps the object in place
    // when other threads add theirs.
    std::lock_guard lock(m_loopCatalogueLock);
    auto found = m_loopCatalogues.find(thread);
    if (found == m_loopCatalogues.end()) {
        std::unique_ptr<Catalogue> opened;
        try {
            opened = std::make_unique<Catalogue>(m_catalogue);
        } catch (const SqlError &e) {
            // The pool reports it with its own attempt; not tried again for this thread.
            qWarning("lendwise-server: event loop without a read connection: %s", e.what());
        }
        found = m_loopCatalogues.emplace(thread, std::move(opened)).first;
    }
    return found->second.get();
}

// Counts through the database path instead of the Catalogue it is given, which tests that the
// database can be reached now. SqlError is caught here, ahead of answer(), so that the 503 carries
// the status and the error text as JSON.
HttpResponse ApiServer::health(const HttpRequest &, Catalogue &)
{
    try {
        const CatalogueCounts counts = Catalogue::counts(m_catalogue.databasePath());
        return json({{u"status"_s, u"ok"_s},
                     {u"libraries"_s, counts.libraries},
                     {u"editions"_s, counts.editions},
                     {u"copies"_s, counts.copies}});
    } catch (const SqlError &e) {
        return json({{u"status"_s, u"unavailable"_s}, {u"error"_s, QString::fromUtf8(e.what())}}, 503);
    }
}

// The store's generation, read once per event loop pass and shared by the requests handled in it.
// Where loopPass() gives 0 there is no pass to share, so each call reads the store.
qint64 ApiServer::generation(Catalogue &catalogue) const
{
    struct Seen
    {
        const Catalogue *catalogue = nullptr;
        quint64 pass = 0;
        qint64 generation = -1;
    };
    thread_local Seen seen;
    const quint64 pass = HttpServer::loopPass();
    if (pass == 0)
        return catalogue.store().generation();
    // The memo belongs to the thread, not to one server, so the catalogue is compared along with
    // the pass.
    if (seen.catalogue != &catalogue || seen.pass != pass) {
        seen.generation = catalogue.store().generation();
        seen.catalogue = &catalogue;
        seen.pass = pass;
    }
    return seen.generation;
}

// `now` is a store generation, not a time. Records are kept per thread and dropped together when
// the generation or the server changes, so an edited library is seen after the next import.
std::optional<LibraryRecord> ApiServer::library(Catalogue &catalogue, const QString &code, qint64 now) const
{
    // Only libraries that exist are kept: codes come from clients.
    struct Known
    {
        quint64 instance = 0;
        qint64 generation = -1;
        QHash<QString, LibraryRecord> byCode;
    };
    thread_local Known known;
    if (known.instance != m_instance || known.generation != now) {
        known.byCode.clear();
        known.instance = m_instance;
        known.generation = now;
    }
    if (const auto found = known.byCode.constFind(code); found != known.byCode.cend())
        return *found;
    std::optional<LibraryRecord> library = catalogue.library(code);
    // At 10000 entries nothing more is added; further libraries are still found, with a catalogue
    // lookup each time.
    if (library && known.byCode.size() < 10000)
        known.byCode.insert(code, *library);
    return library;
}

// For example, ISBN 9780000000002 with an image/jpeg cover gives the public base followed by
// "/covers/9780000000002.jpg".
QString ApiServer::coverUrl(const EditionRecord &e) const
{
    return m_publicBase + u"/covers/"_s + e.isbn13 + u'.' + coverExtension(e.coverMime);
}

// Empty optional fields are left out instead of being sent as empty text. Used for search results
// and for the catalogue's part of a book page.
QJsonObject ApiServer::bookJson(const EditionRecord &e) const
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
        book.insert(u"cover_url"_s, coverUrl(e));
    // ratingCount is dereferenced on the strength of `rating` alone, so the two have to be set
    // together.
    if (e.rating) {
        book.insert(u"rating"_s, *e.rating);
        book.insert(u"rating_count"_s, *e.ratingCount);
    }
    return book;
}

// One body is kept for all threads, tagged with the generation it was built from.
HttpResponse ApiServer::libraries(const HttpRequest &, Catalogue &catalogue)
{
    const qint64 generation = catalogue.store().generation();
    {
        // The lock is released before the catalogue is read, so a slow read does not hold up other
        // threads. Two of them may then build the list at once; the last to finish sets the kept
        // body, and if its generation is the older one, the next request builds again.
        std::lock_guard lock(m_librariesLock);
        if (generation == m_librariesGeneration) {
            HttpResponse response = json({});
            response.body = m_librariesBody;
            return response;
        }
    }
    QJsonArray list;
    for (const LibraryRecord &l : catalogue.libraries()) {
        QJsonObject library{{u"code"_s, l.code},
                            {u"name"_s, l.name},
                            {u"city"_s, l.city},
                            {u"district"_s, l.district},
                            {u"address"_s, l.address}};
        // Place members are optional: clients that do not know them read the rest as before.
        if (!l.place.isEmpty()) {
            // The members are merged into the library object itself, and insert() replaces an
            // existing key, so a place member called "name" would override the library's name.
            // Text that is not a JSON object adds nothing.
            const QJsonObject place = QJsonDocument::fromJson(l.place).object();
            for (auto it = place.constBegin(); it != place.constEnd(); ++it)
                library.insert(it.key(), it.value());
        }
        list.append(library);
    }
    HttpResponse response = json({{u"count"_s, list.size()}, {u"libraries"_s, list}});
    // Read after the generation: should an import commit meanwhile, the next answer rebuilds.
    std::lock_guard lock(m_librariesLock);
    m_librariesGeneration = generation;
    m_librariesBody = response.body;
    return response;
}

// This route is marked as answered from memory and runs on the event loop even with PostgreSQL, so
// nothing added here may wait for the store. A missing `q` reads as empty text.
HttpResponse ApiServer::suggestions(const HttpRequest &request, Catalogue &catalogue)
{
    const QString q = request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded);
    if (q.size() > kMaxQueryLength)
        return error(400, u"查询文字过长（上限 200 字）"_s);
    const QStringList found = catalogue.suggestions(q, kSuggestionLimit);
    return json({{u"query"_s, q}, {u"suggestions"_s, QJsonArray::fromStringList(found)}});
}

HttpResponse ApiServer::searchBook(const HttpRequest &request, Catalogue &catalogue)
{
    Body body = readBody(request);
    if (body.failure)
        return std::move(*body.failure);
    // A missing title and a null one get different messages: null passes this test and the next,
    // reads as empty text and is refused as blank.
    if (!body.object.contains(u"title"_s))
        return error(400, u"缺少书名（title）"_s);
    if (const QString bad = nonStringMember(body.object, {u"title"_s}); !bad.isEmpty())
        return notAString(bad);
    const QString title = body.object.value(u"title"_s).toString();
    // The trimmed text is searched for, but the answer echoes the title as sent. That is why kept
    // answers are filed under the untrimmed title.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return error(400, u"书名不能为空"_s);
    if (trimmed.size() > kMaxQueryLength)
        return error(400, u"书名过长（上限 200 字）"_s);

    // A title search repeated within a generation is answered from this thread's copy of
    // its bytes while the index still ranks the same editions in the same order; the
    // lookups it counts are counted again.
    struct Answer
    {
        // `ids` are the editions in the body, in ranked order; `looked` are those among them that
        // counted as lookups.
        qint64 indexGeneration = -1;
        QList<qint64> ids, looked;
        QByteArray body;
    };
    struct Answers
    {
        quint64 instance = 0;
        qint64 generation = -1;
        QHash<QString, Answer> byTitle;
    };
    thread_local Answers answers;
    const qint64 storeGeneration = generation(catalogue);
    if (answers.instance != m_instance || answers.generation != storeGeneration) {
        answers.byTitle.clear();
        answers.instance = m_instance;
        answers.generation = storeGeneration;
    }
    // The ranking is done again even for a kept title; what a kept answer saves is loading the
    // editions and building the JSON. Without ids, the search below runs in full and its answer is
    // not kept.
    const std::optional<QList<qint64>> ids = catalogue.searchIds(trimmed, kSearchLimit);
    if (ids) {
        const auto kept = answers.byTitle.constFind(title);
        if (kept != answers.byTitle.cend() && kept->indexGeneration == catalogue.indexGeneration()
            && kept->ids == *ids) {
            for (qint64 id : kept->looked)
                catalogue.recordLookup(id);
            HttpResponse response = json({});
            response.body = kept->body;
            return response;
        }
    }

    const QList<EditionRecord> found = ids ? catalogue.editionsByIds(*ids) : catalogue.search(trimmed, kSearchLimit);
    // A search for a whole title, or for an ISBN, is a lookup of those editions.
    const QString key = catalogue.queryKey(trimmed);
    // An ISBN search counts every edition found. A title search counts those whose whole title has
    // the same key: if ten are found and two have that key, two lookups are recorded.
    const bool byIsbn = looksLikeIsbn(key);
    QJsonArray books;
    QList<qint64> looked;
    for (const EditionRecord &e : found) {
        if (byIsbn || catalogue.titleKey(e) == key) {
            catalogue.recordLookup(e.id);
            looked.append(e.id);
        }
        books.append(bookJson(e));
    }
    HttpResponse response = json({{u"query"_s, title},
                                  {u"books"_s, books},
                                  {u"count"_s, books.size()},
                                  {u"source"_s, u"本地书目库"_s},
                                  {u"cache_hit"_s, false},
                                  {u"stale"_s, false}});
    // With 64 titles kept, storing the next answer empties the table first and leaves just that
    // one.
    if (ids) {
        // Forgotten all at once when full, like the query keys.
        if (answers.byTitle.size() >= kRememberedSearches)
            answers.byTitle.clear();
        // Taken from the editions found, not from `ids`. Were ids 7, 9, 12 to yield editions 7 and
        // 12 only, the kept list would differ from the next ranking and the answer would be built
        // afresh.
        QList<qint64> answered;
        for (const EditionRecord &e : found)
            answered.append(e.id);
        answers.byTitle.insert(
            title, Answer{catalogue.indexGeneration(), std::move(answered), std::move(looked), response.body});
    }
    return response;
}

HttpResponse ApiServer::recommendations(const HttpRequest &request, Catalogue &catalogue)
{
    const QUrlQuery &query = request.query;
    // The refusal text spells out the upper bound, so a change to kRecommendationPoolSize has to
    // be made there as well.
    const auto limit = intParameter(query, u"limit"_s, 5, 1, Catalogue::kRecommendationPoolSize);
    if (!limit)
        return error(400, u"limit 必须是 1 到 100 之间的整数"_s);
    const auto offset = intParameter(query, u"offset"_s, 0, 0, 1000000);
    if (!offset)
        return error(400, u"offset 必须是不小于 0 的整数"_s);

    QJsonArray books;
    for (const RecommendationRecord &r : catalogue.recommendations(*limit, *offset)) {
        const EditionRecord &e = r.edition;
        // Unlike bookJson(), this sends a rating and a count for every book, 0 when there is none,
        // so clients find these members in each entry.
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
            book.insert(u"cover_url"_s, coverUrl(e));
        books.append(book);
    }
    return json({{u"books"_s, books}, {u"count"_s, books.size()}});
}

HttpResponse ApiServer::appVersion(const HttpRequest &, Catalogue &catalogue)
{
    // The first source that has a release wins: the options, then the catalogue, then the version
    // this program was built as.
    std::optional<ReleaseRecord> release = m_options.release;
    if (!release)
        release = catalogue.latestRelease();
    if (!release)
        release = ReleaseRecord{QStringLiteral(LENDWISE_VERSION), u"https://github.com/lendwise/lendwise/releases"_s,
                                QString()};
    QJsonObject answer{{u"version"_s, release->version}, {u"download_url"_s, release->downloadUrl}};
    if (!release->notes.isEmpty())
        answer.insert(u"notes"_s, release->notes);
    return json(answer);
}

std::optional<HttpResponse> ApiServer::bookPage(const HttpRequest &request, Catalogue &catalogue,
                                                const HttpReply &reply)
{
    // Started before the body is parsed, so the time reported covers the whole handler.
    QElapsedTimer clock;
    clock.start();
    Body body = readBody(request);
    if (body.failure)
        return std::move(*body.failure);
    if (const QString bad = nonStringMember(body.object, {u"isbn"_s, u"title"_s, u"code"_s, u"client"_s});
        !bad.isEmpty())
        return notAString(bad);
    // Kept as sent, unlike the title: the same ISBN with a space added is a different key in the
    // page cache.
    const QString isbn = body.object.value(u"isbn"_s).toString();
    const QString title = body.object.value(u"title"_s).toString().trimmed();
    const QString code = body.object.value(u"code"_s).toString();
    if (code.trimmed().isEmpty())
        return error(400, u"缺少图书馆代码（code）"_s);
    if (isbn.size() > 40 || title.size() > kMaxQueryLength)
        return error(400, u"ISBN 或书名过长"_s);
    if (isbn.trimmed().isEmpty() && title.isEmpty())
        return error(400, u"请提供 ISBN 或书名"_s);
    const qint64 generation = this->generation(catalogue);
    // A code over 40 characters is treated as unknown without a lookup, and the message repeats at
    // most its first 40.
    auto library = code.size() <= 40 ? this->library(catalogue, code, generation) : std::nullopt;
    if (!library)
        return error(422, u"未知的图书馆代码：“"_s + code.left(40) + u"”，请重新选择图书馆"_s);

    // A library whose answers change only with an import, asked the same page again in this
    // generation: this thread's kept answer, timed anew; the lookup it counts is counted again.
    const bool keepable = ProviderRegistry::answersFromCatalogue(*library);
    if (keepable) {
        // The elapsed time is passed in because the kept body carries a timing that has to fit
        // this request.
        if (std::optional<LocalPageCache::Kept> kept
            = m_localPages.find(generation, library->code, isbn, title, clock.elapsed())) {
            if (kept->edition)
                catalogue.recordLookup(*kept->edition);
            HttpResponse response = json({});
            response.body = std::move(kept->body);
            return response;
        }
    }
    bool byLookups = false;
    // The provider receives a pointer to this local, which is valid until the handler returns. An
    // answer made later has to rely on `check`, which owns its data.
    const std::optional<EditionRecord> edition = catalogue.editionForPage(isbn, title, library->code, &byLookups);
    RemoteCheck check;
    check.clock = clock;
    // Gaps in the request are filled from the edition: a title alone gains its ISBN, an ISBN alone
    // its title. The author can come from the edition only. With no edition, the query holds just
    // what the client sent.
    check.query = {isbn.trimmed().isEmpty() && edition ? edition->isbn13 : isbn,
                   title.isEmpty() && edition ? edition->title : title, edition ? edition->author : QString()};
    if (edition) {
        catalogue.recordLookup(edition->id);
        check.catalogueBook = bookJson(*edition);
    }
    // `library` is moved from here on, so the key below reads its code from `check`.
    check.library = std::move(*library);
    // Not kept when lookup counts chose the edition: they may choose another before the next import.
    std::optional<LocalPageKey> keep;
    if (keepable && !byLookups)
        keep = LocalPageKey{generation, check.library.code, isbn, title,
                            edition ? std::optional(edition->id) : std::nullopt};
    // The library's provider answers: imported copies inside this call (so a kept answer
    // goes into this thread's cache), before this handler returns; a library system later,
    // from the event loop that drives it (to nobody, should the client have gone), this
    // worker free at once.
    m_remote->answer(std::move(check), catalogue, edition ? &*edition : nullptr,
                     [this, reply, keep = std::move(keep)](HttpResponse answer) {
                         // Failures are not kept, so the next request tries again. The page is
                         // filed under the generation read at the start; if an import has come in
                         // between, requests in the new generation do not find it.
                         if (keep && answer.status == 200)
                             m_localPages.insert(keep->generation, keep->library, keep->isbn, keep->title,
                                                 keep->edition, answer.body);
                         reply.send(std::move(answer));
                     });
    // Tells answer() to send nothing, as the callback above does the sending.
    return std::nullopt;
}

HttpResponse ApiServer::cover(const HttpRequest &request, Catalogue &catalogue)
{
    // std::size counts the literal's closing NUL, so 9 - 1 = 8 characters are cut off, leaving
    // "9780000000002.png" for example.
    const QString name = request.path.mid(qsizetype(std::size("/covers/")) - 1);
    // Only the 13 digits are captured: the extension must be one of the four but need not fit the
    // image, whose stored type goes into the response. Any other name is a 404 without touching
    // the store.
    static const QRegularExpression pattern(u"^([0-9]{13})\\.(png|jpg|jpeg|webp)$"_s);
    const QRegularExpressionMatch match = pattern.match(name);
    std::optional<CoverImage> image;
    if (match.hasMatch()) {
        const QString isbn = match.captured(1);
        const qint64 generation = this->generation(catalogue);
        image = m_covers.find(generation, isbn);
        if (!image) {
            image = catalogue.cover(isbn);
            // Missing covers are not remembered, so each request for one asks the catalogue again.
            if (image)
                m_covers.insert(generation, isbn, *image);
        }
    }
    if (!image)
        return error(404, u"没有这本书的封面"_s);
    HttpResponse response;
    response.contentType = image->mime;
    response.body = std::move(image->data);
    // 604800 seconds are seven days. The address does not change with the image, so a client may
    // show a replaced cover's old picture for that long.
    response.addHeader("Cache-Control", "public, max-age=604800");
    return response;
}

} // namespace lendwise::service

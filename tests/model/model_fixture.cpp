/*
 * Builds a model on working services for one test and makes the JSON bodies its scripted server
 * answers with. The constructor sets up client, settings, covers, notifier and default answers but
 * no model; start() makes that from what the fields hold at the time, so a test changes them
 * first. restart() ends the model, reopens the settings from a copy on disk and starts again. The
 * model is handed raw pointers, so the services must outlive it.
 */
#include "model_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

Timing fastTiming()
{
    Timing t;
    t.staleSearchRefresh = Timing::ms(300);
    // Short enough for a failed request and its retry to fit well inside the five seconds a QTRY_
    // macro waits by default.
    t.queryRetry = Timing::ms(100);
    // The two loops stay out of the way unless a test asks for them.
    t.recommendationRefresh = Timing::ms(3'600'000);
    t.coverWarmupFirst = Timing::ms(3'600'000);
    return t;
}

QList<Library> twoLibraries()
{
    // The order matters: the holdings tests expect SZ, the first, to be the library chosen at the
    // start, and use GZ as the other one.
    return {{u"SZ"_s, u"深圳图书馆"_s}, {u"GZ"_s, u"广州图书馆"_s}};
}

ModelFixture::ModelFixture(PrivateBus *bus, Timing timing)
    : timing(timing)
{
    http = std::make_unique<HttpClient>(&manager, server.caCertificates());
    // Keeps the path without its query string, the form finished() is asked for.
    QObject::connect(&manager, &QNetworkAccessManager::finished, &manager,
                     [this](QNetworkReply *reply) { finishedPaths.append(reply->url().path()); });
    settings = std::make_unique<SettingsStore>(dir.filePath(u"settings.conf"_s));
    covers = std::make_unique<CoverImageRepository>(http.get(), server.baseUrl(), timing, dir.filePath(u"covers"_s));
    // Shared by all fixtures in the process, because QtDBus connection names are process-wide. The
    // first fixture with a bus gets service-1 and client-1, the next one service-2 and client-2.
    static int connections = 0;
    if (bus && bus->isRunning()) {
        const QString n = QString::number(++connections);
        notifications = std::make_unique<FakeNotificationService>(bus->connect(u"service-"_s + n));
        notifier = std::make_unique<Notifier>(bus->connect(u"client-"_s + n));
    } else {
        // No connection of that name is opened here, so the notifier exists but has no bus to talk
        // to.
        notifier = std::make_unique<Notifier>(QDBusConnection(u"none"_s));
    }

    // Default answers for a model without a script of its own; other paths, such as
    // /api/book_page, are left to the test.
    server.on(u"/api/libraries"_s, CannedReply::json(librariesBody(twoLibraries())));
    server.on(u"/api/recommendations"_s, CannedReply::json(R"({"books":[],"count":0})"_ba));
    server.on(u"/api/app_version"_s,
              CannedReply::json(R"({"version":"2.1.0","download_url":"https://example.org/lendwise"})"_ba));
    server.on(u"/api/book_suggestions"_s, CannedReply::json(R"({"query":"","suggestions":[]})"_ba));
    server.on(u"/api/search_book"_s, CannedReply::json(R"({"query":"","books":[],"count":0})"_ba));
}

ModelFixture::~ModelFixture()
{
    stop();
}

Backend ModelFixture::backend() const
{
    return Backend(server.baseUrl(), http.get(), timing);
}

AppModel &ModelFixture::start()
{
    // The new model is built before the assignment destroys an old one, so call stop() first if
    // one is running, as restart() does. The reference returned ends with the model.
    m_model = std::make_unique<AppModel>(AppModelServices{backend(), covers.get(), settings.get(), notifier.get(),
                                                          timing, appVersion, watchList, answers.get()});
    return *m_model;
}

void ModelFixture::keepAnswers()
{
    answers = std::make_unique<AnswerStore>(dir.filePath(u"answers"_s));
}

void ModelFixture::stop()
{
    m_model.reset();
}

std::unique_ptr<SettingsStore> ModelFixture::storedSettings()
{
    // QSettings shares its parsed copy of a file within the process: a copy is read from disk.
    const QString copy = dir.filePath(u"settings-copy-%1.conf"_s.arg(++m_copies));
    QFile::remove(copy);
    // Writes pending changes to the file before it is copied. The number in the name gives each
    // copy a path QSettings has not parsed yet, and the remove is there because QFile::copy() does
    // not overwrite.
    settings->flush();
    QFile::copy(settings->fileName(), copy);
    return std::make_unique<SettingsStore>(copy);
}

AppModel &ModelFixture::restart()
{
    // The model holds a pointer to the settings store, which the next line destroys, so it has to
    // go first. From then on the copy is the settings file, and a second restart copies that one.
    stop();
    settings = storedSettings();
    return start();
}

Book makeBook(const QString &id, const QString &title, const QString &isbn, const QString &publisher,
              const QString &pubdate)
{
    Book b;
    b.bookId = id;
    b.title = title;
    b.author = u"余华"_s;
    b.publisher = publisher;
    b.pubdate = pubdate;
    b.isbn = isbn;
    return b;
}

// An intro or cover that is not set leaves its key out instead of sending null; makeBook() sets
// neither.
QJsonObject serverBook(const Book &book)
{
    QJsonObject o{{u"book_id"_s, book.bookId},      {u"title"_s, book.title},     {u"author"_s, book.author},
                  {u"publisher"_s, book.publisher}, {u"pubdate"_s, book.pubdate}, {u"isbn"_s, book.isbn}};
    if (book.intro)
        o.insert(u"intro"_s, *book.intro);
    if (book.coverUrl)
        o.insert(u"cover_url"_s, *book.coverUrl);
    return o;
}

namespace {

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray librariesBody(const QList<Library> &libraries)
{
    QJsonArray array;
    for (const Library &l : libraries)
        array.append(QJsonObject{{u"code"_s, l.code}, {u"name"_s, l.name}});
    return compact({{u"count"_s, libraries.size()}, {u"libraries"_s, array}});
}

// Without a value, cache_hit and stale are left out, which is not the same answer as false.
QByteArray searchBody(const QString &query, const QList<Book> &books, std::optional<bool> cacheHit,
                      std::optional<bool> stale)
{
    QJsonArray array;
    for (const Book &b : books)
        array.append(serverBook(b));
    QJsonObject o{{u"query"_s, query}, {u"books"_s, array}, {u"count"_s, books.size()}};
    if (cacheHit)
        o.insert(u"cache_hit"_s, *cacheHit);
    if (stale)
        o.insert(u"stale"_s, *stale);
    return compact(o);
}

QByteArray suggestionsBody(const QString &query, const QStringList &suggestions)
{
    return compact({{u"query"_s, query}, {u"suggestions"_s, QJsonArray::fromStringList(suggestions)}});
}

QByteArray recommendationsBody(const QList<QString> &isbns, const QUrl &coverBase)
{
    QJsonArray array;
    for (const QString &isbn : isbns) {
        QJsonObject o{{u"title"_s, QString(u"推荐 "_s + isbn)},
                      {u"isbn"_s, isbn},
                      {u"douban_id"_s, isbn},
                      {u"rating"_s, 8.5},
                      {u"rating_count"_s, 100},
                      {u"query_count"_s, 3}};
        if (!coverBase.isEmpty())
            o.insert(u"cover_url"_s, QString(coverBase.toString() + u"/covers/"_s + isbn + u".jpg"_s));
        array.append(o);
    }
    return compact({{u"books"_s, array}, {u"count"_s, isbns.size()}});
}

// The copy counts are sent whatever the status, while available and error appear only when given.
QJsonObject libraryResult(const QString &code, const QString &name, const QString &status,
                          std::optional<bool> available, qint64 total, qint64 availableCopies,
                          std::optional<QString> error)
{
    QJsonObject o{{u"code"_s, code},
                  {u"name"_s, name},
                  {u"status"_s, status},
                  {u"copies_total"_s, total},
                  {u"copies_available"_s, availableCopies}};
    if (available)
        o.insert(u"available"_s, *available);
    if (error)
        o.insert(u"error"_s, *error);
    return o;
}

QByteArray bookPageBody(const Book &book, const QJsonObject &result)
{
    return compact({{u"book"_s, serverBook(book)},
                    {u"library_result"_s, result},
                    {u"cache_hit"_s, false},
                    {u"sources"_s, QJsonArray()},
                    {u"duration_ms"_s, 12}});
}

// Just the body: the caller sets the HTTP status, as the holdings test does with 502.
QByteArray errorBody(const QString &message)
{
    return compact({{u"error"_s, message}});
}

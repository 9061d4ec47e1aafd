#pragma once

#include "http/covercache.h"
#include "http/httpserver.h"
#include "http/localpages.h"
#include "store/catalogue.h"
#include "store/readerpool.h"

#include <QHostAddress>
#include <QSslConfiguration>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace lendwise::service {

class RemoteHoldings;

struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8443;
    qintptr listenDescriptor = -1; // a listening socket to adopt instead (socket activation)
    bool reusePort = false; // SO_REUSEPORT: other processes may listen on the same address
    std::optional<QSslConfiguration> tls; // plain HTTP only when this is empty
    std::optional<ReleaseRecord> release; // takes the place of the releases table
    QString publicUrl; // base of the cover links; empty: where we listen
    HttpLimits limits;
    int workers = 0; // database threads; 0: one per core
    int dbConnections = 0; // PostgreSQL connections the workers share; 0: ReaderPool's default
    int loops = 0; // event-loop threads; 0: one per core
    QString accessLog; // empty: none; "-": standard error; else a file
};

// The HTTP/JSON interface of the catalogue: the six /api endpoints, the covers and
// /healthz. Requests are parsed and answered on the event loop that read them; only
// work waiting on a PostgreSQL round trip goes to the reader pool.
class ApiServer : public QObject
{
public:
    ApiServer(CatalogueState &catalogue, ServerOptions options, QObject *parent = nullptr);
    ~ApiServer() override;

    bool listen(QString *error);
    // Answers every book page through `remote`; needed before listen().
    void setRemoteHoldings(RemoteHoldings *remote) { m_remote = remote; }
    quint16 port() const;
    // Where clients reach us, as "https://127.0.0.1:8443".
    QString baseUrl() const;
    // Stops accepting, finishes the answers in flight, then calls `done`.
    void shutdown(std::function<void()> done);

    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;
    static constexpr qsizetype kCoverCacheBytes = 64 * 1024 * 1024;

private:
    struct Route;
    void handle(HttpRequest request, HttpReply reply);
    void answer(const Route &route, const HttpRequest &request, const HttpReply &reply, Catalogue *catalogue);
    // The read connection of the calling event-loop thread, opened on first use; null when
    // it cannot be opened.
    Catalogue *loopCatalogue();

    HttpResponse libraries(const HttpRequest &request, Catalogue &catalogue);
    HttpResponse suggestions(const HttpRequest &request, Catalogue &catalogue);
    HttpResponse searchBook(const HttpRequest &request, Catalogue &catalogue);
    HttpResponse recommendations(const HttpRequest &request, Catalogue &catalogue);
    HttpResponse appVersion(const HttpRequest &request, Catalogue &catalogue);
    // Answered through `reply`: at once for imported copies, later for a library system.
    std::optional<HttpResponse> bookPage(const HttpRequest &request, Catalogue &catalogue, const HttpReply &reply);
    HttpResponse cover(const HttpRequest &request, Catalogue &catalogue);
    HttpResponse health(const HttpRequest &request, Catalogue &catalogue);

    // The store's generation, read once per pass of the calling event loop: requests read
    // together see one catalogue, and ask the store once.
    qint64 generation(Catalogue &catalogue) const;
    // A library by code, from this thread's copy of the libraries of `generation`.
    std::optional<LibraryRecord> library(Catalogue &catalogue, const QString &code, qint64 generation) const;

    QJsonObject bookJson(const EditionRecord &edition) const;
    QString coverUrl(const EditionRecord &edition) const;

    CatalogueState &m_catalogue;
    RemoteHoldings *m_remote = nullptr;
    ServerOptions m_options;
    QString m_publicBase;
    CoverCache m_covers{kCoverCacheBytes};
    LocalPageCache m_localPages;
    // Kept until the event loops are gone, whose threads use them.
    // The libraries answer of one catalogue generation: with places it is large, and it only
    // changes with an import.
    std::mutex m_librariesLock;
    qint64 m_librariesGeneration = -1;
    QByteArray m_librariesBody;
    std::mutex m_loopCatalogueLock;
    std::map<QThread *, std::unique_ptr<Catalogue>> m_loopCatalogues;
    HttpServer m_http;
    bool m_localStore; // SQLite
    const quint64 m_instance; // tells this server's per-thread caches from an earlier one's
    // Declared last so that it is gone, its workers joined, before the server they answer through.
    std::unique_ptr<ReaderPool> m_pool;
};

} // namespace lendwise::service

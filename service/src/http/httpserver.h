#pragma once

#include "http/httpmessage.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QThread;

namespace lendwise::service {

class HttpConnection;
class EventLoop;

struct HttpLimits
{
    int maxConnections = 4096;
    int maxConnectionsPerPeer = 512;
    qsizetype maxBodyBytes = 64 * 1024;
    std::chrono::milliseconds handshake{10000}; // TLS handshake
    std::chrono::milliseconds head{10000}; // from a request's first byte, or from connecting
    std::chrono::milliseconds body{30000}; // from the end of the head
    std::chrono::milliseconds idle{300000}; // between kept-alive requests, or while a reader stalls
};

class HttpServer;

// Where the answer to one request goes. Copyable to any thread; send() exactly once.
// Sent on the thread that read the request, the answer goes out at once; from another
// thread, answers are gathered and the loop is woken once for all that are waiting.
class HttpReply
{
public:
    void send(HttpResponse response) const;

private:
    friend class EventLoop;
    EventLoop *m_loop = nullptr;
    quint64 m_connection = 0;
    qint32 m_stream = 0; // HTTP/2; 0 on HTTP/1.1
};

// The per-request log, "GET /api/book_suggestions?q 200 0.3 ms" lines: off unless asked
// for. Each event loop gathers its lines and writes them in one go before it waits again,
// so that logging under load costs a write per loop pass, not a locked write per line.
class AccessLog
{
public:
    // "-": standard error; otherwise a file, appended to. Null with `error` set when the
    // file cannot be opened.
    static std::shared_ptr<AccessLog> open(const QString &where, QString *error);
    ~AccessLog();
    void write(const QByteArray &lines) const;

private:
    explicit AccessLog(int fd, bool owned)
        : m_fd(fd)
        , m_owned(owned)
    {
    }
    int m_fd;
    bool m_owned;
};

// HTTP/1.1 over TLS or plain TCP, and HTTP/2 over TLS when ALPN agrees on it, with our own accept loop: a socket still handshaking
// never blocks accepting, every phase of a request has its deadline, and connections are
// capped in total and per peer address. Requests on one connection are answered in order.
// Accepting and the caps run on the owner's thread; the connections are spread over one
// event-loop thread per core, which does their TLS, parsing and whatever the handler
// answers there, so that a request read from memory never changes threads.
class HttpServer : public QObject
{
public:
    using Handler = std::function<void(HttpRequest request, HttpReply reply)>;

    // `loops`: event-loop threads for the connections; 0: one per core.
    // The handler is called on those threads.
    HttpServer(Handler handler, std::optional<QSslConfiguration> tls, HttpLimits limits, int loops = 0,
               QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    // Takes over a listening socket handed to us (systemd socket activation).
    bool adopt(qintptr descriptor, QString *error);
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    bool isTls() const { return m_tls.has_value(); }
    // Before listening; null (the default) logs no requests.
    void setAccessLog(std::shared_ptr<AccessLog> log) { m_accessLog = std::move(log); }
    int loopCount() const { return int(m_loops.size()); }

    // Stops accepting, lets the answers in flight go out, closes everything, then calls `done`.
    void shutdown(std::chrono::milliseconds grace, std::function<void()> done);

    int connectionCount() const { return int(m_peers.size()); }
    // Which pass of its event loop the calling thread is in, counting from 1; 0 when it is
    // no event loop's. What requests read in one pass may be read once for all of them.
    static quint64 loopPass();

private:
    friend class EventLoop;

    struct Loop
    {
        std::unique_ptr<QThread> thread;
        EventLoop *loop = nullptr;
    };

    void accept(qintptr descriptor);
    // A connection has closed (called on this object's thread).
    void released(quint64 connection);
    void refused(const QHostAddress &peer, const char *why);
    void finishShutdown();

    Handler m_handler;
    std::optional<QSslConfiguration> m_tls;
    HttpLimits m_limits;
    QTcpServer *m_listener = nullptr;
    quint64 m_nextId = 1;
    QHash<quint64, QHostAddress> m_peers; // the open connections
    QHash<QHostAddress, int> m_perPeer;
    std::vector<Loop> m_loops;
    std::shared_ptr<AccessLog> m_accessLog;
    bool m_closing = false;
    std::function<void()> m_shutdownDone;
    qint64 m_refusedSinceLog = 0;
    qint64 m_lastRefusalLog = 0;
};

} // namespace lendwise::service

#pragma once

#include "http/httpmessage.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;

namespace lendwise::service {

class HttpConnection;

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
class HttpReply
{
public:
    void send(HttpResponse response) const;

private:
    friend class HttpServer;
    friend class HttpConnection;
    HttpServer *m_server = nullptr;
    quint64 m_connection = 0;
};

// HTTP/1.1 over TLS or plain TCP with our own accept loop: a socket still handshaking
// never blocks accepting, every phase of a request has its deadline, and connections are
// capped in total and per peer address. Requests on one connection are answered in order.
class HttpServer : public QObject
{
public:
    using Handler = std::function<void(HttpRequest request, HttpReply reply)>;

    HttpServer(Handler handler, std::optional<QSslConfiguration> tls, HttpLimits limits, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    // Takes over a listening socket handed to us (systemd socket activation).
    bool adopt(qintptr descriptor, QString *error);
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    bool isTls() const { return m_tls.has_value(); }

    // Stops accepting, lets the answers in flight go out, closes everything, then calls `done`.
    void shutdown(std::chrono::milliseconds grace, std::function<void()> done);

    int connectionCount() const { return int(m_connections.size()); }

private:
    friend class HttpConnection;
    friend class HttpReply;

    void accept(qintptr descriptor);
    void deliver(quint64 connection, HttpResponse response);
    void dispatch(HttpConnection *connection, HttpRequest request);
    void removed(HttpConnection *connection);
    void refused(const QHostAddress &peer, const char *why);
    void finishShutdown();

    Handler m_handler;
    std::optional<QSslConfiguration> m_tls;
    HttpLimits m_limits;
    QTcpServer *m_listener = nullptr;
    quint64 m_nextId = 1;
    QHash<quint64, HttpConnection *> m_connections;
    QHash<QHostAddress, int> m_perPeer;
    bool m_closing = false;
    std::function<void()> m_shutdownDone;
    qint64 m_refusedSinceLog = 0;
    qint64 m_lastRefusalLog = 0;
};

} // namespace lendwise::service

#pragma once

// Two traps met while testing with Qt 6.4 and QCoro 0.8 (read before writing a test):
// - QCoro::waitFor() never returns when the task ends with an exception: use run() and
//   failure() from task_helpers.h, which catch inside a coroutine first.
// - moc treats "//" inside a raw string literal as a comment and then silently generates
//   nothing for the test class (undefined vtable at link time): write URLs in raw JSON
//   strings as https:\/\/host (a valid JSON escape), and keep raw strings on one line.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

// What the fake server received, in arrival order.
struct RecordedRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QByteArray rawQuery;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const;
};

struct CannedReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds delay{0};
    QList<std::pair<QByteArray, QByteArray>> headers;
    // When set, the answer waits (after any delay) until the test calls the function handed here.
    std::function<void(std::function<void()> send)> deferred;

    static CannedReply json(const QByteArray &body, int status = 200)
    {
        CannedReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }
};

// A real HTTPS (or plain HTTP) server on 127.0.0.1 with a fresh self-signed certificate,
// scripted per path, answering asynchronously after an optional delay, and recording every
// request. Runs on the thread that creates it.
class LoopbackServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    enum class Transport { Https, Http };
    using Handler = std::function<CannedReply(const RecordedRequest &)>;

    explicit LoopbackServer(Transport transport = Transport::Https, QObject *parent = nullptr);
    ~LoopbackServer() override;

    QUrl baseUrl() const; // scheme://127.0.0.1:port, no path
    QString hostName() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString caFile() const; // PEM of the certificate the server presents
    QList<QSslCertificate> caCertificates() const;

    void on(const QString &path, Handler handler);
    void on(const QString &path, const CannedReply &reply);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // The server goes away: it stops listening (a new connection is refused), drops every
    // connection it holds, and drops any request still arriving on one. comeBack() listens on
    // the same port again, so that a client with this base URL finds it there.
    void goAway();
    bool comeBack();
    bool isAway() const { return m_away; }

    // Makes a certificate for 127.0.0.1/localhost with the openssl tool; shared by the process.
    static QString certificateFile();
    static QString keyFile();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QHash<QString, Handler> m_handlers;
    QList<RecordedRequest> m_requests;
    quint16 m_port = 0;
    Transport m_transport;
    bool m_away = false;
    QList<QPointer<QTcpSocket>> m_sockets;
};

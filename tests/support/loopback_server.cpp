#include "loopback_server.h"

#include <QFile>
#include <QHttpServerResponder>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

// Created on the first call and removed, key and certificate included, when statics are destroyed
// at process exit.
QTemporaryDir &certificateDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Blocks while openssl runs, the first time; later calls return at once. A failure ends the
// process, so a caller that gets control back has both files.
void ensureCertificate()
{
    static bool made = false;
    if (made)
        return;
    const QString dir = certificateDir().path();
    // The key stays unencrypted (-nodes), so it loads without a passphrase. The IP entry in
    // subjectAltName is what lets a client verify the host in baseUrl().
    const int rc = QProcess::execute(
        u"openssl"_s,
        {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s,
         u"-keyout"_s, dir + u"/key.pem"_s, u"-out"_s, dir + u"/cert.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
         u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s});
    // Non-zero also covers a tool that could not be started or that crashed, which execute()
    // reports as negative values.
    if (rc != 0)
        qFatal("openssl could not make a test certificate");
    made = true;
}

// Qt HttpServer writes a response's head and body separately; without TCP_NODELAY a kept-alive
// answer waits for the peer's delayed ACK.
void setNoDelay(qintptr fd)
{
    int one = 1;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The descriptor is still bare in incomingConnection(), so the option is set before the TLS
// handshake writes its first byte.
class NoDelaySslServer : public QSslServer
{
protected:
    void incomingConnection(qintptr fd) override
    {
        setNoDelay(fd);
        QSslServer::incomingConnection(fd);
    }
};

class NoDelayTcpServer : public QTcpServer
{
protected:
    void incomingConnection(qintptr fd) override
    {
        setNoDelay(fd);
        QTcpServer::incomingConnection(fd);
    }
};

} // namespace

// The first match in arrival order wins; no match gives a null array.
QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString LoopbackServer::certificateFile()
{
    ensureCertificate();
    return certificateDir().path() + u"/cert.pem"_s;
}

QString LoopbackServer::keyFile()
{
    ensureCertificate();
    return certificateDir().path() + u"/key.pem"_s;
}

LoopbackServer::LoopbackServer(Transport transport, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_transport(transport)
{
    QTcpServer *server = nullptr;
    if (transport == Transport::Https) {
        auto *ssl = new NoDelaySslServer;
        QFile cert(certificateFile());
        QFile key(keyFile());
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        // The algorithm has to match the "ec" key that ensureCertificate() asks openssl for.
        conf.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
        ssl->setSslConfiguration(conf);
        server = ssl;
    } else {
        server = new NoDelayTcpServer;
    }
    // Port 0 lets the system pick a free one, so the real number can be read only after listen()
    // succeeds.
    if (!server->listen(QHostAddress::LocalHost, 0))
        qFatal("loopback server could not listen");
    m_port = server->serverPort();
    bind(server);
}

LoopbackServer::~LoopbackServer() = default;

QUrl LoopbackServer::baseUrl() const
{
    QUrl url;
    url.setScheme(m_transport == Transport::Https ? u"https"_s : u"http"_s);
    url.setHost(hostName());
    url.setPort(m_port);
    return url;
}

// The certificate is self-signed, so it is also the root a client has to trust.
QString LoopbackServer::caFile() const
{
    return certificateFile();
}

QList<QSslCertificate> LoopbackServer::caCertificates() const
{
    return QSslCertificate::fromPath(certificateFile(), QSsl::Pem);
}

// Inserting under a known path replaces its handler, so a test can change the script midway. The
// query is not part of the key.
void LoopbackServer::on(const QString &path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

void LoopbackServer::on(const QString &path, const CannedReply &reply)
{
    on(path, [reply](const RecordedRequest &) { return reply; });
}

// Returns copies, which outlive clearRequests(), unlike the reference from requests().
QList<RecordedRequest> LoopbackServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

void LoopbackServer::goAway()
{
    m_away = true;
    for (QTcpServer *server : servers())
        server->close();
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
    m_sockets.clear();
}

bool LoopbackServer::comeBack()
{
    m_away = false;
    for (QTcpServer *server : servers()) {
        // A server still listening is skipped, so a call without goAway() before it succeeds.
        // False means the old port could not be taken again.
        if (!server->isListening() && !server->listen(QHostAddress::LocalHost, m_port))
            return false;
    }
    return true;
}

// Returning true tells the base class the request is dealt with, even when it was dropped or its
// reply is still pending.
bool LoopbackServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (m_away) {
        socket->abort();
        return true;
    }
    // Forget sockets deleted since the last request; a kept-alive connection brings many requests
    // but is held once.
    m_sockets.removeIf([](const QPointer<QTcpSocket> &held) { return held.isNull(); });
    if (!m_sockets.contains(socket))
        m_sockets.append(socket);
    RecordedRequest recorded;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        recorded.method = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        recorded.method = "POST";
        break;
    default:
        recorded.method = "OTHER";
        break;
    }
    recorded.path = request.url().path();
    recorded.query = request.query();
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    for (const auto &[name, value] : request.headers())
        recorded.headers.append({name, value});
    recorded.body = request.body();
    m_requests.append(recorded);

    // The record is stored before the handler runs, so a handler that looks at requests() finds
    // its own request there.
    const auto handler = m_handlers.constFind(recorded.path);
    const CannedReply reply = handler != m_handlers.cend() ? (*handler)(recorded)
                                                           : CannedReply::json(R"({"error":"no such path"})"_ba, 404);

    // The responder can be moved but not copied, while std::function needs a copyable callable,
    // hence the shared pointer.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    auto send = [responder, reply] {
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder->writeHeader("Content-Type"_ba, reply.contentType);
        for (const auto &[name, value] : reply.headers)
            responder->writeHeader(name, value);
        // Tells the client where the body ends, since a kept-alive connection does not close after
        // it.
        responder->writeHeader("Content-Length"_ba, QByteArray::number(reply.body.size()));
        responder->writeBody(reply.body);
    };
    std::function<void()> answer = send;
    if (reply.deferred) {
        // The test may answer after the peer has gone: then there is no one left to answer.
        answer = [socket = QPointer<QTcpSocket>(socket), send, deferred = reply.deferred] {
            deferred([socket, send] {
                if (socket)
                    send();
            });
        };
    }
    // With the socket as context, the timer is dropped if the connection is deleted first. With a
    // 50 ms delay and deferred set, the test is handed the send function at 50 ms and the reply
    // leaves when it calls it.
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, socket, answer);
    else
        answer();
    return true;
}

// The base class demands this override; an unknown path already gets its 404 in handleRequest().
void LoopbackServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
}

/*
 * Sends GET and POST requests over one shared access manager and hands back the whole answer or a
 * described failure. A caller builds a request with the client, then get() or post() passes it to
 * send(), which waits at the gate, adds the TLS settings and runs finish() once per hop until an
 * answer is no redirect. finish() owns a single reply: it wires up cancelling, certificate
 * decisions and the size cap, waits, and then sorts the outcome. open() must fill the TLS settings
 * before it raises the gate, because send() reads them unchecked.
 */
#include "http_client.h"

#include "server_trust.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QFile>
#include <QNetworkAccessManager>

#include <memory>

using namespace Qt::StringLiterals;

// An empty description falls back to describe(), so a caller passes text only where the code alone
// would say too little.
TransportError::TransportError(QNetworkReply::NetworkError code, bool timedOut, QString description)
    : LendwiseError(description.isEmpty() ? describe(code, timedOut) : std::move(description))
    , m_code(code)
    , m_timedOut(timedOut)
{
}

TransportError TransportError::tooLarge(qint64 limitBytes)
{
    // Integer division rounds down to the largest unit that fits: 16777216 reads "16 MiB" and 1536
    // reads "1 KiB". The cast to int loses nothing, as only values below 1024 reach it.
    const QString limit = limitBytes >= 1024 * 1024 ? QString::number(limitBytes / (1024 * 1024)) + u" MiB"_s
        : limitBytes >= 1024                        ? QString::number(limitBytes / 1024) + u" KiB"_s
                             : QCoreApplication::translate("HttpClient", "%n 字节", nullptr, int(limitBytes));
    return TransportError(
        QNetworkReply::UnknownContentError, false,
        QCoreApplication::translate("HttpClient", "服务器返回的数据过大（超过 %1），已停止接收").arg(limit));
}

TransportError TransportError::redirectRefused()
{
    // The explicit text replaces the general wording that describe() has for this code, so the
    // user learns the target was another address.
    return TransportError(QNetworkReply::InsecureRedirectError, false,
                          QCoreApplication::translate("HttpClient", "服务器把请求重定向到了其他地址，已拒绝跟随"));
}

QString TransportError::describe(QNetworkReply::NetworkError code, bool timedOut)
{
    // Must come before the switch: finish() reports a time-out as OperationCanceledError with the
    // flag set, and the switch would call that an aborted request.
    if (timedOut)
        return QCoreApplication::translate("HttpClient", "连接服务器超时，请检查网络后重试");
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return QCoreApplication::translate("HttpClient", "无法连接到服务器（连接被拒绝），请确认服务器已启动");
    case QNetworkReply::RemoteHostClosedError:
        return QCoreApplication::translate("HttpClient", "服务器意外关闭了连接");
    case QNetworkReply::HostNotFoundError:
        return QCoreApplication::translate("HttpClient", "找不到服务器，请检查服务器地址");
    case QNetworkReply::TimeoutError:
        return QCoreApplication::translate("HttpClient", "连接服务器超时，请检查网络后重试");
    case QNetworkReply::SslHandshakeFailedError:
        return QCoreApplication::translate("HttpClient", "无法建立安全连接：服务器证书不受信任或无效");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QCoreApplication::translate("HttpClient", "网络暂时不可用，请稍后重试");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QCoreApplication::translate("HttpClient", "服务器的重定向无效");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QCoreApplication::translate("HttpClient", "无法通过代理服务器连接");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QCoreApplication::translate("HttpClient", "与服务器通信时发生协议错误");
    case QNetworkReply::OperationCanceledError:
        return QCoreApplication::translate("HttpClient", "请求已中止");
    default:
        return QCoreApplication::translate("HttpClient", "网络请求失败，请稍后重试");
    }
}

// Gives the first field of that name. An absent field and one with an empty value both come back
// as an empty array.
QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Whether a client's requests may go; held ones wait for opened().
class HttpGate : public QObject
{
    Q_OBJECT

public:
    // Read by send() before it waits, since a signal emitted earlier would never wake it.
    bool isOpen = false;

Q_SIGNALS:
    void opened();
};

HttpClient::HttpClient(QNetworkAccessManager *manager, const QList<QSslCertificate> &extraCaCertificates,
                       Start start)
    : m_manager(manager)
    , m_extraCaCertificates(extraCaCertificates)
    , m_gate(std::make_unique<HttpGate>())
{
    if (start == Start::Open)
        open();
}

// Defined here because the header only forward-declares HttpGate, and unique_ptr needs the
// complete type to delete it.
HttpClient::~HttpClient() = default;

void HttpClient::open(const QList<QSslCertificate> &extraCaCertificates)
{
    // A later call returns before the append, so the certificates passed to it are not used.
    if (m_gate->isOpen)
        return;
    m_extraCaCertificates.append(extraCaCertificates);
    m_ssl = QSslConfiguration::defaultConfiguration();
    if (!m_extraCaCertificates.isEmpty())
        m_ssl->addCaCertificates(m_extraCaCertificates);
    // Qt 6.4 negotiates HTTP/2 over TLS by default, and its HTTP/2 code of that era mishandles
    // concurrent requests; our one server speaks HTTP/1.1 just as well.
    m_ssl->setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    // The flag goes up before the signal, so a request started by a woken one passes the gate
    // instead of waiting for a signal that has already gone out.
    m_gate->isOpen = true;
    Q_EMIT m_gate->opened();
}

bool HttpClient::isOpen() const
{
    return m_gate->isOpen;
}

QNetworkRequest HttpClient::request(const QUrl &url, std::chrono::milliseconds timeout) const
{
    // The TLS settings are added when the request is sent, once the client is open.
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The default of 0 would mean no time-out at all.
    request.setTransferTimeout(int(timeout.count()));
    // Qt would follow a redirect to any host, up to 50 hops; send() follows them itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

bool HttpClient::sameOrigin(const QUrl &from, const QUrl &to)
{
    const QString scheme = from.scheme().toLower();
    if (to.scheme().toLower() != scheme)
        return false;
    // Two URLs without a host are not one origin, even when all else is equal.
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0 || to.host().isEmpty())
        return false;
    // Fills in the port a URL leaves out: https without a port equals https with 443, while http
    // with 8080 differs from plain http, which counts as 80. Other schemes get -1, so a missing
    // port there matches only another missing one.
    const int defaultPort = scheme == u"https"_s ? 443 : scheme == u"http"_s ? 80 : -1;
    return from.port(defaultPort) == to.port(defaultPort);
}

QCoro::Task<HttpResponse> HttpClient::get(QNetworkRequest request, CancelToken cancel, qint64 maxBodyBytes) const
{
    // This method is no coroutine, so what check() throws leaves the call itself, before there is
    // a task to await.
    cancel.check();
    return send(std::move(request), false, {}, std::move(cancel), maxBodyBytes);
}

QCoro::Task<HttpResponse> HttpClient::post(QNetworkRequest request, QByteArray body, CancelToken cancel,
                                           qint64 maxBodyBytes) const
{
    cancel.check();
    return send(std::move(request), true, std::move(body), std::move(cancel), maxBodyBytes);
}

QCoro::Task<HttpResponse> HttpClient::send(QNetworkRequest request, bool post, QByteArray body, CancelToken cancel,
                                           qint64 maxBodyBytes) const
{
    // A token cancelled during this wait is noticed by the check at the top of the loop, before
    // anything is sent.
    if (!m_gate->isOpen)
        co_await qCoro(m_gate.get(), &HttpGate::opened);
    request.setSslConfiguration(*m_ssl);
    // Each target is compared with this first URL, not with the previous hop.
    const QUrl origin = request.url();
    // With maxRedirects at 3, the redirects answered at hops 0, 1 and 2 are followed, and one at
    // hop 3 throws; at most four requests go out.
    for (int hop = 0;; ++hop) {
        cancel.check();
        QNetworkReply *reply = post ? m_manager->post(request, body) : m_manager->get(request);
        HttpResponse response = co_await finish(reply, cancel, maxBodyBytes);
        const bool redirect = response.isHttp
            && (response.status == 301 || response.status == 302 || response.status == 303 || response.status == 307
                || response.status == 308);
        // A redirect status without a usable target goes to the caller as an ordinary answer.
        if (!redirect || !response.redirectTarget.isValid())
            co_return response;
        if (hop == maxRedirects)
            throw TransportError(QNetworkReply::TooManyRedirectsError, false);
        // A relative target is resolved against the current hop: "c" from /a/b becomes /a/c.
        const QUrl target = request.url().resolved(response.redirectTarget);
        if (!sameOrigin(origin, target))
            throw TransportError::redirectRefused();
        request.setUrl(target);
        // As browsers do: 307 and 308 repeat the POST, the others turn it into a GET.
        if (post && response.status != 307 && response.status != 308) {
            post = false;
            body.clear();
            // An invalid QVariant removes the header, as the GET that follows has no body to
            // describe.
            request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        }
    }
}

// Takes ownership of the reply. Both the token and the size cap end it through abort(), so each
// sets its own flag for the code after the wait to tell them apart.
QCoro::Task<HttpResponse> HttpClient::finish(QNetworkReply *rawReply, CancelToken cancel, qint64 maxBodyBytes) const
{
    // The reply is deleted only after it has finished.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(rawReply,
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    bool abortedByUs = false;
    cancel.onCancel(reply.get(), [&abortedByUs, r = reply.get()] {
        // Set before abort(), which itself makes the reply finish.
        abortedByUs = true;
        r->abort();
    });
    // The trust decision of this handshake, when the system's store alone would refuse it.
    struct Handshake
    {
        // Tells the encrypted handler that this handshake had errors and was already noted, so it
        // is not noted again as one without errors.
        bool hadErrors = false;
        // Stays empty when the errors go beyond trust; the failure then gets the general TLS text.
        std::optional<ServerTrust::Verdict> refused;
    };
    // Shared, because the handlers belong to the reply, which outlives this coroutine's frame
    // until deleteLater() takes effect.
    const auto handshake = std::make_shared<Handshake>();
    if (const ServerTrust *trust = m_trust) {
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                         [handshake, trust, r = reply.get()](const QList<QSslError> &errors) {
                             QSslCertificate peer = r->sslConfiguration().peerCertificate();
                             if (peer.isNull() && !errors.isEmpty())
                                 peer = errors.constFirst().certificate();
                             const ServerTrust::Verdict verdict = trust->judge(r->url(), peer, errors);
                             handshake->hadErrors = true;
                             trust->noteSeen(r->url(), peer, verdict, false);
                             // Ignoring works only while the signal is being handled, so the
                             // verdict has to be reached right here.
                             if (verdict == ServerTrust::Verdict::Trusted)
                                 r->ignoreSslErrors(errors);
                             else if (ServerTrust::onlyAboutTrust(errors))
                                 handshake->refused = verdict;
                         });
        QObject::connect(reply.get(), &QNetworkReply::encrypted, reply.get(), [handshake, trust, r = reply.get()] {
            if (!handshake->hadErrors)
                trust->noteSeen(r->url(), r->sslConfiguration().peerCertificate(), ServerTrust::Verdict::Trusted, true);
        });
    }
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, maxBodyBytes, r = reply.get()](qint64 received, qint64 total) {
                         // An announced length over the cap aborts before the body is read in
                         // full. An unknown length arrives as -1 and never exceeds the cap, which
                         // leaves the received count to decide.
                         if (received > maxBodyBytes || total > maxBodyBytes) {
                             tooLarge = true;
                             r->abort();
                         }
                     });
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();

    // Both flags are tested before the reply's error: our own abort() also leaves
    // OperationCanceledError, which the code below would report as a time-out.
    if (abortedByUs || cancel.isCancelled())
        throw CancelledError();
    if (tooLarge)
        throw TransportError::tooLarge(maxBodyBytes);

    // Qt numbers network and proxy failures 1-199; the other codes it sets for an answered
    // request (content, protocol, server errors) only mirror the HTTP status, which we read
    // ourselves. An answer cut off mid-body is a network failure too.
    const QNetworkReply::NetworkError code = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 carries code 203 and a status, so it is returned as an answer. A refused connection
    // has code 1 and throws, as does a 200 whose connection closed early (code 2). A protocol
    // failure, code 399, throws only when no status arrived.
    if ((code > 0 && code < 200) || (!status.isValid() && code != QNetworkReply::NoError)) {
        // A certificate nobody vouches for: the refusal says where to look at it.
        if (handshake->refused)
            throw TransportError(QNetworkReply::SslHandshakeFailedError, false,
                                 ServerTrust::refusal(*handshake->refused));
        // Qt reports an expired transfer time-out as a cancelled operation.
        throw TransportError(code, code == QNetworkReply::OperationCanceledError);
    }

    HttpResponse response;
    // False when a reply succeeded without an HTTP status; the status is then 0.
    response.isHttp = status.isValid();
    response.status = status.toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    response.redirectTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    co_return response;
}

// `error` must not be null. It is written only on failure and left as it was on success, so
// callers clear it beforehand or test the list.
QList<QSslCertificate> HttpClient::loadCaFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QCoreApplication::translate("HttpClient", "无法读取 CA 证书文件：%1").arg(path);
        return {};
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromDevice(&file, QSsl::Pem);
    if (certificates.isEmpty())
        *error = QCoreApplication::translate("HttpClient", "CA 证书文件中没有 PEM 证书：%1").arg(path);
    return certificates;
}

#include "http_client.moc"

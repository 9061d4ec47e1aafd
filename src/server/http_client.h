#pragma once

#include "platform/tasks.h"
#include "records/error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// A transport failure (no connection, time-out, TLS, protocol), described in Chinese.
class TransportError : public LendwiseError
{
public:
    TransportError(QNetworkReply::NetworkError code, bool timedOut, QString description = {});
    // An answer whose body outgrew the caller's limit; the request was aborted.
    static TransportError tooLarge(qint64 limitBytes);
    // A redirect away from the request's own scheme, host and port; it was not followed.
    static TransportError redirectRefused();

    QNetworkReply::NetworkError code() const { return m_code; }
    bool timedOut() const { return m_timedOut; }

    static QString describe(QNetworkReply::NetworkError code, bool timedOut);

private:
    QNetworkReply::NetworkError m_code;
    bool m_timedOut;
};

struct HttpResponse
{
    bool isHttp = false;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // The Location of a redirect, as sent (possibly relative); empty otherwise.
    QUrl redirectTarget;

    QByteArray header(QByteArrayView name) const;
};

class HttpGate;
class ServerTrust;

// The process-wide HTTP client: one QNetworkAccessManager, HTTP/1.1, certificate checks always
// on, with optional extra trusted CAs added to (never replacing) the system store. Redirects
// are followed only within the first request's origin (scheme, host and port), at most
// maxRedirects hops, else the exchange fails as a transport error; every answer is capped.
//
// A client made held sends nothing until open(): the application opens it after its first
// frame, so that the TLS backend and the first answers do not delay that frame.
class HttpClient
{
public:
    static constexpr int maxRedirects = 3;
    // The cap of an answer when the caller names none: 16 MiB.
    static constexpr qint64 defaultMaxBodyBytes = 16 * 1024 * 1024;

    enum class Start { Open, Held };

    explicit HttpClient(QNetworkAccessManager *manager, const QList<QSslCertificate> &extraCaCertificates = {},
                        Start start = Start::Open);
    ~HttpClient();

    // Lets the held requests go, trusting these CAs besides the ones given at construction.
    // Nothing happens for a client that is open already.
    void open(const QList<QSslCertificate> &extraCaCertificates = {});
    bool isOpen() const;

    QNetworkAccessManager *manager() const { return m_manager; }

    // Certificates trusted for one server each (the published and the pinned ones); handshakes
    // that fail only for want of trust ask it. Not owned; must outlive the client.
    void setTrust(const ServerTrust *trust) { m_trust = trust; }
    const ServerTrust *trust() const { return m_trust; }

    // A request with the shared TLS settings, the redirect rules and an inactivity time-out.
    QNetworkRequest request(const QUrl &url, std::chrono::milliseconds timeout) const;

    // Sends and waits for the whole body. Throws TransportError, or CancelledError when the
    // token was cancelled (the request is aborted at once). The request is aborted as soon as
    // the body is known to be larger than `maxBodyBytes`.
    QCoro::Task<HttpResponse> get(QNetworkRequest request, CancelToken cancel = {},
                                  qint64 maxBodyBytes = defaultMaxBodyBytes) const;
    QCoro::Task<HttpResponse> post(QNetworkRequest request, QByteArray body, CancelToken cancel = {},
                                   qint64 maxBodyBytes = defaultMaxBodyBytes) const;

    // Whether a redirect from `from` to `to` stays within the same scheme, host and port.
    static bool sameOrigin(const QUrl &from, const QUrl &to);

    // Reads PEM certificates from a file; empty with an error text when unreadable or empty.
    static QList<QSslCertificate> loadCaFile(const QString &path, QString *error);

private:
    // One exchange, following same-origin redirects itself.
    QCoro::Task<HttpResponse> send(QNetworkRequest request, bool post, QByteArray body, CancelToken cancel,
                                   qint64 maxBodyBytes) const;
    QCoro::Task<HttpResponse> finish(QNetworkReply *reply, CancelToken cancel, qint64 maxBodyBytes) const;

    QNetworkAccessManager *m_manager;
    // Made when the client opens: building one, even an empty one, loads the TLS backend.
    std::optional<QSslConfiguration> m_ssl;
    QList<QSslCertificate> m_extraCaCertificates;
    std::unique_ptr<HttpGate> m_gate;
    const ServerTrust *m_trust = nullptr;
};

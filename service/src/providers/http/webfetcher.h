#pragma once

#include "providers/holdingsprovider.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace lendwise::service {

// How long a web catalogue's host rests; the product uses these, tests shorten them.
struct WebTiming
{
    std::chrono::milliseconds blockedPause{600'000}; // after a 403 or a verification page
    std::chrono::milliseconds failurePause{60'000}; // after repeated connection failures or timeouts
    std::chrono::milliseconds retryAfterDefault{60'000}; // a 429 or 503 that does not say how long
    std::chrono::milliseconds retryAfterCap{3'600'000};
};

struct WebRequest
{
    QUrl url;
    QByteArray method = "GET";
    QByteArray body; // POST only
    QByteArray bodyType; // its content type
    QList<std::pair<QByteArray, QByteArray>> headers;
};

struct WebReply
{
    enum class Outcome {
        Answered, // an HTTP answer, whatever its status
        Connect, // refused, unreachable, reset
        Timeout, // not whole before the deadline
        TooLarge, // longer than kMaxBody
        Redirected, // a redirect: never followed
        Tls, // the TLS handshake failed (old ciphers, bad certificate)
        Busy, // could not start before the deadline
        Paused, // the host rests; `pausedAs` says why
    };
    Outcome outcome = Outcome::Answered;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QString detail; // for the operator
    FailureKind pausedAs = FailureKind::Paused;
};

// Per host settings of one request. Before a request starts, the longer of its own
// interval and that of the request started last is kept.
struct HostPolicy
{
    int minIntervalMs = 1000; // between request starts
    bool tlsLegacy = false; // RSA key exchange and old protocols allowed
};

// Every request to web catalogues goes through one of these, so that each host sees at
// most kMaxInFlight requests at once, request starts at least the interval apart, one
// honest User-Agent, its Retry-After honoured and, after a refusal, silence. A request
// that cannot start before its deadline is answered at once (Busy), never late.
class WebFetcher : public QObject
{
public:
    static constexpr int kMaxInFlight = 2;
    static constexpr qint64 kMaxBody = 4 * 1024 * 1024;
    static constexpr int kFailuresBeforePause = 3;

    explicit WebFetcher(QString userAgent, WebTiming timing = {}, QObject *parent = nullptr);
    ~WebFetcher() override;

    // "lendwise-server/1.2.0 (+mailto:ops@example.org)"
    static QString userAgentFor(const QString &operatorContact);
    const QString &userAgent() const { return m_userAgent; }
    const WebTiming &timing() const { return m_timing; }

    // Answers through `done` exactly once, never from inside this call.
    void fetch(WebRequest request, HostPolicy policy, QDeadlineTimer deadline, std::function<void(WebReply)> done);
    // The host of `url` rests for `duration`; requests waiting for it are answered now.
    void pauseHost(const QUrl &url, std::chrono::milliseconds duration, FailureKind why);
    // Tests with a self-signed loopback server.
    void setCaCertificates(const QList<QSslCertificate> &certificates) { m_caCertificates = certificates; }

private:
    struct Pending
    {
        WebRequest request;
        HostPolicy policy;
        QDeadlineTimer deadline;
        std::function<void(WebReply)> done;
        QTimer *expiry = nullptr;
    };
    struct Host
    {
        int inFlight = 0;
        qint64 lastStartMs = -1;
        int lastIntervalMs = 0; // of the request started last
        std::deque<std::shared_ptr<Pending>> queue;
        QTimer *wake = nullptr;
        QDeadlineTimer pausedUntil{0};
        FailureKind pausedAs = FailureKind::Paused;
        int failuresInRow = 0;
    };
    static QString hostKey(const QUrl &url);
    Host &host(const QString &key);
    void pump(const QString &key);
    void start(const QString &key, std::shared_ptr<Pending> pending);
    void finished(const QString &key, QNetworkReply *reply, const std::shared_ptr<Pending> &pending, QByteArray body,
                  bool tooLarge, bool timedOut);
    void answerLater(std::function<void(WebReply)> done, WebReply reply);

    QString m_userAgent;
    WebTiming m_timing;
    QNetworkAccessManager *m_network;
    // Qt keeps one connection per host with the TLS settings of its first request: the
    // old ciphers get a manager of their own, so that they never leak to other hosts
    // and a host's earlier refusal does not stick.
    QNetworkAccessManager *m_legacyNetwork = nullptr;
    QElapsedTimer m_clock;
    QHash<QString, Host> m_hosts;
    QList<QSslCertificate> m_caCertificates;
};

} // namespace lendwise::service

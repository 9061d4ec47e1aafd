/*
 * Sends HTTP requests for many callers while keeping a queue, a start interval and a rest period
 * for each host. A request enters through fetch, which answers it at once if the host rests or its
 * deadline cannot be met, and otherwise queues it. pump takes requests off the queue when a slot
 * and the interval allow, start puts them on the network, and finished sorts the result, may pause
 * the host, pumps again and then calls back. The Host entries in m_hosts are the shared state, all
 * driven from one event loop without locks.
 */
#include "providers/http/webfetcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Seconds or an HTTP date; nothing when the header is missing or makes no sense.
std::optional<std::chrono::milliseconds> retryAfter(const QByteArray &value, qint64 nowMs)
{
    // "120" gives 120000 ms. A negative number counts as no header, so the caller's default
    // applies, while a date already past gives zero instead of a negative wait.
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = v.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(seconds * 1000));
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    return std::chrono::milliseconds(std::max<qint64>(0, at.toMSecsSinceEpoch() - nowMs));
}

// Builds the TLS settings for one request. Extra CA certificates are added to the default ones,
// not put in their place. The legacy branch returns early, so neither the cipher filter nor the
// TLS 1.2 minimum below applies to it.
QSslConfiguration tlsFor(bool legacy, const QList<QSslCertificate> &extraCa)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!extraCa.isEmpty())
        conf.addCaCertificates(extraCa);
    if (legacy) {
        conf.setProtocol(QSsl::AnyProtocol);
        conf.setCiphers(QSslConfiguration::supportedCiphers());
        return conf;
    }
    // Without forward secrecy a recorded session can be read later: hosts that offer
    // only plain RSA key exchange are refused unless their source says tls_legacy.
    QList<QSslCipher> modern;
    // The comparison is exact and looks at the key exchange alone: an ECDHE suite with an RSA
    // certificate stays, since RSA is only its authentication method.
    for (const QSslCipher &c : conf.ciphers()) {
        if (c.keyExchangeMethod() != u"RSA")
            modern.append(c);
    }
    conf.setCiphers(modern);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    return conf;
}

} // namespace

WebFetcher::WebFetcher(QString userAgent, WebTiming timing, QObject *parent)
    : QObject(parent)
    , m_userAgent(std::move(userAgent))
    , m_timing(timing)
    , m_network(new QNetworkAccessManager(this))
{
    // Cookies a site sets with its answers are kept like a browser keeps them; nothing
    // here ever runs a page's script to make one.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Start times are measured on this monotonic clock, so a change of the system time cannot
    // stretch or skip an interval. It must run before the first fetch.
    m_clock.start();
}

WebFetcher::~WebFetcher()
{
    // Replies still open end with the manager; their readers are answered by no one, as
    // the process is going away.
    for (Host &h : m_hosts) {
        for (auto &p : h.queue)
            p->done = nullptr;
    }
}

// The contact is filtered character by character, and spaces go too: "ops (night)" ends up as "
// (+opsnight)". When nothing is left, the bracketed part is omitted.
QString WebFetcher::userAgentFor(const QString &operatorContact)
{
    QString agent = QCoreApplication::applicationName().isEmpty() ? u"lendwise-server"_s
                                                                   : QCoreApplication::applicationName();
    if (!agent.startsWith(u"lendwise-server"_s))
        agent = u"lendwise-server"_s;
    agent += u'/' + QStringLiteral(LENDWISE_VERSION);
    QString contact;
    for (QChar c : operatorContact.trimmed()) {
        // A header value: printable ASCII only, and no brackets that would end the comment.
        if (c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'(' && c != u')')
            contact.append(c);
    }
    if (!contact.isEmpty())
        agent += u" (+"_s + contact.left(200) + u')';
    return agent;
}

// The port is always written out, so a URL with and without its default port shares one queue.
// Host OPAC.example over https gives "opac.example:443"; over http it gives port 80 and thus a
// separate queue and pause.
QString WebFetcher::hostKey(const QUrl &url)
{
    return url.host().toLower() + u':' + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

// Finds or creates the entry of a host, with its wake timer. The reference points into the hash,
// and adding another host may move the entries, so don't use it after running a callback that
// could call fetch.
WebFetcher::Host &WebFetcher::host(const QString &key)
{
    auto it = m_hosts.find(key);
    if (it == m_hosts.end()) {
        it = m_hosts.insert(key, Host{});
        it->wake = new QTimer(this);
        it->wake->setSingleShot(true);
        connect(it->wake, &QTimer::timeout, this, [this, key] { pump(key); });
    }
    return *it;
}

// The zero timer runs `done` from the event loop, after the current call has returned, so a caller
// never sees its callback run in the middle of its own fetch. The timer is bound to this object
// and dies with it.
void WebFetcher::answerLater(std::function<void(WebReply)> done, WebReply reply)
{
    QTimer::singleShot(0, this, [done = std::move(done), reply = std::move(reply)] {
        if (done)
            done(reply);
    });
}

void WebFetcher::fetch(WebRequest request, HostPolicy policy, QDeadlineTimer deadline,
                       std::function<void(WebReply)> done)
{
    const QString key = hostKey(request.url);
    Host &h = host(key);
    if (!h.pausedUntil.hasExpired()) {
        WebReply r;
        r.outcome = WebReply::Outcome::Paused;
        r.pausedAs = h.pausedAs;
        r.detail = u"the host rests for another "_s + QString::number(h.pausedUntil.remainingTime() / 1000)
            + u" s"_s;
        return answerLater(std::move(done), r);
    }
    // When could it start? After those waiting before it, one interval each.
    const qint64 now = m_clock.elapsed();
    // Example: last start at 1000, interval 1000, now 1400 and two requests queued: the earliest
    // start is 2000 + 2 * 1000 = 4000, or 2600 ms away. With 2000 ms left the request is Busy now;
    // with 3000 ms it is queued.
    const qint64 interval = std::max(policy.minIntervalMs, h.lastIntervalMs);
    qint64 earliest = h.lastStartMs < 0 ? now : std::max(now, h.lastStartMs + interval);
    earliest += interval * qint64(h.queue.size());
    if (h.inFlight >= kMaxInFlight && interval == 0)
        earliest = now; // only the replies in flight decide; the deadline below still holds
    if (!deadline.isForever() && earliest - now >= deadline.remainingTime()) {
        WebReply r;
        r.outcome = WebReply::Outcome::Busy;
        r.detail = QString::number(h.queue.size()) + u" requests wait for this host"_s;
        return answerLater(std::move(done), r);
    }
    auto pending = std::make_shared<Pending>(Pending{std::move(request), policy, deadline, std::move(done), nullptr});
    if (!deadline.isForever()) {
        // Still waiting at its deadline: answered then, never later.
        pending->expiry = new QTimer(this);
        pending->expiry->setSingleShot(true);
        // The timer holds the request weakly, so it does not keep alive one that has already been
        // started and answered.
        connect(pending->expiry, &QTimer::timeout, this, [this, key, weak = std::weak_ptr(pending)] {
            const auto p = weak.lock();
            if (!p)
                return;
            Host &h = host(key);
            // Only a request still in the queue may be answered here. One that has left it is
            // answered by finished or pauseHost, and a second answer would break the promise of
            // exactly one.
            const auto it = std::find(h.queue.begin(), h.queue.end(), p);
            if (it == h.queue.end())
                return;
            h.queue.erase(it);
            p->expiry->deleteLater();
            p->expiry = nullptr;
            WebReply r;
            r.outcome = WebReply::Outcome::Busy;
            r.detail = u"the host's queue did not reach this request before its deadline"_s;
            if (auto done = std::exchange(p->done, nullptr))
                done(r);
        });
        pending->expiry->start(std::max<qint64>(0, deadline.remainingTime()));
    }
    h.queue.push_back(std::move(pending));
    pump(key);
}

// Starts as many queued requests as slots and interval permit. It has no check for a pause because
// pauseHost empties the queue and fetch adds nothing while the host rests; keep both true. When
// the slots are full it just returns, and finished calls it again.
void WebFetcher::pump(const QString &key)
{
    Host &h = host(key);
    while (!h.queue.empty() && h.inFlight < kMaxInFlight) {
        const qint64 now = m_clock.elapsed();
        const qint64 next = h.lastStartMs < 0
            ? now
            : h.lastStartMs + std::max(h.queue.front()->policy.minIntervalMs, h.lastIntervalMs);
        // Too early: one timer per host wakes the queue. It is restarted only to fire sooner, as
        // when a request with a shorter interval has come to the front.
        if (now < next) {
            if (!h.wake->isActive() || h.wake->remainingTime() > next - now)
                h.wake->start(int(next - now));
            return;
        }
        auto p = std::move(h.queue.front());
        h.queue.pop_front();
        if (p->expiry) {
            p->expiry->stop();
            p->expiry->deleteLater();
            p->expiry = nullptr;
        }
        start(key, std::move(p));
    }
}

void WebFetcher::start(const QString &key, std::shared_ptr<Pending> pending)
{
    Host &h = host(key);
    // Slot and start time are booked before the request goes out, so the next turn of pump's loop
    // already counts this one.
    h.lastStartMs = m_clock.elapsed();
    h.lastIntervalMs = pending->policy.minIntervalMs;
    ++h.inFlight;

    QNetworkRequest request(pending->request.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : pending->request.headers)
        request.setRawHeader(name, value);
    if (pending->request.url.scheme() == u"https")
        request.setSslConfiguration(tlsFor(pending->policy.tlsLegacy, m_caCertificates));
    QNetworkAccessManager *network = m_network;
    if (pending->policy.tlsLegacy && pending->request.url.scheme() == u"https") {
        if (!m_legacyNetwork) {
            m_legacyNetwork = new QNetworkAccessManager(this);
            m_legacyNetwork->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        network = m_legacyNetwork;
    }
    QNetworkReply *reply = nullptr;
    if (pending->request.method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, pending->request.bodyType);
        reply = network->post(request, pending->request.body);
    } else {
        reply = network->get(request);
    }

    struct State
    {
        QByteArray body;
        bool tooLarge = false;
        bool timedOut = false;
    };
    // The handlers share this state to tell finished why a reply ended. Each flag is set before
    // abort(), because abort() itself makes the reply emit finished.
    auto state = std::make_shared<State>();
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    if (!pending->deadline.isForever())
        deadline->start(std::max<qint64>(0, pending->deadline.remainingTime()));
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > kMaxBody) {
            state->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, state] {
        if (state->tooLarge)
            return;
        // Reads at most one byte past the limit: that extra byte tells a body of exactly kMaxBody,
        // which is accepted, from a longer one, and memory use stays bounded even when no
        // Content-Length was sent.
        state->body += reply->read(kMaxBody + 1 - state->body.size());
        if (state->body.size() > kMaxBody) {
            state->tooLarge = true;
            state->body.clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, key, reply, pending, state] {
        if (!state->tooLarge && !state->timedOut)
            state->body += reply->read(kMaxBody + 1 - state->body.size());
        finished(key, reply, pending, std::move(state->body), state->tooLarge || state->body.size() > kMaxBody,
                 state->timedOut);
    });
}

void WebFetcher::finished(const QString &key, QNetworkReply *reply, const std::shared_ptr<Pending> &pending,
                          QByteArray body, bool tooLarge, bool timedOut)
{
    reply->deleteLater();
    Host &h = host(key);
    --h.inFlight;
    WebReply r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.status = status.isValid() ? status.toInt() : 0;
    r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // The order matters. A reply cut off by us may already carry status 200, so both abort reasons
    // are tested before the status; otherwise a partial body would pass as an answer.
    if (tooLarge) {
        r.outcome = WebReply::Outcome::TooLarge;
        r.detail = u"the answer is longer than 4 MiB"_s;
    } else if (timedOut) {
        r.outcome = WebReply::Outcome::Timeout;
        r.detail = u"no whole answer before the deadline"_s;
    } else if (r.status == 0) {
        const auto error = reply->error();
        r.outcome = error == QNetworkReply::SslHandshakeFailedError ? WebReply::Outcome::Tls
                                                                   : WebReply::Outcome::Connect;
        r.detail = reply->errorString();
    } else if (r.status >= 300 && r.status < 400) {
        r.outcome = WebReply::Outcome::Redirected;
        // A relative Location is resolved against the request's URL. User info and query are
        // removed from the message, as they may carry credentials or tokens.
        const QUrl to = pending->request.url.resolved(reply->header(QNetworkRequest::LocationHeader).toUrl());
        r.detail = (hostKey(to) == key ? u"redirected to "_s : u"refused a redirect to another host: "_s)
            + to.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).left(200);
    } else {
        r.outcome = WebReply::Outcome::Answered;
        r.body = std::move(body);
    }

    // A 502 or 504 comes from a gateway that could not reach the server, so it counts like a
    // failed connection. Three such results in a row bring a pause and restart the count.
    const bool failedToReach = r.outcome == WebReply::Outcome::Connect || r.outcome == WebReply::Outcome::Timeout
        || (r.outcome == WebReply::Outcome::Answered && (r.status == 502 || r.status == 504));
    if (r.outcome == WebReply::Outcome::Answered && r.status == 403) {
        pauseHost(pending->request.url, m_timing.blockedPause, FailureKind::Refused);
    } else if (r.outcome == WebReply::Outcome::Answered && (r.status == 429 || r.status == 503)) {
        // Without a usable header the default applies, and the cap bounds both: with the default
        // timing, "7200" rests the host for 3600 s, not two hours.
        const auto wait = retryAfter(reply->rawHeader("Retry-After"), QDateTime::currentMSecsSinceEpoch());
        pauseHost(pending->request.url, std::min(wait.value_or(m_timing.retryAfterDefault), m_timing.retryAfterCap),
                  FailureKind::Busy);
    } else if (failedToReach) {
        if (++h.failuresInRow >= kFailuresBeforePause) {
            h.failuresInRow = 0;
            pauseHost(pending->request.url, m_timing.failurePause, FailureKind::Paused);
        }
    } else {
        h.failuresInRow = 0;
    }
    // The freed slot is used before the caller hears of the result. The callback comes last
    // because it may call fetch again, which can change the hash that `h` points into.
    pump(key);
    if (auto done = std::exchange(pending->done, nullptr))
        done(r);
}

// A pause is only ever lengthened: 60 s asked for while 600 s remain changes neither the end nor
// the reason. Requests already in flight run on to their own answer.
void WebFetcher::pauseHost(const QUrl &url, std::chrono::milliseconds duration, FailureKind why)
{
    const QString key = hostKey(url);
    Host &h = host(key);
    if (h.pausedUntil.hasExpired() || h.pausedUntil.remainingTimeAsDuration() < duration) {
        h.pausedUntil.setRemainingTime(duration);
        h.pausedAs = why;
    }
    std::deque<std::shared_ptr<Pending>> waiting;
    // The queue is emptied first and the answers go through answerLater, so no callback can touch
    // the queue while this loop runs.
    waiting.swap(h.queue);
    for (auto &p : waiting) {
        if (p->expiry) {
            p->expiry->stop();
            p->expiry->deleteLater();
            p->expiry = nullptr;
        }
        WebReply r;
        r.outcome = WebReply::Outcome::Paused;
        r.pausedAs = h.pausedAs;
        r.detail = u"the host rests"_s;
        answerLater(std::exchange(p->done, nullptr), r);
    }
}

} // namespace lendwise::service

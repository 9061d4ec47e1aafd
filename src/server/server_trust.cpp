/*
 * Decides whether a server certificate that failed the system's checks may still be accepted, and
 * tests a connection under those rules. Pins, the published certificate file and the last
 * certificate seen are all looked up by the same "host:port" key. Pinning and forgetting change
 * memory only, so save() must follow for them to outlast the process, and restore() replaces
 * whatever pins are held. checkConnection() makes one request, then reads back the noted
 * certificate and verdict to explain the result.
 */
#include "server_trust.h"

#include "platform/config.h"
#include "platform/settings_store.h"
#include "server/http_client.h"

#include <QCryptographicHash>
#include <QFile>

using namespace Qt::StringLiterals;

bool ServerTrust::onlyAboutTrust(const QList<QSslError> &errors)
{
    // One error outside this list is enough to refuse: self-signed plus expired gives false, while
    // self-signed plus a host name mismatch gives true. An empty list also gives true, so the
    // caller still has to compare the certificate itself.
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::HostNameMismatch:
            break;
        default:
            return false;
        }
    }
    return true;
}

CertificateSummary CertificateSummary::of(const QSslCertificate &certificate)
{
    CertificateSummary s;
    const QByteArray hex = ServerTrust::fingerprint(certificate).toHex().toUpper();
    QStringList pairs;
    // A SHA-256 digest gives 64 hex digits, so i runs from 0 to 62 and yields 32 pairs, such as
    // "AB:CD:...". The i + 1 bound keeps every piece two digits long and handles an empty string.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        pairs.append(QString::fromLatin1(hex.mid(i, 2)));
    s.fingerprint = pairs.join(u':');
    s.subject = certificate.subjectDisplayName();
    s.issuer = certificate.issuerDisplayName();
    s.validFrom = certificate.effectiveDate();
    s.validUntil = certificate.expiryDate();
    return s;
}

QString CertificateSummary::validity() const
{
    // Conversion to local time comes before the date is taken, so 20:00 UTC on 3 January reads as
    // 4 January at UTC+8.
    return ServerTrust::tr("%1 至 %2")
        .arg(validFrom.toLocalTime().date().toString(Qt::ISODate),
             validUntil.toLocalTime().date().toString(Qt::ISODate));
}

ServerTrust::ServerTrust(QString publishedCertificate, QUrl publishedFor)
    : m_published(std::move(publishedCertificate))
    , m_publishedOrigin(origin(publishedFor.isEmpty() ? QUrl(QString::fromLatin1(kDefaultServerUrl)) : publishedFor))
{
}

QString ServerTrust::origin(const QUrl &url)
{
    return url.host().toLower() + u':' + QString::number(url.port(443));
}

QByteArray ServerTrust::fingerprint(const QSslCertificate &certificate)
{
    return certificate.digest(QCryptographicHash::Sha256);
}

bool ServerTrust::publishedMatches(const QSslCertificate &peer) const
{
    QFile file(m_published);
    // A certificate is a few kilobytes; anything far larger is not what the server writes.
    if (m_published.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > 256 * 1024)
        return false;
    // The file may hold several PEM certificates; the peer has to equal one of them as a whole,
    // not just share its subject or issuer.
    const QList<QSslCertificate> published = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    return published.contains(peer);
}

ServerTrust::Verdict ServerTrust::judge(const QUrl &server, const QSslCertificate &peer,
                                        const QList<QSslError> &errors) const
{
    // This comes before the pin lookup, so even a pinned certificate gets Unknown once it has
    // expired.
    if (peer.isNull() || !onlyAboutTrust(errors))
        return Verdict::Unknown;
    const QString key = origin(server);
    // A pin settles the matter for its server. If the pin differs, the result is Changed even when
    // the published file holds the peer's certificate.
    if (const auto pinned = m_pins.constFind(key); pinned != m_pins.cend())
        return *pinned == fingerprint(peer) ? Verdict::Trusted : Verdict::Changed;
    if (key == m_publishedOrigin && publishedMatches(peer))
        return Verdict::Trusted;
    return Verdict::Unknown;
}

bool ServerTrust::hasPin(const QUrl &server) const
{
    return m_pins.contains(origin(server));
}

void ServerTrust::pin(const QUrl &server, const QSslCertificate &certificate)
{
    // A null certificate is ignored and leaves an existing pin in place; any other replaces it.
    if (!certificate.isNull())
        m_pins.insert(origin(server), fingerprint(certificate));
}

void ServerTrust::forget(const QUrl &server)
{
    m_pins.remove(origin(server));
}

void ServerTrust::restore(const SettingsStore &settings)
{
    m_pins.clear();
    for (const QString &entry : settings.stringArray(QString::fromLatin1(kSettingsKey)).value_or(QStringList())) {
        // The last '=' separates key from digest, as the hex part contains none. An entry with no
        // '=' (-1) or nothing before it (0) is skipped without affecting the others.
        const qsizetype equals = entry.lastIndexOf(u'=');
        if (equals <= 0)
            continue;
        const QByteArray digest = QByteArray::fromHex(entry.mid(equals + 1).toLatin1());
        // A SHA-256 digest is 32 bytes; anything else is not a pin we wrote.
        if (digest.size() == 32)
            m_pins.insert(entry.left(equals), digest);
    }
}

void ServerTrust::save(SettingsStore &settings) const
{
    QStringList entries;
    for (auto it = m_pins.cbegin(); it != m_pins.cend(); ++it)
        entries.append(it.key() + u'=' + QString::fromLatin1(it.value().toHex()));
    // QHash iterates in no fixed order; sorting makes the same pins always produce the same stored
    // list.
    entries.sort();
    settings.setStringArray(QString::fromLatin1(kSettingsKey), entries);
}

void ServerTrust::noteSeen(const QUrl &server, const QSslCertificate &certificate, Verdict verdict,
                           bool systemTrusted) const
{
    // Const because m_seen is mutable: recording what was presented changes no trust decision. A
    // later handshake with the same server overwrites the entry.
    m_seen.insert(origin(server), Seen{certificate, verdict, systemTrusted});
}

std::optional<ServerTrust::Seen> ServerTrust::lastSeen(const QUrl &server) const
{
    const auto it = m_seen.constFind(origin(server));
    if (it == m_seen.cend())
        return std::nullopt;
    return *it;
}

QString ServerTrust::refusal(Verdict verdict)
{
    if (verdict == Verdict::Changed)
        return tr(
            "服务器证书已更改，与此前信任的证书不同，已拒绝连接；如确认更换属实，请在偏好设置的“服务器”页重新信任");
    return tr("无法建立安全连接：服务器证书不受信任或无效；可在偏好设置的“服务器”页查看证书，核对后只为此服务器信任它");
}

// The address is taken by value so that the coroutine owns it across the suspension; `http` is a
// reference and must outlive the task.
QCoro::Task<ConnectionCheck> checkConnection(const HttpClient &http, QUrl server, std::chrono::milliseconds timeout)
{
    ConnectionCheck check;
    const ServerTrust *trust = http.trust();
    const auto describe = [&](const ServerTrust::Seen &seen) {
        check.presented = seen.certificate;
        if (!seen.systemTrusted && !seen.certificate.isNull())
            check.certificate = CertificateSummary::of(seen.certificate);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Both ends of the validity period count as valid, and the comparison is between instants,
        // so the local time zone doesn't matter.
        check.canTrust = !seen.certificate.isNull() && seen.certificate.effectiveDate() <= now
            && now <= seen.certificate.expiryDate();
    };
    try {
        QUrl url = server;
        url.setPath(u"/api/app_version"_s);
        const HttpResponse response = co_await http.get(http.request(url, timeout), {}, 64 * 1024);
        // Read only after the request has finished, so that a handshake made for it has had the
        // chance to record its certificate.
        const std::optional<ServerTrust::Seen> seen = trust ? trust->lastSeen(server) : std::nullopt;
        if (seen)
            describe(*seen);
        // Overrides what describe() worked out: the connection already went through, so there is
        // nothing left to pin.
        check.canTrust = false;
        if (response.status != 200) {
            check.outcome = ConnectionCheck::Outcome::NotLendwise;
            check.message
                = ServerTrust::tr("服务器有应答，但不是 Lendwise 服务器的应答（HTTP %1）").arg(response.status);
            co_return check;
        }
        check.outcome = ConnectionCheck::Outcome::Reachable;
        // For a certificate the system does not vouch for, the pin is checked before the published
        // file gets the credit, the same precedence as in judge().
        if (!seen || seen->systemTrusted)
            check.message = ServerTrust::tr("连接成功：证书受系统信任");
        else if (trust->hasPin(server))
            check.message = ServerTrust::tr("连接成功：证书是你为此服务器信任的那一份");
        else
            check.message = ServerTrust::tr("连接成功：证书是本机 Lendwise 服务器发布的那一份");
    } catch (const TransportError &error) {
        const std::optional<ServerTrust::Seen> seen = trust ? trust->lastSeen(server) : std::nullopt;
        // Certificate advice is given only when the handshake itself failed and the noted verdict
        // was not Trusted. A time-out, or a failure with a trusted certificate, falls through to
        // the transport's own error text.
        if (error.code() == QNetworkReply::SslHandshakeFailedError && seen && !seen->certificate.isNull()
            && seen->verdict != ServerTrust::Verdict::Trusted) {
            describe(*seen);
            if (seen->verdict == ServerTrust::Verdict::Changed) {
                check.outcome = ConnectionCheck::Outcome::Changed;
                check.message = ServerTrust::tr("证书已更改：服务器出示的证书与你此前信任的不同，已拒绝连接。"
                                                "只有确认服务器确实更换了证书，才信任新证书。");
            } else if (check.canTrust) {
                check.outcome = ConnectionCheck::Outcome::Untrusted;
                check.message = ServerTrust::tr("证书不受系统信任：请先核对下面的 SHA-256 指纹与服务器上的一致，"
                                                "再决定是否只为此服务器信任它。");
            } else {
                check.outcome = ConnectionCheck::Outcome::Unreachable;
                check.message = ServerTrust::tr("证书已过期或尚未生效，无法连接");
            }
        } else {
            check.outcome = ConnectionCheck::Outcome::Unreachable;
            check.message = ServerTrust::tr("无法连接：%1").arg(QString::fromUtf8(error.what()));
        }
    } catch (const std::exception &error) {
        check.outcome = ConnectionCheck::Outcome::Unreachable;
        check.message = ServerTrust::tr("无法连接：%1").arg(QString::fromUtf8(error.what()));
    }
    co_return check;
}

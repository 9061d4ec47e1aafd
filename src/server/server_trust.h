#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class HttpClient;
class SettingsStore;

// What the reader is shown of a certificate before trusting it.
struct CertificateSummary
{
    QString fingerprint; // SHA-256, upper-case hex pairs joined by colons
    QString subject;
    QString issuer;
    QDateTime validFrom, validUntil;

    static CertificateSummary of(const QSslCertificate &certificate);
    // "2026-01-04 至 2028-04-08", in local dates.
    QString validity() const;
};

// Certificates the system does not vouch for, each trusted for one server only:
//  - the one the packaged lendwise-server publishes for this machine, for the default
//    loopback address (re-read at each handshake, since the server may make it on its first,
//    socket-activated start);
//  - the ones the reader pinned, per host and port, in the settings.
// A server whose certificate differs from its pin is refused, never re-pinned silently.
// Only trust itself is waived: an expired, not yet valid or revoked certificate stays refused.
class ServerTrust
{
    Q_DECLARE_TR_FUNCTIONS(ServerTrust)

public:
    enum class Verdict {
        Trusted, // pinned or published: the handshake's errors are waived
        Unknown, // the system does not trust it and neither do we
        Changed, // a pin exists for the server and this is another certificate
    };

    // Where the packaged server publishes its certificate, and the address it is for.
    static constexpr auto kPublishedCertificate = "/var/lib/lendwise-server/public/server.crt";

    explicit ServerTrust(QString publishedCertificate = QString::fromLatin1(kPublishedCertificate),
                         QUrl publishedFor = QUrl());

    // "host:port", the key of a pin.
    static QString origin(const QUrl &url);
    static QByteArray fingerprint(const QSslCertificate &certificate);

    // The decision for a handshake with `server` that ended with `errors`.
    Verdict judge(const QUrl &server, const QSslCertificate &peer, const QList<QSslError> &errors) const;

    bool hasPin(const QUrl &server) const;
    void pin(const QUrl &server, const QSslCertificate &certificate);
    void forget(const QUrl &server);

    // The pins in the settings: one "host:port=hex" entry each.
    void restore(const SettingsStore &settings);
    void save(SettingsStore &settings) const;
    static constexpr auto kSettingsKey = "trustedServerCertificates";

    // The certificate the server last presented, trusted or not, and the verdict it got;
    // the preferences show them.
    struct Seen
    {
        QSslCertificate certificate;
        Verdict verdict = Verdict::Unknown;
        bool systemTrusted = false;
    };
    void noteSeen(const QUrl &server, const QSslCertificate &certificate, Verdict verdict, bool systemTrusted) const;
    std::optional<Seen> lastSeen(const QUrl &server) const;

    // Whether the errors only say that nobody vouches for the certificate; the pin or the
    // published file may do that instead. Dates, revocation or a broken chain stay errors.
    static bool onlyAboutTrust(const QList<QSslError> &errors);

    // The message for a refused handshake with this verdict.
    static QString refusal(Verdict verdict);

private:
    bool publishedMatches(const QSslCertificate &peer) const;

    QString m_published;
    QString m_publishedOrigin;
    QHash<QString, QByteArray> m_pins;
    mutable QHash<QString, Seen> m_seen;
};

// The answer of "测试连接" for one address.
struct ConnectionCheck
{
    enum class Outcome {
        Reachable, // a Lendwise server answered over a trusted connection
        NotLendwise, // something answered, but not as our server does
        Untrusted, // the certificate is not trusted by the system nor by us
        Changed, // the certificate differs from the one pinned for this server
        Unreachable, // no connection, a time-out, or a certificate that is invalid outright
    };
    Outcome outcome = Outcome::Unreachable;
    QString message;
    // What the server presented, when the system does not vouch for it.
    std::optional<CertificateSummary> certificate;
    QSslCertificate presented;
    // Whether pinning the certificate would make the server usable: not expired, not early.
    bool canTrust = false;
};

// Asks `server` for its version through `http` (and so through its trust) and says what came
// of it, in a sentence for the reader. Never throws.
QCoro::Task<ConnectionCheck> checkConnection(const HttpClient &http, QUrl server, std::chrono::milliseconds timeout);

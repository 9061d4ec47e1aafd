#pragma once

#include "platform/config.h"
#include "platform/timing.h"
#include "server/server_trust.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class HttpClient;
class SettingsStore;

// The "服务器" page of the preferences and the About dialog: the address in use and where it
// comes from, "测试连接" with its result, the certificate of a server the system does not vouch
// for and the choice to trust it for that server; an address saved here takes effect at the
// next start. Every text is built here; QML only lays out and binds.
class ServerPreferences : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application with its HTTP client and settings")

    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString addressSource READ addressSource CONSTANT)
    Q_PROPERTY(bool addressEditable READ addressEditable CONSTANT)
    Q_PROPERTY(QString savedAddress READ savedAddress NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    Q_PROPERTY(Outcome outcome READ outcome NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(bool showsCertificate READ showsCertificate NOTIFY changed)
    Q_PROPERTY(QString certificateFingerprint READ certificateFingerprint NOTIFY changed)
    Q_PROPERTY(QString certificateSubject READ certificateSubject NOTIFY changed)
    Q_PROPERTY(QString certificateIssuer READ certificateIssuer NOTIFY changed)
    Q_PROPERTY(QString certificateValidity READ certificateValidity NOTIFY changed)
    Q_PROPERTY(bool canTrust READ canTrust NOTIFY changed)
    Q_PROPERTY(QString trustButtonText READ trustButtonText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // About.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString licenseText READ licenseText CONSTANT)
    Q_PROPERTY(QUrl homepageUrl READ homepageUrl CONSTANT)
    Q_PROPERTY(QString serverFingerprintText READ serverFingerprintText NOTIFY changed)

public:
    enum class Outcome { None, Testing, Reachable, NotLendwise, Untrusted, Changed, Unreachable, Invalid };
    Q_ENUM(Outcome)

    ServerPreferences(const AppConfig &config, const HttpClient *http, ServerTrust *trust, SettingsStore *settings,
                      Timing timing = {}, QObject *parent = nullptr);
    ~ServerPreferences() override;

    QString address() const { return m_config.serverUrl.toString(); }
    QString addressSource() const;
    bool addressEditable() const;
    QString savedAddress() const;
    bool testing() const { return m_outcome == Outcome::Testing; }
    Outcome outcome() const { return m_outcome; }
    QString resultText() const { return m_resultText; }
    bool showsCertificate() const { return m_check.certificate.has_value(); }
    QString certificateFingerprint() const;
    QString certificateSubject() const;
    QString certificateIssuer() const;
    QString certificateValidity() const;
    bool canTrust() const;
    QString trustButtonText() const;
    QString statusText() const { return m_statusText; }
    QString versionText() const;
    QString licenseText() const;
    QUrl homepageUrl() const { return m_config.homepageUrl; }
    QString serverFingerprintText() const;

    // Tests `address` (an empty one: the address in use). The result arrives through changed().
    Q_INVOKABLE void test(const QString &address = {});
    // Pins the certificate of the address last tested and tests again.
    Q_INVOKABLE void trustCertificate();
    // Saves the address for the next start; empty returns to the default.
    Q_INVOKABLE bool save(const QString &address);
    // Re-reads what changes without a test of ours: the certificate the application's own
    // connections last saw. The About dialog asks each time it opens.
    Q_INVOKABLE void refresh() { Q_EMIT changed(); }

    // On a first run with the address nobody chose, tests it; firstRunUnreachable() follows when
    // that fails, so that the window offers the server page.
    void checkFirstRun();

Q_SIGNALS:
    void changed();
    void firstRunUnreachable();

private:
    QCoro::Task<> runTest(QUrl url, bool firstRun);

    AppConfig m_config;
    const HttpClient *m_http;
    ServerTrust *m_trust;
    SettingsStore *m_settings;
    Timing m_timing;
    Outcome m_outcome = Outcome::None;
    QUrl m_tested;
    ConnectionCheck m_check;
    QString m_resultText;
    QString m_statusText;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

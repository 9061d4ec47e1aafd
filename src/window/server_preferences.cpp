/*
 * Supplies the texts and state of the server page and runs its connection test as a coroutine.
 * test() settles which address to try and hands it to runTest(), which shows a testing state,
 * waits for checkConnection() and copies the answer into m_outcome, m_check and m_resultText,
 * where the getters find it. trustCertificate() acts on that last answer, then tests again. save()
 * only writes the settings store, so m_config keeps the address this object was built with.
 */
#include "window/server_preferences.h"

#include "platform/settings_store.h"
#include "server/http_client.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Set once the default address has answered: later runs need no first-run check.
constexpr auto kReachedKey = "serverReachedOnce";
} // namespace

ServerPreferences::ServerPreferences(const AppConfig &config, const HttpClient *http, ServerTrust *trust,
                                     SettingsStore *settings, Timing timing, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_http(http)
    , m_trust(trust)
    , m_settings(settings)
    , m_timing(timing)
{
}

// A test still waiting shares this flag; clearing it stops that coroutine before it reads a member
// of the destroyed object.
ServerPreferences::~ServerPreferences()
{
    *m_alive = false;
}

QString ServerPreferences::addressSource() const
{
    switch (m_config.serverUrlSource) {
    case ServerUrlSource::CommandLine:
        return tr("由命令行参数 --server 指定，优先于这里保存的地址");
    case ServerUrlSource::Environment:
        return tr("由环境变量 LENDWISE_SERVER_URL 指定，优先于这里保存的地址");
    case ServerUrlSource::Settings:
        return tr("这里保存的地址");
    case ServerUrlSource::Default:
        break;
    }
    return tr("默认地址：本机的 Lendwise 服务器");
}

bool ServerPreferences::addressEditable() const
{
    return m_config.serverUrlSource != ServerUrlSource::CommandLine
        && m_config.serverUrlSource != ServerUrlSource::Environment;
}

QString ServerPreferences::savedAddress() const
{
    return m_settings->string(QString::fromLatin1(kServerUrlSettingsKey)).value_or(QString());
}

QString ServerPreferences::certificateFingerprint() const
{
    return m_check.certificate ? m_check.certificate->fingerprint : QString();
}

QString ServerPreferences::certificateSubject() const
{
    return m_check.certificate ? m_check.certificate->subject : QString();
}

QString ServerPreferences::certificateIssuer() const
{
    return m_check.certificate ? m_check.certificate->issuer : QString();
}

QString ServerPreferences::certificateValidity() const
{
    return m_check.certificate ? m_check.certificate->validity() : QString();
}

bool ServerPreferences::canTrust() const
{
    // Needs both a certificate outcome and the check's own consent, so the offer disappears as
    // soon as a new test sets Testing.
    return (m_outcome == Outcome::Untrusted || m_outcome == Outcome::Changed) && m_check.canTrust;
}

QString ServerPreferences::trustButtonText() const
{
    return m_outcome == Outcome::Changed ? tr("改为信任新证书") : tr("信任此服务器的证书");
}

QString ServerPreferences::versionText() const
{
    return tr("版本 %1").arg(QStringLiteral(LENDWISE_VERSION));
}

QString ServerPreferences::licenseText() const
{
    return tr("按 Apache License 2.0 发布");
}

QString ServerPreferences::serverFingerprintText() const
{
    // Looks up the address in use, not m_tested, so testing another server does not change which
    // server this text is about.
    const auto seen = m_trust->lastSeen(m_config.serverUrl);
    if (!seen || seen->certificate.isNull())
        return tr("尚未连接到服务器");
    return CertificateSummary::of(seen->certificate).fingerprint;
}

void ServerPreferences::test(const QString &address)
{
    // Blank input keeps the address in use; anything else must pass validateServerUrl(), which
    // yields either an error text or the URL to test.
    QUrl url = m_config.serverUrl;
    if (!address.trimmed().isEmpty()) {
        const auto valid = validateServerUrl(address.trimmed());
        if (const auto *error = std::get_if<QString>(&valid)) {
            // Outdates a test still waiting, whose late result would otherwise replace this error.
            ++m_generation;
            m_outcome = Outcome::Invalid;
            m_check = ConnectionCheck();
            m_resultText = *error;
            Q_EMIT changed();
            return;
        }
        url = std::get<QUrl>(valid);
    }
    runTest(url, false);
}

QCoro::Task<> ServerPreferences::runTest(QUrl url, bool firstRun)
{
    // If run 4 is waiting when run 5 starts, run 4 later finds 5 in m_generation and drops its
    // result, the first-run signal included.
    const quint64 generation = ++m_generation;
    // The coroutine's own copy keeps the flag readable after the object is gone. It must be tested
    // before m_generation, which is a member.
    const std::shared_ptr<bool> alive = m_alive;
    m_tested = url;
    m_outcome = Outcome::Testing;
    m_check = ConnectionCheck();
    m_resultText = tr("正在连接 %1 …").arg(url.toString());
    m_statusText.clear();
    Q_EMIT changed();
    const ConnectionCheck check = co_await checkConnection(*m_http, url, m_timing.versionTimeout);
    // The dialog may have gone, or a newer test started, while this one waited.
    if (!*alive || generation != m_generation)
        co_return;
    m_check = check;
    m_resultText = check.message;
    switch (check.outcome) {
    case ConnectionCheck::Outcome::Reachable:
        m_outcome = Outcome::Reachable;
        break;
    case ConnectionCheck::Outcome::NotLendwise:
        m_outcome = Outcome::NotLendwise;
        break;
    case ConnectionCheck::Outcome::Untrusted:
        m_outcome = Outcome::Untrusted;
        break;
    case ConnectionCheck::Outcome::Changed:
        m_outcome = Outcome::Changed;
        break;
    case ConnectionCheck::Outcome::Unreachable:
        m_outcome = Outcome::Unreachable;
        break;
    }
    Q_EMIT changed();
    // Only the address in use counts: reaching another one typed into the page must not switch off
    // the first-run check.
    if (m_outcome == Outcome::Reachable && url == m_config.serverUrl)
        m_settings->setBoolean(QString::fromLatin1(kReachedKey), true);
    if (firstRun && m_outcome != Outcome::Reachable)
        Q_EMIT firstRunUnreachable();
}

void ServerPreferences::trustCertificate()
{
    if (!canTrust())
        return;
    // Pins under the address the certificate was presented for, which may differ from the one in
    // use.
    m_trust->pin(m_tested, m_check.presented);
    m_trust->save(*m_settings);
    // Comes last because runTest() empties m_check, and with it the certificate being pinned.
    runTest(m_tested, false);
}

bool ServerPreferences::save(const QString &address)
{
    const QString text = address.trimmed();
    const QString key = QString::fromLatin1(kServerUrlSettingsKey);
    if (text.isEmpty()) {
        m_settings->remove(key);
        m_statusText = tr("已恢复默认地址，重新启动 Lendwise 后生效");
        Q_EMIT changed();
        return true;
    }
    const auto valid = validateServerUrl(text);
    if (const auto *error = std::get_if<QString>(&valid)) {
        m_statusText = *error;
        Q_EMIT changed();
        return false;
    }
    m_settings->setString(key, std::get<QUrl>(valid).toString());
    // Saving is allowed even while the command line or environment decides the address; only the
    // message differs.
    m_statusText = addressEditable() ? tr("已保存，重新启动 Lendwise 后连接新地址")
                                     : tr("已保存；命令行参数或环境变量指定的地址仍然优先");
    Q_EMIT changed();
    return true;
}

void ServerPreferences::checkFirstRun()
{
    // Until the address nobody chose has answered once; an address someone chose is theirs to mend.
    if (m_config.serverUrlSource != ServerUrlSource::Default
        || m_settings->boolean(QString::fromLatin1(kReachedKey)).value_or(false))
        return;
    // Success stores the reached key, as this URL is the configured one, so later starts return
    // above. After a failure the key stays unset and the next start tests again.
    runTest(m_config.serverUrl, true);
}

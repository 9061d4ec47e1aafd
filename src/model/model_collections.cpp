#include "app_model.h"

#include "model/settings_keys.h"
#include "model/text_rules.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"

using namespace Qt::StringLiterals;

bool AppModel::isFavoriteLibrary(const QString &code) const
{
    return m_favoriteLibraryCodes.contains(code);
}

void AppModel::toggleFavoriteLibrary(const Library &library)
{
    QSet<QString> codes = m_favoriteLibraryCodes;
    if (codes.contains(library.code))
        codes.remove(library.code);
    else
        codes.insert(library.code);
    setFavoriteLibraryCodes(codes);
    if (m_services.settings)
        m_services.settings->setStringArray(
            SettingsKeys::favoriteLibraryCodes,
            QStringList(m_favoriteLibraryCodes.cbegin(), m_favoriteLibraryCodes.cend()));
}

// --- Notification permission and update check ------------------------------------------------

void AppModel::requestNotificationPermission()
{
    if (m_services.notifier)
        m_services.notifier->requestPermission();
}

void AppModel::checkForUpdates()
{
    runUpdateCheck();
}

QCoro::Task<> AppModel::runUpdateCheck()
{
    QPointer<AppModel> self(this);
    const Backend backend = m_services.backend;
    co_await yieldToEventLoop();
    if (!self)
        co_return;

    std::optional<AppVersionResponse> offer;
    try {
        offer = co_await backend.appVersion();
    } catch (const LendwiseError &) {
        co_return;
    }
    if (!self || !offer)
        co_return;
    if (TextRules::compareVersions(offer->version, m_appVersion) > 0)
        setUpdateAvailable(offer);
}

/*
 * Answers whether a library is a favourite, switches that state and stores the result, and passes
 * the request for notification permission on to the notifier. The settings store and the notifier
 * may both be null.
 */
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
    // The changed copy goes through the setter first, because the list stored below is read back
    // from the member.
    setFavoriteLibraryCodes(codes);
    if (m_services.settings)
        m_services.settings->setStringArray(
            SettingsKeys::favoriteLibraryCodes,
            QStringList(m_favoriteLibraryCodes.cbegin(), m_favoriteLibraryCodes.cend()));
}

// --- Notification permission -------------------------------------------------------------------

void AppModel::requestNotificationPermission()
{
    if (m_services.notifier)
        m_services.notifier->requestPermission();
}


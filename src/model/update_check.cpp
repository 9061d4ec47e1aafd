/*
 * Asks the backend for a version in a coroutine begun by start(), and publishes the offer only
 * when it orders above this application's own; a LendwiseError or an empty answer ends it
 * silently.
 */
#include "model/update_check.h"

#include "model/text_rules.h"
#include "platform/tasks.h"

#include <QPointer>

UpdateCheck::UpdateCheck(Backend backend, QString appVersion, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_appVersion(std::move(appVersion))
{
}

void UpdateCheck::start()
{
    run();
}

QVariant UpdateCheck::updateAvailableValue() const
{
    return m_updateAvailable ? QVariant::fromValue(*m_updateAvailable) : QVariant();
}

QCoro::Task<> UpdateCheck::run()
{
    QPointer<UpdateCheck> self(this);
    // This copy lives in the coroutine, so the request does not depend on the object outliving the
    // wait.
    const Backend backend = m_backend;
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
    if (TextRules::compareVersions(offer->version, m_appVersion) > 0 && m_updateAvailable != offer) {
        m_updateAvailable = offer;
        Q_EMIT updateAvailableChanged();
    }
}

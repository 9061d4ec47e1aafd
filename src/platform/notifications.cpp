#include "notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const auto kService = "org.freedesktop.Notifications"_L1;
const auto kPath = "/org/freedesktop/Notifications"_L1;
const auto kInterface = "org.freedesktop.Notifications"_L1;

} // namespace

Notifier::Notifier(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

Notifier::~Notifier() = default;

QString Notifier::bodyText(const Notification &notification)
{
    if (!notification.body)
        return notification.subtitle;
    return notification.subtitle + u'\n' + *notification.body;
}

void Notifier::requestPermission()
{
    if (!m_connection.isConnected())
        return;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"GetCapabilities"_s);
    // The answer is of no interest; the reply is dropped whenever it comes.
    m_connection.asyncCall(call);
}

void Notifier::post(const Notification &notification)
{
    if (!m_connection.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"Notify"_s);
    QVariantMap hints;
    hints.insert(u"sound-name"_s, u"message-new-instant"_s);
    call << u"Lendwise"_s // app_name
         << uint(0) // replaces_id
         << QString() // app_icon
         << notification.title // summary
         << bodyText(notification) << QStringList() // actions
         << hints << qint32(-1); // expire_timeout: the server's default

    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    const QString identifier = notification.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError())
            return;
        m_ids.insert(identifier, reply.value());
        Q_EMIT delivered(identifier, reply.value());
    });
}

std::optional<uint> Notifier::notificationId(const QString &identifier) const
{
    const auto it = m_ids.constFind(identifier);
    if (it == m_ids.cend())
        return std::nullopt;
    return *it;
}

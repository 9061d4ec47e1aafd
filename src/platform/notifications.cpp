/*
 * Posts desktop notifications over D-Bus and turns the service's signals back into the identifiers
 * its callers use. The first post asks for the service's capabilities and waits in a queue; the
 * reply settles whether bodies are escaped and releases the queue to send(). Each successful reply
 * to a send records the service's id under the identifier, and under the group if there is one.
 * Later signals carry just that id, so the slots look it up to tell this object's notifications
 * from those of other applications.
 */
#include "notifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const auto kService = "org.freedesktop.Notifications"_L1;
const auto kPath = "/org/freedesktop/Notifications"_L1;
const auto kInterface = "org.freedesktop.Notifications"_L1;
const auto kDefaultAction = "default"_L1;

} // namespace

Notifier::Notifier(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    if (!m_connection.isConnected())
        return;
    // These are string-based connections: the slot's argument types, uint and QString here, have
    // to match the signal's D-Bus arguments, and a mismatch shows up at run time, not when
    // compiling.
    m_connection.connect(kService, kPath, kInterface, u"ActivationToken"_s, this,
                         SLOT(onActivationToken(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, u"NotificationClosed"_s, this,
                         SLOT(onNotificationClosed(uint, uint)));
}

Notifier::~Notifier() = default;

QString Notifier::bodyText(const Notification &notification)
{
    // A subtitle "A" with a body "B" gives two lines, "A" and "B". A body that is set but empty
    // still adds the line break.
    if (!notification.body)
        return notification.subtitle;
    return notification.subtitle + u'\n' + *notification.body;
}

QString Notifier::markupEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the source characters, so the & of an inserted entity is not escaped again:
    // "a<b & c" becomes "a&lt;b &amp; c".
    for (const QChar c : text) {
        if (c == u'&')
            out += "&amp;"_L1;
        else if (c == u'<')
            out += "&lt;"_L1;
        else if (c == u'>')
            out += "&gt;"_L1;
        else
            out += c;
    }
    return out;
}

void Notifier::requestPermission()
{
    // Asked counts as well as Known, so several posts made before the reply share one query.
    if (!m_connection.isConnected() || m_capabilitiesState != Capabilities::Unknown)
        return;
    m_capabilitiesState = Capabilities::Asked;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"GetCapabilities"_s);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // The watcher is still emitting finished() here, so it is deleted later from the event
        // loop.
        w->deleteLater();
        // Without an answer the body goes out as plain text, which every service accepts.
        m_bodyMarkup = !reply.isError() && reply.value().contains(u"body-markup"_s);
        // Set after an error too: the question is not repeated, and later posts go straight to
        // send().
        m_capabilitiesState = Capabilities::Known;
        // Takes the whole queue, leaving it empty, and sends it in the order of posting.
        const QList<Notification> waiting = std::exchange(m_waiting, {});
        for (const Notification &notification : waiting)
            send(notification);
    });
}

void Notifier::post(const Notification &notification)
{
    if (!m_connection.isConnected())
        return;
    if (m_capabilitiesState != Capabilities::Known) {
        // Library names and server errors are outside text: until the service has said
        // whether it reads markup, the body cannot be written safely.
        m_waiting.append(notification);
        requestPermission();
        return;
    }
    send(notification);
}

void Notifier::send(const Notification &notification)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"Notify"_s);
    QVariantMap hints;
    hints.insert(u"sound-name"_s, u"message-new-instant"_s);
    hints.insert(u"desktop-entry"_s, QString::fromLatin1(kApplicationId));
    // 0 asks the service for a new notification; another value names the one to replace.
    const uint replaces = notification.group.isEmpty() ? 0 : m_groupIds.value(notification.group, 0);
    const QString body = bodyText(notification);
    // The list is flat, key then label: a "renew" action makes it default, its label, renew, its
    // label.
    QStringList actions{QString(kDefaultAction),
                        notification.defaultLabel.isEmpty() ? QCoreApplication::translate("Notifier", "查看馆藏")
                                                          : notification.defaultLabel};
    for (const NotificationAction &action : notification.actions) {
        // "default" is the click on the notification itself; no button may take its key.
        if (action.key.isEmpty() || action.key == kDefaultAction)
            continue;
        actions << action.key << action.label;
    }
    // The arguments are positional and typed: replaces_id must go out as a uint and the timeout as
    // an int32 to fit the method's signature.
    call << u"Lendwise"_s // app_name
         << replaces // replaces_id
         << QString::fromLatin1(kApplicationId) // app_icon, the icon installed under the application id
         << notification.title // summary
         << (m_bodyMarkup ? markupEscaped(body) : body)
         << actions
         << hints << qint32(-1); // expire_timeout: the server's default

    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    // Copied because the reply arrives after send() has returned, when the caller's notification
    // may be gone.
    const QString identifier = notification.identifier;
    const QString group = notification.group;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier, group](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError())
            return;
        const uint id = reply.value();
        // A replaced notification keeps its id; the newer identifier takes it over.
        m_ids.removeIf([id](const auto &entry) { return entry.value() == id; });
        // If "a" had id 7 and "b" replaced it, just "b" maps to 7 now, so identifierOf(7) has a
        // single match.
        m_ids.insert(identifier, id);
        if (!group.isEmpty())
            m_groupIds.insert(group, id);
        Q_EMIT delivered(identifier, id);
    });
}

std::optional<uint> Notifier::notificationId(const QString &identifier) const
{
    const auto it = m_ids.constFind(identifier);
    if (it == m_ids.cend())
        return std::nullopt;
    return *it;
}

QString Notifier::identifierOf(uint notificationId) const
{
    // The hash is keyed by identifier, so finding an id means a scan. An unknown id gives an empty
    // string, which the slots read as not ours.
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        if (it.value() == notificationId)
            return it.key();
    }
    return {};
}

void Notifier::onActivationToken(uint notificationId, const QString &activationToken)
{
    // Every application's notifications share the service: only ours are answered.
    if (!identifierOf(notificationId).isEmpty())
        m_activationTokens.insert(notificationId, activationToken);
}

void Notifier::onActionInvoked(uint notificationId, const QString &actionKey)
{
    // Taken before the identifier is checked, so the token is used up whichever action was chosen.
    const QString token = m_activationTokens.take(notificationId);
    const QString identifier = identifierOf(notificationId);
    if (identifier.isEmpty())
        return;
    if (actionKey == kDefaultAction)
        Q_EMIT activated(identifier, token);
    else
        Q_EMIT actionInvoked(identifier, actionKey);
}

void Notifier::onNotificationClosed(uint notificationId, uint reason)
{
    Q_UNUSED(reason);
    // A closed notification can no longer be replaced; the group's next one starts afresh.
    m_groupIds.removeIf([notificationId](const auto &entry) { return entry.value() == notificationId; });
    // Drops a token that no action claimed.
    m_activationTokens.remove(notificationId);
}

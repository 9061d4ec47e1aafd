#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// A button of a notification besides its default action: the key comes back in
// actionInvoked(), the label is shown.
struct NotificationAction
{
    QString key;
    QString label;

    friend bool operator==(const NotificationAction &, const NotificationAction &) = default;
};

// One immediate desktop notification. The identifier is ours, to find the notification again;
// it is never shown. Notifications that share a non-empty group replace one another: a newer
// one takes the place of the one before it instead of piling up.
struct Notification
{
    QString identifier;
    QString title;
    QString subtitle;
    std::optional<QString> body;
    QString group;
    // The default action's label, which some services show as a button; empty for "查看馆藏".
    QString defaultLabel = {};
    QList<NotificationAction> actions = {};

    friend bool operator==(const Notification &, const Notification &) = default;
};

// Desktop notifications over D-Bus (org.freedesktop.Notifications). Every call is
// asynchronous and never reports anything: with no bus or no notification service, nothing
// happens. A notification carries the application's icon and desktop entry, and a default
// action; when the reader invokes it, activated() names the notification, with the activation
// token the service gave for it (empty from a service that gives none) so that the window may
// take the focus.
class Notifier : public QObject
{
    Q_OBJECT
public:
    explicit Notifier(QDBusConnection connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~Notifier() override;

    // The service has no permission to grant; its capabilities decide whether the body is
    // read as markup. Posts wait for that answer.
    void requestPermission();
    void post(const Notification &notification);

    // The service's id of a posted notification, once the service has answered.
    std::optional<uint> notificationId(const QString &identifier) const;

    static QString bodyText(const Notification &notification);
    // The body as a service that reads markup must receive it: &, < and > escaped.
    static QString markupEscaped(const QString &text);

    static constexpr auto kApplicationId = "io.github.lendwise.Lendwise";

Q_SIGNALS:
    // The service answered a post with its id for the notification.
    void delivered(const QString &identifier, uint notificationId);
    // The reader clicked the notification (its default action).
    void activated(const QString &identifier, const QString &activationToken);
    // The reader chose one of the notification's other actions.
    void actionInvoked(const QString &identifier, const QString &actionKey);

private Q_SLOTS:
    void onActivationToken(uint notificationId, const QString &activationToken);
    void onActionInvoked(uint notificationId, const QString &actionKey);
    void onNotificationClosed(uint notificationId, uint reason);

private:
    enum class Capabilities { Unknown, Asked, Known };

    void send(const Notification &notification);
    QString identifierOf(uint notificationId) const;

    QDBusConnection m_connection;
    Capabilities m_capabilitiesState = Capabilities::Unknown;
    bool m_bodyMarkup = false;
    QList<Notification> m_waiting;
    QHash<QString, uint> m_ids;
    // The service's id of the notification now shown for each group.
    QHash<QString, uint> m_groupIds;
    // Sent by the service just before the action it belongs to.
    QHash<uint, QString> m_activationTokens;
};

#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// One immediate desktop notification. The identifier is ours, to find the notification again;
// it is never shown.
struct Notification
{
    QString identifier;
    QString title;
    QString subtitle;
    std::optional<QString> body;

    friend bool operator==(const Notification &, const Notification &) = default;
};

// Desktop notifications over D-Bus (org.freedesktop.Notifications). Every call is
// asynchronous and never reports anything: with no bus or no notification service, nothing
// happens.
class Notifier : public QObject
{
    Q_OBJECT
public:
    explicit Notifier(QDBusConnection connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~Notifier() override;

    // The service has no permission to grant; asking for its capabilities lets it start.
    void requestPermission();
    void post(const Notification &notification);

    // The service's id of a posted notification, once the service has answered.
    std::optional<uint> notificationId(const QString &identifier) const;

    static QString bodyText(const Notification &notification);

Q_SIGNALS:
    // The service answered a post with its id for the notification.
    void delivered(const QString &identifier, uint notificationId);

private:
    QDBusConnection m_connection;
    QHash<QString, uint> m_ids;
};

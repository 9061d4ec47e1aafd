#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// A D-Bus session bus of the test's own: a dbus-daemon started for it and stopped with it, so
// that no test ever talks to the user's desktop.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    // A new connection to this bus under a name of the caller's choosing.
    QDBusConnection connect(const QString &name) const;

private:
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    mutable QStringList m_connections;
};

// One Notify call as the notification service received it.
struct ReceivedNotification
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// A notification service exported on a bus: it answers Notify with increasing ids and records
// every call.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(QDBusConnection connection, QObject *parent = nullptr);
    ~FakeNotificationService() override;

    bool isRegistered() const { return m_registered; }
    const QList<ReceivedNotification> &notifications() const { return m_notifications; }
    int capabilityRequests() const { return m_capabilityRequests; }

public Q_SLOTS:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout);
    QStringList GetCapabilities();

private:
    QDBusConnection m_connection;
    QList<ReceivedNotification> m_notifications;
    int m_capabilityRequests = 0;
    uint m_nextId = 41;
    bool m_registered = false;
};

#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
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

// A notification service exported on a bus: it answers Notify with increasing ids (or the id
// it was asked to replace, as a real service does) and records every call. The test plays the
// reader with invoke() and close().
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(QDBusConnection connection,
                                     QStringList capabilities = {QStringLiteral("body"), QStringLiteral("sound")},
                                     QObject *parent = nullptr);
    ~FakeNotificationService() override;

    // The reader clicks a notification (action "default") or it goes away. With a token the
    // service first sends ActivationToken for it, as services of version 1.2 do.
    void invoke(uint id, const QString &actionKey = QStringLiteral("default"), const QString &activationToken = {});
    void close(uint id);

    bool isRegistered() const { return m_registered; }
    const QList<ReceivedNotification> &notifications() const { return m_notifications; }
    int capabilityRequests() const { return m_capabilityRequests; }

public Q_SLOTS:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout);
    QStringList GetCapabilities();

private:
    QDBusConnection m_connection;
    QStringList m_capabilities;
    QList<ReceivedNotification> m_notifications;
    int m_capabilityRequests = 0;
    uint m_nextId = 41;
    bool m_registered = false;
};

// The desktop portal's Settings interface exported on a bus: ReadAll answers from a table the
// test fills, and change() emits SettingChanged as the portal does when the desktop changes.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    using Table = QMap<QString, QVariantMap>;

    FakeSettingsPortal(QDBusConnection connection, Table settings, QObject *parent = nullptr);
    ~FakeSettingsPortal() override;

    bool isRegistered() const { return m_registered; }
    int reads() const { return m_reads; }
    void change(const QString &nameSpace, const QString &key, const QVariant &value);

public Q_SLOTS:
    Table ReadAll(const QStringList &namespaces);

private:
    QDBusConnection m_connection;
    Table m_settings;
    std::atomic<int> m_reads = 0;
    bool m_registered = false;
};

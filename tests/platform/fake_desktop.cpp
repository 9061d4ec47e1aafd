#include "fake_desktop.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

PrivateBus::PrivateBus()
    : m_daemon(std::make_unique<QProcess>())
{
    m_daemon->setProgram(u"dbus-daemon"_s);
    m_daemon->setArguments({u"--session"_s, u"--print-address"_s, u"--nofork"_s, u"--nopidfile"_s});
    m_daemon->start();
    if (!m_daemon->waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10'000);
    while (m_daemon->state() == QProcess::Running && !m_daemon->canReadLine() && !deadline.hasExpired())
        m_daemon->waitForReadyRead(int(deadline.remainingTime()));
    if (m_daemon->canReadLine())
        m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(3000))
            m_daemon->kill();
        m_daemon->waitForFinished(3000);
    }
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

FakeNotificationService::FakeNotificationService(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    m_registered
        = m_connection.registerObject(u"/org/freedesktop/Notifications"_s, this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(u"org.freedesktop.Notifications"_s);
}

FakeNotificationService::~FakeNotificationService()
{
    m_connection.unregisterService(u"org.freedesktop.Notifications"_s);
    m_connection.unregisterObject(u"/org/freedesktop/Notifications"_s);
}

uint FakeNotificationService::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                                     const QString &summary, const QString &body, const QStringList &actions,
                                     const QVariantMap &hints, int expire_timeout)
{
    m_notifications.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    return m_nextId++;
}

QStringList FakeNotificationService::GetCapabilities()
{
    ++m_capabilityRequests;
    return {u"body"_s, u"sound"_s};
}

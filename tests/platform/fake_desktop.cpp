/*
 * Stands in for a desktop session in tests: a private D-Bus daemon, a notification service and a
 * settings portal that run in the test's own process. PrivateBus has to exist first, because the
 * two services take a connection made from its address and claim their well-known names on it.
 * Client calls are recorded or counted for the test to inspect, and the test plays the user's part
 * by sending signals through invoke, close and change.
 */
#include "fake_desktop.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

PrivateBus::PrivateBus()
    : m_daemon(std::make_unique<QProcess>())
{
    m_daemon->setProgram(u"dbus-daemon"_s);
    // The daemon prints its address on standard output, where the constructor reads it. Without
    // forking it stays a direct child, so the destructor can stop it.
    m_daemon->setArguments({u"--session"_s, u"--print-address"_s, u"--nofork"_s, u"--nopidfile"_s});
    m_daemon->start();
    if (!m_daemon->waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10'000);
    // Output may arrive in pieces, so this waits for a whole line. It gives up when the daemon
    // exits or ten seconds have passed, and the address is then left unset.
    while (m_daemon->state() == QProcess::Running && !m_daemon->canReadLine() && !deadline.hasExpired())
        m_daemon->waitForReadyRead(int(deadline.remainingTime()));
    if (m_daemon->canReadLine())
        m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Connections are closed while the daemon still runs, so they do not see the bus vanish under
    // them.
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        // Asks politely first and kills after three seconds; the last wait lets the process end
        // before its QProcess is destroyed.
        if (!m_daemon->waitForFinished(3000))
            m_daemon->kill();
        m_daemon->waitForFinished(3000);
    }
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    // Remembers the name because Qt keeps named connections open until they are disconnected by
    // name, which the destructor does.
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

FakeNotificationService::FakeNotificationService(QDBusConnection connection, QStringList capabilities, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_capabilities(std::move(capabilities))
{
    // The object is exported before the name is claimed, so a client that sees the name can
    // already call it. If the export fails, the name is not requested and m_registered is false.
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
    // A replacement is appended like a new notification, so the list holds the full history of
    // calls.
    m_notifications.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    // An id that was already handed out is reused; any other gets a new one. With m_nextId at 3,
    // replacing 2 returns 2, while replacing 0 or 7 returns 3 and moves the counter to 4.
    if (replaces_id != 0 && replaces_id < m_nextId)
        return replaces_id;
    return m_nextId++;
}

QStringList FakeNotificationService::GetCapabilities()
{
    ++m_capabilityRequests;
    return m_capabilities;
}

void FakeNotificationService::invoke(uint id, const QString &actionKey, const QString &activationToken)
{
    // The token goes out before the action, so a client already has it when it handles the click.
    // An empty token means that no such signal is sent.
    if (!activationToken.isEmpty()) {
        QDBusMessage token = QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
                                                        u"org.freedesktop.Notifications"_s, u"ActivationToken"_s);
        token << id << activationToken;
        m_connection.send(token);
    }
    QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
                                                     u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s);
    signal << id << actionKey;
    m_connection.send(signal);
}

// Only announces the closing: the id is not checked, and the recorded notifications stay as they
// are.
void FakeNotificationService::close(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
                                                     u"org.freedesktop.Notifications"_s, u"NotificationClosed"_s);
    signal << id << uint(2); // dismissed by the reader
    m_connection.send(signal);
}

namespace {

const auto kPortalService = "org.freedesktop.portal.Desktop"_L1;
const auto kPortalPath = "/org/freedesktop/portal/desktop"_L1;

} // namespace

FakeSettingsPortal::FakeSettingsPortal(QDBusConnection connection, Table settings, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_settings(std::move(settings))
{
    // Qt D-Bus can send the nested map only once its type is registered, so this comes before
    // ReadAll is exported.
    qDBusRegisterMetaType<QVariantMap>();
    qDBusRegisterMetaType<Table>();
    m_registered = m_connection.registerObject(kPortalPath, this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(kPortalService);
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    m_connection.unregisterService(kPortalService);
    m_connection.unregisterObject(kPortalPath);
}

void FakeSettingsPortal::change(const QString &nameSpace, const QString &key, const QVariant &value)
{
    // Stored before the signal is sent, so a client that reads again in response gets the new
    // value. A namespace not yet in the table is created.
    m_settings[nameSpace].insert(key, value);
    QDBusMessage signal
        = QDBusMessage::createSignal(kPortalPath, u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
    // The wrapper sends the value as a D-Bus variant instead of as its bare type.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    m_connection.send(signal);
}

FakeSettingsPortal::Table FakeSettingsPortal::ReadAll(const QStringList &namespaces)
{
    ++m_reads;
    Table answer;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
        // An empty list asks for everything. Otherwise names must match in full, and unknown ones
        // add nothing to the answer.
        if (namespaces.isEmpty() || namespaces.contains(it.key()))
            answer.insert(it.key(), it.value());
    }
    return answer;
}

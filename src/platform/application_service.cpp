#include "platform/application_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace {

const auto kInterface = "org.freedesktop.Application"_L1;
// Handing over waits for the first instance only this long; a hung one must not hang a launch.
constexpr int kForwardTimeoutMs = 5000;

QString tokenOf(const QVariantMap &platformData)
{
    const QString token = platformData.value(u"activation-token"_s).toString();
    return token.isEmpty() ? platformData.value(u"desktop-startup-id"_s).toString() : token;
}

} // namespace

ApplicationService::ApplicationService(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

ApplicationService::~ApplicationService()
{
    if (m_role == Role::Primary) {
        m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
        m_connection.unregisterService(QString::fromLatin1(kBusName));
    }
}

QVariantMap ApplicationService::platformData(const QProcessEnvironment &environment)
{
    QVariantMap data;
    const QString startupId = environment.value(u"DESKTOP_STARTUP_ID"_s);
    if (!startupId.isEmpty())
        data.insert(u"desktop-startup-id"_s, startupId);
    const QString token = environment.value(u"XDG_ACTIVATION_TOKEN"_s);
    if (!token.isEmpty())
        data.insert(u"activation-token"_s, token);
    return data;
}

ApplicationService::Role ApplicationService::start(const QStringList &uris, const QProcessEnvironment &environment,
                                                   Handover handover)
{
    if (!m_connection.isConnected())
        return m_role = Role::Standalone;
    const QString busName = QString::fromLatin1(kBusName);
    const QString path = QString::fromLatin1(kObjectPath);
    // The object is in place before the name is taken: a call that arrives with the name
    // finds it.
    if (!m_connection.registerObject(path, this, QDBusConnection::ExportAllSlots))
        return m_role = Role::Standalone;
    QDBusConnectionInterface *bus = m_connection.interface();
    const auto claimed = bus->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
    if (claimed.isValid() && claimed.value() == QDBusConnectionInterface::ServiceRegistered)
        return m_role = Role::Primary;
    m_connection.unregisterObject(path);
    if (handover == Handover::Quiet)
        return m_role = bus->isServiceRegistered(busName).value() ? Role::Forwarded : Role::Standalone;

    QDBusMessage call
        = QDBusMessage::createMethodCall(busName, path, kInterface, uris.isEmpty() ? u"Activate"_s : u"Open"_s);
    if (!uris.isEmpty())
        call << uris;
    call << platformData(environment);
    // Events keep flowing while it waits, so that an owner in this same process can answer.
    const QDBusMessage reply = m_connection.call(call, QDBus::BlockWithGui, kForwardTimeoutMs);
    // An owner that does not answer leaves this process to run on its own rather than vanish.
    return m_role = reply.type() == QDBusMessage::ReplyMessage ? Role::Forwarded : Role::Standalone;
}

void ApplicationService::Activate(const QVariantMap &platformData)
{
    Q_EMIT activated(tokenOf(platformData));
}

void ApplicationService::Open(const QStringList &uris, const QVariantMap &platformData)
{
    Q_EMIT activated(tokenOf(platformData));
    if (!uris.isEmpty())
        Q_EMIT openRequested(uris);
}

void ApplicationService::ActivateAction(const QString &actionName, const QVariantList &parameter,
                                        const QVariantMap &platformData)
{
    Q_UNUSED(parameter);
    if (actionName == "quit"_L1) {
        Q_EMIT quitRequested();
        return;
    }
    if (actionName == "activate"_L1) {
        Q_EMIT activated(tokenOf(platformData));
        return;
    }
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, u"No such action: "_s + actionName);
}

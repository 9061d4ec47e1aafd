#include "platform/motion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPortalTimeoutMs = 500;
constexpr int kToolTimeoutMs = 1000;

std::optional<bool> fromPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call
        = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
                                         u"org.freedesktop.portal.Settings"_s, u"Read"_s);
    call << u"org.gnome.desktop.interface"_s << u"enable-animations"_s;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The portal wraps the value in one or two variants depending on its version.
    QVariant value = reply.arguments().constFirst();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<bool> fromGsettingsTool()
{
    const QString tool = QStandardPaths::findExecutable(u"gsettings"_s);
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(tool, {u"get"_s, u"org.gnome.desktop.interface"_s, u"enable-animations"_s});
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
        return std::nullopt;
    }
    const QByteArray answer = process.readAllStandardOutput().trimmed();
    if (answer == "true")
        return true;
    if (answer == "false")
        return false;
    return std::nullopt;
}

} // namespace

std::optional<bool> gnomeAnimationsEnabled()
{
    if (const auto portal = fromPortal())
        return portal;
    return fromGsettingsTool();
}

bool reduceMotion(const QProcessEnvironment &environment, const AnimationsSettingReader &readAnimationsEnabled)
{
    const QString forced = environment.value(u"LENDWISE_REDUCE_MOTION"_s);
    if (forced == u"1"_s)
        return true;
    if (forced == u"0"_s)
        return false;
    const std::optional<bool> enabled = readAnimationsEnabled ? readAnimationsEnabled() : std::nullopt;
    return enabled.has_value() && !*enabled;
}

bool reduceMotion(const QProcessEnvironment &environment)
{
    return reduceMotion(environment, gnomeAnimationsEnabled);
}

/*
 * Combines values forced by the environment with those the desktop portal reports. The constructor
 * settles the forced values, subscribes to changes and then reads the current settings. Both the
 * first read and later signals pass through apply, which picks out the two settings of interest
 * and ignores those that are forced. The setters store a value and signal only when it differs.
 */
#include "platform/desktop_settings.h"

#include "platform/motion.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const auto kService = "org.freedesktop.portal.Desktop"_L1;
const auto kPath = "/org/freedesktop/portal/desktop"_L1;
const auto kInterface = "org.freedesktop.portal.Settings"_L1;
const auto kAppearance = "org.freedesktop.appearance"_L1;
const auto kColorScheme = "color-scheme"_L1;
const auto kGnomeInterface = "org.gnome.desktop.interface"_L1;
// True means animations run, the opposite sense of reduceMotion.
const auto kEnableAnimations = "enable-animations"_L1;

// A portal that hangs must not hold the window back for long; an absent one answers at once.
constexpr int kPortalTimeoutMs = 500;

using NamespaceSettings = QMap<QString, QVariantMap>;

// Older portals wrap a value in a second variant.
QVariant unwrapped(QVariant value)
{
    // A loop, so that any depth of wrapping comes off, and a plain value passes through unchanged.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopSettings::DesktopSettings(QDBusConnection connection, const QProcessEnvironment &environment, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    // Any text other than these two forces nothing and leaves the choice to the portal.
    const QString scheme = environment.value(u"LENDWISE_COLOR_SCHEME"_s);
    if (scheme == "light"_L1)
        m_forcedScheme = ColorScheme::Light;
    else if (scheme == "dark"_L1)
        m_forcedScheme = ColorScheme::Dark;
    // The environment's rule is the one of motion.h: with a reader that never answers, a
    // forced value still shows through it.
    const QString motion = environment.value(u"LENDWISE_REDUCE_MOTION"_s);
    // The `::` is needed: inside the class the bare name finds the getter, which takes no
    // argument.
    if (motion == "1"_L1 || motion == "0"_L1)
        m_forcedReduceMotion = ::reduceMotion(environment);

    // Assigned directly and not through the setters, since nothing can be connected to the signals
    // during construction.
    m_colorScheme = m_forcedScheme.value_or(ColorScheme::NoPreference);
    m_reduceMotion = m_forcedReduceMotion.value_or(false);
    // With both values forced the portal could change nothing, so neither the subscription nor the
    // blocking read is made.
    if (m_forcedScheme && m_forcedReduceMotion)
        return;
    if (!m_connection.isConnected())
        return;
    // Subscribed before the read, so that no change falls between the two. QtDBus finds the
    // slot by its parameter types' names: an unregistered QDBusVariant fails it silently.
    qRegisterMetaType<QDBusVariant>();
    m_connection.connect(kService, kPath, kInterface, u"SettingChanged"_s, this,
                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // This blocks construction for up to kPortalTimeoutMs. If it fails, the starting values stand.
    readAll();
}

DesktopSettings::~DesktopSettings() = default;

std::optional<DesktopSettings::ColorScheme> DesktopSettings::colorSchemeFromPortal(const QVariant &value)
{
    const QVariant inner = unwrapped(value);
    bool ok = false;
    uint number = 0;
    switch (inner.userType()) {
    case QMetaType::UInt:
        number = inner.toUInt(&ok);
        break;
    case QMetaType::Int: {
        const int signedNumber = inner.toInt(&ok);
        // The sign is checked while the number is still signed, as the cast to uint would turn -1
        // into a huge value.
        ok = ok && signedNumber >= 0;
        number = uint(signedNumber);
        break;
    }
    default:
        break;
    }
    // `ok` stays false for any other type. The range 0 to 2 matches the enumerators, so the cast
    // gives a named value: 1 becomes Dark, 3 gives nothing.
    if (!ok || number > 2)
        return std::nullopt;
    return ColorScheme(number);
}

void DesktopSettings::readAll()
{
    // The initialiser of a static local runs once per process, so further instances do not
    // register the types again.
    static const bool registered = [] {
        qDBusRegisterMetaType<QVariantMap>();
        qDBusRegisterMetaType<NamespaceSettings>();
        return true;
    }();
    Q_UNUSED(registered);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"ReadAll"_s);
    call << QStringList{QString(kAppearance), QString(kGnomeInterface)};
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const QVariant argument = reply.arguments().constFirst();
    // QtDBus delivers a nested map like this one still marshalled, as a QDBusArgument.
    if (argument.userType() != qMetaTypeId<QDBusArgument>())
        return;
    const auto dbusArgument = argument.value<QDBusArgument>();
    // The shape is checked before decoding: namespaces mapped to keys mapped to variants. A reply
    // of another shape changes nothing.
    if (dbusArgument.currentSignature() != "a{sa{sv}}"_L1)
        return;
    const auto settings = qdbus_cast<NamespaceSettings>(dbusArgument);
    for (auto space = settings.cbegin(); space != settings.cend(); ++space) {
        for (auto entry = space->cbegin(); entry != space->cend(); ++entry)
            apply(space.key(), entry.key(), entry.value());
    }
}

void DesktopSettings::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    // This takes off the signal's own variant; apply's helpers remove any further wrapping.
    apply(nameSpace, key, value.variant());
}

void DesktopSettings::apply(const QString &nameSpace, const QString &key, const QVariant &value)
{
    if (nameSpace == kAppearance && key == kColorScheme) {
        // Forced values hold against live changes too, not just against the first read.
        if (m_forcedScheme)
            return;
        // A value the portal does not define says nothing; the scheme stays as it was.
        if (const auto scheme = colorSchemeFromPortal(value))
            setColorScheme(*scheme);
    } else if (nameSpace == kGnomeInterface && key == kEnableAnimations) {
        if (m_forcedReduceMotion)
            return;
        // Only a real boolean counts, and it is inverted: animations set to false turn reduced
        // motion on.
        const QVariant inner = unwrapped(value);
        if (inner.userType() == QMetaType::Bool)
            setReduceMotion(!inner.toBool());
    }
}

void DesktopSettings::setColorScheme(ColorScheme scheme)
{
    if (scheme == m_colorScheme)
        return;
    // Stored before the signal, so that a slot reading colorScheme or dark sees the new value.
    m_colorScheme = scheme;
    Q_EMIT colorSchemeChanged();
}

void DesktopSettings::setReduceMotion(bool reduce)
{
    // A repeated value ends here, so listeners hear only of real changes.
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

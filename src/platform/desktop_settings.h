#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusVariant;

// What the desktop says about appearance: its colour scheme and whether it wants less motion.
// Read from the desktop portal (org.freedesktop.portal.Settings) once at start over D-Bus and
// followed live through its SettingChanged signal. LENDWISE_COLOR_SCHEME=light|dark and
// LENDWISE_REDUCE_MOTION=1|0 force a value whatever the desktop says. Without a bus or a
// portal the scheme has no preference and motion is full.
class DesktopSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ColorScheme colorScheme READ colorScheme NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    // The portal's own numbering of org.freedesktop.appearance color-scheme.
    enum class ColorScheme { NoPreference = 0, Dark = 1, Light = 2 };
    Q_ENUM(ColorScheme)

    explicit DesktopSettings(QDBusConnection connection = QDBusConnection::sessionBus(),
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                             QObject *parent = nullptr);
    ~DesktopSettings() override;

    ColorScheme colorScheme() const { return m_colorScheme; }
    bool dark() const { return m_colorScheme == ColorScheme::Dark; }
    bool reduceMotion() const { return m_reduceMotion; }

    // The portal's value of a color-scheme setting; nothing for a value it does not define.
    static std::optional<ColorScheme> colorSchemeFromPortal(const QVariant &value);

Q_SIGNALS:
    void colorSchemeChanged();
    void reduceMotionChanged();

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void readAll();
    void apply(const QString &nameSpace, const QString &key, const QVariant &value);
    void setColorScheme(ColorScheme scheme);
    void setReduceMotion(bool reduce);

    QDBusConnection m_connection;
    std::optional<ColorScheme> m_forcedScheme;
    std::optional<bool> m_forcedReduceMotion;
    ColorScheme m_colorScheme = ColorScheme::NoPreference;
    bool m_reduceMotion = false;
};

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>

class QWindow;
class SettingsStore;

// The window's size and place as kept between launches under its own settings key, apart from
// the reader's eight choices: "x,y,width,height", then ",maximized" when it was.
struct SavedGeometry
{
    QRect rect;
    bool maximized = false;

    QString toText() const;
    static std::optional<SavedGeometry> fromText(const QString &text);

    friend bool operator==(const SavedGeometry &, const SavedGeometry &) = default;
};

// What a saved rectangle becomes on the screens there are now (their available areas).
struct RestoredGeometry
{
    QSize size;
    std::optional<QPoint> position; // none: the window manager places the window
    bool maximized = false;

    friend bool operator==(const RestoredGeometry &, const RestoredGeometry &) = default;
};

// The whole rectangle on one screen: size and place come back. Too big for every screen, or
// below the window's minimum: nothing comes back. Else, as when the screen it was on is gone
// or has shrunk, the size comes back and the window manager places the window.
std::optional<RestoredGeometry> restoredGeometry(const SavedGeometry &saved, const QList<QRect> &screens,
                                                 const QSize &minimum);

// The window's size by design (Main.qml's width and height), for a first start.
inline constexpr QSize kDesignWindowSize{1040, 760};

// The first start's size: the design's, shrunk into the primary screen's (the first one's)
// available area where that is smaller, as a small screen at a high scale is. The window's
// minimum still applies. Unchanged without screens.
QSize firstStartSize(const QSize &design, const QList<QRect> &screens);

// Restores the window's geometry at start and keeps it when the window closes or the
// application quits.
class WindowGeometryKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kSettingsKey = "windowGeometry";

    WindowGeometryKeeper(SettingsStore *store, QWindow *window, QObject *parent = nullptr);

    // The saved size and place as a window's initial properties (width, height and, where it
    // comes back, x and y), so that the window is created there rather than moved after it
    // is shown. Nothing saved or nothing that comes back: the first start's size where it is
    // not the design's, else empty. The window's own minimum still applies.
    static QVariantMap initialProperties(const SettingsStore *store, const QList<QRect> &screens);
    // The available areas of the screens there are now.
    static QList<QRect> currentScreens();

    void restore();
    void save();

private:
    SettingsStore *m_store;
    QPointer<QWindow> m_window;
    // The last size and place while neither maximised nor full screen, kept under a
    // maximised window.
    QRect m_normal;
};

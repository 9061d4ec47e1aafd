/*
 * Keeps a window's normal rectangle and maximised state as one line of text and brings them back
 * on the screens present at the next start. save() writes through toText(); initialProperties()
 * and restore() both read through fromText() and restoredGeometry(), the first without a window or
 * its minimum size, the second on the live window, where it also maximises. The change handlers
 * and restore() fill m_normal, which save() prefers to the window's current geometry.
 */
#include "window/window_geometry.h"

#include "platform/settings_store.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

using namespace Qt::StringLiterals;

QString SavedGeometry::toText() const
{
    QString text = u"%1,%2,%3,%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    if (maximized)
        text += ",maximized"_L1;
    return text;
}

std::optional<SavedGeometry> SavedGeometry::fromText(const QString &text)
{
    const QStringList parts = text.split(u',');
    // Four parts, or five whose last is exactly this word: "10,20,800,600,max" is refused rather
    // than read as a plain rectangle.
    if (parts.size() != 4 && !(parts.size() == 5 && parts.at(4) == "maximized"_L1))
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Negative x and y pass, since a screen left of or above the primary one has such coordinates;
    // a zero or negative size does not.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return SavedGeometry{QRect(numbers[0], numbers[1], numbers[2], numbers[3]), parts.size() == 5};
}

std::optional<RestoredGeometry> restoredGeometry(const SavedGeometry &saved, const QList<QRect> &screens,
                                                 const QSize &minimum)
{
    const QSize size = saved.rect.size();
    if (size.width() < minimum.width() || size.height() < minimum.height())
        return std::nullopt;
    bool fitsSomewhere = false;
    for (const QRect &screen : screens) {
        // On a single screen of 1920x1040 at 0,0 a saved 1000,100,1040,760 would reach x 2040, so
        // it is not contained; its size still fits, and only the size comes back.
        if (screen.contains(saved.rect))
            return RestoredGeometry{size, saved.rect.topLeft(), saved.maximized};
        fitsSomewhere = fitsSomewhere || (size.width() <= screen.width() && size.height() <= screen.height());
    }
    if (!fitsSomewhere)
        return std::nullopt;
    return RestoredGeometry{size, std::nullopt, saved.maximized};
}

WindowGeometryKeeper::WindowGeometryKeeper(SettingsStore *store, QWindow *window, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_window(window)
{
    if (!m_window)
        return;
    const auto remember = [this] {
        if (m_window && m_window->isVisible()
            && !(m_window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            m_normal = m_window->geometry();
    };
    connect(m_window, &QWindow::xChanged, this, remember);
    connect(m_window, &QWindow::yChanged, this, remember);
    connect(m_window, &QWindow::widthChanged, this, remember);
    connect(m_window, &QWindow::heightChanged, this, remember);
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            save();
    });
    // Covers quitting with the window still shown. When both paths run, save() finds the same text
    // already stored and writes nothing.
    connect(qGuiApp, &QGuiApplication::aboutToQuit, this, &WindowGeometryKeeper::save);
}

QList<QRect> WindowGeometryKeeper::currentScreens()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    return screens;
}

QSize firstStartSize(const QSize &design, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return design;
    // Each side is cut on its own: 1040x760 on an available 1366x728 becomes 1040x728.
    return design.boundedTo(screens.first().size());
}

QVariantMap WindowGeometryKeeper::initialProperties(const SettingsStore *store, const QList<QRect> &screens)
{
    const std::optional<QString> text
        = store ? store->string(QString::fromLatin1(kSettingsKey)) : std::optional<QString>();
    const std::optional<SavedGeometry> saved = text ? SavedGeometry::fromText(*text) : std::nullopt;
    // QSize() is -1 by -1, so no parsed size counts as below the minimum here; restore() repeats
    // the check with the window's real one.
    const std::optional<RestoredGeometry> restored = saved ? restoredGeometry(*saved, screens, QSize()) : std::nullopt;
    if (!restored) {
        const QSize first = firstStartSize(kDesignWindowSize, screens);
        if (first == kDesignWindowSize)
            return {};
        return {{u"width"_s, first.width()}, {u"height"_s, first.height()}};
    }
    QVariantMap properties{{u"width"_s, restored->size.width()}, {u"height"_s, restored->size.height()}};
    if (restored->position) {
        properties.insert(u"x"_s, restored->position->x());
        properties.insert(u"y"_s, restored->position->y());
    }
    return properties;
}

void WindowGeometryKeeper::restore()
{
    if (!m_store || !m_window)
        return;
    const std::optional<QString> text = m_store->string(QString::fromLatin1(kSettingsKey));
    const std::optional<SavedGeometry> saved = text ? SavedGeometry::fromText(*text) : std::nullopt;
    if (!saved)
        return;
    const std::optional<RestoredGeometry> restored
        = restoredGeometry(*saved, currentScreens(), m_window->minimumSize());
    if (!restored)
        return;
    m_window->resize(restored->size);
    if (restored->position)
        m_window->setPosition(*restored->position);
    // Set here, before maximising, because the handlers skip a maximised window: without it,
    // closing the window still maximised could save the maximised rectangle as the normal one.
    m_normal = QRect(restored->position.value_or(m_window->position()), restored->size);
    if (restored->maximized)
        m_window->setWindowStates(m_window->windowStates() | Qt::WindowMaximized);
}

void WindowGeometryKeeper::save()
{
    if (!m_store || !m_window)
        return;
    const bool maximized = m_window->windowStates() & Qt::WindowMaximized;
    // m_normal stays invalid until a handler or restore() sets it; until then the window's current
    // geometry stands in.
    const QRect rect = m_normal.isValid() ? m_normal : m_window->geometry();
    if (!rect.isValid())
        return;
    const QString text = SavedGeometry{rect, maximized}.toText();
    if (m_store->string(QString::fromLatin1(kSettingsKey)) != text)
        m_store->setString(QString::fromLatin1(kSettingsKey), text);
}

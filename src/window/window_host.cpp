#include "window/window_host.h"

#include "covers/cover_views.h"
#include "detail/detail_environment.h"
#include "platform/desktop_settings.h"
#include "platform/window_activation.h"
#include "window/icons/colors.h"
#include "window/server_preferences.h"
#include "window/window_geometry.h"
#include "window/window_setup.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

WindowHost::WindowHost(WindowServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

WindowHost::~WindowHost()
{
    // The engine's objects refer to the page and the model: it goes first.
    m_geometry.reset();
    m_engine.reset();
    m_page.reset();
    m_model.reset();
}

bool WindowHost::create()
{
    if (m_engine)
        return m_window != nullptr;
    m_model = std::make_unique<AppModel>(m_services.model);
    m_page = std::make_unique<PagePresenter>(m_model.get(), m_services.page);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    QQmlApplicationEngine *engine = m_engine.get();
    if (m_services.noNetwork)
        engine->setNetworkAccessManagerFactory(m_services.noNetwork);
    installCoverViews(engine, m_services.model.covers);
    if (m_services.colors)
        installColors(engine, m_services.colors);
    installDetailViews(engine, m_services.model.timing, m_services.page.reduceMotion);
    // The window is created at its saved size and place; restore() below checks them against
    // its minimum and maximises it if it was.
    SettingsStore *settings = m_services.model.settings;
    QVariantMap initial = WindowGeometryKeeper::initialProperties(settings, WindowGeometryKeeper::currentScreens());
    initial.insert(QVariantMap{
        {u"model"_s, QVariant::fromValue(m_model.get())},
        {u"page"_s, QVariant::fromValue(m_page.get())},
        {u"desktop"_s, QVariant::fromValue(m_services.desktop)},
        {u"preferences"_s, QVariant::fromValue(m_services.preferences)},
    });
    engine->setInitialProperties(initial);
    engine->load(WindowSetup::mainQmlUrl());
    if (engine->rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    if (!m_window)
        return false;
    WindowSetup::keepRenderLoopToOurselves();
    WindowSetup::drawAnswersAtOnce(m_window, m_model.get());
    auto *geometry = new WindowGeometryKeeper(settings, m_window);
    m_geometry.reset(geometry);
    geometry->restore();
    // Told once the close has gone through and the window is hidden; nothing else hides it.
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            QTimer::singleShot(0, this, &WindowHost::closed);
    });
    Q_EMIT created(m_window);
    return true;
}

bool WindowHost::show(const QString &activationToken)
{
    if (!create())
        return false;
    raiseWindow(m_window, activationToken);
    return true;
}

void WindowHost::release()
{
    if (!m_engine)
        return;
    if (auto *geometry = qobject_cast<WindowGeometryKeeper *>(m_geometry.get()))
        geometry->save();
    m_geometry.reset();
    if (m_window)
        m_window->releaseResources();
    m_engine.reset();
    m_page.reset();
    m_model.reset();
    // Type data and images the engine held stay cached inside Qt unless trimmed; the heap pages
    // they used go back to the system, so that a process that runs on without a window is small.
    QTimer::singleShot(0, this, [] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
}

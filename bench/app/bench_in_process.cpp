/*
 * Brings up the whole application in the calling process: a server child with the sample
 * catalogue, the services and model on top of it, and the QML window that shows them. The
 * environment has to be prepared before the QGuiApplication exists, and start() called after it.
 * start() builds from the bottom up, each object holding pointers to earlier ones, and stops at
 * the first failure with a note and false; the accessors are of use only once it has returned
 * true.
 */
#include "bench_in_process.h"

#include "bench_report.h"

#include "covers/cover_image_repository.h"
#include "covers/cover_views.h"
#include "model/app_model.h"
#include "platform/motion.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"
#include "server/backend.h"
#include "server/http_client.h"
#include "window/image_network.h"
#include "window/page_presenter.h"
#include "window/window_setup.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace benchapp {

// Qt picks its platform plugin while QGuiApplication is constructed, so a later call would have no
// effect on it. Values already set win: with QT_QPA_PLATFORM=xcb the window opens on that display
// instead of offscreen.
void InProcessApp::prepareEnvironment()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lendwise-bench-no-bus");
}

InProcessApp::InProcessApp()
{
    // Set here because start() passes m_timing on to the backend, covers, model and page.
    m_timing.coverWarmupFirst = std::chrono::minutes(10);
}

InProcessApp::~InProcessApp() = default;

bool InProcessApp::start()
{
    QGuiApplication::setOrganizationName(u"Lendwise"_s);
    QGuiApplication::setApplicationName(u"Lendwise"_s);

    if (const auto imported = m_server.import(ServerProcess::samplePath()); imported.exitCode != 0) {
        note(u"the sample catalogue did not import: "_s + imported.errors);
        return false;
    }
    if (!m_server.start()) {
        note(m_server.error());
        return false;
    }
    if (!m_dir.isValid()) {
        note(u"no temporary folder"_s);
        return false;
    }

    m_network = std::make_unique<QNetworkAccessManager>();
    m_http = std::make_unique<const HttpClient>(m_network.get(), m_server.caCertificates());
    m_backend = std::make_unique<const Backend>(m_server.baseUrl(), m_http.get(), m_timing);
    // Covers and settings live in the temporary folder, so a run neither reads nor changes the
    // user's own.
    m_covers = std::make_unique<CoverImageRepository>(m_http.get(), m_server.baseUrl(), m_timing,
                                                      m_dir.filePath(u"covers"_s));
    m_settings = std::make_unique<SettingsStore>(m_dir.filePath(u"settings.ini"_s));
    // Naming a connection that was never opened gives a disconnected one, so no notification
    // reaches a desktop.
    m_notifier = std::make_unique<Notifier>(QDBusConnection(u"lendwise-bench-no-bus"_s));

    m_model = std::make_unique<AppModel>(
        AppModelServices{*m_backend, m_covers.get(), m_settings.get(), m_notifier.get(), m_timing});
    m_page = std::make_unique<PagePresenter>(m_model.get(),
                                             WindowOptions{QUrl(u"https://github.com/lendwise/lendwise"_s),
                                                           reduceMotion(QProcessEnvironment::systemEnvironment()),
                                                           m_timing});

    WindowSetup::applyLook();
    m_noNetwork = std::make_unique<NoNetworkFactory>();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // The engine does not take ownership of the factory, which must outlive it, and needs it
    // before any QML loads.
    m_engine->setNetworkAccessManagerFactory(m_noNetwork.get());
    installCoverViews(m_engine.get(), m_covers.get());
    // Initial properties are applied as the root object is created, so they must be set before
    // load().
    m_engine->setInitialProperties({
        {u"model"_s, QVariant::fromValue(m_model.get())},
        {u"page"_s, QVariant::fromValue(m_page.get())},
    });
    // load() returns nothing; a QML error shows only as an empty list of root objects.
    m_engine->load(WindowSetup::mainQmlUrl());
    if (m_engine->rootObjects().isEmpty()) {
        note(u"the main window did not load"_s);
        return false;
    }
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    WindowSetup::drawAnswersAtOnce(m_window, m_model.get());
    if (!m_window || !QTest::qWaitForWindowExposed(m_window)) {
        note(u"the main window was not shown"_s);
        return false;
    }
    // The page under the search box is built after the first frame.
    if (!QTest::qWaitFor([this] { return m_window->property("complete").toBool(); })) {
        note(u"the main window did not build its page"_s);
        return false;
    }
    return true;
}

} // namespace benchapp

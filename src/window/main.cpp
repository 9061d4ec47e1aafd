#include "covers/cover_image_repository.h"
#include "covers/cover_views.h"
#include "detail/detail_environment.h"
#include "model/app_model.h"
#include "platform/application_service.h"
#include "platform/config.h"
#include "platform/desktop_settings.h"
#include "platform/notifications.h"
#include "platform/position_source.h"
#include "platform/settings_store.h"
#include "platform/termination.h"
#include "platform/window_activation.h"
#include "server/backend.h"
#include "server/http_client.h"
#include "window/icons/colors.h"
#include "window/image_network.h"
#include "window/page_presenter.h"
#include "window/qml_plugins.h"
#include "window/window_geometry.h"
#include "window/window_setup.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <future>
#include <utility>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kNetworkOpensAtTheLatest{1000};

int fail(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
}

void setIdentity()
{
    QCoreApplication::setOrganizationName(u"Lendwise"_s);
    QCoreApplication::setApplicationName(u"Lendwise"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LENDWISE_VERSION));
}

// --help and --version answer on standard output, without a display.
bool answersWithoutWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"--help", "-h", "--version", "-v"})
            if (qstrcmp(argv[i], option) == 0)
                return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answersWithoutWindow(argc, argv)) {
        QCoreApplication core(argc, argv);
        setIdentity();
        const auto result = readConfig(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
        // readConfig has printed the answer and ended the process unless the arguments were wrong.
        return fail(std::get<QString>(result));
    }

    QGuiApplication app(argc, argv);
    // Waited for at the end of main, before the application object goes.
    const std::future<void> fonts = WindowSetup::loadFontDatabaseInBackground();
    // Logout and `kill` end the event loop, so that settings still queued reach the disk.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &app, &QGuiApplication::quit);
    setIdentity();
    QGuiApplication::setDesktopFileName(u"io.github.lendwise.Lendwise"_s);

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto configOrError = readConfig(QGuiApplication::arguments(), environment);
    if (const auto *error = std::get_if<QString>(&configOrError))
        return fail(*error);
    const AppConfig &config = std::get<AppConfig>(configOrError);

    // A second launch hands its arguments to the first instance and ends; the first raises
    // its window. Without a session bus every launch runs on its own.
    ApplicationService instance;
    if (instance.start(config.uris, environment) == ApplicationService::Role::Forwarded)
        return 0;

    // Reading the CA file loads the TLS backend: a worker does it while the window loads.
    std::future<std::pair<QList<QSslCertificate>, QString>> caFile;
    if (!config.caFile.isEmpty()) {
        caFile = std::async(std::launch::async, [path = config.caFile] {
            QString error;
            QList<QSslCertificate> certificates = HttpClient::loadCaFile(path, &error);
            return std::pair{std::move(certificates), std::move(error)};
        });
    }

    // Read once here, before the first frame, so that the window opens in the desktop's scheme.
    DesktopSettings desktop(QDBusConnection::sessionBus(), environment);

    // Every service once, for the life of the process, handed to whoever needs it.
    const Timing timing;
    QNetworkAccessManager network;
    // Held until the first frame is on screen.
    HttpClient http(&network, {}, HttpClient::Start::Held);
    const Backend backend(config.serverUrl, &http, timing);
    CoverImageRepository covers(&http, config.serverUrl, timing);
    SettingsStore settings;
    Notifier notifier;

    PositionSource positions;
    AppModelServices services{backend, &covers, &settings, &notifier, timing};
    services.positions = &positions;
    AppModel model(std::move(services));
    PagePresenter page(&model, WindowOptions{config.homepageUrl, desktop.reduceMotion(), timing});

    WindowSetup::applyLook();
    // Outlives the engine that uses it.
    NoNetworkFactory noNetwork;
    Colors colors(ColorScheme::Light);
    colors.follow(&desktop);
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&noNetwork);
    installCoverViews(&engine, &covers);
    installColors(&engine, &colors);
    installDetailViews(&engine, timing, desktop.reduceMotion());
    // The window is created at its saved size and place; restore() below checks them against
    // its minimum and maximises it if it was.
    QVariantMap initial = WindowGeometryKeeper::initialProperties(&settings, WindowGeometryKeeper::currentScreens());
    initial.insert(QVariantMap{
        {u"model"_s, QVariant::fromValue(&model)},
        {u"page"_s, QVariant::fromValue(&page)},
        {u"desktop"_s, QVariant::fromValue(&desktop)},
    });
    engine.setInitialProperties(initial);
    engine.load(WindowSetup::mainQmlUrl());
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    WindowSetup::drawAnswersAtOnce(window, &model);
    WindowGeometryKeeper geometry(&settings, window);
    geometry.restore();

    QList<QSslCertificate> extraCertificates;
    if (caFile.valid()) {
        auto [certificates, error] = caFile.get();
        if (certificates.isEmpty())
            return fail(error);
        extraCertificates = std::move(certificates);
    }
    // The network opens once the first frame is out, or after a moment should no frame come
    // (a window that starts hidden).
    QTimer openLate;
    openLate.setSingleShot(true);
    const auto openNetwork = [&http, &openLate, extraCertificates] {
        openLate.stop();
        http.open(extraCertificates);
    };
    QObject::connect(&openLate, &QTimer::timeout, &app, openNetwork);
    openLate.start(kNetworkOpensAtTheLatest);
    if (window)
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, openNetwork,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));

    raiseOnActivation(window, &instance, &notifier);
    QObject::connect(&instance, &ApplicationService::quitRequested, &app, &QGuiApplication::quit);
    return QGuiApplication::exec();
}

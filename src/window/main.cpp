#include "covers/cover_image_repository.h"
#include "i18n/translations.h"
#include "model/app_model.h"
#include "model/watch_list.h"
#include "server/answer_store.h"
#include "platform/application_service.h"
#include "platform/background_runner.h"
#include "platform/config.h"
#include "platform/desktop_settings.h"
#include "platform/notifications.h"
#include "platform/position_source.h"
#include "platform/settings_store.h"
#include "platform/termination.h"
#include "platform/ui_language.h"
#include "platform/wake_signals.h"
#include "server/backend.h"
#include "server/http_client.h"
#include "server/server_trust.h"
#include "window/display_guard.h"
#include "window/icons/colors.h"
#include "window/image_network.h"
#include "window/page_presenter.h"
#include "window/qml_plugins.h"
#include "window/server_preferences.h"
#include "window/window_host.h"
#include "window/window_setup.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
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
        Translations::install(&core, chooseUiLanguage(QProcessEnvironment::systemEnvironment()));
        const auto result = readConfig(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
        // readConfig has printed the answer and ended the process unless the arguments were wrong.
        return fail(std::get<QString>(result));
    }

    // Without a display Qt would abort; this ends with status 2 and one line instead.
    DisplayGuard displayGuard;
    QGuiApplication app(argc, argv);
    displayGuard.dismiss();
    // Closing the window decides below whether the process ends: the watch list may keep it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Logout and `kill` end the event loop, so that settings still queued reach the disk.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &app, &QGuiApplication::quit);
    setIdentity();
    // Before the first text is made: every text of the window reads in the reader's language.
    Translations::install(&app, chooseUiLanguage(QProcessEnvironment::systemEnvironment()));
    QGuiApplication::setDesktopFileName(u"io.github.lendwise.Lendwise"_s);

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    SettingsStore settings;
    const auto configOrError = readConfig(QGuiApplication::arguments(), environment,
                                          settings.string(QString::fromLatin1(kServerUrlSettingsKey)).value_or(QString()));
    if (const auto *error = std::get_if<QString>(&configOrError))
        return fail(*error);
    const AppConfig &config = std::get<AppConfig>(configOrError);

    // Waited for at the end of main, before the application object goes. A start at login
    // draws nothing and needs no fonts.
    std::future<void> fonts;
    if (!config.background)
        fonts = WindowSetup::loadFontDatabaseInBackground();

    // A second launch hands its arguments to the first instance and ends; the first raises
    // its window. A start at login finding Lendwise running just ends. Without a session bus
    // every launch runs on its own.
    ApplicationService instance;
    if (instance.start(config.uris, environment,
                       config.background ? ApplicationService::Handover::Quiet : ApplicationService::Handover::Activate)
        == ApplicationService::Role::Forwarded)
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

    // Every service once, for the life of the process, handed to whoever needs it.
    const Timing timing;
    QNetworkAccessManager network;
    // Held until the first frame is on screen.
    HttpClient http(&network, {}, HttpClient::Start::Held);
    // The packaged server's published certificate, for the default address, and the pins.
    ServerTrust trust;
    trust.restore(settings);
    http.setTrust(&trust);
    ServerPreferences preferences(config, &http, &trust, &settings, timing);
    const Backend backend(config.serverUrl, &http, timing);
    CoverImageRepository covers(&http, config.serverUrl, timing);
    Notifier notifier;

    // The watch list, and what keeps the process running for it once the window is closed.
    WatchList watchList(backend, &settings, &notifier, timing);
    BackgroundRunner background(QDBusConnection::sessionBus(),
                                {QCoreApplication::applicationFilePath(), u"--background"_s},
                                BackgroundRunner::defaultAutostartFolder());
    const auto keepBackground = [&] { background.setWanted(watchList.runsWithoutWindow()); };
    if (config.background && watchList.isEmpty()) {
        // An entry left from a list since emptied: nothing to watch, so nothing to start for.
        keepBackground();
        return 0;
    }
    QObject::connect(&watchList, &WatchList::backgroundChanged, &app, keepBackground);
    keepBackground();
    WakeSignals wake(QDBusConnection::systemBus(), WakeSignals::Network::Ignore);
    QObject::connect(&wake, &WakeSignals::resumed, &watchList, &WatchList::roundIfDue);
    QObject::connect(&wake, &WakeSignals::networkBack, &watchList, &WatchList::roundIfDue);
    // The network's return matters only to a list with books in it: followed from the first one.
    const auto followNetworkWhileWatching = [&] {
        if (!watchList.isEmpty())
            wake.followNetwork();
    };
    QObject::connect(&watchList, &WatchList::countChanged, &wake, followNetworkWhileWatching);
    followNetworkWhileWatching();
    // The server's last answers, shown (marked) when it cannot be reached.
    AnswerStore answers(AnswerStore::defaultDirectory());
    // The desktop's location service, asked only when the reader allows it.
    PositionSource positions;

    // Read once here, before the first frame, so that the window opens in the desktop's scheme.
    DesktopSettings desktop(QDBusConnection::sessionBus(), environment);
    WindowSetup::applyLook();
    // Outlive every engine that uses them.
    NoNetworkFactory noNetwork;
    Colors colors(ColorScheme::Light);
    colors.follow(&desktop);

    AppModelServices services{backend, &covers, &settings, &notifier, timing};
    services.watchList = &watchList;
    services.answers = &answers;
    services.positions = &positions;
    WindowHost host(WindowServices{services, WindowOptions{config.homepageUrl, desktop.reduceMotion(), timing},
                                   &desktop, &colors, &noNetwork, &preferences});

    QList<QSslCertificate> extraCertificates;
    if (caFile.valid()) {
        auto [certificates, error] = caFile.get();
        if (certificates.isEmpty())
            return fail(error);
        extraCertificates = std::move(certificates);
    }
    // The network opens once the first frame is out, or after a moment should no frame come
    // (a window that starts hidden); at once when there is no window to wait for.
    QTimer openLate;
    openLate.setSingleShot(true);
    const auto openNetwork = [&http, &openLate, &preferences, extraCertificates] {
        openLate.stop();
        if (http.isOpen())
            return;
        http.open(extraCertificates);
        preferences.checkFirstRun();
    };
    QObject::connect(&openLate, &QTimer::timeout, &app, openNetwork);
    QObject::connect(&host, &WindowHost::created, &app, [&](QQuickWindow *window) {
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, openNetwork,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    });

    if (config.background) {
        openNetwork();
    } else {
        openLate.start(kNetworkOpensAtTheLatest);
        if (!host.create())
            return 1;
    }

    // Closing the window ends the process, unless the watch list keeps it checking: then only
    // the window and what exists for it go.
    QObject::connect(&host, &WindowHost::closed, &app, [&] {
        if (watchList.runsWithoutWindow())
            host.release();
        else
            QGuiApplication::quit();
    });
    QObject::connect(&instance, &ApplicationService::activated, &host,
                     [&host](const QString &token) { host.show(token); });
    QObject::connect(&notifier, &Notifier::activated, &host, [&host](const QString &identifier, const QString &token) {
        // A watched book's notification opens its book (below).
        if (!identifier.startsWith(WatchList::notificationIdentifier(QString())))
            host.show(token);
    });
    QObject::connect(&watchList, &WatchList::openRequested, &host, [&host](const Book &book, const QString &token) {
        if (host.show(token) && host.model())
            host.model()->check()->openBook(book);
    });
    // The last book no longer watched while there is no window: nothing is left to do.
    QObject::connect(&watchList, &WatchList::backgroundChanged, &app, [&] {
        if (!host.hasWindow() && !watchList.runsWithoutWindow())
            QGuiApplication::quit();
    });
    QObject::connect(&instance, &ApplicationService::quitRequested, &app, &QGuiApplication::quit);
    const int status = QGuiApplication::exec();
    if (fonts.valid())
        fonts.wait();
    return status;
}

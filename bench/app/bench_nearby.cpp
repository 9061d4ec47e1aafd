// Whether checking the other libraries slows the chosen library's card, through the real window
// in one process (the services of src/window/main.cpp, the real QML) against a real
// lendwise-server child with the sample catalogue. Offscreen unless QT_QPA_PLATFORM says
// otherwise.
//
//   nearby_main_card_ratio   openBook() → the first swapped frame whose scene graph was
//                            synchronised with the chosen library's card on screen, with eight
//                            other favourite libraries checked at the same time, over the same
//                            without any other library. Medians of kRounds each, the two kinds
//                            of round alternating so that drift falls on both.
//
// One unmeasured round of each kind first, so that the server answers every check from its
// cache in all measured rounds. Prints "figure: NAME = VALUE UNIT" lines; exits non-zero only
// when it could not measure.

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
#include "window/qml_plugins.h"
#include "window/window_setup.h"

#include "server_process.h"
#include "task_helpers.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRounds = 20;
constexpr int kOthers = 8;
constexpr int kWaitMs = 10'000;

void note(const QString &text)
{
    std::fprintf(stderr, "bench_nearby: %s\n", qPrintable(text));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void samples(const char *name, const std::vector<double> &values)
{
    QStringList texts;
    for (const double value : values)
        texts.append(QString::number(value, 'f', 1));
    note(QString::fromLatin1(name) + u" (ms): "_s + texts.join(u' '));
}

void figure(const char *name, double value, const char *unit)
{
    std::printf("figure: %s = %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Runs the event loop until `done` holds, checking every millisecond; the loop itself waits,
// so nothing measured is delayed by a sleep.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// The time of the first swapped frame whose synchronisation saw `shown()` true.
class FrameWatch
{
public:
    FrameWatch(QQuickWindow *window, const QElapsedTimer *clock)
        : m_clock(clock)
    {
        m_synchronized = QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [this] {
                if (m_armed.load() && !m_synced.load() && m_shown && m_shown())
                    m_synced.store(true);
            },
            Qt::DirectConnection);
        m_swapped = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                if (m_synced.load() && m_swappedNs.load() < 0)
                    m_swappedNs.store(m_clock->nsecsElapsed());
            },
            Qt::DirectConnection);
    }

    ~FrameWatch()
    {
        QObject::disconnect(m_synchronized);
        QObject::disconnect(m_swapped);
    }

    void arm(std::function<bool()> shown)
    {
        m_armed.store(false);
        m_shown = std::move(shown);
        m_synced.store(false);
        m_swappedNs.store(-1);
        m_armed.store(true);
    }

    std::optional<qint64> wait()
    {
        const bool seen = waitUntil([this] { return m_swappedNs.load() >= 0; });
        m_armed.store(false);
        if (!seen)
            return std::nullopt;
        return m_swappedNs.load();
    }

private:
    const QElapsedTimer *m_clock;
    QMetaObject::Connection m_synchronized;
    QMetaObject::Connection m_swapped;
    std::function<bool()> m_shown;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_synced{false};
    std::atomic<qint64> m_swappedNs{-1};
};

QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *candidate = pending.takeFirst();
        if (candidate->objectName() == name)
            return candidate;
        pending.append(candidate->childItems());
    }
    return nullptr;
}

bool onScreen(const QQuickItem *item, const QQuickWindow *window)
{
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return scene.intersects(QRectF(0, 0, window->width(), window->height()));
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lendwise-bench-no-bus");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(u"Lendwise"_s);
    QGuiApplication::setApplicationName(u"Lendwise"_s);

    ServerProcess server;
    if (const auto imported = server.import(ServerProcess::samplePath()); imported.exitCode != 0) {
        note(u"the sample catalogue did not import: "_s + imported.errors);
        return 1;
    }
    if (!server.start()) {
        note(server.error());
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    Timing timing;
    timing.coverWarmupFirst = std::chrono::minutes(10);
    QNetworkAccessManager network;
    const HttpClient http(&network, server.caCertificates());
    const Backend backend(server.baseUrl(), &http, timing);
    CoverImageRepository covers(&http, server.baseUrl(), timing, dir.filePath(u"covers"_s));
    SettingsStore settings(dir.filePath(u"settings.ini"_s));
    Notifier notifier(QDBusConnection(u"lendwise-bench-no-bus"_s));

    AppModel model(AppModelServices{backend, &covers, &settings, &notifier, timing});
    PagePresenter page(&model,
                       WindowOptions{QUrl(u"https://github.com/lendwise/lendwise"_s),
                                     reduceMotion(QProcessEnvironment::systemEnvironment()), timing});

    WindowSetup::applyLook();
    NoNetworkFactory noNetwork;
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&noNetwork);
    installCoverViews(&engine, &covers);
    engine.setInitialProperties({
        {u"model"_s, QVariant::fromValue(&model)},
        {u"page"_s, QVariant::fromValue(&page)},
    });
    engine.load(WindowSetup::mainQmlUrl());
    if (engine.rootObjects().isEmpty()) {
        note(u"the main window did not load"_s);
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        note(u"the main window was not shown"_s);
        return 1;
    }
    if (!waitUntil([&] { return model.libraries().size() > kOthers && model.selectedCode().has_value(); })) {
        note(u"the library list did not load from the server"_s);
        return 1;
    }

    std::optional<Book> book;
    try {
        const SearchResult found = run(backend.searchBooks(u"活着"_s));
        if (!found.books.isEmpty())
            book = found.books.first();
    } catch (const std::exception &error) {
        note(u"the search failed: "_s + QString::fromUtf8(error.what()));
    }
    if (!book) {
        note(u"no book to open"_s);
        return 1;
    }

    QList<Library> others;
    for (const Library &library : model.libraries()) {
        if (library.code != *model.selectedCode() && others.size() < kOthers)
            others.append(library);
    }
    auto setFavourites = [&](bool on) {
        for (const Library &library : std::as_const(others)) {
            if (model.isFavoriteLibrary(library.code) != on)
                model.toggleFavoriteLibrary(library);
        }
    };

    QElapsedTimer clock;
    clock.start();
    FrameWatch watch(window, &clock);
    auto cardShown = [&] {
        if (!model.job())
            return false;
        QQuickItem *card = findNamed(window->contentItem(), u"libraryCard"_s);
        return card && onScreen(card, window);
    };

    std::vector<double> without;
    std::vector<double> with;
    std::vector<double> nearbyDone;
    std::vector<double> withoutModel; // to the model's publication of the chosen library's job
    std::vector<double> withModel;
    for (int round = 0; round <= kRounds; ++round) {
        for (const bool checkOthers : {false, true}) {
            model.returnHome();
            setFavourites(checkOthers);
            pause(300);

            watch.arm(cardShown);
            qint64 jobAt = -1;
            const QMetaObject::Connection jobMark = QObject::connect(&model, &AppModel::jobChanged, &model, [&] {
                if (jobAt < 0 && model.job())
                    jobAt = clock.nsecsElapsed();
            });
            const qint64 opened = clock.nsecsElapsed();
            model.openBook(*book);
            const std::optional<qint64> painted = watch.wait();
            QObject::disconnect(jobMark);
            if (!painted) {
                note(u"the chosen library's card was not painted"_s);
                return 1;
            }
            const auto &job = model.nearby().job();
            if (!job || job->total != (checkOthers ? kOthers : 0)) {
                note(u"the other libraries were not checked as arranged"_s);
                return 1;
            }
            // Every round ends with the other libraries answered, so that none is left in flight.
            if (!waitUntil([&] { return model.nearby().job() && model.nearby().job()->status == u"done"_s; })) {
                note(u"the other libraries did not all answer"_s);
                return 1;
            }
            if (round == 0)
                continue;
            const double ms = double(*painted - opened) / 1e6;
            (checkOthers ? with : without).push_back(ms);
            (checkOthers ? withModel : withoutModel).push_back(double(jobAt - opened) / 1e6);
            if (checkOthers)
                nearbyDone.push_back(double(clock.nsecsElapsed() - opened) / 1e6);
        }
    }
    model.returnHome();

    samples("main card without others", without);
    samples("main card with eight others", with);
    samples("all eight others answered", nearbyDone);
    samples("to the model's job without others", withoutModel);
    samples("to the model's job with eight others", withModel);
    const double base = median(without);
    const double loaded = median(with);
    figure("nearby_main_card_without_others", base, "ms");
    figure("nearby_main_card_with_8_others", loaded, "ms");
    figure("nearby_main_card_ratio", base > 0 ? loaded / base : 0, "ratio");
    return 0;
}

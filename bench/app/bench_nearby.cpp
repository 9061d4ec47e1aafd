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

#include "model/app_model.h"
#include "server/backend.h"
#include "window/qml_plugins.h"

#include "bench_in_process.h"
#include "bench_report.h"
#include "bench_window.h"
#include "task_helpers.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace benchapp;

namespace {

constexpr int kRounds = 20;
constexpr int kOthers = 8;

} // namespace

const char *const benchapp::kName = "bench_nearby";

int main(int argc, char *argv[])
{
    InProcessApp::prepareEnvironment();
    QGuiApplication app(argc, argv);
    InProcessApp inProcess;
    if (!inProcess.start())
        return 1;
    const Backend &backend = inProcess.backend();
    AppModel &model = inProcess.model();
    QQuickWindow *window = inProcess.window();

    if (!waitUntil([&] { return model.libraries()->libraries().size() > kOthers && model.libraries()->selectedCode().has_value(); })) {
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
    for (const Library &library : model.libraries()->libraries()) {
        if (library.code != *model.libraries()->selectedCode() && others.size() < kOthers)
            others.append(library);
    }
    auto setFavourites = [&](bool on) {
        for (const Library &library : std::as_const(others)) {
            if (model.libraries()->isFavoriteLibrary(library.code) != on)
                model.libraries()->toggleFavoriteLibrary(library);
        }
    };

    QElapsedTimer clock;
    clock.start();
    FrameWatch watch(window, &clock);
    auto cardShown = [&] {
        if (!model.check()->job())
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
            const QMetaObject::Connection jobMark = QObject::connect(model.check(), &HoldingsCheck::jobChanged, &model, [&] {
                if (jobAt < 0 && model.check()->job())
                    jobAt = clock.nsecsElapsed();
            });
            const qint64 opened = clock.nsecsElapsed();
            model.check()->openBook(*book);
            const std::optional<qint64> painted = watch.wait();
            QObject::disconnect(jobMark);
            if (!painted) {
                note(u"the chosen library's card was not painted"_s);
                return 1;
            }
            const auto &job = model.check()->nearby().job();
            if (!job || job->total != (checkOthers ? kOthers : 0)) {
                note(u"the other libraries were not checked as arranged"_s);
                return 1;
            }
            // Every round ends with the other libraries answered, so that none is left in flight.
            if (!waitUntil([&] { return model.check()->nearby().job() && model.check()->nearby().job()->status == u"done"_s; })) {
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

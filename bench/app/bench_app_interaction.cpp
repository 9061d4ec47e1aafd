// Search and suggestion latency through the real window, in one process: the services of
// src/window/main.cpp, the real QML, real key events to the QQuickWindow, and a real
// lendwise-server child with the sample catalogue. Offscreen unless QT_QPA_PLATFORM says
// otherwise.
//
//   search       Return pressed in the field holding "活着" → the first frameSwapped of a frame
//                whose scene graph was synchronised with the first result row present, visible
//                and inside the window; minus the median round-trip of the same search sent
//                directly with the Backend client. The same for "的", a full page of results.
//                Each search comes after one for the other query, as a reader's next search
//                does: the rows the page built and kept are given other books.
//   suggestions  the last keystroke of "hz" → the same for the first suggestion row; minus
//                Timing::suggestionDebounce and the median round-trip of the same request.
//                The debounce is a coarse QTimer, which fires up to 5 % early or late; a timer
//                of that kind started with the keystroke gives a second figure without that.
//
// Beside them, where the time goes: the Return key's synchronous handling, and the moment the
// model announces the answer (booksChanged / suggestionsChanged).
//
// One unmeasured round of each first, then kRounds measured; medians. The cover warm-up is
// moved out of the run so that its 100 downloads do not share the measured seconds.
// Prints "figure: NAME = VALUE UNIT" lines; exits non-zero only when it could not measure.

#include "model/app_model.h"
#include "server/backend.h"
#include "window/qml_plugins.h"

#include "bench_in_process.h"
#include "bench_report.h"
#include "bench_window.h"
#include "task_helpers.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace benchapp;

namespace {

constexpr int kRounds = 10;

bool isResultRow(const QQuickItem *item)
{
    // QML types are named after their file: SearchResultRow_QMLTYPE_<n>.
    return std::strncmp(item->metaObject()->className(), "SearchResultRow", 15) == 0;
}

struct Samples
{
    std::vector<double> total;
    std::vector<double> backend;
    std::vector<double> model; // to the model's notification that the answer is in
    std::vector<double> handler; // the key event's own delivery, synchronous on the GUI thread
};

// When `signal` of a model part next fires with `ready()` true, on the shared clock.
template<typename Part, typename Signal>
class ModelMark
{
public:
    ModelMark(Part *model, Signal signal, std::function<bool()> ready, const QElapsedTimer *clock)
    {
        m_connection = QObject::connect(model, signal, model, [this, ready = std::move(ready), clock] {
            if (m_atNs < 0 && ready())
                m_atNs = clock->nsecsElapsed();
        });
    }
    ~ModelMark() { QObject::disconnect(m_connection); }
    qint64 atNs() const { return m_atNs; }

private:
    QMetaObject::Connection m_connection;
    qint64 m_atNs = -1;
};

} // namespace

const char *const benchapp::kName = "bench_app_interaction";

int main(int argc, char *argv[])
{
    InProcessApp::prepareEnvironment();
    QGuiApplication app(argc, argv);
    InProcessApp inProcess;
    if (!inProcess.start())
        return 1;
    const Timing &timing = inProcess.timing();
    const Backend &backend = inProcess.backend();
    AppModel &model = inProcess.model();
    QQuickWindow *window = inProcess.window();

    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        note(u"the main window did not become active"_s);
    if (!waitUntil([&] {
            return !model.libraries()->libraries().isEmpty() && !model.recommendations()->recommendedBooks().isEmpty()
                && !model.recommendations()->loadingRecommendations();
        })) {
        note(u"the home page did not load from the server"_s);
        return 1;
    }
    QQuickItem *field = findNamed(window->contentItem(), u"searchField"_s);
    if (!field) {
        note(u"no search field"_s);
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    FrameWatch watch(window, &clock);
    const QString title = u"活着"_s;
    const QString keys = u"hz"_s;

    // Back to the first screen with an empty, focused field, and nothing left in flight.
    auto home = [&] {
        model.returnHome();
        pause(400);
        field->forceActiveFocus();
        return waitUntil([&] { return field->hasActiveFocus() && model.session()->title().isEmpty() && !model.session()->searching(); });
    };

    // --- Search. The parent of the result rows is found in the unmeasured round, then only
    // its children are looked at during a sync.
    QQuickItem *resultColumn = nullptr;
    auto firstResultRow = [&]() -> QQuickItem * {
        if (model.session()->books().isEmpty())
            return nullptr;
        if (!resultColumn)
            return findItem(window->contentItem(),
                            [&](QQuickItem *item) { return isResultRow(item) && onScreen(item, window); });
        const QList<QQuickItem *> children = resultColumn->childItems();
        for (QQuickItem *child : children) {
            if (isResultRow(child))
                return onScreen(child, window) ? child : nullptr;
        }
        return nullptr;
    };
    // The results of `query` on the page, then home again: the rows the page keeps hold these
    // books when the next search comes.
    auto showResultsOf = [&](const QString &query) {
        model.session()->setTitle(query);
        model.session()->search();
        return waitUntil([&] { return !model.session()->searching() && firstResultRow() != nullptr; }) && home();
    };
    // One search measured kRounds times after an unmeasured one, each after a search for
    // `before`, so that every measured answer gives the rows other books.
    auto measureSearch = [&](const QString &query, const QString &before) {
        Samples search;
        for (int round = 0; round <= kRounds; ++round) {
            if (!home() || !showResultsOf(before))
                break;
            // The title arrives as an input method's commit, the way Chinese is typed.
            QInputMethodEvent commit;
            commit.setCommitString(query);
            QGuiApplication::sendEvent(field, &commit);
            // Typing asks for suggestions; let that settle before Return.
            waitUntil([&] { return !model.session()->suggestions().isEmpty(); }, 2000);
            pause(100);

            QElapsedTimer direct;
            direct.start();
            try {
                run(backend.searchBooks(query));
            } catch (const std::exception &error) {
                note(u"the direct search failed: "_s + QString::fromUtf8(error.what()));
                break;
            }
            const double backendMs = double(direct.nsecsElapsed()) / 1e6;
            pause(50);

            watch.arm([&] { return firstResultRow() != nullptr; });
            const ModelMark booksIn(
                model.session(), &SearchSession::booksChanged, [&] { return !model.session()->books().isEmpty(); }, &clock);
            // The key events are delivered straight to the window, so that the handler's time is
            // its own: QTest::keyClick would also spin the event loop and render frames.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            const qint64 pressed = clock.nsecsElapsed();
            QGuiApplication::sendEvent(window, &press);
            const qint64 handled = clock.nsecsElapsed();
            QGuiApplication::sendEvent(window, &release);
            const std::optional<qint64> painted = watch.wait();
            if (!painted) {
                note(u"no result row was painted after Return"_s);
                break;
            }
            if (round == 0) {
                if (QQuickItem *row = firstResultRow())
                    resultColumn = row->parentItem();
                continue;
            }
            search.total.push_back(double(*painted - pressed) / 1e6);
            search.backend.push_back(backendMs);
            search.model.push_back(double(booksIn.atNs() - pressed) / 1e6);
            search.handler.push_back(double(handled - pressed) / 1e6);
        }
        return search;
    };
    const Samples search = measureSearch(title, u"的"_s);
    // A query with a full page of results (the sample catalogue has 24 titles with 的).
    const Samples searchMany = measureSearch(u"的"_s, title);
    const qsizetype manyRows = model.session()->books().size();

    // --- Suggestions.
    QQuickItem *suggestionColumn = nullptr;
    auto firstSuggestion = [&]() -> QQuickItem * {
        if (model.session()->suggestions().isEmpty())
            return nullptr;
        QQuickItem *row = findNamed(suggestionColumn ? suggestionColumn : window->contentItem(), u"suggestion0"_s);
        return row && onScreen(row, window) ? row : nullptr;
    };
    Samples suggestions;
    std::vector<double> debounceTimer;
    for (int round = 0; round <= kRounds && search.total.size() == std::size_t(kRounds); ++round) {
        if (!home())
            break;
        QElapsedTimer direct;
        direct.start();
        try {
            run(backend.suggestions(keys));
        } catch (const std::exception &error) {
            note(u"the direct suggestion request failed: "_s + QString::fromUtf8(error.what()));
            break;
        }
        const double backendMs = double(direct.nsecsElapsed()) / 1e6;
        pause(50);

        for (qsizetype i = 0; i + 1 < keys.size(); ++i) {
            QTest::keyClick(window, keys.at(i).toLatin1());
            pause(120);
        }
        watch.arm([&] { return firstSuggestion() != nullptr; });
        // A timer of the debounce's kind (a QTimer object's default, coarse) started with the
        // keystroke: when such a timer really fires, which may be 5 % either side.
        QElapsedTimer sinceStart;
        std::optional<double> timerMs;
        QTimer sameKind;
        sameKind.setSingleShot(true);
        QObject::connect(&sameKind, &QTimer::timeout, &app, [&] { timerMs = double(sinceStart.nsecsElapsed()) / 1e6; });
        sinceStart.start();
        sameKind.start(timing.suggestionDebounce);
        const ModelMark suggestionsIn(
            model.session(), &SearchSession::suggestionsChanged, [&] { return !model.session()->suggestions().isEmpty(); }, &clock);
        const qint64 pressed = clock.nsecsElapsed();
        QTest::keyClick(window, keys.back().toLatin1());
        const std::optional<qint64> painted = watch.wait();
        if (!painted) {
            note(u"no suggestion row was painted after the last keystroke"_s);
            break;
        }
        waitUntil([&] { return timerMs.has_value(); }, 2000);
        if (round == 0) {
            if (QQuickItem *row = firstSuggestion())
                suggestionColumn = row->parentItem();
            continue;
        }
        suggestions.total.push_back(double(*painted - pressed) / 1e6);
        suggestions.backend.push_back(backendMs);
        suggestions.model.push_back(double(suggestionsIn.atNs() - pressed) / 1e6);
        if (timerMs)
            debounceTimer.push_back(*timerMs);
    }
    model.returnHome();

    if (search.total.size() != std::size_t(kRounds) || searchMany.total.size() != std::size_t(kRounds)
        || suggestions.total.size() != std::size_t(kRounds)) {
        note(u"could not measure every round"_s);
        return 1;
    }

    samples("search total", search.total);
    samples("search backend", search.backend);
    samples("search to model", search.model);
    samples("search Return handling", search.handler);
    samples("search with many results total", searchMany.total);
    samples("suggestions total", suggestions.total);
    samples("suggestions backend", suggestions.backend);
    samples("suggestions to model", suggestions.model);
    samples("debounce timer", debounceTimer);

    const double searchTotal = median(search.total);
    const double searchBackend = median(search.backend);
    figure("search_return_to_first_row_total", searchTotal, "ms");
    figure("search_backend_round_trip", searchBackend, "ms");
    figure("search_return_key_handling", median(search.handler), "ms");
    figure("search_return_to_model_books", median(search.model), "ms");
    figure("search_return_to_first_row_minus_backend", searchTotal - searchBackend, "ms");
    figure("search_many_result_rows", double(manyRows), "rows");
    figure("search_return_to_first_row_minus_backend_24", median(searchMany.total) - median(searchMany.backend), "ms");

    const double debounce = double(timing.suggestionDebounce.count());
    const double suggestionTotal = median(suggestions.total);
    const double suggestionBackend = median(suggestions.backend);
    figure("suggestions_keystroke_to_list_total", suggestionTotal, "ms");
    figure("suggestions_debounce", debounce, "ms");
    if (!debounceTimer.empty())
        figure("suggestions_debounce_timer_actual", median(debounceTimer), "ms");
    figure("suggestions_backend_round_trip", suggestionBackend, "ms");
    figure("suggestions_keystroke_to_model_suggestions", median(suggestions.model), "ms");
    figure("suggestions_keystroke_to_list_minus_debounce_and_backend", suggestionTotal - debounce - suggestionBackend,
           "ms");
    // The same with each round's own debounce as a timer of its kind fired in that round: the
    // coarse timer lands 5 % early or late, which the nominal figure above takes as the view's.
    if (debounceTimer.size() == suggestions.total.size()) {
        std::vector<double> afterTimer;
        for (std::size_t i = 0; i < debounceTimer.size(); ++i)
            afterTimer.push_back(suggestions.total[i] - debounceTimer[i]);
        figure("suggestions_keystroke_to_list_minus_fired_debounce_and_backend", median(afterTimer) - suggestionBackend,
               "ms");
    }
    return 0;
}

/*
 * Exercises the check of a book in other libraries through the whole model, together with the
 * functions that pick those libraries and count their outcomes. ready() stores the settings,
 * starts the model and waits for the library list; openBook() then sets off the chosen library's
 * request and the nearby ones. ScriptedLibraries answers by library code and records arrivals,
 * priorities and requests in flight, which the tests compare with the published jobs. It has to be
 * installed before ready(), since that already requests the list.
 */
#include "model_fixture.h"

#include "model/nearby_check.h"
#include "model/settings_keys.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const Book kBook = makeBook(u"douban:1"_s, u"活着"_s, u"9787506365437"_s, u"作家出版社"_s, u"2012-8"_s);
// The different title is what counts: the scripted server sends a total of 7 for this book and 5
// for kBook.
const Book kOtherBook = makeBook(u"douban:2"_s, u"兄弟"_s, u"9787506340000"_s, u"作家出版社"_s, u"2005-8"_s);

// Ten libraries L0…L9; L0 is the chosen one.
QList<Library> tenLibraries()
{
    QList<Library> out;
    // Index and number agree, so tenLibraries().at(2) is L2; the test that changes the library
    // relies on it.
    for (int i = 0; i < 10; ++i)
        out.append({u"L%1"_s.arg(i), u"第%1图书馆"_s.arg(i)});
    return out;
}

QJsonObject bodyOf(const RecordedRequest &request)
{
    // A body that is not a JSON object gives an empty object, and codeOf() then returns an empty
    // string.
    return QJsonDocument::fromJson(request.body).object();
}

QString codeOf(const RecordedRequest &request)
{
    return bodyOf(request).value(u"code"_s).toString();
}

// How one library answers: after `delay`, with an outcome, or failing `failures` times first.
struct Script
{
    // In milliseconds; it applies to failing replies too.
    int delay = 0;
    QString status = u"ok"_s;
    std::optional<bool> available = true;
    // With 1 the first request gets a 502 and its retry succeeds; with 2 the request and its retry
    // both fail.
    int failures = 0;
};

Script script(int delay, const QString &status = u"ok"_s, std::optional<bool> available = true, int failures = 0)
{
    return Script{delay, status, available, failures};
}

// A server that answers each library by its script (default: at once, one copy available) and
// writes the book's title into the result's total, so that a test can tell books apart.
class ScriptedLibraries
{
public:
    // The handlers capture this and the fixture is held by reference, so the object must stay in
    // place while the model is running.
    explicit ScriptedLibraries(ModelFixture &f)
        : m_f(f)
    {
        clock.start();
        f.server.on(u"/api/libraries"_s, CannedReply::json(librariesBody(tenLibraries())));
        f.server.on(u"/api/book_page"_s, [this](const RecordedRequest &r) { return answer(r); });
        // Finishing is seen on the client's side, so a request counts as in flight from its
        // arrival at the server until its reply is complete at the client.
        QObject::connect(&f.manager, &QNetworkAccessManager::finished, &f.manager, [this](QNetworkReply *reply) {
            if (reply->request().priority() == QNetworkRequest::LowPriority)
                ++m_lowFinished;
            if (reply->url().path() == u"/api/book_page"_s)
                bookPagePriorities.append(reply->request().priority());
        });
    }

    // Keyed by library code and read when a request arrives: changing an entry affects later
    // requests, not replies already on their way. A code without an entry gets the default Script.
    QHash<QString, Script> scripts;
    int maxLowInFlight = 0;
    QElapsedTimer clock;
    QList<qint64> lowArrivals; // ms on `clock`
    QList<QNetworkRequest::Priority> bookPagePriorities; // of every finished book-page request
    // The chosen library answers only once this many other libraries have asked.
    int chosenWaitsFor = 0;

    // Counts over the whole life of the server and for all books together, so a second check of
    // the same library continues the count of the first.
    int attempts(const QString &code) const
    {
        int n = 0;
        for (const RecordedRequest &r : m_f.server.requestsTo(u"/api/book_page"_s))
            n += codeOf(r) == code ? 1 : 0;
        return n;
    }

private:
    CannedReply answer(const RecordedRequest &r)
    {
        const QString code = codeOf(r);
        const QString title = bodyOf(r).value(u"title"_s).toString();
        if (code != u"L0"_s) {
            lowArrivals.append(clock.elapsed());
            ++m_lowArrived;
            // Arrived minus finished is the number in flight now, and the peak is kept. A fourth
            // arrival after one reply has finished gives 4 - 1 = 3.
            maxLowInFlight = std::max(maxLowInFlight, m_lowArrived - m_lowFinished);
            // Enough others have asked, so the held reply of L0 may go. exchange() empties the
            // member, so it is sent only once, and the zero timer sends it after this handler has
            // returned.
            if (m_heldChosen && lowArrivals.size() >= chosenWaitsFor)
                QTimer::singleShot(0, std::exchange(m_heldChosen, {}));
        }
        const Script scripted = scripts.value(code);
        CannedReply reply;
        // Relies on the current request being recorded already: with failures at 0 the first
        // request counts as 1, and 1 <= 0 is false, so it succeeds. With failures at 1 only the
        // first request fails.
        if (attempts(code) <= scripted.failures) {
            reply = CannedReply::json(errorBody(u"馆方接口超时"_s), 502);
        } else {
            const int total = title == kBook.title ? 5 : 7;
            // Rebuilds the name tenLibraries() gives: L2 loses its letter and becomes 第2图书馆.
            const QString name = u"第%1图书馆"_s.arg(code.mid(1));
            reply = CannedReply::json(
                bookPageBody(kBook, libraryResult(code, name, scripted.status, scripted.available, total, 2)));
        }
        reply.delay = std::chrono::milliseconds(scripted.delay);
        // Holds the reply back by keeping its send function. If enough others have asked by now,
        // no later arrival is needed to release it, so it goes out in the normal way.
        if (code == u"L0"_s && lowArrivals.size() < chosenWaitsFor)
            reply.deferred = [this](std::function<void()> send) { m_heldChosen = std::move(send); };
        return reply;
    }

    ModelFixture &m_f;
    int m_lowArrived = 0;
    int m_lowFinished = 0;
    std::function<void()> m_heldChosen;
};

QStringList codesOf(const QList<LibraryResult> &results)
{
    // List order and duplicates are kept, so comparing codes also checks the order.
    QStringList out;
    for (const LibraryResult &r : results)
        out.append(r.code);
    return out;
}

QStringList codesOf(const QList<Library> &libraries)
{
    QStringList out;
    for (const Library &l : libraries)
        out.append(l.code);
    return out;
}

} // namespace

class ModelNearbyTest : public QObject
{
    Q_OBJECT

private:
    // A model with L0 chosen, the given favourites and recents, and the library list in.
    static AppModel &ready(ModelFixture &f, const QStringList &favorites, const QStringList &recents)
    {
        // The settings go in before start(), so that the model comes up with them.
        f.settings->setString(SettingsKeys::selectedCode, u"L0"_s);
        f.settings->setStringArray(SettingsKeys::favoriteLibraryCodes, favorites);
        f.settings->setStringArray(SettingsKeys::recentLibraryCodes, recents);
        AppModel &m = f.start();
        // Runs the event loop until the list is in. A timeout only warns, because the QVERIFY
        // macros return without a value and cannot be used in a function that returns a reference.
        if (!QTest::qWaitFor([&] { return !m.libraries()->libraries().isEmpty(); }, 20000))
            qWarning("the library list did not arrive");
        return m;
    }

    // No job yet counts as not finished, so this can be polled from the moment a book is opened.
    static bool finished(const AppModel &m) { return m.check()->nearby().job() && m.check()->nearby().job()->status == u"done"_s; }

private Q_SLOTS:
    void chooseLibraries_data()
    {
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<QStringList>("recents");
        QTest::addColumn<QStringList>("expected");

        QTest::addRow("none") << QStringList() << QStringList() << QStringList();
        QTest::addRow("only the chosen one") << QStringList{u"L0"_s} << QStringList{u"L0"_s} << QStringList();
        // Favourites by recency, then by name; then the other recents, most recent first.
        QTest::addRow("favourites then recents")
            << QStringList{u"L5"_s, u"L3"_s, u"L7"_s} << QStringList{u"L0"_s, u"L2"_s, u"L7"_s, u"L5"_s}
            << QStringList{u"L7"_s, u"L5"_s, u"L3"_s, u"L2"_s};
        QTest::addRow("a favourite that is recent too is taken once")
            << QStringList{u"L2"_s} << QStringList{u"L2"_s, u"L4"_s} << QStringList{u"L2"_s, u"L4"_s};
        QTest::addRow("codes the server does not list are left out")
            << QStringList{u"GONE"_s, u"L1"_s} << QStringList{u"OLD"_s, u"L2"_s} << QStringList{u"L1"_s, u"L2"_s};
        // Seven favourites leave one of the eight places. L9, the most recent, takes it; L8 finds
        // no room, and L0 is left out as the chosen library.
        QTest::addRow("at most eight, favourites first")
            << QStringList{u"L1"_s, u"L2"_s, u"L3"_s, u"L4"_s, u"L5"_s, u"L6"_s, u"L7"_s}
            << QStringList{u"L9"_s, u"L8"_s, u"L0"_s}
            << QStringList{u"L1"_s, u"L2"_s, u"L3"_s, u"L4"_s, u"L5"_s, u"L6"_s, u"L7"_s, u"L9"_s};
        QTest::addRow("nine favourites: the ninth by name is dropped")
            << QStringList{u"L1"_s, u"L2"_s, u"L3"_s, u"L4"_s, u"L5"_s, u"L6"_s, u"L7"_s, u"L8"_s, u"L9"_s}
            << QStringList() << QStringList{u"L1"_s, u"L2"_s, u"L3"_s, u"L4"_s, u"L5"_s, u"L6"_s, u"L7"_s, u"L8"_s};
    }

    void chooseLibraries()
    {
        QFETCH(QStringList, favorites);
        QFETCH(QStringList, recents);
        QFETCH(QStringList, expected);
        // The favourites go in as a set, so their order in the data rows means nothing: the
        // expected order can come only from the recents and the names.
        const QList<Library> chosen = NearbyCheck::chooseLibraries(
            tenLibraries(), QSet<QString>(favorites.begin(), favorites.end()), recents, u"L0"_s);
        QCOMPARE(codesOf(chosen), expected);
    }

    void favouritesOrderByCodePoint()
    {
        // U+FF21 sorts before U+20000 by code point, though not by UTF-16 unit.
        const QList<Library> libraries{{u"A"_s, u"𠀀图书馆"_s}, {u"B"_s, u"Ａ图书馆"_s}, {u"C"_s, u"乙图书馆"_s}};
        // The names begin with U+20000, U+FF21 and U+4E59. In UTF-16 the first is stored as a
        // surrogate pair starting with 0xD840, which is below 0xFF21, so comparing units would
        // give C, A, B. By code point the order is C, B, A.
        const QList<Library> chosen = NearbyCheck::chooseLibraries(libraries, {u"A"_s, u"B"_s, u"C"_s}, {}, u"X"_s);
        QCOMPARE(codesOf(chosen), (QStringList{u"C"_s, u"B"_s, u"A"_s}));
    }

    void countOutcomes()
    {
        const auto result = [](const QString &status, std::optional<bool> available, std::optional<QString> error) {
            LibraryResult r;
            r.status = status;
            r.available = available;
            r.error = error;
            return r;
        };
        const JobStats stats = NearbyCheck::countOutcomes({
            result(u"ok"_s, true, {}),
            result(u"ok"_s, false, {}),
            result(u"ok"_s, std::nullopt, {}),
            result(u"nobook"_s, std::nullopt, {}),
            result(u"error"_s, std::nullopt, {}),
            result(u"timeout"_s, std::nullopt, u"馆方接口超时"_s),
            result(u"pending"_s, std::nullopt, u""_s),
        });
        // The first number counts all seven results, and the other five add up to it again: 1 + 2
        // + 1 + 1 + 2. The two ok results that are not available, one false and one unknown, need
        // not mean the same to a reader, so the inputs keep them apart.
        QCOMPARE(stats, (JobStats{7, 1, 2, 1, 1, 2}));
    }

    // Results come in as they arrive; counts, done and status follow them.
    void resultsArriveInTheirOwnOrder()
    {
        ModelFixture f;
        ScriptedLibraries server(f);
        // The delays of 300, 30 and 150 ms make the answers arrive as L2, L3, L1, while the
        // libraries are listed as L1, L2, L3.
        server.scripts[u"L1"_s] = script(300, u"ok"_s, true);
        server.scripts[u"L2"_s] = script(30, u"nobook"_s, std::nullopt);
        server.scripts[u"L3"_s] = script(150, u"ok"_s, false);
        AppModel &m = ready(f, {u"L1"_s, u"L2"_s, u"L3"_s}, {});
        // Every published state of the job, in order.
        QList<JobStatus> published;
        // Copies the job at each signal, because the next arrival changes what job() returns.
        connect(m.check(), &HoldingsCheck::nearbyJobChanged, this, [&] {
            if (m.check()->nearby().job())
                published.append(*m.check()->nearby().job());
        });

        m.check()->openBook(kBook);
        QTRY_VERIFY(finished(m));
        QCOMPARE(codesOf(m.check()->nearby().libraries()), (QStringList{u"L1"_s, u"L2"_s, u"L3"_s}));
        // Once when it starts, then once per arrival.
        QCOMPARE(published.size(), 4);
        // The last arrival and the change to done come in one publication; a separate signal for
        // the end would make five states.
        const QStringList statuses{u"running"_s, u"running"_s, u"running"_s, u"done"_s};
        // L2 has no such book and raises the fifth count, L3 holds it with no copy available and
        // raises the third, and L1 has a copy available and raises the second.
        const QList<JobStats> stats{{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 1, 0, 1, 0}, {3, 1, 1, 0, 1, 0}};
        for (qsizetype i = 0; i < published.size(); ++i) {
            QCOMPARE(published.at(i).total, 3);
            QCOMPARE(published.at(i).done, i);
            QCOMPARE(published.at(i).results.size(), i);
            QCOMPARE(published.at(i).status, statuses.at(i));
            QCOMPARE(*published.at(i).stats, stats.at(i));
            // One id for the whole run; a new id would mean a new check.
            QCOMPARE(published.at(i).id, published.first().id);
        }
        const JobStatus job = published.last();
        QCOMPARE(codesOf(job.results), (QStringList{u"L2"_s, u"L3"_s, u"L1"_s}));
        QCOMPARE(job.results.at(2).copiesTotal, 5);
        // The chosen library's own job keeps its meaning.
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(m.check()->job()->total, 1);
        QCOMPARE(m.check()->job()->results.at(0).code, u"L0"_s);
    }

    // Each library has one retry of its own; twice failed is an error, never "not held".
    void eachLibraryRetriesOnce()
    {
        ModelFixture f;
        ScriptedLibraries server(f);
        // L1 fails once and recovers on its retry, L2 uses up its retry and fails, and L3 needs
        // none.
        server.scripts[u"L1"_s] = script(0, u"ok"_s, true, 1);
        server.scripts[u"L2"_s] = script(0, u"ok"_s, true, 2);
        server.scripts[u"L3"_s] = script(0, u"ok"_s, false, 0);
        AppModel &m = ready(f, {u"L1"_s, u"L2"_s, u"L3"_s}, {});
        m.check()->openBook(kBook);
        QTRY_VERIFY(finished(m));
        // Waits three retry pauses beyond the end, so that a third attempt, if one were made,
        // would show in the counts below.
        QTest::qWait(int(f.timing.queryRetry.count()) * 3);

        QCOMPARE(server.attempts(u"L1"_s), 2);
        QCOMPARE(server.attempts(u"L2"_s), 2);
        QCOMPARE(server.attempts(u"L3"_s), 1);
        const JobStatus job = *m.check()->nearby().job();
        QCOMPARE(*job.stats, (JobStats{3, 1, 1, 0, 0, 1}));
        // Results stand in order of arrival, so L2 has to be looked up by its code.
        const auto failed = std::find_if(job.results.begin(), job.results.end(),
                                         [](const LibraryResult &r) { return r.code == u"L2"_s; });
        QVERIFY(failed != job.results.end());
        QCOMPARE(failed->status, u"error"_s);
        // The 502 was built from a reason alone, so the name has to come from the library that was
        // asked.
        QCOMPARE(failed->name, u"第2图书馆"_s);
        QCOMPARE(failed->error, std::optional<QString>(u"馆方接口超时"_s));
        // The failures of other libraries never reach the chosen library's state.
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(m.errorMessage(), std::nullopt);
    }

    // Eight libraries, three at a time, all below the chosen library's priority; the body is
    // the chosen library's with another code.
    void threeInFlightAtLowerPriority()
    {
        ModelFixture f;
        ScriptedLibraries server(f);
        // With 150 ms for each answer the requests overlap, which is what makes the limit visible;
        // L0 has no script and answers at once.
        for (int i = 1; i < 10; ++i)
            server.scripts[u"L%1"_s.arg(i)] = script(150);
        AppModel &m = ready(f, {u"L1"_s, u"L2"_s, u"L3"_s, u"L4"_s, u"L5"_s, u"L6"_s, u"L7"_s, u"L8"_s, u"L9"_s}, {});
        m.check()->openBook(kBook);
        QTRY_VERIFY_WITH_TIMEOUT(finished(m), 10000);

        QCOMPARE(m.check()->nearby().job()->total, 8);
        // An exact match: more than three breaks the limit, and fewer means the libraries were not
        // asked side by side.
        QCOMPARE(server.maxLowInFlight, 3);
        const QList<RecordedRequest> requests = f.server.requestsTo(u"/api/book_page"_s);
        // Eight others and the chosen one, with no retry among them.
        QCOMPARE(requests.size(), 9);
        QCOMPARE(codeOf(requests.at(0)), u"L0"_s);
        // L9 is the ninth favourite by name, and only eight are taken.
        QCOMPARE(server.attempts(u"L9"_s), 0);
        QCOMPARE(server.bookPagePriorities.count(QNetworkRequest::NormalPriority), 1);
        QCOMPARE(server.bookPagePriorities.count(QNetworkRequest::LowPriority), 8);
        for (const RecordedRequest &r : requests) {
            const QJsonObject body = bodyOf(r);
            // QJsonObject returns its keys sorted, so this compares the exact set of fields,
            // whatever order they were written in.
            QCOMPARE(body.keys(), (QStringList{u"client"_s, u"code"_s, u"isbn"_s, u"title"_s}));
            QCOMPARE(body.value(u"isbn"_s).toString(), kBook.isbn);
            QCOMPARE(body.value(u"client"_s).toString(), u"macos-app"_s);
        }
    }

    // The chosen library's answer is published as soon as it comes, whatever the others do.
    void chosenLibraryDoesNotWait()
    {
        ModelFixture f;
        ScriptedLibraries server(f);
        server.scripts[u"L0"_s] = script(20);
        server.scripts[u"L1"_s] = script(600);
        // L2 fails first, so it needs 600 ms twice with the retry pause between, and the nearby
        // check goes on long after L0 has answered.
        server.scripts[u"L2"_s] = script(600, u"ok"_s, true, 1);
        AppModel &m = ready(f, {u"L1"_s, u"L2"_s}, {});
        m.check()->openBook(kBook);
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(m.check()->nearby().job()->status, u"running"_s);
        // Neither of the others can have answered yet, as each reply takes 600 ms.
        QCOMPARE(m.check()->nearby().job()->done, 0);
        QTRY_VERIFY_WITH_TIMEOUT(finished(m), 5000);
    }

    // The other libraries leave once the chosen library has answered, or when the hold is over.
    void othersWaitForTheChosenLibrary_data()
    {
        QTest::addColumn<int>("chosenDelay");
        QTest::addColumn<int>("hold");
        QTest::addColumn<bool>("othersFirst");
        // A hold far longer than the test: only the chosen library's answer lets the others go.
        QTest::addRow("until it answers") << 250 << 600000 << false;
        // The chosen library answers only after the others have asked: they must not wait for it.
        QTest::addRow("no longer than the hold") << 0 << 100 << true;
    }

    void othersWaitForTheChosenLibrary()
    {
        QFETCH(int, chosenDelay);
        QFETCH(int, hold);
        QFETCH(bool, othersFirst);
        Timing timing = fastTiming();
        timing.nearbyHold = Timing::ms(hold);
        ModelFixture f(nullptr, timing);
        ScriptedLibraries server(f);
        server.scripts[u"L0"_s] = script(chosenDelay);
        // L0 stays silent until both others have asked. If they in turn waited for L0 without
        // limit, neither side would move and the check would never finish.
        server.chosenWaitsFor = othersFirst ? 2 : 0;
        AppModel &m = ready(f, {u"L1"_s, u"L2"_s}, {});
        qint64 chosenAt = -1;
        qsizetype arrivedBeforeChosen = -1; // by order, which a millisecond clock cannot tell
        connect(m.check(), &HoldingsCheck::jobChanged, this, [&] {
            // Only the first publication of the chosen library's job counts; -1 means it has not
            // come.
            if (m.check()->job() && chosenAt < 0) {
                chosenAt = server.clock.elapsed();
                arrivedBeforeChosen = server.lowArrivals.size();
            }
        });
        // Taken before openBook(), so the hold cannot have begun any earlier than this.
        const qint64 opened = server.clock.elapsed();
        m.check()->openBook(kBook);
        // During the hold there is no nearby job at all, not one that is running with nothing
        // done.
        QCOMPARE(m.check()->nearby().job(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(finished(m) && m.check()->job(), 30000);
        QCOMPARE(server.lowArrivals.size(), 2);
        if (othersFirst) {
            QVERIFY(server.lowArrivals.first() >= opened + hold);
            QCOMPARE(arrivedBeforeChosen, 2);
        } else {
            // Both moments may fall in the same millisecond, hence >=; the count below settles the
            // order.
            QVERIFY(server.lowArrivals.first() >= chosenAt);
            QCOMPARE(arrivedBeforeChosen, 0);
        }
    }

    void endsWhenTheBookOrLibraryChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addRow("another book") << u"book"_s;
        QTest::addRow("another library") << u"library"_s;
        QTest::addRow("a book that cannot be queried") << u"no isbn"_s;
        QTest::addRow("home") << u"home"_s;
    }

    void endsWhenTheBookOrLibraryChanges()
    {
        QFETCH(QString, change);
        ModelFixture f;
        ScriptedLibraries server(f);
        // Slow enough that the three answers are still under way when the change is made.
        for (const QString &code : {u"L1"_s, u"L2"_s, u"L3"_s})
            server.scripts[code] = script(250);
        AppModel &m = ready(f, {u"L1"_s, u"L2"_s, u"L3"_s}, {});
        m.check()->openBook(kBook);
        QTRY_VERIFY(m.check()->nearby().job());
        const QString firstJob = m.check()->nearby().job()->id;
        // L0 and the three others: every request of the first check must be out before the change,
        // or there would be no late answers to drop.
        QTRY_COMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 4);
        // The replies already under way keep their 250 ms, while requests made from here on are
        // answered after 20 ms.
        for (const QString &code : {u"L1"_s, u"L2"_s, u"L3"_s})
            server.scripts[code] = script(20);

        QStringList expected;
        if (change == u"book"_s) {
            m.check()->openBook(kOtherBook);
            expected = QStringList{u"L1"_s, u"L2"_s, u"L3"_s};
        } else if (change == u"library"_s) {
            m.libraries()->selectLibrary(tenLibraries().at(2));
            // L2 is the chosen one now, and so not among the others.
            expected = QStringList{u"L1"_s, u"L3"_s};
        } else if (change == u"no isbn"_s) {
            // Without an ISBN the book cannot be queried, so expected stays empty, as it does for
            // the way home.
            m.check()->openBook(makeBook(u"douban:3"_s, u"无号之书"_s));
        } else {
            m.returnHome();
        }

        if (expected.isEmpty()) {
            // Checked without waiting: the old job has to be gone as soon as the call returns.
            QCOMPARE(m.check()->nearby().job(), std::nullopt);
            QCOMPARE(m.check()->nearbyJobValue(), QVariant());
        } else {
            // The new id is awaited first, so that the job examined below is certainly not the one
            // from before the change.
            QTRY_VERIFY(m.check()->nearby().job() && m.check()->nearby().job()->id != firstJob);
            QCOMPARE(codesOf(m.check()->nearby().libraries()), expected);
            QTRY_VERIFY(finished(m));
        }
        // Long enough for the first check's answers, had they not been dropped.
        QTest::qWait(400);
        if (expected.isEmpty()) {
            QCOMPARE(m.check()->nearby().job(), std::nullopt);
            return;
        }
        const JobStatus job = *m.check()->nearby().job();
        QCOMPARE(job.done, expected.size());
        QCOMPARE(job.results.size(), expected.size());
        // Equal delays leave the order of arrival open, so both lists are sorted before they are
        // compared.
        QStringList arrived = codesOf(job.results);
        arrived.sort();
        expected.sort();
        QCOMPARE(arrived, expected);
        // A total of 7 shows that the answers belong to the other book; a late answer from the
        // first check would bring a 5. After a change of library the book is the same and the
        // total stays 5.
        const qint64 total = change == u"book"_s ? 7 : 5;
        for (const LibraryResult &r : job.results)
            QCOMPARE(r.copiesTotal, total);
    }

    void noOtherLibraryFinishesEmpty()
    {
        ModelFixture f;
        ScriptedLibraries server(f);
        // L0 is favourite, recent and chosen at once, and the chosen library is left out, so
        // nobody else remains to be asked.
        AppModel &m = ready(f, {u"L0"_s}, {u"L0"_s});
        m.check()->openBook(kBook);
        QTRY_VERIFY(m.check()->nearby().job());
        // With nothing to ask, the job is published as done with a total of 0 instead of staying
        // absent or running.
        QCOMPARE(m.check()->nearby().job()->status, u"done"_s);
        QCOMPARE(m.check()->nearby().job()->total, 0);
        QVERIFY(m.check()->nearby().job()->results.isEmpty());
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 1);
    }
};

QTEST_GUILESS_MAIN(ModelNearbyTest)
#include "tst_model_nearby.moc"

/*
 * Tests the recommendation page, its timed refresh and the cover warm-up against a loopback server
 * that serves numbered books by limit and offset. The evidence is mostly what the server recorded:
 * page loads ask for 5 books and the warm-up for 50, so the limit tells the two apart and the
 * offsets show the paging. Loops that normally run at long intervals are given short ones in the
 * tests that need them, before the model starts. The last test restarts the model in one fixture
 * to see which answers outlive it.
 */
#include "model_fixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A server whose recommendation pool holds `size` books; covers point back at the server.
LoopbackServer::Handler pool(const QUrl &base, int size, int delay = 0, bool withCovers = false)
{
    // Captures by value, since the handler is called long after pool() has returned. With 12
    // books, offset 10 and limit 5 give books 10 and 11, and offset 15 gives an empty page. Book 7
    // gets the number 9780000000007.
    return [=](const RecordedRequest &r) {
        const int limit = r.query.queryItemValue(u"limit"_s).toInt();
        const int offset = r.query.queryItemValue(u"offset"_s).toInt();
        QList<QString> isbns;
        for (int i = offset; i < std::min(size, offset + limit); ++i)
            isbns.append(u"97800000%1"_s.arg(i, 5, 10, QChar(u'0')));
        CannedReply reply = CannedReply::json(recommendationsBody(isbns, withCovers ? base : QUrl()));
        reply.delay = std::chrono::milliseconds(delay);
        return reply;
    };
}

// The default limit picks out the page loads; passing 50 picks out the warm-up. Requests with any
// other limit are left out.
QList<int> offsetsAsked(const LoopbackServer &server, int limit = 5)
{
    QList<int> offsets;
    for (const RecordedRequest &r : server.requestsTo(u"/api/recommendations"_s))
        if (r.query.queryItemValue(u"limit"_s).toInt() == limit)
            offsets.append(r.query.queryItemValue(u"offset"_s).toInt());
    return offsets;
}

// Counts requests, not distinct covers, so a cover fetched twice would show up as one too many.
int coverRequests(const LoopbackServer &server)
{
    return int(std::count_if(server.requests().cbegin(), server.requests().cend(),
                             [](const RecordedRequest &r) { return r.path.startsWith(u"/covers/"_s); }));
}

// A cover file last written 100 days ago: expired.
QString plantExpiredCover(const QString &directory)
{
    // Opening a file for writing does not create missing directories, and the cache directory may
    // not exist before the model has run.
    QDir().mkpath(directory);
    const QString path = directory + u"/isbn-0000.cover"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("old");
    file.flush(); // a later flush would stamp the file with the current time again
    // QFile can set the time only while the file is open, so this comes before close().
    file.setFileTime(QDateTime::currentDateTime().addDays(-100), QFileDevice::FileModificationTime);
    file.close();
    return path;
}

} // namespace

class ModelRecommendationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesCycleThroughThePool()
    {
        ModelFixture f;
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 100));
        AppModel &m = f.start();
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        QCOMPARE(m.recommendations()->recommendedBooks().size(), 5);
        for (int press = 0; press < 20; ++press) {
            m.recommendations()->loadRecommendations(true);
            // The flag goes up inside the call, so the wait that follows cannot pass on the state
            // left by the previous load.
            QVERIFY(m.recommendations()->loadingRecommendations());
            QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        }
        // The start asks for 0 and the presses for 5, 10 and so on up to 95. The twentieth gives
        // 100 % 100 = 0, so the model wraps round without trying offset 100.
        QList<int> expected{0};
        for (int i = 1; i <= 20; ++i)
            expected.append((i * 5) % 100);
        QCOMPARE(offsetsAsked(f.server), expected);
        QCOMPARE(m.recommendations()->recommendedBooks().first().isbn, u"9780000000000"_s);
    }

    void pressWhileLoadingIsDropped()
    {
        ModelFixture f;
        // The delay of 150 ms keeps the first load open while the two presses are made.
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 100, 150));
        AppModel &m = f.start();
        QVERIFY(m.recommendations()->loadingRecommendations());
        m.recommendations()->loadRecommendations(true);
        m.recommendations()->loadRecommendations(true);
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        m.recommendations()->loadRecommendations(true);
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        // The dropped presses are not queued either: only the press made after the load has ended
        // asks for the second page.
        QCOMPARE(offsetsAsked(f.server), QList<int>({0, 5}));
    }

    void aShrunkPoolStartsOver()
    {
        ModelFixture f;
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 12));
        AppModel &m = f.start();
        QList<qsizetype> sizes;
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        sizes.append(m.recommendations()->recommendedBooks().size());
        for (int press = 0; press < 3; ++press) {
            m.recommendations()->loadRecommendations(true);
            QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
            sizes.append(m.recommendations()->recommendedBooks().size());
        }
        // Twelve books give pages of 5, 5 and 2. The third press finds nothing at offset 15 and
        // asks again at 0 within the same load, hence five requests for four pages.
        QCOMPARE(sizes, QList<qsizetype>({5, 5, 2, 5}));
        QCOMPARE(offsetsAsked(f.server), QList<int>({0, 5, 10, 15, 0}));
        QCOMPARE(m.recommendations()->recommendedBooks().first().isbn, u"9780000000000"_s);
        m.recommendations()->loadRecommendations(true); // the offset was reset: the next page is the second
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        QCOMPARE(offsetsAsked(f.server).last(), 5);
    }

    void emptyPoolEmptiesThePage()
    {
        ModelFixture f;
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 5));
        AppModel &m = f.start();
        QTRY_COMPARE(m.recommendations()->recommendedBooks().size(), 5);
        // The pool runs dry after the first page. The press tries offset 5, then 0, and stops
        // there even though both are empty, so an empty pool cannot cause an endless loop.
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 0));
        m.recommendations()->loadRecommendations(true);
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        QVERIFY(m.recommendations()->recommendedBooks().isEmpty());
        QCOMPARE(offsetsAsked(f.server), QList<int>({0, 5, 0}));
    }

    void failureKeepsThePageSilently()
    {
        ModelFixture f;
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 100));
        AppModel &m = f.start();
        QTRY_COMPARE(m.recommendations()->recommendedBooks().size(), 5);
        const QList<Book> shown = m.recommendations()->recommendedBooks();
        f.server.on(u"/api/recommendations"_s, CannedReply::json(errorBody(u"推荐服务不可用"_s), 500));
        // Created once the page is shown, so a count of zero means the failure did not even
        // announce the same list again.
        QSignalSpy books(m.recommendations(), &Recommendations::recommendedBooksChanged);
        m.recommendations()->loadRecommendations(true);
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        QCOMPARE(m.recommendations()->recommendedBooks(), shown);
        QCOMPARE(books.size(), 0);
        QCOMPARE(m.errorMessage(), std::nullopt);
    }

    void returnHomeLoadsOnlyAnEmptyPage()
    {
        ModelFixture f;
        // The first load fails, which leaves the page empty for returnHome() to fill.
        f.server.on(u"/api/recommendations"_s, CannedReply::json(errorBody(u"暂不可用"_s), 500));
        AppModel &m = f.start();
        QTRY_COMPARE(f.finished(u"/api/recommendations"_s), 1);
        QVERIFY(m.recommendations()->recommendedBooks().isEmpty());

        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 100));
        m.returnHome();
        QTRY_COMPARE(m.recommendations()->recommendedBooks().size(), 5);
        // A filled page is left alone. The other 0 in the list below is the repeat after the
        // failure, which did not move the offset on.
        m.returnHome();
        QTest::qWait(100);
        QCOMPARE(offsetsAsked(f.server), QList<int>({0, 0}));
    }

    void autoRefreshAdvancesOnItsOwnBeat()
    {
        Timing timing = fastTiming();
        timing.recommendationRefresh = Timing::ms(250);
        ModelFixture f(nullptr, timing);
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 100));
        AppModel &m = f.start();
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        m.recommendations()->loadRecommendations(true); // a press does not restart the period
        // The start and the press account for offsets 0 and 5; the refresh adds 10 and 15 after
        // about 250 and 500 ms, well within the limit.
        QTRY_COMPARE_WITH_TIMEOUT(offsetsAsked(f.server).size(), 4, 2000);
        QCOMPARE(offsetsAsked(f.server), QList<int>({0, 5, 10, 15}));
    }

    void loopsEndOnceTheModelIsGone()
    {
        Timing timing = fastTiming();
        // With both loops due every 150 ms or so, the 500 ms wait below spans several beats in
        // which a surviving timer would send a request.
        timing.recommendationRefresh = Timing::ms(150);
        timing.coverWarmupFirst = Timing::ms(150);
        ModelFixture f(nullptr, timing);
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 100));
        AppModel &m = f.start();
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        // The server outlives the model, so late requests would still be counted. The reference to
        // the model must not be used from here on.
        f.stop();
        const qsizetype before = f.server.requestsTo(u"/api/recommendations"_s).size();
        QTest::qWait(500);
        QCOMPARE(f.server.requestsTo(u"/api/recommendations"_s).size(), before);
    }

    void pagePrefetchesItsCovers()
    {
        ModelFixture f;
        f.server.on(u"/api/recommendations"_s, pool(f.server.baseUrl(), 100, 0, true));
        // Planted before the model starts, so that it is already there when the covers are fetched
        // and old files are cleared out.
        const QString expired = plantExpiredCover(f.covers->cacheDirectory());
        QVERIFY(QFile::exists(expired));
        AppModel &m = f.start();
        QTRY_COMPARE(m.recommendations()->recommendedBooks().size(), 5);
        QTRY_COMPARE(coverRequests(f.server), 5);
        QTRY_VERIFY(!QFile::exists(expired));
    }

    void warmUpFetchesTwoPagesAndTheirCovers()
    {
        Timing timing = fastTiming();
        timing.coverWarmupFirst = Timing::ms(100);
        ModelFixture f(nullptr, timing);
        // The page of five has no covers; the two warm-up pages of fifty (60 books) have.
        const auto withCovers = pool(f.server.baseUrl(), 60, 0, true);
        const auto plain = pool(f.server.baseUrl(), 60);
        // Only the warm-up's answers carry covers, so none of the cover requests counted below can
        // come from the page itself.
        f.server.on(u"/api/recommendations"_s, [=](const RecordedRequest &r) {
            return r.query.queryItemValue(u"limit"_s) == u"50"_s ? withCovers(r) : plain(r);
        });
        const QString expired = plantExpiredCover(f.covers->cacheDirectory());
        AppModel &m = f.start();
        Q_UNUSED(m);
        // Offset 0 brings 50 books and offset 50 the remaining 10, which makes the 60 covers
        // expected next.
        QTRY_COMPARE(offsetsAsked(f.server, 50), QList<int>({0, 50}));
        QTRY_COMPARE_WITH_TIMEOUT(coverRequests(f.server), 60, 10000);
        QTRY_VERIFY(!QFile::exists(expired));
        QTest::qWait(100);
        QCOMPARE(offsetsAsked(f.server, 50).size(), 2); // the next pass is 30 minutes away
    }

    void warmUpCoversAtMostAHundredBooks()
    {
        Timing timing = fastTiming();
        timing.coverWarmupFirst = Timing::ms(50);
        ModelFixture f(nullptr, timing);
        // A server that ignores the limit and sends 80 books per page.
        f.server.on(u"/api/recommendations"_s, [base = f.server.baseUrl()](const RecordedRequest &r) {
            // The page gets no books, so its covers cannot add to the count.
            if (r.query.queryItemValue(u"limit"_s) != u"50"_s)
                return CannedReply::json(R"({"books":[],"count":0})"_ba);
            const int offset = r.query.queryItemValue(u"offset"_s).toInt();
            QList<QString> isbns;
            // The offsets 0 and 50 give the numbers 0 to 79 and 100 to 179. The two pages share no
            // book, so 160 covers are on offer and the stop at 100 is the model's own limit.
            for (int i = 0; i < 80; ++i)
                isbns.append(u"97811111%1"_s.arg(offset * 2 + i, 5, 10, QChar(u'0')));
            return CannedReply::json(recommendationsBody(isbns, base));
        });
        AppModel &m = f.start();
        Q_UNUSED(m);
        QTRY_COMPARE_WITH_TIMEOUT(coverRequests(f.server), 100, 15000);
        // Reaching 100 does not show that the fetching has stopped, so further requests get time
        // to arrive.
        QTest::qWait(200);
        QCOMPARE(coverRequests(f.server), 100);
    }

    // Started while the server is away, the model shows the suggestions and the library list
    // it was last given, the suggestions marked with their time; started with the server back,
    // they are current again.
    void keptAnswersAfterARestartWithTheServerAway()
    {
        ModelFixture f;
        f.keepAnswers();
        f.server.on(u"/api/recommendations"_s,
                    CannedReply::json(recommendationsBody({u"9787536692930"_s, u"9787506365437"_s})));
        AppModel &first = f.start();
        QTRY_COMPARE(first.recommendations()->recommendedBooks().size(), 2);
        QTRY_COMPARE(first.libraries()->libraries().size(), 2);
        QVERIFY(!first.recommendations()->keptAt());
        QVERIFY(!first.libraries()->keptAt());
        const QList<Book> shown = first.recommendations()->recommendedBooks();

        f.server.goAway();
        // The restart replaces the model but not the fixture, so the answers kept by the first run
        // are there for the second.
        AppModel &second = f.restart();
        QTRY_COMPARE(second.recommendations()->recommendedBooks(), shown);
        QVERIFY(second.recommendations()->keptAt().has_value());
        QTRY_COMPARE(second.libraries()->libraries(), twoLibraries());
        QVERIFY(second.libraries()->keptAt().has_value());
        // The list is there to choose from: no failure stands on the error line for it.
        QCOMPARE(second.errorMessage(), std::nullopt);

        QVERIFY(f.server.comeBack());
        AppModel &third = f.restart();
        QTRY_COMPARE(third.recommendations()->recommendedBooks().size(), 2);
        QTRY_COMPARE(third.libraries()->libraries().size(), 2);
        // The content is the same in all three runs; only keptAt() tells a kept answer from a
        // current one.
        QVERIFY(!third.recommendations()->keptAt());
        QVERIFY(!third.libraries()->keptAt());
    }
};

QTEST_GUILESS_MAIN(ModelRecommendationsTest)
#include "tst_model_recommendations.moc"

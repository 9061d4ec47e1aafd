/*
 * Tests a holdings check from end to end: opening a book sends a request to a loopback server, the
 * canned answer becomes a job on the check object, and the outcome goes out as a notification over
 * a private bus. The bus is started once and shared, while every test builds its own fixture with
 * its own server and model. Delays in the answers keep a request open so that a test can change
 * the book, the library or the page in the middle of it. Where something must not happen, the test
 * waits a fixed time first and then looks at the counts.
 */
#include "model_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Its id differs from the one pageFor() answers with, which lets the tests tell whose identity
// survives the merge.
const Book kBook = makeBook(u"douban:1"_s, u"活着"_s, u"9787506365437"_s, u"作家出版社"_s, u"2012-8"_s);

// A body that is not a JSON object, or has no string under "code", gives an empty string rather
// than an error.
QString codeOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object().value(u"code"_s).toString();
}

// Only two codes are told apart: anything other than "SZ" gets the second library's name.
QString libraryName(const QString &code)
{
    return code == u"SZ"_s ? u"深圳图书馆"_s : u"广州图书馆"_s;
}

// A book page answer for whichever library was asked, after `delay`.
CannedReply pageFor(const RecordedRequest &request, int delay = 0)
{
    // The code is taken from the request, so the code in a finished job shows which library's
    // request produced it.
    const QString code = codeOf(request);
    Book merged = kBook;
    merged.bookId = u"server-id"_s;
    merged.intro = u"福贵的一生"_s;
    CannedReply reply
        = CannedReply::json(bookPageBody(merged, libraryResult(code, libraryName(code), u"ok"_s, true, 5, 2)));
    reply.delay = std::chrono::milliseconds(delay);
    return reply;
}

// The message ends up on the error line behind a "查询失败：" prefix if the check does not recover.
CannedReply failure(const QString &message)
{
    return CannedReply::json(errorBody(message), 502);
}

} // namespace

// Request and notification counts start from zero in each test because each has its own
// ModelFixture; only the bus is carried over from one to the next.
class ModelQueryTest : public QObject
{
    Q_OBJECT

private:
    // Owned here and lent to the fixtures as a raw pointer. The fixtures are locals of the test
    // functions, so they are gone before cleanupTestCase() resets it.
    std::unique_ptr<PrivateBus> m_bus;

    // A model whose library list has arrived, with "SZ" chosen.
    static AppModel &ready(ModelFixture &f)
    {
        AppModel &m = f.start();
        // A book opened before the list is there would either wait for it or be queried twice,
        // which would upset the request counts. On a timeout this only warns and returns the model
        // anyway: QVERIFY returns without a value on failure and so cannot be used in a function
        // that returns a reference.
        if (!QTest::qWaitFor([&] { return !m.libraries()->libraries().isEmpty(); }, 5000))
            qWarning("the library list did not arrive");
        return m;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateBus>();
        // A failure in initTestCase() keeps Qt Test from running any of the test functions, so
        // none of them meets a missing bus.
        QVERIFY(m_bus->isRunning());
    }

    void cleanupTestCase() { m_bus.reset(); }

    void successPublishesAFinishedJob()
    {
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r); });
        AppModel &m = ready(f);
        QSignalSpy polling(m.check(), &HoldingsCheck::pollingChanged);
        m.check()->openBook(kBook);
        // No event loop has run since openBook(), so the flag has to be raised inside that call.
        QVERIFY(m.check()->polling());
        QCOMPARE(m.check()->selected(), std::optional<Book>(kBook));
        QTRY_VERIFY(m.check()->job().has_value());
        QVERIFY(!m.check()->polling());
        // One change when the check begins and one when it ends; more would mean the flag
        // flickered.
        QCOMPARE(polling.size(), 2);

        const JobStatus &job = *m.check()->job();
        // An upper-case UUID without braces. The same id, behind "library-query-", is the key
        // under which the notifier remembers the notification further down.
        QVERIFY2(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                     .match(job.id)
                     .hasMatch(),
                 qPrintable(job.id));
        QCOMPARE(job.status, u"done"_s);
        // A check covers one library, so a finished one counts 1 of 1.
        QCOMPARE(job.total, 1);
        QCOMPARE(job.done, 1);
        QVERIFY(!job.stats);
        QCOMPARE(job.results.size(), 1);
        QCOMPARE(job.results.at(0).code, u"SZ"_s);
        QCOMPARE(job.results.at(0).copiesAvailable, 2);
        // The merged book keeps the opened book's identity and takes the server's text.
        QCOMPARE(m.check()->selected()->bookId, kBook.bookId);
        QCOMPARE(m.check()->selected()->intro, std::optional<QString>(u"福贵的一生"_s));
        QCOMPARE(job.book, m.check()->selected());
        QVERIFY(m.check()->holdingUpdatedAt().has_value());
        QCOMPARE(m.errorMessage(), std::nullopt);
        // The recently viewed list keeps the book as it was opened.
        QCOMPARE(m.shelves()->recentlyViewedBooks(), QList<Book>({kBook}));

        const auto requests = f.server.requestsTo(u"/api/book_page"_s);
        // A success on the first try asks once; the second request is reserved for a failure.
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(requests.at(0).body).object();
        QCOMPARE(body.value(u"isbn"_s).toString(), kBook.isbn);
        QCOMPARE(body.value(u"code"_s).toString(), u"SZ"_s);

        // The job is already published at this point, but the notification still has to cross the
        // bus, so it is waited for.
        QTRY_COMPARE(f.notifications->notifications().size(), 1);
        QCOMPARE(f.notifications->notifications().at(0).summary, u"活着"_s);
        QCOMPARE(f.notifications->notifications().at(0).body, u"深圳图书馆有可借馆藏\n可借 2 / 共 5 册"_s);
        // The service assigns the id and returns it in its reply, so the notifier can learn it a
        // little after the notification itself was received.
        QTRY_VERIFY(f.notifier->notificationId(u"library-query-"_s + job.id).has_value());
        // Permission was asked for once, at start-up.
        QCOMPARE(f.notifications->capabilityRequests(), 1);
    }

    // The server gone: the last answer for the book at this library shows with the time it was
    // given, is never notified as a new check, and the reason is on the error line; back again,
    // a check is current and notified once more.
    void keptHoldingsWhenTheServerIsAway()
    {
        ModelFixture f(m_bus.get());
        // Switched on before the model starts, so the first answer below is there to fall back on
        // once the server is away.
        f.keepAnswers();
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r); });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        QTRY_VERIFY(m.check()->job().has_value());
        QVERIFY(!m.check()->keptAt());
        QTRY_COMPARE(f.notifications->notifications().size(), 1);
        const QDateTime checkedAt = *m.check()->holdingUpdatedAt();

        f.server.goAway();
        // Created after the first job has arrived, so it counts only the changes of the check made
        // without a server.
        QSignalSpy jobs(m.check(), &HoldingsCheck::jobChanged);
        m.check()->startQuery();
        QTRY_VERIFY(!m.check()->polling());
        QVERIFY(m.check()->job().has_value());
        QCOMPARE(jobs.size(), 2); // cleared, then the kept outcome
        QVERIFY(m.check()->keptAt().has_value());
        QCOMPARE(m.check()->job()->results.at(0).copiesAvailable, 2);
        // Its time is when the library was asked, not now.
        QVERIFY(qAbs(m.check()->holdingUpdatedAt()->secsTo(checkedAt)) <= 1);
        // For a kept outcome both times are the same value; keptAt() is empty for a current one.
        QCOMPARE(*m.check()->holdingUpdatedAt(), *m.check()->keptAt());
        QVERIFY(m.errorMessage().has_value());
        QVERIFY2(m.errorMessage()->startsWith(u"查询失败："_s), qPrintable(*m.errorMessage()));
        // A wrongly sent notification would arrive late over the bus, so it is given time to show
        // up before the count is read.
        QTest::qWait(300);
        QCOMPARE(f.notifications->notifications().size(), 1);

        // Back again.
        QVERIFY(f.server.comeBack());
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r); });
        m.check()->startQuery();
        QTRY_VERIFY(!m.check()->polling());
        QVERIFY(!m.check()->keptAt());
        // Not strictly later, as two checks close together may carry the same time.
        QVERIFY(*m.check()->holdingUpdatedAt() >= checkedAt);
        QTRY_COMPARE(f.notifications->notifications().size(), 2);
        QCOMPARE(m.errorMessage(), std::nullopt);
    }

    void failureThenSuccessShowsNoMessage()
    {
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [&f](const RecordedRequest &r) {
            // The request being answered is already in the list, so the size is 1 on the first
            // call and 2 on the retry: the first gets the 502, the second the book page.
            return f.server.requestsTo(u"/api/book_page"_s).size() == 1 ? failure(u"馆方接口超时"_s) : pageFor(r);
        });
        AppModel &m = ready(f);
        // Watching the signal also catches a message that was shown and then cleared during the
        // retry, which the final value alone would not reveal.
        QSignalSpy errors(&m, &AppModel::errorMessageChanged);
        m.check()->openBook(kBook);
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 2);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(m.errorMessage(), std::nullopt);
        QVERIFY(!m.check()->polling());
        QTRY_COMPARE(f.notifications->notifications().size(), 1);
    }

    void twoFailuresShowTheSecond()
    {
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [&f](const RecordedRequest &) {
            // Different texts for the two attempts make it visible which failure reaches the error
            // line.
            return failure(f.server.requestsTo(u"/api/book_page"_s).size() == 1 ? u"第一次失败"_s : u"第二次失败"_s);
        });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        QTRY_VERIFY(!m.check()->polling());
        QCOMPARE(m.errorMessage(), std::optional<QString>(u"查询失败：第二次失败"_s));
        QCOMPARE(m.check()->job(), std::nullopt);
        // Three retry intervals pass without a third request, so a check gives up after its second
        // attempt.
        QTest::qWait(f.timing.queryRetry.count() * 3);
        QCOMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 2);
        QVERIFY(f.notifications->notifications().isEmpty());
    }

    void libraryChangeDuringAQueryNotifiesOnce()
    {
        ModelFixture f(m_bus.get());
        // The first library answers after 300 ms and the second after 50 ms. If the first request
        // were still listened to, its answer would come last and overwrite the right one.
        f.server.on(u"/api/book_page"_s,
                    [](const RecordedRequest &r) { return pageFor(r, codeOf(r) == u"SZ"_s ? 300 : 50); });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        // The library is changed only once the request has reached the server, so that a check
        // really is under way.
        QTRY_COMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 1);
        m.libraries()->selectLibrary(twoLibraries().at(1));
        // The book is still open, so the change replaces the check with one for the new library
        // and the flag stays up without a gap.
        QVERIFY(m.check()->polling());
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(m.check()->job()->results.at(0).code, u"GZ"_s);
        QTest::qWait(400); // long enough for the first library's answer, had it not been aborted
        QCOMPARE(m.check()->job()->results.at(0).code, u"GZ"_s);
        QTRY_COMPARE(f.notifications->notifications().size(), 1);
        QTest::qWait(100);
        QCOMPARE(f.notifications->notifications().size(), 1);
        QCOMPARE(f.notifications->notifications().at(0).body, u"广州图书馆有可借馆藏\n可借 2 / 共 5 册"_s);
    }

    void returnHomeDropsARunningQuery()
    {
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r, 200); });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        QTRY_COMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 1);
        // Going home drops both the selection and the check at once, unlike closing the sheet,
        // which leaves the check running.
        m.returnHome();
        QVERIFY(!m.check()->polling());
        QCOMPARE(m.check()->selected(), std::nullopt);
        // The request has to be over before the state is read again, otherwise a late answer could
        // still arrive after the last comparison.
        QTRY_COMPARE(f.finished(u"/api/book_page"_s), 1);
        QTest::qWait(50);
        QCOMPARE(m.check()->selected(), std::nullopt);
        QCOMPARE(m.check()->job(), std::nullopt);
        QVERIFY(!m.check()->holdingUpdatedAt());
        QVERIFY(f.notifications->notifications().isEmpty());
    }

    // A search does not stop a running query: its result still comes back.
    void queryOutlivesASearch()
    {
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r, 150); });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        m.session()->setTitle(u"兄弟"_s);
        m.session()->search();
        // The search takes the book off the screen while its check goes on; the finished check
        // then selects the book again.
        QCOMPARE(m.check()->selected(), std::nullopt);
        QVERIFY(m.check()->polling());
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(m.check()->selected()->bookId, kBook.bookId);
    }

    void unqueryableBooks_data()
    {
        // With "no ISBN" a first book is checked successfully and its job must vanish. With "no
        // library chosen" the server's list is empty, so that first check is skipped and no
        // request is expected at all.
        QTest::addColumn<bool>("withIsbn");
        QTest::addColumn<bool>("withLibrary");
        QTest::addRow("no ISBN") << false << true;
        QTest::addRow("no library chosen") << true << false;
    }

    // Opening a book that cannot be queried after another book's result: the earlier outcome
    // is not shown under the new book.
    void unqueryableBooks()
    {
        QFETCH(bool, withIsbn);
        QFETCH(bool, withLibrary);
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [&f](const RecordedRequest &r) {
            // Only the first request succeeds. Should the second book be queried after all, the
            // request count would give it away.
            return f.server.requestsTo(u"/api/book_page"_s).size() == 1 ? pageFor(r) : failure(u"失败"_s);
        });
        f.server.on(u"/api/libraries"_s,
                    CannedReply::json(librariesBody(withLibrary ? twoLibraries() : QList<Library>())));
        // ready() is not used, since it waits for a list that is not empty and one row never gets
        // one.
        AppModel &m = f.start();
        QTRY_COMPARE(f.finished(u"/api/libraries"_s), 1);
        if (withLibrary) {
            m.check()->openBook(kBook);
            QTRY_VERIFY(m.check()->job().has_value());
        }

        const Book next = makeBook(u"n"_s, u"第七天"_s, withIsbn ? u"9787506367820"_s : QString());
        // Created after the first check has ended, so zero changes means that opening the second
        // book did not raise the flag even briefly.
        QSignalSpy polling(m.check(), &HoldingsCheck::pollingChanged);
        m.check()->openBook(next);
        QCOMPARE(m.check()->selected(), std::optional<Book>(next));
        QCOMPARE(m.shelves()->recentlyViewedBooks().first(), next);
        QCOMPARE(m.check()->job(), std::nullopt);
        QCOMPARE(m.errorMessage(), std::nullopt);
        QCOMPARE(polling.size(), 0);
        QTest::qWait(50);
        QCOMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), withLibrary ? 1 : 0);
    }

    void bookOpenedBeforeTheLibraryList_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::addRow("first launch waits for the list") << false;
        QTest::addRow("restored library queries at once, then again") << true;
    }

    void bookOpenedBeforeTheLibraryList()
    {
        QFETCH(bool, restored);
        ModelFixture f(m_bus.get());
        // Has to be stored before start(), because the test expects the library to be known as
        // soon as the model runs.
        if (restored)
            f.settings->setString(u"selectedCode"_s, u"GZ"_s);
        f.server.on(u"/api/libraries"_s, [](const RecordedRequest &) {
            CannedReply r = CannedReply::json(librariesBody(twoLibraries()));
            r.delay = std::chrono::milliseconds(100);
            return r;
        });
        // The list takes 100 ms and a book page 300 ms, so the query for the restored library is
        // still open when the list arrives and is replaced by a new one.
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r, 300); });
        AppModel &m = f.start();
        m.check()->openBook(kBook);
        // Nothing has arrived from the server yet. The check can begin at once only if a library
        // was restored; otherwise the book waits for the list.
        QCOMPARE(m.check()->polling(), restored);
        QTRY_COMPARE(f.finished(u"/api/libraries"_s), 1);
        // Holds in both rows: the waiting book is queried now, and the restored library's query
        // has been replaced.
        QVERIFY(m.check()->polling());
        QTRY_VERIFY(m.check()->job().has_value());
        const auto requests = f.server.requestsTo(u"/api/book_page"_s);
        QCOMPARE(m.check()->job()->results.at(0).code, restored ? u"GZ"_s : u"SZ"_s);
        // With a restored library the first query is replaced when the list arrives.
        QCOMPARE(requests.size(), restored ? 2 : 1);
        // Two requests in the restored row still give one notification, because the replaced query
        // reports nothing.
        QTRY_COMPARE(f.notifications->notifications().size(), 1);
    }

    void recentLibraries()
    {
        ModelFixture f(m_bus.get());
        AppModel &m = ready(f);
        // These codes are not in the server's list; choosing a library does not require that.
        for (const QString &code : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s})
            m.libraries()->selectLibrary({code, code});
        // The latest choice comes first.
        QCOMPARE(m.libraries()->recentLibraryCodes(), QStringList({u"E"_s, u"D"_s, u"C"_s, u"B"_s, u"A"_s}));
        // Choosing a code again moves it to the front instead of adding it twice: E D C B A
        // becomes C E D B A.
        m.libraries()->selectLibrary({u"C"_s, u"C"_s});
        QCOMPARE(m.libraries()->recentLibraryCodes(), QStringList({u"C"_s, u"E"_s, u"D"_s, u"B"_s, u"A"_s}));
        // The list holds five codes, so F pushes out A, the one chosen longest ago.
        m.libraries()->selectLibrary({u"F"_s, u"F"_s});
        QCOMPARE(m.libraries()->recentLibraryCodes(), QStringList({u"F"_s, u"C"_s, u"E"_s, u"D"_s, u"B"_s}));
        // Reads the settings back from storage, to show that the choices were written and are not
        // just held in memory.
        const auto stored = f.storedSettings();
        QCOMPARE(stored->stringArray(u"recentLibraryCodes"_s), std::optional<QStringList>(m.libraries()->recentLibraryCodes()));
        QCOMPARE(stored->string(u"selectedCode"_s), std::optional<QString>(u"F"_s));
        QCOMPARE(m.libraries()->currentLibraryName(), u"未选择"_s); // F is not in the server's list
    }

    void choosingTheSameLibraryQueriesAgain()
    {
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r); });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        QTRY_VERIFY(m.check()->job().has_value());
        const QString firstJob = m.check()->job()->id;
        // The first library is the one already chosen. Choosing it again still counts as a request
        // for a fresh check: the old job is cleared within the call and the new one gets its own
        // id.
        m.libraries()->selectLibrary(twoLibraries().at(0));
        QCOMPARE(m.check()->job(), std::nullopt);
        QTRY_VERIFY(m.check()->job().has_value());
        QVERIFY(m.check()->job()->id != firstJob);
        // Each finished check notifies, even for the same book at the same library.
        QTRY_COMPARE(f.notifications->notifications().size(), 2);
    }

    // The content table, end to end: what the notification service receives for each answer.
    void notificationContent_data()
    {
        // The rows go through the forms the text can take: free copies with the total, total only
        // when none is free, a single line when the book is unknown, and a failure with its
        // reason.
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addRow("available") << libraryResult(u"SZ"_s, u"某某图书馆"_s, u"ok"_s, true, 5, 2) << u"活着"_s
                                   << u"某某图书馆有可借馆藏\n可借 2 / 共 5 册"_s;
        QTest::addRow("none available") << libraryResult(u"SZ"_s, u"某某图书馆"_s, u"ok"_s, std::nullopt, 3, 0)
                                        << u"活着"_s << u"某某图书馆暂无可借馆藏\n馆藏共 3 册"_s;
        QTest::addRow("not found") << libraryResult(u"SZ"_s, u"某某图书馆"_s, u"nobook"_s, false, 0, 0) << u"活着"_s
                                   << u"某某图书馆未找到这本书"_s;
        QTest::addRow("failed with error")
            << libraryResult(u"SZ"_s, u"某某图书馆"_s, u"error"_s, std::nullopt, 0, 0, u"馆方系统维护"_s) << u"活着"_s
            << u"某某图书馆查询失败\n馆方系统维护"_s;
        // Without an error text from the server, the second line falls back to a fixed hint to try
        // again later.
        QTest::addRow("failed without error")
            << libraryResult(u"SZ"_s, u"某某图书馆"_s, u"timeout"_s, std::nullopt, 0, 0) << u"活着"_s
            << u"某某图书馆查询失败\n请稍后重试"_s;
    }

    void notificationContent()
    {
        QFETCH(QJsonObject, result);
        QFETCH(QString, title);
        QFETCH(QString, body);
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, CannedReply::json(bookPageBody(kBook, result)));
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        QTRY_COMPARE(f.notifications->notifications().size(), 1);
        const ReceivedNotification &n = f.notifications->notifications().at(0);
        QCOMPARE(n.appName, u"Lendwise"_s);
        QCOMPARE(n.summary, title);
        QCOMPARE(n.body, body);
        QCOMPARE(n.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
        // In the desktop notification protocol -1 leaves the display time to the notification
        // service.
        QCOMPARE(n.expireTimeout, -1);
        QTRY_VERIFY(f.notifier->notificationId(u"library-query-"_s + m.check()->job()->id).has_value());
    }

    void clickingANotificationShowsItsBook()
    {
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r); });
        AppModel &m = ready(f);
        const Book other = makeBook(u"douban:2"_s, u"三体"_s, u"9787536692930"_s, u"重庆出版社"_s, u"2008-1"_s);

        m.check()->openBook(kBook);
        QTRY_COMPARE(f.notifications->notifications().size(), 1);
        QTRY_VERIFY(f.notifier->notificationId(u"library-query-"_s + m.check()->job()->id).has_value());
        // Reading the optional is valid only because the wait above has seen a value in it.
        const uint firstId = *f.notifier->notificationId(u"library-query-"_s + m.check()->job()->id);
        m.check()->openBook(other);
        QTRY_COMPARE(f.notifications->notifications().size(), 2);
        // A finishing check selects its book again, so closing the sheet any earlier could be
        // undone by the second book's answer.
        QTRY_COMPARE(m.check()->polling(), false);
        m.check()->closeSelected();
        QCOMPARE(m.check()->selected(), std::nullopt);

        // The reader clicks the first book's notification: that book opens and is checked again.
        f.notifications->invoke(firstId);
        // The click travels over the bus, so the book opens some time after invoke() returns.
        QTRY_COMPARE(m.check()->selected().has_value(), true);
        QCOMPARE(m.check()->selected()->bookId, kBook.bookId);
        QTRY_COMPARE(f.notifications->notifications().size(), 3);
        // The new outcome for the same book takes the old notification's place.
        QCOMPARE(f.notifications->notifications().at(2).replacesId, firstId);
        QCOMPARE(f.notifications->notifications().at(1).replacesId, 0u);
        // One request for each of the two books opened, and one for the click.
        QCOMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 3);

        // A click on the notification of the book already shown changes nothing.
        f.notifications->invoke(firstId);
        QTest::qWait(100);
        QCOMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 3);
        QCOMPARE(m.check()->selected()->bookId, kBook.bookId);
    }

    void noNotificationServiceIsHarmless()
    {
        ModelFixture f; // a notifier without any bus
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r); });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        // The check finishes and shows its result whether or not a notification can be delivered.
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(m.errorMessage(), std::nullopt);
    }

    // A check is for one book at one library; replacing either ends it, and its answer, still
    // arriving, lands nowhere: not on the book open now, not under the library chosen now.
    void changingBookOrLibraryEndsTheCheck_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addRow("a book without ISBN opened") << u"book"_s;
        QTest::addRow("sheet closed, another library chosen") << u"library"_s;
    }
    void changingBookOrLibraryEndsTheCheck()
    {
        QFETCH(QString, change);
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r, 200); });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        QVERIFY(m.check()->polling());
        QTRY_COMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 1);

        // Stays empty in the library case, where the sheet is closed and nothing may reopen it.
        std::optional<Book> expectedSelected;
        if (change == u"book"_s) {
            const Book unqueryable = makeBook(u"n"_s, u"第七天"_s);
            m.check()->openBook(unqueryable);
            expectedSelected = unqueryable;
        } else {
            // The sheet is closed first: with the book still open, choosing a library would start
            // a new check instead of only ending the old one. Closing alone would leave the check
            // running.
            m.check()->closeSelected();
            m.libraries()->selectLibrary(twoLibraries().at(1));
        }
        QVERIFY(!m.check()->polling());
        QTest::qWait(450); // long enough for the first check's answer to arrive
        QCOMPARE(m.check()->selected(), expectedSelected);
        QCOMPARE(m.check()->job(), std::nullopt);
        QVERIFY(!m.check()->polling());
        QVERIFY(f.notifications->notifications().isEmpty());
        // Neither change leads to a query of its own: one leaves a book without ISBN, the other
        // leaves no book open.
        QCOMPARE(f.server.requestsTo(u"/api/book_page"_s).size(), 1);
    }

    void closingTheSheetKeepsTheToken()
    {
        ModelFixture f(m_bus.get());
        f.server.on(u"/api/book_page"_s, [](const RecordedRequest &r) { return pageFor(r, 150); });
        AppModel &m = ready(f);
        m.check()->openBook(kBook);
        // Closing hides the book but does not end its check. When the answer arrives the book is
        // selected again, together with its job.
        m.check()->closeSelected();
        QCOMPARE(m.check()->selected(), std::nullopt);
        QTRY_VERIFY(m.check()->job().has_value());
        QCOMPARE(m.check()->selected()->bookId, kBook.bookId);
    }
};

QTEST_GUILESS_MAIN(ModelQueryTest)
#include "tst_model_query.moc"

/*
 * Drives WatchList through whole rounds against a local catalogue whose answers change between
 * rounds, and checks its pure helpers with tables of inputs. A test sets the shelf of each
 * library, starts the list, watches a book and waits for the round to end; it then flips a shelf,
 * calls checkNow and waits again. The recurring rule is arming: a book becomes armed once a round
 * finds it lent out, and an armed book found available gives one notification. Request counters in
 * the catalogue show how often and how closely together the list asks. Tests that need D-Bus start
 * a private bus and skip themselves when none can run.
 */
#include "model_fixture.h"

#include "i18n/translations.h"
#include "model/settings_keys.h"
#include "model/watch_list.h"
#include "platform/wake_signals.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QScopeGuard>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

const Book kAlive = makeBook(u"douban:1"_s, u"活着"_s, u"9787506365437"_s, u"作家出版社"_s, u"2012-8"_s);
const Book kOther = makeBook(u"douban:2"_s, u"许三观卖血记"_s, u"9787506365444"_s, u"作家出版社"_s, u"2012-9"_s);
const Library kShenzhen{u"SZ"_s, u"深圳图书馆"_s};
const Library kGuangzhou{u"GZ"_s, u"广州图书馆"_s};
const Library kFutian{u"FT"_s, u"福田区图书馆"_s};

// The period is one hour (3'600'000 ms) with no jitter, so no second round starts by itself while
// a test runs and the request counts stay exact. The retry after a failure comes after 30 ms,
// which keeps it within the ten seconds that waitForRound allows.
Timing watchTiming()
{
    Timing t = fastTiming();
    t.watchRound = Timing::ms(3'600'000);
    t.watchJitter = Timing::ms(0);
    t.watchRetry = Timing::ms(30);
    return t;
}

// How one library answers for every book: its copies, or a failure.
struct Shelf
{
    // The defaults describe one copy, lent out until 2027-01-07. A library code that a test never
    // sets gets this same shelf, so tests that do not care about the answers can leave the
    // catalogue empty.
    qint64 total = 1;
    qint64 available = 0;
    QString status = u"ok"_s;
    QString callno = u"I247.57/Y88"_s;
    QString due = u"2027-01-07"_s;
    bool fails = false;
    // Holding answers back makes requests overlap, which is what lets mostOpen show the limit on
    // parallel requests.
    int delayMs = 0;
};

// A stand-in catalogue whose answers the test flips between rounds; it counts what is asked
// and how many requests are open at once.
class FlippingCatalogue
{
public:
    explicit FlippingCatalogue(ModelFixture &f)
    {
        // The handler captures this and reads the shelves when a request arrives, so a change made
        // between rounds takes effect with the next request, without registering the path again.
        f.server.on(u"/api/book_page"_s, [this](const RecordedRequest &r) { return answer(r); });
        // A request counts as open from the moment the server handles it until the client's
        // manager reports its reply finished. The path is checked because other requests go
        // through the same manager, such as the one for the list of libraries, and they would push
        // the counter below zero.
        QObject::connect(&f.manager, &QNetworkAccessManager::finished, &f.manager, [this](QNetworkReply *reply) {
            if (reply->url().path() == u"/api/book_page"_s) {
                --open;
                priorities.append(reply->request().priority());
            }
        });
    }

    QHash<QString, Shelf> shelves; // by library code
    int asked = 0;
    int open = 0;
    int mostOpen = 0;
    QHash<QString, int> askedAt;
    QList<QNetworkRequest::Priority> priorities;

private:
    CannedReply answer(const RecordedRequest &r)
    {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QString code = body.value(u"code"_s).toString();
        ++asked;
        ++askedAt[code];
        // The request is counted before the comparison, so the one being answered is included:
        // with two already open, a third makes mostOpen 3.
        mostOpen = std::max(mostOpen, ++open);
        const Shelf shelf = shelves.value(code);
        CannedReply reply;
        // The failure is an HTTP 502 with an error body, so the client receives a complete reply
        // that it has to recognise as failed. A failing shelf still counts in asked and askedAt,
        // which is how retries become visible.
        if (shelf.fails) {
            reply = CannedReply::json(errorBody(u"馆方接口超时"_s), 502);
        } else {
            // Availability is given only for the status "ok". With another status the value is
            // absent rather than false, so "not held" cannot be mistaken for "lent out".
            QJsonObject result = libraryResult(code, QString(), shelf.status,
                                               shelf.status == u"ok"_s ? std::optional<bool>(shelf.available > 0)
                                                                        : std::nullopt,
                                               shelf.total, shelf.available);
            QJsonArray holdings;
            for (qint64 i = 0; i < shelf.total && shelf.status == u"ok"_s; ++i) {
                // The lent copies come first and the free ones last. With total 2 and available 1,
                // copy 0 is lent and carries the due date, while copy 1 is free and has none.
                const bool free = i >= shelf.total - shelf.available;
                QJsonObject copy{{u"callno"_s, shelf.callno}, {u"available"_s, free}};
                if (!free)
                    copy.insert(u"retudate"_s, shelf.due);
                holdings.append(copy);
            }
            result.insert(u"holdings"_s, holdings);
            // The answer carries kAlive as its book whichever book was asked for; what a test
            // varies is the library result.
            reply = CannedReply::json(bookPageBody(kAlive, result));
        }
        reply.delay = std::chrono::milliseconds(shelf.delayMs);
        return reply;
    }
};

// A watch list built on a fixture's services.
struct WatchFixture
{
    // The timing is handed to the model fixture and read back from there in start(), so the
    // services and the list run on the same values. The catalogue needs a finished fixture to
    // register on, hence f is declared ahead of it.
    explicit WatchFixture(PrivateBus *bus = nullptr, Timing timing = watchTiming())
        : f(bus, timing)
        , catalogue(f)
    {
    }
    WatchList &start()
    {
        // Calling start() again builds a new list on the same settings, which is how a restart is
        // played. The old list should be reset first: otherwise the new one is constructed while
        // the old one still exists, and references to the old one dangle afterwards.
        list = std::make_unique<WatchList>(f.backend(), f.settings.get(), f.notifier.get(), f.timing);
        return *list;
    }
    bool waitForRound()
    {
        // Returns true at once when no round is running, because roundFinished would then never
        // come. A caller must therefore be sure that its round has already started; otherwise it
        // goes on to check the state left by the round before.
        if (!list->roundRunning())
            return true;
        QSignalSpy finished(list.get(), &WatchList::roundFinished);
        return finished.wait(10'000);
    }

    // Members are destroyed in reverse order, so the list goes first, while the settings, the
    // notifier and the backend it was given still exist.
    ModelFixture f;
    FlippingCatalogue catalogue;
    std::unique_ptr<WatchList> list;
};

// The index is padded to four digits, so 7 gives 9780000000007, a string of 13 digits. Indexes 1
// and 2 repeat the douban strings of kAlive and kOther, so those should not be mixed with them in
// one list.
Book numbered(int i)
{
    return makeBook(u"douban:%1"_s.arg(i), u"书%1"_s.arg(i), u"978000000%1"_s.arg(i, 4, 10, QChar(u'0')));
}

// Builds a library's answer by hand for the tests that need no server. The name doubles as the
// code.
LibraryResult result(const QString &name, const QString &status, qint64 available, QList<Holding> holdings = {})
{
    LibraryResult r;
    r.code = name;
    r.name = name;
    r.status = status;
    // The optional availability stays unset for "nobook" and "error", as it does in the
    // catalogue's answers.
    if (status == u"ok"_s)
        r.available = available > 0;
    r.copiesAvailable = available;
    // At least one copy is reported, so "ok" with 0 available means one copy that is lent out, not
    // a library without copies.
    r.copiesTotal = std::max<qint64>(available, 1);
    r.holdings = holdings;
    if (status == u"error"_s)
        r.error = u"超时"_s;
    return r;
}

// The due date is kept as raw text, since reading the various spellings is part of what evaluate
// is tested for.
Holding lent(const QString &due)
{
    Holding h;
    h.available = false;
    h.retudate = due;
    return h;
}

// logind as far as the watch list hears it: the sleep signal, on a bus of the test's own.
class FakeLogind : public QObject
{
    Q_OBJECT
public:
    explicit FakeLogind(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
        // Claims logind's well-known name on the private bus. This can fail, so the test checks
        // isRegistered before it relies on any signal.
        m_registered = m_connection.registerService(QString::fromLatin1(WakeSignals::kLogindService));
    }
    bool isRegistered() const { return m_registered; }
    // Follows logind's convention: true is sent just before the machine sleeps and false once it
    // has woken.
    void prepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(WakeSignals::kLogindPath),
                                                         QString::fromLatin1(WakeSignals::kLogindInterface),
                                                         u"PrepareForSleep"_s);
        signal << start;
        m_connection.send(signal);
    }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};

} // namespace

// QTest runs the private slots in turn and feeds each one from the slot of the same name ending in
// _data, where there is one. Tests that need services build their own fixture, so no watched book
// or setting passes from one test to the next.
class WatchListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateLines_data()
    {
        QTest::addColumn<QList<LibraryResult>>("results");
        QTest::addColumn<bool>("checking");
        QTest::addColumn<QString>("line");

        QTest::addRow("available at the second library")
            << QList<LibraryResult>{result(u"广州图书馆"_s, u"ok"_s, 0), result(u"深圳图书馆"_s, u"ok"_s, 1)} << false
            << u"深圳图书馆 可借 1 册"_s;
        // One library with a free copy is enough for a definite answer, so the failure at the
        // other is not mentioned.
        QTest::addRow("available despite a failure elsewhere")
            << QList<LibraryResult>{result(u"广州图书馆"_s, u"error"_s, 0), result(u"深圳图书馆"_s, u"ok"_s, 2)}
            << false << u"深圳图书馆 可借 2 册"_s;
        // The four due texts use three spellings and one that cannot be read. The unreadable one
        // is passed over, and 7 January wins over 20 January and 1 February although it stands
        // neither first nor last.
        QTest::addRow("all lent out, earliest due date")
            << QList<LibraryResult>{result(u"甲"_s, u"ok"_s, 0, {lent(u"2027-02-01"_s)}),
                                    result(u"乙"_s, u"ok"_s, 0, {lent(u"2027/1/7"_s), lent(u"不详"_s)}),
                                    result(u"丙"_s, u"ok"_s, 0, {lent(u"2027年1月20日"_s)})}
            << false << u"3 家图书馆均已借出 · 最早 1 月 7 日应还"_s;
        QTest::addRow("all lent out, no readable due date")
            << QList<LibraryResult>{result(u"甲"_s, u"ok"_s, 0, {lent(u"--"_s)}), result(u"乙"_s, u"ok"_s, 0)}
            << false << u"2 家图书馆均已借出"_s;
        QTest::addRow("one library, lent out")
            << QList<LibraryResult>{result(u"深圳图书馆"_s, u"ok"_s, 0, {lent(u"2027.03.09"_s)})} << false
            << u"深圳图书馆 已借出 · 最早 3 月 9 日应还"_s;
        // Libraries that do not hold the book are left out of the count: three answers, one of
        // them "nobook", give 2 libraries.
        QTest::addRow("lent out where held, not held elsewhere")
            << QList<LibraryResult>{result(u"甲"_s, u"nobook"_s, 0), result(u"乙"_s, u"ok"_s, 0),
                                    result(u"丙"_s, u"ok"_s, 0)}
            << false << u"2 家图书馆均已借出"_s;
        QTest::addRow("held nowhere") << QList<LibraryResult>{result(u"甲"_s, u"nobook"_s, 0),
                                                              result(u"乙"_s, u"nobook"_s, 0)}
                                      << false << u"2 家图书馆均未收藏此书"_s;
        // The failed library might have a copy, so the line must not claim that the book is lent
        // out everywhere. The 10 in the text is the minutes argument that stateLines passes.
        QTest::addRow("a failure is not 'lent out'")
            << QList<LibraryResult>{result(u"甲"_s, u"ok"_s, 0), result(u"乙"_s, u"error"_s, 0)} << false
            << u"查询失败 · 10 分钟后重试"_s;
        // A running check hides even a known free copy.
        QTest::addRow("checking") << QList<LibraryResult>{result(u"甲"_s, u"ok"_s, 1)} << true << u"正在查询"_s;
    }

    void stateLines()
    {
        QFETCH(QList<LibraryResult>, results);
        QFETCH(bool, checking);
        QFETCH(QString, line);
        QCOMPARE(WatchList::stateLine(WatchList::evaluate(results), checking, 10), line);
    }

    // The earliest due date is a date of the reader's language, not numbers put into a pattern.
    void dueDateInTheReadersLanguage_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("dueDate");
        QTest::addColumn<QString>("line");
        const UiLanguage sc = UiLanguage::SimplifiedChinese;
        const UiLanguage tc = UiLanguage::TraditionalChinese;
        const UiLanguage en = UiLanguage::English;
        QTest::addRow("zh_CN") << sc << u"2027-01-07"_s << u"3 家图书馆均已借出 · 最早 1 月 7 日应还"_s;
        QTest::addRow("zh_CN, two-digit month and day") << sc << u"2027-12-25"_s
                                                        << u"3 家图书馆均已借出 · 最早 12 月 25 日应还"_s;
        QTest::addRow("zh_TW") << tc << u"2027-01-07"_s << u"3 家圖書館均已借出 · 最早 1 月 7 日應還"_s;
        QTest::addRow("en") << en << u"2027-01-07"_s << u"On loan at all 3 libraries · earliest due Jan 7"_s;
        QTest::addRow("en, two-digit day") << en << u"2027年12月25日"_s
                                           << u"On loan at all 3 libraries · earliest due Dec 25"_s;
    }

    void dueDateInTheReadersLanguage()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, dueDate);
        QFETCH(QString, line);
        // The guard is set before the first QVERIFY because a failed check returns from the
        // function at once. Deleting a QTranslator also removes it from the application, so the
        // next row and the later tests, which expect Chinese texts, do not inherit this row's
        // language.
        const auto uninstall = qScopeGuard([] { qDeleteAll(qApp->findChildren<QTranslator *>()); });
        QVERIFY(Translations::install(qApp, language));
        // The row's date sits in the middle between two dates of 2028, so it is the earliest in
        // every row and must be picked by comparison, not by position.
        const QList<LibraryResult> results{result(u"甲"_s, u"ok"_s, 0, {lent(u"2028-02-01"_s)}),
                                           result(u"乙"_s, u"ok"_s, 0, {lent(dueDate)}),
                                           result(u"丙"_s, u"ok"_s, 0, {lent(u"2028-03-01"_s)})};
        QCOMPARE(WatchList::stateLine(WatchList::evaluate(results), false, 10), line);
    }

    void dueDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addRow("iso") << u"2027-01-07"_s << QDate(2027, 1, 7);
        QTest::addRow("slashes, short") << u"2027/1/7"_s << QDate(2027, 1, 7);
        QTest::addRow("dots") << u"2027.12.31"_s << QDate(2027, 12, 31);
        QTest::addRow("chinese") << u"2027年1月7日"_s << QDate(2027, 1, 7);
        QTest::addRow("with a time") << u"2027-01-07 23:59:59"_s << QDate(2027, 1, 7);
        // A day that does not exist is refused and not rolled over into March.
        QTest::addRow("no such day") << u"2027-02-30"_s << QDate();
        QTest::addRow("words") << u"下周"_s << QDate();
        QTest::addRow("empty") << QString() << QDate();
    }

    void dueDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // A text that cannot be read gives no value, which value_or turns into a null QDate, the
        // form the rows use for "refused".
        QCOMPARE(WatchList::parseDueDate(text).value_or(QDate()), date);
    }

    void roundDelaysStayWithinTheJitter()
    {
        // Default timing is used on purpose, not the shortened test timing: the bounds below are
        // those of a 30 minute period with 5 minutes of jitter either way.
        Timing t;
        // A fixed seed draws the same 2000 delays in each run, so the checks on the spread cannot
        // fail by chance.
        QRandomGenerator random(7);
        qint64 least = std::numeric_limits<qint64>::max();
        qint64 most = 0;
        for (int i = 0; i < 2000; ++i) {
            const qint64 delay = WatchList::roundDelay(t, random).count();
            least = std::min(least, delay);
            most = std::max(most, delay);
        }
        QVERIFY(least >= 25 * 60'000);
        QVERIFY(most <= 35 * 60'000);
        // Spread over both sides, not a fixed shift.
        QVERIFY(least < 26 * 60'000);
        // Both outermost minutes must be reached. Delays that only ever came late, say from 30 to
        // 35 minutes, would pass the range checks but fail the one for less than 26.
        QVERIFY(most > 34 * 60'000);
    }

    void targetsAreTheChosenLibraryAndAtMostEightOthers()
    {
        QList<Library> others{kShenzhen, kGuangzhou};
        // Twelve others go in. Shenzhen is the chosen library already and is dropped, which leaves
        // eleven; eight of them are kept, so with the chosen one there are nine targets.
        for (int i = 0; i < 10; ++i)
            others.append({u"L%1"_s.arg(i), u"图书馆%1"_s.arg(i)});
        const QList<Library> targets = WatchList::watchTargets(kShenzhen, others);
        QCOMPARE(targets.size(), 9);
        QCOMPARE(targets.at(0), kShenzhen);
        // Guangzhou directly after the chosen library shows that the repeated Shenzhen was removed
        // rather than kept in second place.
        QCOMPARE(targets.at(1), kGuangzhou);
    }

    void encodingRoundTripsAndDropsJunk()
    {
        // The two books differ in the armed flag and in the number of libraries, so losing either
        // in the stored form would break the comparison.
        const QList<WatchedBook> books{{kAlive, {kShenzhen, kGuangzhou}, true}, {numbered(2), {kFutian}, false}};
        QCOMPARE(WatchList::decode(WatchList::encode(books)), books);

        // Entries that do not read as a watched book are left out; the others stay.
        const QJsonArray valid = QJsonDocument::fromJson(WatchList::encode({books.at(0)})).array();
        QJsonObject noLibraries = valid.at(0).toObject();
        noLibraries.insert(u"libraries"_s, QJsonArray());
        QJsonObject mistyped = valid.at(0).toObject();
        mistyped.insert(u"libraries"_s, QJsonArray{QJsonObject{{u"code"_s, 7}, {u"name"_s, u"深圳"_s}}});
        // Bad entries stand before the good ones, so decoding has to carry on past a failure. The
        // valid entry is given twice and must come out once, because a book may be in the list
        // only once.
        const QJsonArray junk{QJsonObject{{u"book"_s, QJsonObject{{u"bookId"_s, u"x"_s}}}}, noLibraries, 42, mistyped,
                              valid.at(0), valid.at(0)};
        QCOMPARE(WatchList::decode(QJsonDocument(junk).toJson()), QList<WatchedBook>({books.at(0)}));
        QVERIFY(WatchList::decode("{not json"_ba).isEmpty());
        // Valid JSON whose top level is an object and not an array also reads as an empty list.
        QVERIFY(WatchList::decode(R"({"book":1})"_ba).isEmpty());
    }

    void notifiesOnceWhenACopyComesBack()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        WatchFixture w(&bus);
        QVERIFY(w.f.notifications->isRegistered());
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 0};
        w.catalogue.shelves[u"GZ"_s] = Shelf{2, 0};
        WatchList &list = w.start();
        // The spy counts the list's own decision to notify, apart from the delivery over D-Bus
        // that is checked further down.
        QSignalSpy notified(&list, &WatchList::notified);

        // Watching checks at once; lent out everywhere is no news.
        QVERIFY(list.watch(kAlive, {kShenzhen, kGuangzhou}));
        // The round has to be running when watch() returns; waitForRound would otherwise come back
        // at once with nothing checked.
        QVERIFY(list.roundRunning());
        QCOMPARE(list.rows().at(0).stateLine, u"正在查询"_s);
        QVERIFY(w.waitForRound());
        QCOMPARE(w.catalogue.asked, 2);
        // The date comes from the default due text of Shelf, 2027-01-07, which both libraries give
        // for their lent copies.
        QCOMPARE(list.rows().at(0).stateLine, u"2 家图书馆均已借出 · 最早 1 月 7 日应还"_s);
        QVERIFY(list.books().at(0).armed);

        // A copy is back at Guangzhou: one notification.
        w.catalogue.shelves[u"GZ"_s] = Shelf{2, 1, u"ok"_s, u"I247.57/Y88"_s};
        list.checkNow();
        QVERIFY(w.waitForRound());
        QCOMPARE(notified.size(), 1);
        // The message crosses the bus and arrives some time after the round has ended, so its
        // arrival is polled for, while notified can be compared directly.
        QTRY_COMPARE(w.f.notifications->notifications().size(), 1);
        const ReceivedNotification first = w.f.notifications->notifications().at(0);
        QCOMPARE(first.summary, u"《活着》可以借了"_s);
        QCOMPARE(first.body, u"广州图书馆 · 可借 1 册 · I247.57/Y88"_s);
        // Actions travel as one flat list in which a key is followed by its label: "default" with
        // 查看, then "stop-watching" with 停止提醒.
        QCOMPARE(first.actions, QStringList({u"default"_s, u"查看"_s, u"stop-watching"_s, u"停止提醒"_s}));
        // Zero asks the notification server for a new notification instead of replacing one.
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(list.rows().at(0).stateLine, u"广州图书馆 可借 1 册"_s);

        // Still available: not again.
        list.checkNow();
        QVERIFY(w.waitForRound());
        QCOMPARE(notified.size(), 1);

        // Gone everywhere, then back at Shenzhen: news again, in the book's own notification.
        w.catalogue.shelves[u"GZ"_s] = Shelf{2, 0};
        // This round brings no news but is needed: finding both libraries lent out again is what
        // arms the book for the next return.
        list.checkNow();
        QVERIFY(w.waitForRound());
        QCOMPARE(notified.size(), 1);
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 1, u"ok"_s, u"I247.57/Y88 (2)"_s};
        list.checkNow();
        QVERIFY(w.waitForRound());
        QCOMPARE(notified.size(), 2);
        QTRY_COMPARE(w.f.notifications->notifications().size(), 2);
        const ReceivedNotification second = w.f.notifications->notifications().at(1);
        QCOMPARE(second.body, u"深圳图书馆 · 可借 1 册 · I247.57/Y88 (2)"_s);
        // A value other than zero names the notification to replace, so the desktop shows the
        // newer text in place of the older one and does not pile them up.
        QCOMPARE(second.replacesId, 41u);
    }

    void aBookAvailableWhenWatchedIsNoNews()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        WatchFixture w(&bus);
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 1};
        WatchList &list = w.start();
        QSignalSpy notified(&list, &WatchList::notified);
        // Only a change from lent out to available is news. The first round already finds a copy,
        // so the book was not armed and the second round stays silent too.
        QVERIFY(list.watch(kAlive, {kShenzhen}));
        QVERIFY(w.waitForRound());
        list.checkNow();
        QVERIFY(w.waitForRound());
        QCOMPARE(notified.size(), 0);
        QCOMPARE(list.rows().at(0).stateLine, u"深圳图书馆 可借 1 册"_s);
    }

    void failuresAreRetriedAndNeverCountAsLentOut()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        WatchFixture w(&bus);
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 0};
        w.catalogue.shelves[u"GZ"_s] = Shelf{.fails = true};
        WatchList &list = w.start();
        QSignalSpy notified(&list, &WatchList::notified);
        QVERIFY(list.watch(kAlive, {kShenzhen, kGuangzhou}));
        QVERIFY(w.waitForRound());
        // One retry, then the failure is told apart from "lent out".
        QCOMPARE(w.catalogue.askedAt.value(u"GZ"_s), 2);
        QCOMPARE(w.catalogue.askedAt.value(u"SZ"_s), 1);
        QVERIFY(list.rows().at(0).stateLine.startsWith(u"查询失败 · "_s));
        QVERIFY(!list.books().at(0).armed);
        // With a failed check, a round is due again as soon as the machine wakes or the network returns.
        QVERIFY(list.isRoundDue());

        // Shenzhen gets a copy while Guangzhou still fails: the book was never known to be lent out
        // everywhere, so there is nothing to announce.
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 1};
        list.checkNow();
        QVERIFY(w.waitForRound());
        QCOMPARE(notified.size(), 0);

        // Lent out everywhere, then a round where every request fails: still armed, no news.
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 0};
        w.catalogue.shelves[u"GZ"_s] = Shelf{1, 0};
        list.checkNow();
        QVERIFY(w.waitForRound());
        QVERIFY(list.books().at(0).armed);
        w.catalogue.shelves[u"SZ"_s] = Shelf{.fails = true};
        w.catalogue.shelves[u"GZ"_s] = Shelf{.fails = true};
        list.checkNow();
        QVERIFY(w.waitForRound());
        // A round without any answer proves nothing about the copies, so it must leave the flag as
        // it was. Clearing it would lose the announcement that the last round of this test
        // expects.
        QVERIFY(list.books().at(0).armed);
        QCOMPARE(notified.size(), 0);
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 1};
        w.catalogue.shelves[u"GZ"_s] = Shelf{1, 0};
        list.checkNow();
        QVERIFY(w.waitForRound());
        QCOMPARE(notified.size(), 1);
        QTRY_COMPARE(w.f.notifications->notifications().size(), 1);
    }

    void capAndPersistence()
    {
        WatchFixture w;
        WatchList &list = w.start();
        for (int i = 0; i < WatchList::maxBooks; ++i)
            QVERIFY(list.watch(numbered(i), {kShenzhen, kGuangzhou}));
        QVERIFY(list.limitMessage().isEmpty());
        // At the limit a new book is refused: watch() returns false, the count stays at 50 and
        // limitMessage holds a text naming the limit until a book is removed.
        QVERIFY(!list.watch(numbered(99), {kShenzhen}));
        QCOMPARE(list.count(), 50);
        QVERIFY(list.limitMessage().contains(u"50"_s));
        QVERIFY(!list.isWatched(numbered(99).id()));
        // Watching a book already watched is no second entry and no refusal.
        QVERIFY(list.watch(numbered(3), {kShenzhen}));
        QCOMPARE(list.count(), 50);
        QVERIFY(w.waitForRound());

        list.unwatch(numbered(0).id());
        QVERIFY(list.limitMessage().isEmpty());
        QCOMPARE(list.count(), 49);

        // A restart finds the same books at the same libraries, and checks them at once.
        w.list.reset();
        const auto stored = w.f.storedSettings();
        const QList<WatchedBook> read = WatchList::decode(stored->data(SettingsKeys::watchedBooks).value());
        QCOMPARE(read.size(), 49);
        QCOMPARE(read.at(0).book, numbered(1));
        QCOMPARE(read.at(0).libraries, QList<Library>({kShenzhen, kGuangzhou}));
        w.catalogue.asked = 0;
        WatchList &again = w.start();
        QCOMPARE(again.count(), 49);
        // The start of the first round after a restart is polled for, because waitForRound would
        // return true if it were called before the round began.
        QTRY_VERIFY(again.roundRunning());
        QVERIFY(w.waitForRound());
        // 49 books at two libraries make 98 requests. Had watching numbered(3) again cut it down
        // to Shenzhen, there would be 97.
        QCOMPARE(w.catalogue.asked, 49 * 2);

        // The last book gone: the key goes too.
        for (const WatchedBook &watched : QList<WatchedBook>(again.books()))
            again.unwatch(watched.book.id());
        QVERIFY(!w.f.storedSettings()->contains(SettingsKeys::watchedBooks));
    }

    void roundsAreGentleAndNeverOverlap()
    {
        WatchFixture w;
        for (const QString &code : {u"SZ"_s, u"GZ"_s, u"FT"_s})
            w.catalogue.shelves[code] = Shelf{1, 0, u"ok"_s, QString(), QString(), false, 40};
        WatchList &list = w.start();
        QSignalSpy started(&list, &WatchList::roundStarted);
        for (int i = 0; i < 4; ++i)
            QVERIFY(list.watch(numbered(i), {kShenzhen, kGuangzhou, kFutian}));
        // The books watched during the first book's round joined it.
        QCOMPARE(started.size(), 1);
        // "立即检查" during a round waits for it.
        list.checkNow();
        // Neither call may start a second round beside the running one. The comparison after the
        // wait still finds one start, and 4 books at 3 libraries give exactly 12 requests.
        list.roundIfDue();
        QVERIFY(w.waitForRound());
        QCOMPARE(started.size(), 1);
        QCOMPARE(w.catalogue.asked, 12);
        // Twelve requests are wanted, yet no more than three are open at a time. The value is
        // compared exactly, so a list asking strictly one by one would fail as well.
        QCOMPARE(w.catalogue.mostOpen, 3);
        QCOMPARE(w.catalogue.priorities.count(QNetworkRequest::LowPriority), 12);
        for (const WatchRow &row : list.rows())
            QCOMPARE(row.stateLine, u"3 家图书馆均已借出"_s);

        // A stopped book's answers still on the way change nothing.
        list.checkNow();
        // The round has just begun and includes this book. Its answers must neither put the book
        // back nor leave an outcome behind.
        list.unwatch(numbered(0).id());
        QVERIFY(w.waitForRound());
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.outcome(numbered(0).id()), std::nullopt);
    }

    void roundsComeAtThePeriodWithinTheJitter()
    {
        Timing t = watchTiming();
        t.watchRound = Timing::ms(400);
        t.watchJitter = Timing::ms(150);
        WatchFixture w(nullptr, t);
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 0};
        WatchList &list = w.start();
        QElapsedTimer clock;
        QList<qint64> starts;
        connect(&list, &WatchList::roundStarted, &list, [&] { starts.append(clock.elapsed()); });
        // The clock must run before watch() is called, since watching starts the first round and
        // the connected lambda reads the clock then.
        clock.start();
        QVERIFY(list.watch(kAlive, {kShenzhen}));
        // Seven starts give six gaps. At no more than about 637 ms each they take under four
        // seconds, well inside the limit of ten.
        QTRY_VERIFY_WITH_TIMEOUT(starts.size() >= 7, 10'000);
        QList<qint64> gaps;
        for (qsizetype i = 1; i < starts.size(); ++i)
            gaps.append(starts.at(i) - starts.at(i - 1));
        for (const qint64 gap : std::as_const(gaps)) {
            // A coarse timer may be 5% late or early; the event loop adds a little more.
            QVERIFY2(gap >= 250 * 95 / 100 - 5, qPrintable(u"gap %1 ms"_s.arg(gap)));
            QVERIFY2(gap <= 550 * 105 / 100 + 60, qPrintable(u"gap %1 ms"_s.arg(gap)));
        }
        // Not one fixed period.
        QVERIFY(*std::max_element(gaps.cbegin(), gaps.cend()) - *std::min_element(gaps.cbegin(), gaps.cend()) > 20);
    }

    void wakeAndNetworkStartARoundOnlyWhenDue()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        FakeLogind logind(bus.connect(u"logind"_s));
        QVERIFY(logind.isRegistered());
        // The watcher has a bus connection of its own, so the signal really travels from one
        // client to another. Network::Ignore goes with the test calling reachabilityChanged
        // itself, further down.
        WakeSignals wake(bus.connect(u"watcher-system"_s), WakeSignals::Network::Ignore);

        WatchFixture w;
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 0};
        WatchList &list = w.start();
        qint64 now = 1'000'000'000;
        // The clock is replaced before the first round, so the time of that round and the later
        // question whether one is due are measured on the same scale. Moving now forward plays
        // hours of sleep without waiting.
        list.setClock([&now] { return now; });
        // Connected before the spy on the same signal. Slots run in the order of connection, so by
        // the time the spy has counted resumed, roundIfDue has already decided, and comparing
        // started right after the wait is meaningful.
        connect(&wake, &WakeSignals::resumed, &list, &WatchList::roundIfDue);
        connect(&wake, &WakeSignals::networkBack, &list, &WatchList::roundIfDue);
        QSignalSpy started(&list, &WatchList::roundStarted);
        QSignalSpy resumed(&wake, &WakeSignals::resumed);
        QSignalSpy back(&wake, &WakeSignals::networkBack);

        QVERIFY(list.watch(kAlive, {kShenzhen}));
        QVERIFY(w.waitForRound());
        QCOMPARE(started.size(), 1);

        // Woken after a short nap: nothing is due.
        logind.prepareForSleep(true);
        logind.prepareForSleep(false);
        QVERIFY(resumed.wait(5000));
        // Two signals were sent but one resume is counted: the notice of going to sleep must not
        // pass for waking up.
        QCOMPARE(resumed.size(), 1);
        QCOMPARE(started.size(), 1);

        // Woken after a night: the round the sleeping timer missed runs now.
        now += 8 * 3'600'000;
        logind.prepareForSleep(false);
        QVERIFY(started.wait(5000));
        QVERIFY(w.waitForRound());
        QCOMPARE(started.size(), 2);

        // The network coming back: only a return to online counts, and only a due round runs.
        wake.reachabilityChanged(QNetworkInformation::Reachability::Online);
        wake.reachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        wake.reachabilityChanged(QNetworkInformation::Reachability::Online);
        // The first report of Online counts as a return too, since nothing was known before it.
        // Disconnected adds nothing, and the second Online makes two.
        QCOMPARE(back.size(), 2);
        QCOMPARE(started.size(), 2);
        // 61 minutes is just over the one-hour period, so the round is due. Local is not online,
        // so the start is owed to the change from Local to Online.
        now += 61 * 60'000;
        wake.reachabilityChanged(QNetworkInformation::Reachability::Local);
        wake.reachabilityChanged(QNetworkInformation::Reachability::Online);
        QCOMPARE(started.size(), 3);
    }

    void theModelWatchesTheOpenBookAtItsLibraries()
    {
        WatchFixture w;
        w.f.server.on(u"/api/libraries"_s,
                      CannedReply::json(librariesBody({kShenzhen, kGuangzhou, kFutian, {u"NS"_s, u"南山图书馆"_s}})));
        // Settings are written before the model starts so that it finds them on starting.
        // Guangzhou appears as the chosen library, as a favourite and as a recent one, to show
        // that repeats are merged.
        w.f.settings->setString(SettingsKeys::selectedCode, u"GZ"_s);
        w.f.settings->setStringArray(SettingsKeys::favoriteLibraryCodes, {u"FT"_s, u"GZ"_s});
        w.f.settings->setStringArray(SettingsKeys::recentLibraryCodes, {u"GZ"_s, u"SZ"_s});
        WatchList &list = w.start();
        w.f.watchList = &list;
        AppModel &m = w.f.start();
        // The stored settings hold codes only; the names that the watched libraries must carry
        // come with the server's list, so the test waits for it.
        QVERIFY(QTest::qWaitFor([&] { return !m.libraries()->libraries().isEmpty(); }, 20000));
        QCOMPARE(m.watchList(), &list);
        HoldingsCheck &check = *m.check();
        QSignalSpy watched(&check, &HoldingsCheck::selectedWatchedChanged);
        check.openBook(kAlive);
        QVERIFY(!check.selectedWatched());

        check.toggleWatch(kAlive);
        QVERIFY(check.selectedWatched());
        QCOMPARE(watched.size(), 1);
        // The order is the chosen library, then favourites, then recent ones, each at its first
        // appearance: GZ, then FT, then SZ. Nanshan is in none of these settings and is not
        // watched.
        QCOMPARE(list.books().at(0).libraries, QList<Library>({kGuangzhou, kFutian, kShenzhen}));
        // Another book opened is not watched; the watched one opened again is.
        check.openBook(kOther);
        QVERIFY(!check.selectedWatched());
        check.openBook(kAlive);
        QVERIFY(check.selectedWatched());
        // Stopped elsewhere (the shelf, the notification's 停止提醒): the open book's switch follows.
        list.unwatch(kAlive.id());
        QVERIFY(!check.selectedWatched());
        check.toggleWatch(kAlive);
        QVERIFY(check.selectedWatched());
        check.toggleWatch(kAlive);
        QVERIFY(!check.selectedWatched());
        QCOMPARE(list.count(), 0);
        // Stopped while the list still exists: w destroys its list ahead of f, and the model was
        // handed that very list.
        w.f.stop();
    }

    void withoutALibraryTheModelSaysWhyAndWatchesNothing()
    {
        // No list handed in: the root builds one of its own.
        ModelFixture f;
        f.timing = watchTiming();
        AppModel &m = f.start();
        QVERIFY(m.watchList());
        // A list that the model builds itself is its child object and is therefore deleted with
        // it, unlike one handed in from outside.
        QCOMPARE(m.watchList()->parent(), &m);
        // Before the library list has arrived no library is chosen.
        m.check()->openBook(kAlive);
        m.check()->toggleWatch(kAlive);
        QCOMPARE(m.watchList()->count(), 0);
        QVERIFY(!m.check()->selectedWatched());
        // The message used for the limit of books also carries this refusal, so a view has one
        // place to look for the reason.
        QCOMPARE(m.watchList()->limitMessage(), u"请先选择图书馆，再设到馆提醒"_s);
        f.stop();
    }

    void notificationActionsOpenOrStop()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        WatchFixture w(&bus);
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 0};
        WatchList &list = w.start();
        QSignalSpy opened(&list, &WatchList::openRequested);
        QVERIFY(list.watch(kAlive, {kShenzhen}));
        QVERIFY(w.waitForRound());
        w.catalogue.shelves[u"SZ"_s] = Shelf{1, 1};
        list.checkNow();
        QVERIFY(w.waitForRound());
        // The id is assigned by the notification server and comes back in a reply after the round
        // has ended, so it may not be there at first.
        QTRY_VERIFY(w.f.notifier->notificationId(WatchList::notificationIdentifier(kAlive.id())).has_value());
        const uint id = *w.f.notifier->notificationId(WatchList::notificationIdentifier(kAlive.id()));

        w.f.notifications->invoke(id, u"default"_s, u"token-1"_s);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).value<Book>().id(), kAlive.id());
        // The activation token sent with the action has to reach whoever opens the window, since a
        // desktop may need it to let the window come to the front.
        QCOMPARE(opened.at(0).at(1).toString(), u"token-1"_s);

        w.f.notifications->invoke(id, u"stop-watching"_s);
        // The action arrives over the bus, so the removal is polled for.
        QTRY_COMPARE(list.count(), 0);
    }
};

// An application object without a GUI is enough, as the tests need an event loop, the network and
// D-Bus but no windows. The moc output is included below because classes with Q_OBJECT are defined
// in this source file.
QTEST_GUILESS_MAIN(WatchListTest)
#include "tst_watch_list.moc"

#include "model/search_session.h"
#include "model_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The search session on its own.
class SearchSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // `searching` comes first and `started` before the old answer goes: a view that holds the
    // page from `searching` on sees nothing of the search before it.
    void startOrder()
    {
        ModelFixture f;
        const QList<Book> books{makeBook(u"b1"_s, u"活着"_s)};
        f.server.on(u"/api/search_book"_s, CannedReply::json(searchBody(u"活着"_s, books)));
        SearchSession session(f.backend(), f.settings.get(), f.timing);
        session.setTitle(u"活着"_s);
        session.search();
        QTRY_COMPARE(session.books(), books);

        QList<QString> order;
        connect(&session, &SearchSession::searchingChanged, this, [&] { order.append(u"searching"_s); });
        connect(&session, &SearchSession::started, this, [&] { order.append(u"started"_s); });
        connect(&session, &SearchSession::booksChanged, this, [&] { order.append(u"books"_s); });
        session.search();
        QCOMPARE(order, (QList<QString>{u"searching"_s, u"started"_s, u"books"_s}));
        QTRY_VERIFY(!session.searching());
    }

    void answerKinds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withBooks");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("empty");
        QTest::addRow("books") << 200 << true << 0 << 0;
        QTest::addRow("nothing found") << 200 << false << 0 << 1;
        QTest::addRow("server failure") << 502 << false << 1 << 0;
    }
    // What the root needs to hear of an answer: a failure with its text, or an empty answer.
    void answerKinds()
    {
        QFETCH(int, status);
        QFETCH(bool, withBooks);
        QFETCH(int, failed);
        QFETCH(int, empty);
        ModelFixture f;
        const QList<Book> books = withBooks ? QList<Book>{makeBook(u"b1"_s, u"活着"_s)} : QList<Book>{};
        f.server.on(u"/api/search_book"_s, status == 200 ? CannedReply::json(searchBody(u"活着"_s, books))
                                                         : CannedReply::json(errorBody(u"维护中"_s), status));
        SearchSession session(f.backend(), f.settings.get(), f.timing);
        QSignalSpy failures(&session, &SearchSession::failed);
        QSignalSpy empties(&session, &SearchSession::answeredEmpty);
        session.setTitle(u"活着"_s);
        session.search();
        QTRY_VERIFY(!session.searching());
        QCOMPARE(failures.size(), failed);
        QCOMPARE(empties.size(), empty);
        if (failed)
            QVERIFY(failures.first().first().toString().startsWith(u"搜索失败："_s));
        QCOMPARE(session.books(), books);
    }

    // After reset an answer still on its way changes nothing.
    void resetShutsOutALateAnswer()
    {
        ModelFixture f;
        CannedReply slow = CannedReply::json(searchBody(u"活着"_s, {makeBook(u"b1"_s, u"活着"_s)}));
        slow.delay = std::chrono::milliseconds(150);
        f.server.on(u"/api/search_book"_s, slow);
        SearchSession session(f.backend(), f.settings.get(), f.timing);
        session.setTitle(u"活着"_s);
        session.search();
        QVERIFY(session.hasSearched());
        session.reset();
        QVERIFY(!session.searching());
        QVERIFY(!session.hasSearched());
        QCOMPARE(session.title(), QString());
        QTRY_COMPARE(f.finished(u"/api/search_book"_s), 1);
        QTest::qWait(50);
        QVERIFY(session.books().isEmpty());
        QCOMPARE(session.searchSourceMessage(), QString());
        // The query itself was kept among the recent ones.
        QCOMPARE(session.recentQueries(), QStringList{u"活着"_s});
    }
};

QTEST_GUILESS_MAIN(SearchSessionTest)
#include "tst_search_session.moc"

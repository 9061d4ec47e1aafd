/*
 * Runs Recommendations and UpdateCheck without an AppModel, each built directly on the fixture's
 * backend. A canned answer is set first, start() sets the request going, and the event loop brings
 * the answer in, after which state, signals or requests are counted.
 */
#include "model/recommendations.h"
#include "model/update_check.h"
#include "model_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The recommendations and the update check on their own.
class RecommendationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // start() queues the first page; the flag is up until it is in, and a second request
    // while it loads is dropped.
    void firstPage()
    {
        ModelFixture f;
        f.server.on(u"/api/recommendations"_s,
                    CannedReply::json(recommendationsBody({u"9780000000001"_s, u"9780000000002"_s})));
        Recommendations recommendations(f.backend(), nullptr, f.timing);
        recommendations.start();
        QVERIFY(recommendations.loadingRecommendations());
        recommendations.loadRecommendations(true);
        QTRY_VERIFY(!recommendations.loadingRecommendations());
        QCOMPARE(recommendations.recommendedBooks().size(), 2);
        QCOMPARE(f.server.requestsTo(u"/api/recommendations"_s).size(), 1);
        QCOMPARE(f.server.requestsTo(u"/api/recommendations"_s).first().query.queryItemValue(u"offset"_s), u"0"_s);
    }

    void updateOffer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offered");
        // The second part decides here and in the row "older": 2.2.0 is above 2.1.0, while 2.0.9
        // is below it despite the larger last number.
        QTest::addRow("newer") << R"({"version":"2.2.0","download_url":"https://example.org/d"})"_ba << 200 << true;
        QTest::addRow("same") << R"({"version":"2.1.0","download_url":"https://example.org/d"})"_ba << 200 << false;
        QTest::addRow("older") << R"({"version":"2.0.9","download_url":"https://example.org/d"})"_ba << 200 << false;
        QTest::addRow("failure") << errorBody(u"维护中"_s) << 503 << false;
    }
    void updateOffer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, offered);
        ModelFixture f;
        f.server.on(u"/api/app_version"_s, CannedReply::json(answer, status));
        UpdateCheck check(f.backend(), u"2.1.0"_s);
        // Attached before start(), so no change can be missed.
        QSignalSpy changes(&check, &UpdateCheck::updateAvailableChanged);
        check.start();
        QTRY_COMPARE(f.finished(u"/api/app_version"_s), 1);
        // The reply being finished need not mean that it has been handled, so a wrongly raised
        // offer gets a moment to appear before the rows that expect none are judged.
        QTest::qWait(20);
        QCOMPARE(check.updateAvailable().has_value(), offered);
        QCOMPARE(changes.size(), offered ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(RecommendationsTest)
#include "tst_recommendations.moc"

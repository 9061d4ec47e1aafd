/*
 * Runs LibraryCheck::run for one book and one library against a canned server and checks when it
 * asks a second time. reply() turns an Answer into an HTTP reply, and the handlers count the
 * requests, so a test sees both the result and what it cost. One test walks through failures with
 * the retriesFailedAnswers switch on and off; the other cancels during the pause between two
 * requests.
 */
#include "model_fixture.h"

#include "model/library_check.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace {

const Book kAlive = makeBook(u"douban:1"_s, u"活着"_s, u"9787506365437"_s);
const Library kShenzhen{u"SZ"_s, u"深圳图书馆"_s};

// What the stand-in catalogue sends, one answer a request.
enum class Answer { Copy, HttpFailure, FailedAnswer };

CannedReply reply(Answer answer)
{
    switch (answer) {
    case Answer::Copy:
        // The name in the body is left null, so the name checked on the result has to come from
        // the library that was asked.
        return CannedReply::json(bookPageBody(kAlive, libraryResult(u"SZ"_s, QString(), u"ok"_s, true, 1, 1)));
    case Answer::HttpFailure:
        return CannedReply::json(errorBody(u"馆方接口超时"_s), 502);
    case Answer::FailedAnswer:
        break;
    }
    // This reply arrives properly but reports an error from the library. Only this case depends on
    // retriesFailedAnswers; the 502 above is asked again either way.
    return CannedReply::json(
        bookPageBody(kAlive, libraryResult(u"SZ"_s, QString(), u"error"_s, std::nullopt, 0, 0, u"馆方系统维护中"_s)));
}

} // namespace

class LibraryCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The nearby check keeps a failed answer as it came; the watch list asks once more.
    void oneRetry_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("retriesFailedAnswers");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        const QString none;
        QTest::addRow("an answer at once") << QList{Answer::Copy} << false << 1 << u"ok"_s << none;
        QTest::addRow("a failed request is asked again")
            << QList{Answer::HttpFailure, Answer::Copy} << false << 2 << u"ok"_s << none;
        QTest::addRow("failed twice is an error with its reason")
            << QList{Answer::HttpFailure, Answer::HttpFailure} << true << 2 << u"error"_s << u"馆方接口超时"_s;
        QTest::addRow("a failed answer stands when not retried")
            << QList{Answer::FailedAnswer} << false << 1 << u"error"_s << u"馆方系统维护中"_s;
        QTest::addRow("a failed answer is asked again when retried")
            << QList{Answer::FailedAnswer, Answer::Copy} << true << 2 << u"ok"_s << none;
        QTest::addRow("the second failed answer stands")
            << QList{Answer::FailedAnswer, Answer::FailedAnswer} << true << 2 << u"error"_s << u"馆方系统维护中"_s;
        // The last attempt decides: the reason reported is that of the 502, not of the failed
        // answer before it.
        QTest::addRow("a failed answer, then a failed request")
            << QList{Answer::FailedAnswer, Answer::HttpFailure} << true << 2 << u"error"_s << u"馆方接口超时"_s;
    }

    void oneRetry()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, retriesFailedAnswers);
        QFETCH(int, requests);
        QFETCH(QString, status);
        QFETCH(QString, error);
        ModelFixture f;
        int asked = 0;
        // Past the end of the list value() gives the zero enumerator, Copy, so a request too many
        // still gets a reply and shows up in the count.
        f.server.on(u"/api/book_page"_s, [&](const RecordedRequest &) { return reply(answers.value(asked++)); });

        const LibraryCheck how{.retryDelay = Timing::ms(20),
                               .priority = QNetworkRequest::LowPriority,
                               .retriesFailedAnswers = retriesFailedAnswers};
        const LibraryResult result
            = QCoro::waitFor(LibraryCheck::run(f.backend(), kAlive, kShenzhen, how, CancelToken::create()));
        QCOMPARE(asked, requests);
        QCOMPARE(result.status, status);
        QCOMPARE(result.error.value_or(QString()), error);
        // The answer names its library whatever happened: the rows are matched by code, read by name.
        QCOMPARE(result.code, u"SZ"_s);
        QCOMPARE(result.name, u"深圳图书馆"_s);
    }

    // Cancelling ends the pause before the retry at once, with a failure and no second request.
    void cancellingEndsThePause()
    {
        ModelFixture f;
        int asked = 0;
        f.server.on(u"/api/book_page"_s, [&](const RecordedRequest &) {
            ++asked;
            return reply(Answer::HttpFailure);
        });
        const CancelToken cancel = CancelToken::create();
        // Meant to fall inside the pause, after the first 502 has come back. The lambda cancels
        // through its own copy of the token, which must reach the one given to run().
        QTimer::singleShot(300, [cancel] { cancel.cancel(); });
        QElapsedTimer clock;
        clock.start();
        const LibraryCheck how{
            .retryDelay = Timing::ms(60'000), .priority = QNetworkRequest::LowPriority, .retriesFailedAnswers = true};
        const LibraryResult result = QCoro::waitFor(LibraryCheck::run(f.backend(), kAlive, kShenzhen, how, cancel));
        // Half the retry delay: a check that sat out the pause would need at least 60 seconds,
        // while one that was cancelled has ample room even on a slow machine.
        QVERIFY2(clock.elapsed() < 30'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(asked, 1);
        QCOMPARE(result.status, u"error"_s);
        QCOMPARE(result.code, u"SZ"_s);
    }
};

QTEST_GUILESS_MAIN(LibraryCheckTest)
#include "tst_library_check.moc"

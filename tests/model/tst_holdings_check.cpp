#include "model/holdings_check.h"
#include "model/library_choice.h"
#include "model_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const Book kBook = makeBook(u"douban:1"_s, u"活着"_s, u"9787506365437"_s);

CannedReply pageFor(const RecordedRequest &request, int delay)
{
    const QString code = QJsonDocument::fromJson(request.body).object().value(u"code"_s).toString();
    CannedReply reply = CannedReply::json(bookPageBody(kBook, libraryResult(code, code, u"ok"_s, true, 3, 1)));
    reply.delay = std::chrono::milliseconds(delay);
    return reply;
}

// A check and the library choice it reads, without the root: its rules are the part's own.
struct CheckFixture
{
    ModelFixture f;
    LibraryChoice choice{f.backend(), f.settings.get()};
    HoldingsCheck check{f.backend(), f.timing, &choice, nullptr};

    explicit CheckFixture(int delay = 0)
    {
        f.server.on(u"/api/book_page"_s, [delay](const RecordedRequest &r) { return pageFor(r, delay); });
        choice.start();
        if (!QTest::qWaitFor([&] { return choice.selectedCode().has_value(); }, 5000))
            qWarning("the library list did not arrive");
    }
};

} // namespace

class HoldingsCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Opening a book shows it, says so before its check starts, and checks it at the chosen library.
    void openBookChecksAtTheChosenLibrary()
    {
        CheckFixture c;
        QList<QString> order;
        connect(&c.check, &HoldingsCheck::bookOpened, this, [&] { order.append(u"opened"_s); });
        connect(&c.check, &HoldingsCheck::outcomeCleared, this, [&] { order.append(u"cleared"_s); });
        connect(&c.check, &HoldingsCheck::pollingChanged, this, [&] { order.append(u"polling"_s); });
        c.check.openBook(kBook);
        QCOMPARE(order, (QList<QString>{u"opened"_s, u"polling"_s, u"cleared"_s}));
        QTRY_VERIFY(c.check.job().has_value());
        QCOMPARE(c.check.job()->results.first().code, u"SZ"_s);
        QCOMPARE(c.check.job()->results.first().outcome(), HoldingsOutcome::Available);
        QVERIFY(!c.check.polling());
        QVERIFY(c.check.holdingUpdatedAt().has_value());
    }

    void endUnlessAt_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<bool>("goesOn");
        QTest::addRow("the library checked") << QVariant(u"SZ"_s) << true;
        QTest::addRow("another library") << QVariant(u"GZ"_s) << false;
        QTest::addRow("no library") << QVariant() << false;
    }
    // A running check belongs to its library: any other choice ends it and drops its answer.
    void endUnlessAt()
    {
        QFETCH(QVariant, code);
        QFETCH(bool, goesOn);
        CheckFixture c(150);
        c.check.openBook(kBook);
        QVERIFY(c.check.polling());
        c.check.endUnlessAt(code.isValid() ? std::optional<QString>(code.toString()) : std::nullopt);
        QCOMPARE(c.check.polling(), goesOn);
        QTRY_COMPARE(c.f.finished(u"/api/book_page"_s), 1);
        QTest::qWait(50);
        QCOMPARE(c.check.job().has_value(), goesOn);
    }

    // Set aside, the open book closes but its check goes on and reopens it; cleared, nothing
    // of it comes back.
    void setAsideAndClear_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addRow("set aside") << false;
        QTest::addRow("cleared") << true;
    }
    void setAsideAndClear()
    {
        QFETCH(bool, clear);
        CheckFixture c(150);
        c.check.openBook(kBook);
        if (clear)
            c.check.clear();
        else
            c.check.setAside();
        QCOMPARE(c.check.selected(), std::nullopt);
        QVERIFY(!c.check.job());
        QCOMPARE(c.check.polling(), !clear);
        QTRY_COMPARE(c.f.finished(u"/api/book_page"_s), 1);
        QTest::qWait(50);
        QCOMPARE(c.check.selected().has_value(), !clear);
        QCOMPARE(c.check.job().has_value(), !clear);
    }

    // A library that cannot be asked, even after the retry, is a failure with the reader's text.
    void failureIsReported()
    {
        CheckFixture c;
        c.f.server.on(u"/api/book_page"_s, CannedReply::json(errorBody(u"馆方接口超时"_s), 502));
        QSignalSpy failed(&c.check, &HoldingsCheck::failed);
        c.check.openBook(kBook);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().startsWith(u"查询失败："_s));
        QCOMPARE(c.f.server.requestsTo(u"/api/book_page"_s).size(), 2);
        QVERIFY(!c.check.polling());
        QVERIFY(!c.check.job());
    }
};

QTEST_GUILESS_MAIN(HoldingsCheckTest)
#include "tst_holdings_check.moc"

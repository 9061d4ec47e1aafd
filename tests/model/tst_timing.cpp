/*
 * Pins the default durations in Timing to fixed numbers and measures in real time that sleepFor
 * waits at least as long as asked. The first test only compares values and takes no time; the
 * second runs the event loop and lasts about as long as the waits it makes.
 */
#include "platform/tasks.h"
#include "platform/timing.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// The product's timers and time limits, against the values the application promises.
class TimingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void productValues_data()
    {
        QTest::addColumn<ms>("actual");
        QTest::addColumn<ms>("expected");
        // Built with no arguments, so the defaults themselves are tested. Changing a default means
        // changing its row here too.
        const Timing product;
        QTest::addRow("suggestion debounce") << product.suggestionDebounce << ms(250);
        QTest::addRow("stale search repeat") << product.staleSearchRefresh << ms(4'000);
        QTest::addRow("holdings retry") << product.queryRetry << ms(450);
        QTest::addRow("recommendation refresh") << product.recommendationRefresh << ms(120'000);
        QTest::addRow("cover warm-up first") << product.coverWarmupFirst << ms(1'500);
        QTest::addRow("cover warm-up period") << product.coverWarmupPeriod << ms(1'800'000);
        QTest::addRow("libraries time-out") << product.librariesTimeout << ms(15'000);
        QTest::addRow("recommendations time-out") << product.recommendationsTimeout << ms(15'000);
        QTest::addRow("suggestions time-out") << product.suggestionsTimeout << ms(8'000);
        QTest::addRow("version time-out") << product.versionTimeout << ms(8'000);
        QTest::addRow("JSON POST time-out") << product.postTimeout << ms(45'000);
        QTest::addRow("cover download time-out") << product.coverDownloadTimeout << ms(20'000);
        QTest::addRow("copy feedback") << product.copyFeedback << ms(1'500);
        QTest::addRow("return-to-top scroll") << product.scrollToTop << ms(250);
        QTest::addRow("accent fade") << product.accentFade << ms(350);
    }
    void productValues()
    {
        QFETCH(ms, actual);
        QFETCH(ms, expected);
        // Both sides are in milliseconds, so the bare counts can be compared, and a failure prints
        // them as numbers.
        QCOMPARE(actual.count(), expected.count());
    }

    // Every wait is a minimum: a coarse timer would end some of these up to 5 % early.
    void waitsNeverEndEarly_data()
    {
        QTest::addColumn<ms>("duration");
        QTest::addRow("47 ms") << ms(47);
        QTest::addRow("113 ms") << ms(113);
        QTest::addRow("250 ms") << ms(250);
    }
    void waitsNeverEndEarly()
    {
        QFETCH(ms, duration);
        // Repeated because a single wait could happen to end late enough and hide a timer that is
        // sometimes early.
        for (int round = 0; round < 4; ++round) {
            QElapsedTimer clock;
            // Started before the wait, so overhead can only lengthen the measured time and cannot
            // cause a false failure.
            clock.start();
            // Runs the event loop until the task finishes; its result must be true as well.
            QVERIFY(QCoro::waitFor(sleepFor(duration)));
            const qint64 elapsedNs = clock.nsecsElapsed();
            // Has a lower bound only, so a busy machine does not fail the test. For 47 ms the
            // limit is 47,000,000 ns; a timer 5 % early would stop near 44.65 ms and fail.
            QVERIFY2(elapsedNs >= std::chrono::nanoseconds(duration).count(),
                     qPrintable(QString::number(elapsedNs / 1e6) + QStringLiteral(" ms")));
        }
    }
};

QTEST_GUILESS_MAIN(TimingTest)
#include "tst_timing.moc"

#include "platform/termination.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TerminationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalsAskToEnd_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << SIGTERM;
        QTest::addRow("SIGINT") << SIGINT;
        QTest::addRow("SIGHUP") << SIGHUP;
    }

    // The process lives on and hears of it on its event loop, where it can write and end.
    void signalsAskToEnd()
    {
        QFETCH(int, signal);
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::requested);
        QCOMPARE(std::raise(signal), 0);
        QTRY_COMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toInt(), signal);
    }
};

QTEST_GUILESS_MAIN(TerminationTest)
#include "tst_termination.moc"

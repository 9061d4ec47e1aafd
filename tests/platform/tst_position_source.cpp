// The location layer against a stand-in GeoClue2 (python3-dbusmock) on a private system bus:
// a fix, a refusal, and no service at all.

#include "platform/position_source.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Searches /usr/bin alone first and turns to PATH only when that finds nothing, so an interpreter
// earlier in PATH, such as a virtual environment's, does not hide the one the package serves. An
// empty result means no python3 at all, which initTestCase turns into a skip.
QString python()
{
    // The system interpreter: python3-dbusmock is a Debian package.
    const QString system = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
    return system.isEmpty() ? QStandardPaths::findExecutable(u"python3"_s) : system;
}

} // namespace

class TestPositionSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        // A skip inside initTestCase skips the whole test case, so none of the tests below run
        // without their tools.
        if (daemon.isEmpty() || python().isEmpty())
            QSKIP("dbus-daemon or python3 is missing");
        QProcess probe;
        probe.start(python(), {u"-c"_s, u"import dbusmock"_s});
        // waitForFinished also returns false when the process could not start, so a failed start,
        // a hang past ten seconds and a failed import all end in the same skip.
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("python3-dbusmock is missing");
        // A private bus stands in for the system bus; nothing here touches the machine's own.
        m_bus.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY(m_bus.waitForStarted());
        // Waiting for a whole line keeps readLine from returning half an address.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        // This must come before the first systemBus() call in the process: Qt opens that
        // connection once and keeps it, so a later change would not move the tests to the private
        // bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
        // Qt Positioning hides plugins marked untestable (geoclue2 is) from processes that
        // QtTest runs; this one provides the service they need.
        qunsetenv("QT_QTESTLIB_RUNNING");
        // GeoClue2 clients name their application; Qt takes the application name.
        QCoreApplication::setApplicationName(u"lendwise"_s);
        QVERIFY(QDBusConnection::systemBus().isConnected());
    }

    void cleanupTestCase()
    {
        if (m_bus.state() == QProcess::Running) {
            m_bus.terminate();
            m_bus.waitForFinished(5000);
        }
    }

    // QtTest runs this after each test, failed ones included, so the next one starts with no
    // GeoClue2 name on the bus.
    void cleanup() { stopService(); }

    void aFixFromTheService()
    {
        startService(u"{\"lat\": 22.5431, \"lon\": 114.0579}"_s);
        PositionSource source;
        // The spies are connected before request(), so an answer emitted during the call itself is
        // counted too.
        QSignalSpy positioned(&source, &PositionSource::positioned);
        QSignalSpy failed(&source, &PositionSource::failed);
        source.request();
        // Counting both signals ends the wait on either one, so a failure is reported by the next
        // check at once instead of after 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(positioned.size() + failed.size(), 1, 15000);
        QVERIFY2(failed.isEmpty(), "the location layer failed instead of answering");
        QCOMPARE(positioned[0][0].toDouble(), 22.5431);
        QCOMPARE(positioned[0][1].toDouble(), 114.0579);
    }

    void aRefusalIsAnAnswer()
    {
        startService(u"{\"refuse\": true}"_s);
        PositionSource source;
        QSignalSpy positioned(&source, &PositionSource::positioned);
        QSignalSpy failed(&source, &PositionSource::failed);
        source.request();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QCOMPARE(failed[0][0].value<PositionSource::Failure>(), PositionSource::Failure::Refused);
        QCOMPARE(positioned.size(), 0);
    }

    void noServiceIsUnavailable()
    {
        // Deliberately starts no service, and relies on cleanup() having removed the one from the
        // test before.
        PositionSource source;
        QSignalSpy positioned(&source, &PositionSource::positioned);
        QSignalSpy failed(&source, &PositionSource::failed);
        source.request();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QCOMPARE(failed[0][0].value<PositionSource::Failure>(), PositionSource::Failure::Unavailable);
        QCOMPARE(positioned.size(), 0);
    }

private:
    void startService(const QString &parameters)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, m_address);
        m_service.setProcessEnvironment(env);
        // Python's error output goes straight to the test's own, so a traceback from the template
        // shows up in the log.
        m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_service.start(python(), {u"-m"_s, u"dbusmock"_s, u"--template"_s,
                                   QStringLiteral(LENDWISE_GEOCLUE2_TEMPLATE), u"-p"_s, parameters});
        QVERIFY(m_service.waitForStarted());
        // A started process is not yet on the bus; only the registered name shows that clients can
        // find the service.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::systemBus().interface()->isServiceRegistered(u"org.freedesktop.GeoClue2"_s), 15000);
    }

    void stopService()
    {
        if (m_service.state() == QProcess::Running) {
            m_service.terminate();
            m_service.waitForFinished(5000);
        }
        // The bus releases the name when its owner disconnects. Waiting for that keeps the next
        // test from meeting the old service.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDBusConnection::systemBus().interface()->isServiceRegistered(u"org.freedesktop.GeoClue2"_s), 5000);
    }

    QProcess m_bus;
    QProcess m_service;
    QString m_address;
};

QTEST_GUILESS_MAIN(TestPositionSource)
#include "tst_position_source.moc"

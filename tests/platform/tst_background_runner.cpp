/*
 * Exercises how BackgroundRunner gets the application started in the background: through the
 * desktop's Background portal if the bus has one, otherwise through an autostart entry it writes
 * itself. Each bus test starts a private bus and gives the runner a temporary folder, then calls
 * setWanted() and watches way(), the entry file and the requests the fake portal recorded. The
 * portal answers in two steps, a returned path and a later Response signal, so the outcome has to
 * be awaited with the event loop running.
 */
#include "fake_desktop.h"

#include "platform/background_runner.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The Background portal as far as we use it: RequestBackground records its options and answers
// on the request object the caller's token names, after returning, as the real portal does.
class FakeBackgroundPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Background")
public:
    // The object is registered before the service name, so whoever sees the name can already call
    // the object. If the first step fails, the second isn't tried and isRegistered() stays false.
    explicit FakeBackgroundPortal(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
        m_registered = m_connection.registerObject(QString::fromLatin1(BackgroundRunner::kPortalPath), this,
                                                   QDBusConnection::ExportAllSlots)
            && m_connection.registerService(QString::fromLatin1(BackgroundRunner::kPortalService));
    }

    bool isRegistered() const { return m_registered; }
    // The answer the next requests will get: 0 grants, anything else refuses. Set these two before
    // the runner asks, as RequestBackground copies them at the time of the call.
    uint response = 0;
    bool grantsAutostart = true;
    QList<QVariantMap> requests;

public Q_SLOTS:
    QDBusObjectPath RequestBackground(const QString &parentWindow, const QVariantMap &options)
    {
        Q_UNUSED(parentWindow);
        requests.append(options);
        // Follows the portal's rule for request paths: a caller ":1.5" with token "abc" gets
        // .../request/1_5/abc. The caller can therefore listen on the path before it asks.
        // message() is valid only during the call, so the path is built here and not in the timer.
        QString sender = message().service().mid(1).replace(u'.', u'_');
        const QString path = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(
            sender, options.value(u"handle_token"_s).toString());
        const uint code = response;
        // Autostart is granted only if it was asked for, so a request that withdraws it is
        // answered with false.
        const bool autostart = grantsAutostart && options.value(u"autostart"_s).toBool();
        // The delay lets the method's return value leave first. The values are captured by copy
        // because the lambda runs after this call has ended, and with this as context it is
        // dropped if the portal is destroyed.
        QTimer::singleShot(10, this, [this, path, code, autostart] {
            QDBusMessage signal
                = QDBusMessage::createSignal(path, QString::fromLatin1(BackgroundRunner::kRequestInterface),
                                             u"Response"_s);
            signal << code << QVariantMap{{u"background"_s, code == 0}, {u"autostart"_s, autostart}};
            m_connection.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};

const QStringList kCommand{u"/usr/bin/lendwise"_s, u"--background"_s};

} // namespace

class BackgroundRunnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void execArguments_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::addRow("plain") << u"/usr/bin/lendwise"_s << u"/usr/bin/lendwise"_s;
        QTest::addRow("space") << u"/opt/My Apps/lendwise"_s << u"\"/opt/My Apps/lendwise\""_s;
        // Inside the quotes a dollar sign and a double quote each get a backslash, as the Exec key
        // of a desktop entry requires; a single % would start a field code there, so it is
        // doubled.
        QTest::addRow("dollar and quote") << u"a$b\"c"_s << u"\"a\\$b\\\"c\""_s;
        QTest::addRow("percent is no field code") << u"100%"_s << u"\"100%%\""_s;
        // Without the pair of quotes an empty argument would vanish from the command line.
        QTest::addRow("empty") << QString() << u"\"\""_s;
    }

    void execArguments()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(BackgroundRunner::quotedExecArgument(argument), quoted);
    }

    void withoutAPortalTheEntryIsOurs()
    {
        // Declared first and so destroyed last: the bus outlives the runner connected to it.
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        QTemporaryDir dir;
        // This folder doesn't exist yet; the runner has to create it before it can write the
        // entry.
        const QString folder = dir.filePath(u"autostart"_s);
        BackgroundRunner runner(bus.connect(u"client"_s), {u"/opt/My Apps/lendwise"_s, u"--background"_s}, folder);
        runner.setWanted(true);
        // That no portal is there is learnt from the bus, so the fallback comes after a wait.
        // Withdrawing below takes effect within the call.
        QTRY_COMPARE(runner.way(), BackgroundRunner::Way::AutostartEntry);
        QFile entry(runner.entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.startsWith(u"[Desktop Entry]\n"_s));
        QVERIFY(text.contains(u"\nExec=\"/opt/My Apps/lendwise\" --background\n"_s));
        QVERIFY(text.contains(u"\nType=Application\n"_s));

        // The list became empty: the entry goes.
        runner.setWanted(false);
        QCOMPARE(runner.way(), BackgroundRunner::Way::None);
        QVERIFY(!QFile::exists(runner.entryPath()));
    }

    void withoutASessionBusTheEntryIsOursToo()
    {
        QTemporaryDir dir;
        // No connection was opened under this name, so the object is a disconnected one. There is
        // nobody to ask, and the entry is written before setWanted() returns.
        BackgroundRunner runner(QDBusConnection(u"none"_s), kCommand, dir.path());
        runner.setWanted(true);
        QCOMPARE(runner.way(), BackgroundRunner::Way::AutostartEntry);
        QVERIFY(QFile::exists(runner.entryPath()));
    }

    void thePortalIsAskedWhereThereIsOne_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<bool>("grantsAutostart");
        QTest::addColumn<BackgroundRunner::Way>("way");
        QTest::addColumn<bool>("entry");
        QTest::addRow("granted with autostart") << 0u << true << BackgroundRunner::Way::Portal << false;
        // A grant without autostart still leaves the runner to write its own entry, whereas a
        // refusal is the reader's decision and must not be got round with one.
        QTest::addRow("granted without autostart") << 0u << false << BackgroundRunner::Way::AutostartEntry << true;
        QTest::addRow("refused by the reader") << 1u << false << BackgroundRunner::Way::None << false;
    }

    void thePortalIsAskedWhereThereIsOne()
    {
        QFETCH(uint, response);
        QFETCH(bool, grantsAutostart);
        QFETCH(BackgroundRunner::Way, way);
        QFETCH(bool, entry);

        PrivateBus bus;
        QVERIFY(bus.isRunning());
        // Portal and runner have separate connections, so their calls pass through the bus daemon
        // as they would between two processes.
        FakeBackgroundPortal portal(bus.connect(u"portal"_s));
        QVERIFY(portal.isRegistered());
        portal.response = response;
        portal.grantsAutostart = grantsAutostart;
        QTemporaryDir dir;
        BackgroundRunner runner(bus.connect(u"client"_s), kCommand, dir.path());
        runner.setWanted(true);
        // The Response can't have been handled yet, because no event loop has run since
        // setWanted().
        QCOMPARE(runner.way(), BackgroundRunner::Way::Asking);
        QTRY_COMPARE(runner.way(), way);
        QCOMPARE(QFile::exists(runner.entryPath()), entry);
        QCOMPARE(portal.requests.size(), 1);
        const QVariantMap options = portal.requests.at(0);
        QCOMPARE(options.value(u"autostart"_s).toBool(), true);
        QCOMPARE(options.value(u"commandline"_s).toStringList(), kCommand);
        QVERIFY(!options.value(u"handle_token"_s).toString().isEmpty());
        QVERIFY(!options.value(u"reason"_s).toString().isEmpty());

        // Asking again while granted asks nothing; giving up withdraws the autostart.
        runner.setWanted(true);
        // Time for an unwanted second request to arrive. This holds in the refused row too: the
        // reader isn't asked again.
        QTest::qWait(30);
        QCOMPARE(portal.requests.size(), 1);
        runner.setWanted(false);
        QCOMPARE(runner.way(), BackgroundRunner::Way::None);
        QVERIFY(!QFile::exists(runner.entryPath()));
        // Only the row with a portal grant has something to withdraw there, and that takes a
        // second request; in the other rows removing the entry, if any, is enough.
        if (way == BackgroundRunner::Way::Portal) {
            QTRY_COMPARE(portal.requests.size(), 2);
            QCOMPARE(portal.requests.at(1).value(u"autostart"_s).toBool(), false);
        }
    }
};

QTEST_GUILESS_MAIN(BackgroundRunnerTest)
#include "tst_background_runner.moc"

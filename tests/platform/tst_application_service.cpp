/*
 * Starts several instances of the application service in one process, on a private bus, and checks
 * which of them becomes the running application. The instance that finds the bus name free takes
 * it; a later one hands its arguments and activation token over to it and ends in the Forwarded
 * role. What arrives is watched through the first instance's signals. The bus is declared before
 * the services, so that it is destroyed after them.
 */
#include "fake_desktop.h"
#include "platform/application_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Role = ApplicationService::Role;

namespace {

// Sends one method call to whoever holds the application's bus name and waits up to 5000 ms. A
// failure comes back as a message of type ErrorMessage, so callers must check the type.
QDBusMessage callFirst(const QDBusConnection &connection, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(ApplicationService::kBusName),
                                                       QString::fromLatin1(ApplicationService::kObjectPath),
                                                       u"org.freedesktop.Application"_s, method);
    call.setArguments(arguments);
    // BlockWithGui keeps events running during the wait. The service lives in this same thread, so
    // a plain block would keep it from answering.
    return connection.call(call, QDBus::BlockWithGui, 5000);
}

} // namespace

class ApplicationServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondLaunchHandsOverToTheFirst_data()
    {
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<QString>("activationToken");
        QTest::addColumn<QString>("expectedToken");

        QTest::addRow("plain launch") << QStringList() << QString() << QString() << QString();
        // The X11 id takes the place of the activation token when no Wayland token is set.
        QTest::addRow("X11 startup id") << QStringList() << u"lendwise-1-host_TIME42"_s << QString()
                                        << u"lendwise-1-host_TIME42"_s;
        QTest::addRow("Wayland token wins") << QStringList() << u"x11-id"_s << u"wl-token"_s << u"wl-token"_s;
        QTest::addRow("with arguments") << QStringList{u"file:///tmp/list.txt"_s} << QString() << u"t"_s << u"t"_s;
    }

    void secondLaunchHandsOverToTheFirst()
    {
        QFETCH(QStringList, uris);
        QFETCH(QString, startupId);
        QFETCH(QString, activationToken);
        QFETCH(QString, expectedToken);

        PrivateBus bus;
        QVERIFY(bus.isRunning());
        ApplicationService first(bus.connect(u"first"_s));
        // Both spies must exist before the second launch: the signals may already come while
        // start() below is waiting.
        QSignalSpy activated(&first, &ApplicationService::activated);
        QSignalSpy opened(&first, &ApplicationService::openRequested);
        QCOMPARE(first.start({}, QProcessEnvironment()), Role::Primary);
        // A third connection asks the bus itself who is registered, so the check does not rest on
        // the role that start() returned.
        QVERIFY(bus.connect(u"probe"_s)
                    .interface()
                    ->isServiceRegistered(QString::fromLatin1(ApplicationService::kBusName)));

        // An empty column leaves its variable unset, which differs from a variable set to an empty
        // text.
        QProcessEnvironment environment;
        if (!startupId.isEmpty())
            environment.insert(u"DESKTOP_STARTUP_ID"_s, startupId);
        if (!activationToken.isEmpty())
            environment.insert(u"XDG_ACTIVATION_TOKEN"_s, activationToken);
        // The second launch waits for the first's answer; both live in this test's process.
        ApplicationService second(bus.connect(u"second"_s));
        QCOMPARE(second.start(uris, environment), Role::Forwarded);

        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.constFirst().constFirst().toString(), expectedToken);
        // A launch with a URI raises both signals, one activated and one openRequested; a launch
        // without one raises activated alone.
        QCOMPARE(opened.size(), uris.isEmpty() ? 0 : 1);
        if (!uris.isEmpty())
            QCOMPARE(opened.constFirst().constFirst().toStringList(), uris);
        QCOMPARE(second.role(), Role::Forwarded);
    }

    void actionsOfTheInterface()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        ApplicationService first(bus.connect(u"first"_s));
        QCOMPARE(first.start({}, QProcessEnvironment()), Role::Primary);
        QSignalSpy activated(&first, &ApplicationService::activated);
        QSignalSpy quit(&first, &ApplicationService::quitRequested);
        const QDBusConnection client = bus.connect(u"client"_s);

        // The interface takes the action's name, a parameter list and platform data. fromValue()
        // keeps the empty list as one argument.
        QDBusMessage reply = callFirst(client, u"ActivateAction"_s,
                                       {u"activate"_s, QVariant::fromValue(QVariantList()), QVariantMap()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(activated.size(), 1);

        reply = callFirst(client, u"ActivateAction"_s, {u"quit"_s, QVariant::fromValue(QVariantList()), QVariantMap()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(quit.size(), 1);

        // An unknown action must be answered with an error, and the two counts stay at 1 from the
        // calls above.
        reply = callFirst(client, u"ActivateAction"_s,
                          {u"format-disk"_s, QVariant::fromValue(QVariantList()), QVariantMap()});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), u"org.freedesktop.DBus.Error.InvalidArgs"_s);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(quit.size(), 1);
    }

    void theNameIsFreedWhenTheFirstEnds()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        {
            // The scope ends the first instance while the bus runs on; if its name were still
            // held, the next start could not be Primary.
            ApplicationService first(bus.connect(u"first"_s));
            QCOMPARE(first.start({}, QProcessEnvironment()), Role::Primary);
        }
        ApplicationService next(bus.connect(u"next"_s));
        QCOMPARE(next.start({}, QProcessEnvironment()), Role::Primary);
    }

    void withoutBusEachLaunchRunsAlone()
    {
        // Nothing listens at this path, so the connection is handed over unconnected.
        ApplicationService lonely(QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nobus"_s));
        QCOMPARE(lonely.start({}, QProcessEnvironment()), Role::Standalone);
        QDBusConnection::disconnectFromBus(u"nobus"_s);
    }
};

QTEST_GUILESS_MAIN(ApplicationServiceTest)
#include "tst_application_service.moc"

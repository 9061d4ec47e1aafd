/*
 * Checks that a second launch and a clicked notification both bring a minimised or hidden window
 * back with focus. A launch goes from a second ApplicationService over a private bus to the first
 * one, a click from the fake notification service to the Notifier, and raiseOnActivation ties both
 * to the window. The activation token passes through the process environment, which is why the
 * variable is cleared before a row and must be unset again after it.
 */
#include "fake_desktop.h"
#include "platform/application_service.h"
#include "platform/notifications.h"
#include "platform/window_activation.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

// The window a request finds: minimised behind another application's window, or hidden.
class WindowActivationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row, so a token left by an earlier row or by the session that started
    // the tests cannot pass for the request's own.
    void init() { qunsetenv("XDG_ACTIVATION_TOKEN"); }

    void aRequestBringsTheWindowBack_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("token");
        QTest::addRow("second launch, minimised") << u"launch"_s << false << u"wl-launch-1"_s;
        QTest::addRow("second launch, hidden") << u"launch"_s << true << u"wl-launch-2"_s;
        QTest::addRow("second launch without token") << u"launch"_s << true << QString();
        QTest::addRow("notification click, minimised") << u"notification"_s << false << u"wl-click-1"_s;
        QTest::addRow("notification click, hidden") << u"notification"_s << true << u"wl-click-2"_s;
        QTest::addRow("notification click without token") << u"notification"_s << true << QString();
    }

    void aRequestBringsTheWindowBack()
    {
        QFETCH(QString, request);
        QFETCH(bool, hidden);
        QFETCH(QString, token);

        PrivateBus bus;
        QVERIFY(bus.isRunning());
        FakeNotificationService service(bus.connect(u"service"_s));
        QVERIFY(service.isRegistered());
        Notifier notifier(bus.connect(u"notifier"_s));
        ApplicationService first(bus.connect(u"first"_s));
        QCOMPARE(first.start({}, QProcessEnvironment()), ApplicationService::Role::Primary);

        QWindow window;
        window.resize(300, 200);
        raiseOnActivation(&window, &first, &notifier);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow other; // the window the reader works in meanwhile
        other.resize(300, 200);
        other.show();
        other.requestActivate();
        // The other window has to hold the focus before the request is made, or the focus check at
        // the end could pass without an activation.
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
        if (hidden)
            window.hide();
        else
            window.setWindowStates(Qt::WindowMinimized);

        // What the platform would read while the window is shown: the request's token.
        QStringList tokensAtShow;
        // Connected after the window was hidden, so the first show() is not recorded and a hidden
        // row must end with exactly one entry, such as wl-launch-2.
        connect(&window, &QWindow::visibleChanged, this, [&tokensAtShow](bool visible) {
            if (visible)
                tokensAtShow.append(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
        });

        if (request == "launch"_L1) {
            QProcessEnvironment environment;
            if (!token.isEmpty())
                environment.insert(u"XDG_ACTIVATION_TOKEN"_s, token);
            ApplicationService second(bus.connect(u"second"_s));
            QCOMPARE(second.start({}, environment), ApplicationService::Role::Forwarded);
        } else {
            QSignalSpy delivered(&notifier, &Notifier::delivered);
            notifier.post({u"q-活着"_s, u"活着"_s, u"某馆有可借馆藏"_s, std::nullopt, u"book:1"_s});
            QTRY_COMPARE(delivered.size(), 1);
            // Argument 1 of delivered() is the number to invoke, so the click has to wait for that
            // signal.
            service.invoke(delivered.constFirst().at(1).toUInt(), u"default"_s, token);
        }

        QTRY_VERIFY(window.isVisible());
        QTRY_VERIFY(!(window.windowStates() & Qt::WindowMinimized));
        QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
        // A minimised window still counts as visible in Qt, so only hidden rows are sure to record
        // a token.
        if (hidden)
            QCOMPARE(tokensAtShow, QStringList{token});
        // The token was for that one request: nothing started later inherits it.
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    }
};

QTEST_MAIN(WindowActivationTest)
#include "tst_window_activation.moc"

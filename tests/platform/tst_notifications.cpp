#include "fake_desktop.h"
#include "platform/notifications.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class NotificationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bodyJoinsSubtitleAndBody_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<QString>("expected");
        QTest::addRow("subtitle only") << u"某馆未找到这本书"_s << std::optional<QString>() << u"某馆未找到这本书"_s;
        QTest::addRow("with body") << u"某馆有可借馆藏"_s << std::optional<QString>(u"可借 2 / 共 5 册"_s)
                                   << u"某馆有可借馆藏\n可借 2 / 共 5 册"_s;
        QTest::addRow("empty body still adds the break")
            << u"某馆查询失败"_s << std::optional<QString>(QString()) << u"某馆查询失败\n"_s;
    }

    void bodyJoinsSubtitleAndBody()
    {
        QFETCH(QString, subtitle);
        QFETCH(std::optional<QString>, body);
        QFETCH(QString, expected);
        QCOMPARE(Notifier::bodyText({u"id"_s, u"活着"_s, subtitle, body}), expected);
    }

    void postReachesTheServiceAndKeepsItsId()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        FakeNotificationService service(bus.connect(u"service"_s));
        QVERIFY(service.isRegistered());
        Notifier notifier(bus.connect(u"client"_s));

        QSignalSpy delivered(&notifier, &Notifier::delivered);
        notifier.requestPermission();
        notifier.post({u"library-query-ABC"_s, u"活着"_s, u"某某图书馆有可借馆藏"_s, u"可借 2 / 共 5 册"_s});
        notifier.post({u"library-query-DEF"_s, u"馆藏查询完成"_s, u"查询已结束，但没有返回结果"_s, std::nullopt});
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(service.capabilityRequests(), 1);

        QCOMPARE(service.notifications().size(), 2);
        const ReceivedNotification &first = service.notifications().at(0);
        QCOMPARE(first.appName, u"Lendwise"_s);
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, u"活着"_s);
        QCOMPARE(first.body, u"某某图书馆有可借馆藏\n可借 2 / 共 5 册"_s);
        QCOMPARE(first.actions, QStringList());
        QCOMPARE(first.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
        QCOMPARE(first.expireTimeout, -1);
        // The identifier is ours alone: it appears nowhere in what the service shows.
        QVERIFY(!first.summary.contains(u"library-query"_s) && !first.body.contains(u"library-query"_s));

        QCOMPARE(service.notifications().at(1).body, u"查询已结束，但没有返回结果"_s);
        QCOMPARE(notifier.notificationId(u"library-query-ABC"_s), std::optional<uint>(41));
        QCOMPARE(notifier.notificationId(u"library-query-DEF"_s), std::optional<uint>(42));
    }

    void withoutServiceNothingHappens()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        Notifier notifier(bus.connect(u"lonely"_s));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        QElapsedTimer timer;
        timer.start();
        notifier.requestPermission();
        notifier.post({u"library-query-X"_s, u"活着"_s, u"某馆未找到这本书"_s, std::nullopt});
        QVERIFY(timer.elapsed() < 1000); // the calls return at once, whatever the bus says
        QTest::qWait(200);
        QCOMPARE(delivered.size(), 0);
        QCOMPARE(notifier.notificationId(u"library-query-X"_s), std::nullopt);
    }

    void withoutBusNothingHappens()
    {
        Notifier notifier(QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nobus"_s));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        notifier.requestPermission();
        notifier.post({u"library-query-Y"_s, u"活着"_s, u"某馆未找到这本书"_s, std::nullopt});
        QTest::qWait(50);
        QCOMPARE(delivered.size(), 0);
        QDBusConnection::disconnectFromBus(u"nobus"_s);
    }
};

QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications.moc"

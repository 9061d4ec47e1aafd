/*
 * Drives Notifier against a fake notification service on a private bus and checks both directions:
 * what a post sends, and what comes back when the reader clicks or closes. A post is asynchronous,
 * so the tests wait for the delivered signal before they look at what the service recorded or at
 * the ids it gave. Those ids start at 41 on each fresh service, which is why 41 and 42 appear
 * throughout. The last two tests leave out the service and then the bus itself, where posting must
 * have no effect.
 */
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
        // An absent body and an empty one differ: without a value the subtitle stands alone, while
        // an empty string still adds the line break.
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
        // The braces fill a Notification in order: identifier, title, subtitle, body and group.
        // The title isn't part of the body text; it goes out as the summary.
        QCOMPARE(Notifier::bodyText({u"id"_s, u"活着"_s, subtitle, body, QString()}), expected);
    }

    void postReachesTheServiceAndKeepsItsId()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        FakeNotificationService service(bus.connect(u"service"_s));
        QVERIFY(service.isRegistered());
        Notifier notifier(bus.connect(u"client"_s));

        QSignalSpy delivered(&notifier, &Notifier::delivered);
        // Permission is asked for and two posts follow, yet the service sees one GetCapabilities
        // call: the answer is fetched once and shared.
        notifier.requestPermission();
        notifier.post(
            {u"library-query-ABC"_s, u"活着"_s, u"某某图书馆有可借馆藏"_s, u"可借 2 / 共 5 册"_s, u"book:1"_s});
        notifier.post(
            {u"library-query-DEF"_s, u"馆藏查询完成"_s, u"查询已结束，但没有返回结果"_s, std::nullopt, QString()});
        // The id of a notification is known only from the service's reply, so the checks on
        // notificationId() below need both deliveries to be complete.
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(service.capabilityRequests(), 1);

        QCOMPARE(service.notifications().size(), 2);
        const ReceivedNotification &first = service.notifications().at(0);
        QCOMPARE(first.appName, u"Lendwise"_s);
        // Zero asks the service for a new notification instead of replacing one.
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, u"活着"_s);
        QCOMPARE(first.body, u"某某图书馆有可借馆藏\n可借 2 / 共 5 册"_s);
        // The application's icon and entry, so that the desktop shows and groups it as Lendwise's.
        QCOMPARE(first.appIcon, u"io.github.lendwise.Lendwise"_s);
        QCOMPARE(first.hints.value(u"desktop-entry"_s).toString(), u"io.github.lendwise.Lendwise"_s);
        // One default action: a click on the notification.
        QCOMPARE(first.actions, QStringList({u"default"_s, u"查看馆藏"_s}));
        QCOMPARE(first.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
        // In the notification protocol -1 leaves the time on screen to the service.
        QCOMPARE(first.expireTimeout, -1);
        // The identifier is ours alone: it appears nowhere in what the service shows.
        QVERIFY(!first.summary.contains(u"library-query"_s) && !first.body.contains(u"library-query"_s));

        QCOMPARE(service.notifications().at(1).body, u"查询已结束，但没有返回结果"_s);
        // Posts reach the service in the order they were made, so the first gets 41 and the second
        // 42.
        QCOMPARE(notifier.notificationId(u"library-query-ABC"_s), std::optional<uint>(41));
        QCOMPARE(notifier.notificationId(u"library-query-DEF"_s), std::optional<uint>(42));
    }

    void oneNotificationPerBook()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        FakeNotificationService service(bus.connect(u"service"_s));
        Notifier notifier(bus.connect(u"client"_s));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        // One at a time, as checks end: each post knows the id of the one before.
        const auto post = [&](const QString &identifier, const QString &group) {
            // Counted before posting, so that the wait is for this post's delivery and not for an
            // earlier one.
            const qsizetype before = delivered.size();
            notifier.post({identifier, u"活着"_s, u"某馆有可借馆藏"_s, std::nullopt, group});
            QTRY_COMPARE(delivered.size(), before + 1);
        };

        post(u"q1"_s, u"book:活着"_s);
        post(u"q2"_s, u"book:三体"_s);
        post(u"q3"_s, u"book:活着"_s); // replaces q1
        post(u"q4"_s, QString()); // no group: never replaces, never replaced
        post(u"q5"_s, u"book:活着"_s); // replaces q3, which took q1's place
        const QList<ReceivedNotification> &received = service.notifications();
        QCOMPARE(received.size(), 5);
        QCOMPARE(received.at(0).replacesId, 0u);
        QCOMPARE(received.at(1).replacesId, 0u);
        // q3 shares its group with q1 and so asks to replace 41. The service answers with the same
        // id, which is why q5 names 41 again although it replaces q3.
        QCOMPARE(received.at(2).replacesId, 41u);
        QCOMPARE(received.at(3).replacesId, 0u);
        QCOMPARE(received.at(4).replacesId, 41u);
        // An id belongs to one identifier at a time: 41 now leads to q5, so a click on it can't be
        // reported for q1.
        QCOMPARE(notifier.notificationId(u"q5"_s), std::optional<uint>(41));
        QCOMPARE(notifier.notificationId(u"q1"_s), std::nullopt); // its place was taken

        // Once the reader has closed it, the book's next notification is a new one.
        service.close(41);
        // The closing comes as a signal over the bus. The wait runs the event loop so that the
        // notifier has dropped id 41 before q6 is posted; otherwise q6 would still ask to replace
        // it.
        QTest::qWait(100);
        post(u"q6"_s, u"book:活着"_s);
        QCOMPARE(service.notifications().constLast().replacesId, 0u);
    }

    void theDefaultActionNamesTheNotification()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        FakeNotificationService service(bus.connect(u"service"_s));
        Notifier notifier(bus.connect(u"client"_s));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        QSignalSpy activated(&notifier, &Notifier::activated);
        // Posted first, so this one has id 41 and the next has 42.
        notifier.post({u"q-活着"_s, u"活着"_s, u"某馆有可借馆藏"_s, std::nullopt, u"book:1"_s});
        notifier.post({u"q-三体"_s, u"三体"_s, u"某馆有可借馆藏"_s, std::nullopt, u"book:2"_s});
        QTRY_COMPARE(delivered.size(), 2);

        service.invoke(999, u"default"_s, u"not-ours"_s); // another application's notification
        // Neither this call nor the one before may activate anything, and neither token may stick:
        // the plain click on 42 that follows must arrive with an empty token.
        service.invoke(42, u"other-action"_s, u"other-token"_s);
        service.invoke(42);
        QTRY_COMPARE(activated.size(), 1);
        // The wait above ends at the first activation; this gives a surplus one time to show
        // itself.
        QTest::qWait(50);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0), QVariantList({u"q-三体"_s, QString()}));

        // The token the service sends just before the click goes with it, once.
        service.invoke(41, u"default"_s, u"wl-token-7"_s);
        QTRY_COMPARE(activated.size(), 2);
        QCOMPARE(activated.at(1), QVariantList({u"q-活着"_s, u"wl-token-7"_s}));
        // A second click on the same notification still counts, but the token was used up by the
        // first.
        service.invoke(41);
        QTRY_COMPARE(activated.size(), 3);
        QCOMPARE(activated.at(2), QVariantList({u"q-活着"_s, QString()}));
    }

    void otherActionsAreButtonsAndComeBackByKey()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        FakeNotificationService service(bus.connect(u"service"_s));
        Notifier notifier(bus.connect(u"client"_s));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        QSignalSpy activated(&notifier, &Notifier::activated);
        QSignalSpy invoked(&notifier, &Notifier::actionInvoked);
        Notification notification{u"watch:1"_s, u"《活着》可以借了"_s, u"深圳图书馆 · 可借 1 册"_s, std::nullopt,
                                  u"watch:1"_s};
        // Replaces the label of the default action, which is 查看馆藏 in the test above where none is
        // set.
        notification.defaultLabel = u"查看"_s;
        // A button may not take the default action's key.
        notification.actions = {{u"stop-watching"_s, u"停止提醒"_s}, {u"default"_s, u"冒名"_s}};
        notifier.post(notification);
        QTRY_COMPARE(delivered.size(), 1);
        // The protocol's action list is flat, key then label, with the default action in front.
        // The entry posing as "default" is gone, so that key still means a click on the
        // notification itself.
        QCOMPARE(service.notifications().at(0).actions,
                 QStringList({u"default"_s, u"查看"_s, u"stop-watching"_s, u"停止提醒"_s}));

        service.invoke(999, u"stop-watching"_s); // another application's notification
        service.invoke(41, u"stop-watching"_s);
        QTRY_COMPARE(invoked.size(), 1);
        QCOMPARE(invoked.at(0), QVariantList({u"watch:1"_s, u"stop-watching"_s}));
        // A button reports through actionInvoked alone; counting it as activated too would also
        // run whatever a click on the notification does.
        QCOMPARE(activated.size(), 0);
    }

    void bodyEscapedOnlyForMarkupServices_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        // The two lists differ in "body-markup", the capability that decides whether the body is
        // escaped.
        const QStringList plain{u"body"_s, u"actions"_s};
        const QStringList markup{u"body"_s, u"body-markup"_s, u"actions"_s};
        const QString name = u"<b>R&D</b> 图书馆 a>b"_s;
        QTest::addRow("plain service gets the text as it is") << plain << name << name;
        // Each special character is escaped exactly once. Were < turned into &lt; first and the
        // ampersands replaced afterwards, the result would be &amp;lt;.
        QTest::addRow("markup service gets it escaped")
            << markup << name << u"&lt;b&gt;R&amp;D&lt;/b&gt; 图书馆 a&gt;b"_s;
        // Text that already looks like an entity is treated as plain characters: its one ampersand
        // becomes &amp;, so the reader sees the text as it was written.
        QTest::addRow("an entity is not left to be read as one") << markup << u"&amp;lt;"_s << u"&amp;amp;lt;"_s;
        QTest::addRow("nothing to escape") << markup << u"可借 2 / 共 5 册"_s << u"可借 2 / 共 5 册"_s;
    }

    void bodyEscapedOnlyForMarkupServices()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sent);
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        FakeNotificationService service(bus.connect(u"service"_s), capabilities);
        Notifier notifier(bus.connect(u"client"_s));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        // Posted before the capabilities are known: the post waits for them.
        notifier.post({u"q"_s, u"活着"_s, body, std::nullopt, QString()});
        QTRY_COMPARE(delivered.size(), 1);
        // requestPermission() isn't called in this test, so the post itself must have asked for
        // the capabilities.
        QCOMPARE(service.capabilityRequests(), 1);
        QCOMPARE(service.notifications().constFirst().body, sent);
        // The title is never read as markup by any service.
        QCOMPARE(service.notifications().constFirst().summary, u"活着"_s);
    }

    void withoutServiceNothingHappens()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        // The bus runs, but nobody owns the notification service's name on it, so calls can only
        // end in an error.
        Notifier notifier(bus.connect(u"lonely"_s));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        QElapsedTimer timer;
        timer.start();
        notifier.requestPermission();
        notifier.post({u"library-query-X"_s, u"活着"_s, u"某馆未找到这本书"_s, std::nullopt, QString()});
        // A blocking call that got no answer could hold the caller for D-Bus's default timeout of
        // about 25 seconds; the limit of one second would expose that.
        QVERIFY(timer.elapsed() < 1000); // the calls return at once, whatever the bus says
        // Lets the error replies come in, so that a delivery reported by mistake would be counted.
        QTest::qWait(200);
        QCOMPARE(delivered.size(), 0);
        QCOMPARE(notifier.notificationId(u"library-query-X"_s), std::nullopt);
    }

    void withoutBusNothingHappens()
    {
        // No socket exists at this path, so the connection fails at once and the notifier is given
        // a disconnected one.
        Notifier notifier(QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nobus"_s));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        notifier.requestPermission();
        notifier.post({u"library-query-Y"_s, u"活着"_s, u"某馆未找到这本书"_s, std::nullopt, QString()});
        QTest::qWait(50);
        QCOMPARE(delivered.size(), 0);
        // Qt keeps named connections in a table for the whole process, failed ones included, so
        // the name is released here.
        QDBusConnection::disconnectFromBus(u"nobus"_s);
    }
};

QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications.moc"

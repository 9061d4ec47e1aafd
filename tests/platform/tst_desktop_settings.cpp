/*
 * Checks how the colour scheme and the wish for less motion are settled from two sources:
 * environment variables, which win when they hold a known value, and the desktop portal. The
 * portal is read with a blocking call while DesktopSettings is constructed, and later changes
 * arrive as D-Bus signals that it turns into its own. The fake portal must therefore be registered
 * before the settings are built, and it answers from a second thread because the test's thread is
 * held during the read. Without a portal or a bus, the environment and the defaults remain.
 */
#include "fake_desktop.h"
#include "platform/desktop_settings.h"

#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

using Scheme = DesktopSettings::ColorScheme;
using Table = FakeSettingsPortal::Table;

namespace {

// Holds color-scheme as a number: 1 is dark, 2 is light, and 0 is no preference.
const QString kAppearance = u"org.freedesktop.appearance"_s;
// Holds enable-animations as a boolean; its meaning is the reverse of reduceMotion(), so false
// here gives true there.
const QString kGnome = u"org.gnome.desktop.interface"_s;

// The environment of a row: "-" leaves a variable unset.
QProcessEnvironment environmentWith(const QString &scheme, const QString &motion)
{
    // A default-constructed environment is empty and takes nothing from the test's own process, so
    // variables set on the developer's machine cannot sway a row.
    QProcessEnvironment environment;
    if (scheme != u"-"_s)
        environment.insert(u"LENDWISE_COLOR_SCHEME"_s, scheme);
    if (motion != u"-"_s)
        environment.insert(u"LENDWISE_REDUCE_MOTION"_s, motion);
    return environment;
}

// Adds one variant layer. Map values already travel as variants on D-Bus, so a value wrapped here
// arrives as a variant within a variant.
QVariant wrapped(const QVariant &value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// The portal on a thread of its own, as a real one runs in its own process: the settings are
// read at start with a blocking call that holds the test's thread.
struct PortalOnThread
{
    // The portal is constructed on the calling thread and gets no parent, since an object with a
    // parent cannot be moved to another thread.
    PortalOnThread(QDBusConnection connection, Table settings)
        : portal(std::make_unique<FakeSettingsPortal>(std::move(connection), std::move(settings)))
    {
        portal->moveToThread(&thread);
        thread.start();
    }
    ~PortalOnThread()
    {
        // The event loop must have ended before the portal is deleted; otherwise its thread could
        // still be delivering a call to it.
        thread.quit();
        thread.wait();
        portal.reset();
    }
    // Calls through this pointer run on the test's thread, while ReadAll runs on the portal's. The
    // read counter is atomic, so reads() can be called from here.
    FakeSettingsPortal *operator->() const { return portal.get(); }

    QThread thread;
    std::unique_ptr<FakeSettingsPortal> portal;
};

} // namespace

class DesktopSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsThePortalAtStart_data()
    {
        QTest::addColumn<Table>("portal");
        QTest::addColumn<QString>("schemeVariable");
        QTest::addColumn<QString>("motionVariable");
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<bool>("reduceMotion");

        // Builds an answer with a single key, so each of these rows depends on the scheme value
        // alone.
        const auto appearance = [](const QVariant &v) { return Table{{kAppearance, {{u"color-scheme"_s, v}}}}; };
        QTest::addRow("prefers dark") << appearance(uint(1)) << u"-"_s << u"-"_s << Scheme::Dark << false;
        QTest::addRow("prefers light") << appearance(uint(2)) << u"-"_s << u"-"_s << Scheme::Light << false;
        QTest::addRow("no preference") << appearance(uint(0)) << u"-"_s << u"-"_s << Scheme::NoPreference << false;
        QTest::addRow("value wrapped twice by an older portal")
            << appearance(wrapped(uint(1))) << u"-"_s << u"-"_s << Scheme::Dark << false;
        // A number outside 0 to 2 counts as no preference, as does a value that is not a number in
        // the next row.
        QTest::addRow("undefined number") << appearance(uint(7)) << u"-"_s << u"-"_s << Scheme::NoPreference << false;
        QTest::addRow("wrong type") << appearance(u"dark"_s) << u"-"_s << u"-"_s << Scheme::NoPreference << false;
        QTest::addRow("nothing set") << Table{} << u"-"_s << u"-"_s << Scheme::NoPreference << false;
        QTest::addRow("variable light over a dark desktop")
            << appearance(uint(1)) << u"light"_s << u"-"_s << Scheme::Light << false;
        QTest::addRow("variable dark over a light desktop")
            << appearance(uint(2)) << u"dark"_s << u"-"_s << Scheme::Dark << false;
        // Only known words force the scheme; purple is passed over, and the desktop's 1 gives
        // dark.
        QTest::addRow("unknown variable asks the desktop")
            << appearance(uint(1)) << u"purple"_s << u"-"_s << Scheme::Dark << false;

        const Table noAnimations{{kGnome, {{u"enable-animations"_s, false}}}};
        const Table animations{{kGnome, {{u"enable-animations"_s, true}}}};
        QTest::addRow("animations off") << noAnimations << u"-"_s << u"-"_s << Scheme::NoPreference << true;
        QTest::addRow("animations on") << animations << u"-"_s << u"-"_s << Scheme::NoPreference << false;
        // The text "false" is not converted to a boolean: the value is ignored and motion stays as
        // it is by default.
        QTest::addRow("animations as a string say nothing") << Table{{kGnome, {{u"enable-animations"_s, u"false"_s}}}}
                                                            << u"-"_s << u"-"_s << Scheme::NoPreference << false;
        // The variable speaks of reducing motion, so 0 means full motion although the desktop has
        // animations off.
        QTest::addRow("variable 0 over animations off")
            << noAnimations << u"-"_s << u"0"_s << Scheme::NoPreference << false;
        QTest::addRow("variable 1 over animations on")
            << animations << u"-"_s << u"1"_s << Scheme::NoPreference << true;
        QTest::addRow("both in one answer")
            << Table{{kAppearance, {{u"color-scheme"_s, uint(1)}}}, {kGnome, {{u"enable-animations"_s, false}}}}
            << u"-"_s << u"-"_s << Scheme::Dark << true;
    }

    void readsThePortalAtStart()
    {
        QFETCH(Table, portal);
        QFETCH(QString, schemeVariable);
        QFETCH(QString, motionVariable);
        QFETCH(Scheme, scheme);
        QFETCH(bool, reduceMotion);

        PrivateBus bus;
        QVERIFY(bus.isRunning());
        const PortalOnThread fake(bus.connect(u"portal"_s), portal);
        // Without this check a failed registration would look like a portal with nothing set.
        QVERIFY(fake->isRegistered());
        const DesktopSettings settings(bus.connect(u"app"_s), environmentWith(schemeVariable, motionVariable));
        QCOMPARE(settings.colorScheme(), scheme);
        QCOMPARE(settings.dark(), scheme == Scheme::Dark);
        QCOMPARE(settings.reduceMotion(), reduceMotion);
        // One read at start, none when both values are forced.
        const bool bothForced = (schemeVariable == u"light"_s || schemeVariable == u"dark"_s)
            && (motionVariable == u"0"_s || motionVariable == u"1"_s);
        // Forcing one value still costs the read, because the other one has to come from the
        // portal: light with motion unset expects 1.
        QCOMPARE(fake->reads(), bothForced ? 0 : 1);
    }

    void followsTheDesktopLive()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        const PortalOnThread fake(
            bus.connect(u"portal"_s),
            Table{{kAppearance, {{u"color-scheme"_s, uint(2)}}}, {kGnome, {{u"enable-animations"_s, true}}}});
        DesktopSettings settings(bus.connect(u"app"_s), QProcessEnvironment());
        QCOMPARE(settings.colorScheme(), Scheme::Light);
        QSignalSpy schemeChanged(&settings, &DesktopSettings::colorSchemeChanged);
        QSignalSpy motionChanged(&settings, &DesktopSettings::reduceMotionChanged);

        // The scheme goes from 2 to 1, from light to dark, which is one change.
        fake->change(kAppearance, u"color-scheme"_s, uint(1));
        QTRY_COMPARE(schemeChanged.size(), 1);
        QVERIFY(settings.dark());

        // Repeats, other keys, other namespaces and undefined values change nothing.
        fake->change(kAppearance, u"color-scheme"_s, uint(1));
        fake->change(kAppearance, u"accent-color"_s, uint(1));
        fake->change(u"org.kde.kdeglobals.General"_s, u"color-scheme"_s, uint(2));
        // An undefined number keeps the current value when it comes as a change, so the scheme
        // stays dark and does not fall back to no preference.
        fake->change(kAppearance, u"color-scheme"_s, uint(9));
        // This change is sent last on purpose. D-Bus keeps the order of messages from one sender,
        // so once it has arrived the four before it have been handled, and the scheme's count can
        // be compared without waiting.
        fake->change(kGnome, u"enable-animations"_s, false);
        QTRY_COMPARE(motionChanged.size(), 1);
        QCOMPARE(schemeChanged.size(), 1);
        QVERIFY(settings.dark());
        QVERIFY(settings.reduceMotion());

        // Unlike 9, the number 0 is a defined value: it replaces dark and is announced.
        fake->change(kAppearance, u"color-scheme"_s, uint(0));
        QTRY_COMPARE(schemeChanged.size(), 2);
        QCOMPARE(settings.colorScheme(), Scheme::NoPreference);
    }

    void forcedValuesIgnoreChanges()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        const PortalOnThread fake(bus.connect(u"portal"_s), Table{{kAppearance, {{u"color-scheme"_s, uint(2)}}}});
        // Only the scheme is forced; motion is left to the desktop and still follows it.
        DesktopSettings settings(bus.connect(u"app"_s), environmentWith(u"light"_s, u"-"_s));
        QSignalSpy schemeChanged(&settings, &DesktopSettings::colorSchemeChanged);
        QSignalSpy motionChanged(&settings, &DesktopSettings::reduceMotionChanged);
        fake->change(kAppearance, u"color-scheme"_s, uint(1));
        fake->change(kGnome, u"enable-animations"_s, false);
        // The motion change arrives after the scheme's, on the same connection.
        QTRY_COMPARE(motionChanged.size(), 1);
        QCOMPARE(schemeChanged.size(), 0);
        QCOMPARE(settings.colorScheme(), Scheme::Light);
    }

    void withoutPortalTheDefaultsHold()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        QElapsedTimer timer;
        // The timer starts before the constructor, since the read happens inside it.
        timer.start();
        const DesktopSettings settings(bus.connect(u"app"_s), QProcessEnvironment());
        // An absent portal answers at once; only a hanging one costs the read's time-out.
        QVERIFY(timer.elapsed() < 400);
        QCOMPARE(settings.colorScheme(), Scheme::NoPreference);
        QVERIFY(!settings.reduceMotion());
    }

    void withoutBusTheEnvironmentStillDecides()
    {
        // With no bus there is nothing to read, so both values must be in place as soon as the
        // constructor returns.
        const DesktopSettings settings(QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nobus"_s),
                                       environmentWith(u"dark"_s, u"1"_s));
        QVERIFY(settings.dark());
        QVERIFY(settings.reduceMotion());
        QDBusConnection::disconnectFromBus(u"nobus"_s);
    }
};

QTEST_GUILESS_MAIN(DesktopSettingsTest)
#include "tst_desktop_settings.moc"

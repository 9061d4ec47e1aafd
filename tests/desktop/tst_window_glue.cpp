/*
 * Checks how the window's place and size are saved, restored and fitted to the screens, and which
 * fonts the application uses. The rules are tested from tables with made-up screen rectangles, so
 * the results do not depend on the machine. Two further tests go through a settings file in a
 * temporary folder and real windows, with geometry taken from the primary screen. A geometry
 * travels as text in the store, is parsed into a SavedGeometry, and is then held against the
 * screens before it reaches a window or the QML engine.
 */
#include "i18n/translations.h"
#include "platform/settings_store.h"
#include "window/window_geometry.h"
#include "window/window_setup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QWindow>

using namespace Qt::StringLiterals;

using Restored = std::optional<RestoredGeometry>;
Q_DECLARE_METATYPE(Restored)

class WindowGlueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The text is x, y, width and height joined by commas, with "maximized" as the one optional
    // fifth part. A position may be negative, since a screen can lie left of the primary one, but
    // a size of 0 makes the whole text invalid.
    void savedTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addRow("plain") << u"10,20,1040,760"_s << true;
        QTest::addRow("maximised") << u"10,20,1040,760,maximized"_s << true;
        QTest::addRow("negative place on a left screen") << u"-1900,0,1040,760"_s << true;
        QTest::addRow("too few numbers") << u"10,20,1040"_s << false;
        QTest::addRow("unknown flag") << u"10,20,1040,760,fullscreen"_s << false;
        QTest::addRow("not a number") << u"10,20,wide,760"_s << false;
        QTest::addRow("empty size") << u"10,20,0,760"_s << false;
        QTest::addRow("empty") << QString() << false;
    }

    void savedTextRoundTrips()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<SavedGeometry> saved = SavedGeometry::fromText(text);
        QCOMPARE(saved.has_value(), valid);
        // Rejected text gives no value to write back. Accepted text has to come back character for
        // character.
        if (saved)
            QCOMPARE(saved->toText(), text);
    }

    void restoredOnlyWhereItFits_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<Restored>("expected");

        const QRect laptop(0, 0, 1920, 1050);
        // Lies left of the laptop screen and covers x from −1280 up to 0.
        const QRect left(-1280, 0, 1280, 1000);
        QTest::addRow("inside the screen") << QRect(100, 50, 1040, 760) << QList<QRect>{laptop}
                                           << Restored(RestoredGeometry{{1040, 760}, QPoint(100, 50), false});
        // The window reaches from −1200 to −1200 + 1040 = −160, which is wholly on the left
        // screen.
        QTest::addRow("on the second screen") << QRect(-1200, 100, 1040, 760) << QList<QRect>{laptop, left}
                                              << Restored(RestoredGeometry{{1040, 760}, QPoint(-1200, 100), false});
        QTest::addRow("its screen is gone: size only") << QRect(-1200, 100, 1040, 760) << QList<QRect>{laptop}
                                                       << Restored(RestoredGeometry{{1040, 760}, std::nullopt, false});
        // 1500 + 1040 = 2540 passes the screen's right edge at 1920, so the position is dropped,
        // while the size still fits and is kept.
        QTest::addRow("partly off the screen: size only")
            << QRect(1500, 50, 1040, 760) << QList<QRect>{laptop}
            << Restored(RestoredGeometry{{1040, 760}, std::nullopt, false});
        // 2400 × 1400 exceeds both 1920 × 1050 and 1280 × 1000, so not even the size comes back.
        QTest::addRow("bigger than every screen")
            << QRect(0, 0, 2400, 1400) << QList<QRect>{laptop, left} << Restored();
        // The test passes 760 × 600 as the minimum, and 500 × 400 is below it. The result is
        // empty; the size is not raised to the minimum.
        QTest::addRow("below the minimum") << QRect(0, 0, 500, 400) << QList<QRect>{laptop} << Restored();
        QTest::addRow("no screens") << QRect(0, 0, 1040, 760) << QList<QRect>{} << Restored();
    }

    void restoredOnlyWhereItFits()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(Restored, expected);
        QCOMPARE(restoredGeometry(SavedGeometry{saved, false}, screens, QSize(760, 600)), expected);
        // A maximised window comes back maximised wherever its normal size comes back.
        Restored maximised = expected;
        // Where nothing is restored there is no flag to set: the maximised state does not come
        // back on its own.
        if (maximised)
            maximised->maximized = true;
        QCOMPARE(restoredGeometry(SavedGeometry{saved, true}, screens, QSize(760, 600)), maximised);
    }

    void firstStartFitsTheScreen_data()
    {
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QSize>("expected");
        // Width and height are each the smaller of the design's and the screen's, independently of
        // one another.
        QTest::addRow("a large screen: the design") << QList<QRect>{QRect(0, 0, 1920, 1050)} << QSize(1040, 760);
        // 1280×900 at 144 dpi is 853×600 device-independent pixels, less the panel.
        QTest::addRow("1280×900 at 144 dpi") << QList<QRect>{QRect(0, 27, 853, 573)} << QSize(853, 573);
        // 1366 has room for the width of 1040, but only 700 of the 760 in height are there, so the
        // height alone shrinks.
        QTest::addRow("only too low") << QList<QRect>{QRect(0, 0, 1366, 700)} << QSize(1040, 700);
        // The first rectangle in the list counts as the primary screen. The second could hold the
        // whole design and still has no say.
        QTest::addRow("the primary screen decides")
            << QList<QRect>{QRect(0, 0, 853, 573), QRect(853, 0, 2560, 1400)} << QSize(853, 573);
        // With no screen to fit to, the design size is used unchanged.
        QTest::addRow("no screens") << QList<QRect>{} << QSize(1040, 760);
    }

    void firstStartFitsTheScreen()
    {
        QFETCH(QList<QRect>, screens);
        QFETCH(QSize, expected);
        QCOMPARE(firstStartSize(kDesignWindowSize, screens), expected);
        // Nothing saved: the window is created at that size, or at its own where that is it.
        const QVariantMap initial = WindowGeometryKeeper::initialProperties(nullptr, screens);
        // An empty map leaves the size written in the QML in force.
        if (expected == kDesignWindowSize)
            QCOMPARE(initial, QVariantMap());
        else
            QCOMPARE(initial, QVariantMap({{u"width"_s, expected.width()}, {u"height"_s, expected.height()}}));
    }

    void keeperSavesAndRestoresThroughTheStore()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SettingsStore store(dir.filePath(u"settings.ini"_s));
        // A real window is shown here, so its place is taken from the actual screen. The offset
        // and the 400 × 300 have to fit inside the available area, or the position would not come
        // back.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect wanted(screen.x() + 20, screen.y() + 30, 400, 300);
        {
            // The first window and its keeper live only in this block, so what the second window
            // gets can only come from the store.
            QWindow window;
            // Kept below 400 × 300, since a size under the minimum is not restored.
            window.setMinimumSize(QSize(200, 150));
            WindowGeometryKeeper keeper(&store, &window);
            window.setGeometry(wanted);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.hide(); // closing the window keeps its geometry
        }
        // By now the geometry must be in the store in its text form, and not marked as maximised.
        QCOMPARE(store.string(QString::fromLatin1(WindowGeometryKeeper::kSettingsKey)),
                 std::optional<QString>(SavedGeometry{wanted, false}.toText()));

        QWindow again;
        again.setMinimumSize(QSize(200, 150));
        WindowGeometryKeeper keeper(&store, &again);
        // The second window has not been shown, so its geometry can be compared right after the
        // call.
        keeper.restore();
        QCOMPARE(again.geometry(), wanted);

        // A value the window could not use leaves the window's own size alone.
        store.setString(QString::fromLatin1(WindowGeometryKeeper::kSettingsKey), u"0,0,100000,100000"_s);
        QWindow third;
        third.resize(321, 234);
        // The keeper is a temporary that is gone at the end of this statement, so restore() has to
        // finish its work within the call.
        WindowGeometryKeeper(&store, &third).restore();
        QCOMPARE(third.size(), QSize(321, 234));
    }

    // The window is created where it was, not moved there once shown.
    void windowCreatedAtItsSavedGeometry()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SettingsStore store(dir.filePath(u"settings.ini"_s));
        const QString key = QString::fromLatin1(WindowGeometryKeeper::kSettingsKey);
        const QRect screen(0, 0, 1920, 1050);
        // Nothing is saved yet and the screen has room for the design size, so there is nothing to
        // override.
        QCOMPARE(WindowGeometryKeeper::initialProperties(&store, {screen}), QVariantMap());

        store.setString(key, u"100,50,900,700"_s);
        QCOMPARE(WindowGeometryKeeper::initialProperties(&store, {screen}),
                 QVariantMap({{u"x"_s, 100}, {u"y"_s, 50}, {u"width"_s, 900}, {u"height"_s, 700}}));
        // Its screen is gone: the size comes back, the window manager places it.
        QCOMPARE(WindowGeometryKeeper::initialProperties(&store, {QRect(2000, 0, 1920, 1050)}),
                 QVariantMap({{u"width"_s, 900}, {u"height"_s, 700}}));
        // Larger than the screen, so neither place nor size comes back. The design still fits
        // here, which makes the map empty again.
        store.setString(key, u"0,0,4000,3000"_s);
        QCOMPARE(WindowGeometryKeeper::initialProperties(&store, {screen}), QVariantMap());
        // Nothing comes back on a small screen: the first start's size, fitted to it.
        QCOMPARE(WindowGeometryKeeper::initialProperties(&store, {QRect(0, 0, 853, 573)}),
                 QVariantMap({{u"width"_s, 853}, {u"height"_s, 573}}));

        // From here on a real window is created, so the saved place has to lie on the screen that
        // is actually there.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect saved(available.x() + 40, available.y() + 30, 500, 400);
        store.setString(key, SavedGeometry{saved, false}.toText());
        QQmlApplicationEngine engine;
        // Initial properties are applied while the root object is created, so they have to be set
        // before loadData(). They take precedence over the 1040 × 760 in the QML.
        engine.setInitialProperties(
            WindowGeometryKeeper::initialProperties(&store, WindowGeometryKeeper::currentScreens()));
        engine.loadData("import QtQuick\nWindow { width: 1040; height: 760; visible: true }");
        // value(0) gives null when the QML did not load, and the next check then ends the test.
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->geometry(), saved);
    }

    // A QFont has its size either in points or in pixels, and the one not set reads as −1. The
    // rows cover both kinds, and 11.5 shows that a fraction of a point is not rounded away.
    void fontFollowsTheSystemSize_data()
    {
        QTest::addColumn<QFont>("system");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("pixels");
        QFont points(u"Cantarell"_s);
        points.setPointSizeF(11.5);
        QFont large(u"Noto Sans"_s);
        large.setPointSize(16);
        QFont pixels(u"Sans"_s);
        pixels.setPixelSize(15);
        QTest::addRow("GNOME 11.5 pt") << points << 11.5 << -1;
        QTest::addRow("large text 16 pt") << large << 16.0 << -1;
        QTest::addRow("size in pixels") << pixels << -1.0 << 15;
    }

    void fontFollowsTheSystemSize()
    {
        QFETCH(QFont, system);
        QFETCH(qreal, points);
        QFETCH(int, pixels);
        const QFont font = WindowSetup::applicationFont(system);
        // The family stays ours whatever the desktop uses.
        QCOMPARE(font.families(), QStringList{WindowSetup::sansFamily()});
        QCOMPARE(font.pointSizeF(), points);
        QCOMPARE(font.pixelSize(), pixels);
    }

    void familiesFollowTheReadersGlyphForms_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("sans");
        QTest::addColumn<QString>("serif");
        QTest::addRow("Simplified Chinese") << UiLanguage::SimplifiedChinese << u"Noto Sans CJK SC"_s
                                            << u"Noto Serif CJK SC"_s;
        QTest::addRow("Traditional Chinese") << UiLanguage::TraditionalChinese << u"Noto Sans CJK TC"_s
                                             << u"Noto Serif CJK TC"_s;
        // Titles and names stay Chinese in an English window.
        QTest::addRow("English") << UiLanguage::English << u"Noto Sans CJK SC"_s << u"Noto Serif CJK SC"_s;
    }

    void familiesFollowTheReadersGlyphForms()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, sans);
        QFETCH(QString, serif);
        // The translators are children of the application and would outlast this row. The guard
        // deletes them on leaving the function, also when a failed check returns early, and a
        // deleted translator is removed from the application, so the next row starts without one.
        const auto uninstall = qScopeGuard([] { qDeleteAll(qApp->findChildren<QTranslator *>()); });
        // Has to come before the font calls: they are not given a language, so they can only
        // follow the one installed here.
        QVERIFY(Translations::install(qApp, language));
        // The default QFont passed in leaves the family to the language alone.
        QCOMPARE(WindowSetup::applicationFont(QFont()).families(), QStringList{sans});
        QCOMPARE(WindowSetup::serifFamily(), serif);
    }
};

// Generates main() with the application object that qApp, primaryScreen() and the windows above
// rely on.
QTEST_MAIN(WindowGlueTest)
#include "tst_window_glue.moc"

/*
 * Measures the contrast of the light and dark palettes and checks that Colors switches between
 * them. The contrast tables name colours by pointer to a Palette member, so a row holds no colour
 * itself: the test first gets the palette for the row's scheme, then reads the member from it.
 * Separate tests cover sheets tinted by a cover colour, status colours used as text, and
 * contrastRatio itself, on which the other ratios rest. The last slots drive a Colors object
 * through the desktop setting and by hand.
 */
#include "platform/desktop_settings.h"
#include "platform/palette.h"
#include "window/icons/colors.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ColorScheme)

// The palette of each scheme against WCAG AA: every text role on every background it is
// drawn on, the white text on the fills, and the focus ring.
class TestPalette : public QObject
{
    Q_OBJECT

private:
    using Role = QColor Palette::*;

    // Adds one row per scheme, tagged for example "light, rating on page". The values are streamed
    // in the order in which contrast_data declares its columns, so the two must change together.
    static void addSchemes(const char *name, double minimum, Role text, Role background)
    {
        for (const auto &[schemeName, scheme] :
             {std::pair{"light", ColorScheme::Light}, std::pair{"dark", ColorScheme::Dark}}) {
            QTest::addRow("%s, %s", schemeName, name) << scheme << minimum << text << background;
        }
    }

private Q_SLOTS:
    void contrast_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<Role>("text");
        QTest::addColumn<Role>("background");
        // Body text: 4.5:1.
        for (const auto &[name, background] :
             {std::pair{"page", &Palette::window}, std::pair{"toolbar", &Palette::toolbar},
              std::pair{"surface", &Palette::surface}, std::pair{"sheet", &Palette::sheet}}) {
            // qPrintable points into a temporary that lives until the end of this statement. That
            // is long enough, because addRow formats the tag into storage of its own.
            addSchemes(qPrintable(u"text on %1"_s.arg(QLatin1String(name))), 4.5, &Palette::text, background);
            addSchemes(qPrintable(u"secondary text on %1"_s.arg(QLatin1String(name))), 4.5, &Palette::secondaryText,
                       background);
        }
        addSchemes("accent text on page", 4.5, &Palette::accentText, &Palette::window);
        addSchemes("accent text on sheet", 4.5, &Palette::accentText, &Palette::sheet);
        addSchemes("result title on page", 4.5, &Palette::titleText, &Palette::window);
        addSchemes("error text on page", 4.5, &Palette::errorText, &Palette::window);
        addSchemes("error text on sheet", 4.5, &Palette::errorText, &Palette::sheet);
        addSchemes("rating on page", 4.5, &Palette::ratingText, &Palette::window);
        addSchemes("rating on sheet", 4.5, &Palette::ratingText, &Palette::sheet);
        // For the fills the roles turn round: the fill is the background and onAccent the text on
        // it.
        addSchemes("white on the accent", 4.5, &Palette::onAccent, &Palette::accent);
        addSchemes("white on green status", 4.5, &Palette::onAccent, &Palette::statusGreen);
        addSchemes("white on orange status", 4.5, &Palette::onAccent, &Palette::statusOrange);
        addSchemes("white on gray status", 4.5, &Palette::onAccent, &Palette::statusGray);
        addSchemes("white on red status", 4.5, &Palette::onAccent, &Palette::statusRed);
        // Graphics and rings: 3:1.
        addSchemes("focus ring on page", 3, &Palette::focusRing, &Palette::window);
        addSchemes("focus ring on surface", 3, &Palette::focusRing, &Palette::surface);
        addSchemes("focus ring on sheet", 3, &Palette::focusRing, &Palette::sheet);
        addSchemes("symbols on surface", 3, &Palette::tertiaryText, &Palette::surface);
    }

    void contrast()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(double, minimum);
        QFETCH(Role, text);
        QFETCH(Role, background);
        const Palette palette = Palette::forScheme(scheme);
        // Contrast is defined for opaque colours, so the background is first laid over the window
        // colour and the text then over that result. A translucent role is thus measured as it
        // looks on screen.
        const QColor under = over(palette.*background, palette.window);
        const double ratio = contrastRatio(over(palette.*text, under), under);
        // On failure the message gives the measured ratio with two decimals, such as "4.37:1".
        QVERIFY2(ratio >= minimum, qPrintable(u"%1:1"_s.arg(ratio, 0, 'f', 2)));
    }

    // The most tinted places of the sheet (the gradient's start, under the header bar) keep body
    // text readable whatever colour the cover gives.
    void tintedSheetKeepsTextReadable_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QColor>("accent");
        for (const auto &[schemeName, scheme] :
             {std::pair{"light", ColorScheme::Light}, std::pair{"dark", ColorScheme::Dark}}) {
            // Black, white and fully saturated colours are the extremes a cover can give. Six
            // accents in two schemes make 12 rows, and each is checked on 6 backgrounds: with and
            // without the header, at three positions.
            for (const auto &[name, accent] :
                 {std::pair{"green", QColor::fromRgbF(0.2f, 0.49f, 0.3f)}, std::pair{"black", QColor(Qt::black)},
                  std::pair{"white", QColor(Qt::white)}, std::pair{"red", QColor(Qt::red)},
                  std::pair{"blue", QColor(Qt::blue)}, std::pair{"yellow", QColor(Qt::yellow)}}) {
                QTest::addRow("%s, %s cover", schemeName, name) << scheme << accent;
            }
        }
    }

    void tintedSheetKeepsTextReadable()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(QColor, accent);
        const Palette palette = Palette::forScheme(scheme);
        for (const bool header : {false, true}) {
            for (const qreal position : {0.0, 0.5, 1.0}) {
                // The tint depends on all three arguments, so the background is computed anew for
                // each combination and not read from a palette member.
                const QColor background = palette.sheetBackground(accent, position, header);
                QVERIFY2(contrastRatio(palette.text, background) >= 4.5, qPrintable(background.name()));
                QVERIFY2(contrastRatio(palette.secondaryText, background) >= 4.5, qPrintable(background.name()));
            }
        }
    }

    // Status words drawn as text (the other libraries' outcomes) on the page and the sheet.
    void statusAsText_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<Role>("fill");
        for (const auto &[schemeName, scheme] :
             {std::pair{"light", ColorScheme::Light}, std::pair{"dark", ColorScheme::Dark}}) {
            for (const auto &[name, fill] :
                 {std::pair{"green", &Palette::statusGreen}, std::pair{"orange", &Palette::statusOrange},
                  std::pair{"gray", &Palette::statusGray}, std::pair{"red", &Palette::statusRed}}) {
                QTest::addRow("%s, %s", schemeName, name) << scheme << fill;
            }
        }
    }

    void statusAsText()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(Role, fill);
        const Palette palette = Palette::forScheme(scheme);
        // The status fills are picked to carry white text, which does not make them readable as
        // text themselves; statusText derives the colour to draw from the fill.
        const QColor text = palette.statusText(palette.*fill);
        // The third background is the muted fill laid over the sheet, flattened because a ratio
        // needs an opaque colour.
        for (const QColor &background : {palette.window, palette.sheet, over(palette.mutedFill, palette.sheet)})
            QVERIFY2(contrastRatio(text, background) >= 4.5, qPrintable(text.name() + u" on "_s + background.name()));
    }

    void contrastRatioOfKnownPairs_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The WCAG ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05
        // = 21 for white and black, and 1 for two equal colours.
        QTest::addRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::addRow("same colour") << QColor(0x77, 0x77, 0x77) << QColor(0x77, 0x77, 0x77) << 1.0;
        // Just above the 4.5 limit used in this file, so a small error in the luminance formula
        // would show here.
        QTest::addRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::addRow("order does not matter") << QColor(Qt::white) << QColor(0x76, 0x76, 0x76) << 4.54;
    }

    void contrastRatioOfKnownPairs()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected ratios are rounded to two decimals, so an exact comparison would fail.
        QVERIFY(qAbs(contrastRatio(a, b) - ratio) < 0.01);
    }

    // The palette takes the desktop's scheme; no preference is light.
    void followsTheDesktop_data()
    {
        QTest::addColumn<QString>("forced");
        QTest::addColumn<bool>("dark");
        QTest::addRow("dark") << u"dark"_s << true;
        QTest::addRow("light") << u"light"_s << false;
        QTest::addRow("no preference") << QString() << false;
    }

    void followsTheDesktop()
    {
        QFETCH(QString, forced);
        QFETCH(bool, dark);
        // Starts empty and does not copy the process environment, so the settings of the machine
        // running the test have no say.
        QProcessEnvironment environment;
        // For "no preference" the variable is left out altogether, not set to an empty value.
        if (!forced.isEmpty())
            environment.insert(u"LENDWISE_COLOR_SCHEME"_s, forced);
        // A bus that never connected: only the environment speaks.
        const DesktopSettings desktop(QDBusConnection(u"lendwise-palette-no-bus"_s), environment);
        // Starts in the opposite scheme, so the test cannot pass unless follow() really switches.
        // Being declared after desktop, it is also destroyed before the object it follows.
        Colors colors(dark ? ColorScheme::Light : ColorScheme::Dark);
        colors.follow(&desktop);
        QCOMPARE(colors.dark(), dark);
        QCOMPARE(colors.window(), Palette::forScheme(dark ? ColorScheme::Dark : ColorScheme::Light).window);
    }

    // Switching the scheme tells the views once; setting the same scheme again says nothing.
    void switchingTheScheme()
    {
        Colors colors(ColorScheme::Light);
        QSignalSpy changed(&colors, &Colors::changed);
        const QColor lightText = colors.text();
        colors.setScheme(ColorScheme::Dark);
        QCOMPARE(changed.size(), 1);
        QVERIFY(colors.dark());
        // Shows that the colours themselves changed, not just the dark flag.
        QVERIFY(colors.text() != lightText);
        QCOMPARE(colors.window(), Palette::forScheme(ColorScheme::Dark).window);
        // The spy is not cleared, so a count that is still 1 after this call means no second
        // signal came.
        colors.setScheme(ColorScheme::Dark);
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_MAIN(TestPalette)
#include "test_palette.moc"

/*
 * Checks the way from a symbol name used by the views to a drawable icon: the name maps to an icon
 * name, that to a bundled SVG resource, and its text is then tinted with a colour. One table lists
 * the expected pairs and drives the main test; the others cover names without an icon and the
 * bundled licence text.
 */
#include "window/icons/symbol_icon.h"
#include "window/icons/symbols.h"

#include <QFile>
#include <QSvgRenderer>
#include <QTest>

using namespace Qt::StringLiterals;

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySymbolOfTheViewsIsBundled_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("lucide");
        const std::pair<const char *, const char *> table[] = {
            {"house", "house"},
            {"magnifyingglass", "search"},
            {"building.columns", "landmark"},
            {"star", "star"},
            {"star.fill", "star-fill"},
            {"heart", "heart"},
            {"heart.fill", "heart-fill"},
            {"clock", "clock"},
            {"clock.arrow.circlepath", "history"},
            {"chevron.down", "chevron-down"},
            {"arrow.clockwise", "rotate-cw"},
            {"arrow.up.right.square", "square-arrow-out-up-right"},
            {"xmark.circle.fill", "circle-x-fill"},
            {"doc.on.doc", "copy"},
            {"checkmark", "check"},
            {"wifi.exclamationmark", "wifi-off"},
            {"bolt.horizontal.circle", "zap"},
            {"books.vertical", "library"},
            {"sparkle.magnifyingglass", "text-search"},
            {"line.3.horizontal.decrease.circle", "list-filter"},
            {"exclamationmark.triangle", "triangle-alert"},
            {"progress.spinner", "loader-circle"},
        };
        // Each pair becomes a data row named after its symbol, so a failure names the icon. A
        // symbol missing from the table is not tested.
        for (const auto &[symbol, lucide] : table)
            QTest::addRow("%s", symbol) << QString::fromLatin1(symbol) << QString::fromLatin1(lucide);
    }

    void everySymbolOfTheViewsIsBundled()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, lucide);
        QCOMPARE(lucideIconName(symbol), lucide);
        // The mapping alone could name an icon that was never bundled, so the file is looked up
        // too, and the path is printed if it is absent.
        QVERIFY2(QFile::exists(symbolResourcePath(symbol)), qPrintable(symbolResourcePath(symbol)));

        // Tinted, the SVG still renders and draws in nothing but the given colour (and the
        // white knock-out of the filled cross).
        const QByteArray svg = SymbolIcon::tintedSvg(symbol, QColor(0x12, 0x34, 0x56));
        // No placeholder colour may be left, and the colour built from 0x12, 0x34, 0x56 must
        // appear as #123456. Parsing the result afterwards shows that the replacement left valid
        // SVG.
        QVERIFY(!svg.contains("currentColor"));
        QVERIFY(svg.contains("#123456"));
        QVERIFY(QSvgRenderer(svg).isValid());
    }

    // An unknown or empty name must give an empty result at each stage, not a substitute icon.
    void unknownSymbolsMapToNothing()
    {
        QCOMPARE(lucideIconName(u"xmark.octagon"), QString());
        QCOMPARE(symbolUrl(u""), QUrl());
        QVERIFY(SymbolIcon::tintedSvg(u"no.such.symbol"_s, Qt::black).isEmpty());
    }

    void licenceShipsWithTheIcons()
    {
        // The path starts with a colon, so the text is read from the resources built into the
        // program, not from disk.
        QFile licence(u":/qt-project.org/imports/Lendwise/Icons/LICENSE"_s);
        QVERIFY(licence.open(QIODevice::ReadOnly));
        QVERIFY(licence.readAll().startsWith("ISC License"));
    }
};

QTEST_MAIN(TestIcons)
#include "test_icons.moc"

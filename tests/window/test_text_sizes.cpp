/*
 * Checks that the window's texts and the boxes around them follow the desktop's font size. The
 * tests first pin down the size arithmetic of TextSizes and try the layout check on small QML
 * windows, then start the real window on a canned server at several font sizes. The window tests
 * set the application font before building a WindowFixture, drive the page into a state, wait
 * until that state shows, and then walk the item tree or ask LayoutFaults for faults. The
 * application font is shared by the whole process, so the tests that go through useDesktopFont put
 * the previous one back.
 */
#include "window_fixture.h"

#include "window/icons/text_sizes.h"
#include "window/page_state.h"
#include "window/window_setup.h"

#include "layout_faults.h"
#include "test_language.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using SizesByText = QHash<QString, QList<qreal>>;

// Filled by collect in one walk over the item tree. A text shown in several places has one entry
// in the list per place, so both the sizes and their number can be compared between two pages.
struct PageTexts
{
    // Keyed by the text without word joiners, so a heading has the same key whether it wraps or
    // not.
    SizesByText sizes;
    // One-line texts that neither elide nor wrap but are cut by the box the layout gave them.
    QStringList cut;
};

// A QFont holds either a pixel or a point size, and pixelSize() is -1 when points were set. Points
// are 1/72 inch, so 9.75 pt on a 96 dpi screen is 9.75 * 96 / 72 = 13 px.
qreal shownPixels(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
}

void collect(QQuickItem *item, PageTexts &texts)
{
    if (!item->isVisible() || item->opacity() == 0)
        return;
    // A cover stand-in is a picture of a cover: its title is sized to the cover, not to the text.
    if (QByteArray(item->metaObject()->className()).startsWith("BookPlaceholder"))
        return;
    // The Qt Quick text classes are private, so they are matched by name and read through
    // properties. inherits also accepts derived types such as the Label of Qt Quick Controls.
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        // As read: word joiners only steer line breaks, and are there only where a text wraps.
        const QString text = item->property("text").toString().remove(QChar(0x2060));
        if (text.isEmpty())
            return;
        texts.sizes[text].append(shownPixels(item->property("font").value<QFont>()));
        // Wrap mode 0 is NoWrap. implicitWidth is what the text needs and width is what it was
        // given; half a pixel of difference passes as layout rounding. A text needing 80 px in a
        // 79.6 px box is not cut, in a 79 px box it is.
        if (item->inherits("QQuickText") && item->property("elide").toInt() == Qt::ElideNone
            && item->property("wrapMode").toInt() == 0 && item->width() + 0.5 < item->implicitWidth())
            texts.cut.append(text);
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, texts);
}

// The texts of the search page with one book's sheet open over it, each with its sizes.
PageTexts pageWithSheet(int bodyPixels)
{
    // The font must be set before the fixture builds the window. It stays set after the return, so
    // a caller that depends on the font has to set its own.
    QFont font = QGuiApplication::font();
    font.setPixelSize(bodyPixels);
    QGuiApplication::setFont(font);
    WindowFixture f;
    // An empty result stands for a page that never got ready. The caller notices it because the
    // sheet's title is missing or too few sizes could be compared.
    if (!f.start())
        return {};
    // Holdings answers stay out: the sheet shows its progress whatever the timing.
    CannedReply slow = CannedReply::json(R"({"error":"超时"})", 504);
    // The delay is far longer than the test looks at the sheet, and the reply has to be registered
    // before openBook, which opens the sheet.
    slow.delay = std::chrono::milliseconds(20'000);
    f.server().on(u"/api/book_page"_s, slow);
    f.model().session()->setTitle(u"活着"_s);
    f.model().session()->search();
    if (!QTest::qWaitFor([&] { return f.model().session()->books().size() == 3; }))
        return {};
    f.model().check()->openBook(f.model().session()->books().at(0));
    if (!QTest::qWaitFor([&] { return f.showsText(u"图书详情"_s); }))
        return {};
    // The title can show before the layout has settled, and widths read too early could report a
    // text as cut.
    QTest::qWait(100);
    PageTexts texts;
    collect(f.window()->contentItem(), texts);
    // Sorting makes the lists comparable by index without relying on the order of the walk.
    // Scaling keeps the order: 13 and 20 become 26 and 40, so smallest still meets smallest.
    for (QList<qreal> &list : texts.sizes)
        std::sort(list.begin(), list.end());
    return texts;
}

// The desktop's font at `bodyPixels`, through the path the application takes at start.
void useDesktopFont(int bodyPixels)
{
    // Goes through WindowSetup::applicationFont, unlike pageWithSheet, which only changes the size
    // of the font already set. The size is given in pixels, so the result does not depend on the
    // screen's DPI.
    QFont desktop(u"Sans"_s);
    desktop.setPixelSize(bodyPixels);
    QGuiApplication::setFont(WindowSetup::applicationFont(desktop));
}

// Looks at the direct children of the row named by `menu` and gives null when the row or its combo
// box is not there, so callers must check the result.
QQuickItem *comboOf(WindowFixture &f, const QString &menu)
{
    QQuickItem *row = f.item(menu);
    if (!row)
        return nullptr;
    const QList<QQuickItem *> children = row->childItems();
    for (QQuickItem *child : children) {
        if (child->inherits("QQuickComboBox"))
            return child;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row; QFETCH finds a column by name
// and needs the exact type given to addColumn.
class TextSizesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The look once, before the tests choose the application font.
        WindowSetup::applyLook();
        // Installed before any window exists, so the texts the later tests wait for are already in
        // the test's language.
        QVERIFY(TestLanguage::install());
    }

    void scaleOfTheApplicationFont_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<qreal>("dpi");
        QTest::addColumn<qreal>("scale");
        QFont gnome(u"Cantarell"_s);
        gnome.setPointSizeF(11);
        QFont design(u"Sans"_s);
        design.setPointSizeF(9.75);
        QFont pixels(u"Sans"_s);
        pixels.setPixelSize(26);
        // Scale is the font's pixel size over the design's 13 px: 11 pt at 96 dpi is 14.67 px,
        // which gives about 1.128.
        QTest::addRow("11 pt at 96 dpi") << gnome << 96.0 << 11 * 96 / 72.0 / 13;
        QTest::addRow("text enlarged through the DPI") << gnome << 120.0 << 11 * 120 / 72.0 / 13;
        QTest::addRow("the design's 13 px") << design << 96.0 << 1.0;
        // A size in pixels is used as it is, 26 / 13 = 2, and the DPI plays no part.
        QTest::addRow("a size in pixels") << pixels << 96.0 << 2.0;
        // Without a DPI, points cannot be turned into pixels, so the scale falls back to 1 instead
        // of becoming 0.
        QTest::addRow("no DPI known") << gnome << 0.0 << 1.0;
    }

    void scaleOfTheApplicationFont()
    {
        QFETCH(QFont, font);
        QFETCH(qreal, dpi);
        QFETCH(qreal, scale);
        QCOMPARE(TextSizes::scaleFor(font, dpi), scale);
    }

    void sizesRoundToWholePixels()
    {
        // The scale is about 1.128, so 13 becomes 14.67 and rounds to 15, 38 becomes 42.87 and
        // rounds to 43, and 11 becomes 12.41 and rounds to 12.
        const TextSizes gnome(11 * 96 / 72.0 / 13);
        QCOMPARE(gnome.pixels(13), 15);
        QCOMPARE(gnome.pixels(38), 43);
        QCOMPARE(gnome.pixels(11), 12);
        // 11 * 0.01 is 0.11 and would round to 0, which is no usable font size, so the result
        // stops at 1.
        QCOMPARE(TextSizes(0.01).pixels(11), 1);
        QCOMPARE(TextSizes(0).scale(), 1.0); // no scale is the design's
        // Boxes made for a text grow with it and never shrink below the design.
        QCOMPARE(gnome.grown(145), 164);
        // Scaled down, 145 would be about 122.7, but a box keeps its design width. The 164 above
        // comes from 145 * 1.128 = 163.6.
        QCOMPARE(TextSizes(11 / 13.0).grown(145), 145);
    }

    void partsFitOnOneLine_data()
    {
        QTest::addColumn<qreal>("available");
        QTest::addColumn<QList<qreal>>("widths");
        QTest::addColumn<bool>("fits");
        // The test passes a spacing of 16, so two parts of 100 need 100 + 16 + 100 = 216.
        QTest::addRow("exactly") << 216.0 << QList<qreal>{100, 100} << true;
        QTest::addRow("a fraction over is layout rounding") << 215.6 << QList<qreal>{100, 100} << true;
        QTest::addRow("a pixel over") << 215.0 << QList<qreal>{100, 100} << false;
        // Two visible parts still have one gap between them, so 200 is too little. The next row
        // shows that the hidden part adds no second gap, which would ask for 232.
        QTest::addRow("a hidden part takes no spacing") << 200.0 << QList<qreal>{100, 0, 100} << false;
        QTest::addRow("a hidden part takes no room") << 216.0 << QList<qreal>{100, 0, 100} << true;
        QTest::addRow("one part needs no spacing") << 100.0 << QList<qreal>{100} << true;
        QTest::addRow("nothing fits anywhere") << 0.0 << QList<qreal>{} << true;
    }

    void partsFitOnOneLine()
    {
        QFETCH(qreal, available);
        QFETCH(QList<qreal>, widths);
        QFETCH(bool, fits);
        QCOMPARE(TextSizes::fitOnOneLine(available, widths, 16), fits);
    }

    // A menu is as wide as its longest option in the font it is shown in.
    void widestTextInTheFontShown()
    {
        QFont font(u"Noto Sans CJK SC"_s);
        font.setPixelSize(20);
        const QFontMetricsF metrics(font);
        const QStringList years{u"全部年份"_s, u"2012"_s, u"1998"_s};
        // The width is rounded up, since an option given a fraction less than its advance would be
        // elided or cut.
        QCOMPARE(TextSizes::widestText(years, font), int(std::ceil(metrics.horizontalAdvance(u"全部年份"_s))));
        QFont larger = font;
        larger.setPixelSize(40);
        // Twice the font size gives about twice the width; 1.9 leaves room for rounding and for
        // glyph advances that do not scale exactly.
        QVERIFY(TextSizes::widestText(years, larger) > 1.9 * TextSizes::widestText(years, font));
        QCOMPARE(TextSizes::widestText({}, font), 0);
    }

    // The layout check itself, on small windows with one fault each (and one without).
    void layoutCheckFindsEachFault_data()
    {
        // `content` is the body of a small QML window, and `fault` is a fragment of the one
        // message expected. An empty `fault` means the check must stay silent.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fault");
        QTest::addRow("a row laid out in its panel") << QByteArray(R"(Item { width: 300; height: 40
                 Row { spacing: 8; Text { text: "作者：" } Text { text: "余华" } } })")
                                                     << QString();
        // The second text starts at x = 30, well before the thirteen digits of the first one end.
        QTest::addRow("two texts drawn over each other") << QByteArray(R"(Item { width: 300; height: 40
                 Text { text: "9787506365437" } Text { x: 30; text: "其他图书馆" } })")
                                                         << u"overlaps"_s;
        QTest::addRow("a text wider than the box it was given") << QByteArray(R"(Item { width: 300; height: 40
                 Text { width: 20; text: "全部年份全部年份" } })")
                                                                << u"needs"_s;
        QTest::addRow("a row wider than its panel") << QByteArray(R"(Item { width: 60; height: 40
                 Row { Text { text: "重新查询" } Text { text: "返回首页" } } })")
                                                    << u"runs out of"_s;
        // Accessible.ignored takes the label out of the accessibility tree, so its elided text is
        // nowhere to be had whole. The next row is the same label without it and must pass.
        QTest::addRow("an elided text no screen reader reads whole") << QByteArray(R"(Item { width: 300; height: 40
                 Label { width: 30; elide: Text.ElideRight; text: "中国科学院文献情报中心"; Accessible.ignored: true } })")
                                                                     << u"no accessible name"_s;
        QTest::addRow("an elided text with its whole name") << QByteArray(R"(Item { width: 300; height: 40
                 Label { width: 30; elide: Text.ElideRight; text: "中国科学院文献情报中心" } })")
                                                            << QString();
        // Scrolled by 40 in a view at y = 20, the inner text lies at 20 - 40 = -20, above the
        // panel. The view clips it away, so its position must not count as a fault.
        QTest::addRow("a text scrolled out of its clipping view") << QByteArray(R"(Item { width: 300; height: 40
                 Text { text: "推荐图书" }
                 Flickable { y: 20; width: 300; height: 20; clip: true; contentY: 40
                     Text { text: "推荐图书" } } })") << QString();
    }

    void layoutCheckFindsEachFault()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fault);
        // Texts join the accessibility tree once a screen reader is there.
        QAccessible::setActive(true);
        // Declared before `root`, so the window is destroyed before the engine its bindings run
        // in.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Window\nWindow { width: 320; "
                          "height: 60; visible: true\n"
                              + content + "\n}",
                          QUrl(u"qrc:/layout-check.qml"_s));
        // create() hands the object to the caller and gives null on a QML error, in which case the
        // component holds the message.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        // Sizes and positions are final only after the window has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList faults = LayoutFaults::find(window);
        if (fault.isEmpty()) {
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u" | "_s)));
        } else {
            // Exactly one fault is wanted, so a check that also reports a harmless neighbour fails
            // here too.
            QVERIFY2(faults.size() == 1 && faults.first().contains(fault), qPrintable(faults.join(u" | "_s)));
        }
    }

    // Every text of the page and the sheet, heading or body, grows with the desktop's font:
    // none keeps a fixed size, and the boxes made for them grow too.
    void everyTextFollowsTheDesktopFont()
    {
        const PageTexts designTexts = pageWithSheet(13);
        const PageTexts doubledTexts = pageWithSheet(26);
        QCOMPARE(designTexts.cut, QStringList());
        QCOMPARE(doubledTexts.cut, QStringList());
        const SizesByText &design = designTexts.sizes;
        const SizesByText &doubled = doubledTexts.sizes;
        // An empty result would pass both comparisons of cut texts above, so this proves that the
        // sheet really opened.
        QVERIFY(design.contains(u"图书详情"_s));
        int compared = 0;
        for (auto it = design.cbegin(); it != design.cend(); ++it) {
            // Texts found on one page only, or a different number of times, have no counterpart to
            // compare by index and are left out.
            if (!doubled.contains(it.key()) || doubled.value(it.key()).size() != it->size())
                continue;
            const QList<qreal> &large = doubled.value(it.key());
            for (qsizetype i = 0; i < it->size(); ++i) {
                // The two body sizes are scales 1 and 2 of the design, so rounding to whole pixels
                // does not disturb the factor: 11 px must become exactly 22.
                if (!qFuzzyCompare(large.at(i), 2 * it->at(i)))
                    QFAIL(qPrintable(
                        u"“%1” is %2 px at a 13 px body and %3 px at 26 px"_s.arg(it.key()).arg(it->at(i)).arg(
                            large.at(i))));
                ++compared;
            }
        }
        // Guards against a pass with hardly anything compared, as happens when the doubled page
        // did not open and its table is empty.
        QVERIFY2(compared >= 20, qPrintable(QString::number(compared)));
    }

    // The headline wraps only at a large desktop font, then at its comma. Where it fits on one
    // line it is drawn as written: its word joiners are in no CJK face, and each would bring in
    // a fallback face.
    void headlineKeepsItsClausesOnlyWhereItWraps_data()
    {
        QTest::addColumn<int>("bodyPixels");
        QTest::addColumn<int>("lines");
        QTest::addRow("design size") << 13 << 1;
        QTest::addRow("doubled desktop text") << 26 << 2;
    }

    void headlineKeepsItsClausesOnlyWhereItWraps()
    {
        QFETCH(int, bodyPixels);
        QFETCH(int, lines);
        const QFont before = QGuiApplication::font();
        useDesktopFont(bodyPixels);
        // Also runs when a QVERIFY returns early. It is declared before the fixture and so runs
        // after the window is gone, which spares the window a font change while it closes.
        const auto restore = qScopeGuard([&] { QGuiApplication::setFont(before); });
        WindowFixture f;
        QVERIFY(f.start());
        QQuickItem *headline = f.item(u"headline"_s);
        QVERIFY(headline);
        // Polls, because the line count settles only once the window has its width.
        QTRY_COMPARE(headline->property("lineCount").toInt(), lines);
        QCOMPARE(headline->property("text").toString(), lines > 1 ? PageState::headline() : PageState::plainHeadline());
        // Without a word joiner in the wrapping form, the comparison above could not tell the two
        // forms apart.
        QVERIFY(PageState::headline().contains(QChar(0x2060)));
    }

    // Every page state, from a small desktop font to a large one: no text is cut, runs out of
    // its panel or over another, and every elided text is whole for a screen reader.
    void everyPageStateFitsItsText_data()
    {
        QTest::addColumn<int>("bodyPixels");
        QTest::addColumn<int>("windowWidth");
        QTest::addRow("11 px") << 11 << 1040;
        QTest::addRow("13 px") << 13 << 1040;
        QTest::addRow("18 px") << 18 << 1040;
        QTest::addRow("26 px") << 26 << 1040;
        QTest::addRow("26 px, narrowest window") << 26 << 760;
    }

    // Takes one window through its states in sequence, so a step relies on the previous one having
    // closed its popup or reset its filters. Layout faults are gathered and reported together at
    // the end, while a state that never appears ends the test at once.
    void everyPageStateFitsItsText()
    {
        QFETCH(int, bodyPixels);
        QFETCH(int, windowWidth);
        const QFont before = QGuiApplication::font();
        useDesktopFont(bodyPixels);
        const auto restore = qScopeGuard([&] { QGuiApplication::setFont(before); });

        WindowFixture f;
        WindowFixture::Options options;
        // Stored queries, a favourite and a viewed book give the start page's lists something to
        // lay out.
        options.recentQueries = {u"活着"_s, u"三体"_s, u"红楼梦"_s};
        options.favoriteBooks
            = {WindowFixture::catalogueBook(u"f0001"_s, u"许三观卖血记"_s, u"作家出版社"_s, u"2012"_s)};
        options.recentlyViewedBooks
            = {WindowFixture::catalogueBook(u"r0001"_s, u"在细雨中呼喊"_s, u"作家出版社"_s, u"2012"_s)};
        QVERIFY(f.start(options));
        f.window()->resize(windowWidth, 760);
        // The window system may apply a resize later, and a check before that would measure the
        // old width.
        QTRY_COMPARE(f.window()->width(), windowWidth);
        CannedReply slow = CannedReply::json(R"({"error":"超时"})", 504);
        slow.delay = std::chrono::milliseconds(20'000);
        // Keeps the sheet opened further down in its progress state for as long as it is looked
        // at.
        f.server().on(u"/api/book_page"_s, slow);

        QStringList faults;
        const QString size = u"%1px-%2"_s.arg(bodyPixels).arg(windowWidth) + TestLanguage::suffix();
        using TestLanguage::text;
        // Call it only after waiting for the state to show. It adds to `faults` and does not fail,
        // so one run lists the faults of many states, and the screenshot's name carries font size,
        // window width, language and state.
        const auto check = [&](const QString &state) {
            // Layouts settle over a few frames after a change.
            QTest::qWait(80);
            for (const QString &fault : LayoutFaults::find(f.window()->contentItem(), f.accessibleTexts()))
                faults.append(state + u": "_s + fault);
            f.screenshot(u"fit-"_s + size + u"-"_s + state);
        };

        // The section is full only when all five books are there and loading has ended; a check
        // before that would see a half-filled page.
        QTRY_VERIFY(f.model().recommendations()->recommendedBooks().size() == 5 && !f.model().recommendations()->loadingRecommendations());
        QTRY_VERIFY(f.showsText(text("RecommendationSection", "推荐图书")));
        check(u"home"_s);
        f.scrollToEnd();
        check(u"home-end"_s);
        f.scrollTo(0);

        f.click(f.item(u"toolbarLibrarySelector"_s));
        QTRY_VERIFY(f.item(u"toolbarLibrarySelector"_s)->property("showing").toBool());
        check(u"library-popover"_s);
        f.key(Qt::Key_Escape);
        QTRY_VERIFY(!f.item(u"toolbarLibrarySelector"_s)->property("showing").toBool());

        f.key(Qt::Key_K, Qt::ControlModifier);
        f.type(u"hz"_s);
        QTRY_VERIFY(f.showsText(u"haizi 诗集"_s));
        check(u"suggestions"_s);

        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_VERIFY(f.showsText(text("PageState", "显示 %1 / %n 个版本", 3).arg(3)));
        check(u"results"_s);
        // Both menus go through the same steps: closed text, open popup in the light scheme, then
        // its options in the dark scheme.
        for (const QString &menu : {u"publisherMenu"_s, u"yearMenu"_s}) {
            QQuickItem *combo = comboOf(f, menu);
            QVERIFY2(combo, qPrintable(menu));
            // Short options with room to spare show whole, not elided by a width made for
            // another text size.
            QQuickItem *shown = combo->property("contentItem").value<QQuickItem *>();
            QVERIFY2(shown && !shown->property("truncated").toBool(),
                     qPrintable(menu + u" shows “%1”"_s.arg(combo->property("displayText").toString())));
            f.click(combo);
            QObject *popup = combo->property("popup").value<QObject *>();
            // `opened` turns true only after the opening transition, so the check does not measure
            // a popup still in motion.
            QTRY_VERIFY(popup->property("opened").toBool());
            check(menu);
            // Its options read in the dark scheme too, switched while it is open.
            f.colors().setScheme(ColorScheme::Dark);
            QTest::qWait(80);
            const QImage dark = f.window()->grabWindow();
            // Set back right after the picture is taken; the measuring below needs only the image,
            // and later states are checked in the light scheme.
            f.colors().setScheme(ColorScheme::Light);
            QQuickItem *options = popup->property("contentItem").value<QQuickItem *>();
            QVERIFY(options && options->property("contentItem").value<QQuickItem *>());
            // The popup's content is a list view, whose own contentItem is the parent of the
            // option rows.
            const QList<QQuickItem *> rows = options->property("contentItem").value<QQuickItem *>()->childItems();
            QVERIFY(rows.size() >= 2);
            for (QQuickItem *row : rows) {
                const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
                // An empty box has no pixels to read, and a highlighted row is drawn on a
                // different face than the plain ones.
                if (box.isEmpty() || row->property("highlighted").toBool())
                    continue;
                // Item positions are in logical pixels but the picture is in device pixels. At a
                // ratio of 2, a point at (12, 22) is read at (24, 44).
                const qreal ratio = dark.devicePixelRatio();
                // The row's background, read 2 px inside its top left corner, where no text is
                // expected.
                const int face = dark.pixelColor((box.topLeft() + QPointF(2, 2)).toPoint() * ratio).lightness();
                int brightest = 0;
                // Scans the row along its middle line, 4 px in from both ends, for the lightest
                // pixel, which is taken as the text on a dark face.
                for (qreal x = box.left() + 4; x < box.right() - 4; x += 1)
                    brightest = std::max(
                        brightest, dark.pixelColor(QPointF(x * ratio, box.center().y() * ratio).toPoint()).lightness());
                // Lightness runs from 0 to 255. Text at 200 on a face of 40 differs by 160 and
                // reads well; text at 100 on the same face differs by 60 and is recorded.
                if (brightest - face <= 80)
                    faults.append(menu
                                  + u" in the dark scheme: “%1” at %2 on %3"_s.arg(row->property("text").toString())
                                        .arg(brightest)
                                        .arg(face));
            }
            f.key(Qt::Key_Escape);
            // Waits for the closing transition too, since a popup still fading would lie over the
            // next menu.
            QTRY_VERIFY(!popup->property("visible").toBool());
        }

        f.model().check()->openBook(f.model().session()->books().at(0));
        QTRY_VERIFY(f.showsText(text("BookDetailSheet", "图书详情")));
        check(u"sheet"_s);
        f.key(Qt::Key_Escape);
        QTRY_VERIFY(!f.showsText(text("BookDetailSheet", "图书详情")));

        f.model().session()->setPublisherFilter(u"南海出版公司"_s);
        f.model().session()->setYearFilter(u"2012"_s);
        QTRY_VERIFY(f.showsText(text("EmptyFilterView", "当前筛选条件下没有结果")));
        check(u"filter-empty"_s);
        // Filters left set would hide books from the searches that follow.
        f.model().session()->resetFilters();

        // A slow answer: the skeleton with its cancel button.
        f.model().session()->setTitle(u"慢"_s);
        f.model().session()->search();
        QTRY_VERIFY(f.item(u"searchSkeleton"_s));
        check(u"searching"_s);
        // Ends the pending search, so its late answer does not get mixed up with the next one.
        f.model().session()->cancelSearch();

        f.model().session()->setTitle(u"无此书"_s);
        f.model().session()->search();
        QTRY_VERIFY(f.showsText(text("PageState", "没有找到“%1”").arg(u"无此书"_s)));
        check(u"no-results"_s);

        // The query is repeated inside the heading, so a long one tests whether that heading wraps
        // within its panel.
        const QString longQuery = u"一本书名非常非常长的图书用来检验没有结果时标题能否在面板之内换行显示"_s;
        f.model().session()->setTitle(longQuery);
        f.model().session()->search();
        QTRY_VERIFY(f.showsText(text("PageState", "没有找到“%1”").arg(longQuery)));
        check(u"no-results-long-query"_s);

        // Comes last, because this reply replaces the normal search answer for the rest of the
        // fixture's life.
        f.server().on(u"/api/search_book"_s, CannedReply::json(R"({"error":"检索服务暂不可用"})", 503));
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_VERIFY(f.showsText(text("AppModel", "搜索失败：%1").arg(u"检索服务暂不可用"_s)));
        check(u"search-failed"_s);

        // The faults are printed one by one, as the failure message below gives only their number.
        for (const QString &fault : std::as_const(faults))
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(u"%1 layout faults"_s.arg(faults.size())));
    }
};

// Supplies main() with the application object that fonts and windows need. The moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TextSizesTest)
#include "test_text_sizes.moc"

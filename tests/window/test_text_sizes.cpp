#include "window_fixture.h"

#include "window/icons/text_sizes.h"
#include "window/window_setup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using SizesByText = QHash<QString, QList<qreal>>;

struct PageTexts
{
    SizesByText sizes;
    // One-line texts that neither elide nor wrap but are cut by the box the layout gave them.
    QStringList cut;
};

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
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        const QString text = item->property("text").toString();
        if (text.isEmpty())
            return;
        texts.sizes[text].append(shownPixels(item->property("font").value<QFont>()));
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
    QFont font = QGuiApplication::font();
    font.setPixelSize(bodyPixels);
    QGuiApplication::setFont(font);
    WindowFixture f;
    if (!f.start())
        return {};
    // Holdings answers stay out: the sheet shows its progress whatever the timing.
    CannedReply slow = CannedReply::json(R"({"error":"超时"})", 504);
    slow.delay = std::chrono::milliseconds(20'000);
    f.server().on(u"/api/book_page"_s, slow);
    f.model().setTitle(u"活着"_s);
    f.model().search();
    if (!QTest::qWaitFor([&] { return f.model().books().size() == 3; }))
        return {};
    f.model().openBook(f.model().books().at(0));
    if (!QTest::qWaitFor([&] { return f.showsText(u"图书详情"_s); }))
        return {};
    QTest::qWait(100);
    PageTexts texts;
    collect(f.window()->contentItem(), texts);
    for (QList<qreal> &list : texts.sizes)
        std::sort(list.begin(), list.end());
    return texts;
}

} // namespace

class TextSizesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The look once, before the tests choose the application font.
        WindowSetup::applyLook();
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
        QTest::addRow("11 pt at 96 dpi") << gnome << 96.0 << 11 * 96 / 72.0 / 13;
        QTest::addRow("text enlarged through the DPI") << gnome << 120.0 << 11 * 120 / 72.0 / 13;
        QTest::addRow("the design's 13 px") << design << 96.0 << 1.0;
        QTest::addRow("a size in pixels") << pixels << 96.0 << 2.0;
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
        const TextSizes gnome(11 * 96 / 72.0 / 13);
        QCOMPARE(gnome.pixels(13), 15);
        QCOMPARE(gnome.pixels(38), 43);
        QCOMPARE(gnome.pixels(11), 12);
        QCOMPARE(TextSizes(0.01).pixels(11), 1);
        QCOMPARE(TextSizes(0).scale(), 1.0); // no scale is the design's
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
        QVERIFY(design.contains(u"图书详情"_s));
        int compared = 0;
        for (auto it = design.cbegin(); it != design.cend(); ++it) {
            if (!doubled.contains(it.key()) || doubled.value(it.key()).size() != it->size())
                continue;
            const QList<qreal> &large = doubled.value(it.key());
            for (qsizetype i = 0; i < it->size(); ++i) {
                if (!qFuzzyCompare(large.at(i), 2 * it->at(i)))
                    QFAIL(qPrintable(
                        u"“%1” is %2 px at a 13 px body and %3 px at 26 px"_s.arg(it.key()).arg(it->at(i)).arg(
                            large.at(i))));
                ++compared;
            }
        }
        QVERIFY2(compared >= 20, qPrintable(QString::number(compared)));
    }
};

QTEST_MAIN(TextSizesTest)
#include "test_text_sizes.moc"

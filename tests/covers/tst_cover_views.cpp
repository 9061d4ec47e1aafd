/*
 * Drives the cover views and the accent through real downloads and checks what they show, and
 * tests their key, rectangle and title functions from tables. An asynchronous test builds a Scene,
 * serves PNG bytes under a path, puts the returned URL into a Book and assigns that Book to a
 * cover or the accent. Plain checks right after an assignment see what the setter did by itself;
 * QTRY checks run the event loop until the load is through. Each such test makes its own Scene, so
 * cached files and request counts do not carry over between tests.
 */
#include "covers/cover_accent.h"
#include "covers/cover_decoding.h"
#include "covers/cover_image_repository.h"
#include "covers/cover_item.h"
#include "covers/cover_views.h"

#include "cover_fixtures.h"
#include "loopback_server.h"

#include <QAccessible>
#include <QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A statically linked QML plugin has to be referenced by name, or the import of Lendwise.Covers in
// Scene finds no module. The macro belongs at global scope, outside the namespace below.
Q_IMPORT_QML_PLUGIN(Lendwise_CoversPlugin)

using namespace Qt::StringLiterals;
using namespace CoverFixtures;

namespace {

// One window with a card cover, a full cover and an accent element, wired to a repository
// that downloads from a real HTTPS server on loopback.
struct Scene
{
    // The client takes the server's CA certificates because a certificate made for loopback is not
    // in the system's list, and the TLS handshake would fail.
    Scene()
        : http(&network, server.caCertificates())
        , repository(&http, server.baseUrl(), Timing{}, cache.path())
    {
        // Comes before the component is created, so that the engine is set up with the repository
        // by the time QML builds the covers.
        installCoverViews(view.engine(), &repository);
        QQmlComponent component(view.engine());
        component.setData(R"(
            import QtQuick
            import Lendwise.Covers
            Item {
                width: 400; height: 300
                CachedRecommendationCover { objectName: "card"; width: 142; height: 196 }
                CachedFullBookCover { objectName: "full"; x: 150; width: 200; height: 200 }
                CoverAccent { objectName: "accent" }
            }
        )"_ba,
                          QUrl());
        // create() hands the object to the caller, so root has to own it. A QML error or a root
        // that is not an item leaves root null, and the test program then stops with QML's own
        // message instead of crashing in a later lookup.
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        // This sets the visual parent only, which puts the items into the window's scene so that
        // they are drawn. Ownership stays with root.
        root->setParentItem(view.contentItem());
        view.resize(400, 300);
        view.show();
        card = root->findChild<QQuickItem *>(u"card"_s);
        full = root->findChild<QQuickItem *>(u"full"_s);
        accent = root->findChild<CoverAccent *>(u"accent"_s);
    }

    // The items go before the engine that made them and before the repository and server they load
    // from. The member order gives the same result, as root is declared after all of these.
    ~Scene() { root.reset(); }

    // Both lookups go by objectName inside one cover, so renaming these parts in QML makes them
    // return null.
    static CoverImageItem *image(QQuickItem *view) { return view->findChild<CoverImageItem *>(u"coverImage"_s); }
    static QQuickItem *placeholder(QQuickItem *view) { return view->findChild<QQuickItem *>(u"coverPlaceholder"_s); }

    // Registers the reply under the path and returns the full URL to put into a book. The path is
    // appended as it stands, so it starts with a slash.
    QString serve(const QString &path, const QByteArray &body, std::chrono::milliseconds delay = {})
    {
        // Tiny uniform PNGs are padded past the repository's 257-byte minimum.
        CannedReply reply;
        // A body that already has 512 bytes or more goes out unchanged. The accent tests rely on
        // this: they pad first and compute the expected colour from the very bytes that are
        // served.
        reply.body = body.size() < 512 ? paddedTo(body, 512) : body;
        reply.contentType = "image/png";
        reply.delay = delay;
        server.on(path, reply);
        return server.baseUrl().toString() + path;
    }

    // Members are built from top to bottom and destroyed in reverse, and the order matters: http
    // uses network and server, and repository uses http, server and the cache folder. Moving one
    // above what it uses would hand out an object that is not built yet.
    LoopbackServer server;
    QNetworkAccessManager network;
    HttpClient http;
    QTemporaryDir cache;
    CoverImageRepository repository;
    QQuickView view;
    std::unique_ptr<QQuickItem> root;
    // These three point into the tree that root owns and are valid only as long as root is.
    QQuickItem *card = nullptr;
    QQuickItem *full = nullptr;
    CoverAccent *accent = nullptr;
};

// The views take a book as a QVariant, both through the QML property and through
// CoverAccent::setBook.
QVariant bookValue(const Book &book)
{
    return QVariant::fromValue(book);
}

} // namespace

class TestCoverViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadKey_data();
    void loadKey();
    void placeholderRect_data();
    void placeholderRect();
    void imageRect_data();
    void imageRect();

    void placeholderFirstThenCover_data();
    void placeholderFirstThenCover();
    void coverIsDrawn();
    void replacedLoadNeverWritesTheImage();
    void disappearingCancelsTheLoad();
    void withoutCoverThePlaceholderStays_data();
    void withoutCoverThePlaceholderStays();
    void placeholderTitleIsAccessible();
    void placeholderBreaksOutsideBrackets_data();
    void placeholderBreaksOutsideBrackets();

    void accentFollowsTheCoverAndKeepsItsColour();
    void accentOfANewKeyCancelsTheOldRun();
};

// The key joins the book's id and its cover URL with a bar, and Fit puts "full|" in front, so the
// two views of one book have different keys. Without a URL the part after the bar is empty, as in
// "b7|".
void TestCoverViews::loadKey_data()
{
    QTest::addColumn<CoverImageItem::Mode>("mode");
    QTest::addColumn<std::optional<QString>>("coverUrl");
    QTest::addColumn<QString>("key");
    const std::optional<QString> url = u"https://h/c.jpg"_s;
    QTest::addRow("card") << CoverImageItem::Mode::Fill << url << u"b7|https://h/c.jpg"_s;
    QTest::addRow("card without cover URL") << CoverImageItem::Mode::Fill << std::optional<QString>() << u"b7|"_s;
    QTest::addRow("full cover") << CoverImageItem::Mode::Fit << url << u"full|b7|https://h/c.jpg"_s;
}

void TestCoverViews::loadKey()
{
    QFETCH(CoverImageItem::Mode, mode);
    QFETCH(std::optional<QString>, coverUrl);
    QFETCH(QString, key);
    QCOMPARE(CoverImageItem::loadKey(mode, book(u"b7"_s, QString(), coverUrl)), key);
}

void TestCoverViews::placeholderRect_data()
{
    QTest::addColumn<CoverImageItem::Mode>("mode");
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<QRectF>("rect");
    // 142 × 196 is not quite 7:10, which would be about 137 wide at this height, so the row shows
    // that Fill takes the frame as it is.
    QTest::addRow("card placeholder fills the card")
        << CoverImageItem::Mode::Fill << QSizeF(142, 196) << QRectF(0, 0, 142, 196);
    // Fit keeps a 7:10 shape, as large as the frame allows and centred. Here the height limits it:
    // 100 high gives 70 wide, and (100 − 70) / 2 leaves 15 on each side.
    QTest::addRow("full placeholder in a square")
        << CoverImageItem::Mode::Fit << QSizeF(100, 100) << QRectF(15, 0, 70, 100);
    // Here the width limits it: 70 wide gives 100 high, and (300 − 100) / 2 puts the top at 100.
    QTest::addRow("full placeholder in a tall frame")
        << CoverImageItem::Mode::Fit << QSizeF(70, 300) << QRectF(0, 100, 70, 100);
    // 200 high gives 140 wide, and (500 − 140) / 2 puts the left edge at 180.
    QTest::addRow("full placeholder in a wide frame")
        << CoverImageItem::Mode::Fit << QSizeF(500, 200) << QRectF(180, 0, 140, 200);
}

void TestCoverViews::placeholderRect()
{
    QFETCH(CoverImageItem::Mode, mode);
    QFETCH(QSizeF, frame);
    QFETCH(QRectF, rect);
    QCOMPARE(CoverImageItem::placeholderRect(mode, frame), rect);
}

// Both modes scale the image evenly and centre it; Fill takes the larger of the width and height
// ratios, Fit the smaller. For the first row the ratios are 100/50 = 2 and 200/50 = 4, so Fill
// scales by 4 to 200 × 200 and starts at (100 − 200) / 2 = −50.
void TestCoverViews::imageRect_data()
{
    QTest::addColumn<CoverImageItem::Mode>("mode");
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRectF>("rect");
    // Frame 100×200 throughout.
    QTest::addRow("fill: a square cover overflows sideways")
        << CoverImageItem::Mode::Fill << QSizeF(50, 50) << QRectF(-50, 0, 200, 200);
    // The ratios are 100/300 and 200/100, so the factor is 2: 600 × 200, starting at (100 − 600) /
    // 2 = −250.
    QTest::addRow("fill: a flat cover overflows sideways")
        << CoverImageItem::Mode::Fill << QSizeF(300, 100) << QRectF(-250, 0, 600, 200);
    // The smaller ratio, 2, gives 100 × 100, and the 100 left over in height is split into 50
    // above and 50 below.
    QTest::addRow("fit: a square cover is letter-boxed")
        << CoverImageItem::Mode::Fit << QSizeF(50, 50) << QRectF(0, 50, 100, 100);
    // The ratios are 2.5 and 2, so the image becomes 80 × 200 with 10 free on each side.
    QTest::addRow("fit: a tall cover is pillar-boxed")
        << CoverImageItem::Mode::Fit << QSizeF(40, 100) << QRectF(10, 0, 80, 200);
}

void TestCoverViews::imageRect()
{
    QFETCH(CoverImageItem::Mode, mode);
    QFETCH(QSizeF, image);
    QFETCH(QRectF, rect);
    QCOMPARE(CoverImageItem::imageRect(mode, QSizeF(100, 200), image), rect);
}

void TestCoverViews::placeholderFirstThenCover_data()
{
    QTest::addColumn<QString>("view");
    QTest::addRow("recommendation cover") << u"card"_s;
    QTest::addRow("full book cover") << u"full"_s;
}

void TestCoverViews::placeholderFirstThenCover()
{
    QFETCH(QString, view);
    Scene scene;
    QQuickItem *cover = view == u"card"_s ? scene.card : scene.full;
    CoverImageItem *image = Scene::image(cover);
    QQuickItem *placeholder = Scene::placeholder(cover);
    // Holds each reply back, so that the placeholder is what shows for a while after each
    // assignment.
    const std::chrono::milliseconds slow(80);
    // The two covers differ in pixel size, so imageSize() tells which of them is shown.
    const Book first = book(u"b1"_s, u"9787000000011"_s, scene.serve(u"/1.png"_s, uniformPng(30, 42, Qt::red), slow));
    const Book second = book(u"b2"_s, u"9787000000012"_s, scene.serve(u"/2.png"_s, uniformPng(20, 28, Qt::blue), slow));

    cover->setProperty("book", bookValue(first));
    // The event loop has not run since the assignment, so the placeholder has to be right from the
    // setter alone.
    QVERIFY(placeholder->isVisible());
    QCOMPARE(placeholder->property("title").toString(), u"b1"_s);
    QTRY_VERIFY(image->hasImage());
    QVERIFY(!placeholder->isVisible());
    QCOMPARE(image->imageSize(), QSize(30, 42));

    // Another book: the placeholder at once, then the new cover.
    cover->setProperty("book", bookValue(second));
    // The old cover has to go at once; otherwise the second book would show the first one's
    // picture until its own arrives.
    QVERIFY(!image->hasImage());
    QVERIFY(placeholder->isVisible());
    QCOMPARE(placeholder->property("title").toString(), u"b2"_s);
    QTRY_VERIFY(image->hasImage());
    QCOMPARE(image->imageSize(), QSize(20, 28));

    // The same book again (same key) keeps the cover without another load.
    cover->setProperty("book", bookValue(second));
    QVERIFY(image->hasImage());
    // loading() turns true within the assignment when a load starts, as disappearingCancelsTheLoad
    // checks, so a needless reload would already show here.
    QVERIFY(!image->loading());
}

void TestCoverViews::coverIsDrawn()
{
    Scene scene;
    const Book shown
        = book(u"b1"_s, u"9787000000013"_s, scene.serve(u"/g.png"_s, uniformPng(30, 42, QColor(0, 160, 0))));
    const QPoint centre(71, 98); // the card's centre
    // Taken before a book is set: the card must already show its reddish placeholder, so the green
    // found later can only come from the cover.
    QImage frame = scene.view.grabWindow();
    const QColor placeholderColour = frame.pixelColor(5, 5);
    QVERIFY2(placeholderColour.red() > 150 && placeholderColour.green() < 100, qPrintable(placeholderColour.name()));

    scene.card->setProperty("book", bookValue(shown));
    QTRY_VERIFY(Scene::image(scene.card)->hasImage());
    frame = scene.view.grabWindow();
    // The cover has a single colour, so scaling it to the card does not change the pixel and an
    // exact comparison works.
    QCOMPARE(frame.pixelColor(centre), QColor(0, 160, 0));
}

void TestCoverViews::replacedLoadNeverWritesTheImage()
{
    Scene scene;
    CoverImageItem *image = Scene::image(scene.card);
    // The 250 ms delay lets the second cover overtake this one.
    const Book slow = book(u"slow"_s, u"9787000000014"_s,
                           scene.serve(u"/slow.png"_s, uniformPng(30, 42, Qt::red), std::chrono::milliseconds(250)));
    const Book quick = book(u"quick"_s, u"9787000000015"_s, scene.serve(u"/quick.png"_s, uniformPng(20, 28, Qt::blue)));

    scene.card->setProperty("book", bookValue(slow));
    // Waits until the first request has reached the server, so that the second book replaces a
    // load already under way and not one that has yet to begin.
    QTRY_COMPARE(scene.server.requests().size(), 1);
    scene.card->setProperty("book", bookValue(quick));
    QTRY_VERIFY(image->hasImage());
    QCOMPARE(image->imageSize(), QSize(20, 28));

    // The first download still completes and fills the cache, but its load was cancelled.
    QVERIFY(QCoro::waitFor(scene.repository.data(slow)).has_value());
    // Runs the event loop a little longer, so that a late write by the cancelled load would happen
    // before the size is compared again.
    QTest::qWait(50);
    QCOMPARE(image->imageSize(), QSize(20, 28));
}

void TestCoverViews::disappearingCancelsTheLoad()
{
    Scene scene;
    CoverImageItem *image = Scene::image(scene.card);
    const Book shown = book(u"b"_s, u"9787000000016"_s,
                            scene.serve(u"/c.png"_s, uniformPng(30, 42, Qt::red), std::chrono::milliseconds(150)));

    scene.card->setProperty("book", bookValue(shown));
    QVERIFY(image->loading());
    // Hiding the card also hides the image item inside it, and that has to end the load in the
    // same call.
    scene.card->setVisible(false);
    QVERIFY(!image->loading());
    // Waits for the bytes through the repository itself, since the view no longer reports on them.
    // They are in the cache after this, which the reload below depends on.
    QVERIFY(QCoro::waitFor(scene.repository.data(shown)).has_value());
    QTest::qWait(50);
    QVERIFY(!image->hasImage());

    // Back on screen: a new load, answered from memory.
    scene.card->setVisible(true);
    QTRY_VERIFY(image->hasImage());
    // Still the one request from the first load: neither the direct call to the repository nor the
    // reload asked the server again.
    QCOMPARE(scene.server.requests().size(), 1);
}

void TestCoverViews::withoutCoverThePlaceholderStays_data()
{
    QTest::addColumn<bool>("corruptFile");
    QTest::addRow("no cover URL and no cached file") << false;
    QTest::addRow("cached bytes that do not decode") << true;
}

void TestCoverViews::withoutCoverThePlaceholderStays()
{
    QFETCH(bool, corruptFile);
    Scene scene;
    CoverImageItem *image = Scene::image(scene.card);
    Book shown = book(u"b"_s, u"9787000000017"_s, std::nullopt);
    if (corruptFile) {
        // The download fails (the server knows no such path), so the file's bytes come back.
        shown.coverUrl = scene.server.baseUrl().toString() + u"/missing.png"_s;
        // The URL is set before the key is taken, so the path is that of the book as shown. The
        // file closes at the end of this block, which puts its bytes on disk before the view asks
        // for them.
        QFile file(scene.repository.filePath(CoverImageRepository::cacheKey(shown)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 600 bytes are above the repository's minimum, so it is the decoding that has to refuse
        // them and not the size check.
        file.write(QByteArray(600, 'z'));
    }

    scene.card->setProperty("book", bookValue(shown));
    QTRY_VERIFY(!image->loading());
    QVERIFY(!image->hasImage());
    QVERIFY(Scene::placeholder(scene.card)->isVisible());
}

// Exactly one visible accessible element names the book: the placeholder's text while it shows, then
// the cover image.
void TestCoverViews::placeholderTitleIsAccessible()
{
    Scene scene;
    // Accessibility is normally switched on by a connecting screen reader; the test does it by
    // hand.
    QAccessible::setActive(true);
    // Returns the roles and not just a count, so one comparison shows both that a single element
    // has the name and which one it is.
    const auto rolesNamed = [&scene](const QString &name) {
        QList<QAccessible::Role> roles;
        // The lambda calls itself, so it needs a named type. It visits the children of hidden
        // nodes too, as each node is judged by its own state.
        const std::function<void(QAccessibleInterface *)> collect = [&](QAccessibleInterface *node) {
            if (!node)
                return;
            // Qt keeps hidden items in the tree, marked invisible; screen readers skip them.
            if (node->text(QAccessible::Name) == name && !node->state().invisible)
                roles.append(node->role());
            for (int i = 0; i < node->childCount(); ++i)
                collect(node->child(i));
        };
        collect(QAccessible::queryAccessibleInterface(&scene.view));
        return roles;
    };
    const QString title = u"平凡的世界"_s;
    Book shown = book(u"b"_s, u"9787000000021"_s, scene.serve(u"/c.png"_s, uniformPng(30, 42, Qt::gray)), title);
    shown.title = title;

    scene.card->setProperty("book", bookValue(shown));
    QCOMPARE(rolesNamed(title), QList<QAccessible::Role>{QAccessible::StaticText});
    QTRY_VERIFY(Scene::image(scene.card)->hasImage());
    QCOMPARE(rolesNamed(title), QList<QAccessible::Role>{QAccessible::Graphic});
}

void TestCoverViews::accentFollowsTheCoverAndKeepsItsColour()
{
    Scene scene;
    // Padded here and not left to serve(), so that averageCoverColor() below works on the same
    // bytes as the accent.
    const QByteArray cover = paddedTo(uniformPng(30, 42, QColor(40, 80, 200)), 512);
    const Book coloured = book(u"b1"_s, u"9787000000018"_s, scene.serve(u"/a.png"_s, cover));
    QCOMPARE(scene.accent->color(), CoverAccent::initialColor());
    QVERIFY(!scene.accent->hasColor());

    scene.accent->setBook(bookValue(coloured));
    QTRY_VERIFY(scene.accent->hasColor());
    // The expected colour comes from the same function the module offers, so this checks which
    // cover the accent took and not how an average is worked out.
    QCOMPARE(scene.accent->color(), *averageCoverColor(cover));

    // The completed record of the same book brings no usable cover: the colour stays.
    Book merged = coloured;
    // The id stays b1 while the URL and the ISBN change, so the accent gets the same book with a
    // different record.
    merged.coverUrl = u"https://elsewhere.example.org/a.png"_s;
    merged.isbn.clear();
    scene.accent->setBook(bookValue(merged));
    // The colour is compared only after the run has ended, because a run that cleared it at its
    // end would go unnoticed before that.
    QTRY_VERIFY(!scene.accent->running());
    QVERIFY(scene.accent->hasColor());
    QCOMPARE(scene.accent->color(), *averageCoverColor(cover));
}

void TestCoverViews::accentOfANewKeyCancelsTheOldRun()
{
    Scene scene;
    const QByteArray red = paddedTo(uniformPng(30, 42, QColor(200, 30, 30)), 512);
    const QByteArray blue = paddedTo(uniformPng(30, 42, QColor(30, 30, 200)), 512);
    // Both books have the id b1; only the ISBN and the URL differ, and that has to be enough to
    // replace the run.
    const Book slow = book(u"b1"_s, u"9787000000019"_s, scene.serve(u"/r.png"_s, red, std::chrono::milliseconds(200)));
    const Book quick = book(u"b1"_s, u"9787000000020"_s, scene.serve(u"/b.png"_s, blue));

    scene.accent->setBook(bookValue(slow));
    QTRY_COMPARE(scene.server.requests().size(), 1);
    scene.accent->setBook(bookValue(quick));
    // Either run could have set a colour by now. Only the last comparison, made after the slow
    // download is through, tells that it was the blue one.
    QTRY_VERIFY(scene.accent->hasColor());
    QVERIFY(QCoro::waitFor(scene.repository.data(slow)).has_value());
    QTest::qWait(50);
    QCOMPARE(scene.accent->color(), *averageCoverColor(blue));
}

// Generates main() with an application object that exists before the first test, which the windows
// and fonts need.
QTEST_MAIN(TestCoverViews)
void TestCoverViews::placeholderBreaksOutsideBrackets_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    // Widths at which the bracketed part fits a line; a wider one has to break somewhere.
    QTest::addRow("活着（精装）, a result row's cover") << u"活着（精装）"_s << 64;
    // At 14 pixels a full-width character takes 14, so the bracketed part needs 4 × 14 = 56 and
    // just fits into 58, while the whole title needs 84 and has to break.
    QTest::addRow("活着（精装）, narrower") << u"活着（精装）"_s << 58;
    // The bracketed part needs 5 × 14 = 70 of the 72, and the whole title 8 × 14 = 112.
    QTest::addRow("红楼梦（上下册）") << u"红楼梦（上下册）"_s << 72;
    QTest::addRow("square brackets") << u"三体【典藏版】"_s << 72;
    QTest::addRow("no brackets") << u"平凡的世界"_s << 40;
    QTest::addRow("Latin in brackets") << u"Dune (Deluxe)"_s << 64;
}

// The placeholder's title laid out as the placeholder lays it out (its font, a cover's text
// width): every line ends outside the brackets, and what is drawn reads as the title.
void TestCoverViews::placeholderBreaksOutsideBrackets()
{
    QFETCH(QString, title);
    QFETCH(int, width);
    const QString shown = CoverImageItem::keptBrackets(title);
    // U+2060 is the word joiner, which has no width and forbids a line break beside it. With the
    // joiners taken out the title must be unchanged, so nothing else was added or lost.
    QCOMPARE(QString(shown).remove(QChar(0x2060)), title);

    QFont font(u"Noto Serif CJK SC"_s);
    font.setPixelSize(14);
    font.setBold(true);
    QTextLayout layout(shown, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaks at word boundaries first and inside a word only if a piece is wider than the line. A
    // bracketed part that did not fit would therefore still be split.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // createLine() returns an invalid line once the text is used up. A line holds its share of the
    // text only after its width is set, so setLineWidth() comes before the start and length are
    // read.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The positions count the joiners too, so the piece is cut from shown and not from title.
        // They are removed afterwards to keep failure messages readable.
        lines.append(shown.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)));
    }
    layout.endLayout();
    // A title on a single line has no break to check, so one of more than four characters must
    // wrap.
    QVERIFY2(lines.size() > 1 || title.size() <= 4, qPrintable(lines.join(u" / "_s)));
    int depth = 0;
    // The last line is left out because the title ends there and no break follows. The depth
    // carries over from line to line: a break after "（精" would leave it at 1 and fail.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        for (const QChar c : lines.at(i)) {
            if (u"（([【"_s.contains(c))
                ++depth;
            else if (u"）)]】"_s.contains(c))
                --depth;
        }
        QVERIFY2(depth == 0, qPrintable(u"breaks inside the brackets: "_s + lines.join(u" / "_s)));
    }
}

#include "tst_cover_views.moc"

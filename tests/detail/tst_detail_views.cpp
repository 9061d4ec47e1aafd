#include "cover_fixtures.h"
#include "covers/cover_image_repository.h"
#include "covers/cover_views.h"
#include "detail/detail_environment.h"
#include "layout_faults.h"
#include "loopback_server.h"
#include "places/library_places.h"
#include "platform/palette.h"
#include "quick_items.h"
#include "record_builders.h"
#include "server/http_client.h"
#include "stand_in_model.h"
#include "test_language.h"
#include "window/icons/colors.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Statically linked QML plugins have to be named in the program, or the linker may drop them and
// the imports in createSheet() would find no module.
Q_IMPORT_QML_PLUGIN(Lendwise_DetailPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_IconsPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_CoversPlugin)

using namespace Qt::StringLiterals;
using RecordBuilders::libraryResult;

namespace {

Library library(const QString &code, const QString &name)
{
    return Library{code, name};
}

Book sampleBook()
{
    Book book;
    book.bookId = u"b-1"_s;
    book.title = u"活着"_s;
    book.author = u"余华"_s;
    book.publisher = u"作家出版社"_s;
    book.pubdate = u"2012-08"_s;
    book.isbn = u"9787506365437"_s;
    book.rating = 9.4;
    book.ratingCount = 712345;
    // Long enough to need folding: introFoldMotion requires the whole text to be taller than its
    // folded height, so shortening it would fail that test.
    book.intro
        = u"\n《活着》讲述了农村人福贵悲惨的人生遭遇。福贵本是个阔少爷，可他嗜赌如命，终于赌光了家业，"
          u"一贫如洗。他的父亲被他活活气死，母亲则在穷困中患了重病，福贵前去求药，却在途中被国民党抓去当壮丁。"
          u"经过几番波折回到家里，才知道母亲早已去世，妻子家珍含辛茹苦地养大两个儿女。此后更加悲惨的命运一次又一次降临"
          u"到福贵身上，"
          u"他的妻子、儿女和孙子相继死去，最后只剩福贵和一头老牛相依为命，但老人依旧活着，仿佛比往日更加洒脱与坚强。\n"_s;
    return book;
}

// The libraries the sheet's model knows, Hangzhou (the chosen one) first, under another name
// when one is given.
QList<Library> sheetLibraries(const QString &hangzhou = u"杭州图书馆"_s)
{
    // Besides the chosen library and the three nearby ones there is NLC, whose code
    // selectorPopover types to show that a search does not match codes.
    return {library(u"HZ"_s, hangzhou), library(u"NB"_s, u"宁波图书馆"_s), library(u"ZJ"_s, u"浙江图书馆"_s),
            library(u"SH"_s, u"上海图书馆"_s), library(u"NLC"_s, u"国家图书馆"_s)};
}

// The other three libraries of the sheet's model, checked beside Hangzhou.
QVariantList nearbyLibraries()
{
    return {QVariant::fromValue(Library{u"NB"_s, u"宁波图书馆"_s}),
            QVariant::fromValue(Library{u"ZJ"_s, u"浙江图书馆"_s}),
            QVariant::fromValue(Library{u"SH"_s, u"上海图书馆"_s})};
}

// The default total fits the three libraries of nearbyLibraries(). Passing fewer than three
// results therefore describes a check still under way.
JobStatus nearbyJob(const QList<LibraryResult> &results, qint64 total = 3)
{
    return RecordBuilders::job(u"nearby-1"_s, total, results);
}

// One finished answer from the chosen library with one copy free out of three. Many expected texts
// are built from these values, such as "可借 1/3" and "opac · 842ms", so changing one here means
// changing those too.
JobStatus finishedJob()
{
    LibraryResult result;
    result.code = u"HZ"_s;
    result.name = u"杭州图书馆"_s;
    result.status = u"ok"_s;
    result.available = true;
    result.copiesTotal = 3;
    result.copiesAvailable = 1;
    result.source = u"opac"_s;
    result.durationMs = 842;
    Holding out;
    out.available = false;
    out.callno = u"I247.57/Y89-2"_s;
    out.location = u"二楼文学借阅室"_s;
    out.retudate = u"2027-01-15"_s;
    Holding in;
    in.available = true;
    in.callno = u"I247.57/Y89"_s;
    in.location = u"三楼中文图书外借室"_s;
    // The third copy has a status text and no call number, and neither its branch nor its location
    // is set, so the card also has to cope with a sparse record.
    Holding unknown;
    unknown.status = u"剔旧"_s;
    unknown.callno = QString();
    // The borrowed copy comes first on purpose: accessibleNames expects the available one in row
    // 0, which only holds if the card sorts them.
    result.holdings = QList<Holding>{out, in, unknown};
    JobStatus job;
    job.id = u"job-1"_s;
    job.status = u"done"_s;
    job.results = {result};
    return job;
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then init() and cleanup() around every test
// row. The helpers are declared outside the slots section so that they are not run as tests.
class DetailViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sheetStates_data();
    void sheetStates();
    void escapeClosesPreviewBeforeSheet();
    void requeryDisabledWhilePolling();
    void columnsSwitchAt820_data();
    void columnsSwitchAt820();
    void favouriteFollowsModel();
    void watchSwitchFollowsModel();
    void homeDismissesThenReturnsHome();
    void selectorPopover();
    void selectorAndCardWithPlaces();
    void holdingsCardFoldAndFilter();
    void holdingsCardGroupsBranches();
    void accessibleNames_data();
    void coverAccentTint_data();
    void introFoldMotion_data();
    void introFoldMotion();
    void coverAccentTint();
    void overviewCoverKeepsItsAspect_data();
    void overviewCoverKeepsItsAspect();
    void accessibleNames();
    void longLibraryNameKeepsItsSuffix();
    void copyButtonKeepsItsWidth();
    void liveSchemeSwitchMatchesAFreshStart();
    void nearbySectionStates_data();
    void nearbySectionStates();
    void nearbyRowsByKeyboard();
    void popoverKeepsTheKeyboardOnScreen();
    void headerIconsFollowTheScheme_data();
    void headerIconsFollowTheScheme();
    void sheetFitsItsText_data();
    void sheetFitsItsText();

private:
    QQuickItem *item(const char *name) const;
    QObject *object(const char *name) const;
    void click(QQuickItem *target);
    void createSheet(int width, int height);
    void screenshot(const QString &name);

    // The directory for the pictures, settled once in initTestCase().
    QString m_screenshots;
    // Counts the calls of init(), so that each row gets its own cover directory: covers-0,
    // covers-1 and so on.
    int m_runs = 0;
    // Shared by all tests of the class. Replies are registered by path, and a test must register
    // its covers before the sheet asks for them.
    LoopbackServer m_server;
    QNetworkAccessManager m_network;
    std::unique_ptr<HttpClient> m_http;
    QTemporaryDir m_cacheDir;
    std::unique_ptr<CoverImageRepository> m_covers;
    std::unique_ptr<Colors> m_colors;
    std::unique_ptr<QQmlEngine> m_engine;
    // The state the sheet shows and the record of the calls it makes. Tests change it both before
    // and after createSheet().
    std::unique_ptr<StandInModel> m_model;
    // Owns the window and everything in it. It has to be destroyed before the engine that created
    // it.
    std::unique_ptr<QObject> m_root;
    // The same object as m_root, seen as a window and not owned here; valid from createSheet()
    // until the root is reset.
    QQuickWindow *m_window = nullptr;
};

void DetailViewsTest::initTestCase()
{
    // The environment variable lets a run choose where the pictures go; otherwise they land in
    // "screenshots" under the working directory.
    m_screenshots = qEnvironmentVariable("LENDWISE_SCREENSHOTS", QDir::current().filePath(u"screenshots"_s));
    QVERIFY(QDir().mkpath(m_screenshots));
    // A reader in mainland China, whatever the machine running the test says.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QVERIFY(TestLanguage::install());
}

// Everything the QML refers to is installed in the engine before any component is created.
// Patterns given to failOnWarning last for one test function, which is why the call stands here
// and not in initTestCase().
void DetailViewsTest::init()
{
    // A binding that names a missing colour or passes a wrong argument only warns, and the view
    // paints without that colour: such a warning fails the test.
    QTest::failOnWarning(QRegularExpression(u"^qrc:.*\\.qml:\\d+"_s));
    m_engine = std::make_unique<QQmlEngine>();
    m_colors = std::make_unique<Colors>(ColorScheme::Light);
    installColors(m_engine.get(), m_colors.get());
    Timing timing;
    // Short times keep the tests quick: the "copied" text goes back after 40 ms, and the accent
    // fade and the intro fold take no time, so a picture or a height can be read without waiting
    // for an animation.
    timing.copyFeedback = std::chrono::milliseconds(40);
    timing.accentFade = std::chrono::milliseconds(0);
    timing.introFold = std::chrono::milliseconds(0);
    // Only introFoldMotion needs a fold that lasts. Its reduceMotion column is fetched inside this
    // branch because the other tests have no such column, and QFETCH would fail for them.
    if (QByteArrayView(QTest::currentTestFunction()) == "introFoldMotion") {
        QFETCH(bool, reduceMotion);
        timing.introFold = std::chrono::milliseconds(600);
        installDetailViews(m_engine.get(), timing, reduceMotion);
    } else {
        installDetailViews(m_engine.get(), timing, false);
    }
    // The client gets the loopback server's certificates and the repository its base URL, so cover
    // requests can be answered within the test process.
    m_http = std::make_unique<HttpClient>(&m_network, m_server.caCertificates());
    QVERIFY(m_cacheDir.isValid());
    // A new directory for each run keeps a cover stored by an earlier row from answering in place
    // of the server.
    m_covers = std::make_unique<CoverImageRepository>(m_http.get(), m_server.baseUrl(), timing,
                                                      m_cacheDir.filePath(u"covers-%1"_s.arg(m_runs++)));
    installCoverViews(m_engine.get(), m_covers.get());

    // The starting point shared by all tests: HZ chosen, ZJ starred, HZ and NB recently used, and
    // the sample book selected with no outcome. Tests that need something else override it before
    // createSheet().
    m_model = std::make_unique<StandInModel>();
    m_model->libraryChoice.setList(sheetLibraries());
    m_model->libraryChoice.setChosen(u"HZ"_s);
    m_model->libraryChoice.setFavorites({u"ZJ"_s});
    m_model->libraryChoice.setRecents({u"HZ"_s, u"NB"_s});
    m_model->holdings.setBook(sampleBook());
}

// Runs after each row, failed or not. The order matters: the window goes before its engine, and
// the engine before the colours, covers and model, because its bindings hold plain pointers to
// them.
void DetailViewsTest::cleanup()
{
    m_root.reset();
    m_engine.reset();
    m_colors.reset();
    m_covers.reset();
    m_model.reset();
    m_window = nullptr;
}

namespace {

} // namespace

// Looks through the QObject tree of the window first and then through the tree of visual items,
// since items made by views or loaders may only be reachable there. The first match wins: names
// that occur in both library selectors, such as the search field, must be looked up from the
// selector itself.
QObject *DetailViewsTest::object(const char *name) const
{
    const QString wanted = QString::fromLatin1(name);
    if (QObject *found = m_root->findChild<QObject *>(wanted))
        return found;
    return findItem(m_window->contentItem(), wanted);
}

// Gives null for an object that is not an item. Popups are QObjects but not items, so the sheet,
// the cover preview and the popovers are fetched with object() instead.
QQuickItem *DetailViewsTest::item(const char *name) const
{
    return qobject_cast<QQuickItem *>(object(name));
}

// The event goes to the window at the target's centre, so whatever lies on top there receives it,
// as with a real mouse. The target must therefore be in view. A disabled target can be clicked
// too, to show that nothing happens.
void DetailViewsTest::click(QQuickItem *target)
{
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

// Builds a window with the sheet open and returns once it is ready for input. The size is the
// window's; the sheet and its columns follow from it. To open a second sheet in the same test,
// reset m_root first, as liveSchemeSwitchMatchesAFreshStart does.
void DetailViewsTest::createSheet(int width, int height)
{
    // The bindings below read standIn as soon as the component is created, so the name must exist
    // by then.
    m_engine->rootContext()->setContextProperty(u"standIn"_s, m_model.get());
    QQmlComponent component(m_engine.get());
    // The toolbar holds a second library selector beside the one in the sheet, both bound to the
    // same model. That lets selectorPopover check that each keeps its own search text. The font
    // family is fixed because several tests compare widths and pixels.
    component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import Lendwise.Detail
ApplicationWindow {
    id: window
    visible: true
    font.family: "Noto Sans CJK SC"
    header: ToolBar {
        LibrarySelector {
            objectName: "toolbarSelector"; libraries: standIn.libraries; places: standIn.places; anchors.right: parent.right
        }
    }
    BookDetailSheet {
        id: sheet
        book: standIn.check.selected
        check: standIn.check
        libraries: standIn.libraries
        shelves: standIn.shelves
        watchList: standIn.watchList
        places: standIn.places
        errorMessage: standIn.errorMessage
        hasErrorMessage: standIn.hasErrorMessage
        onHomeRequested: standIn.returnHome()
        Component.onCompleted: open()
    }
}
)"),
                      QUrl::fromLocalFile(QDir::current().filePath(u"sheet.qml"_s)));
    // On an error in the QML create() returns null, and the component's error string says why.
    m_root.reset(component.create());
    QVERIFY2(m_root, qPrintable(component.errorString()));
    m_window = qobject_cast<QQuickWindow *>(m_root.get());
    QVERIFY(m_window);
    m_window->resize(width, height);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // "opened" turns true only after the opening transition has ended; clicks sent earlier could
    // hit items that are still moving.
    QTRY_VERIFY(object("bookDetailSheet")->property("opened").toBool());
}

// Expects the light scheme on entry and leaves it on return. The name needs a file extension,
// which picks the image format and marks the place for the dark suffix.
void DetailViewsTest::screenshot(const QString &name)
{
    // Let layouts and animations settle before the picture.
    QTest::qWait(50);
    const QImage image = m_window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QDir(m_screenshots).filePath(name)));

    // The same state in the dark scheme, beside it.
    m_colors->setScheme(ColorScheme::Dark);
    QTest::qWait(50);
    const QImage dark = m_window->grabWindow();
    // The light scheme is back before the checks below, so a failure among them does not leave the
    // window dark.
    m_colors->setScheme(ColorScheme::Light);
    QVERIFY(!dark.isNull());
    // Equal pictures would mean that the switch of scheme painted nothing new.
    QVERIFY(dark != image);
    QString darkName = name;
    // Inserted before the last dot: "cover-preview.png" becomes "cover-preview-dark.png".
    darkName.insert(darkName.lastIndexOf(u'.'), u"-dark"_s);
    QVERIFY(dark.save(QDir(m_screenshots).filePath(darkName)));
}

void DetailViewsTest::sheetStates_data()
{
    QTest::addColumn<QString>("state");
    QTest::addRow("progress") << u"progress"_s;
    QTest::addRow("card") << u"card"_s;
    QTest::addRow("error") << u"error"_s;
    // This row has no branch of its own in the set-up of sheetStates(): the model as init() leaves
    // it, without outcome, error or running check, is the state.
    QTest::addRow("nothing") << u"nothing"_s;
    QTest::addRow("kept") << u"kept"_s;
}

// Puts the model into one state before the sheet opens, then checks that the matching part is
// visible and the others are not. The branches further down check the texts and actions that
// belong to that state.
void DetailViewsTest::sheetStates()
{
    QFETCH(QString, state);
    if (state == u"progress"_s) {
        // An old job stays in the model while a new check runs.
        m_model->holdings.setChecking(true);
        m_model->holdings.setOutcome(finishedJob());
    } else if (state == u"card"_s) {
        // The card case also sets an error message. Since errorRow is expected to be hidden, this
        // shows that an outcome takes precedence over an error.
        m_model->holdings.setOutcome(finishedJob());
        m_model->holdings.setUpdatedAt(QDateTime(QDate(2026, 12, 22), QTime(10, 30)));
        m_model->errorMessage = u"查询失败：网络连接已断开"_s;
        m_model->hasErrorMessage = true;
    } else if (state == u"error"_s) {
        m_model->errorMessage = u"查询失败：服务器暂时不可用（HTTP 503）"_s;
        m_model->hasErrorMessage = true;
    } else if (state == u"kept"_s) {
        // The server could not be reached: its last answer, with the time it was given.
        const QDateTime keptAt = QDateTime::currentDateTimeUtc().addSecs(-(3 * 3600 + 60));
        m_model->holdings.setOutcome(finishedJob());
        m_model->holdings.setKept(keptAt);
        m_model->holdings.setUpdatedAt(keptAt.toLocalTime());
        m_model->errorMessage = u"查询失败：无法连接到服务器（连接被拒绝），请确认服务器已启动"_s;
        m_model->hasErrorMessage = true;
    }
    createSheet(1120, 780);

    QCOMPARE(item("progressPanel")->isVisible(), state == u"progress"_s);
    QCOMPARE(item("headerProgress")->isVisible(), state == u"progress"_s);
    // Both an outcome fresh from the server and a kept one are shown in the card; the note checked
    // below tells them apart.
    QCOMPARE(item("cardLoader")->isVisible(), state == u"card"_s || state == u"kept"_s);
    QCOMPARE(item("errorRow")->isVisible(), state == u"error"_s);
    QCOMPARE(item("nothingRow")->isVisible(), state == u"nothing"_s);
    QCOMPARE(item("keptHoldingsNote")->isVisible(), state == u"kept"_s);
    if (state == u"progress"_s) {
        // The header's spinner stands out from the tint behind it in both schemes.
        for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
            m_colors->setScheme(scheme);
            QTest::qWait(50);
            const QImage image = m_window->grabWindow();
            QQuickItem *spinner = item("headerProgress");
            // Items are placed in logical pixels and the grabbed picture is in device pixels. At a
            // ratio of 2, a spinner at x 100 starts at picture column 200.
            const qreal ratio = image.devicePixelRatio();
            const QRect area = QRectF(spinner->mapToScene(QPointF()) * ratio, spinner->size() * ratio).toRect();
            // The background is sampled 4 logical pixels to the left of the spinner, at half its
            // height, where only the tint is painted.
            const QColor behind = image.pixelColor(area.left() - int(4 * ratio), area.center().y());
            // A contrast of 1 means equal colours, the lowest possible. The spinner is a thin
            // shape, so much of its box is background or soft edge; the strongest pixel tells
            // whether the shape itself can be seen.
            double strongest = 1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), behind));
            }
            QVERIFY2(strongest >= 3, qPrintable(QString::number(strongest)));
        }
        // Back to light, as screenshot() expects at the end of the test.
        m_colors->setScheme(ColorScheme::Light);
    }
    // Checked in all five states: the heading names the chosen library whether or not there is
    // anything to show under it.
    QCOMPARE(item("holdingsTitleName")->property("text").toString(), u"杭州图书馆"_s);
    QCOMPARE(item("holdingsTitleSuffix")->property("text").toString(), u"馆藏"_s);

    if (state == u"card"_s) {
        // The card item exposes its texts through an object in its "card" property; the spoken
        // summary is read from there.
        QObject *card = item("libraryCard")->property("card").value<QObject *>();
        QCOMPARE(card->property("accessibleName").toString(), u"杭州图书馆，在馆，可借 1 本，共 3 本"_s);
        QCOMPARE(item("holdingsSource")->property("text").toString(), u"opac · 842ms"_s);
        QVERIFY(item("updatedAt")->property("text").toString().startsWith(u"更新时间："_s));
        QCOMPARE(item("statusPill")->property("text").toString(), u"在馆"_s);
        QCOMPARE(item("countsText")->property("text").toString(), u"可借 1/3"_s);
        QVERIFY(item("onlyAvailableCheckBox")->isVisible());
        QCOMPARE(item("callNumber")->width(), 145.0);
    } else if (state == u"error"_s) {
        QCOMPARE(item("errorMessage")->property("text").toString(), u"查询失败：服务器暂时不可用（HTTP 503）"_s);
        QCOMPARE(item("retryButton")->property("text").toString(), u"重试"_s);
        // Retrying has to start exactly one query.
        click(item("retryButton"));
        QCOMPARE(m_model->holdings.startQueryCalls, 1);
    } else if (state == u"nothing"_s) {
        QVERIFY(!item("holdingsSource")->isVisible());
        // Why there is nothing, never "not held", and the check offered by keyboard.
        QCOMPARE(item("nothingMessage")->property("text").toString(), u"尚未查询杭州图书馆的馆藏"_s);
        QQuickItem *start = item("startCheckButton");
        QVERIFY(start->isVisible());
        QCOMPARE(start->property("text").toString(), u"查询馆藏"_s);
        start->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(m_model->holdings.startQueryCalls, 1);
    } else if (state == u"kept"_s) {
        QCOMPARE(item("keptHoldingsNote")->property("text").toString(), u"离线 · 3 小时前的结果"_s);
        QVERIFY(item("updatedAt")->property("text").toString().startsWith(u"更新时间："_s));
    }
    screenshot(u"detail-sheet-"_s + state + u".png"_s);
}

// Escape must close one layer at a time. The counters in the model show which layer reacted:
// closing the preview leaves the book selected, and closing the sheet gives the selection up.
void DetailViewsTest::escapeClosesPreviewBeforeSheet()
{
    createSheet(1120, 780);
    QObject *sheet = object("bookDetailSheet");
    QObject *preview = object("coverPreviewSheet");
    QVERIFY(preview);

    click(item("coverButton"));
    QTRY_VERIFY(preview->property("opened").toBool());
    QCOMPARE(object("previewTitle")->property("text").toString(), u"活着"_s);
    screenshot(u"cover-preview.png"_s);

    QTest::keyClick(m_window, Qt::Key_Escape);
    // "visible" stays true while a popup's closing transition runs, so the test waits for the end
    // before it sends the second Escape.
    QTRY_VERIFY(!preview->property("visible").toBool());
    QVERIFY(sheet->property("visible").toBool());
    QCOMPARE(m_model->holdings.closeSelectedCalls, 0);

    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QCOMPARE(m_model->holdings.closeSelectedCalls, 1);
    // Closing the sheet is not the same as going home; only the home button asks for that.
    QCOMPARE(m_model->returnHomeCalls, 0);
}

// While a check runs, neither the button nor Ctrl+R may start a second one; once it has ended,
// both must work.
void DetailViewsTest::requeryDisabledWhilePolling()
{
    m_model->holdings.setChecking(true);
    createSheet(1120, 780);
    QQuickItem *requery = item("requeryButton");
    QVERIFY(!requery->isEnabled());
    QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
    // A click on the disabled button, to show that it has no effect. The count below covers the
    // shortcut and the click together.
    click(requery);
    QCOMPARE(m_model->holdings.startQueryCalls, 0);

    m_model->holdings.setChecking(false);
    // The sheet is already on screen, so the change is published before the button is looked at
    // again.
    m_model->publish();
    QVERIFY(requery->isEnabled());
    QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(m_model->holdings.startQueryCalls, 1);
    click(requery);
    // The count adds up: one query from the shortcut and one from the click.
    QCOMPARE(m_model->holdings.startQueryCalls, 2);
}

// The first two widths lie on either side of the switch. In two columns the left one takes 40 %:
// 820 gives 328. At 996 the share would be 398.4, so the cap of 390 applies.
void DetailViewsTest::columnsSwitchAt820_data()
{
    QTest::addColumn<int>("contentWidth");
    QTest::addColumn<bool>("twoColumns");
    QTest::addColumn<double>("leftWidth");
    QTest::addRow("819 is one column") << 819 << false << 819.0;
    QTest::addRow("820 is two columns") << 820 << true << 328.0;
    QTest::addRow("996 caps the left column at 390") << 996 << true << 390.0;
}

void DetailViewsTest::columnsSwitchAt820()
{
    QFETCH(int, contentWidth);
    QFETCH(bool, twoColumns);
    QFETCH(double, leftWidth);
    m_model->holdings.setOutcome(finishedJob());
    // The sheet keeps 24 points to the window on each side and pads its body by 22.
    createSheet(contentWidth + 44 + 48, 780);
    QQuickItem *left = item("leftColumn");
    QQuickItem *holdings = item("holdingsSection");
    // Confirms that the sum above gives the intended content width; without this, a change of
    // margins would show up as a puzzling column width further down.
    QCOMPARE(object("detailView")->property("state").value<QObject *>()->property("width").toDouble(),
             double(contentWidth));
    QCOMPARE(left->width(), leftWidth);
    if (twoColumns) {
        QCOMPARE(holdings->y(), 0.0);
        // A gap of 24 lies between the columns: with a left column of 328 the holdings start at
        // 352.
        QCOMPARE(holdings->x(), leftWidth + 24);
    } else {
        QVERIFY(holdings->y() > left->height());
        QCOMPARE(holdings->x(), 0.0);
    }
    // The ISBN never breaks inside its number: one line, inside its box.
    QQuickItem *isbn = item("wholeValue");
    QVERIFY(isbn);
    QCOMPARE(isbn->property("text").toString(), u"9787506365437"_s);
    QCOMPARE(isbn->property("lineCount").toInt(), 1);
    // Half a pixel of slack allows for rounding of the text's width.
    QVERIFY2(isbn->property("contentWidth").toReal() <= isbn->width() + 0.5,
             qPrintable(u"%1 in %2"_s.arg(isbn->property("contentWidth").toReal()).arg(isbn->width())));
    screenshot(u"detail-sheet-width-%1.png"_s.arg(contentWidth));
}

// The button's label is expected to change only because the model did: the click stores the book
// on the shelf, and the new label follows from that.
void DetailViewsTest::favouriteFollowsModel()
{
    createSheet(1120, 780);
    QQuickItem *favorite = item("favoriteButton");
    QCOMPARE(favorite->property("text").toString(), u"收藏"_s);
    click(favorite);
    QCOMPARE(m_model->shelves.favoriteBooks().size(), 1);
    QCOMPARE(m_model->shelves.favoriteBooks().first().bookId, u"b-1"_s);
    QCOMPARE(favorite->property("text").toString(), u"取消收藏"_s);
}

// The expected sequence is on by click, off by the model, on by Space, off by Return. The recorded
// calls count only what the reader did, so they go 1, 2, 3 and the model's own change adds none.
void DetailViewsTest::watchSwitchFollowsModel()
{
    createSheet(1120, 780);
    QQuickItem *watch = item("watchSwitch");
    QCOMPARE(watch->property("text").toString(), u"到馆提醒"_s);
    QVERIFY(!watch->property("checked").toBool());
    click(watch);
    QCOMPARE(m_model->holdings.toggleWatchCalls.size(), 1);
    QCOMPARE(m_model->holdings.toggleWatchCalls.first().bookId, u"b-1"_s);
    QVERIFY(watch->property("checked").toBool());
    // The switch shows the model's state only: the model says no, the switch says no.
    m_model->holdings.setWatched(false);
    QVERIFY(!watch->property("checked").toBool());
    // By keyboard too.
    watch->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(watch->window(), Qt::Key_Space);
    QCOMPARE(m_model->holdings.toggleWatchCalls.size(), 2);
    QVERIFY(watch->property("checked").toBool());
    QTest::keyClick(watch->window(), Qt::Key_Return);
    QCOMPARE(m_model->holdings.toggleWatchCalls.size(), 3);
    QVERIFY(!watch->property("checked").toBool());
}

// The home button does two things: it closes the sheet, which gives up the selected book, and asks
// the model to return home. Each must happen once.
void DetailViewsTest::homeDismissesThenReturnsHome()
{
    createSheet(1120, 780);
    click(item("homeButton"));
    QTRY_VERIFY(!object("bookDetailSheet")->property("visible").toBool());
    QCOMPARE(m_model->holdings.closeSelectedCalls, 1);
    QCOMPARE(m_model->returnHomeCalls, 1);
}

// Follows a reader's place through the whole sheet: the offer to set one, the choice of a
// district, then a position that orders the selector, and finally the card and the nearby rows
// that use it.
void DetailViewsTest::selectorAndCardWithPlaces()
{
    const auto placed = [](const QString &code, const QString &name, const QString &district, double lat, double lon) {
        Library l{code, name};
        l.region = LibraryRegion{u"浙江省"_s, u"杭州"_s, district, std::nullopt};
        l.location = LibraryLocation{lat, lon};
        // Open round the clock every day, because this test reads the opening state at the real
        // time and must give the same answer at any hour.
        l.openingHours = u"Mo-Su 00:00-24:00"_s;
        return l;
    };
    Library hz = placed(u"HZ"_s, u"杭州图书馆"_s, u"上城区"_s, 30.2455, 120.2055);
    // Only the chosen library gets a street address; it is the one whose card is checked for it.
    hz.address = u"解放东路58号"_s;
    const QList<Library> libraries{hz, placed(u"ZJ"_s, u"浙江图书馆"_s, u"西湖区"_s, 30.2733, 120.1405),
                                   placed(u"XH"_s, u"西湖区图书馆"_s, u"西湖区"_s, 30.2741, 120.1551),
                                   placed(u"NB"_s, u"宁波图书馆"_s, u"鄞州区"_s, 29.8683, 121.5440)};
    m_model->libraryChoice.setList(libraries);
    // init() starred ZJ. Without favourites the order of the rows checked below is left to
    // distance.
    m_model->libraryChoice.setFavorites({});
    // Libraries with places and no choice stored: the offer shows.
    StandInPlaces &places = m_model->readerPlaces;
    places.setLibraries(libraries);
    QVERIFY(places.offered());
    m_model->holdings.setOutcome(finishedJob());
    createSheet(1120, 780);

    // The offer comes first: the location service, a district, or not now.
    QQuickItem *selector = item("sheetLibrarySelector");
    click(selector);
    // Searched from this selector, because the one in the toolbar has a popover of the same name.
    QObject *popover = selector->findChild<QObject *>(u"librarySelectorPopover"_s);
    QTRY_VERIFY(popover->property("opened").toBool());
    // The offer may not exist yet when the popover opens, so the null test comes first and the
    // pair is tried again until both hold.
    QTRY_VERIFY(item("placeOffer") && item("placeOffer")->isVisible());
    screenshot(u"library-selector-offer.png"_s);
    click(item("placeUseLocation"));
    QCOMPARE(places.useLocationCalls, 1);
    click(item("placePickDistrict"));
    QTRY_VERIFY(item("districtList")->isVisible());
    QQuickItem *field = selector->findChild<QQuickItem *>(u"librarySearchField"_s);
    // The districts can be found by pinyin: "xihu" matches 西湖区. Two of the libraries lie in that
    // district, yet it is listed once.
    field->setProperty("text", u"xihu"_s);
    QTRY_COMPARE(item("districtList")->property("count").toInt(), 1);
    QTest::keyClick(m_window, Qt::Key_Return);
    // Return takes the only match, and the choice is passed on as a path of province, city and
    // district.
    QCOMPARE(places.chosenDistricts, QStringList{u"浙江省/杭州/西湖区"_s});

    // With a position: nearest first, each row with its district, distance and opening state.
    lendwise::places::ReaderPlace here;
    here.position = lendwise::places::GeoPoint{30.2745, 120.1550}; // by 西湖区图书馆
    // The distances from here are about 45 m to XH, 1.4 km to ZJ, 5.8 km to HZ and well over 100
    // km to NB, which gives the order expected below. The 45 m are shown as 50 because the text
    // rounds to tens.
    places.put(here);
    QCOMPARE(places.label(), u"当前位置"_s);
    QTRY_VERIFY(item("libraryRow_XH"));
    QQuickItem *list = item("libraryList");
    QTRY_COMPARE(list->property("count").toInt(), 4);
    const QVariantList rows = list->property("model").toList();
    QCOMPARE(rows.at(0).toMap().value(u"code"_s).toString(), u"XH"_s);
    QCOMPARE(rows.at(1).toMap().value(u"code"_s).toString(), u"ZJ"_s);
    QCOMPARE(rows.at(0).toMap().value(u"detailText"_s).toString(), u"西湖区 · 50 米 · 开放中"_s);
    screenshot(u"library-selector-nearby.png"_s);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!popover->property("visible").toBool());

    // The chosen library's card: its address (to the map, or copied), today's hours and state.
    QTRY_VERIFY(item("libraryAddress") && item("libraryAddress")->isVisible());
    // The address is put together from the city, the district and the street; the province is left
    // out.
    QCOMPARE(item("libraryAddress")->property("text").toString(), u"杭州上城区解放东路58号"_s);
    QCOMPARE(item("libraryHours")->property("text").toString(), u"今日 0:00–24:00"_s);
    QCOMPARE(item("libraryOpening")->property("text").toString(), u"开放中"_s);
    QVERIFY(item("copyAddressButton")->isVisible());
    QVERIFY(item("openMapButton")->isVisible());
    screenshot(u"detail-sheet-place.png"_s);

    // The other libraries, measured from the same place: distance and opening state per row.
    m_model->holdings.setNearbyLibraries(toVariantList(libraries.mid(1)));
    m_model->holdings.setNearbyJob(nearbyJob({libraryResult(u"ZJ"_s, u"浙江图书馆"_s, u"ok"_s, true, 5, 2),
                                              libraryResult(u"XH"_s, u"西湖区图书馆"_s, u"ok"_s, true, 1, 1),
                                              libraryResult(u"NB"_s, u"宁波图书馆"_s, u"nobook"_s, std::nullopt, 0, 0)}));
    QTRY_VERIFY(item("nearbyRow_XH"));
    QQuickItem *nearest = item("nearbyRow_XH")->findChild<QQuickItem *>(u"nearbyPlace"_s);
    QVERIFY(nearest);
    QCOMPARE(nearest->property("text").toString(), u"50 米 · 开放中"_s);
}

// Follows one search through the popover's life: typing, closing, reopening, starring and
// choosing. The search text survives all but the last.
void DetailViewsTest::selectorPopover()
{
    createSheet(1120, 780);
    QQuickItem *sheetSelector = item("sheetLibrarySelector");
    QCOMPARE(sheetSelector->property("text").toString(), u"杭州图书馆"_s);

    click(sheetSelector);
    QObject *popover = sheetSelector->findChild<QObject *>(u"librarySelectorPopover"_s);
    QTRY_VERIFY(popover->property("opened").toBool());
    // Committed input, as an input method delivers it.
    QQuickItem *field = sheetSelector->findChild<QQuickItem *>(u"librarySearchField"_s);
    // Opening the popover must put the focus in the search field, so that the reader can type at
    // once.
    QTRY_VERIFY(field->hasActiveFocus());
    field->setProperty("text", u"图书馆"_s);
    QTRY_COMPARE(sheetSelector->property("query").toString(), u"图书馆"_s);
    // The toolbar's selector keeps its own, empty search text.
    QCOMPARE(item("toolbarSelector")->property("query").toString(), QString());
    screenshot(u"library-selector.png"_s);

    // Escape closes the popover, not the sheet under it; reopening shows the same search.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!popover->property("visible").toBool());
    QVERIFY(object("bookDetailSheet")->property("visible").toBool());
    click(sheetSelector);
    QTRY_VERIFY(popover->property("opened").toBool());
    QCOMPARE(sheetSelector->property("query").toString(), u"图书馆"_s);

    // Starring keeps the popover open.
    click(item("libraryStar_NB"));
    QCOMPARE(m_model->libraryChoice.favoriteLibraryCodeList(), (QStringList{u"NB"_s, u"ZJ"_s}));
    QVERIFY(popover->property("opened").toBool());
    QCOMPARE(sheetSelector->property("query").toString(), u"图书馆"_s);

    // A library code is not a name: nothing matches, and the list says so.
    field->setProperty("text", u"NLC"_s);
    QTRY_VERIFY(item("noMatchingLibraries")->isVisible());
    field->setProperty("text", u"图书馆"_s);
    QTRY_VERIFY(!item("noMatchingLibraries")->isVisible());

    // Choosing a row selects, closes and empties the search.
    click(item("libraryRow_SH"));
    // Exactly one call, so starring NB earlier did not also select it.
    QCOMPARE(m_model->libraryChoice.selectLibraryCalls.size(), 1);
    QCOMPARE(m_model->libraryChoice.selectLibraryCalls.first().code, u"SH"_s);
    QTRY_VERIFY(!popover->property("visible").toBool());
    QCOMPARE(sheetSelector->property("query").toString(), QString());
}

// The card lists at most 20 copies until it is unfolded, and the filter counts the available
// copies among all 25, not just among the first 20.
void DetailViewsTest::holdingsCardFoldAndFilter()
{
    JobStatus job = finishedJob();
    QList<Holding> many;
    for (int i = 0; i < 25; ++i) {
        Holding h;
        // Copies 22, 23 and 24 are available, which matches the count of 3 set below.
        h.available = i >= 22;
        h.callno = u"K%1"_s.arg(i);
        many.append(h);
    }
    job.results.first().holdings = many;
    job.results.first().copiesTotal = 25;
    job.results.first().copiesAvailable = 3;
    m_model->holdings.setOutcome(job);
    createSheet(1120, 780);

    QObject *rows = object("copyRows");
    QCOMPARE(rows->property("count").toInt(), 20);
    QQuickItem *fold = item("foldButton");
    QCOMPARE(fold->property("text").toString(), u"显示全部 25 条馆藏"_s);
    // Emits the button's signal directly, so the button does not have to be scrolled into view
    // first.
    QMetaObject::invokeMethod(fold, "clicked");
    QCOMPARE(rows->property("count").toInt(), 25);
    QCOMPARE(fold->property("text").toString(), u"收起馆藏明细"_s);

    item("onlyAvailableCheckBox")->setProperty("checked", true);
    // Setting "checked" from code does not emit toggled(), which is sent for the reader's own
    // action only, so the test emits it itself.
    QMetaObject::invokeMethod(item("onlyAvailableCheckBox"), "toggled");
    QCOMPARE(rows->property("count").toInt(), 3);
    // Three rows are fewer than the limit of 20, so there is nothing left to fold.
    QVERIFY(!fold->isVisible());
}

// Copies spread over several branches are shown in groups, ordered by distance from the reader.
// The branch names repeat those of two libraries in the list.
void DetailViewsTest::holdingsCardGroupsBranches()
{
    const auto branchCopy = [](const QString &branch, bool available, const QString &shelf) {
        Holding h;
        h.available = available;
        h.callno = u"I247.57/Y89"_s;
        h.branch = branch;
        h.location = shelf;
        return h;
    };
    JobStatus job = finishedJob();
    // The farther branch is listed first and also has a copy free, so only the distance can put
    // 西湖区图书馆 at the top.
    job.results.first().holdings =
        QList<Holding>{branchCopy(u"上城区图书馆"_s, true, u"二楼"_s), branchCopy(u"西湖区图书馆"_s, true, u"一楼"_s),
                       branchCopy(u"西湖区图书馆"_s, false, u"三楼"_s)};
    job.results.first().copiesTotal = 3;
    job.results.first().copiesAvailable = 2;
    Library hz{u"HZ"_s, u"杭州图书馆"_s};
    Library sc{u"SC"_s, u"上城区图书馆"_s};
    sc.location = LibraryLocation{30.2455, 120.2055};
    Library xh{u"XH"_s, u"西湖区图书馆"_s};
    xh.location = LibraryLocation{30.2741, 120.1551};
    // A holding carries only the name of its branch; the position comes from the library with that
    // name. HZ has no position here and no copies under its own name.
    m_model->libraryChoice.setList({hz, sc, xh});
    lendwise::places::ReaderPlace here;
    here.position = lendwise::places::GeoPoint{30.2745, 120.1550}; // by 西湖区图书馆
    m_model->readerPlaces.put(here);
    m_model->holdings.setOutcome(job);
    createSheet(1120, 780);

    // The nearest branch with a copy first, its heading a heading for screen readers; the rows
    // under it say only the shelf, and the flat list is empty.
    QTRY_VERIFY(item("branchGroup_1"));
    QCOMPARE(object("copyRows")->property("count").toInt(), 0);
    QQuickItem *first = item("branchGroup_0");
    QQuickItem *heading = first->findChild<QQuickItem *>(u"branchHeading"_s);
    QVERIFY(heading);
    QCOMPARE(heading->property("text").toString(), u"西湖区图书馆"_s);
    // The heading's role and name sit on the parent of the text item, so that one is asked.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(heading->parentItem());
    QVERIFY(spoken);
    QCOMPARE(spoken->role(), QAccessible::Heading);
    // Two copies belong to this branch and one of them is available, hence 1/2.
    QCOMPARE(spoken->text(QAccessible::Name), u"西湖区图书馆，可借 1/2"_s);
    // Looks only at the direct children of the first group, so a row of the same name in the other
    // group cannot be taken by mistake.
    QQuickItem *row = nullptr;
    for (QQuickItem *child : first->childItems()) {
        if (child->objectName() == u"groupedCopyRow_0"_s)
            row = child;
    }
    QVERIFY(row);
    QCOMPARE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), u"在馆，I247.57/Y89，一楼"_s);
    QCOMPARE(item("branchGroup_1")->findChild<QQuickItem *>(u"branchHeading"_s)->property("text").toString(),
             u"上城区图书馆"_s);
}

void DetailViewsTest::accessibleNames_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("name");

    QTest::addRow("watch switch") << u"watchSwitch"_s << u"到馆提醒"_s;
    QTest::addRow("selector button") << u"sheetLibrarySelector"_s << u"当前图书馆：杭州图书馆"_s;
    QTest::addRow("cover button") << u"coverButton"_s << u"放大《活着》封面"_s;
    QTest::addRow("isbn copy") << u"copyIsbnButton"_s << u"复制 ISBN"_s;
    QTest::addRow("holdings card") << u"libraryCard"_s << u"杭州图书馆，在馆，可借 1 本，共 3 本"_s;
    QTest::addRow("card copy") << u"copyCardButton"_s << u"复制"_s;
    // The heading is drawn as two texts, the name and its suffix, but must be spoken as one.
    QTest::addRow("holdings heading") << u"holdingsTitle"_s << u"杭州图书馆馆藏"_s;
    QTest::addRow("favourite") << u"favoriteButton"_s << u"收藏"_s;
    QTest::addRow("re-query") << u"requeryButton"_s << u"重新查询"_s;
    QTest::addRow("intro fold") << u"introFoldButton"_s << u"内容简介"_s;
    QTest::addRow("title") << u"bookTitle"_s << u"活着"_s;
    // The available copy is the second holding in finishedJob() and has to come first here. The
    // borrowed one follows and also speaks its due date.
    QTest::addRow("available copy first") << u"copyRow_0"_s << u"在馆，I247.57/Y89，三楼中文图书外借室"_s;
    QTest::addRow("copy out with due date")
        << u"copyRow_1"_s << u"借出，I247.57/Y89-2，二楼文学借阅室，应还 2027-01-15"_s;
}

// Asks Qt's accessibility interface, the way a screen reader does, rather than reading a QML
// property, so a name that is set but not exposed fails too.
void DetailViewsTest::accessibleNames()
{
    QFETCH(QString, objectName);
    QFETCH(QString, name);
    m_model->holdings.setOutcome(finishedJob());
    createSheet(1120, 780);
    // item() takes a plain C string; the temporary byte array lives until the end of this
    // statement, which is long enough for the lookup.
    QQuickItem *target = item(objectName.toLatin1().constData());
    QVERIFY(target);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(target);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

// A name too long for the header elides; "馆藏" after it and the card's header stay inside.
void DetailViewsTest::longLibraryNameKeepsItsSuffix()
{
    const QString name = u"中国科学院文献情报中心国家科学图书馆北京总馆中文图书借阅部与外文期刊阅览室"_s;
    m_model->libraryChoice.setList(sheetLibraries(name));
    m_model->holdings.setOutcome(finishedJob());
    // At 700 the content is 608 wide, well below the switch to two columns, so the long name has
    // little room and must be elided.
    createSheet(700, 780);
    QQuickItem *section = item("holdingsSection");
    QQuickItem *title = item("holdingsTitleName");
    QQuickItem *suffix = item("holdingsTitleSuffix");
    QTRY_VERIFY(title->property("truncated").toBool());
    QVERIFY(suffix->isVisible());
    QCOMPARE(suffix->property("text").toString(), u"馆藏"_s);
    // Both edges are compared in the section's own coordinates, since the two texts need not share
    // a parent.
    const QRectF suffixArea = suffix->mapRectToItem(section, QRectF(0, 0, suffix->width(), suffix->height()));
    QVERIFY2(suffixArea.right() <= section->width(), qPrintable(QString::number(suffixArea.right())));
    // The suffix starts at or after the end of the name's box, so the two do not overlap.
    QVERIFY(suffixArea.left() >= title->mapToItem(section, QPointF(title->width(), 0)).x());
    QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(item("holdingsTitle"));
    // The elision is only visual: a screen reader still gets the whole name.
    QCOMPARE(heading->text(QAccessible::Name), name + u"馆藏"_s);
    // The card's own header: the copy button stays inside the card.
    QQuickItem *card = item("libraryCard");
    QQuickItem *copy = item("copyCardButton");
    QVERIFY(copy->mapToItem(card, QPointF(copy->width(), 0)).x() <= card->width());
    screenshot(u"detail-sheet-long-library-name.png"_s);
}

// "已复制" is wider than "复制": the button is as wide as the wider one from the start, so the
// header does not reflow when it changes.
void DetailViewsTest::copyButtonKeepsItsWidth()
{
    m_model->holdings.setOutcome(finishedJob());
    createSheet(1120, 780);
    QQuickItem *copy = item("copyCardButton");
    QQuickItem *pill = item("statusPill");
    // The width is read only after the layout has run; before that it would be 0 and the
    // comparison below would be meaningless.
    QTRY_VERIFY(copy->width() > 0);
    const qreal width = copy->width();
    const QPointF pillAt = pill->mapToScene(QPointF());
    click(copy);
    QTRY_COMPARE(copy->property("text").toString(), u"已复制"_s);
    QCOMPARE(copy->width(), width);
    // The width the new label asks for fits in the button, so keeping the size did not cut the
    // text.
    QVERIFY(copy->implicitWidth() <= width);
    // The status pill shares the header, so it would move if the button grew.
    QCOMPARE(pill->mapToScene(QPointF()), pillAt);
}

// The desktop switching to dark while the sheet is open paints what a sheet opened in the dark
// shows: no colour is left from the light scheme (the tint, the veil, the controls' palette).
void DetailViewsTest::liveSchemeSwitchMatchesAFreshStart()
{
    m_model->holdings.setOutcome(finishedJob());
    createSheet(1120, 780);
    QTest::qWait(100);
    m_colors->setScheme(ColorScheme::Dark);
    QTest::qWait(100);
    const QImage switched = m_window->grabWindow();

    // Takes the window away but keeps the engine, the model and the colours, which are still dark,
    // so the next sheet starts in the dark scheme. init() brings the light one back for the next
    // test.
    m_root.reset();
    createSheet(1120, 780);
    QTest::qWait(100);
    const QImage fresh = m_window->grabWindow();
    QCOMPARE(switched.size(), fresh.size());
    qsizetype differing = 0;
    for (int y = 0; y < fresh.height(); ++y) {
        for (int x = 0; x < fresh.width(); ++x) {
            const QColor a = switched.pixelColor(x, y);
            const QColor b = fresh.pixelColor(x, y);
            // The three channel differences are added, and sums up to 12 are ignored: 4 in each
            // channel still counts as equal, 5 in each does not.
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 12)
                ++differing;
        }
    }
    // The fitted cover may land a pixel column apart between two sheets; colours left from the
    // light scheme would cover whole areas.
    const qsizetype allowed = fresh.height();
    if (differing > allowed) {
        // Both pictures are kept on a failure only, so that they can be compared by eye.
        switched.save(QDir(m_screenshots).filePath(u"failed-live-switch.png"_s));
        fresh.save(QDir(m_screenshots).filePath(u"failed-fresh-dark.png"_s));
    }
    QVERIFY2(differing <= allowed, qPrintable(u"%1 pixels differ"_s.arg(differing)));
}

void DetailViewsTest::overviewCoverKeepsItsAspect_data()
{
    QTest::addColumn<QSize>("coverSize");
    QTest::addRow("wide 600 x 200") << QSize(600, 200);
    QTest::addRow("tall 200 x 600") << QSize(200, 600);
}

// The overview's cover is fitted whole into its 112 x 158 frame: a wide cover is letter-boxed
// above and below, a tall one at the sides, and neither is cropped into a block of colour.
void DetailViewsTest::overviewCoverKeepsItsAspect()
{
    QFETCH(QSize, coverSize);
    QImage image(coverSize, QImage::Format_RGB32);
    // Reds between 200 and 239, with green and blue at 20: far inside the limits of isCover below,
    // with room for scaling and smoothing.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(200 + (x * 7 + y * 13) % 40, 20, 20));
    CannedReply cover;
    cover.body = CoverFixtures::encode(image, "PNG");
    cover.contentType = "image/png";
    // Registered before the sheet opens, because opening it sends the request.
    m_server.on(u"/covers/aspect.png"_s, cover);
    Book book = sampleBook();
    book.coverUrl = m_server.baseUrl().toString() + u"/covers/aspect.png"_s;
    m_model->holdings.setBook(book);
    createSheet(1120, 780);

    QQuickItem *button = item("coverButton");
    QVERIFY(button);
    QQuickItem *overview = item("overviewCover");
    QVERIFY(overview);
    QQuickItem *coverImage = overview->findChild<QQuickItem *>(u"coverImage"_s);
    QVERIFY(coverImage);
    // The cover arrives over the loopback connection, so the test waits until the item has a
    // picture.
    QTRY_VERIFY(coverImage->property("hasImage").toBool());
    const auto isCover = [](QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; };
    const bool wide = coverSize.width() > coverSize.height();
    // The middle of the frame shows the cover; the middle of one edge shows the letter box.
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    // The 600 x 200 cover is scaled to about 112 x 37, which leaves bands of some 60 above and
    // below, so y = 12 is well inside one. The 200 x 600 cover becomes about 53 x 158 with bands
    // of some 30 at the sides, so x = 8 is inside one too.
    const QPointF edge = button->mapToScene(wide ? QPointF(button->width() / 2, 12) : QPointF(8, button->height() / 2));
    // An item that has its picture may still be waiting for the next frame, so the window is
    // grabbed until the cover shows.
    QTRY_VERIFY(isCover(m_window->grabWindow().pixelColor(centre.toPoint())));
    const QColor atEdge = m_window->grabWindow().pixelColor(edge.toPoint());
    QVERIFY2(!isCover(atEdge), qPrintable(atEdge.name()));
}

// Only a cover that can be decoded may change the accent; the other two rows must keep the default
// green.
void DetailViewsTest::coverAccentTint_data()
{
    QTest::addColumn<QString>("coverPath");
    QTest::addColumn<bool>("tinted");
    QTest::addRow("decodable cover") << u"/covers/huozhe.png"_s << true;
    QTest::addRow("bytes that are no image") << u"/covers/broken.png"_s << false;
    QTest::addRow("no cover url") << QString() << false;
}

void DetailViewsTest::coverAccentTint()
{
    QFETCH(QString, coverPath);
    QFETCH(bool, tinted);

    // A red cover with some texture, so that it is as large as a real cover file.
    QImage image(120, 180, QImage::Format_RGB32);
    // Red runs from 150 to 209, green from 30 to 54 and blue from 25 to 44, so red is the
    // strongest channel in every pixel and any average of them is reddish.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(150 + (x * 7 + y * 13) % 60, 30 + (x * y) % 25, 25 + (x + y) % 20));
    }
    CannedReply cover;
    cover.body = CoverFixtures::encode(image, "PNG");
    cover.contentType = "image/png";
    m_server.on(u"/covers/huozhe.png"_s, cover);
    CannedReply broken;
    broken.body = "not an image at all";
    broken.contentType = "image/png";
    m_server.on(u"/covers/broken.png"_s, broken);

    Book book = sampleBook();
    // With an empty path the book keeps no cover address at all, which is the third row's case.
    if (!coverPath.isEmpty())
        book.coverUrl = m_server.baseUrl().toString() + coverPath;
    m_model->holdings.setBook(book);
    createSheet(1120, 780);

    QObject *sheet = object("bookDetailSheet");
    const QColor green = DetailEnvironment::accentGreen();
    // Green is where every sheet starts; the cover's own colour can come only after the reply has
    // been decoded.
    QCOMPARE(sheet->property("coverAccent").value<QColor>(), green);
    if (tinted) {
        QTRY_VERIFY(sheet->property("coverAccent").value<QColor>() != green);
        const QColor accent = sheet->property("coverAccent").value<QColor>();
        // Whatever blending the accent applies, a red cover gives a reddish tint.
        QVERIFY2(accent.red() > accent.green() && accent.red() > accent.blue(), qPrintable(accent.name()));
        screenshot(u"detail-sheet-cover-tint.png"_s);
    } else {
        // Waits until the broken file has really been asked for. Without that, the check for an
        // unchanged accent could pass before there was anything to react to.
        if (!coverPath.isEmpty())
            QTRY_VERIFY(!m_server.requestsTo(coverPath).isEmpty());
        // Leaves time for a wrong change to happen. There is no event to wait for when nothing is
        // expected.
        QTest::qWait(100);
        QCOMPARE(sheet->property("coverAccent").value<QColor>(), green);
    }
}

void DetailViewsTest::introFoldMotion_data()
{
    // init() fetches this column by name as well, so renaming it means changing both places.
    QTest::addColumn<bool>("reduceMotion");
    QTest::addRow("full motion") << false;
    QTest::addRow("reduced motion") << true;
}

// The fold lasts 600 ms in both rows. With reduced motion the full height must nevertheless be
// there at once, so it is the setting that skips the animation and not a duration of zero.
void DetailViewsTest::introFoldMotion()
{
    QFETCH(bool, reduceMotion);
    createSheet(1120, 780);
    QQuickItem *clip = item("introClip");
    const double folded = clip->height();
    // The clip item cuts off its child, the introduction, whose implicit height is that of the
    // whole text.
    const double full = clip->childItems().first()->implicitHeight();
    QVERIFY2(full > folded, "the sample introduction is longer than five lines");

    click(item("introFoldButton"));
    QObject *content = object("detailView")->property("state").value<QObject *>();
    QVERIFY(content->property("introExpanded").toBool());
    QCOMPARE(content->property("introToggleText").toString(), u"收起"_s);
    if (reduceMotion) {
        // Compared without waiting, since a retry would also accept an animated fold.
        QCOMPARE(clip->height(), full);
    } else {
        // The fold takes its 0.6 s here; the first frame is still near the folded height.
        QVERIFY(clip->height() < full);
        QTRY_COMPARE(clip->height(), full);
    }
}

void DetailViewsTest::nearbySectionStates_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("rows"); // codes, top to bottom
    QTest::addColumn<QStringList>("spoken");

    // Only ZJ has answered and so comes first. The two still running follow by name, where 上海
    // precedes 宁波 in code-point order, although nearbyLibraries() lists them the other way round.
    QTest::addRow("running") << u"running"_s << u"3 家图书馆中 1 家可借，还有 2 家正在查询"_s
                             << QStringList{u"ZJ"_s, u"SH"_s, u"NB"_s}
                             << QStringList{u"浙江图书馆，可借 2 / 共 5 册"_s, u"上海图书馆，正在查询"_s,
                                            u"宁波图书馆，正在查询"_s};
    // With all answers in, the order is by outcome: a copy free, then not held, then failed.
    QTest::addRow("finished") << u"finished"_s << u"3 家图书馆中 1 家可借"_s << QStringList{u"ZJ"_s, u"NB"_s, u"SH"_s}
                              << QStringList{u"浙江图书馆，可借 2 / 共 5 册"_s, u"宁波图书馆，未找到这本书"_s,
                                             u"上海图书馆，查询失败"_s};
    QTest::addRow("no other library") << u"empty"_s << QString() << QStringList() << QStringList();
    // Without a nearby job the section is hidden altogether, while the row above, a job over no
    // libraries, shows the hint.
    QTest::addRow("no check") << u"hidden"_s << QString() << QStringList() << QStringList();
}

void DetailViewsTest::nearbySectionStates()
{
    QFETCH(QString, state);
    QFETCH(QString, summary);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, spoken);

    m_model->holdings.setOutcome(finishedJob());
    const LibraryResult zj = libraryResult(u"ZJ"_s, u"浙江图书馆"_s, u"ok"_s, true, 5, 2);
    if (state == u"running"_s) {
        m_model->holdings.setNearbyLibraries(nearbyLibraries());
        m_model->holdings.setNearbyJob(nearbyJob({zj}));
    } else if (state == u"finished"_s) {
        LibraryResult failed = libraryResult(u"SH"_s, u"上海图书馆"_s, u"error"_s, std::nullopt, 0, 0);
        // The server's own reason is set here, but the spoken text expected for the row says only
        // that the query failed.
        failed.error = u"馆方接口超时"_s;
        m_model->holdings.setNearbyLibraries(nearbyLibraries());
        // The answers arrive in the reverse of the order expected on screen, so the sheet has to
        // sort them.
        m_model->holdings.setNearbyJob(
            nearbyJob({failed, libraryResult(u"NB"_s, u"宁波图书馆"_s, u"nobook"_s, std::nullopt, 0, 0), zj}));
    } else if (state == u"empty"_s) {
        m_model->holdings.setNearbyJob(nearbyJob({}, 0));
    }
    // Taller than in the other tests, to make room for the section below the card.
    createSheet(1120, 1000);

    QQuickItem *section = item("nearbySection");
    QVERIFY(section);
    QCOMPARE(section->isVisible(), state != u"hidden"_s);
    // Under the chosen library's card.
    if (section->isVisible()) {
        QQuickItem *card = item("cardLoader");
        QVERIFY(section->mapToScene({0, 0}).y() > card->mapToScene({0, 0}).y() + card->height());
    }
    QCOMPARE(item("nearbySummary")->property("text").toString(), summary);
    QCOMPARE(item("nearbyEmpty")->isVisible(), state == u"empty"_s);
    if (state == u"empty"_s)
        QCOMPARE(item("nearbyEmpty")->property("text").toString(), u"收藏图书馆后，这里会同时显示它们的馆藏"_s);

    // The rows are built between frames.
    if (!rows.isEmpty())
        QTRY_VERIFY(item(QString(u"nearbyRow_"_s + rows.first()).toLatin1().constData()));
    // Starts above the window, so that the first row passes; from then on each row must lie
    // strictly below the one before.
    double lastY = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QQuickItem *row = item(QString(u"nearbyRow_"_s + rows.at(i)).toLatin1().constData());
        QVERIFY2(row && row->isVisible(), qPrintable(rows.at(i)));
        const double y = row->mapToScene({0, 0}).y();
        QVERIFY2(y > lastY, qPrintable(rows.at(i)));
        lastY = y;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), spoken.at(i));
        // Each row has its own spinner under the same name, so it is looked up from the row and
        // not from the window.
        QQuickItem *spinner = findItem(row, u"nearbySpinner"_s);
        // The spinner must be visible exactly when the spoken text says that the library is still
        // being checked.
        QCOMPARE(spinner->isVisible(), spoken.at(i).endsWith(u"正在查询"_s));
    }
    screenshot(u"detail-sheet-nearby-"_s + state + u".png"_s);
}

// A nearby row acts as a button that makes its library the chosen one. Each way to press it,
// Return, Space and a click, must add exactly one selection.
void DetailViewsTest::nearbyRowsByKeyboard()
{
    m_model->holdings.setOutcome(finishedJob());
    m_model->holdings.setNearbyLibraries(nearbyLibraries());
    m_model->holdings.setNearbyJob(nearbyJob({libraryResult(u"ZJ"_s, u"浙江图书馆"_s, u"ok"_s, true, 5, 2),
                                         libraryResult(u"NB"_s, u"宁波图书馆"_s, u"ok"_s, false, 1, 0),
                                         libraryResult(u"SH"_s, u"上海图书馆"_s, u"nobook"_s, std::nullopt, 0, 0)}));
    createSheet(1120, 1000);

    // Tab walks the rows in their shown order; Return and Space choose.
    QTRY_VERIFY(item("nearbyRow_ZJ"));
    QQuickItem *first = item("nearbyRow_ZJ");
    first->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(first->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Tab);
    // NB holds the book without a free copy and so ranks second, between ZJ with a copy and SH
    // without the book. Tab has to follow that order.
    QTRY_VERIFY(item("nearbyRow_NB")->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(m_model->libraryChoice.selectLibraryCalls.size(), 1);
    // The whole library is compared, so the row must pass on its name as well as its code.
    QCOMPARE(m_model->libraryChoice.selectLibraryCalls.last(), (Library{u"NB"_s, u"宁波图书馆"_s}));
    screenshot(u"detail-sheet-nearby-focus.png"_s);

    item("nearbyRow_SH")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Space);
    QCOMPARE(m_model->libraryChoice.selectLibraryCalls.size(), 2);
    QCOMPARE(m_model->libraryChoice.selectLibraryCalls.last().code, u"SH"_s);

    click(item("nearbyRow_ZJ"));
    QCOMPARE(m_model->libraryChoice.selectLibraryCalls.size(), 3);
    QCOMPARE(m_model->libraryChoice.selectLibraryCalls.last().code, u"ZJ"_s);
}

// A long library list by keyboard: Tab and Shift+Tab go round the popover's own controls and
// never to a row out of sight, so that Return acts on what the reader sees.
void DetailViewsTest::popoverKeepsTheKeyboardOnScreen()
{
    // Forty rows cannot all fit in the popover. The codes are padded to two digits: number 7 has
    // the code L07 and the name 第7图书馆.
    QList<Library> libraries;
    for (int i = 0; i < 40; ++i)
        libraries.append(library(u"L%1"_s.arg(i, 2, 10, QChar(u'0')), u"第%1图书馆"_s.arg(i)));
    m_model->libraryChoice.setList(libraries);
    createSheet(1120, 780);
    QQuickItem *selector = item("sheetLibrarySelector");
    click(selector);
    QTRY_VERIFY(selector->property("showing").toBool());
    QTRY_VERIFY(m_window->activeFocusItem() && m_window->activeFocusItem()->objectName() == u"librarySearchField"_s);
    QQuickItem *list = item("libraryList");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 40);
    // The part of the window where the list's rows can be seen, in scene coordinates. It is taken
    // once, since the list itself stays in place while its rows scroll.
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    QQuickItem *popover
        = selector->findChild<QObject *>(u"librarySelectorPopover"_s)->property("contentItem").value<QQuickItem *>();
    QVERIFY(popover);
    // Run after each key press. It climbs from the focused item through its parents to make sure
    // that it belongs to the popover, then checks that a focused row or star has its centre within
    // the visible list. The search field and its clear button are excepted because they stand
    // outside the list.
    const auto check = [&](const QString &step) {
        QQuickItem *focused = m_window->activeFocusItem();
        QVERIFY2(focused, qPrintable(step + u": focus nowhere"_s));
        bool inside = false;
        for (QQuickItem *p = focused; p && !inside; p = p->parentItem())
            inside = p == popover;
        QVERIFY2(inside, qPrintable(step + u": focus left the popover for "_s + focused->objectName()));
        if (focused->objectName().startsWith(u"library"_s) && focused->objectName() != u"librarySearchField"_s
            && focused->objectName() != u"librarySearchClear"_s) {
            const QRectF at = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
            QVERIFY2(shown.contains(at.center()),
                     qPrintable(step + u": "_s + focused->objectName() + u" is out of sight"_s));
        }
    };
    // Thirty steps each way, more than the popover has stops, so the focus has to come round at
    // least once.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(m_window, Qt::Key_Tab);
        check(u"Tab %1"_s.arg(i + 1));
    }
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        check(u"Shift+Tab %1"_s.arg(i + 1));
    }
    // Down a long way, then Tab to that row's star: Return stars the row on screen.
    QTRY_VERIFY(m_window->activeFocusItem());
    // Goes back to the search field, where the arrow keys move through the list. This ends because
    // Tab goes round inside the popover.
    while (m_window->activeFocusItem()->objectName() != u"librarySearchField"_s)
        QTest::keyClick(m_window, Qt::Key_Tab);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(m_window, Qt::Key_Down);
    auto *current = list->property("currentItem").value<QQuickItem *>();
    QVERIFY(current);
    // The delegate's "main" item is named after its library, so cutting off "libraryRow_" leaves
    // the code.
    const QString code
        = current->property("main").value<QQuickItem *>()->objectName().mid(QStringLiteral("libraryRow_").size());
    // The star must come within three Tabs of the search field; a longer way would fail the name
    // check below.
    for (int i = 0; i < 3 && !m_window->activeFocusItem()->objectName().startsWith(u"libraryStar_"_s); ++i)
        QTest::keyClick(m_window, Qt::Key_Tab);
    check(u"the star"_s);
    const QString star = m_window->activeFocusItem()->objectName();
    QCOMPARE(star, u"libraryStar_"_s + code);
    // Not starred before, so the change after Return can only come from that key press.
    QVERIFY(!m_model->libraryChoice.isFavoriteLibrary(code));
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(m_model->libraryChoice.isFavoriteLibrary(code));
}

void DetailViewsTest::headerIconsFollowTheScheme_data()
{
    QTest::addColumn<bool>("favourite");
    QTest::addRow("not a favourite: outlined heart") << false;
    QTest::addRow("a favourite: filled heart") << true;
}

// The icons of the header's buttons are drawn in the button's text colour: in the dark scheme
// they are light on the dark button, not black as the pictures themselves are.
void DetailViewsTest::headerIconsFollowTheScheme()
{
    QFETCH(bool, favourite);
    if (favourite)
        m_model->shelves.toggleFavorite(*m_model->holdings.selected());
    createSheet(1120, 780);
    m_colors->setScheme(ColorScheme::Dark);
    QTest::qWait(80);
    const QImage image = m_window->grabWindow();
    const qreal ratio = image.devicePixelRatio();
    for (const char *name : {"favoriteButton", "requeryButton", "homeButton"}) {
        QQuickItem *button = item(name);
        QVERIFY2(button, name);
        const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const qreal left = button->property("leftPadding").toReal();
        const qreal size = 16; // the icons' size at the design's text size
        // The button's face beside the icon, and the icon's square.
        const QColor face
            = image.pixelColor(QPointF((box.left() + left / 2) * ratio, box.center().y() * ratio).toPoint());
        // Steps of half a logical pixel reach every device pixel of the icon's square, even on a
        // display with a ratio of 2. The brightest one belongs to the icon's strokes.
        int brightest = 0;
        for (qreal x = box.left() + left; x < box.left() + left + size; x += 0.5)
            for (qreal y = box.center().y() - size / 2; y < box.center().y() + size / 2; y += 0.5)
                brightest = std::max(brightest, image.pixelColor(QPointF(x * ratio, y * ratio).toPoint()).lightness());
        // Lightness runs from 0 to 255. A black icon would not be lighter than the face at all, so
        // a lead of more than 80 shows that it was drawn in the text colour.
        QVERIFY2(brightest - face.lightness() > 80,
                 qPrintable(
                     u"%1: icon %2 on face %3"_s.arg(QString::fromLatin1(name)).arg(brightest).arg(face.lightness())));
    }
    // screenshot() takes its first picture in the light scheme, so that is restored first.
    m_colors->setScheme(ColorScheme::Light);
    screenshot(favourite ? u"detail-header-icons-favourite.png"_s : u"detail-header-icons.png"_s);
}

// Four font sizes in a roomy window, then the largest size in the narrowest window, with a short
// and with a long library name.
void DetailViewsTest::sheetFitsItsText_data()
{
    QTest::addColumn<int>("bodyPixels");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QString>("libraryName");
    const QString hangzhou = u"杭州图书馆"_s;
    const QString longName = u"中国科学院文献情报中心国家科学图书馆北京总馆中文图书借阅部"_s;
    QTest::addRow("11 px") << 11 << QSize(1040, 760) << hangzhou;
    QTest::addRow("13 px") << 13 << QSize(1040, 760) << hangzhou;
    QTest::addRow("18 px") << 18 << QSize(1040, 760) << hangzhou;
    QTest::addRow("26 px") << 26 << QSize(1040, 760) << hangzhou;
    QTest::addRow("26 px, narrowest window") << 26 << QSize(760, 600) << hangzhou;
    QTest::addRow("26 px, narrowest window, long library name") << 26 << QSize(760, 600) << longName;
}

// Every state of the sheet, from a small desktop font to a large one: no text is cut, runs out
// of its column or over another, the header's controls stay inside the sheet, and every elided
// text is whole for a screen reader.
void DetailViewsTest::sheetFitsItsText()
{
    QFETCH(int, bodyPixels);
    QFETCH(QSize, windowSize);
    QFETCH(QString, libraryName);
    // The font belongs to the whole application and outlives this test, so the guard puts the old
    // one back even when a check returns early. It is set before createSheet(), so that the sheet
    // is laid out with it from the start.
    const QFont before = QGuiApplication::font();
    QFont desktop = before;
    desktop.setPixelSize(bodyPixels);
    QGuiApplication::setFont(desktop);
    const auto restore = qScopeGuard([&] { QGuiApplication::setFont(before); });

    JobStatus job = finishedJob();
    // The long name goes into the answer as well as into the library list, so every place that
    // shows it is tested with it.
    job.results.first().name = libraryName;
    m_model->holdings.setOutcome(job);
    m_model->libraryChoice.setList(sheetLibraries(libraryName));
    m_model->holdings.setUpdatedAt(QDateTime(QDate(2026, 12, 22), QTime(10, 30)));
    // The error is set from the start, but stays hidden while there is an outcome. It appears once
    // the outcome is taken away further down.
    m_model->errorMessage = TestLanguage::text("AppModel", "查询失败：%1").arg(u"网络连接已断开"_s);
    m_model->hasErrorMessage = true;
    LibraryResult failed = libraryResult(u"SH"_s, u"上海图书馆"_s, u"error"_s, std::nullopt, 0, 0);
    failed.error = u"馆方接口超时"_s;
    m_model->holdings.setNearbyLibraries(nearbyLibraries());
    m_model->holdings.setNearbyJob(
        nearbyJob({failed, libraryResult(u"NB"_s, u"宁波图书馆"_s, u"nobook"_s, std::nullopt, 0, 0),
                   libraryResult(u"ZJ"_s, u"浙江图书馆"_s, u"ok"_s, true, 5, 2)}));
    createSheet(windowSize.width(), windowSize.height());
    QTRY_VERIFY(item("nearbyRow_ZJ"));

    // Faults are collected instead of ending the test at the first one, so a single run reports
    // all states.
    QStringList faults;
    // Tells the pictures of the rows apart: 26 pixels in the 760 window with the long name gives
    // "26px-760-long-name", followed by the language suffix.
    const QString size = u"%1px-%2%3"_s.arg(bodyPixels)
                             .arg(windowSize.width())
                             .arg(libraryName.size() > 10 ? u"-long-name"_s : QString())
        + TestLanguage::suffix();
    const auto check = [&](const QString &state, bool scrollToEnd) {
        // The scrolling body is the first direct child item of the view; the type check catches a
        // change in that structure.
        QQuickItem *body = item("detailView")->findChild<QQuickItem *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(body && body->inherits("QQuickFlickable"));
        // The furthest scroll position. Content of 1000 in a body of 700 gives 300; content that
        // fits gives 0 and not a negative offset.
        const qreal end = std::max(0.0, body->property("contentHeight").toReal() - body->height());
        body->setProperty("contentY", scrollToEnd ? end : 0.0);
        QTest::qWait(80);
        for (const QString &fault : LayoutFaults::find(m_window))
            faults.append(state + u": "_s + fault);
        screenshot(u"detail-fit-%1-%2.png"_s.arg(size, state));
    };

    check(u"card"_s, false);
    check(u"card-end"_s, true);
    // The introduction unfolded, all of it in its panel.
    click(item("introFoldButton"));
    check(u"intro"_s, false);

    // One sheet is taken through all states in turn, so each step has to undo what would hide the
    // next one. Here the card goes, and the error set above takes its place.
    m_model->holdings.setOutcome(std::nullopt);
    m_model->holdings.setNearbyJob(std::nullopt);
    m_model->publish();
    QTRY_VERIFY(item("errorRow")->isVisible());
    check(u"error"_s, true);

    // A running check takes precedence over the error message, which is still set.
    m_model->holdings.setChecking(true);
    m_model->publish();
    QTRY_VERIFY(item("progressPanel")->isVisible());
    check(u"progress"_s, true);

    QQuickItem *selector = item("sheetLibrarySelector");
    click(selector);
    QTRY_VERIFY(selector->property("showing").toBool());
    check(u"popover"_s, false);
    // The popover has to be closed before the cover button can be clicked.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!selector->property("showing").toBool());

    QObject *preview = object("coverPreviewSheet");
    click(item("coverButton"));
    QTRY_VERIFY(preview->property("opened").toBool());
    check(u"cover-preview"_s, false);

    // Each fault is printed by itself. These lines begin with the name of the state, so the
    // pattern given to failOnWarning in init(), which wants "qrc:" at the start, does not match
    // them.
    for (const QString &fault : std::as_const(faults))
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(u"%1 layout faults"_s.arg(faults.size())));
}

QTEST_MAIN(DetailViewsTest)
#include "tst_detail_views.moc"

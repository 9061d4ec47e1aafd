// The detail sheet over the real application model, whose backend is a loopback server.

#include "covers/cover_image_repository.h"
#include "covers/cover_views.h"
#include "detail/detail_environment.h"
#include "loopback_server.h"
#include "model/app_model.h"
#include "platform/settings_store.h"
#include "quick_items.h"
#include "server/http_client.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// The QML modules are linked in statically, so their plugins have to be referenced by name.
// Without these macros the linker may drop them, and the import of Lendwise.Detail in the inline
// window below would fail.
Q_IMPORT_QML_PLUGIN(Lendwise_DetailPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_IconsPlugin)
Q_IMPORT_QML_PLUGIN(Lendwise_CoversPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// init() waits until both entries have reached the model and then expects HZ to be selected.
// choosingAnotherLibraryRequeries() switches to NB.
const QByteArray kLibraries = R"({"count":2,"libraries":[
    {"code":"HZ","name":"杭州图书馆"},{"code":"NB","name":"宁波图书馆"}]})";

QByteArray bookPage(const QString &code)
{
    const QString name = code == u"NB"_s ? u"宁波图书馆"_s : u"杭州图书馆"_s;
    // In a raw string the \n around the intro stays as two characters, so the JSON parser turns it
    // into real line breaks that the sheet has to trim. The inner duration_ms of 120 is the one
    // shown on the card, not the outer 130.
    return uR"({"book":{"book_id":"srv-9","title":"活着","author":"余华","publisher":"作家出版社",
        "pubdate":"2012-08","isbn":"9787506365437","intro":"\n服务器的简介：一个人和他的命运。\n"},
      "library_result":{"code":"%1","name":"%2","status":"ok","available":true,
        "copies_total":2,"copies_available":1,"source":"opac","duration_ms":120,
        "holdings":[{"callno":"I247.57/Y89","location":"二楼借阅区","available":false,"retudate":"2027-01-09"},
                    {"callno":"I247.57/Y89-2","location":"三楼外借室","available":true}]},
      "cache_hit":false,"sources":["opac"],"duration_ms":130})"_s.arg(code, name)
        .toUtf8();
}

// Carries the same ISBN as the server's record but another id and no intro. An intro on screen
// therefore proves that the sheet has moved on to the server's record.
Book openedBook()
{
    Book book;
    book.bookId = u"local-1"_s;
    book.title = u"活着"_s;
    book.author = u"余华"_s;
    book.publisher = u"作家出版社"_s;
    book.pubdate = u"2012-08"_s;
    book.isbn = u"9787506365437"_s;
    return book;
}

} // namespace

class DetailLiveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void checkRunsThenShowsTheCard();
    void failedCheckOffersRetry();
    void choosingAnotherLibraryRequeries();
    void dismissalClearsSelected();

private:
    QQuickItem *item(const char *name) const { return findItem(m_window->contentItem(), QString::fromLatin1(name)); }
    // Looked up afresh on each call because the Loader creates and destroys the sheet. Null means
    // that no sheet exists.
    QObject *sheet() const { return m_root->findChild<QObject *>(u"bookDetailSheet"_s); }
    void click(QQuickItem *target);
    void openSheet();
    int bookPageRequests() const { return int(m_server->requestsTo(u"/api/book_page"_s).size()); }

    std::unique_ptr<LoopbackServer> m_server;
    QNetworkAccessManager m_network;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoverImageRepository> m_covers;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    // Points into m_root, so it is valid between init() and cleanup() and must not be used after
    // m_root is reset.
    QQuickWindow *m_window = nullptr;
    // How many book_page requests still get a 503. The handler reads it when a request arrives, so
    // a test can set it after init().
    int m_failuresLeft = 0;
};

void DetailLiveTest::init()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    m_server = std::make_unique<LoopbackServer>();
    m_server->on(u"/api/libraries"_s, CannedReply::json(kLibraries));
    m_failuresLeft = 0;
    m_server->on(u"/api/book_page"_s, [this](const RecordedRequest &request) {
        if (m_failuresLeft > 0) {
            --m_failuresLeft;
            return CannedReply::json("{}", 503);
        }
        const QString code = QJsonDocument::fromJson(request.body).object().value(u"code"_s).toString();
        CannedReply reply = CannedReply::json(bookPage(code));
        // Long enough to see the check running, short enough for the suite.
        reply.delay = 700ms;
        return reply;
    });

    m_http = std::make_unique<HttpClient>(&m_network, m_server->caCertificates());
    // A new directory for each test keeps settings apart. The NB choice made by one test cannot
    // become the starting selection of the next, which expects HZ.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    Timing timing;
    timing.queryRetry = 20ms;
    timing.copyFeedback = 40ms;
    timing.accentFade = 0ms;
    timing.introFold = 0ms;
    m_covers = std::make_unique<CoverImageRepository>(m_http.get(), m_server->baseUrl(), timing,
                                                      m_dir->filePath(u"covers"_s));
    m_settings = std::make_unique<SettingsStore>(m_dir->filePath(u"settings.ini"_s));
    // The model works with raw pointers to the HTTP client, the cover repository and the settings,
    // which stay owned by this fixture. They have to outlive it.
    AppModelServices services{Backend(m_server->baseUrl(), m_http.get(), timing), m_covers.get(), m_settings.get(),
                              nullptr, timing};
    m_model = std::make_unique<AppModel>(std::move(services));
    // The library list arrives through the event loop. A check sends the selected library's code,
    // so no test may open a book before this has settled.
    QTRY_COMPARE(m_model->libraries()->libraries().size(), 2);
    QCOMPARE(m_model->libraries()->selectedCodeText(), u"HZ"_s);

    m_engine = std::make_unique<QQmlEngine>();
    installDetailViews(m_engine.get(), timing, false);
    installCoverViews(m_engine.get(), m_covers.get());
    // The inline window binds to appModel while it is being created, so the property must be set
    // before create() runs.
    m_engine->rootContext()->setContextProperty(u"appModel"_s, m_model.get());
    QQmlComponent component(m_engine.get());
    // Presented like the main window does: a sheet while the model has a selected book.
    component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import Lendwise.Detail
ApplicationWindow {
    width: 1120; height: 780
    visible: true
    font.family: "Noto Sans CJK SC"
    Loader {
        active: appModel.check.selected !== undefined
        sourceComponent: BookDetailSheet {
            book: appModel.check.selected
            check: appModel.check
            libraries: appModel.libraries
            shelves: appModel.shelves
            watchList: appModel.watchList
            places: appModel.places
            errorMessage: appModel.errorMessage
            hasErrorMessage: appModel.hasErrorMessage
            onHomeRequested: appModel.returnHome()
            Component.onCompleted: open()
        }
    }
}
)"),
                      QUrl());
    m_root.reset(component.create());
    QVERIFY2(m_root, qPrintable(component.errorString()));
    m_window = qobject_cast<QQuickWindow *>(m_root.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Tears down users before what they use: the QML objects bound to the model, the engine, the
// model, then the services it points to, and the server after its client.
void DetailLiveTest::cleanup()
{
    m_root.reset();
    m_engine.reset();
    m_model.reset();
    m_settings.reset();
    m_covers.reset();
    m_http.reset();
    m_server.reset();
    m_dir.reset();
}

// Aims at the item's centre in scene coordinates, which are the window's coordinates. A null
// target fails the test but returns from this helper alone, so the caller carries on.
void DetailLiveTest::click(QQuickItem *target)
{
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

// openBook() sets the selected book, which activates the Loader, and the new sheet opens itself.
// Waiting for "opened" matters because a popup reports it once its enter transition is over.
void DetailLiveTest::openSheet()
{
    m_model->check()->openBook(openedBook());
    QTRY_VERIFY(sheet());
    QTRY_VERIFY(sheet()->property("opened").toBool());
}

void DetailLiveTest::checkRunsThenShowsTheCard()
{
    openSheet();
    QVERIFY(m_model->check()->polling());
    QVERIFY(item("progressPanel")->isVisible());
    QVERIFY(!item("requeryButton")->isEnabled());
    // Pressed while the check runs, the shortcut must do nothing. The count of 1 below would be 2
    // if it had started another request.
    QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);

    QTRY_VERIFY(!m_model->check()->polling());
    QCOMPARE(bookPageRequests(), 1);
    QTRY_VERIFY(item("libraryCard"));
    QVERIFY(!item("progressPanel")->isVisible());
    QCOMPARE(item("statusPill")->property("text").toString(), u"在馆"_s);
    QCOMPARE(item("holdingsSource")->property("text").toString(), u"opac · 120ms"_s);
    QVERIFY(item("updatedAt")->property("text").toString().startsWith(u"更新时间："_s));
    // The sheet now shows the server's record of the book.
    QObject *content = item("detailView")->property("state").value<QObject *>();
    QCOMPARE(content->property("intro").toString(), u"服务器的简介：一个人和他的命运。"_s);

    QVERIFY(item("requeryButton")->isEnabled());
    QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE(bookPageRequests(), 2);
    // Waits for polling to start before waiting for it to end. Otherwise the second wait could
    // pass on the idle state left by the first check.
    QTRY_VERIFY(m_model->check()->polling());
    QTRY_VERIFY(!m_model->check()->polling());
    QTest::qWait(50);
    QVERIFY(m_window->grabWindow().save(
        QDir(qEnvironmentVariable("LENDWISE_SCREENSHOTS", QDir::currentPath())).filePath(u"detail-sheet-live.png"_s)));
}

void DetailLiveTest::failedCheckOffersRetry()
{
    m_failuresLeft = 2; // the first try and the model's own retry
    openSheet();
    QTRY_VERIFY(item("errorRow")->isVisible());
    QCOMPARE(item("errorMessage")->property("text").toString(), u"查询失败：服务器返回 HTTP 503"_s);
    // Exactly two requests: both were answered 503 at once, which used up m_failuresLeft. The
    // click on retry therefore makes the third, and that one succeeds after the 700 ms delay, long
    // enough to see the progress panel.
    QCOMPARE(bookPageRequests(), 2);

    click(item("retryButton"));
    QTRY_VERIFY(item("progressPanel")->isVisible());
    QTRY_VERIFY(item("libraryCard"));
    QVERIFY(!item("errorRow")->isVisible());
    QCOMPARE(bookPageRequests(), 3);
}

void DetailLiveTest::choosingAnotherLibraryRequeries()
{
    openSheet();
    QTRY_VERIFY(!m_model->check()->polling());
    QQuickItem *selector = item("sheetLibrarySelector");
    click(selector);
    QTRY_VERIFY(item("libraryRow_NB"));
    click(item("libraryRow_NB"));
    QTRY_COMPARE(m_model->libraries()->selectedCodeText(), u"NB"_s);
    // Choosing the library is enough to send the second request; nobody presses the requery
    // button. The last recorded body is read because the first still names HZ.
    QTRY_COMPARE(bookPageRequests(), 2);
    const QJsonObject body = QJsonDocument::fromJson(m_server->requestsTo(u"/api/book_page"_s).last().body).object();
    QCOMPARE(body.value(u"code"_s).toString(), u"NB"_s);
    QTRY_VERIFY(!m_model->check()->polling());
    QTRY_COMPARE(item("holdingsTitleName")->property("text").toString(), u"宁波图书馆"_s);
    QCOMPARE(item("holdingsTitleSuffix")->property("text").toString(), u"馆藏"_s);
    QCOMPARE(selector->property("text").toString(), u"宁波图书馆"_s);
}

// Escape closes the sheet, the model drops its selected book, the Loader turns inactive and the
// sheet is destroyed. The two waits follow that chain in order.
void DetailLiveTest::dismissalClearsSelected()
{
    openSheet();
    QTRY_VERIFY(!m_model->check()->polling());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!m_model->check()->selected().has_value());
    QTRY_VERIFY(!sheet());
}

QTEST_MAIN(DetailLiveTest)
#include "tst_detail_live.moc"

/*
 * Runs the main QML window against a loopback server with a fixed catalogue, and lets tests find,
 * click, type into, read and capture what it shows. start() scripts the server's replies, seeds
 * the settings, builds the model and the presenter, and loads the window last, since each stage
 * takes pointers to earlier ones. It has to return true before the methods that act on the window
 * are used, as they go through m_window without a check. What is on screen is read along two
 * trees, the visual items and the accessibility elements, and unreachableTexts() compares them.
 */
#include "window_fixture.h"

#include "cover_fixtures.h"
#include "covers/cover_views.h"
#include "records/json.h"
#include "window/qml_plugins.h"
#include "window/window_setup.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// An unset intro or cover address leaves its key out of the object instead of sending null, so the
// catalogue can hold an absent intro (b0003) as well as a blank one (b0002).
QJsonObject bookJson(const Book &book)
{
    QJsonObject object{
        {u"book_id"_s, book.bookId},      {u"title"_s, book.title},     {u"author"_s, book.author},
        {u"publisher"_s, book.publisher}, {u"pubdate"_s, book.pubdate}, {u"isbn"_s, book.isbn},
    };
    if (book.intro)
        object.insert(u"intro"_s, *book.intro);
    if (book.coverUrl)
        object.insert(u"cover_url"_s, *book.coverUrl);
    return object;
}

QByteArray searchAnswer(const QString &query, const QList<Book> &books)
{
    QJsonArray array;
    for (const Book &book : books)
        array.append(bookJson(book));
    const QJsonObject answer{
        {u"query"_s, query}, {u"books"_s, array}, {u"count"_s, books.size()}, {u"cache_hit"_s, false}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QByteArray recommendations()
{
    const std::pair<const char *, double> titles[] = {
        {"三体", 9.4}, {"百年孤独", 9.3}, {"平凡的世界", 9.0}, {"红楼梦", 9.6}, {"小王子", 0},
    };
    QJsonArray books;
    int n = 0;
    for (const auto &[title, rating] : titles) {
        ++n;
        // The values derive from n, which starts at 1: the third book gets douban_id 1003,
        // rating_count 3000 and query_count 30. The last title has a rating of 0 although its
        // rating_count is 5000.
        books.append(QJsonObject{
            {u"title"_s, QString::fromUtf8(title)},
            {u"isbn"_s, QString(u"97875360000"_s + QString::number(n))},
            {u"douban_id"_s, QString::number(1000 + n)},
            {u"author"_s, QString(u"作者"_s + QString::number(n))},
            {u"rating"_s, rating},
            {u"rating_count"_s, qint64(1000) * n},
            {u"query_count"_s, qint64(10) * n},
        });
    }
    return QJsonDocument(QJsonObject{{u"books"_s, books}, {u"count"_s, books.size()}}).toJson(QJsonDocument::Compact);
}

// Appends texts parent first, then children in index order. An invisible element drops its whole
// subtree, and the depth limit ends the descent should the tree be very deep or loop back on
// itself.
void collectAccessible(QAccessibleInterface *element, QStringList &texts, int depth)
{
    if (!element || depth > 64)
        return;
    if (element->state().invisible)
        return;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        const QString text = element->text(kind);
        if (!text.isEmpty())
            texts.append(text);
    }
    for (int i = 0; i < element->childCount(); ++i)
        collectAccessible(element->child(i), texts, depth + 1);
}

// Walks depth first, so texts come in the order of the item tree, which need not be their order on
// screen.
void collectTexts(QQuickItem *item, QStringList &texts)
{
    // opacity() is the item's own value and ignores its parents, so the descent has to stop at a
    // fully transparent item: its children may still report 1.
    if (!item->isVisible() || item->opacity() == 0)
        return;
    // Matching the class by name avoids Qt's private headers, and inherits() also accepts QML
    // types derived from Text.
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, texts);
}

// Searches depth first and returns the first match in tree order, so of two controls with the same
// text the earlier one wins. A hidden item ends the search of its branch.
QQuickItem *findControl(QQuickItem *item, const QString &text)
{
    if (!item->isVisible())
        return nullptr;
    const bool isControl = item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextField");
    // A text field matches by its current contents, so its objectName is the steadier key once a
    // test has typed into it.
    if (isControl && (item->property("text").toString() == text || item->property("objectName").toString() == text))
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findControl(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

Timing WindowFixture::fastTiming()
{
    Timing timing;
    timing.suggestionDebounce = std::chrono::milliseconds(20);
    timing.scrollToTop = std::chrono::milliseconds(60);
    timing.skeletonPulse = std::chrono::milliseconds(60);
    // Goes the other way from the delays above: 600'000 ms is ten minutes, which keeps the warm-up
    // from starting during a test of ordinary length.
    timing.coverWarmupFirst = std::chrono::milliseconds(600'000);
    return timing;
}

Book WindowFixture::catalogueBook(const QString &id, const QString &title, const QString &publisher,
                                  const QString &pubdate)
{
    Book book;
    book.bookId = id;
    book.title = title;
    book.author = u"余华"_s;
    book.publisher = publisher;
    book.pubdate = pubdate;
    // The last four characters of the id complete the ISBN: b0001 gives 9787506360001. s0001 gives
    // the same one, so books from the two lists are told apart by bookId, not by isbn.
    book.isbn = u"978750636"_s + id.right(4);
    return book;
}

QByteArray WindowFixture::searchAnswerFor(const QString &query, const QList<Book> &books)
{
    return searchAnswer(query, books);
}

WindowFixture::WindowFixture() = default;

WindowFixture::~WindowFixture()
{
    // The window goes before the objects its bindings read.
    m_engine.reset();
    // The presenter holds a pointer to the model and so goes before it. The services the model
    // points at are members, which are destroyed only after this body has run.
    m_page.reset();
    m_model.reset();
}

// Stops at the first stage that fails and leaves what was already built to the destructor.
bool WindowFixture::start(const Options &options)
{
    // Settings, covers and kept answers all live in this temporary directory, so each fixture
    // starts empty and leaves the user's own files alone.
    if (!m_dir.isValid())
        return false;

    // The catalogue: three editions of 活着, thirty books for 书, nothing for 无此书, a slow
    // answer for 慢.
    QList<Book> huozhe{
        catalogueBook(u"b0001"_s, u"活着"_s, u"作家出版社"_s, u"2012-8"_s),
        catalogueBook(u"b0002"_s, u"活着"_s, u"南海出版公司"_s, u"1998-5"_s),
        catalogueBook(u"b0003"_s, u"活着（精装）"_s, u"作家出版社"_s, QString()),
    };
    huozhe[0].intro = u"《活着》讲述了农村人福贵悲惨的人生遭遇。"_s;
    // Present but nothing except whitespace, which is a different case from the third edition's
    // missing intro.
    huozhe[1].intro = u"  \n "_s;
    // One cover on the server, fetched through the cover repository.
    huozhe[0].coverUrl = m_server.baseUrl().toString() + u"/covers/b0001.png"_s;
    // This address is answered with a 404 below, so the three editions cover a cover that loads,
    // one that fails and none at all.
    huozhe[1].coverUrl = m_server.baseUrl().toString() + u"/covers/missing.png"_s;
    // A little noise keeps the PNG above the repository's 257-byte minimum.
    QImage coverImage(80, 112, QImage::Format_RGB32);
    // The fixed seed draws the same picture on every run. bounded(4) yields 0 to 3, so red stays
    // between 0x3c and 0x3f and the cover still looks like one flat colour.
    QRandomGenerator noise(7);
    for (int y = 0; y < coverImage.height(); ++y)
        for (int x = 0; x < coverImage.width(); ++x)
            coverImage.setPixel(x, y, qRgb(0x3c + int(noise.bounded(4)), 0x6e, 0x8f));
    CannedReply cover;
    cover.body = CoverFixtures::encode(coverImage, "PNG");
    cover.contentType = "image/png";
    m_server.on(u"/covers/b0001.png"_s, cover);
    m_server.on(u"/covers/missing.png"_s, CannedReply::json("{}", 404));
    m_server.on(
        u"/api/libraries"_s,
        CannedReply::json(
            R"({"count":2,"libraries":[{"code":"NLC","name":"国家图书馆"},{"code":"SHL","name":"上海图书馆"}]})"));
    CannedReply recommended = CannedReply::json(recommendations());
    recommended.delay = options.recommendationsDelay;
    m_server.on(u"/api/recommendations"_s, recommended);
    m_server.on(u"/api/app_version"_s, CannedReply::json(options.appVersionAnswer));
    // Only the exact query hz gets suggestions; any other one gets a well-formed answer with an
    // empty list.
    m_server.on(u"/api/book_suggestions"_s, [](const RecordedRequest &request) {
        const QString q = request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded);
        QStringList suggestions;
        if (q == u"hz"_s)
            suggestions = {u"活着"_s, u"红楼梦"_s, u"haizi 诗集"_s};
        const QJsonObject answer{{u"query"_s, q}, {u"suggestions"_s, QJsonArray::fromStringList(suggestions)}};
        return CannedReply::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    });
    QList<Book> many;
    // The number is padded to four digits, giving s0001 to s0030, so catalogueBook() takes all
    // four for the ISBN and the thirty books get different ones.
    for (int i = 1; i <= 30; ++i)
        many.append(catalogueBook(u"s%1"_s.arg(i, 4, 10, QChar(u'0')), u"书"_s + QString::number(i), u"出版社"_s,
                                  u"2020"_s));
    // The lists are captured by value because the handler answers requests after start() has
    // returned and its locals are gone.
    m_server.on(u"/api/search_book"_s, [huozhe, many](const RecordedRequest &request) {
        const QString title = QJsonDocument::fromJson(request.body).object().value(u"title"_s).toString();
        // 活着 matches as a prefix, so a longer title that begins with it finds the three editions
        // too. 书 has to match exactly: 书1 finds nothing.
        const QList<Book> found = title.startsWith(u"活着"_s) ? huozhe : title == u"书"_s ? many : QList<Book>{};
        CannedReply reply = CannedReply::json(searchAnswer(title, found));
        // The answer is an empty list that comes after three seconds, long enough for a test to
        // look at the window while the search is still running.
        if (title == u"慢"_s)
            reply.delay = std::chrono::milliseconds(3000);
        return reply;
    });

    m_network = std::make_unique<QNetworkAccessManager>();
    // This client is given the loopback server's CA certificates, so the model's requests pass the
    // TLS check that the preferences' client further down is meant to face.
    m_http = std::make_unique<HttpClient>(m_network.get(), m_server.caCertificates());
    const Backend backend(m_server.baseUrl(), m_http.get(), options.timing);
    m_covers = std::make_unique<CoverImageRepository>(m_http.get(), m_server.baseUrl(), options.timing,
                                                      m_dir.filePath(u"covers"_s));
    m_settings = std::make_unique<SettingsStore>(m_dir.filePath(u"settings.ini"_s));
    // The settings are filled before the model exists, so it finds them whenever it reads them. An
    // empty option writes nothing, which leaves the key absent as on a first run.
    if (!options.recentQueries.isEmpty())
        m_settings->setStringArray(u"recentBookQueries"_s, options.recentQueries);
    if (!options.favoriteBooks.isEmpty())
        m_settings->setData(u"favoriteBooks"_s, writeBooks(options.favoriteBooks));
    if (!options.recentlyViewedBooks.isEmpty())
        m_settings->setData(u"recentlyViewedBooks"_s, writeBooks(options.recentlyViewedBooks));
    if (!options.selectedCode.isEmpty())
        m_settings->setString(u"selectedCode"_s, options.selectedCode);
    // A bus connection that never connected: notifications go nowhere.
    m_notifier = std::make_unique<Notifier>(QDBusConnection(u"lendwise-test-no-bus"_s));

    AppModelServices services{backend, m_covers.get(), m_settings.get(), m_notifier.get(), options.timing};
    // The store has to be in place before services is moved into the model below. Without
    // keepAnswers the field keeps its default.
    if (options.keepAnswers) {
        m_answers = std::make_unique<AnswerStore>(m_dir.filePath(u"answers"_s));
        services.answers = m_answers.get();
    }
    m_model = std::make_unique<AppModel>(std::move(services));
    m_page = std::make_unique<PagePresenter>(m_model.get(),
                                             WindowOptions{QUrl(u"https://github.com/lendwise/lendwise"_s),
                                                           options.reduceMotion, options.timing, options.clock});

    AppConfig config;
    config.serverUrl = m_server.baseUrl();
    config.serverUrlSource = ServerUrlSource::Settings;
    config.homepageUrl = QUrl(u"https://github.com/lendwise/lendwise"_s);
    // Its own manager too: a connection the model's client opened would skip the handshake.
    m_preferencesNetwork = std::make_unique<QNetworkAccessManager>();
    m_preferencesHttp = std::make_unique<HttpClient>(m_preferencesNetwork.get());
    // start() creates no file at this path, so the preferences begin without a published
    // certificate on disk.
    m_trust = std::make_unique<ServerTrust>(m_dir.filePath(u"no-published.crt"_s));
    m_preferencesHttp->setTrust(m_trust.get());
    m_preferences = std::make_unique<ServerPreferences>(config, m_preferencesHttp.get(), m_trust.get(),
                                                        m_settings.get(), options.timing);

    WindowSetup::applyLook();
    // What a screen reader would switch on: items then build their accessibility data.
    QAccessible::setActive(true);
    m_noNetwork = std::make_unique<NoNetworkFactory>();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Qt wants the factory set before the engine runs any QML. The engine does not own it, so
    // m_noNetwork is declared ahead of m_engine and outlives it.
    m_engine->setNetworkAccessManagerFactory(m_noNetwork.get());
    m_colors = std::make_unique<Colors>(ColorScheme::Light);
    installColors(m_engine.get(), m_colors.get());
    installCoverViews(m_engine.get(), m_covers.get());
    // Initial properties apply to root objects created afterwards, so they have to be set before
    // load().
    m_engine->setInitialProperties({
        {u"model"_s, QVariant::fromValue(m_model.get())},
        {u"page"_s, QVariant::fromValue(m_page.get())},
        {u"preferences"_s, QVariant::fromValue(m_preferences.get())},
    });
    m_engine->load(WindowSetup::mainQmlUrl());
    // load() returns nothing; a QML error shows only as an empty list of root objects.
    if (m_engine->rootObjects().isEmpty()) {
        qWarning("the main window did not load");
        return false;
    }
    // The engine owns the window, so this pointer is only borrowed. A root of another type gives
    // null, which the check below turns into a failed start.
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (m_window && options.loaded)
        options.loaded(m_window);
    if (!m_window || !QTest::qWaitForWindowExposed(m_window))
        return false;
    // Keyboard focus belongs to the active window, and key(), type() and focused() depend on it.
    m_window->requestActivate();
    if (!QTest::qWaitForWindowActive(m_window))
        return false;
    // What the window builds after its first frame.
    if (!QTest::qWaitFor([this] { return m_window->property("complete").toBool(); })) {
        qWarning("the window did not build its page after the first frame");
        return false;
    }
    return true;
}

// Searches breadth first, so of several items with this name the one nearest the root wins. Hidden
// items are found too, and the result is null when there is no match.
QQuickItem *WindowFixture::item(const QString &objectName) const
{
    // Along the visual tree: delegates and window content are not always QObject children.
    QList<QQuickItem *> pending{m_window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *candidate = pending.takeFirst();
        if (candidate->objectName() == objectName)
            return candidate;
        pending.append(candidate->childItems());
    }
    return nullptr;
}

QStringList WindowFixture::visibleTexts() const
{
    QStringList texts;
    collectTexts(m_window->contentItem(), texts);
    // As read: word joiners only steer line breaks (as in accessibleTexts).
    for (QString &text : texts)
        text.remove(QChar(0x2060));
    return texts;
}

// With no accessibility interface for the window the walk ends at once and the list is empty.
QStringList WindowFixture::accessibleTexts() const
{
    QStringList texts;
    collectAccessible(QAccessible::queryAccessibleInterface(m_window), texts, 0);
    for (QString &text : texts)
        text.remove(QChar(0x2060));
    return texts;
}

QStringList WindowFixture::unreachableTexts() const
{
    const QStringList accessible = accessibleTexts();
    QStringList missing;
    const QStringList shown = visibleTexts();
    for (const QString &text : shown) {
        // Containing the text is enough: a shown 活着 is reachable through an element named 活着 余华.
        // Both lists had their word joiners removed, or the same words could fail to match.
        const bool reachable = std::any_of(accessible.cbegin(), accessible.cend(),
                                           [&](const QString &name) { return name.contains(text); });
        if (!reachable)
            missing.append(text);
    }
    return missing;
}

QQuickItem *WindowFixture::control(const QString &text) const
{
    return findControl(m_window->contentItem(), text);
}

// A failed QVERIFY marks the test as failed but returns only from this method, so the calling test
// carries on.
void WindowFixture::click(QQuickItem *item)
{
    QVERIFY(item);
    // Layouts settle over a few frames after a model change; click where the item ends up.
    QRectF where;
    // It takes two polls in a row with the same rectangle. The stored one starts empty and an
    // empty one never counts as settled, so the first poll cannot pass: an item seen at y 200, 180
    // and 180 is clicked after the third.
    QVERIFY(QTest::qWaitFor([&] {
        const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const bool settled = item->isVisible() && !now.isEmpty() && now == where;
        where = now;
        return settled;
    }));
    // Scene coordinates are the window's own, which mouseClick() expects. An item scrolled out of
    // view still counts as visible, so scroll to it before clicking.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void WindowFixture::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window, key, modifiers);
}

// Works for characters that Latin-1 can hold; toLatin1() gives 0 for one such as 书, so Chinese
// text has to be set another way.
void WindowFixture::type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

qreal WindowFixture::scrollY() const
{
    return item(u"pageFlickable"_s)->property("contentY").toReal();
}

// Writing contentY moves the page at once and is not held to the content's bounds, so the caller
// keeps y in range as scrollToEnd() does.
void WindowFixture::scrollTo(qreal y)
{
    item(u"pageFlickable"_s)->setProperty("contentY", y);
}

void WindowFixture::scrollToEnd()
{
    QQuickItem *flickable = item(u"pageFlickable"_s);
    // Content 2000 high in a view of 700 scrolls to 1300. Content of 500 would give -200, which is
    // raised to 0.
    scrollTo(std::max(0.0, flickable->property("contentHeight").toReal() - flickable->height()));
}

void WindowFixture::screenshot(const QString &name) const
{
    const QString directory = QStringLiteral(LENDWISE_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    const QImage image = m_window->grabWindow();
    QVERIFY(!image.isNull());
    // "page-" keeps these apart from the other suites' pictures in the same folder.
    QVERIFY(image.save(directory + u"/page-"_s + name + u".png"_s));

    // start() installs the light scheme. A test that has switched to dark itself would get two
    // equal pictures and fail the comparison below.
    const ColorScheme scheme = m_colors->scheme();
    m_colors->setScheme(ColorScheme::Dark);
    const QImage dark = m_window->grabWindow();
    // Restored before the checks, because a failing QVERIFY returns at once and would leave the
    // window dark for the rest of the test.
    m_colors->setScheme(scheme);
    QVERIFY(!dark.isNull());
    // The page really changed with the scheme.
    QVERIFY(dark != image);
    QVERIFY(dark.save(directory + u"/page-"_s + name + u"-dark.png"_s));
}

bool WindowFixture::showsFocusRing(QQuickItem *item)
{
    if (!item)
        return false;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), [](QQuickItem *child) {
        // A type defined in QML gets a generated suffix on its class name, so only the beginning
        // is compared. Only direct children are looked at, so a ring nested deeper is not found.
        return child->isVisible() && QByteArray(child->metaObject()->className()).startsWith("FocusRing");
    });
}

QStringList WindowFixture::namelessElements() const
{
    QStringList nameless;
    // A std::function rather than auto, because the lambda calls itself. It skips invisible
    // subtrees and limits the depth as collectAccessible() does.
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *element, int depth) {
        if (!element || depth > 64 || element->state().invisible)
            return;
        switch (element->role()) {
        case QAccessible::Button:
        case QAccessible::Link:
        case QAccessible::EditableText:
        case QAccessible::ListItem:
        case QAccessible::Heading:
            // A name made only of spaces tells a listener nothing, so it counts as missing.
            if (element->text(QAccessible::Name).trimmed().isEmpty()) {
                const QRect where = element->rect();
                // The role is written as its enum number and the position is in screen
                // coordinates: a nameless button at 10,20 reads "43 at 10,20".
                nameless.append(u"%1 at %2,%3"_s.arg(int(element->role())).arg(where.x()).arg(where.y()));
            }
            break;
        default:
            break;
        }
        // Children are visited whatever the role, so a nameless button inside a plain container is
        // still reported.
        for (int i = 0; i < element->childCount(); ++i)
            walk(element->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(m_window), 0);
    return nameless;
}

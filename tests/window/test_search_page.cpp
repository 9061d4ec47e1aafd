#include "window_fixture.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

// One test per page state: the real QML, offscreen, against a loopback backend. Each checks
// what the reader sees and the keyboard paths of that state, and leaves a screenshot.
class TestSearchPage : public QObject
{
    Q_OBJECT

private:
    static QList<Book> shelf(const QString &prefix, int count)
    {
        QList<Book> books;
        for (int i = 1; i <= count; ++i)
            books.append(WindowFixture::catalogueBook(prefix + QString::number(i),
                                                      prefix + u"书"_s + QString::number(i), u"出版社"_s, u"2020"_s));
        return books;
    }

    static bool waitForHome(WindowFixture &f)
    {
        return QTest::qWaitFor(
            [&] { return f.model().recommendations()->recommendedBooks().size() == 5 && !f.model().recommendations()->loadingRecommendations(); });
    }

    // What a screen reader says for the focused control: its accessible name.
    static QString spokenName(QQuickItem *item)
    {
        if (!item)
            return QString();
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(item);
        return element ? element->text(QAccessible::Name) : QString();
    }

    static bool isInside(QQuickItem *item, const QQuickItem *ancestor)
    {
        for (QQuickItem *p = item; p; p = p->parentItem()) {
            if (p == ancestor)
                return true;
        }
        return false;
    }

    // Tab from wherever focus is, `count` times; the spoken name of every stop. Each stop
    // that is not a text field must draw its focus ring.
    static QStringList tabStops(WindowFixture &f, int count)
    {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            f.key(Qt::Key_Tab);
            QQuickItem *item = f.focused();
            if (!item)
                return names << u"<none>"_s;
            const bool isField = item->inherits("QQuickTextInput") || item->inherits("QQuickTextField");
            if (!isField && !WindowFixture::showsFocusRing(item))
                names << u"<no ring> "_s + spokenName(item);
            else
                names << spokenName(item);
        }
        return names;
    }

    // True when `expected` appear in `names` in this order (others may come between).
    static bool inOrder(const QStringList &names, const QStringList &expected)
    {
        qsizetype at = 0;
        for (const QString &name : names) {
            if (at < expected.size() && name == expected.at(at))
                ++at;
        }
        return at == expected.size();
    }

    static void tabUntil(WindowFixture &f, const std::function<bool(QQuickItem *)> &found)
    {
        for (int i = 0; i < 80; ++i) {
            f.key(Qt::Key_Tab);
            if (found(f.focused()))
                return;
        }
        QFAIL("Tab never reached the control");
    }

private Q_SLOTS:
    void home()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.recentQueries = {u"活着"_s, u"三体"_s};
        options.favoriteBooks = shelf(u"收藏"_s, 6);
        QVERIFY(f.start(options));

        QCOMPARE(f.window()->width(), 1040);
        QCOMPARE(f.window()->height(), 760);
        QCOMPARE(f.window()->minimumSize(), QSize(760, 600));
        QVERIFY(f.item(u"home-top"_s)->height() > 0);

        QVERIFY(waitForHome(f));
        QTRY_VERIFY(f.showsText(u"推荐图书"_s));
        const QStringList texts = f.visibleTexts();
        for (const QString &expected : {u"一本书，附近哪里能借？"_s, u"聚焦搜索"_s, u"最近查询"_s, u"清空"_s, u"活着"_s,
                                        u"三体"_s, u"根据近期查询热度与读者评分推荐"_s, u"换一批"_s, u"百年孤独"_s,
                                        u"9.4"_s, u"我的收藏"_s, u"收藏书5"_s, u"GitHub 项目主页"_s, u"v2.1.0"_s}) {
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        }
        // Home is not offered on the home page; the search field has the keyboard.
        QVERIFY(!texts.contains(u"返回首页"_s));
        QVERIFY(f.focused() == f.item(u"searchField"_s));
        // Shelves show five books at most; a card without rating shows no number.
        QVERIFY(!texts.contains(u"收藏书6"_s));
        QVERIFY(!texts.contains(u"0.0"_s));
        QVERIFY(!texts.contains(u"最近浏览"_s));
        QVERIFY(!f.item(u"updateLink"_s)->isVisible());
        // What only results, errors or suggestions need is not built for the home page.
        for (const QString &name : {u"publisherMenu"_s, u"errorLabel"_s, u"suggestion0"_s})
            QVERIFY2(!f.item(name), qPrintable(name));
        QCOMPARE(f.page().heroTopPadding(), 64.0);
        f.screenshot(u"home"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));
        const QStringList spoken = f.accessibleTexts();
        for (const QString &expected :
             {u"图书搜索框"_s, u"输入书名或拼音首字母，按回车搜索"_s, u"搜索"_s, u"聚焦搜索框（Ctrl+K）"_s,
              u"推荐图书：三体，评分 9.4"_s, u"推荐图书：小王子，评分 0.0"_s, u"打开图书详情并自动查询馆藏"_s,
              u"已展开"_s, u"在浏览器中打开 GitHub 项目主页"_s}) {
            QVERIFY2(spoken.contains(expected), qPrintable(expected));
        }

        f.scrollToEnd();
        f.screenshot(u"home-scrolled"_s);
        QVERIFY(f.scrollY() > 0);

        // Ctrl+K focuses the field from anywhere; again changes nothing.
        f.key(Qt::Key_Tab);
        QVERIFY(!f.searchField()->hasActiveFocus());
        f.key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(f.searchField()->hasActiveFocus());
        f.key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f.searchField()->hasActiveFocus());

        // Escape without a sheet is the home button: back at the top; and at the top,
        // homeRequest still rises.
        QSignalSpy home(&f.model(), &AppModel::homeRequestChanged);
        f.key(Qt::Key_Escape);
        QCOMPARE(home.size(), 1);
        QCOMPARE(f.scrollY(), 0.0);
        f.key(Qt::Key_Escape);
        QCOMPARE(home.size(), 2);
        QCOMPARE(f.scrollY(), 0.0);

        // A shelf header folds its shelf and says so.
        QVERIFY(f.model().shelves()->favoriteShelfExpanded());
        f.click(f.item(u"shelfHeader"_s));
        QVERIFY(!f.model().shelves()->favoriteShelfExpanded());
        QTRY_VERIFY(!f.showsText(u"收藏书1"_s));
        QVERIFY(f.accessibleTexts().contains(u"已折叠"_s));

        // A recent query is a search for it.
        f.click(f.control(u"三体"_s));
        QTRY_VERIFY(f.model().session()->hasSearched());
        QCOMPARE(f.model().session()->title(), u"三体"_s);
        QCOMPARE(f.model().session()->lastSearchQuery(), u"三体"_s);
    }

    // Before the first recommendation page: the spinner line, and the hero's launch padding.
    void launch()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.recommendationsDelay = std::chrono::milliseconds(1500);
        QVERIFY(f.start(options));
        QTRY_VERIFY(f.showsText(u"正在加载推荐图书…"_s));
        QCOMPARE(f.page().heroTopPadding(), 118.0);
        QVERIFY(!f.showsText(u"推荐图书"_s));
        QVERIFY(!f.showsText(u"最近查询"_s));
        f.screenshot(u"launch"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));

        QTRY_VERIFY_WITH_TIMEOUT(f.showsText(u"推荐图书"_s), 10000);
        QVERIFY(!f.showsText(u"正在加载推荐图书…"_s));
        QCOMPARE(f.page().heroTopPadding(), 64.0);
    }

    void typingWithSuggestions()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.recentQueries = {u"三体"_s};
        QVERIFY(f.start(options));
        QVERIFY(waitForHome(f));

        f.key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(f.searchField()->hasActiveFocus());
        QVERIFY(f.showsText(u"最近查询"_s));

        // Ctrl+K in the focused field is still the shortcut, not the field's delete-to-end.
        f.model().session()->setTitle(u"活着"_s);
        f.key(Qt::Key_Home);
        f.key(Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(f.model().session()->title(), u"活着"_s);
        QVERIFY(f.searchField()->hasActiveFocus());
        f.click(f.control(u"clearButton"_s));
        QCOMPARE(f.model().session()->title(), QString());

        // One character: no suggestions and no recent queries under the box.
        f.type(u"h"_s);
        QCOMPARE(f.model().session()->title(), u"h"_s);
        QVERIFY(f.control(u"clearButton"_s));
        QVERIFY(!f.showsText(u"最近查询"_s));

        f.type(u"z"_s);
        QTRY_COMPARE(f.model().session()->suggestions().size(), 3);
        QTRY_VERIFY(f.showsText(u"红楼梦"_s));
        QVERIFY(f.showsText(u"haizi 诗集"_s));
        QVERIFY(f.control(u"searchButton"_s)->isEnabled());

        // Down twice highlights the second row; Up goes back; Return searches the highlight.
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        QCOMPARE(f.model().session()->selectedSuggestionIndex(), 1);
        QQuickItem *second = f.item(u"suggestion1"_s);
        QCOMPARE(second->property("highlighted").toBool(), true);
        QCOMPARE(f.item(u"suggestion0"_s)->property("highlighted").toBool(), false);
        f.screenshot(u"typing-with-suggestions"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));
        QVERIFY(f.accessibleTexts().contains(u"当前选中，按回车搜索"_s));
        QVERIFY(f.accessibleTexts().contains(u"清空搜索内容"_s));
        f.key(Qt::Key_Up);
        QCOMPARE(f.model().session()->selectedSuggestionIndex(), 0);
        f.key(Qt::Key_Down);

        f.key(Qt::Key_Return);
        QCOMPARE(f.model().session()->title(), u"红楼梦"_s);
        QCOMPARE(f.searchField()->property("text").toString(), u"红楼梦"_s);
        QCOMPARE(f.model().session()->lastSearchQuery(), u"红楼梦"_s);
        QTRY_VERIFY(f.model().session()->suggestions().isEmpty());

        // The clear button empties the field and keeps the focus there; recents come back.
        QTRY_VERIFY(!f.model().session()->searching());
        f.click(f.control(u"clearButton"_s));
        QCOMPARE(f.model().session()->title(), QString());
        QVERIFY(f.searchField()->hasActiveFocus());
        QTRY_VERIFY(f.showsText(u"最近查询"_s));
    }

    // An input method's preedit is not the title; only the committed text is.
    void composingBelongsToTheInputMethod()
    {
        WindowFixture f;
        QVERIFY(f.start());
        f.key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(f.searchField()->hasActiveFocus());

        QInputMethodEvent preedit(u"huo zhe"_s, {});
        QGuiApplication::sendEvent(f.searchField(), &preedit);
        QCOMPARE(f.searchField()->property("displayText").toString(), u"huo zhe"_s);
        QCOMPARE(f.model().session()->title(), QString());
        QVERIFY(f.searchField()->property("inputMethodComposing").toBool());

        // Return while composing starts no search.
        f.key(Qt::Key_Return);
        QVERIFY(!f.model().session()->hasSearched());

        QInputMethodEvent commit;
        commit.setCommitString(u"活着"_s);
        QGuiApplication::sendEvent(f.searchField(), &commit);
        QCOMPARE(f.model().session()->title(), u"活着"_s);
        f.key(Qt::Key_Return);
        QCOMPARE(f.model().session()->lastSearchQuery(), u"活着"_s);
    }

    void searching()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.recentlyViewedBooks = shelf(u"浏览"_s, 2);
        QVERIFY(f.start(options));
        QVERIFY(waitForHome(f));

        f.model().session()->setTitle(u"慢"_s);
        f.click(f.control(u"searchButton"_s));
        QVERIFY(f.model().session()->searching());
        QTRY_VERIFY(f.showsText(u"正在匹配书目并读取本地缓存…"_s));
        QVERIFY(f.control(u"取消"_s));
        // While the first answer is out, the recommendations and the shelves stay.
        QVERIFY(f.showsText(u"推荐图书"_s));
        QVERIFY(f.showsText(u"最近浏览"_s));
        QVERIFY(!f.control(u"searchButton"_s)->isEnabled());
        // Reduced motion: the shapes keep the pale shade.
        QQuickItem *skeleton = f.item(u"searchSkeleton"_s);
        QVERIFY(skeleton);
        QTest::qWait(150);
        QCOMPARE(skeleton->property("shade").toReal(), 0.045);
        f.screenshot(u"searching"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));

        // "取消" drops the answer: a finished search with nothing, so the no-results view.
        f.click(f.control(u"取消"_s));
        QVERIFY(!f.model().session()->searching());
        QTRY_VERIFY(f.showsText(u"没有找到“慢”"_s));
        QVERIFY(!f.showsText(u"正在匹配书目并读取本地缓存…"_s));
    }

    void skeletonPulsesWithMotion()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.reduceMotion = false;
        QVERIFY(f.start(options));
        f.model().session()->setTitle(u"慢"_s);
        f.model().session()->search();
        QQuickItem *skeleton = nullptr;
        QTRY_VERIFY((skeleton = f.item(u"searchSkeleton"_s)));
        QTRY_VERIFY(skeleton->property("shade").toReal() > 0.07);
        QTRY_VERIFY(skeleton->property("shade").toReal() < 0.06);
    }

    // A search answered before the skeleton's delay goes from the page as it was before Return
    // straight to its results: no skeleton, and no half-cleared page in between.
    void quickAnswerReplacesThePageAtOnce()
    {
        WindowFixture f;
        WindowFixture::Options options;
        // However slow the loopback answer is on a loaded machine, it counts as quick.
        options.timing.skeletonDelay = std::chrono::minutes(1);
        QVERIFY(f.start(options));
        QVERIFY(waitForHome(f));
        f.model().session()->setTitle(u"活着"_s);
        QVERIFY(f.page().showsRecommendations());
        QSignalSpy recentQueries(&f.page(), &PagePresenter::recentQueriesChanged);

        struct Picture
        {
            bool recommendations;
            bool results;
            bool skeleton;
            bool noResults;
        };
        QList<Picture> pictures;
        QObject::connect(&f.page(), &PagePresenter::changed, &f.page(), [&] {
            pictures.append({f.page().showsRecommendations(), f.page().showsResults(), f.page().showsSkeleton(),
                             f.page().showsNoResults()});
        });
        f.model().session()->search();
        QVERIFY(f.model().session()->searching());
        QVERIFY(f.page().holding());
        QVERIFY(f.page().showsRecommendations());
        // The search is already a recent query in the model, not yet on the held page.
        QCOMPARE(f.model().session()->recentQueries(), QStringList{u"活着"_s});
        QVERIFY(f.page().recentQueries().isEmpty());
        QTRY_VERIFY(f.page().showsResults());
        QVERIFY(!f.page().holding());
        for (const Picture &picture : std::as_const(pictures)) {
            QVERIFY(!picture.skeleton);
            QVERIFY(!picture.noResults);
            QVERIFY(picture.recommendations != picture.results);
        }
        QTRY_VERIFY(f.showsText(u"显示 3 / 3 个版本"_s));
        // The chips, hidden while the field holds the search, get the new query when they show.
        QVERIFY(f.page().recentQueries().isEmpty());
        QCOMPARE(recentQueries.size(), 0);
        f.model().session()->setTitle(QString());
        QVERIFY(f.page().showsRecentQueries());
        QCOMPARE(f.page().recentQueries(), QStringList{u"活着"_s});
        QCOMPARE(recentQueries.size(), 1);
        QTRY_VERIFY(f.showsText(u"最近查询"_s));
    }

    // A long list builds the rows on screen, not all of them; scrolling builds the others.
    void longResultListBuildsWhatShows()
    {
        WindowFixture f;
        QVERIFY(f.start());
        QVERIFY(waitForHome(f));
        f.key(Qt::Key_K, Qt::ControlModifier);
        f.model().session()->setTitle(u"书"_s);
        f.key(Qt::Key_Return);
        QTRY_COMPARE(f.model().session()->books().size(), 30);
        QTRY_VERIFY(f.showsText(u"显示 30 / 30 个版本"_s));
        // Rows in the item tree (a view's rows have no QObject parent to find them by).
        const auto builtRows = [&] {
            int count = 0;
            QList<QQuickItem *> pending{f.window()->contentItem()};
            while (!pending.isEmpty()) {
                const QQuickItem *item = pending.takeLast();
                count += QByteArray(item->metaObject()->className()).startsWith("SearchResultRow");
                pending.append(item->childItems());
            }
            return count;
        };
        QTRY_VERIFY(f.showsText(u"书1"_s));
        QVERIFY(builtRows() > 0);
        QVERIFY(builtRows() < 15);
        QVERIFY(!f.showsText(u"书30"_s));
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));

        // The list's height is an estimate until its last rows exist: scroll again as it settles.
        QTRY_VERIFY((f.scrollToEnd(), f.showsText(u"书30"_s)));
        QVERIFY(!f.showsText(u"书1"_s));
        QVERIFY(builtRows() < 15);
        f.screenshot(u"results-end"_s);
    }

    // Going home keeps the rows, hidden; the next search gives them its books: nothing of the
    // earlier answer shows or is spoken, however many rows each answer has.
    void keptRowsShowTheNextAnswer()
    {
        WindowFixture f;
        QVERIFY(f.start());
        QVERIFY(waitForHome(f));
        const auto search = [&](const QString &title) {
            f.key(Qt::Key_K, Qt::ControlModifier);
            f.model().session()->setTitle(title);
            f.key(Qt::Key_Return);
        };
        search(u"活着"_s);
        QTRY_VERIFY(f.showsText(u"显示 3 / 3 个版本"_s));
        QTRY_VERIFY(f.showsText(u"余华 · 作家出版社 · 2012-8"_s));
        const QPointer<QQuickItem> firstRow = f.item(u"resultRow"_s);
        QVERIFY(firstRow);

        f.key(Qt::Key_Escape);
        QTRY_VERIFY(f.showsText(u"推荐图书"_s));
        QVERIFY(!f.showsText(u"余华 · 作家出版社 · 2012-8"_s));
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));

        search(u"书"_s);
        QTRY_VERIFY(f.showsText(u"显示 30 / 30 个版本"_s));
        QTRY_VERIFY(f.showsText(u"书1"_s));
        QCOMPARE(f.item(u"resultRow"_s), firstRow.data());
        for (const QString &earlier : {u"活着"_s, u"余华 · 作家出版社 · 2012-8"_s, u"《活着》讲述了农村人福贵悲惨的人生遭遇。"_s})
            QVERIFY2(!f.showsText(earlier), qPrintable(earlier));
        QVERIFY(!spokenName(firstRow).contains(u"活着"_s));
        QVERIFY2(spokenName(firstRow).contains(u"书1"_s), qPrintable(spokenName(firstRow)));

        // Back to fewer rows: the rows past the answer go.
        f.key(Qt::Key_Escape);
        search(u"活着"_s);
        QTRY_VERIFY(f.showsText(u"显示 3 / 3 个版本"_s));
        QTRY_VERIFY(f.showsText(u"余华 · 作家出版社 · 2012-8"_s));
        QVERIFY(!f.showsText(u"书1"_s));
        QVERIFY(!f.showsText(u"书4"_s));
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));
    }

    void resultsWithFilters()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.favoriteBooks = shelf(u"收藏"_s, 2);
        options.selectedCode = u"NLC"_s;
        QVERIFY(f.start(options));
        QVERIFY(waitForHome(f));
        QTRY_COMPARE(f.model().libraries()->currentLibraryName(), u"国家图书馆"_s);

        f.key(Qt::Key_K, Qt::ControlModifier);
        f.model().session()->setTitle(u"活着"_s);
        f.key(Qt::Key_Return);
        QTRY_COMPARE(f.model().session()->books().size(), 3);
        QTRY_VERIFY(f.showsText(u"显示 3 / 3 个版本"_s));
        // The first row's cover comes from the server; the others keep their placeholders.
        QTRY_VERIFY(f.item(u"resultCover"_s)->findChild<QQuickItem *>(u"coverImage"_s)->property("hasImage").toBool());
        f.screenshot(u"results"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));
        QStringList texts = f.visibleTexts();
        for (const QString &expected :
             {u"已获取最新书目信息并写入缓存"_s, u"出版社"_s, u"年份"_s, u"余华 · 作家出版社 · 2012-8"_s,
              u"余华 · 作家出版社 · —"_s, u"ISBN 9787506360001"_s, u"《活着》讲述了农村人福贵悲惨的人生遭遇。"_s,
              u"查询馆藏"_s, u"国家图书馆"_s}) {
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        }
        // Results hide the recommendations and the shelves.
        QVERIFY(!texts.contains(u"推荐图书"_s));
        QVERIFY(!texts.contains(u"我的收藏"_s));
        QCOMPARE(f.page().heroTopPadding(), 64.0);

        // The publisher menu narrows the list.
        f.model().session()->setPublisherFilter(u"南海出版公司"_s);
        QTRY_VERIFY(f.showsText(u"显示 1 / 3 个版本"_s));
        QVERIFY(!f.showsText(u"余华 · 作家出版社 · 2012-8"_s));
        // Options in code-point order: 全部出版社, 作家出版社, 南海出版公司.
        QCOMPARE(f.page().publisherFilterIndex(), 2);
        f.screenshot(u"results-filtered"_s);

        // Escape goes home from a scrolled page: no results, empty field, back at the top.
        f.scrollTo(200);
        f.key(Qt::Key_Escape);
        QTRY_COMPARE(f.scrollY(), 0.0);
        QCOMPARE(f.model().session()->title(), QString());
        QTRY_VERIFY(f.showsText(u"推荐图书"_s));
        QVERIFY(!f.showsText(u"显示 1 / 3 个版本"_s));
    }

    void returnToTop_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addRow("0.25 s ease-out scroll") << false;
        QTest::addRow("reduced motion jumps") << true;
    }

    void returnToTop()
    {
        QFETCH(bool, reduceMotion);
        WindowFixture f;
        WindowFixture::Options options;
        options.reduceMotion = reduceMotion;
        options.timing.scrollToTop = std::chrono::milliseconds(400);
        options.favoriteBooks = shelf(u"收藏"_s, 3);
        QVERIFY(f.start(options));
        // A home page taller than the window, so that it stays scrolled once the results go.
        f.window()->resize(1040, 600);
        QVERIFY(waitForHome(f));
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 3);
        QVERIFY(f.item(u"homeButton"_s)->isVisible());
        // A row has the keyboard; Escape takes it away with the results.
        f.key(Qt::Key_Down);
        f.scrollTo(150);
        f.key(Qt::Key_Escape);
        QTRY_VERIFY(!f.item(u"homeButton"_s)->isVisible());
        QVERIFY(f.focused() == f.item(u"searchField"_s));
        if (reduceMotion) {
            QCOMPARE(f.scrollY(), 0.0);
        } else {
            // Still on the way up right after the key; at the top in the end.
            QVERIFY(f.scrollY() > 0);
            QTRY_COMPARE(f.scrollY(), 0.0);
        }
        QCOMPARE(f.page().heroTopPadding(), 64.0);
    }

    void noResults()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.recentQueries = {u"无此书"_s, u"三体"_s, u"活着"_s, u"红楼梦"_s, u"小王子"_s};
        QVERIFY(f.start(options));
        QVERIFY(waitForHome(f));

        f.model().session()->setTitle(u"无此书"_s);
        f.key(Qt::Key_K, Qt::ControlModifier);
        f.key(Qt::Key_Return);
        QTRY_VERIFY(f.model().session()->hasSearched() && !f.model().session()->searching());
        QTRY_VERIFY(f.showsText(u"没有找到“无此书”"_s));
        const QStringList texts = f.visibleTexts();
        QVERIFY(texts.contains(u"可以尝试更短的关键词、作者姓名，或从最近查询中重新选择。"_s));
        QVERIFY(texts.contains(u"重新搜索"_s));
        // The first three recent queries other than the one that found nothing.
        QVERIFY(f.control(u"三体"_s));
        QVERIFY(f.control(u"活着"_s));
        QVERIFY(f.control(u"红楼梦"_s));
        QVERIFY(!f.control(u"小王子"_s));
        QVERIFY(!texts.contains(u"推荐图书"_s));
        // The buttons sit together, centred under the centred title.
        {
            QQuickItem *title = f.item(u"emptySearchTitle"_s);
            QQuickItem *actions = f.item(u"emptySearchActions"_s);
            QVERIFY(title && actions);
            QList<QRectF> buttons;
            for (QQuickItem *child : actions->childItems())
                if (child->isVisible() && child->width() > 0)
                    buttons.append(child->mapRectToScene(QRectF(0, 0, child->width(), child->height())));
            QCOMPARE(buttons.size(), 4);
            std::sort(buttons.begin(), buttons.end(),
                      [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
            const qreal spacing = actions->property("spacing").toReal();
            for (qsizetype i = 1; i < buttons.size(); ++i)
                QVERIFY2(
                    qAbs(buttons.at(i).left() - buttons.at(i - 1).right() - spacing) < 1,
                    qPrintable(
                        u"gap %1 before button %2"_s.arg(buttons.at(i).left() - buttons.at(i - 1).right()).arg(i)));
            const qreal span = (buttons.first().left() + buttons.last().right()) / 2;
            const qreal centre = title->mapToScene(QPointF(title->width() / 2, 0)).x();
            QVERIFY2(qAbs(span - centre) < 1,
                     qPrintable(u"buttons centred at %1, title at %2"_s.arg(span).arg(centre)));
        }
        f.screenshot(u"no-results"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));

        f.click(f.control(u"活着"_s));
        QTRY_COMPARE(f.model().session()->books().size(), 3);
        QCOMPARE(f.model().session()->title(), u"活着"_s);
    }

    // With the server's search failing, a search that found three editions a moment ago must
    // not read as "not found": the failure has its own view, and "重新搜索" brings the books back.
    void failedSearchHasItsOwnView()
    {
        WindowFixture f;
        QVERIFY(f.start());
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 3);

        f.server().on(u"/api/search_book"_s, CannedReply::json(R"({"error":"检索服务暂不可用"})", 503));
        f.model().session()->search();
        QTRY_VERIFY(f.showsText(u"搜索失败：检索服务暂不可用"_s));
        QVERIFY(f.item(u"searchFailedView"_s));
        QVERIFY(!f.showsText(u"没有找到“活着”"_s));
        QVERIFY(!f.item(u"emptySearchView"_s));
        // Said once, in the view; the error line does not repeat it.
        QCOMPARE(f.visibleTexts().count(u"搜索失败：检索服务暂不可用"_s), 1);
        QVERIFY(!f.page().showsErrorLine());
        QVERIFY(f.control(u"重新搜索"_s));
        f.screenshot(u"search-failed"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));
        QVERIFY2(f.namelessElements().isEmpty(), qPrintable(f.namelessElements().join(u" | ")));

        // The button is reached by keyboard and searches again.
        QQuickItem *retry = f.control(u"重新搜索"_s);
        retry->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(retry->hasActiveFocus());
        f.server().on(u"/api/search_book"_s, [](const RecordedRequest &) {
            return CannedReply::json(WindowFixture::searchAnswerFor(
                u"活着"_s, {WindowFixture::catalogueBook(u"1"_s, u"活着"_s, u"作家出版社"_s, u"2012"_s)}));
        });
        f.key(Qt::Key_Return);
        QTRY_COMPARE(f.model().session()->books().size(), 1);
        QVERIFY(!f.item(u"searchFailedView"_s) || !f.item(u"searchFailedView"_s)->isVisible());
        QVERIFY(!f.showsText(u"搜索失败：检索服务暂不可用"_s));
    }

    // The server gone: the last answer to the query shows, marked with its age and never as
    // current, the reason on the error line; back again, a search is current once more.
    void keptResultsWhenTheServerIsAway()
    {
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3 * 3600 + 60);
        WindowFixture f;
        WindowFixture::Options options;
        options.keepAnswers = true;
        options.clock = [later] { return later; };
        QVERIFY(f.start(options));
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 3);
        QVERIFY(!f.page().showsKeptResults());

        f.server().goAway();
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 3);
        QTRY_VERIFY(!f.model().session()->searching());
        QVERIFY(f.model().session()->keptAt().has_value());
        QTRY_VERIFY(f.showsText(u"离线 · 3 小时前的结果"_s));
        QVERIFY(f.page().showsKeptResults());
        QVERIFY(!f.showsText(u"已获取最新书目信息并写入缓存"_s));
        QVERIFY(!f.showsText(u"已从本地缓存快速加载"_s));
        QVERIFY(f.page().showsErrorLine());
        QVERIFY(!f.page().showsSearchFailure());
        f.screenshot(u"kept-results"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));

        // A query the server never answered has nothing kept: a failure, readable as one.
        f.model().session()->setTitle(u"红楼梦"_s);
        f.model().session()->search();
        QTRY_VERIFY(f.page().showsSearchFailure());
        QVERIFY(f.item(u"searchFailedView"_s));
        QVERIFY(!f.showsText(u"没有找到“红楼梦”"_s));

        QVERIFY(f.server().comeBack());
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_VERIFY(f.showsText(u"已获取最新书目信息并写入缓存"_s));
        QVERIFY(!f.model().session()->keptAt().has_value());
        QVERIFY(!f.page().showsKeptResults());
        QVERIFY(!f.showsText(u"离线 · 3 小时前的结果"_s));
    }

    // The suggested books of a server that has gone are its last ones, marked as such.
    void keptRecommendationsAreMarked()
    {
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3 * 3600 + 60);
        WindowFixture f;
        WindowFixture::Options options;
        options.keepAnswers = true;
        options.clock = [later] { return later; };
        QVERIFY(f.start(options));
        QTRY_VERIFY(f.showsText(u"推荐图书"_s));
        QTRY_VERIFY(!f.model().recommendations()->loadingRecommendations());
        QVERIFY(!f.showsText(u"离线 · 3 小时前的结果"_s));
        const QList<Book> shown = f.model().recommendations()->recommendedBooks();

        f.server().goAway();
        f.model().recommendations()->loadRecommendations(false);
        QTRY_VERIFY(f.showsText(u"离线 · 3 小时前的结果"_s));
        QCOMPARE(f.model().recommendations()->recommendedBooks(), shown);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));

        QVERIFY(f.server().comeBack());
        f.model().recommendations()->loadRecommendations(false);
        QTRY_VERIFY(!f.showsText(u"离线 · 3 小时前的结果"_s));
        QVERIFY(!f.model().recommendations()->keptAt());
    }

    void filterEmpty()
    {
        WindowFixture f;
        QVERIFY(f.start());
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 3);

        f.model().session()->setPublisherFilter(u"南海出版公司"_s);
        f.model().session()->setYearFilter(u"2012"_s);
        QTRY_VERIFY(f.showsText(u"当前筛选条件下没有结果"_s));
        QVERIFY(f.showsText(u"显示 0 / 3 个版本"_s));
        QVERIFY(!f.showsText(u"余华 · 南海出版公司 · 1998-5"_s));
        f.screenshot(u"filter-empty"_s);
        QVERIFY2(f.unreachableTexts().isEmpty(), qPrintable(f.unreachableTexts().join(u" | ")));

        f.click(f.control(u"清除筛选"_s));
        QCOMPARE(f.model().session()->publisherFilter(), u"全部出版社"_s);
        QCOMPARE(f.model().session()->yearFilter(), u"全部年份"_s);
        QTRY_VERIFY(f.showsText(u"显示 3 / 3 个版本"_s));
        QVERIFY(!f.showsText(u"当前筛选条件下没有结果"_s));
    }

    // The sheet is shown while a book is open; Escape then belongs to it, not to the home button.
    void detailSheet()
    {
        WindowFixture f;
        QVERIFY(f.start());
        // Holdings answers stay out for the whole test: the sheet shows its progress.
        CannedReply slow = CannedReply::json(R"({"error":"超时"})", 504);
        slow.delay = std::chrono::milliseconds(20'000);
        f.server().on(u"/api/book_page"_s, slow);
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 3);
        QTRY_VERIFY(f.item(u"wideActionButton"_s));

        f.click(f.item(u"wideActionButton"_s));
        QTRY_VERIFY(f.model().check()->selected().has_value());
        QCOMPARE(f.model().check()->selected()->bookId, u"b0001"_s);
        QTRY_VERIFY(f.showsText(u"图书详情"_s));
        f.screenshot(u"detail-sheet"_s);

        QSignalSpy home(&f.model(), &AppModel::homeRequestChanged);
        f.key(Qt::Key_Escape);
        QTRY_VERIFY(!f.model().check()->selected().has_value());
        QTRY_VERIFY(!f.showsText(u"图书详情"_s));
        QCOMPARE(home.size(), 0);
        QCOMPARE(f.model().session()->title(), u"活着"_s);

        // Another book replaces the sheet; the same book keeps it.
        f.model().check()->openBook(f.model().session()->books().at(1));
        QTRY_VERIFY(f.showsText(u"图书详情"_s));
        QPointer<QQuickItem> sheet = f.item(u"detailSheetHost"_s);
        QVERIFY(sheet);
        f.model().check()->openBook(f.model().session()->books().at(1));
        QTest::qWait(50);
        QVERIFY(sheet);
        f.model().check()->openBook(f.model().session()->books().at(2));
        QTRY_VERIFY(!sheet);
        QTRY_VERIFY(f.item(u"detailSheetHost"_s));

        // A new search while the sheet is open closes it.
        f.model().session()->search();
        QVERIFY(!f.model().check()->selected().has_value());
        QTRY_VERIFY(!f.showsText(u"图书详情"_s));
    }

    void footerOffersANewerVersion_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("link");
        QTest::addRow("newer version") << QByteArray(
            "{\"version\":\"2.10.0\",\"download_url\":\"https://example.cn/lendwise\"}")
                                       << u"发现新版 2.10.0"_s;
        QTest::addRow("same version") << QByteArray(
            "{\"version\":\"2.1.0\",\"download_url\":\"https://example.cn/lendwise\"}")
                                      << QString();
        QTest::addRow("newer but no usable URL")
            << QByteArray("{\"version\":\"3.0\",\"download_url\":\"file:///tmp/x\"}") << QString();
    }

    void footerOffersANewerVersion()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, link);
        WindowFixture f;
        WindowFixture::Options options;
        options.appVersionAnswer = answer;
        QVERIFY(f.start(options));
        QTRY_VERIFY(!f.server().requestsTo(u"/api/app_version"_s).isEmpty());
        QVERIFY(waitForHome(f));
        if (link.isEmpty()) {
            QTest::qWait(100);
            QVERIFY(!f.item(u"updateLink"_s)->isVisible());
            QVERIFY(f.showsText(u"v2.1.0"_s));
        } else {
            QTRY_VERIFY(f.showsText(link));
            QVERIFY(f.item(u"updateLink"_s)->isVisible());
        }
    }

    // Escape closes the toolbar's library popover first; only the next one goes home.
    void escapeClosesThePopoverFirst()
    {
        WindowFixture f;
        QVERIFY(f.start());
        QTRY_COMPARE(f.model().libraries()->libraries().size(), 2);
        QTRY_VERIFY(f.control(f.model().libraries()->currentLibraryName()));
        f.click(f.control(f.model().libraries()->currentLibraryName()));
        QObject *popover = nullptr;
        QTRY_VERIFY((popover = f.window()->findChild<QObject *>(u"librarySelectorPopover"_s))
                    && popover->property("opened").toBool());
        QSignalSpy home(&f.model(), &AppModel::homeRequestChanged);
        f.key(Qt::Key_Escape);
        QTRY_VERIFY(!popover->property("visible").toBool());
        QCOMPARE(home.size(), 0);
        f.key(Qt::Key_Escape);
        QCOMPARE(home.size(), 1);
    }

    // The home page by keyboard alone: every control is a Tab stop in reading order with its
    // ring, arrows walk the card row, Return opens a card.
    void homeByKeyboard()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.recentQueries = {u"活着"_s, u"三体"_s};
        options.favoriteBooks = shelf(u"收藏"_s, 2);
        QVERIFY(f.start(options));
        QVERIFY(waitForHome(f));
        QTRY_COMPARE(f.model().libraries()->currentLibraryName(), u"国家图书馆"_s);
        QCOMPARE(f.window()->title(), u"Lendwise"_s);

        // The search field has the keyboard at launch; home is not offered on the home page.
        QVERIFY(f.focused() == f.item(u"searchField"_s));
        const QStringList stops = tabStops(f, 24);
        QVERIFY2(!stops.join(u"|"_s).contains(u"<"_s), qPrintable(stops.join(u" | "_s)));
        QVERIFY2(!stops.contains(u"返回首页"_s), qPrintable(stops.join(u" | "_s)));
        QVERIFY2(inOrder(stops,
                         {u"清空"_s, u"活着"_s, u"三体"_s, u"换一批"_s, u"推荐图书：三体，评分 9.4"_s,
                          u"推荐图书：百年孤独，评分 9.3"_s, u"我的收藏"_s, u"收藏书1"_s, u"收藏书2"_s,
                          u"GitHub 项目主页"_s, u"聚焦搜索"_s, u"当前图书馆：国家图书馆"_s, u"图书搜索框"_s}),
                 qPrintable(stops.join(u" | "_s)));
        // Focus far down the page scrolled it into view.
        QVERIFY(f.scrollY() > 0);

        tabUntil(f, [](QQuickItem *item) { return spokenName(item) == u"推荐图书：三体，评分 9.4"_s; });
        f.key(Qt::Key_Right);
        QCOMPARE(spokenName(f.focused()), u"推荐图书：百年孤独，评分 9.3"_s);
        f.key(Qt::Key_Left);
        QCOMPARE(spokenName(f.focused()), u"推荐图书：三体，评分 9.4"_s);
        f.key(Qt::Key_Return);
        QTRY_VERIFY(f.model().check()->selected().has_value());
        QCOMPARE(f.model().check()->selected()->title, u"三体"_s);
    }

    // Results by keyboard: Down walks the rows, Return opens one; in the sheet Tab goes round
    // its own controls only, and Ctrl+W hands focus back to the page.
    void resultsAndSheetByKeyboard()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.selectedCode = u"NLC"_s;
        QVERIFY(f.start(options));
        f.server().on(u"/api/book_page"_s, CannedReply::json(R"({"error":"暂不可用"})", 503));
        f.key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(f.searchField()->hasActiveFocus());
        f.type(u"huozhe"_s);
        f.model().session()->setTitle(u"活着"_s);
        f.key(Qt::Key_Return);
        QTRY_COMPARE(f.model().session()->books().size(), 3);

        tabUntil(f, [](QQuickItem *item) { return item && item->objectName() == u"resultRow"_s; });
        QVERIFY(WindowFixture::showsFocusRing(f.focused()));
        QQuickItem *first = f.focused();
        f.key(Qt::Key_Down);
        QVERIFY(f.focused() != first);
        QCOMPARE(f.focused()->objectName(), u"resultRow"_s);
        f.key(Qt::Key_Up);
        QCOMPARE(f.focused(), first);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Return);
        QTRY_VERIFY(f.model().check()->selected().has_value());
        QCOMPARE(f.model().check()->selected()->bookId, u"b0002"_s);
        QTRY_VERIFY(!f.model().check()->polling());

        QObject *sheet = nullptr;
        QTRY_VERIFY(f.item(u"detailSheetHost"_s));
        QTRY_VERIFY((sheet = f.item(u"detailSheetHost"_s)->findChild<QObject *>(u"bookDetailSheet"_s))
                    && sheet->property("opened").toBool());
        auto *sheetContent = sheet->property("contentItem").value<QQuickItem *>();
        QVERIFY(sheetContent);
        QStringList stops;
        for (int i = 0; i < 30; ++i) {
            f.key(Qt::Key_Tab);
            QVERIFY2(isInside(f.focused(), sheetContent), qPrintable(spokenName(f.focused())));
            stops << spokenName(f.focused());
        }
        for (const QString &expected : {u"收藏"_s, u"当前图书馆：国家图书馆"_s, u"重新查询"_s, u"返回首页"_s, u"关闭"_s,
                                        u"复制 ISBN"_s, u"重试"_s}) {
            QVERIFY2(stops.contains(expected), qPrintable(expected + u" not in "_s + stops.join(u" | "_s)));
        }
        // Round and round: the first stop comes back.
        QVERIFY(stops.count(stops.constFirst()) > 1);

        f.key(Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!f.model().check()->selected().has_value());
        QTRY_VERIFY(f.focused() && !isInside(f.focused(), sheetContent));
        QVERIFY(f.window()->isVisible());
        f.key(Qt::Key_Tab);
        QVERIFY(f.focused());
    }

    // The library popover by keyboard: the selector opens with Space, the list follows the
    // filter field with Up, Down and Return, and Ctrl+W closes the popover, not the window.
    void libraryPopoverByKeyboard()
    {
        WindowFixture f;
        QVERIFY(f.start());
        QTRY_COMPARE(f.model().libraries()->libraries().size(), 2);
        QTRY_VERIFY(!f.model().libraries()->currentLibraryName().isEmpty() && f.model().libraries()->currentLibraryName() != u"未选择"_s);
        tabUntil(f, [](QQuickItem *item) { return spokenName(item).startsWith(u"当前图书馆："_s); });
        f.key(Qt::Key_Space);
        QObject *popover = nullptr;
        QTRY_VERIFY((popover = f.window()->findChild<QObject *>(u"librarySelectorPopover"_s))
                    && popover->property("opened").toBool());
        QTRY_COMPARE(f.focused()->objectName(), u"librarySearchField"_s);

        // A filter narrows the list; Return takes its one match.
        QQuickItem *list = f.item(u"libraryList"_s);
        QVERIFY(list);
        QInputMethodEvent commit;
        commit.setCommitString(u"上海"_s);
        QGuiApplication::sendEvent(f.focused(), &commit);
        QTRY_COMPARE(list->property("count").toInt(), 1);
        f.key(Qt::Key_Return);
        QTRY_VERIFY(!popover->property("visible").toBool());
        QCOMPARE(f.model().libraries()->selectedCode().value_or(QString()), u"SHL"_s);

        // Down to the second row, Up back to the first, Down again: Return takes the second.
        f.key(Qt::Key_Space);
        QTRY_VERIFY(popover->property("opened").toBool());
        QTRY_COMPARE(f.focused()->objectName(), u"librarySearchField"_s);
        QTRY_COMPARE(list->property("count").toInt(), 2);
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        f.key(Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        f.key(Qt::Key_Up);
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        f.key(Qt::Key_Down);
        auto *current = list->property("currentItem").value<QQuickItem *>();
        QVERIFY(current);
        const QString chosen
            = current->property("main").value<QQuickItem *>()->objectName().mid(QStringLiteral("libraryRow_").size());
        QCOMPARE(chosen, u"NLC"_s);
        f.key(Qt::Key_Return);
        QTRY_VERIFY(!popover->property("visible").toBool());
        QCOMPARE(f.model().libraries()->selectedCode().value_or(QString()), u"NLC"_s);

        f.key(Qt::Key_Space);
        QTRY_VERIFY(popover->property("opened").toBool());
        f.key(Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!popover->property("visible").toBool());
        QVERIFY(f.window()->isVisible());
    }

    // Ctrl+F focuses the search like Ctrl+K; Ctrl+Q quits; Ctrl+W without a sheet or popover
    // closes the window.
    void windowShortcuts()
    {
        WindowFixture f;
        QVERIFY(f.start());
        QGuiApplication::setQuitOnLastWindowClosed(false);
        f.key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(f.searchField()->hasActiveFocus());
        QSignalSpy quit(&f.engine(), &QQmlEngine::quit);
        f.key(Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.size(), 1);
        f.key(Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!f.window()->isVisible());
    }

    // Every push button, link, text field, list item and heading has a name, in every state.
    void everyControlHasAName()
    {
        WindowFixture f;
        WindowFixture::Options options;
        options.recentQueries = {u"无此书"_s, u"三体"_s};
        options.favoriteBooks = shelf(u"收藏"_s, 2);
        QVERIFY(f.start(options));
        QVERIFY(waitForHome(f));
        QVERIFY2(f.namelessElements().isEmpty(), qPrintable(f.namelessElements().join(u" | "_s)));
        f.model().session()->setTitle(u"hz"_s);
        QTRY_COMPARE(f.model().session()->suggestions().size(), 3);
        QVERIFY2(f.namelessElements().isEmpty(), qPrintable(f.namelessElements().join(u" | "_s)));
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 0);
        QTRY_VERIFY(f.model().session()->hasSearched() && !f.model().session()->searching());
        QVERIFY2(f.namelessElements().isEmpty(), qPrintable(f.namelessElements().join(u" | "_s)));
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 3);
        QVERIFY2(f.namelessElements().isEmpty(), qPrintable(f.namelessElements().join(u" | "_s)));
        f.model().check()->openBook(f.model().session()->books().at(0));
        QTRY_VERIFY(f.showsText(u"图书详情"_s));
        QVERIFY2(f.namelessElements().isEmpty(), qPrintable(f.namelessElements().join(u" | "_s)));
        QVERIFY(f.accessibleTexts().contains(u"图书详情"_s));
    }

    void narrowWindow()
    {
        WindowFixture f;
        QVERIFY(f.start());
        // The narrowest window the minimum size allows (the window manager enforces it).
        f.window()->resize(760, 600);
        QTRY_COMPARE(f.window()->width(), 760);
        f.model().session()->setTitle(u"活着"_s);
        f.model().session()->search();
        QTRY_COMPARE(f.model().session()->books().size(), 3);
        QTRY_VERIFY(f.item(u"narrowActionButton"_s) && f.item(u"narrowActionButton"_s)->isVisible());
        // Only the button shown is built.
        QCOMPARE(f.item(u"wideActionButton"_s), nullptr);
        QCOMPARE(f.item(u"searchBox"_s)->width(), 680.0);
        f.screenshot(u"results-narrow"_s);
    }

    // Long texts wrap or elide inside their panels; the chips are as wide as their texts and the
    // no-results buttons share one height.
    void longTextsStayInTheirPanels()
    {
        const QString longQuery = u"一本书名非常非常长的图书用来检验没有结果时标题能否在面板之内换行显示而不把其他内容推出中心"_s;
        WindowFixture f;
        WindowFixture::Options options;
        options.recentQueries = {longQuery, u"三体"_s, u"Harry Potter and the Philosopher's Stone, illustrated edition"_s};
        QVERIFY(f.start(options));
        QVERIFY(waitForHome(f));
        f.window()->resize(760, 600);
        QTRY_COMPARE(f.window()->width(), 760);

        const auto inside = [](QQuickItem *child, QQuickItem *panel) {
            const QRectF area = child->mapRectToItem(panel, QRectF(0, 0, child->width(), child->height()));
            return area.left() >= -0.5 && area.right() <= panel->width() + 0.5;
        };
        QQuickItem *flow = f.item(u"recentFlow"_s);
        QTRY_VERIFY(f.control(u"三体"_s));
        QVERIFY2(f.control(u"三体"_s)->width() < 60, qPrintable(QString::number(f.control(u"三体"_s)->width())));
        QVERIFY(inside(f.control(longQuery), flow));

        f.model().session()->setTitle(longQuery);
        f.model().session()->search();
        QTRY_VERIFY(f.model().session()->hasSearched() && !f.model().session()->searching());
        QQuickItem *panel = f.item(u"emptySearchView"_s);
        QQuickItem *title = f.item(u"emptySearchTitle"_s);
        QTRY_VERIFY(title->isVisible());
        QVERIFY(title->property("lineCount").toInt() > 1);
        QVERIFY(inside(title, panel));

        QQuickItem *again = f.control(u"重新搜索"_s);
        QQuickItem *shortOffer = f.control(u"三体"_s);
        QQuickItem *longOffer = f.control(u"Harry Potter and the Philosopher's Stone, illustrated edition"_s);
        QVERIFY(again && shortOffer && longOffer);
        for (QQuickItem *button : {again, shortOffer, longOffer}) {
            QVERIFY(inside(button, panel));
            QCOMPARE(button->height(), again->height());
        }
        QVERIFY(shortOffer->width() < 70);
        f.screenshot(u"no-results-long-query"_s);
    }
};

QTEST_MAIN(TestSearchPage)
#include "test_search_page.moc"

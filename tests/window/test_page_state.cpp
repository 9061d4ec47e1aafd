/*
 * Checks the functions that derive what the page shows from plain values. Each test fills an
 * Inputs, a Book or a few arguments and compares the returned value, with no window or model
 * behind it. Most tests come in pairs: the `_data` method builds a table, and the method of the
 * same name runs once per row and reads the columns by name, so column names and types must agree
 * between the two. Fields a test leaves alone keep their defaults. The headline test also lays
 * text out with a real font, so it depends on font metrics.
 */
#include "window/page_state.h"

#include <QTest>
#include <QTextLayout>

using namespace Qt::StringLiterals;
using namespace PageState;

// These stand at file scope because the macro specialises a Qt template, which cannot be done
// inside another namespace.
Q_DECLARE_METATYPE(PageState::BelowSearchBox)
Q_DECLARE_METATYPE(PageState::SearchStateRow)
Q_DECLARE_METATYPE(PageState::ResultContent)

namespace {

// The id is built from the title, so books with different titles get different ids while the other
// fields stay the same. Rating and intro are left for the tests that need them.
Book book(const QString &title, const QString &pubdate = u"2012-8"_s)
{
    Book b;
    b.bookId = u"id-"_s + title;
    b.title = title;
    b.author = u"余华"_s;
    b.publisher = u"作家出版社"_s;
    b.pubdate = pubdate;
    b.isbn = u"9787506365437"_s;
    return b;
}

} // namespace

class TestPageState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heroTopPadding_data()
    {
        // Qt Test wants each streamed value to have exactly its column's type, hence the
        // `qsizetype(0)` casts in the rows.
        QTest::addColumn<qsizetype>("books");
        QTest::addColumn<qsizetype>("recommended");
        QTest::addColumn<qreal>("expected");
        QTest::addRow("nothing yet") << qsizetype(0) << qsizetype(0) << 118.0;
        // Either count alone is enough to bring the padding from 118 down to 64.
        QTest::addRow("first recommendation page") << qsizetype(0) << qsizetype(5) << 64.0;
        QTest::addRow("first results") << qsizetype(3) << qsizetype(0) << 64.0;
    }

    void heroTopPadding()
    {
        QFETCH(qsizetype, books);
        QFETCH(qsizetype, recommended);
        QFETCH(qreal, expected);
        Inputs in;
        in.bookCount = books;
        in.recommendedBookCount = recommended;
        // The qualification is needed: inside the class the test method of the same name hides the
        // function that the using-directive brings in.
        QCOMPARE(PageState::heroTopPadding(in), expected);
    }

    void searchBoxControls_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("canSearch");
        QTest::addColumn<bool>("clearButton");
        QTest::addRow("empty") << QString() << false << false << false;
        // The two controls read the title differently: the clear button appears for any text at
        // all, while searching needs something left after trimming.
        QTest::addRow("spaces only") << u"   "_s << false << false << true;
        QTest::addRow("tab and ideographic space") << u"\t\u3000"_s << false << false << true;
        QTest::addRow("a title") << u"活着"_s << false << true << true;
        // A running search blocks another one but leaves the clear button in place.
        QTest::addRow("a title while searching") << u"活着"_s << true << false << true;
        // Search trimming keeps line breaks, so a lone line break is something to search for.
        QTest::addRow("line break") << u"\n"_s << false << true << true;
    }

    void searchBoxControls()
    {
        QFETCH(QString, title);
        QFETCH(bool, searching);
        Inputs in;
        in.title = title;
        in.searching = searching;
        // QTEST compares with the named column of the current row, which is why `canSearch` and
        // `clearButton` are not fetched above.
        QTEST(canSearch(in), "canSearch");
        QTEST(showsClearButton(in), "clearButton");
    }

    void keptClauses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // U+2060 is the word joiner, an invisible character that forbids a line break between its
        // neighbours.
        const QString wj(QChar(0x2060));
        // Joiners go between neighbouring Chinese characters but not beside the comma, so the only
        // place left to break is after it. A line cannot start with that comma anyway, so none is
        // needed before it.
        QTest::addRow("two clauses") << u"一本书，附近"_s << u"一"_s + wj + u"本"_s + wj + u"书，附"_s + wj + u"近"_s;
        QTest::addRow("Latin breaks as it does") << u"A book: where"_s << u"A book: where"_s;
        QTest::addRow("mixed") << u"活着 hz"_s << u"活"_s + wj + u"着 hz"_s;
        // Each of these characters takes two QChars. The joiner must fall between the pairs, since
        // one inside a pair would destroy the character.
        QTest::addRow("beyond the BMP") << u"𠀀𠀁"_s << u"𠀀"_s + wj + u"𠀁"_s;
    }

    void keptClauses()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PageState::keptClauses(text), expected);
    }

    // The headline laid out as the hero lays it out at a doubled desktop text (its font at
    // 76 px, the column's 680 px): two lines, broken at the comma.
    void headlineBreaksAtTheComma_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        // Full-width characters are about as wide as the pixel size. All eleven need 11 × 76 = 836
        // px, more than 680, while the seven after the comma need 532 and fit on one line.
        QTest::addRow("26 px desktop text") << 76 << 680 << QStringList{u"一本书，"_s, u"附近哪里能借？"_s};
        // Here the whole headline needs 11 × 53 = 583 px against 500, and the second clause 371.
        QTest::addRow("18 px desktop text, narrow") << 53 << 500 << QStringList{u"一本书，"_s, u"附近哪里能借？"_s};
        // At 11 × 38 = 418 px the headline fits, so the joiners must not force a break.
        QTest::addRow("design size") << 38 << 680 << QStringList{u"一本书，附近哪里能借？"_s};
    }

    void headlineBreaksAtTheComma()
    {
        QFETCH(int, pixels);
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        const QString text = headline();
        // Qt substitutes another font when this family is not installed, and the line breaks then
        // follow the substitute's widths.
        QFont font(u"Noto Serif CJK SC"_s);
        font.setPixelSize(pixels);
        font.setBold(true);
        QTextLayout layout(text, font);
        QTextOption option(Qt::AlignHCenter);
        // This mode breaks at a permitted place if there is one and anywhere otherwise, so a
        // clause wider than the line would still be split in spite of its joiners.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList laidOut;
        // The width has to be set before the next line is created, because it decides where this
        // line ends and the next begins. An invalid line means the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Line positions count the joiners, so the piece is cut from the full text first and
            // the joiners are removed afterwards, to match the plain strings in the table.
            laidOut.append(text.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)));
        }
        layout.endLayout();
        QCOMPARE(laidOut, lines);
    }

    // The home button is not offered on the home page itself.
    void homeOffered_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<qsizetype>("books");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("searched");
        QTest::addColumn<bool>("offered");
        QTest::addRow("home") << QString() << qsizetype(0) << false << false << false;
        QTest::addRow("typing") << u"活"_s << qsizetype(0) << false << false << true;
        QTest::addRow("searching") << u"活着"_s << qsizetype(0) << true << false << true;
        QTest::addRow("results") << u"活着"_s << qsizetype(3) << false << true << true;
        QTest::addRow("no results") << u"无此书"_s << qsizetype(0) << false << true << true;
        // With an empty title the offer has to come from the search itself, so clearing the field
        // does not take away the way back.
        QTest::addRow("results with the field cleared") << QString() << qsizetype(3) << false << true << true;
    }

    void homeOffered()
    {
        QFETCH(QString, title);
        QFETCH(qsizetype, books);
        QFETCH(bool, searching);
        QFETCH(bool, searched);
        QFETCH(bool, offered);
        Inputs in;
        in.title = title;
        in.bookCount = books;
        in.searching = searching;
        in.hasSearched = searched;
        // Recommendations are present in every row, including "home", so they must not count as
        // having left the home page.
        in.recommendedBookCount = 5;
        QCOMPARE(offersHome(in), offered);
    }

    void belowSearchBox_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("suggestions");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<BelowSearchBox>("expected");
        const QStringList recent{u"活着"_s, u"三体"_s};
        QTest::addRow("suggestions win") << u"hz"_s << QStringList{u"活着"_s} << recent << BelowSearchBox::Suggestions;
        QTest::addRow("empty field shows the recent queries")
            << QString() << QStringList{} << recent << BelowSearchBox::RecentQueries;
        // A line break counts as blank here although `canSearch` accepts one, so the two functions
        // trim differently.
        QTest::addRow("spaces and line breaks count as empty")
            << u" \n"_s << QStringList{} << recent << BelowSearchBox::RecentQueries;
        // Recent queries belong to a blank field only; they do not fill in when typed text has no
        // suggestions.
        QTest::addRow("one character typed shows nothing")
            << u"活"_s << QStringList{} << recent << BelowSearchBox::Nothing;
        QTest::addRow("no recent queries") << QString() << QStringList{} << QStringList{} << BelowSearchBox::Nothing;
    }

    void belowSearchBox()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, suggestions);
        QFETCH(QStringList, recent);
        Inputs in;
        in.title = title;
        in.suggestions = suggestions;
        in.recentQueries = recent;
        QTEST(PageState::belowSearchBox(in), "expected");
    }

    void suggestionRows()
    {
        QCOMPARE(suggestionHint(1, 1), u"当前选中，按回车搜索"_s);
        QCOMPARE(suggestionHint(0, 1), u"点击搜索"_s);
        QCOMPARE(suggestionHint(0, -1), u"点击搜索"_s);
        QVERIFY(isHighlighted(2, 2));
        // Equal indexes are not enough: -1 means that no row is selected and must not match
        // itself.
        QVERIFY(!isHighlighted(-1, -1));

        const auto dividers = [](const QStringList &list) {
            QList<bool> result;
            for (int i = 0; i < list.size(); ++i)
                result.append(hasDividerAfter(list, i));
            return result;
        };
        // Each row but the last gets a divider, so five rows give four and a single row gives
        // none.
        QCOMPARE(dividers({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}), (QList<bool>{true, true, true, true, false}));
        QCOMPARE(dividers({u"a"_s}), (QList<bool>{false}));
        // The rule compares texts with the last one, so a repeat of the last text has none.
        QCOMPARE(dividers({u"a"_s, u"b"_s, u"a"_s}), (QList<bool>{false, true, false}));
    }

    // The skeleton waits for a search that outlasts its delay; the recommendation spinner does
    // not stand in for it meanwhile.
    void skeletonOnlyForASlowSearch()
    {
        Inputs in;
        in.searching = true;
        in.loadingRecommendations = true;
        QCOMPARE(searchStateRow(in), SearchStateRow::Nothing);
        // Only this flag differs between the two checks, so the delay alone brings the skeleton.
        in.searchOutlastedSkeletonDelay = true;
        QCOMPARE(searchStateRow(in), SearchStateRow::Skeleton);
    }

    // One table drives three functions. In its rows, books on the page always give Results and
    // hide the shelves. Without books, a running search shows recommendations if there are some
    // and otherwise nothing, and a finished one shows SearchFailed or NoResults. Shelves appear
    // when there are no results and a shelf has a book.
    void sections_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("loadingRecommendations");
        QTest::addColumn<bool>("hasSearched");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<qsizetype>("books");
        QTest::addColumn<qsizetype>("recommended");
        QTest::addColumn<qsizetype>("shelfBooks");
        QTest::addColumn<SearchStateRow>("stateRow");
        QTest::addColumn<ResultContent>("content");
        QTest::addColumn<bool>("shelves");

        QTest::addRow("launch, recommendations loading")
            << false << true << false << false << qsizetype(0) << qsizetype(0) << qsizetype(0)
            << SearchStateRow::RecommendationSpinner << ResultContent::Nothing << false;
        QTest::addRow("home") << false << false << false << false << qsizetype(0) << qsizetype(5) << qsizetype(2)
                              << SearchStateRow::Nothing << ResultContent::Recommendations << true;
        // `hasSearched` is already true with no books found, so the running search has to be
        // considered first or the page would say NoResults too early.
        QTest::addRow("first search keeps recommendations and shelves")
            << true << false << true << false << qsizetype(0) << qsizetype(5) << qsizetype(2) << SearchStateRow::Skeleton
            << ResultContent::Recommendations << true;
        QTest::addRow("skeleton wins over the recommendation spinner")
            << true << true << true << false << qsizetype(0) << qsizetype(0) << qsizetype(0) << SearchStateRow::Skeleton
            << ResultContent::Nothing << false;
        QTest::addRow("results hide recommendations and shelves")
            << false << true << true << false << qsizetype(3) << qsizetype(5) << qsizetype(2) << SearchStateRow::Nothing
            << ResultContent::Results << false;
        QTest::addRow("stale results refreshing show skeleton and results")
            << true << false << true << false << qsizetype(3) << qsizetype(5) << qsizetype(2) << SearchStateRow::Skeleton
            << ResultContent::Results << false;
        QTest::addRow("no results") << false << false << true << false << qsizetype(0) << qsizetype(5) << qsizetype(2)
                                    << SearchStateRow::Nothing << ResultContent::NoResults << true;
        // A failed search is never "not found", whatever the page showed before it.
        QTest::addRow("failed search") << false << false << true << true << qsizetype(0) << qsizetype(5)
                                       << qsizetype(2) << SearchStateRow::Nothing << ResultContent::SearchFailed
                                       << true;
        QTest::addRow("failed search before recommendations arrive")
            << false << true << true << true << qsizetype(0) << qsizetype(0) << qsizetype(0)
            << SearchStateRow::RecommendationSpinner << ResultContent::SearchFailed << false;
        // `searchFailed` is still true during the retry, yet the content is back to
        // recommendations because the skeleton is up.
        QTest::addRow("retry of a failed search holds its view until the skeleton")
            << true << false << true << true << qsizetype(0) << qsizetype(5) << qsizetype(0)
            << SearchStateRow::Skeleton << ResultContent::Recommendations << false;
        QTest::addRow("kept results of an unreachable server are results")
            << false << false << true << false << qsizetype(3) << qsizetype(5) << qsizetype(2)
            << SearchStateRow::Nothing << ResultContent::Results << false;
    }

    void sections()
    {
        QFETCH(bool, searching);
        QFETCH(bool, loadingRecommendations);
        QFETCH(bool, hasSearched);
        QFETCH(bool, failed);
        QFETCH(qsizetype, books);
        QFETCH(qsizetype, recommended);
        QFETCH(qsizetype, shelfBooks);
        Inputs in;
        in.searching = searching;
        // Set for every row, so each one that is searching expects the skeleton. The time before
        // the delay runs out is covered by `skeletonOnlyForASlowSearch`.
        in.searchOutlastedSkeletonDelay = true;
        in.loadingRecommendations = loadingRecommendations;
        in.hasSearched = hasSearched;
        in.searchFailed = failed;
        in.bookCount = books;
        // Equal counts stand for a result list with no filter hiding any book.
        in.filteredBookCount = books;
        in.recommendedBookCount = recommended;
        // The shelf column feeds recently viewed books only; favourites are covered in `shelves`.
        in.recentlyViewedBookCount = shelfBooks;
        QTEST(searchStateRow(in), "stateRow");
        QTEST(resultContent(in), "content");
        QTEST(showsShelves(in), "shelves");
    }

    // The error line says what the failed-search view does not say already.
    void errorLine_data()
    {
        QTest::addColumn<bool>("failedView");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("searchFailure");
        QTest::addColumn<bool>("shows");
        QTest::addRow("no error") << false << QString() << QString() << false;
        QTest::addRow("a check failed") << false << u"查询失败：超时"_s << QString() << true;
        // The error equals the search failure that the view already shows, so the line would
        // repeat it.
        QTest::addRow("the search failure, in its view") << true << u"搜索失败：检索服务暂不可用"_s
                                                         << u"搜索失败：检索服务暂不可用"_s << false;
        // Same view, but the texts differ, so the line is needed to report the newer error.
        QTest::addRow("a later failure beside the view")
            << true << u"图书馆列表加载失败：超时"_s << u"搜索失败：检索服务暂不可用"_s << true;
        QTest::addRow("an unreachable server beside kept results")
            << false << u"无法连接到服务器（连接被拒绝），请确认服务器已启动"_s << QString() << true;
    }
    void errorLine()
    {
        QFETCH(bool, failedView);
        QFETCH(QString, error);
        QFETCH(QString, searchFailure);
        Inputs in;
        in.hasSearched = true;
        in.searchFailed = failedView;
        // The failed-search view needs an empty result list, since books on the page are shown as
        // results instead.
        in.bookCount = failedView ? 0 : 3;
        // Tables hold plain strings, so a null QString stands for "no error" and becomes nullopt.
        // The test is for null, so an empty but non-null text would still count as an error.
        const auto optional = [](const QString &text) {
            return text.isNull() ? std::nullopt : std::optional<QString>(text);
        };
        QTEST(showsErrorLine(in, optional(error), optional(searchFailure)), "shows");
    }

    void shelves()
    {
        Inputs in;
        in.favoriteBookCount = 1;
        QVERIFY(showsShelves(in));
        // With no favourites and the recently viewed count at its default, both shelves are empty
        // and the whole area goes.
        in.favoriteBookCount = 0;
        QVERIFY(!showsShelves(in));

        QList<Book> six;
        for (int i = 0; i < 6; ++i)
            six.append(book(QString::number(i)));
        // Six books titled 0 to 5 go in; the first five come out in order and book 5 is dropped.
        const QList<Book> shown = shelfBooks(six);
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.constFirst().title, u"0"_s);
        QCOMPARE(shown.constLast().title, u"4"_s);

        QCOMPARE(shelfAccessibleValue(true), u"已展开"_s);
        QCOMPARE(shelfAccessibleValue(false), u"已折叠"_s);
    }

    void resultTexts()
    {
        QCOMPARE(countLine(0, 3), u"显示 0 / 3 个版本"_s);
        QCOMPARE(countLine(12, 120), u"显示 12 / 120 个版本"_s);

        QCOMPARE(byline(book(u"活着"_s)), u"余华 · 作家出版社 · 2012-8"_s);
        // A missing date becomes a dash, so the byline keeps its three parts.
        QCOMPARE(byline(book(u"活着"_s, QString())), u"余华 · 作家出版社 · —"_s);
        QCOMPARE(isbnLine(book(u"活着"_s)), u"ISBN 9787506365437"_s);

        QCOMPARE(resultRowHint(u"国家图书馆"_s), u"打开详情并查询 国家图书馆 馆藏"_s);
        // The placeholder for no chosen library is inserted like any other name, with no special
        // wording.
        QCOMPARE(resultRowHint(u"未选择"_s), u"打开详情并查询 未选择 馆藏"_s);
        QCOMPARE(actionButtonName(u"未选择"_s), u"查询馆藏 未选择"_s);

        QCOMPARE(emptySearchTitle(u"活着"_s), u"没有找到“活着”"_s);
        // The query itself is left out first and then at most three titles are kept: q goes, a, b
        // and c stay, d is cut.
        QCOMPARE(emptySearchOffers(u"q"_s, {u"q"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s}),
                 (QStringList{u"a"_s, u"b"_s, u"c"_s}));
        QCOMPARE(emptySearchOffers(u"q"_s, {u"a"_s}), QStringList{u"a"_s});
    }

    void introLine_data()
    {
        QTest::addColumn<std::optional<QString>>("intro");
        QTest::addColumn<QString>("expected");
        QTest::addRow("absent") << std::optional<QString>() << QString();
        QTest::addRow("white space only") << std::optional<QString>(u" \n\t "_s) << QString();
        QTest::addRow("trimmed at both ends")
            << std::optional<QString>(u"\n 人是为活着本身而活着的。 \n"_s) << u"人是为活着本身而活着的。"_s;
    }

    // The accessible name is checked by counting its full-width commas, two without an intro and
    // three with one. Intro texts in the table must therefore contain none of their own.
    void introLine()
    {
        QFETCH(std::optional<QString>, intro);
        Book b = book(u"活着"_s);
        b.intro = intro;
        QTEST(PageState::introLine(b), "expected");
        // The screen reader hears the intro only when it is shown.
        QCOMPARE(resultRowAccessibleName(b).count(u'，'), PageState::introLine(b).isEmpty() ? 2 : 3);
    }

    // Keyboard focus scrolls the page just enough to show the focused control, with a margin.
    void revealOffset_data()
    {
        QTest::addColumn<qreal>("top");
        QTest::addColumn<qreal>("bottom");
        QTest::addColumn<qreal>("contentY");
        QTest::addColumn<qreal>("expected");
        // A view 600 high over content 2000 high; margin 16.
        QTest::addRow("already in view") << 100.0 << 200.0 << 0.0 << 0.0;
        // The bottom edge plus margin must meet the view's lower edge: 950 + 16 - 600 = 366.
        QTest::addRow("below: its bottom edge comes up") << 900.0 << 950.0 << 0.0 << 366.0;
        // The top edge less the margin becomes the new offset: 100 - 16 = 84.
        QTest::addRow("above: its top edge comes down") << 100.0 << 150.0 << 500.0 << 84.0;
        // The sum gives 1995 + 16 - 600 = 1411, which is capped at the last possible offset, 2000
        // - 600 = 1400.
        QTest::addRow("near the end: no further than the content") << 1980.0 << 1995.0 << 0.0 << 1400.0;
        // 5 - 16 = -11 is raised to 0.
        QTest::addRow("near the start: not above the top") << 5.0 << 40.0 << 300.0 << 0.0;
        // The control is 800 high and cannot fit in 600. Aligning its bottom would give 916 and
        // hide its start, so the top wins: 700 - 16 = 684.
        QTest::addRow("taller than the view: its top") << 700.0 << 1500.0 << 0.0 << 684.0;
    }

    void revealOffset()
    {
        QFETCH(qreal, top);
        QFETCH(qreal, bottom);
        QFETCH(qreal, contentY);
        QFETCH(qreal, expected);
        QCOMPARE(PageState::revealOffset(top, bottom, contentY, 600, 2000), expected);
    }

    void actionButtonVariant()
    {
        // The list at the default window (824 wide) and at the narrowest one (704).
        QVERIFY(usesWideActionButton(824));
        QVERIFY(!usesWideActionButton(704));
    }

    void recommendationCard_data()
    {
        QTest::addColumn<std::optional<double>>("rating");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("ratingText");
        QTest::addRow("rating 9") << std::optional<double>(9) << u"推荐图书：活着，评分 9.0"_s << u"9.0"_s;
        // Ratings are shown with one decimal, so 8.96 becomes 9.0.
        QTest::addRow("rating 8.96 rounds") << std::optional<double>(8.96) << u"推荐图书：活着，评分 9.0"_s << u"9.0"_s;
        // A zero rating is treated like a missing one: the visible text is empty, while the spoken
        // label still says 0.0.
        QTest::addRow("rating 0") << std::optional<double>(0) << u"推荐图书：活着，评分 0.0"_s << QString();
        QTest::addRow("no rating") << std::optional<double>() << u"推荐图书：活着，评分 0.0"_s << QString();
    }

    void recommendationCard()
    {
        QFETCH(std::optional<double>, rating);
        Book b = book(u"活着"_s);
        b.rating = rating;
        QTEST(cardAccessibleLabel(b), "label");
        QTEST(ratingText(b), "ratingText");
        QCOMPARE(cardHelp(b), u"查看 活着 在当前图书馆的馆藏"_s);
    }

    void updateLink_data()
    {
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<bool>("shown");
        QTest::addRow("https") << u"https://example.cn/lendwise-2.2.0.dmg"_s << true;
        QTest::addRow("http") << u"http://example.cn/download"_s << true;
        // This parses as a relative address without a scheme, so parsing alone cannot decide
        // whether to offer the link.
        QTest::addRow("not a URL") << u"下载"_s << false;
        QTest::addRow("empty") << QString() << false;
        // This row and the next are well-formed addresses, refused because their scheme is neither
        // http nor https.
        QTest::addRow("local file") << u"file:///etc/passwd"_s << false;
        QTest::addRow("script") << u"javascript:alert(1)"_s << false;
    }

    void updateLink()
    {
        QFETCH(QString, downloadUrl);
        QFETCH(bool, shown);
        AppVersionResponse offer;
        offer.version = u"2.2.0"_s;
        offer.downloadUrl = downloadUrl;
        const std::optional<QUrl> url = updateUrl(offer);
        QCOMPARE(url.has_value(), shown);
        if (shown)
            QCOMPARE(*url, QUrl(downloadUrl));
        // The text depends on the version only and is the same when the address is refused, so it
        // does not tell whether there is a link to open.
        QCOMPARE(updateLinkText(offer), u"发现新版 2.2.0"_s);
        QVERIFY(!updateUrl(std::nullopt));
    }
};

// The test class is defined in a .cpp file, so the code moc generates for it has to be included at
// the end of that same file.
QTEST_MAIN(TestPageState)
#include "test_page_state.moc"

/*
 * Turns plain input values and book records into what the search page shows: which section is
 * visible, the texts, and a few layout numbers. The functions keep no state between calls; apart
 * from their arguments, only the installed translations affect the result. Where several sections
 * could apply, the tests run in priority order and the first match wins, so reordering them
 * changes the page. Some rules build on others, so a change to the result section also affects the
 * error line, and a change to a row's text also affects its spoken name.
 */
#include "window/page_state.h"

#include "model/text_rules.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PageState {

QString plainHeadline()
{
    // The context is the view's, where the text was first translated.
    return QCoreApplication::translate("SearchHero", "一本书，附近哪里能借？");
}

QString headline()
{
    return keptClauses(plainHeadline());
}

QString keptClauses(const QString &text)
{
    // Punctuation such as "，" belongs to the Common script, not to these three, so it gets no
    // joiner on either side and the line can still break there.
    const auto ideographic = [](char32_t c) {
        const QChar::Script script = QChar::script(c);
        return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
    };
    QString out;
    // At most one joiner per character, so twice the length is enough.
    out.reserve(text.size() * 2);
    char32_t previous = 0;
    // Walks code points, not UTF-16 units, so a rare character stored as a surrogate pair is
    // classified whole and never split by a joiner.
    for (const char32_t c : text.toUcs4()) {
        if (previous && ideographic(previous) && ideographic(c))
            out.append(QChar(0x2060));
        out.append(QString::fromUcs4(&c, 1));
        previous = c;
    }
    return out;
}

qreal heroTopPadding(const Inputs &in)
{
    // Recommendations count even while a search has replaced them on the page; an empty result
    // without any keeps the tall 118.
    return in.bookCount > 0 || in.recommendedBookCount > 0 ? 64 : 118;
}

bool canSearch(const Inputs &in)
{
    // Tests the trimmed text, while the clear button tests the raw one: a title that trims to
    // nothing can be cleared but not searched.
    return !TextRules::trimForSearch(in.title).isEmpty() && !in.searching;
}

bool showsClearButton(const Inputs &in)
{
    return !in.title.isEmpty();
}

BelowSearchBox belowSearchBox(const Inputs &in)
{
    if (!in.suggestions.isEmpty())
        return BelowSearchBox::Suggestions;
    // Recent queries appear only before anything is typed; a typed title without suggestions
    // leaves the space empty.
    if (TextRules::trimForSuggestions(in.title).isEmpty() && !in.recentQueries.isEmpty())
        return BelowSearchBox::RecentQueries;
    return BelowSearchBox::Nothing;
}

bool isHighlighted(int position, int selectedIndex)
{
    // With nothing selected the index is -1; the lower bound keeps a position of -1 from matching
    // it.
    return position >= 0 && position == selectedIndex;
}

QString suggestionHint(int position, int selectedIndex)
{
    return isHighlighted(position, selectedIndex) ? QCoreApplication::translate("PageState", "当前选中，按回车搜索")
                                                  : QCoreApplication::translate("PageState", "点击搜索");
}

bool hasDividerAfter(const QStringList &suggestions, int position)
{
    // Also turns away an empty list, on which constLast() must not be called.
    if (position < 0 || position >= suggestions.size())
        return false;
    return suggestions.at(position) != suggestions.constLast();
}

SearchStateRow searchStateRow(const Inputs &in)
{
    // A running search decides alone: even before the skeleton is due, the recommendation spinner
    // stays hidden.
    if (in.searching)
        return in.searchOutlastedSkeletonDelay ? SearchStateRow::Skeleton : SearchStateRow::Nothing;
    if (in.loadingRecommendations && in.bookCount == 0)
        return SearchStateRow::RecommendationSpinner;
    return SearchStateRow::Nothing;
}

ResultContent resultContent(const Inputs &in)
{
    // Books come first, so they stay up during a new search or after a failed one. The count is
    // the unfiltered one: a filter that hides every row still gives Results.
    if (in.bookCount > 0)
        return ResultContent::Results;
    if (in.hasSearched && !in.searching)
        return in.searchFailed ? ResultContent::SearchFailed : ResultContent::NoResults;
    if (in.recommendedBookCount > 0)
        return ResultContent::Recommendations;
    return ResultContent::Nothing;
}

bool offersHome(const Inputs &in)
{
    return !in.title.isEmpty() || in.bookCount > 0 || in.hasSearched || in.searching;
}

bool showsErrorLine(const Inputs &in, const std::optional<QString> &error, const std::optional<QString> &searchFailure)
{
    if (!error)
        return false;
    // Both conditions are needed: the same message still appears here when books occupy the result
    // section, because the failure view is then absent.
    return !(resultContent(in) == ResultContent::SearchFailed && error == searchFailure);
}

QString countLine(qsizetype filtered, qsizetype total)
{
    // translate() fills %n from the total, then arg() fills %1: 3 of 12 gives "显示 3 / 12 个版本".
    return QCoreApplication::translate("PageState", "显示 %1 / %n 个版本", nullptr, int(total)).arg(filtered);
}

QString emptySearchTitle(const QString &query)
{
    return QCoreApplication::translate("PageState", "没有找到“%1”").arg(query);
}

QStringList emptySearchOffers(const QString &query, const QStringList &recent)
{
    QStringList offers;
    for (const QString &text : recent) {
        // Skipped before counting, so the query that just failed to match doesn't use up one of
        // the three places.
        if (text == query)
            continue;
        offers.append(text);
        if (offers.size() == 3)
            break;
    }
    return offers;
}

QString byline(const Book &book)
{
    const QString date = book.pubdate.isEmpty() ? u"—"_s : book.pubdate;
    return book.author + u" · "_s + book.publisher + u" · "_s + date;
}

QString isbnLine(const Book &book)
{
    return u"ISBN "_s + book.isbn;
}

QString introLine(const Book &book)
{
    if (!book.intro)
        return {};
    return TextRules::trimForSuggestions(*book.intro);
}

QString resultRowHint(const QString &libraryName)
{
    return QCoreApplication::translate("PageState", "打开详情并查询 %1 馆藏").arg(libraryName);
}

QString resultRowAccessibleName(const Book &book)
{
    // Reuses the visible lines, so the spoken row follows any change to them; an empty intro is
    // left out to avoid a trailing separator.
    QStringList parts{book.title, byline(book), isbnLine(book)};
    const QString intro = introLine(book);
    if (!intro.isEmpty())
        parts.append(intro);
    return parts.join(QCoreApplication::translate("PageState", "，", "between the parts of a spoken line"));
}

QString actionButtonName(const QString &libraryName)
{
    return QCoreApplication::translate("PageState", "查询馆藏 %1").arg(libraryName);
}

qreal revealOffset(qreal top, qreal bottom, qreal contentY, qreal viewHeight, qreal contentHeight, qreal margin)
{
    // Content shorter than the view gives 0, which also keeps the clamp's upper bound from falling
    // below its lower one.
    const qreal maxY = std::max<qreal>(0, contentHeight - viewHeight);
    qreal y = contentY;
    // A span taller than the view shows its top.
    if (bottom + margin > y + viewHeight)
        y = bottom + margin - viewHeight;
    // Runs second, against the y already moved, so the top wins. For a span of 100 to 700 in a
    // view of 400 with margin 16, y first becomes 316, then 84.
    if (top - margin < y)
        y = top - margin;
    // The margin can push past either end: a span starting at 0 asks for -16 and gets 0.
    return std::clamp<qreal>(y, 0, maxY);
}

bool usesWideActionButton(qreal rowWidth)
{
    // Cover 80, three gaps of 18, the spacer's 12 and the wide button's 116 around a text
    // column that should keep 480 for a two-line title and intro.
    constexpr qreal fixedParts = 80 + 3 * 18 + 12 + 116;
    constexpr qreal minimumTextColumn = 480;
    // The fixed parts add up to 262, so the wide button starts at a row width of 742.
    return rowWidth - fixedParts >= minimumTextColumn;
}

QString cardHelp(const Book &book)
{
    return QCoreApplication::translate("PageState", "查看 %1 在当前图书馆的馆藏").arg(book.title);
}

QString cardAccessibleLabel(const Book &book)
{
    // Both values go into one arg() call, so a title that itself contains "%2" isn't filled in. A
    // missing rating is read as 0.0, though ratingText() leaves it blank.
    return QCoreApplication::translate("PageState", "推荐图书：%1，评分 %2")
        .arg(book.title, QString::number(book.rating.value_or(0), 'f', 1));
}

QString ratingText(const Book &book)
{
    if (!book.rating || *book.rating <= 0)
        return {};
    return QString::number(*book.rating, 'f', 1);
}

bool showsShelves(const Inputs &in)
{
    // Any search result hides the shelves, even when the filter leaves no row.
    return in.bookCount == 0 && (in.favoriteBookCount > 0 || in.recentlyViewedBookCount > 0);
}

QList<Book> shelfBooks(const QList<Book> &books)
{
    // mid() stops at the end of a shorter list, so no length check is needed.
    return books.mid(0, kShelfLength);
}

QString shelfAccessibleValue(bool expanded)
{
    return expanded ? QCoreApplication::translate("PageState", "已展开")
                    : QCoreApplication::translate("PageState", "已折叠");
}

std::optional<QUrl> updateUrl(const std::optional<AppVersionResponse> &offer)
{
    if (!offer)
        return std::nullopt;
    // Strict mode makes a malformed address invalid instead of repairing it. The host test below
    // also drops relative paths, which can be valid URLs.
    const QUrl url(offer->downloadUrl, QUrl::StrictMode);
    // Only web addresses go to the browser: the offer comes from the network.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https"_s && scheme != u"http"_s)
        return std::nullopt;
    return url;
}

QString updateLinkText(const AppVersionResponse &offer)
{
    return QCoreApplication::translate("PageState", "发现新版 %1").arg(offer.version);
}

} // namespace PageState

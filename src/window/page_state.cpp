#include "window/page_state.h"

#include "model/text_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PageState {

qreal heroTopPadding(const Inputs &in)
{
    return in.bookCount > 0 || in.recommendedBookCount > 0 ? 64 : 118;
}

bool canSearch(const Inputs &in)
{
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
    if (TextRules::trimForSuggestions(in.title).isEmpty() && !in.recentQueries.isEmpty())
        return BelowSearchBox::RecentQueries;
    return BelowSearchBox::Nothing;
}

bool isHighlighted(int position, int selectedIndex)
{
    return position >= 0 && position == selectedIndex;
}

QString suggestionHint(int position, int selectedIndex)
{
    return isHighlighted(position, selectedIndex) ? u"当前选中，按回车搜索"_s : u"点击搜索"_s;
}

bool hasDividerAfter(const QStringList &suggestions, int position)
{
    if (position < 0 || position >= suggestions.size())
        return false;
    return suggestions.at(position) != suggestions.constLast();
}

SearchStateRow searchStateRow(const Inputs &in)
{
    if (in.searching)
        return in.searchOutlastedSkeletonDelay ? SearchStateRow::Skeleton : SearchStateRow::Nothing;
    if (in.loadingRecommendations && in.bookCount == 0)
        return SearchStateRow::RecommendationSpinner;
    return SearchStateRow::Nothing;
}

ResultContent resultContent(const Inputs &in)
{
    if (in.bookCount > 0)
        return ResultContent::Results;
    if (in.hasSearched && !in.searching)
        return in.searchFailed ? ResultContent::SearchFailed : ResultContent::NoResults;
    if (in.recommendedBookCount > 0)
        return ResultContent::Recommendations;
    return ResultContent::Nothing;
}

bool showsErrorLine(const Inputs &in, const std::optional<QString> &error, const std::optional<QString> &searchFailure)
{
    if (!error)
        return false;
    return !(resultContent(in) == ResultContent::SearchFailed && error == searchFailure);
}

QString countLine(qsizetype filtered, qsizetype total)
{
    return u"显示 "_s + QString::number(filtered) + u" / "_s + QString::number(total) + u" 个版本"_s;
}

QString emptySearchTitle(const QString &query)
{
    return u"没有找到“"_s + query + u"”"_s;
}

QStringList emptySearchOffers(const QString &query, const QStringList &recent)
{
    QStringList offers;
    for (const QString &text : recent) {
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
    return u"打开详情并查询 "_s + libraryName + u" 馆藏"_s;
}

QString resultRowAccessibleName(const Book &book)
{
    QStringList parts{book.title, byline(book), isbnLine(book)};
    const QString intro = introLine(book);
    if (!intro.isEmpty())
        parts.append(intro);
    return parts.join(u"，"_s);
}

QString actionButtonName(const QString &libraryName)
{
    return u"查询馆藏 "_s + libraryName;
}

qreal revealOffset(qreal top, qreal bottom, qreal contentY, qreal viewHeight, qreal contentHeight, qreal margin)
{
    const qreal maxY = std::max<qreal>(0, contentHeight - viewHeight);
    qreal y = contentY;
    // A span taller than the view shows its top.
    if (bottom + margin > y + viewHeight)
        y = bottom + margin - viewHeight;
    if (top - margin < y)
        y = top - margin;
    return std::clamp<qreal>(y, 0, maxY);
}

bool usesWideActionButton(qreal rowWidth)
{
    // Cover 80, three gaps of 18, the spacer's 12 and the wide button's 116 around a text
    // column that should keep 480 for a two-line title and intro.
    constexpr qreal fixedParts = 80 + 3 * 18 + 12 + 116;
    constexpr qreal minimumTextColumn = 480;
    return rowWidth - fixedParts >= minimumTextColumn;
}

QString cardHelp(const Book &book)
{
    return u"查看 "_s + book.title + u" 在当前图书馆的馆藏"_s;
}

QString cardAccessibleLabel(const Book &book)
{
    return u"推荐图书："_s + book.title + u"，评分 "_s + QString::number(book.rating.value_or(0), 'f', 1);
}

QString ratingText(const Book &book)
{
    if (!book.rating || *book.rating <= 0)
        return {};
    return QString::number(*book.rating, 'f', 1);
}

bool showsShelves(const Inputs &in)
{
    return in.bookCount == 0 && (in.favoriteBookCount > 0 || in.recentlyViewedBookCount > 0);
}

QList<Book> shelfBooks(const QList<Book> &books)
{
    return books.mid(0, kShelfLength);
}

QString shelfAccessibleValue(bool expanded)
{
    return expanded ? u"已展开"_s : u"已折叠"_s;
}

std::optional<QUrl> updateUrl(const std::optional<AppVersionResponse> &offer)
{
    if (!offer)
        return std::nullopt;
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
    return u"发现新版 "_s + offer.version;
}

} // namespace PageState

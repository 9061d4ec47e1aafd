#pragma once

#include "records/records.h"
#include "server/backend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Everything the search page derives from the model's fields, as pure functions over plain
// values, so that each rule is tested without a window.
namespace PageState {

Q_NAMESPACE

// What sits under the search box.
enum class BelowSearchBox { Nothing, Suggestions, RecentQueries };
Q_ENUM_NS(BelowSearchBox)

// The first row of the search state section.
enum class SearchStateRow { Nothing, Skeleton, RecommendationSpinner };
Q_ENUM_NS(SearchStateRow)

// The one thing the result list section shows.
// A failed search has its own view: nothing on it says that the book does not exist.
enum class ResultContent { Nothing, Results, NoResults, SearchFailed, Recommendations };
Q_ENUM_NS(ResultContent)

// The model fields the page reads, as plain values.
struct Inputs
{
    QString title;
    QStringList suggestions;
    QStringList recentQueries;
    qsizetype bookCount = 0;
    qsizetype filteredBookCount = 0;
    qsizetype recommendedBookCount = 0;
    qsizetype favoriteBookCount = 0;
    qsizetype recentlyViewedBookCount = 0;
    bool searching = false;
    bool searchOutlastedSkeletonDelay = false;
    bool loadingRecommendations = false;
    bool hasSearched = false;
    bool searchFailed = false;
    QString lastSearchQuery;
};

// Search hero.
qreal heroTopPadding(const Inputs &in);
// The headline, its clauses held together (see keptClauses): at a large text it breaks at the
// comma, "一本书，" / "附近哪里能借？", not inside a clause.
QString headline();
// The headline as written, for where it fits on one line. The word joiners are in no CJK face:
// each one brings in a fallback face, its glyphs and, under OpenGL, their shader variants.
QString plainHeadline();
// `text` with a word joiner between every two Chinese (or Japanese) characters in a row, so
// that a line breaks only at punctuation or a space; other scripts break as they do.
QString keptClauses(const QString &text);
bool canSearch(const Inputs &in);
bool showsClearButton(const Inputs &in);
// The toolbar's home button, offered only where there is something to go home from: a query,
// a search running or done, results.
bool offersHome(const Inputs &in);
BelowSearchBox belowSearchBox(const Inputs &in);

// Suggestion rows: the highlight, the hint, and the divider after every row whose text differs
// from the last one's.
bool isHighlighted(int position, int selectedIndex);
QString suggestionHint(int position, int selectedIndex);
bool hasDividerAfter(const QStringList &suggestions, int position);

// Search state and result list.
SearchStateRow searchStateRow(const Inputs &in);
ResultContent resultContent(const Inputs &in);
QString countLine(qsizetype filtered, qsizetype total);
// The window's error line, unless it says what the failed-search view says already.
bool showsErrorLine(const Inputs &in, const std::optional<QString> &error, const std::optional<QString> &searchFailure);

// No-results view.
QString emptySearchTitle(const QString &query);
QStringList emptySearchOffers(const QString &query, const QStringList &recent);

// Result rows.
QString byline(const Book &book);
QString isbnLine(const Book &book);
QString introLine(const Book &book); // empty when there is nothing to show
QString resultRowHint(const QString &libraryName);
// The row is one element for a screen reader: its texts in reading order.
QString resultRowAccessibleName(const Book &book);
// Accessible name of the row's action button (wide or symbol-only alike).
QString actionButtonName(const QString &libraryName);
// Wide "查询馆藏" button while the texts keep enough room next to it, else the symbol only.
bool usesWideActionButton(qreal rowWidth);

// Keyboard focus: the scroll position that brings the span [top, bottom] (content
// coordinates) into a view of `viewHeight` over content `contentHeight` high, moving as little
// as it can and keeping `margin` around the span; `contentY` when it is already in view.
qreal revealOffset(qreal top, qreal bottom, qreal contentY, qreal viewHeight, qreal contentHeight, qreal margin = 16);

// Recommendation cards.
QString cardHelp(const Book &book);
QString cardAccessibleLabel(const Book &book);
QString ratingText(const Book &book); // empty when no star line is shown

// Shelves.
bool showsShelves(const Inputs &in);
inline constexpr qsizetype kShelfLength = 5;
QList<Book> shelfBooks(const QList<Book> &books);
QString shelfAccessibleValue(bool expanded);

// Footer: the update link, only for an offer whose download URL can be opened in a browser.
std::optional<QUrl> updateUrl(const std::optional<AppVersionResponse> &offer);
QString updateLinkText(const AppVersionResponse &offer);

} // namespace PageState

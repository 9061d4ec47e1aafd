#include "window/page_presenter.h"

#include "model/app_model.h"

using namespace Qt::StringLiterals;

PagePresenter::PagePresenter(AppModel *model, WindowOptions options, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
{
    // Every field the page derives from; one notification keeps the bindings simple.
    const auto signalsRead = {
        &AppModel::titleChanged,
        &AppModel::booksChanged,
        &AppModel::recommendedBooksChanged,
        &AppModel::suggestionsChanged,
        &AppModel::recentQueriesChanged,
        &AppModel::favoriteBooksChanged,
        &AppModel::recentlyViewedBooksChanged,
        &AppModel::searchSourceMessageChanged,
        &AppModel::lastSearchQueryChanged,
        &AppModel::hasSearchedChanged,
        &AppModel::updateAvailableChanged,
        &AppModel::selectedChanged,
        &AppModel::searchingChanged,
        &AppModel::loadingRecommendationsChanged,
        &AppModel::errorMessageChanged,
        &AppModel::favoriteShelfExpandedChanged,
        &AppModel::recentShelfExpandedChanged,
        &AppModel::filtersChanged,
        &AppModel::publisherFilterChanged,
        &AppModel::yearFilterChanged,
        &AppModel::currentLibraryNameChanged,
    };
    for (const auto signal : signalsRead)
        connect(model, signal, this, &PagePresenter::changed);

    m_skeletonTimer.setSingleShot(true);
    m_skeletonTimer.setTimerType(Qt::PreciseTimer);
    m_skeletonTimer.setInterval(m_options.timing.skeletonDelay);
    connect(&m_skeletonTimer, &QTimer::timeout, this, [this] {
        m_skeletonDue = true;
        Q_EMIT changed();
    });
    connect(model, &AppModel::searchingChanged, this, &PagePresenter::searchingChanged);
    searchingChanged();
}

void PagePresenter::searchingChanged()
{
    m_skeletonDue = false;
    if (m_model && m_model->searching())
        m_skeletonTimer.start();
    else
        m_skeletonTimer.stop();
}

PageState::Inputs PagePresenter::inputs() const
{
    PageState::Inputs in;
    if (!m_model)
        return in;
    in.title = m_model->title();
    in.suggestions = m_model->suggestions();
    in.recentQueries = m_model->recentQueries();
    in.bookCount = m_model->books().size();
    in.filteredBookCount = m_model->filteredBooks().size();
    in.recommendedBookCount = m_model->recommendedBooks().size();
    in.favoriteBookCount = m_model->favoriteBooks().size();
    in.recentlyViewedBookCount = m_model->recentlyViewedBooks().size();
    in.searching = m_model->searching();
    in.searchOutlastedSkeletonDelay = m_skeletonDue;
    in.loadingRecommendations = m_model->loadingRecommendations();
    in.hasSearched = m_model->hasSearched();
    in.lastSearchQuery = m_model->lastSearchQuery();
    return in;
}

qreal PagePresenter::heroTopPadding() const
{
    return PageState::heroTopPadding(inputs());
}
bool PagePresenter::canSearch() const
{
    return PageState::canSearch(inputs());
}
bool PagePresenter::showsClearButton() const
{
    return PageState::showsClearButton(inputs());
}

bool PagePresenter::showsSuggestions() const
{
    return PageState::belowSearchBox(inputs()) == PageState::BelowSearchBox::Suggestions;
}

bool PagePresenter::showsRecentQueries() const
{
    return PageState::belowSearchBox(inputs()) == PageState::BelowSearchBox::RecentQueries;
}

bool PagePresenter::showsSkeleton() const
{
    return PageState::searchStateRow(inputs()) == PageState::SearchStateRow::Skeleton;
}

bool PagePresenter::showsRecommendationSpinner() const
{
    return PageState::searchStateRow(inputs()) == PageState::SearchStateRow::RecommendationSpinner;
}

bool PagePresenter::showsErrorLine() const
{
    return m_model && m_model->errorMessage().has_value();
}

bool PagePresenter::showsResults() const
{
    return PageState::resultContent(inputs()) == PageState::ResultContent::Results;
}

bool PagePresenter::showsNoResults() const
{
    return PageState::resultContent(inputs()) == PageState::ResultContent::NoResults;
}

bool PagePresenter::showsRecommendations() const
{
    return PageState::resultContent(inputs()) == PageState::ResultContent::Recommendations;
}

bool PagePresenter::showsFilterEmpty() const
{
    const PageState::Inputs in = inputs();
    return PageState::resultContent(in) == PageState::ResultContent::Results && in.filteredBookCount == 0;
}

QString PagePresenter::countLine() const
{
    const PageState::Inputs in = inputs();
    return PageState::countLine(in.filteredBookCount, in.bookCount);
}

bool PagePresenter::showsSourceMessage() const
{
    return m_model && !m_model->searchSourceMessage().isEmpty();
}

int PagePresenter::publisherFilterIndex() const
{
    return m_model ? int(m_model->publisherOptions().indexOf(m_model->publisherFilter())) : -1;
}

int PagePresenter::yearFilterIndex() const
{
    return m_model ? int(m_model->yearOptions().indexOf(m_model->yearFilter())) : -1;
}

QString PagePresenter::emptySearchTitle() const
{
    return PageState::emptySearchTitle(inputs().lastSearchQuery);
}

QStringList PagePresenter::emptySearchOffers() const
{
    const PageState::Inputs in = inputs();
    return PageState::emptySearchOffers(in.lastSearchQuery, in.recentQueries);
}

bool PagePresenter::showsShelves() const
{
    return PageState::showsShelves(inputs());
}
bool PagePresenter::showsFavoriteShelf() const
{
    return showsShelves() && !m_model->favoriteBooks().isEmpty();
}

bool PagePresenter::showsRecentShelf() const
{
    return showsShelves() && !m_model->recentlyViewedBooks().isEmpty();
}

QVariantList PagePresenter::favoriteShelfBooks() const
{
    return m_model ? toVariantList(PageState::shelfBooks(m_model->favoriteBooks())) : QVariantList();
}

QVariantList PagePresenter::recentShelfBooks() const
{
    return m_model ? toVariantList(PageState::shelfBooks(m_model->recentlyViewedBooks())) : QVariantList();
}

QString PagePresenter::favoriteShelfValue() const
{
    return PageState::shelfAccessibleValue(m_model && m_model->favoriteShelfExpanded());
}

QString PagePresenter::recentShelfValue() const
{
    return PageState::shelfAccessibleValue(m_model && m_model->recentShelfExpanded());
}

bool PagePresenter::showsUpdateLink() const
{
    return m_model && PageState::updateUrl(m_model->updateAvailable()).has_value();
}

QUrl PagePresenter::updateUrl() const
{
    return m_model ? PageState::updateUrl(m_model->updateAvailable()).value_or(QUrl()) : QUrl();
}

QString PagePresenter::updateLinkText() const
{
    if (!showsUpdateLink())
        return {};
    return PageState::updateLinkText(*m_model->updateAvailable());
}

QString PagePresenter::versionText() const
{
    return u"v"_s + QStringLiteral(LENDWISE_VERSION);
}

bool PagePresenter::showsDetailSheet() const
{
    return m_model && m_model->selected().has_value();
}

QStringList PagePresenter::detailSheetKeys() const
{
    if (!showsDetailSheet())
        return {};
    return {m_model->selected()->id()};
}

int PagePresenter::scrollToTopDuration() const
{
    return m_options.reduceMotion ? 0 : int(m_options.timing.scrollToTop.count());
}

int PagePresenter::skeletonPulseDuration() const
{
    return int(m_options.timing.skeletonPulse.count());
}

bool Format::isHighlighted(int position, int selectedIndex)
{
    return PageState::isHighlighted(position, selectedIndex);
}
QString Format::suggestionHint(int position, int selectedIndex)
{
    return PageState::suggestionHint(position, selectedIndex);
}
bool Format::hasDividerAfter(const QStringList &suggestions, int position)
{
    return PageState::hasDividerAfter(suggestions, position);
}
QString Format::byline(const Book &book)
{
    return PageState::byline(book);
}
QString Format::isbnLine(const Book &book)
{
    return PageState::isbnLine(book);
}
QString Format::introLine(const Book &book)
{
    return PageState::introLine(book);
}
qreal Format::revealOffset(qreal top, qreal bottom, qreal contentY, qreal viewHeight, qreal contentHeight)
{
    return PageState::revealOffset(top, bottom, contentY, viewHeight, contentHeight);
}
bool Format::usesWideActionButton(qreal rowWidth)
{
    return PageState::usesWideActionButton(rowWidth);
}
QString Format::cardHelp(const Book &book)
{
    return PageState::cardHelp(book);
}
QString Format::cardAccessibleLabel(const Book &book)
{
    return PageState::cardAccessibleLabel(book);
}
QString Format::ratingText(const Book &book)
{
    return PageState::ratingText(book);
}
QString Format::resultRowHint(const QString &libraryName)
{
    return PageState::resultRowHint(libraryName);
}
QString Format::resultRowAccessibleName(const Book &book)
{
    return PageState::resultRowAccessibleName(book);
}
QString Format::actionButtonName(const QString &libraryName)
{
    return PageState::actionButtonName(libraryName);
}
bool Format::showsRating(const Book &book)
{
    return !PageState::ratingText(book).isEmpty();
}

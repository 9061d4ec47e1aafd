/*
 * Turns the state of the search session, shelves, recommendations, update check and open book into
 * the values the page binds to. A change in one of these parts calls modelChanged(), which takes a
 * fresh snapshot into m_live, updates the result rows, filter options and recent queries, and lets
 * publish() notify the derived properties whose values differ. When a search starts,
 * searchingChanged() keeps the previous snapshot in m_held, and modelChanged() publishes nothing
 * until there are books, an end or a due skeleton to show. The show/hide choices and most texts
 * are worked out by PageState from the snapshot's inputs.
 */
#include "window/page_presenter.h"

#include "model/app_model.h"

#include <QMetaMethod>
#include <QMetaProperty>

using namespace Qt::StringLiterals;

PagePresenter::PagePresenter(AppModel *model, WindowOptions options, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_options(std::move(options))
{
    // One shot per search. A precise timer, because Qt's default coarse type may be off by about
    // five percent of the interval.
    m_skeletonTimer.setSingleShot(true);
    m_skeletonTimer.setTimerType(Qt::PreciseTimer);
    m_skeletonTimer.setInterval(m_options.timing.skeletonDelay);
    // The flag is set before modelChanged(), because liveShown() copies it into the inputs, and
    // that copy is what ends a hold and allows the skeleton.
    connect(&m_skeletonTimer, &QTimer::timeout, this, [this] {
        m_skeletonDue = true;
        modelChanged();
    });
    // Before the page's own connections: the hold starts before the search's first change
    // reaches the page.
    connect(model->session(), &SearchSession::searchingChanged, this, &PagePresenter::searchingChanged);
    // An opened or closed book is never held back.
    connect(model->check(), &HoldingsCheck::selectedChanged, this, [this] { m_held.reset(); });

    // The parts the page derives from: any change of theirs recomputes the page's values, and
    // publish() notifies those that differ. Of the check only the open book counts, of the root
    // only its error line.
    for (const QObject *part : {static_cast<const QObject *>(model->session()),
                                static_cast<const QObject *>(model->shelves()),
                                static_cast<const QObject *>(model->recommendations()),
                                static_cast<const QObject *>(model->updateCheck())})
        listenTo(part);
    // Connected after the lambda above that drops the hold. Direct connections run in the order
    // they were made, so modelChanged() finds no hold and the book opens or closes at once.
    connect(model->check(), &HoldingsCheck::selectedChanged, this, &PagePresenter::modelChanged);
    connect(model, &AppModel::errorMessageChanged, this, &PagePresenter::modelChanged);

    // m_shown remembers the filter options and recent queries last announced to the page. It
    // starts equal to m_live, so the first refresh signals only real differences.
    m_live = liveShown();
    m_shown = m_live;
    m_resultRows.setBooks(m_live.books);
    // A search already running sent its searchingChanged before the connection above existed, so
    // its skeleton timer is started by hand.
    if (m_model && m_model->session()->searching())
        m_skeletonTimer.start();

    // Collects the indexes of the properties that publish() watches. Inherited properties lie
    // below propertyOffset(), and properties without a notify signal cannot change for a binding.
    // The two signals left out are emitted by refreshResults() and refreshRecentQueries(), which
    // decide for themselves when.
    const QMetaObject *meta = metaObject();
    const QMetaMethod optionsSignal = QMetaMethod::fromSignal(&PagePresenter::filterOptionsChanged);
    const QMetaMethod queriesSignal = QMetaMethod::fromSignal(&PagePresenter::recentQueriesChanged);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaMethod notify = meta->property(i).notifySignal();
        if (notify.isValid() && notify != optionsSignal && notify != queriesSignal)
            m_derived.append(i);
    }
    // The baseline for the first publish(). It comes last, because it needs both m_derived and
    // m_live filled.
    m_published = derivedValues();
}

// Connects the notify signals of the part's own class to modelChanged() through the meta-object,
// so a property added to a part is followed without a change here.
void PagePresenter::listenTo(const QObject *part)
{
    // Looked up by its text signature at run time: modelChanged must stay a slot without
    // arguments, and a rename has to be repeated in this string, which the compiler does not
    // check.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("modelChanged()"));
    const QMetaObject *meta = part->metaObject();
    QList<int> heard;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaMethod notify = meta->property(i).notifySignal();
        // Properties may share a notify signal. Two properties with one signal get one connection,
        // or a single emission would recompute the page twice.
        if (notify.isValid() && !heard.contains(notify.methodIndex())) {
            heard.append(notify.methodIndex());
            connect(part, notify, this, slot);
        }
    }
}

// The values stand in the order of m_derived, so position k means the same property here, in
// m_published and in publish().
QVariantList PagePresenter::derivedValues() const
{
    QVariantList values;
    values.reserve(m_derived.size());
    for (const int index : m_derived)
        values.append(metaObject()->property(index).read(this));
    return values;
}

// Compares the fresh values with the last published ones by position. If only the third and fifth
// differ, changedAt is {2, 4}: those two notify signals go out, then changed() once. Without a
// difference nothing is emitted.
void PagePresenter::publish()
{
    QVariantList values = derivedValues();
    QList<int> changedAt;
    for (qsizetype k = 0; k < values.size(); ++k) {
        if (values.at(k) != m_published.at(k))
            changedAt.append(int(k));
    }
    if (changedAt.isEmpty())
        return;
    // All of it first: a handler that changes the model again publishes against these values.
    m_published = std::move(values);
    // Handlers run inside this loop and may cause a nested publish(). changedAt is local, so the
    // outer loop still finishes its own list afterwards.
    for (const int k : std::as_const(changedAt))
        metaObject()->property(m_derived.at(k)).notifySignal().invoke(this, Qt::DirectConnection);
    Q_EMIT changed();
}

// Copies everything in one pass, so that a snapshot kept in m_held stays consistent while the
// model moves on. Without a model the result is a default Shown.
PagePresenter::Shown PagePresenter::liveShown() const
{
    Shown shown;
    if (!m_model)
        return shown;
    PageState::Inputs &in = shown.inputs;
    shown.books = m_model->session()->filteredBooks();
    in.title = m_model->session()->title();
    in.suggestions = m_model->session()->suggestions();
    in.recentQueries = m_model->session()->recentQueries();
    // The count before filtering, which the hold in modelChanged() looks at; the next one, after
    // filtering, tells showsFilterEmpty() that the filters left nothing.
    in.bookCount = m_model->session()->books().size();
    in.filteredBookCount = shown.books.size();
    in.recommendedBookCount = m_model->recommendations()->recommendedBooks().size();
    in.favoriteBookCount = m_model->shelves()->favoriteBooks().size();
    in.recentlyViewedBookCount = m_model->shelves()->recentlyViewedBooks().size();
    in.searching = m_model->session()->searching();
    in.searchOutlastedSkeletonDelay = m_skeletonDue;
    in.loadingRecommendations = m_model->recommendations()->loadingRecommendations();
    in.hasSearched = m_model->session()->hasSearched();
    in.lastSearchQuery = m_model->session()->lastSearchQuery();
    shown.suggestions = in.suggestions;
    shown.selectedSuggestionIndex = m_model->session()->selectedSuggestionIndex();
    shown.error = m_model->errorMessage();
    shown.sourceMessage = m_model->session()->searchSourceMessage();
    shown.publisherFilter = m_model->session()->publisherFilter();
    shown.yearFilter = m_model->session()->yearFilter();
    shown.publisherOptions = m_model->session()->publisherOptions();
    shown.yearOptions = m_model->session()->yearOptions();
    return shown;
}

// m_live still holds the state before this change here. A search started during a hold keeps the
// older picture, since m_held is not overwritten. The end of a search does not drop the hold;
// modelChanged() does when it sees that searching is false.
void PagePresenter::searchingChanged()
{
    m_skeletonDue = false;
    if (m_model && m_model->session()->searching()) {
        // The picture from before Return, taken before the search changes anything else.
        if (!m_held)
            m_held = m_live;
        // Starting a running timer restarts it, so each new search gets the full delay.
        m_skeletonTimer.start();
    } else {
        // Otherwise the skeleton could fall due after the search has ended.
        m_skeletonTimer.stop();
    }
}

// m_live is renewed even during a hold; only the refreshes and the publishing wait. For example,
// searching with 0 books before the delay returns early, while 3 books arriving release the hold
// at once.
void PagePresenter::modelChanged()
{
    m_live = liveShown();
    if (m_held) {
        const PageState::Inputs &in = m_live.inputs;
        // Held until something of the search is there to show: its rows, its end (an error,
        // no results) or the skeleton.
        if (in.searching && !in.searchOutlastedSkeletonDelay && in.bookCount == 0)
            return;
        m_held.reset();
    }
    // Both refreshes come before publish(), because the filter indexes are looked up in the
    // options held by m_shown and must match the new lists.
    refreshResults();
    refreshRecentQueries();
    publish();
}

// An empty list still reaches the rows while results are shown: when a filter reduces 12 books to
// 0, the old rows must go.
void PagePresenter::refreshResults()
{
    // Rows the page stops showing stay, hidden, for the next search to give new books to:
    // giving a row another book costs far less than building it.
    if (!m_live.books.isEmpty() || showsResults())
        m_resultRows.setBooks(m_live.books);
    if (m_shown.publisherOptions == m_live.publisherOptions && m_shown.yearOptions == m_live.yearOptions)
        return;
    // Both lists are stored before the one signal they share, so a handler reading either gets the
    // new one.
    m_shown.publisherOptions = m_live.publisherOptions;
    m_shown.yearOptions = m_live.yearOptions;
    Q_EMIT filterOptionsChanged();
}

void PagePresenter::refreshRecentQueries()
{
    // Chips off screen are not rebuilt: a search changes the queries while its text is in the
    // field, which hides them; they are given the new list when they show again.
    const bool offScreen = !showsRecentQueries() && !m_live.inputs.recentQueries.isEmpty();
    // An emptied list passes even off screen, as offScreen is false for it. A skipped list leaves
    // m_shown behind until a later modelChanged() finds the chips showing.
    if (m_shown.inputs.recentQueries == m_live.inputs.recentQueries || offScreen)
        return;
    m_shown.inputs.recentQueries = m_live.inputs.recentQueries;
    Q_EMIT recentQueriesChanged();
}

PageState::Inputs PagePresenter::inputs() const
{
    return current().inputs;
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

// belowSearchBox() gives a single answer, so suggestions and recent queries exclude each other for
// the same inputs. The skeleton and spinner, and the three kinds of result content, are kept apart
// the same way.
bool PagePresenter::showsSuggestions() const
{
    return PageState::belowSearchBox(inputs()) == PageState::BelowSearchBox::Suggestions;
}

QStringList PagePresenter::suggestions() const
{
    return current().suggestions;
}

int PagePresenter::selectedSuggestionIndex() const
{
    return current().selectedSuggestionIndex;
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

// Tests for the presence of an error, not for its text: an error with an empty message still
// counts.
bool PagePresenter::showsErrorLine() const
{
    return current().error.has_value();
}

QString PagePresenter::errorText() const
{
    return current().error.value_or(QString());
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
    return !current().sourceMessage.isEmpty();
}

QString PagePresenter::sourceMessage() const
{
    return current().sourceMessage;
}

// Searches the options last announced by filterOptionsChanged, not those of the snapshot, so the
// index fits the announced list. It is -1 when the filter is not in it.
int PagePresenter::publisherFilterIndex() const
{
    return int(m_shown.publisherOptions.indexOf(current().publisherFilter));
}

int PagePresenter::yearFilterIndex() const
{
    return int(m_shown.yearOptions.indexOf(current().yearFilter));
}

QString PagePresenter::emptySearchTitle() const
{
    return PageState::emptySearchTitle(inputs().lastSearchQuery);
}

// Takes the queries from the inputs, not from m_shown, whose list may lag while the chips are off
// screen.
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
    return showsShelves() && !m_model->shelves()->favoriteBooks().isEmpty();
}

bool PagePresenter::showsRecentShelf() const
{
    return showsShelves() && !m_model->shelves()->recentlyViewedBooks().isEmpty();
}

// Read from the model at the time of the call, not from a snapshot. The page is still notified
// through publish(), so during a hold that notification waits.
QVariantList PagePresenter::favoriteShelfBooks() const
{
    return m_model ? toVariantList(PageState::shelfBooks(m_model->shelves()->favoriteBooks())) : QVariantList();
}

QVariantList PagePresenter::recentShelfBooks() const
{
    return m_model ? toVariantList(PageState::shelfBooks(m_model->shelves()->recentlyViewedBooks())) : QVariantList();
}

QString PagePresenter::favoriteShelfValue() const
{
    return PageState::shelfAccessibleValue(m_model && m_model->shelves()->favoriteShelfExpanded());
}

QString PagePresenter::recentShelfValue() const
{
    return PageState::shelfAccessibleValue(m_model && m_model->shelves()->recentShelfExpanded());
}

bool PagePresenter::showsUpdateLink() const
{
    return m_model && PageState::updateUrl(m_model->updateCheck()->updateAvailable()).has_value();
}

QUrl PagePresenter::updateUrl() const
{
    return m_model ? PageState::updateUrl(m_model->updateCheck()->updateAvailable()).value_or(QUrl()) : QUrl();
}

// The guard comes first because the optional is dereferenced below and the model may be null.
QString PagePresenter::updateLinkText() const
{
    if (!showsUpdateLink())
        return {};
    return PageState::updateLinkText(*m_model->updateCheck()->updateAvailable());
}

QString PagePresenter::versionText() const
{
    return u"v"_s + QStringLiteral(LENDWISE_VERSION);
}

bool PagePresenter::showsDetailSheet() const
{
    return m_model && m_model->check()->selected().has_value();
}

// One key for the open book, its id. Going straight from one book to another changes this list
// although showsDetailSheet() stays true.
QStringList PagePresenter::detailSheetKeys() const
{
    if (!showsDetailSheet())
        return {};
    return {m_model->check()->selected()->id()};
}

int PagePresenter::scrollToTopDuration() const
{
    return m_options.reduceMotion ? 0 : int(m_options.timing.scrollToTop.count());
}

int PagePresenter::skeletonPulseDuration() const
{
    return int(m_options.timing.skeletonPulse.count());
}

// The Format functions use no presenter state; they forward to PageState, which keeps the wording
// and layout rules in one place.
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
// Derived from the text itself, so a rating is shown exactly when ratingText() has something to
// say.
bool Format::showsRating(const Book &book)
{
    return !PageState::ratingText(book).isEmpty();
}

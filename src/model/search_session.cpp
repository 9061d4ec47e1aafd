/*
 * Runs the search field: debounced suggestions while the reader types, then a search whose answer
 * feeds the book list, the source line and the filters. A typed text, a chosen suggestion and a
 * recent query all end in search(), which cancels the older run, clears the last answer and starts
 * runSearch with a new token. Both coroutines write to the same members as the rest of the class,
 * so after each wait they test that the object still exists and that their token is not cancelled.
 * Filter options and filtered books are computed from m_books, and the setters that affect them
 * emit filtersChanged.
 */
#include "model/search_session.h"

#include "model/settings_keys.h"
#include "model/text_rules.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The filters' "all" sentinels are also their first options, so they read in the reader's
// language.
QString allPublishersOption()
{
    return QCoreApplication::translate("AppModel", "全部出版社");
}
QString allYearsOption()
{
    return QCoreApplication::translate("AppModel", "全部年份");
}

// A missing cacheHit counts as a fresh server answer and a missing stale as a current one, so
// staleness is looked at only for cached answers.
QString sourceMessage(const SearchResult &result)
{
    if (!result.cacheHit.value_or(false))
        return QCoreApplication::translate("AppModel", "已获取最新书目信息并写入缓存");
    if (result.stale.value_or(false))
        return QCoreApplication::translate("AppModel", "已显示本地缓存，正在后台更新");
    return QCoreApplication::translate("AppModel", "已从本地缓存快速加载");
}

} // namespace

SearchSession::SearchSession(Backend backend, SettingsStore *settings, Timing timing, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_settings(settings)
    , m_timing(timing)
    , m_publisherFilter(allPublishersOption())
    , m_yearFilter(allYearsOption())
{
    // Assigned directly, without the setter, as nothing can be connected to the signal during
    // construction. Without a settings store the list starts empty and lives in memory only.
    if (m_settings)
        m_recentQueries = m_settings->stringArray(SettingsKeys::recentBookQueries).value_or(QStringList());
}

// --- Setters -----------------------------------------------------------------------------------

void SearchSession::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

// Two signals, because the filter's own value and the filtered list are separate properties with
// separate notifiers.
void SearchSession::setPublisherFilter(const QString &filter)
{
    if (m_publisherFilter == filter)
        return;
    m_publisherFilter = filter;
    Q_EMIT publisherFilterChanged();
    Q_EMIT filtersChanged();
}

void SearchSession::setYearFilter(const QString &filter)
{
    if (m_yearFilter == filter)
        return;
    m_yearFilter = filter;
    Q_EMIT yearFilterChanged();
    Q_EMIT filtersChanged();
}

void SearchSession::setBooks(const QList<Book> &books)
{
    if (m_books == books)
        return;
    m_books = books;
    Q_EMIT booksChanged();
    // The publisher and year options as well as the filtered list are derived from the books, so
    // their readers must be told too.
    Q_EMIT filtersChanged();
}

void SearchSession::setSuggestions(const QStringList &suggestions)
{
    if (m_suggestions == suggestions)
        return;
    m_suggestions = suggestions;
    Q_EMIT suggestionsChanged();
}

void SearchSession::setSelectedSuggestionIndex(int index)
{
    if (m_selectedSuggestionIndex == index)
        return;
    m_selectedSuggestionIndex = index;
    Q_EMIT selectedSuggestionIndexChanged();
}

void SearchSession::setRecentQueries(const QStringList &queries)
{
    if (m_recentQueries == queries)
        return;
    m_recentQueries = queries;
    Q_EMIT recentQueriesChanged();
}

void SearchSession::setSearchSourceMessage(const QString &message)
{
    if (m_searchSourceMessage == message)
        return;
    m_searchSourceMessage = message;
    Q_EMIT searchSourceMessageChanged();
}

void SearchSession::setLastSearchQuery(const QString &query)
{
    if (m_lastSearchQuery == query)
        return;
    m_lastSearchQuery = query;
    Q_EMIT lastSearchQueryChanged();
}

void SearchSession::setFailureMessage(const std::optional<QString> &message)
{
    if (m_failureMessage == message)
        return;
    m_failureMessage = message;
    Q_EMIT failureMessageChanged();
}

void SearchSession::setKeptAt(const std::optional<QDateTime> &moment)
{
    if (m_keptAt == moment)
        return;
    m_keptAt = moment;
    Q_EMIT keptAtChanged();
}

void SearchSession::setHasSearched(bool hasSearched)
{
    if (m_hasSearched == hasSearched)
        return;
    m_hasSearched = hasSearched;
    Q_EMIT hasSearchedChanged();
}

void SearchSession::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
}

// --- Suggestions -------------------------------------------------------------------------------

void SearchSession::updateSuggestions()
{
    // Cancelled before any of the early returns, so an edit ends the older request even when no
    // new one follows.
    if (m_suggestionTask)
        m_suggestionTask->cancel();
    // The text a search put in the field gets no suggestions: they would cover the results
    // and push them down. They come back with the reader's next edit.
    if (m_titleWithoutSuggestions) {
        if (m_title == *m_titleWithoutSuggestions) {
            m_suggestionTask.reset();
            return;
        }
        m_titleWithoutSuggestions.reset();
    }
    const QString query = TextRules::trimForSuggestions(m_title);
    // A single character asks for nothing; the list and the selection are cleared at once instead
    // of keeping those of a longer text.
    if (TextRules::characterCount(query) <= 1) {
        m_suggestionTask.reset();
        setSuggestions({});
        setSelectedSuggestionIndex(-1);
        return;
    }
    const CancelToken token = CancelToken::create();
    m_suggestionTask = TaskHandle(token);
    runSuggestions(query, token);
}

QCoro::Task<> SearchSession::runSuggestions(QString query, CancelToken token)
{
    QPointer<SearchSession> self(this);
    const Backend backend = m_backend;
    // The debounce: a keystroke within this wait cancels the request before it is sent.
    co_await sleepFor(m_timing.suggestionDebounce, token);
    if (!self || token.isCancelled())
        co_return;

    QStringList suggestions;
    try {
        suggestions = co_await backend.suggestions(query, token);
    } catch (const LendwiseError &) {
        // A failed request counts as an empty answer: it clears the older suggestions and shows
        // the reader no error.
        suggestions.clear();
    }
    if (!self || token.isCancelled())
        co_return;
    // The title can change without this task being cancelled, as clearSearchInput does. An answer
    // for a text no longer in the field is dropped here.
    if (!TextRules::sameText(TextRules::trimForSuggestions(m_title), query))
        co_return;
    setSuggestions(suggestions);
    setSelectedSuggestionIndex(-1);
}

void SearchSession::moveSuggestion(MoveDirection direction)
{
    if (m_suggestions.isEmpty())
        return;
    switch (direction) {
    case MoveDirection::Up:
        // -1 means that no suggestion is selected: Up from 0 goes to -1, which hands the choice
        // back to the typed text, and stays there.
        setSelectedSuggestionIndex(m_selectedSuggestionIndex >= 1 ? m_selectedSuggestionIndex - 1 : -1);
        break;
    case MoveDirection::Down:
        // Stops at the last entry: with three suggestions the index runs -1, 0, 1, 2 and then
        // stays at 2.
        setSelectedSuggestionIndex(std::min(m_selectedSuggestionIndex + 1, int(m_suggestions.size()) - 1));
        break;
    case MoveDirection::Left:
    case MoveDirection::Right:
        break;
    }
}

void SearchSession::submitSearch()
{
    // The index can outlast its list, since chooseSuggestion and search() empty the suggestions
    // without resetting it. An index of 2 over an empty list therefore falls through to a plain
    // search.
    if (m_selectedSuggestionIndex >= 0 && m_selectedSuggestionIndex < m_suggestions.size())
        chooseSuggestion(m_suggestions.at(m_selectedSuggestionIndex));
    else
        search();
}

void SearchSession::chooseSuggestion(const QString &suggestion)
{
    if (m_suggestionTask)
        m_suggestionTask->cancel();
    // The title must be set before search(), which takes its query from there.
    setTitle(suggestion);
    setSuggestions({});
    search();
}

void SearchSession::clearSearchInput()
{
    // The pending suggestion task is left alone: its text test drops its answer.
    setTitle(QString());
    setSuggestions({});
    setSelectedSuggestionIndex(-1);
}

void SearchSession::searchRecentQuery(const QString &query)
{
    setTitle(query);
    setSuggestions({});
    search();
}

void SearchSession::clearRecentQueries()
{
    setRecentQueries({});
    if (m_settings)
        m_settings->remove(SettingsKeys::recentBookQueries);
}

// --- Search ------------------------------------------------------------------------------------

void SearchSession::search()
{
    // A blank field returns before anything is touched, so a running search and the books on show
    // stay.
    const QString query = TextRules::trimForSearch(m_title);
    if (query.isEmpty())
        return;
    // A search (typed, a chosen suggestion or a recent query) ends the pending suggestion task.
    if (m_suggestionTask) {
        m_suggestionTask->cancel();
        m_suggestionTask.reset();
    }
    // The untrimmed title is kept, because updateSuggestions compares it with the field's text as
    // it stands.
    m_titleWithoutSuggestions = m_title;
    if (m_searchTask)
        m_searchTask->cancel();
    // First, so that a view sees the search start before any of the changes it brings.
    setSearching(true);
    saveRecentQuery(query);
    setLastSearchQuery(query);
    setHasSearched(true);
    setSuggestions({});
    Q_EMIT started();
    setFailureMessage(std::nullopt);
    setKeptAt(std::nullopt);
    setBooks({});
    // A publisher or year left from the last answer may not occur in the new one and would hide
    // all of its books.
    setPublisherFilter(allPublishersOption());
    setYearFilter(allYearsOption());

    // Each run has a token of its own, so cancelling the older run above cannot touch this one.
    const CancelToken token = CancelToken::create();
    m_searchTask = TaskHandle(token);
    runSearch(query, token);
}

QCoro::Task<> SearchSession::runSearch(QString query, CancelToken token)
{
    QPointer<SearchSession> self(this);
    const Backend backend = m_backend;
    const Timing::ms refreshDelay = m_timing.staleSearchRefresh;

    SearchResult first;
    std::optional<QString> failure;
    bool unreachable = false;
    try {
        first = co_await backend.searchBooks(query, token);
    } catch (const LendwiseError &error) {
        failure = error.description();
        unreachable = Backend::isUnreachable(error);
    }
    // A cancelled run leaves the searching flag alone, since whoever cancelled it has already
    // taken charge of it: search() raised it for the next run, while cancelSearch() and reset()
    // lower it. Lowering it here would end the display of a newer search.
    if (!self || token.isCancelled())
        co_return;
    if (failure) {
        // The server's last answer to this query, when it cannot be reached: shown with its
        // age, never as current, and the reason stays on the error line.
        if (unreachable) {
            if (auto kept = backend.keptSearch(query)) {
                setBooks(kept->value.books);
                setKeptAt(kept->savedAt);
                setSearchSourceMessage(QString());
                // Here the signal carries the bare reason, and failureMessage stays empty as
                // search() left it, so the kept books are not replaced by the failure's view.
                Q_EMIT failed(*failure);
                setSearching(false);
                co_return;
            }
        }
        // A failure has a view of its own: nothing on the page may read as "not found".
        const QString message = QCoreApplication::translate("AppModel", "搜索失败：%1").arg(*failure);
        setFailureMessage(message);
        Q_EMIT failed(message);
        setSearching(false);
        co_return;
    }

    setBooks(first.books);
    setSearchSourceMessage(sourceMessage(first));
    if (first.books.isEmpty())
        Q_EMIT answeredEmpty();
    // A stale answer falls through with searching still true, so the flag stays up through the
    // pause and the second request, while the cached books can already be read.
    if (!first.stale.value_or(false)) {
        setSearching(false);
        co_return;
    }

    // A stale cached answer is on show: ask again after a pause.
    co_await sleepFor(refreshDelay, token);
    if (!self || token.isCancelled())
        co_return;
    // Both sides are compared in trimmed form, so blanks added around the same query do not stop
    // the refresh.
    if (!TextRules::sameText(TextRules::trimForSearch(m_title), query)) {
        // The reader has moved on; the cached answer stays, and nothing is loading any more.
        setSearching(false);
        co_return;
    }

    SearchResult second;
    bool refreshed = true;
    try {
        second = co_await backend.searchBooks(query, token);
    } catch (const LendwiseError &) {
        refreshed = false;
    }
    if (!self || token.isCancelled())
        co_return;
    // If the second request failed or its answer is still stale, the first books and their source
    // line stay. There is no third attempt.
    if (refreshed && !second.stale.value_or(false)) {
        setBooks(second.books);
        setSearchSourceMessage(QCoreApplication::translate("AppModel", "书目信息已在后台更新"));
    }
    setSearching(false);
}

// Tasks are cancelled before the fields are cleared. The recent queries and the two filters are
// not touched; the next search puts the filters back itself.
void SearchSession::reset()
{
    // A search or suggestion answer arriving after this must not refill the home page.
    if (m_searchTask) {
        m_searchTask->cancel();
        m_searchTask.reset();
    }
    if (m_suggestionTask) {
        m_suggestionTask->cancel();
        m_suggestionTask.reset();
    }
    setTitle(QString());
    setSuggestions({});
    setBooks({});
    setSearching(false);
    setSearchSourceMessage(QString());
    setFailureMessage(std::nullopt);
    setKeptAt(std::nullopt);
    setHasSearched(false);
    setLastSearchQuery(QString());
}

// What is on show stays. Cancelled during the pause before a refresh, this leaves the cached books
// in place and just ends the searching state.
void SearchSession::cancelSearch()
{
    if (m_searchTask)
        m_searchTask->cancel();
    setSearching(false);
}

void SearchSession::saveRecentQuery(const QString &query)
{
    QStringList queries = m_recentQueries;
    // Removing the old entry before adding the new one moves a repeated query to the front in its
    // latest spelling: "Dune", "Emma" followed by a search for "emma" gives "emma", "Dune".
    queries.removeIf([&](const QString &entry) { return TextRules::sameTextIgnoringCase(entry, query); });
    queries.prepend(query);
    // The newest query is first, so cutting the end drops the oldest: a ninth distinct query
    // pushes out the one at the back.
    if (queries.size() > maxRecentQueries)
        queries.resize(maxRecentQueries);
    setRecentQueries(queries);
    if (m_settings)
        m_settings->setStringArray(SettingsKeys::recentBookQueries, m_recentQueries);
}

// --- Filters -----------------------------------------------------------------------------------

void SearchSession::resetFilters()
{
    setPublisherFilter(allPublishersOption());
    setYearFilter(allYearsOption());
}

QStringList SearchSession::publisherOptions() const
{
    QStringList publishers;
    // Books without a publisher add no option; they show up only while the publisher filter is at
    // its sentinel.
    for (const Book &book : m_books)
        if (!book.publisher.isEmpty())
            publishers.append(book.publisher);
    publishers = TextRules::withoutDuplicates(publishers);
    std::stable_sort(publishers.begin(), publishers.end(),
                     [](const QString &a, const QString &b) { return TextRules::compareCodePoints(a, b) < 0; });
    // Added after the sort, which would otherwise place the sentinel among the publishers by its
    // code points.
    publishers.prepend(allPublishersOption());
    return publishers;
}

QStringList SearchSession::yearOptions() const
{
    QStringList years;
    for (const Book &book : m_books) {
        // The year is taken from the start of the date text: "2019-05" gives "2019". A date whose
        // first four characters are not numeric offers no year.
        const QString prefix = TextRules::firstCharacters(book.pubdate, 4);
        if (TextRules::isNumericText(prefix))
            years.append(prefix);
    }
    years = TextRules::withoutDuplicates(years);
    // The comparison is reversed, so "2021" comes before "2019" and the latest year follows the
    // sentinel.
    std::stable_sort(years.begin(), years.end(),
                     [](const QString &a, const QString &b) { return TextRules::compareCodePoints(a, b) > 0; });
    years.prepend(allYearsOption());
    return years;
}

QList<Book> SearchSession::filteredBooks() const
{
    // A filter at its sentinel lets every book through. The sentinel is compared in its translated
    // form, the same text the options offer and the setters receive.
    const bool allPublishers = m_publisherFilter == allPublishersOption();
    const bool allYears = m_yearFilter == allYearsOption();
    QList<Book> out;
    for (const Book &book : m_books) {
        if (!allPublishers && !TextRules::sameText(book.publisher, m_publisherFilter))
            continue;
        // A prefix test, because the filter holds a year and the book a longer date: "2019"
        // accepts "2019-05". A book must pass both filters, and the answer's order is kept.
        if (!allYears && !TextRules::hasTextPrefix(book.pubdate, m_yearFilter))
            continue;
        out.append(book);
    }
    return out;
}

/*
 * Runs the model's book search: suggestions while the title is edited, the search with its recent
 * queries, and the filters over the books found. The suggestion run and the search run each have a
 * cancel token; a new run cancels the one before it, and each coroutine checks its token and that
 * the model still exists after every wait, before it touches a member. A search clears the old
 * results and filters, shows the first answer, and asks a second time if that answer was stale.
 * The option lists and the filtered list are computed from m_books on each call.
 */
#include "app_model.h"

#include "model/settings_keys.h"
#include "model/text_rules.h"
#include "platform/settings_store.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// These two texts mean "no filter". They head the option lists, and filteredBooks() compares the
// chosen filter with them, so the same constants must be used in both places.
constexpr QStringView kAllPublishers = u"全部出版社";
constexpr QStringView kAllYears = u"全部年份";
constexpr qsizetype kMaxRecentQueries = 8;

QString sourceMessage(const SearchResult &result)
{
    // An absent cacheHit counts as a miss and an absent stale as up to date, so a result with
    // neither flag is reported as newly fetched.
    if (!result.cacheHit.value_or(false))
        return u"已获取最新书目信息并写入缓存"_s;
    if (result.stale.value_or(false))
        return u"已显示本地缓存，正在后台更新"_s;
    return u"已从本地缓存快速加载"_s;
}

} // namespace

// --- Suggestions -------------------------------------------------------------------------------

void AppModel::updateSuggestions()
{
    if (m_suggestionTask)
        m_suggestionTask->cancel();
    // The text a search put in the field gets no suggestions: they would cover the results
    // and push them down. They come back with the reader's next edit.
    if (m_titleWithoutSuggestions) {
        if (m_title == *m_titleWithoutSuggestions) {
            m_suggestionTask.reset();
            return;
        }
        // The title differs from the searched one, so the mark goes for good: typing back to the
        // searched text brings suggestions again.
        m_titleWithoutSuggestions.reset();
    }
    const QString query = TextRules::trimForSuggestions(m_title);
    // One character is too little to ask for: "三" empties the list at once, "三体" starts a request.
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

QCoro::Task<> AppModel::runSuggestions(QString query, CancelToken token)
{
    // The model may be destroyed while this coroutine waits, so self is tested before any member
    // is read. The backend is copied so that a request in flight does not lean on the model's own
    // member.
    QPointer<AppModel> self(this);
    const Backend backend = m_services.backend;
    // The debounce: a keystroke within this wait cancels the request before it is sent.
    co_await sleepFor(m_services.timing.suggestionDebounce, token);
    if (!self || token.isCancelled())
        co_return;

    QStringList suggestions;
    try {
        suggestions = co_await backend.suggestions(query, token);
    } catch (const LendwiseError &) {
        // A failed request counts as no suggestions; the reader sees an empty list and no error.
        suggestions.clear();
    }
    if (!self || token.isCancelled())
        co_return;
    // The title can change without a cancel, as in clearSearchInput(), so an answer for text no
    // longer in the field is dropped here.
    if (!TextRules::sameText(TextRules::trimForSuggestions(m_title), query))
        co_return;
    setSuggestions(suggestions);
    setSelectedSuggestionIndex(-1);
}

void AppModel::moveSuggestion(MoveDirection direction)
{
    if (m_suggestions.isEmpty())
        return;
    switch (direction) {
    case MoveDirection::Up:
        // -1 means that no suggestion is selected: Up goes from 0 to -1 and stays there. Down
        // stops at the last row, so with three suggestions 2 stays 2; the selection does not wrap.
        setSelectedSuggestionIndex(m_selectedSuggestionIndex >= 1 ? m_selectedSuggestionIndex - 1 : -1);
        break;
    case MoveDirection::Down:
        setSelectedSuggestionIndex(std::min(m_selectedSuggestionIndex + 1, int(m_suggestions.size()) - 1));
        break;
    case MoveDirection::Left:
    case MoveDirection::Right:
        break;
    }
}

void AppModel::submitSearch()
{
    // The upper bound matters too: an index left from a longer list falls back to searching the
    // typed text.
    if (m_selectedSuggestionIndex >= 0 && m_selectedSuggestionIndex < m_suggestions.size())
        chooseSuggestion(m_suggestions.at(m_selectedSuggestionIndex));
    else
        search();
}

void AppModel::chooseSuggestion(const QString &suggestion)
{
    if (m_suggestionTask)
        m_suggestionTask->cancel();
    // The text is copied to the title before the list is cleared, because submitSearch() passes a
    // reference into m_suggestions. search() then reads it from m_title.
    setTitle(suggestion);
    setSuggestions({});
    search();
}

void AppModel::clearSearchInput()
{
    // The pending suggestion task is left alone: its text test drops its answer.
    setTitle(QString());
    setSuggestions({});
    setSelectedSuggestionIndex(-1);
}

void AppModel::searchRecentQuery(const QString &query)
{
    setTitle(query);
    setSuggestions({});
    search();
}

void AppModel::clearRecentQueries()
{
    // The list in memory is cleared even when there is no settings store; the stored copy goes
    // with it when there is one.
    setRecentQueries({});
    if (m_services.settings)
        m_services.settings->remove(SettingsKeys::recentBookQueries);
}

// --- Search ------------------------------------------------------------------------------------

void AppModel::search()
{
    // An empty query returns before anything is touched, so a running search and the books on show
    // stay as they are.
    const QString query = TextRules::trimForSearch(m_title);
    if (query.isEmpty())
        return;
    // A search (typed, a chosen suggestion or a recent query) ends the pending suggestion task.
    if (m_suggestionTask) {
        m_suggestionTask->cancel();
        m_suggestionTask.reset();
    }
    // Kept untrimmed, since updateSuggestions() compares it with m_title as it stands.
    m_titleWithoutSuggestions = m_title;
    if (m_searchTask)
        m_searchTask->cancel();
    // First, so that a view sees the search start before any of the changes it brings.
    setSearching(true);
    saveRecentQuery(query);
    setLastSearchQuery(query);
    setHasSearched(true);
    setSuggestions({});
    setErrorMessage(std::nullopt);
    m_check->setAside();
    // The filters are reset together with the books: a publisher kept from the last search could
    // hide every new result.
    setBooks({});
    setPublisherFilter(kAllPublishers.toString());
    setYearFilter(kAllYears.toString());

    const CancelToken token = CancelToken::create();
    m_searchTask = TaskHandle(token);
    runSearch(query, token);
}

QCoro::Task<> AppModel::runSearch(QString query, CancelToken token)
{
    QPointer<AppModel> self(this);
    const Backend backend = m_services.backend;
    const Timing::ms refreshDelay = m_services.timing.staleSearchRefresh;

    SearchResult first;
    std::optional<QString> failure;
    try {
        first = co_await backend.searchBooks(query, token);
    } catch (const LendwiseError &error) {
        // The text is only kept here and shown after the cancel test below, so that a cancelled
        // search leaves no error message.
        failure = error.description();
    }
    // The searching flag is not touched on this path: search() and cancelSearch() set it
    // themselves when they cancel a run, and a late change here would disturb the newer search.
    if (!self || token.isCancelled())
        co_return;
    if (failure) {
        setErrorMessage(u"搜索失败："_s + *failure);
        setSearching(false);
        co_return;
    }

    setBooks(first.books);
    setSearchSourceMessage(sourceMessage(first));
    if (first.books.isEmpty())
        setErrorMessage(std::nullopt);
    // An up-to-date answer ends the search. With a stale one the searching flag stays on until the
    // refresh below is settled.
    if (!first.stale.value_or(false)) {
        setSearching(false);
        co_return;
    }

    // A stale cached answer is on show: ask again after a pause.
    co_await sleepFor(refreshDelay, token);
    if (!self || token.isCancelled())
        co_return;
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
    // A refresh that failed or is stale again is ignored: the first answer and its message stay on
    // show.
    if (refreshed && !second.stale.value_or(false)) {
        setBooks(second.books);
        setSearchSourceMessage(u"书目信息已在后台更新"_s);
    }
    setSearching(false);
}

// Stops only the run: books already on show, such as a stale answer waiting for its refresh,
// remain.
void AppModel::cancelSearch()
{
    if (m_searchTask)
        m_searchTask->cancel();
    setSearching(false);
}

void AppModel::saveRecentQuery(const QString &query)
{
    // Moves the query to the front instead of storing it twice: "emma" added to ["Dune", "Emma"]
    // gives ["emma", "Dune"], with the newest spelling kept. A ninth entry falls off the end.
    QStringList queries = m_recentQueries;
    queries.removeIf([&](const QString &entry) { return TextRules::sameTextIgnoringCase(entry, query); });
    queries.prepend(query);
    if (queries.size() > kMaxRecentQueries)
        queries.resize(kMaxRecentQueries);
    setRecentQueries(queries);
    if (m_services.settings)
        m_services.settings->setStringArray(SettingsKeys::recentBookQueries, m_recentQueries);
}

// --- Filters -----------------------------------------------------------------------------------

void AppModel::resetFilters()
{
    setPublisherFilter(kAllPublishers.toString());
    setYearFilter(kAllYears.toString());
}

// Built from all the books, not the filtered ones, so choosing one publisher does not remove the
// others from the list. The "all" entry is added after the sort to keep it first.
QStringList AppModel::publisherOptions() const
{
    QStringList publishers;
    for (const Book &book : m_books)
        if (!book.publisher.isEmpty())
            publishers.append(book.publisher);
    publishers = TextRules::withoutDuplicates(publishers);
    std::stable_sort(publishers.begin(), publishers.end(),
                     [](const QString &a, const QString &b) { return TextRules::compareCodePoints(a, b) < 0; });
    publishers.prepend(kAllPublishers.toString());
    return publishers;
}

QStringList AppModel::yearOptions() const
{
    QStringList years;
    for (const Book &book : m_books) {
        // A date such as "2019-05" gives "2019"; a date whose first four characters are not
        // numeric adds no option.
        const QString prefix = TextRules::firstCharacters(book.pubdate, 4);
        if (TextRules::isNumericText(prefix))
            years.append(prefix);
    }
    years = TextRules::withoutDuplicates(years);
    // For four-digit years code point order is also time order, so the reversed comparison puts
    // the newest year first.
    std::stable_sort(years.begin(), years.end(),
                     [](const QString &a, const QString &b) { return TextRules::compareCodePoints(a, b) > 0; });
    years.prepend(kAllYears.toString());
    return years;
}

QList<Book> AppModel::filteredBooks() const
{
    const bool allPublishers = m_publisherFilter == kAllPublishers;
    const bool allYears = m_yearFilter == kAllYears;
    QList<Book> out;
    for (const Book &book : m_books) {
        // A book must pass both filters. The publisher has to match as a whole, while the year is
        // a prefix: "2019" lets "2019-05" through.
        if (!allPublishers && !TextRules::sameText(book.publisher, m_publisherFilter))
            continue;
        if (!allYears && !TextRules::hasTextPrefix(book.pubdate, m_yearFilter))
            continue;
        out.append(book);
    }
    return out;
}

#pragma once

#include "platform/tasks.h"
#include "platform/timing.h"
#include "records/records.h"
#include "server/backend.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <optional>

class SettingsStore;

// The search field and what it brings: the text, its suggestions, the recent queries, the
// answer with its source line, the publisher and year filters over it, and the refresh of a
// stale cached answer.
class SearchSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(int selectedSuggestionIndex READ selectedSuggestionIndex NOTIFY selectedSuggestionIndexChanged)
    Q_PROPERTY(QStringList recentQueries READ recentQueries NOTIFY recentQueriesChanged)
    Q_PROPERTY(QVariantList books READ bookValues NOTIFY booksChanged)
    Q_PROPERTY(QString publisherFilter READ publisherFilter WRITE setPublisherFilter NOTIFY publisherFilterChanged)
    Q_PROPERTY(QString yearFilter READ yearFilter WRITE setYearFilter NOTIFY yearFilterChanged)
    Q_PROPERTY(QString searchSourceMessage READ searchSourceMessage NOTIFY searchSourceMessageChanged)
    Q_PROPERTY(QString lastSearchQuery READ lastSearchQuery NOTIFY lastSearchQueryChanged)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY hasSearchedChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    // The last search could not be answered: its reader's text, empty otherwise.
    Q_PROPERTY(QString failureMessage READ failureMessageText NOTIFY failureMessageChanged)
    // The books on show are a kept answer from when the server last gave one: that moment,
    // invalid for a current answer.
    Q_PROPERTY(QDateTime keptAt READ keptAtValue NOTIFY keptAtChanged)

    // Derived from the books and the filters, recomputed on every read.
    Q_PROPERTY(QStringList publisherOptions READ publisherOptions NOTIFY filtersChanged)
    Q_PROPERTY(QStringList yearOptions READ yearOptions NOTIFY filtersChanged)
    Q_PROPERTY(QVariantList filteredBooks READ filteredBookValues NOTIFY filtersChanged)

public:
    enum class MoveDirection { Up, Down, Left, Right };
    Q_ENUM(MoveDirection)

    static constexpr qsizetype maxRecentQueries = 8;

    SearchSession(Backend backend, SettingsStore *settings, Timing timing, QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    const QStringList &suggestions() const { return m_suggestions; }
    int selectedSuggestionIndex() const { return m_selectedSuggestionIndex; }
    const QStringList &recentQueries() const { return m_recentQueries; }
    const QList<Book> &books() const { return m_books; }
    const QString &publisherFilter() const { return m_publisherFilter; }
    void setPublisherFilter(const QString &filter);
    const QString &yearFilter() const { return m_yearFilter; }
    void setYearFilter(const QString &filter);
    const QString &searchSourceMessage() const { return m_searchSourceMessage; }
    const QString &lastSearchQuery() const { return m_lastSearchQuery; }
    bool hasSearched() const { return m_hasSearched; }
    bool searching() const { return m_searching; }
    const std::optional<QString> &failureMessage() const { return m_failureMessage; }
    QString failureMessageText() const { return m_failureMessage.value_or(QString()); }
    const std::optional<QDateTime> &keptAt() const { return m_keptAt; }
    QDateTime keptAtValue() const { return m_keptAt.value_or(QDateTime()); }

    QStringList publisherOptions() const;
    QStringList yearOptions() const;
    QList<Book> filteredBooks() const;

    Q_INVOKABLE void updateSuggestions();
    Q_INVOKABLE void moveSuggestion(SearchSession::MoveDirection direction);
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void chooseSuggestion(const QString &suggestion);
    Q_INVOKABLE void search();
    Q_INVOKABLE void clearSearchInput();
    // A recent query picked: title ← text, suggestions ← empty, then search().
    Q_INVOKABLE void searchRecentQuery(const QString &query);
    // The "清空" button: recent queries emptied and their settings key removed.
    Q_INVOKABLE void clearRecentQueries();
    // The skeleton's "取消": cancels the running search, then searching ← false.
    Q_INVOKABLE void cancelSearch();
    // Filters back to their sentinels ("清除筛选").
    Q_INVOKABLE void resetFilters();

    // Back to the empty field: the running search and suggestion requests end, their answers
    // change nothing, and the answer, the text and the search's lines go.
    void reset();

    QVariantList bookValues() const { return toVariantList(m_books); }
    QVariantList filteredBookValues() const { return toVariantList(filteredBooks()); }

Q_SIGNALS:
    void titleChanged();
    void suggestionsChanged();
    void selectedSuggestionIndexChanged();
    void recentQueriesChanged();
    void booksChanged();
    void publisherFilterChanged();
    void yearFilterChanged();
    void searchSourceMessageChanged();
    void lastSearchQueryChanged();
    void hasSearchedChanged();
    void searchingChanged();
    void filtersChanged();
    void failureMessageChanged();
    void keptAtChanged();
    // A search has started (after `searching`, before its answer is cleared).
    void started();
    // The search could not be answered; `message` is the reader's text.
    void failed(const QString &message);
    // The server found nothing: the page shows that, and no older failure beside it.
    void answeredEmpty();

private:
    void setBooks(const QList<Book> &books);
    void setSuggestions(const QStringList &suggestions);
    void setSelectedSuggestionIndex(int index);
    void setRecentQueries(const QStringList &queries);
    void setSearchSourceMessage(const QString &message);
    void setLastSearchQuery(const QString &query);
    void setHasSearched(bool hasSearched);
    void setSearching(bool searching);
    void setFailureMessage(const std::optional<QString> &message);
    void setKeptAt(const std::optional<QDateTime> &moment);
    void saveRecentQuery(const QString &query);

    QCoro::Task<> runSuggestions(QString query, CancelToken token);
    QCoro::Task<> runSearch(QString query, CancelToken token);

    Backend m_backend;
    SettingsStore *m_settings;
    Timing m_timing;
    QString m_title;
    QStringList m_suggestions;
    int m_selectedSuggestionIndex = -1;
    QStringList m_recentQueries;
    QList<Book> m_books;
    QString m_publisherFilter;
    QString m_yearFilter;
    QString m_searchSourceMessage;
    QString m_lastSearchQuery;
    bool m_hasSearched = false;
    bool m_searching = false;
    std::optional<QString> m_failureMessage;
    std::optional<QDateTime> m_keptAt;
    // The text a search set in the field: no suggestions are asked for it until it is edited.
    std::optional<QString> m_titleWithoutSuggestions;
    std::optional<TaskHandle> m_suggestionTask;
    std::optional<TaskHandle> m_searchTask;
};

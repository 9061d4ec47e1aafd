#pragma once

#include "model/holdings_check.h"
#include "model/library_choice.h"
#include "model/recommendations.h"
#include "model/shelves.h"
#include "model/update_check.h"
#include "platform/tasks.h"
#include "platform/timing.h"
#include "records/records.h"
#include "server/backend.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>

class CoverImageRepository;
class SettingsStore;
class Notifier;

// What the model is built from; every service is created once by main() (or by a test) and
// outlives the model.
struct AppModelServices
{
    Backend backend;
    CoverImageRepository *covers = nullptr;
    SettingsStore *settings = nullptr;
    Notifier *notifier = nullptr;
    Timing timing;
    QString appVersion = QStringLiteral(LENDWISE_VERSION);
};

// The one observable model object: everything the reader sees and everything the application
// remembers between launches. Lives on the GUI thread; views read its properties and call its
// operations. Book, Library, LibraryResult and JobStatus values reach QML as gadgets inside
// QVariant; an absent optional reads as an invalid/null QVariant.
class AppModel : public QObject
{
    Q_OBJECT

    // The parts.
    Q_PROPERTY(LibraryChoice *libraries READ libraries CONSTANT)
    Q_PROPERTY(HoldingsCheck *check READ check CONSTANT)
    Q_PROPERTY(Shelves *shelves READ shelves CONSTANT)
    Q_PROPERTY(Recommendations *recommendations READ recommendations CONSTANT)
    Q_PROPERTY(UpdateCheck *updateCheck READ updateCheck CONSTANT)

    // Published state, in declaration order.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QVariantList books READ bookValues NOTIFY booksChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(int selectedSuggestionIndex READ selectedSuggestionIndex NOTIFY selectedSuggestionIndexChanged)
    Q_PROPERTY(QStringList recentQueries READ recentQueries NOTIFY recentQueriesChanged)
    Q_PROPERTY(QString publisherFilter READ publisherFilter WRITE setPublisherFilter NOTIFY publisherFilterChanged)
    Q_PROPERTY(QString yearFilter READ yearFilter WRITE setYearFilter NOTIFY yearFilterChanged)
    Q_PROPERTY(QString searchSourceMessage READ searchSourceMessage NOTIFY searchSourceMessageChanged)
    Q_PROPERTY(QString lastSearchQuery READ lastSearchQuery NOTIFY lastSearchQueryChanged)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY hasSearchedChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(int homeRequest READ homeRequest NOTIFY homeRequestChanged)

    // Derived values, recomputed on every read; they notify when their inputs change.
    Q_PROPERTY(QStringList publisherOptions READ publisherOptions NOTIFY filtersChanged)
    Q_PROPERTY(QStringList yearOptions READ yearOptions NOTIFY filtersChanged)
    Q_PROPERTY(QVariantList filteredBooks READ filteredBookValues NOTIFY filtersChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

public:
    enum class MoveDirection { Up, Down, Left, Right };
    Q_ENUM(MoveDirection)

    explicit AppModel(AppModelServices services, QObject *parent = nullptr);
    ~AppModel() override;

    // --- The parts ---
    LibraryChoice *libraries() const { return m_libraryChoice; }
    HoldingsCheck *check() const { return m_check; }
    Shelves *shelves() const { return m_shelves; }
    Recommendations *recommendations() const { return m_recommendations; }
    UpdateCheck *updateCheck() const { return m_updateCheck; }

    // --- Published state (C++ view) ---
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    const QList<Book> &books() const { return m_books; }
    const QStringList &suggestions() const { return m_suggestions; }
    int selectedSuggestionIndex() const { return m_selectedSuggestionIndex; }
    const QStringList &recentQueries() const { return m_recentQueries; }
    const QString &publisherFilter() const { return m_publisherFilter; }
    void setPublisherFilter(const QString &filter);
    const QString &yearFilter() const { return m_yearFilter; }
    void setYearFilter(const QString &filter);
    const QString &searchSourceMessage() const { return m_searchSourceMessage; }
    const QString &lastSearchQuery() const { return m_lastSearchQuery; }
    bool hasSearched() const { return m_hasSearched; }
    bool searching() const { return m_searching; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    int homeRequest() const { return m_homeRequest; }

    // --- Derived ---
    QStringList publisherOptions() const;
    QStringList yearOptions() const;
    QList<Book> filteredBooks() const;
    const QString &appVersion() const;

    // --- Search, suggestions, filters ---
    Q_INVOKABLE void updateSuggestions();
    Q_INVOKABLE void moveSuggestion(AppModel::MoveDirection direction);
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

    // --- Across the parts ---
    // The toolbar's home button: the search, the open book and its check end, and the page
    // scrolls back to the top.
    Q_INVOKABLE void returnHome();

    // QML-facing forms of the state above.
    QVariantList bookValues() const;
    QString errorMessageText() const;
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    QVariantList filteredBookValues() const;

Q_SIGNALS:
    void titleChanged();
    void booksChanged();
    void suggestionsChanged();
    void selectedSuggestionIndexChanged();
    void recentQueriesChanged();
    void publisherFilterChanged();
    void yearFilterChanged();
    void searchSourceMessageChanged();
    void lastSearchQueryChanged();
    void hasSearchedChanged();
    void searchingChanged();
    void errorMessageChanged();
    void homeRequestChanged();
    void filtersChanged();

private:
    // Setters of the published state; each notifies only on a real change.
    void setBooks(const QList<Book> &books);
    void setSuggestions(const QStringList &suggestions);
    void setSelectedSuggestionIndex(int index);
    void setRecentQueries(const QStringList &queries);
    void setSearchSourceMessage(const QString &message);
    void setLastSearchQuery(const QString &query);
    void setHasSearched(bool hasSearched);
    void setSearching(bool searching);
    void setErrorMessage(const std::optional<QString> &message);
    void setHomeRequest(int value);

    // Persistence.
    void saveRecentQuery(const QString &query);

    // Background work. Every task starts by copying what it needs from the services, so that
    // nothing it awaits depends on the model staying alive; the model itself is reached only
    // through a guarded pointer after each suspension.
    void connectParts();
    void requestNotificationPermission();

    QCoro::Task<> runSuggestions(QString query, CancelToken token);
    QCoro::Task<> runSearch(QString query, CancelToken token);

    // The implementation owns everything below; the fields follow the model's state table.
    AppModelServices m_services;
    QString m_appVersion;

    QString m_title;
    QList<Book> m_books;
    QStringList m_suggestions;
    int m_selectedSuggestionIndex = -1;
    QStringList m_recentQueries;
    QString m_publisherFilter;
    QString m_yearFilter;
    QString m_searchSourceMessage;
    QString m_lastSearchQuery;
    bool m_hasSearched = false;
    bool m_searching = false;
    std::optional<QString> m_errorMessage;
    int m_homeRequest = 0;

    // The text a search set in the field: no suggestions are asked for it until it is edited.
    std::optional<QString> m_titleWithoutSuggestions;
    std::optional<TaskHandle> m_suggestionTask;
    std::optional<TaskHandle> m_searchTask;
    LibraryChoice *m_libraryChoice; // child object
    HoldingsCheck *m_check; // child object
    Shelves *m_shelves; // child object
    Recommendations *m_recommendations; // child object
    UpdateCheck *m_updateCheck; // child object
};

#pragma once

#include "model/nearby_check.h"
#include "model/notified_books.h"
#include "model/places.h"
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
    PositionSource *positions = nullptr; // the desktop's location service; none in most tests
};

// The one observable model object: everything the reader sees and everything the application
// remembers between launches. Lives on the GUI thread; views read its properties and call its
// operations. Book, Library, LibraryResult and JobStatus values reach QML as gadgets inside
// QVariant; an absent optional reads as an invalid/null QVariant.
class AppModel : public QObject
{
    Q_OBJECT

    // Published state, in declaration order.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QVariantList books READ bookValues NOTIFY booksChanged)
    Q_PROPERTY(QVariantList recommendedBooks READ recommendedBookValues NOTIFY recommendedBooksChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(int selectedSuggestionIndex READ selectedSuggestionIndex NOTIFY selectedSuggestionIndexChanged)
    Q_PROPERTY(QStringList recentQueries READ recentQueries NOTIFY recentQueriesChanged)
    Q_PROPERTY(QVariantList favoriteBooks READ favoriteBookValues NOTIFY favoriteBooksChanged)
    Q_PROPERTY(QVariantList recentlyViewedBooks READ recentlyViewedBookValues NOTIFY recentlyViewedBooksChanged)
    Q_PROPERTY(QStringList favoriteLibraryCodes READ favoriteLibraryCodeList NOTIFY favoriteLibraryCodesChanged)
    Q_PROPERTY(QString publisherFilter READ publisherFilter WRITE setPublisherFilter NOTIFY publisherFilterChanged)
    Q_PROPERTY(QString yearFilter READ yearFilter WRITE setYearFilter NOTIFY yearFilterChanged)
    Q_PROPERTY(QString searchSourceMessage READ searchSourceMessage NOTIFY searchSourceMessageChanged)
    Q_PROPERTY(QString lastSearchQuery READ lastSearchQuery NOTIFY lastSearchQueryChanged)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY hasSearchedChanged)
    Q_PROPERTY(QDateTime holdingUpdatedAt READ holdingUpdatedAtValue NOTIFY holdingUpdatedAtChanged)
    Q_PROPERTY(QVariant updateAvailable READ updateAvailableValue NOTIFY updateAvailableChanged)
    Q_PROPERTY(QVariant selected READ selectedValue NOTIFY selectedChanged)
    Q_PROPERTY(QVariant job READ jobValue NOTIFY jobChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool loadingRecommendations READ loadingRecommendations NOTIFY loadingRecommendationsChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(int homeRequest READ homeRequest NOTIFY homeRequestChanged)
    Q_PROPERTY(bool favoriteShelfExpanded READ favoriteShelfExpanded NOTIFY favoriteShelfExpandedChanged)
    Q_PROPERTY(bool recentShelfExpanded READ recentShelfExpanded NOTIFY recentShelfExpandedChanged)
    Q_PROPERTY(QVariantList libraries READ libraryValues NOTIFY librariesChanged)
    Q_PROPERTY(QString selectedCode READ selectedCodeText NOTIFY selectedCodeChanged)
    Q_PROPERTY(QStringList recentLibraryCodes READ recentLibraryCodes NOTIFY recentLibraryCodesChanged)

    // Derived values, recomputed on every read; they notify when their inputs change.
    Q_PROPERTY(QStringList publisherOptions READ publisherOptions NOTIFY filtersChanged)
    Q_PROPERTY(QStringList yearOptions READ yearOptions NOTIFY filtersChanged)
    Q_PROPERTY(QVariantList filteredBooks READ filteredBookValues NOTIFY filtersChanged)
    Q_PROPERTY(QString currentLibraryName READ currentLibraryName NOTIFY currentLibraryNameChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

    // The same book at the reader's other favourite and recent libraries (NearbyCheck).
    Q_PROPERTY(QVariant nearbyJob READ nearbyJobValue NOTIFY nearbyJobChanged)
    Q_PROPERTY(QVariantList nearbyLibraries READ nearbyLibraryValues NOTIFY nearbyJobChanged)
    // The reader's place for the chooser's order and the nearby check.
    Q_PROPERTY(Places *places READ places CONSTANT)

public:
    enum class MoveDirection { Up, Down, Left, Right };
    Q_ENUM(MoveDirection)

    explicit AppModel(AppModelServices services, QObject *parent = nullptr);
    ~AppModel() override;

    // --- Published state (C++ view) ---
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    const QList<Book> &books() const { return m_books; }
    const QList<Book> &recommendedBooks() const { return m_recommendedBooks; }
    const QStringList &suggestions() const { return m_suggestions; }
    int selectedSuggestionIndex() const { return m_selectedSuggestionIndex; }
    const QStringList &recentQueries() const { return m_recentQueries; }
    const QList<Book> &favoriteBooks() const { return m_favoriteBooks; }
    const QList<Book> &recentlyViewedBooks() const { return m_recentlyViewedBooks; }
    const QSet<QString> &favoriteLibraryCodes() const { return m_favoriteLibraryCodes; }
    const QString &publisherFilter() const { return m_publisherFilter; }
    void setPublisherFilter(const QString &filter);
    const QString &yearFilter() const { return m_yearFilter; }
    void setYearFilter(const QString &filter);
    const QString &searchSourceMessage() const { return m_searchSourceMessage; }
    const QString &lastSearchQuery() const { return m_lastSearchQuery; }
    bool hasSearched() const { return m_hasSearched; }
    const std::optional<QDateTime> &holdingUpdatedAt() const { return m_holdingUpdatedAt; }
    const std::optional<AppVersionResponse> &updateAvailable() const { return m_updateAvailable; }
    const std::optional<Book> &selected() const { return m_selected; }
    const std::optional<JobStatus> &job() const { return m_job; }
    bool searching() const { return m_searching; }
    bool loadingRecommendations() const { return m_loadingRecommendations; }
    bool polling() const { return m_polling; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    int homeRequest() const { return m_homeRequest; }
    bool favoriteShelfExpanded() const { return m_favoriteShelfExpanded; }
    bool recentShelfExpanded() const { return m_recentShelfExpanded; }
    const QList<Library> &libraries() const { return m_libraries; }
    const std::optional<QString> &selectedCode() const { return m_selectedCode; }
    const QStringList &recentLibraryCodes() const { return m_recentLibraryCodes; }
    const NearbyCheck &nearby() const { return *m_nearby; }
    Places *places() const { return m_places; }

    // --- Derived ---
    QStringList publisherOptions() const;
    QStringList yearOptions() const;
    QList<Book> filteredBooks() const;
    QString currentLibraryName() const;
    const QString &appVersion() const;
    // The same-book rule of the shelves and the favourite button.
    static bool sameBook(const Book &stored, const Book &given);
    Q_INVOKABLE bool isFavorite(const Book &book) const;
    Q_INVOKABLE bool isFavoriteLibrary(const QString &code) const;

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

    // --- Holdings query ---
    Q_INVOKABLE void openBook(const Book &book);
    Q_INVOKABLE void startQuery();
    Q_INVOKABLE void selectLibrary(const Library &library);
    Q_INVOKABLE void returnHome();
    // The detail sheet was dismissed: selected ← none.
    Q_INVOKABLE void closeSelected();

    // --- Recommendations ---
    Q_INVOKABLE void loadRecommendations(bool nextPage);

    // --- Favourites, recents, shelves ---
    Q_INVOKABLE void toggleFavorite(const Book &book);
    Q_INVOKABLE void toggleShelf(const QString &name);
    Q_INVOKABLE void toggleFavoriteLibrary(const Library &library);

    // QML-facing forms of the state above.
    QVariantList bookValues() const;
    QVariantList recommendedBookValues() const;
    QVariantList favoriteBookValues() const;
    QVariantList recentlyViewedBookValues() const;
    QStringList favoriteLibraryCodeList() const;
    QDateTime holdingUpdatedAtValue() const;
    QVariant updateAvailableValue() const;
    QVariant selectedValue() const;
    QVariant jobValue() const;
    QString errorMessageText() const;
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    QVariantList libraryValues() const;
    QString selectedCodeText() const;
    QVariantList filteredBookValues() const;
    QVariant nearbyJobValue() const { return m_nearby->jobValue(); }
    QVariantList nearbyLibraryValues() const { return m_nearby->libraryValues(); }

Q_SIGNALS:
    void titleChanged();
    void booksChanged();
    void recommendedBooksChanged();
    void suggestionsChanged();
    void selectedSuggestionIndexChanged();
    void recentQueriesChanged();
    void favoriteBooksChanged();
    void recentlyViewedBooksChanged();
    void favoriteLibraryCodesChanged();
    void publisherFilterChanged();
    void yearFilterChanged();
    void searchSourceMessageChanged();
    void lastSearchQueryChanged();
    void hasSearchedChanged();
    void holdingUpdatedAtChanged();
    void updateAvailableChanged();
    void selectedChanged();
    void jobChanged();
    void searchingChanged();
    void loadingRecommendationsChanged();
    void pollingChanged();
    void errorMessageChanged();
    void homeRequestChanged();
    void favoriteShelfExpandedChanged();
    void recentShelfExpandedChanged();
    void librariesChanged();
    void selectedCodeChanged();
    void recentLibraryCodesChanged();
    void filtersChanged();
    void currentLibraryNameChanged();
    void nearbyJobChanged();

private:
    // Setters of the published state; each notifies only on a real change.
    void setBooks(const QList<Book> &books);
    void setRecommendedBooks(const QList<Book> &books);
    void setSuggestions(const QStringList &suggestions);
    void setSelectedSuggestionIndex(int index);
    void setRecentQueries(const QStringList &queries);
    void setFavoriteBooks(const QList<Book> &books);
    void setRecentlyViewedBooks(const QList<Book> &books);
    void setFavoriteLibraryCodes(const QSet<QString> &codes);
    void setSearchSourceMessage(const QString &message);
    void setLastSearchQuery(const QString &query);
    void setHasSearched(bool hasSearched);
    void setHoldingUpdatedAt(const std::optional<QDateTime> &time);
    void setUpdateAvailable(const std::optional<AppVersionResponse> &offer);
    void setSelected(const std::optional<Book> &book);
    void setJob(const std::optional<JobStatus> &job);
    void setSearching(bool searching);
    void setLoadingRecommendations(bool loading);
    void setPolling(bool polling);
    void setErrorMessage(const std::optional<QString> &message);
    void setHomeRequest(int value);
    void setFavoriteShelfExpanded(bool expanded);
    void setRecentShelfExpanded(bool expanded);
    void setLibraries(const QList<Library> &libraries);
    void setSelectedCode(const std::optional<QString> &code);
    void setRecentLibraryCodes(const QStringList &codes);

    // Persistence.
    void persistSelection();
    QList<Book> loadBooks(const QString &key) const;
    void persistBooks(const QList<Book> &books, const QString &key);
    void saveRecentQuery(const QString &query);
    void saveRecentlyViewed(const Book &book);

    // Background work. Every task starts by copying what it needs from the services, so that
    // nothing it awaits depends on the model staying alive; the model itself is reached only
    // through a guarded pointer after each suspension.
    void loadLibraries();
    void requestNotificationPermission();
    void startRecommendationAutoRefresh();
    void warmRecommendationCoverCache();
    void checkForUpdates();
    void notifyQueryFinished(const JobStatus &job);
    // Ends the running holdings check, if any: its outcome is dropped and `polling` is false.
    void endQuery();
    void showNotifiedBook(const QString &identifier);

    QCoro::Task<> runLibraryList();
    QCoro::Task<> runSuggestions(QString query, CancelToken token);
    QCoro::Task<> runSearch(QString query, CancelToken token);
    QCoro::Task<> runQuery(Book book, QString code, QUuid token, CancelToken cancel);
    QCoro::Task<> runRecommendationPage();
    QCoro::Task<> runUpdateCheck();
    static QCoro::Task<> prefetchCovers(CoverImageRepository *covers, QList<Book> books);
    static QCoro::Task<> autoRefreshLoop(QPointer<AppModel> model, Timing::ms period, CancelToken token);
    static QCoro::Task<> coverWarmupLoop(QPointer<AppModel> model, Backend backend, CoverImageRepository *covers,
                                         Timing timing, CancelToken token);

    // The implementation owns everything below; the fields follow the model's state table.
    AppModelServices m_services;
    QString m_appVersion;

    QString m_title;
    QList<Book> m_books;
    QList<Book> m_recommendedBooks;
    QStringList m_suggestions;
    int m_selectedSuggestionIndex = -1;
    QStringList m_recentQueries;
    QList<Book> m_favoriteBooks;
    QList<Book> m_recentlyViewedBooks;
    QSet<QString> m_favoriteLibraryCodes;
    QString m_publisherFilter;
    QString m_yearFilter;
    QString m_searchSourceMessage;
    QString m_lastSearchQuery;
    bool m_hasSearched = false;
    std::optional<QDateTime> m_holdingUpdatedAt;
    std::optional<AppVersionResponse> m_updateAvailable;
    std::optional<Book> m_selected;
    std::optional<JobStatus> m_job;
    bool m_searching = false;
    bool m_loadingRecommendations = false;
    bool m_polling = false;
    std::optional<QString> m_errorMessage;
    int m_homeRequest = 0;
    bool m_favoriteShelfExpanded = true;
    bool m_recentShelfExpanded = true;
    QList<Library> m_libraries;
    std::optional<QString> m_selectedCode;
    QStringList m_recentLibraryCodes;

    std::optional<QString> m_notifiedJobID;
    NotifiedBooks m_notifiedBooks;
    std::optional<QUuid> m_activeQueryID;
    // The book and library the running check is for; a change of either ends it.
    QString m_queryBookId;
    QString m_queryCode;
    // The text a search set in the field: no suggestions are asked for it until it is edited.
    std::optional<QString> m_titleWithoutSuggestions;
    int m_recommendationOffset = 0;
    static constexpr int recommendationBatchSize = 5;
    static constexpr int recommendationPoolSize = 100;
    std::optional<TaskHandle> m_suggestionTask;
    std::optional<TaskHandle> m_recommendationRefreshTask;
    std::optional<TaskHandle> m_recommendationCoverWarmupTask;
    std::optional<TaskHandle> m_searchTask;
    std::optional<TaskHandle> m_queryTask;
    NearbyCheck *m_nearby; // child object
    Places *m_places;      // child object
};

#include "app_model.h"

#include "model/settings_keys.h"
#include "model/text_rules.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"
#include "records/json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kAllPublishers = u"全部出版社";
constexpr QStringView kAllYears = u"全部年份";

} // namespace

AppModel::AppModel(AppModelServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_appVersion(m_services.appVersion.isEmpty() ? u"1.0.0"_s : m_services.appVersion)
    , m_publisherFilter(kAllPublishers.toString())
    , m_yearFilter(kAllYears.toString())
    , m_nearby(new NearbyCheck(m_services.backend, m_services.timing, this))
    , m_places(new Places(m_services.settings, m_services.positions, this))
{
    connect(m_nearby, &NearbyCheck::jobChanged, this, &AppModel::nearbyJobChanged);
    // The other libraries go to the server once the chosen library's check has answered.
    connect(this, &AppModel::pollingChanged, m_nearby, [this] {
        if (!m_polling)
            m_nearby->release();
    });
    if (SettingsStore *store = m_services.settings) {
        m_selectedCode = store->string(SettingsKeys::selectedCode);
        m_recentQueries = store->stringArray(SettingsKeys::recentBookQueries).value_or(QStringList());
        const QStringList favourites = store->stringArray(SettingsKeys::favoriteLibraryCodes).value_or(QStringList());
        m_favoriteLibraryCodes = QSet<QString>(favourites.cbegin(), favourites.cend());
        m_recentLibraryCodes = store->stringArray(SettingsKeys::recentLibraryCodes).value_or(QStringList());
        if (store->contains(SettingsKeys::favoriteShelfExpanded))
            m_favoriteShelfExpanded
                = store->boolean(SettingsKeys::favoriteShelfExpanded).value_or(m_favoriteShelfExpanded);
        if (store->contains(SettingsKeys::recentShelfExpanded))
            m_recentShelfExpanded = store->boolean(SettingsKeys::recentShelfExpanded).value_or(m_recentShelfExpanded);
        m_favoriteBooks = loadBooks(SettingsKeys::favoriteBooks);
        m_recentlyViewedBooks = loadBooks(SettingsKeys::recentlyViewedBooks);
    }

    requestNotificationPermission();
    if (Notifier *notifier = m_services.notifier)
        connect(notifier, &Notifier::activated, this, &AppModel::showNotifiedBook);

    // Each of these queues its task; none runs before the constructor returns.
    loadLibraries();
    loadRecommendations(false);
    warmRecommendationCoverCache();
    startRecommendationAutoRefresh();
    checkForUpdates();
}

// The model cancels nothing when it goes: the loops notice at their next wake-up, and the short
// tasks end at their next step.
AppModel::~AppModel() = default;

// --- Setters -----------------------------------------------------------------------------------

void AppModel::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void AppModel::setPublisherFilter(const QString &filter)
{
    if (m_publisherFilter == filter)
        return;
    m_publisherFilter = filter;
    Q_EMIT publisherFilterChanged();
    Q_EMIT filtersChanged();
}

void AppModel::setYearFilter(const QString &filter)
{
    if (m_yearFilter == filter)
        return;
    m_yearFilter = filter;
    Q_EMIT yearFilterChanged();
    Q_EMIT filtersChanged();
}

void AppModel::setBooks(const QList<Book> &books)
{
    if (m_books == books)
        return;
    m_books = books;
    Q_EMIT booksChanged();
    Q_EMIT filtersChanged();
}

void AppModel::setRecommendedBooks(const QList<Book> &books)
{
    if (m_recommendedBooks == books)
        return;
    m_recommendedBooks = books;
    Q_EMIT recommendedBooksChanged();
}

void AppModel::setSuggestions(const QStringList &suggestions)
{
    if (m_suggestions == suggestions)
        return;
    m_suggestions = suggestions;
    Q_EMIT suggestionsChanged();
}

void AppModel::setSelectedSuggestionIndex(int index)
{
    if (m_selectedSuggestionIndex == index)
        return;
    m_selectedSuggestionIndex = index;
    Q_EMIT selectedSuggestionIndexChanged();
}

void AppModel::setRecentQueries(const QStringList &queries)
{
    if (m_recentQueries == queries)
        return;
    m_recentQueries = queries;
    Q_EMIT recentQueriesChanged();
}

void AppModel::setFavoriteBooks(const QList<Book> &books)
{
    if (m_favoriteBooks == books)
        return;
    m_favoriteBooks = books;
    Q_EMIT favoriteBooksChanged();
}

void AppModel::setRecentlyViewedBooks(const QList<Book> &books)
{
    if (m_recentlyViewedBooks == books)
        return;
    m_recentlyViewedBooks = books;
    Q_EMIT recentlyViewedBooksChanged();
}

void AppModel::setFavoriteLibraryCodes(const QSet<QString> &codes)
{
    if (m_favoriteLibraryCodes == codes)
        return;
    m_favoriteLibraryCodes = codes;
    Q_EMIT favoriteLibraryCodesChanged();
}

void AppModel::setSearchSourceMessage(const QString &message)
{
    if (m_searchSourceMessage == message)
        return;
    m_searchSourceMessage = message;
    Q_EMIT searchSourceMessageChanged();
}

void AppModel::setLastSearchQuery(const QString &query)
{
    if (m_lastSearchQuery == query)
        return;
    m_lastSearchQuery = query;
    Q_EMIT lastSearchQueryChanged();
}

void AppModel::setHasSearched(bool hasSearched)
{
    if (m_hasSearched == hasSearched)
        return;
    m_hasSearched = hasSearched;
    Q_EMIT hasSearchedChanged();
}

void AppModel::setHoldingUpdatedAt(const std::optional<QDateTime> &time)
{
    if (m_holdingUpdatedAt == time)
        return;
    m_holdingUpdatedAt = time;
    Q_EMIT holdingUpdatedAtChanged();
}

void AppModel::setUpdateAvailable(const std::optional<AppVersionResponse> &offer)
{
    if (m_updateAvailable == offer)
        return;
    m_updateAvailable = offer;
    Q_EMIT updateAvailableChanged();
}

void AppModel::setSelected(const std::optional<Book> &book)
{
    if (m_selected == book)
        return;
    // A check belongs to its book: another book opened ends it. Closing the sheet (no book)
    // does not; the answer then reopens the sheet on that same book.
    if (m_activeQueryID && book && book->bookId != m_queryBookId)
        endQuery();
    m_selected = book;
    Q_EMIT selectedChanged();
}

void AppModel::setJob(const std::optional<JobStatus> &job)
{
    // Every published job has an id of its own, so the id tells one job from another.
    const bool same = m_job.has_value() == job.has_value() && (!job || m_job->id == job->id);
    if (same)
        return;
    m_job = job;
    Q_EMIT jobChanged();
}

void AppModel::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
}

void AppModel::setLoadingRecommendations(bool loading)
{
    if (m_loadingRecommendations == loading)
        return;
    m_loadingRecommendations = loading;
    Q_EMIT loadingRecommendationsChanged();
}

void AppModel::setPolling(bool polling)
{
    if (m_polling == polling)
        return;
    m_polling = polling;
    Q_EMIT pollingChanged();
}

void AppModel::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void AppModel::setHomeRequest(int value)
{
    if (m_homeRequest == value)
        return;
    m_homeRequest = value;
    Q_EMIT homeRequestChanged();
}

void AppModel::setFavoriteShelfExpanded(bool expanded)
{
    if (m_favoriteShelfExpanded == expanded)
        return;
    m_favoriteShelfExpanded = expanded;
    Q_EMIT favoriteShelfExpandedChanged();
}

void AppModel::setRecentShelfExpanded(bool expanded)
{
    if (m_recentShelfExpanded == expanded)
        return;
    m_recentShelfExpanded = expanded;
    Q_EMIT recentShelfExpandedChanged();
}

void AppModel::setLibraries(const QList<Library> &libraries)
{
    if (m_libraries == libraries)
        return;
    m_libraries = libraries;
    m_places->setLibraries(m_libraries);
    Q_EMIT librariesChanged();
    Q_EMIT currentLibraryNameChanged();
}

void AppModel::setSelectedCode(const std::optional<QString> &code)
{
    if (m_selectedCode == code)
        return;
    // A check belongs to its library: another library's answer is never shown for this one.
    if (m_activeQueryID && (!code || *code != m_queryCode))
        endQuery();
    m_selectedCode = code;
    Q_EMIT selectedCodeChanged();
    Q_EMIT currentLibraryNameChanged();
}

void AppModel::setRecentLibraryCodes(const QStringList &codes)
{
    if (m_recentLibraryCodes == codes)
        return;
    m_recentLibraryCodes = codes;
    Q_EMIT recentLibraryCodesChanged();
}

// --- Derived values ----------------------------------------------------------------------------

QString AppModel::currentLibraryName() const
{
    if (m_selectedCode) {
        for (const Library &library : m_libraries)
            if (TextRules::sameText(library.code, *m_selectedCode))
                return library.name;
    }
    return u"未选择"_s;
}

const QString &AppModel::appVersion() const
{
    return m_appVersion;
}

QVariantList AppModel::bookValues() const
{
    return toVariantList(m_books);
}
QVariantList AppModel::recommendedBookValues() const
{
    return toVariantList(m_recommendedBooks);
}
QVariantList AppModel::favoriteBookValues() const
{
    return toVariantList(m_favoriteBooks);
}
QVariantList AppModel::recentlyViewedBookValues() const
{
    return toVariantList(m_recentlyViewedBooks);
}
QVariantList AppModel::libraryValues() const
{
    return toVariantList(m_libraries);
}
QVariantList AppModel::filteredBookValues() const
{
    return toVariantList(filteredBooks());
}

QStringList AppModel::favoriteLibraryCodeList() const
{
    QStringList codes(m_favoriteLibraryCodes.cbegin(), m_favoriteLibraryCodes.cend());
    codes.sort();
    return codes;
}

QDateTime AppModel::holdingUpdatedAtValue() const
{
    return m_holdingUpdatedAt.value_or(QDateTime());
}

QVariant AppModel::updateAvailableValue() const
{
    return m_updateAvailable ? QVariant::fromValue(*m_updateAvailable) : QVariant();
}

QVariant AppModel::selectedValue() const
{
    return m_selected ? QVariant::fromValue(*m_selected) : QVariant();
}

QVariant AppModel::jobValue() const
{
    return m_job ? QVariant::fromValue(*m_job) : QVariant();
}

QString AppModel::errorMessageText() const
{
    return m_errorMessage.value_or(QString());
}

QString AppModel::selectedCodeText() const
{
    return m_selectedCode.value_or(QString());
}

// --- Persistence -------------------------------------------------------------------------------

void AppModel::persistSelection()
{
    if (!m_services.settings)
        return;
    if (m_selectedCode)
        m_services.settings->setString(SettingsKeys::selectedCode, *m_selectedCode);
    else
        m_services.settings->remove(SettingsKeys::selectedCode);
}

QList<Book> AppModel::loadBooks(const QString &key) const
{
    if (!m_services.settings)
        return {};
    const std::optional<QByteArray> data = m_services.settings->data(key);
    if (!data)
        return {};
    try {
        return readBooks(*data);
    } catch (const LendwiseError &) {
        return {};
    }
}

void AppModel::persistBooks(const QList<Book> &books, const QString &key)
{
    if (m_services.settings)
        m_services.settings->setData(key, writeBooks(books));
}

// --- Library list ------------------------------------------------------------------------------

void AppModel::loadLibraries()
{
    runLibraryList();
}

QCoro::Task<> AppModel::runLibraryList()
{
    QPointer<AppModel> self(this);
    const Backend backend = m_services.backend;
    co_await yieldToEventLoop();
    if (!self)
        co_return;

    QList<Library> libraries;
    std::optional<QString> failure;
    try {
        libraries = co_await backend.libraries();
    } catch (const LendwiseError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (failure) {
        setErrorMessage(u"图书馆列表加载失败："_s + *failure);
        co_return;
    }

    setLibraries(libraries);
    const bool listed = m_selectedCode && std::any_of(libraries.cbegin(), libraries.cend(), [&](const Library &l) {
                            return TextRules::sameText(l.code, *m_selectedCode);
                        });
    if (!listed) {
        setSelectedCode(libraries.isEmpty() ? std::nullopt : std::optional<QString>(libraries.constFirst().code));
        persistSelection();
    }
    if (m_selected && !m_job)
        startQuery();
}

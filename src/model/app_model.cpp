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
    , m_libraryChoice(new LibraryChoice(m_services.backend, m_services.settings, this))
    , m_shelves(new Shelves(m_services.settings, this))
    , m_recommendations(new Recommendations(m_services.backend, m_services.covers, m_services.timing, this))
    , m_updateCheck(new UpdateCheck(m_services.backend, m_appVersion, this))
{
    connect(m_nearby, &NearbyCheck::jobChanged, this, &AppModel::nearbyJobChanged);
    // The other libraries go to the server once the chosen library's check has answered.
    connect(this, &AppModel::pollingChanged, m_nearby, [this] {
        if (!m_polling)
            m_nearby->release();
    });
    // A check belongs to its library: another library's answer is never shown for this one.
    connect(m_libraryChoice, &LibraryChoice::selectedCodeChanged, this, [this] {
        const std::optional<QString> &code = m_libraryChoice->selectedCode();
        if (m_activeQueryID && (!code || *code != m_queryCode))
            endQuery();
    });
    // A library the reader chose is checked at once for the open book, and the other libraries
    // are checked afresh around it.
    connect(m_libraryChoice, &LibraryChoice::libraryChosen, this, [this] {
        m_nearby->stop();
        if (m_selected)
            startQuery();
    });
    // A book opened before the list arrived is checked as soon as there is a library to ask.
    connect(m_libraryChoice, &LibraryChoice::listLoaded, this, [this] {
        if (m_selected && !m_job)
            startQuery();
    });
    connect(m_libraryChoice, &LibraryChoice::failed, this, [this](const QString &message) { setErrorMessage(message); });
    if (SettingsStore *store = m_services.settings) {
        m_recentQueries = store->stringArray(SettingsKeys::recentBookQueries).value_or(QStringList());
    }

    requestNotificationPermission();
    if (Notifier *notifier = m_services.notifier)
        connect(notifier, &Notifier::activated, this, &AppModel::showNotifiedBook);

    // Each of these queues its task; none runs before the constructor returns.
    m_libraryChoice->start();
    m_recommendations->start();
    m_updateCheck->start();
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

// --- Derived values ----------------------------------------------------------------------------

const QString &AppModel::appVersion() const
{
    return m_appVersion;
}

QVariantList AppModel::bookValues() const
{
    return toVariantList(m_books);
}
QVariantList AppModel::filteredBookValues() const
{
    return toVariantList(filteredBooks());
}

QDateTime AppModel::holdingUpdatedAtValue() const
{
    return m_holdingUpdatedAt.value_or(QDateTime());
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

// --- Persistence -------------------------------------------------------------------------------

// --- Library list ------------------------------------------------------------------------------

void AppModel::requestNotificationPermission()
{
    if (m_services.notifier)
        m_services.notifier->requestPermission();
}

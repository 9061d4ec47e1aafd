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
    , m_libraryChoice(new LibraryChoice(m_services.backend, m_services.settings, this))
    , m_check(new HoldingsCheck(m_services.backend, m_services.timing, m_libraryChoice, m_services.notifier, this))
    , m_shelves(new Shelves(m_services.settings, this))
    , m_recommendations(new Recommendations(m_services.backend, m_services.covers, m_services.timing, this))
    , m_updateCheck(new UpdateCheck(m_services.backend, m_appVersion, this))
{
    connectParts();
    if (SettingsStore *store = m_services.settings) {
        m_recentQueries = store->stringArray(SettingsKeys::recentBookQueries).value_or(QStringList());
    }

    requestNotificationPermission();

    // Each of these queues its task; none runs before the constructor returns.
    m_libraryChoice->start();
    m_recommendations->start();
    m_updateCheck->start();
}

// Every rule that joins two parts, in one place. Made before any view connects, so that a
// rule has taken effect by the time a view hears of the change.
void AppModel::connectParts()
{
    // A check belongs to its library: another library's answer is never shown for this one.
    connect(m_libraryChoice, &LibraryChoice::selectedCodeChanged, m_check,
            [this] { m_check->endUnlessAt(m_libraryChoice->selectedCode()); });
    // A library the reader chose is checked at once for the open book, and the other libraries
    // are checked afresh around it.
    connect(m_libraryChoice, &LibraryChoice::libraryChosen, m_check, &HoldingsCheck::recheck);
    // A book opened before the list arrived is checked as soon as there is a library to ask.
    connect(m_libraryChoice, &LibraryChoice::listLoaded, m_check, [this] {
        if (m_check->selected() && !m_check->job())
            m_check->startQuery();
    });
    // An opened book goes on the recent shelf.
    connect(m_check, &HoldingsCheck::bookOpened, m_shelves, &Shelves::saveRecentlyViewed);

    // The window has one error line: the latest failure of any part, gone once a check or a
    // search starts afresh.
    const auto showError = [this](const QString &message) { setErrorMessage(message); };
    connect(m_libraryChoice, &LibraryChoice::failed, this, showError);
    connect(m_check, &HoldingsCheck::failed, this, showError);
    connect(m_check, &HoldingsCheck::outcomeCleared, this, [this] { setErrorMessage(std::nullopt); });
}

void AppModel::returnHome()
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
    m_check->clear();

    setSearching(false);
    setErrorMessage(std::nullopt);

    setSearchSourceMessage(QString());
    setHasSearched(false);
    setLastSearchQuery(QString());

    setHomeRequest(m_homeRequest + 1);

    if (m_recommendations->recommendedBooks().isEmpty())
        m_recommendations->loadRecommendations(false);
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

void AppModel::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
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

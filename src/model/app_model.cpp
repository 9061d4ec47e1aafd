#include "app_model.h"

#include "platform/notifications.h"

using namespace Qt::StringLiterals;

namespace {

// Every part asks the one backend; given the store, it keeps what the server answers.
AppModelServices keepingAnswers(AppModelServices services)
{
    services.backend = services.backend.keeping(services.answers);
    return services;
}

} // namespace

AppModel::AppModel(AppModelServices services, QObject *parent)
    : QObject(parent)
    , m_services(keepingAnswers(std::move(services)))
    , m_appVersion(m_services.appVersion.isEmpty() ? u"1.0.0"_s : m_services.appVersion)
    , m_session(new SearchSession(m_services.backend, m_services.settings, m_services.timing, this))
    , m_libraryChoice(new LibraryChoice(m_services.backend, m_services.settings, this))
    , m_check(new HoldingsCheck(m_services.backend, m_services.timing, m_libraryChoice, m_services.notifier, this))
    , m_shelves(new Shelves(m_services.settings, this))
    , m_recommendations(new Recommendations(m_services.backend, m_services.covers, m_services.timing, this))
    , m_updateCheck(new UpdateCheck(m_services.backend, m_appVersion, this))
    , m_watchList(m_services.watchList ? m_services.watchList
                                       : new WatchList(m_services.backend, m_services.settings, m_services.notifier,
                                                       m_services.timing, this))
    , m_places(new Places(m_services.settings, m_services.positions, this))
{
    connectParts();
    if (m_services.notifier)
        m_services.notifier->requestPermission();

    // Each of these queues its task; none runs before the constructor returns.
    m_libraryChoice->start();
    m_recommendations->start();
    m_updateCheck->start();
}

// The model cancels nothing when it goes: the loops notice at their next wake-up, and the short
// tasks end at their next step.
AppModel::~AppModel() = default;

// Every rule that joins two parts, in one place. Made before any view connects, so that a
// rule has taken effect by the time a view hears of the change.
void AppModel::connectParts()
{
    // The window has one error line: the latest failure of any part, gone once a check or a
    // search starts afresh, or when a search finds nothing (the page says so instead). Made
    // first, so that a starting search clears the line before anything else it clears.
    const auto showError = [this](const QString &message) { setErrorMessage(message); };
    const auto clearError = [this] { setErrorMessage(std::nullopt); };
    connect(m_session, &SearchSession::started, this, clearError);
    connect(m_session, &SearchSession::answeredEmpty, this, clearError);
    connect(m_session, &SearchSession::failed, this, showError);
    connect(m_check, &HoldingsCheck::outcomeCleared, this, clearError);
    connect(m_check, &HoldingsCheck::failed, this, showError);
    connect(m_libraryChoice, &LibraryChoice::failed, this, showError);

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

    // A new search closes the open book and drops its outcome; a check still running goes on,
    // and its answer opens the sheet again on that book.
    connect(m_session, &SearchSession::started, m_check, &HoldingsCheck::setAside);

    // The open book's "到馆提醒" switch watches it at the check's libraries, on this list.
    m_check->setWatchList(m_watchList);
    // The reader's place: the offer to sort by distance waits for a list whose libraries name
    // places, and a check asks the nearest other libraries once the place is known (the next
    // check, not the running one, which keeps the libraries it started with).
    connect(m_libraryChoice, &LibraryChoice::librariesChanged, m_places,
            [this] { m_places->setLibraries(m_libraryChoice->libraries()); });
    m_check->setReaderPlace(m_places->place());
    connect(m_places, &Places::placeChanged, m_check, [this] { m_check->setReaderPlace(m_places->place()); });
}

void AppModel::returnHome()
{
    m_session->reset();
    m_check->clear();
    setErrorMessage(std::nullopt);
    ++m_homeRequest;
    Q_EMIT homeRequestChanged();

    if (m_recommendations->recommendedBooks().isEmpty())
        m_recommendations->loadRecommendations(false);
}

// No message and an empty message are different values here. errorMessageText() returns an empty
// string for both, so hasErrorMessage() is what tells them apart.
void AppModel::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

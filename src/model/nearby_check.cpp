/*
 * Checks one book at several libraries as a single job and publishes its progress. start() keeps
 * the targets and arms the hold timer; release() or the timer then calls launch(), which publishes
 * the job and starts the workers. The workers share m_libraries and m_next and pass each answer to
 * record(). m_token marks the current run: stop() clears it and start() sets a new one, so a
 * worker of an earlier run sees the mismatch and ends without changing the job.
 */
#include "model/nearby_check.h"

#include "model/library_check.h"
#include "model/text_rules.h"

#include <QPointer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

NearbyCheck::NearbyCheck(Backend backend, Timing timing, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_timing(timing)
{
    m_hold.setSingleShot(true);
    // A coarse timer may end the hold up to 5% early, letting the others compete with the answer.
    m_hold.setTimerType(Qt::PreciseTimer);
    connect(&m_hold, &QTimer::timeout, this, &NearbyCheck::launch);
}

QList<Library> NearbyCheck::chooseLibraries(const QList<Library> &libraries, const QSet<QString> &favoriteCodes,
                                            const QStringList &recentCodes, const QString &chosenCode)
{
    // A library that was not used recently gets the largest rank, so such favourites tie at the
    // end and go by name: with recent codes [B, A], the favourites A, B, C become B, A, C.
    const auto recency = [&recentCodes](const QString &code) {
        const qsizetype index = recentCodes.indexOf(code);
        return index < 0 ? std::numeric_limits<qsizetype>::max() : index;
    };

    QList<Library> favorites;
    for (const Library &library : libraries) {
        if (favoriteCodes.contains(library.code) && library.code != chosenCode)
            favorites.append(library);
    }
    std::stable_sort(favorites.begin(), favorites.end(), [&](const Library &a, const Library &b) {
        const qsizetype ra = recency(a.code);
        const qsizetype rb = recency(b.code);
        if (ra != rb)
            return ra < rb;
        return TextRules::compareCodePoints(a.name, b.name) < 0;
    });

    QList<Library> chosen;
    QSet<QString> taken;
    const auto take = [&](const Library &library) {
        // The limit and the duplicate test cover both passes below: a favourite that is also
        // recent is taken once, and eight favourites leave no room for recent libraries.
        if (chosen.size() < maxLibraries && !taken.contains(library.code)) {
            taken.insert(library.code);
            chosen.append(library);
        }
    };
    for (const Library &library : std::as_const(favorites))
        take(library);
    for (const QString &code : recentCodes) {
        if (code == chosenCode)
            continue;
        const auto it = std::find_if(libraries.begin(), libraries.end(),
                                     [&code](const Library &library) { return library.code == code; });
        // A recent code that the list no longer names is skipped.
        if (it != libraries.end())
            take(*it);
    }
    return chosen;
}

QList<Library> NearbyCheck::chooseLibraries(const QList<Library> &libraries, const QSet<QString> &favoriteCodes,
                                            const QStringList &recentCodes, const QString &chosenCode,
                                            const lendwise::places::ReaderPlace &place)
{
    if (!place.known())
        return chooseLibraries(libraries, favoriteCodes, recentCodes, chosenCode);
    // The favourites in their usual order: what the place-free choice starts with.
    QList<Library> favorites = chooseLibraries(libraries, favoriteCodes, {}, chosenCode);
    // The list passed here holds favourites only, because it was built with no recent codes.
    return lendwise::places::nearbyLibraries(libraries, favorites, place, chosenCode, maxLibraries);
}

JobStats NearbyCheck::countOutcomes(const QList<LibraryResult> &results)
{
    JobStats stats;
    // Counts the answers given, not the libraries asked: after three answers out of eight,
    // stats.total is 3 while job.total is 8.
    stats.total = results.size();
    for (const LibraryResult &result : results) {
        switch (result.outcome()) {
        case HoldingsOutcome::Available:
            ++stats.inLibrary;
            break;
        case HoldingsOutcome::HeldNoneAvailable:
        case HoldingsOutcome::HeldStateUnknown:
            ++stats.out;
            break;
        case HoldingsOutcome::NotHeld:
            ++stats.nobook;
            break;
        case HoldingsOutcome::Failed:
            // A failure adds to one counter only: error when it comes with an explanation, unknown
            // otherwise.
            ++(result.failureExplained() ? stats.error : stats.unknown);
            break;
        }
    }
    return stats;
}

QVariant NearbyCheck::jobValue() const
{
    return m_job ? QVariant::fromValue(*m_job) : QVariant();
}

void NearbyCheck::start(const Book &book, const QList<Library> &targets)
{
    // Must come first, since it clears the very members set below. launch() needs the token, the
    // task and the waiting book, so all three are in place before it can run.
    stop();
    m_token = QUuid::createUuid();
    m_task = TaskHandle(CancelToken::create());
    m_libraries = targets;
    m_waitingBook = book;
    // Nothing to send: the job (and the hint a view shows for it) need not wait.
    if (targets.isEmpty())
        launch();
    else
        m_hold.start(m_timing.nearbyHold);
}

void NearbyCheck::release()
{
    // Does nothing once the check has left or was stopped, so it may be called at any time.
    if (m_waitingBook)
        launch();
}

void NearbyCheck::launch()
{
    m_hold.stop();
    if (!m_waitingBook || !m_token || !m_task)
        return;
    // Taking the book out makes the launch happen once, whichever of release() and the timer comes
    // first.
    const Book book = *std::exchange(m_waitingBook, std::nullopt);
    // Local copies, because a slot on jobChanged may call stop() or start() and replace the
    // members.
    const QUuid token = *m_token;
    const CancelToken cancel = m_task->token();

    m_next = 0;
    JobStatus job;
    job.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    job.total = m_libraries.size();
    job.done = 0;
    // An empty job is done from the start, as no record() call will come to finish it.
    job.status = m_libraries.isEmpty() ? u"done"_s : u"running"_s;
    job.stats = countOutcomes({});
    m_job = job;
    Q_EMIT jobChanged();

    const qsizetype workers = std::min(maxInFlight, m_libraries.size());
    // The token is tested before each worker, so that none is started for a run that was replaced
    // meanwhile. Two libraries get two workers, eight get three.
    for (qsizetype i = 0; i < workers && m_token == token; ++i)
        runWorker(book, token, cancel);
}

void NearbyCheck::stop()
{
    m_hold.stop();
    m_waitingBook.reset();
    m_token.reset();
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    // Read before the reset: stopping during the hold, when no job was published, sends no signal.
    // The signal goes last, when all the state is already cleared.
    const bool hadJob = m_job.has_value();
    m_job.reset();
    m_libraries.clear();
    m_next = 0;
    if (hadJob)
        Q_EMIT jobChanged();
}

QCoro::Task<> NearbyCheck::runWorker(Book book, QUuid token, CancelToken cancel)
{
    QPointer<NearbyCheck> self(this);
    const Backend backend = m_backend;
    // Below the chosen library's request, so that its answer is never kept waiting.
    const LibraryCheck how{
        .retryDelay = m_timing.queryRetry, .priority = QNetworkRequest::LowPriority, .retriesFailedAnswers = false};
    // Each worker takes the next library that nobody has taken yet, until none is left.
    while (self && m_token == token && m_next < m_libraries.size()) {
        // The index moves on before the wait, so no two workers take the same library: three
        // workers start with 0, 1 and 2, and the first to finish takes 3.
        const Library library = m_libraries.at(m_next++);
        const LibraryResult result = co_await LibraryCheck::run(backend, book, library, how, cancel);
        // self is tested first, as m_token belongs to the object that may be gone.
        if (!self || m_token != token)
            co_return;
        record(result);
    }
}

void NearbyCheck::record(const LibraryResult &result)
{
    if (!m_job)
        return;
    JobStatus &job = *m_job;
    // Results stand in order of arrival, which can differ from the order of m_libraries. Failed
    // checks are appended too, so done still reaches total.
    job.results.append(result);
    job.done = job.results.size();
    job.stats = countOutcomes(job.results);
    if (job.done >= job.total)
        job.status = u"done"_s;
    Q_EMIT jobChanged();
}

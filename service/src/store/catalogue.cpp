/*
 * Answers title, ISBN and recommendation queries by combining a title index in memory with records
 * read from the store. CatalogueState is the shared part: it holds the current index, builds it on
 * a background thread, and rebuilds it when a polling thread sees the store's generation change.
 * Each Catalogue opens its own store and keeps a shared pointer to the index, so replacing the
 * index does not disturb a query under way. A title search is normalised, ranked in the index as
 * title numbers, turned into edition ids, and then read from the store. One lock guards the index
 * and reload state, another the ranked recommendations.
 */
#include "store/catalogue.h"

#include "store/store.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {
// A lookup made 14 days ago counts half as much as one made today, and one made 28 days ago a
// quarter.
constexpr double kPopularityHalfLifeDays = 14.0;
constexpr int kRecentLookupDays = 30;
constexpr qint64 kSnapshotSeconds = 600;
// Weight, in ratings, of the catalogue-wide mean in each book's Bayesian average.
constexpr double kRatingPrior = 200.0;
// Share of the recommendation score that comes from lookups; the remaining 0.65 comes from the
// rating.
constexpr double kHeatWeight = 0.35;
// Normalised queries each worker remembers.
constexpr qsizetype kRememberedQueries = 4096;

} // namespace

std::optional<CopyStatus> copyStatusFromName(const QString &name)
{
    if (name == u"on_shelf")
        return CopyStatus::OnShelf;
    if (name == u"on_loan")
        return CopyStatus::OnLoan;
    if (name == u"library_use")
        return CopyStatus::LibraryUse;
    if (name == u"unavailable")
        return CopyStatus::Unavailable;
    return std::nullopt;
}

// Unavailable leaves the switch for the final return, so a value outside the enum also gets a
// valid name.
QString copyStatusName(CopyStatus status)
{
    switch (status) {
    case CopyStatus::OnShelf:
        return u"on_shelf"_s;
    case CopyStatus::OnLoan:
        return u"on_loan"_s;
    case CopyStatus::LibraryUse:
        return u"library_use"_s;
    case CopyStatus::Unavailable:
        break;
    }
    return u"unavailable"_s;
}

CatalogueState::CatalogueState(QString database)
    : m_path(std::move(database))
    , m_lookups(m_path)
{
    // A store that cannot be opened or read fails the start; the index of a large
    // catalogue takes seconds, so it is built while the server already answers.
    openStore(m_path)->generation();
    // startIndexing() expects its caller to hold this lock.
    std::lock_guard lock(m_lock);
    startIndexing();
    m_watcher = std::thread([this] { watchGeneration(); });
}

CatalogueState::~CatalogueState()
{
    // The order matters: the watcher can start a reload, so it is joined first, and after that no
    // new reloader appears from it. The reloader is then moved out under the lock but joined
    // without it, because it needs the same lock to finish.
    std::thread reloader;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_stop.notify_all();
    m_watcher.join();
    {
        std::lock_guard lock(m_lock);
        reloader = std::move(m_reloader);
    }
    if (reloader.joinable())
        reloader.join();
}

void CatalogueState::watchGeneration()
{
    std::unique_ptr<Store> store;
    qint64 lastComplaint = 0;
    std::unique_lock lock(m_lock);
    // The wait returns true once m_stopping is set, which ends the loop at once instead of after a
    // full poll interval. The lock is dropped for the body, since noticeGeneration() takes it
    // itself and a slow store must not hold up requests for the index.
    while (!m_stop.wait_for(lock, kGenerationPoll, [this] { return m_stopping; })) {
        lock.unlock();
        try {
            if (!store)
                store = openStore(m_path);
            noticeGeneration(store->generation());
        } catch (const std::exception &e) {
            // Requests go on with the index they have; asked again next round, said once a minute.
            store.reset();
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            if (now - lastComplaint >= 60) {
                lastComplaint = now;
                qWarning("lendwise-server: cannot see whether %s has changed: %s", qPrintable(describeStore(m_path)),
                         e.what());
            }
        }
        lock.lock();
    }
}

std::shared_ptr<TitleIndex> CatalogueState::index()
{
    std::unique_lock lock(m_lock);
    if (!m_index && !m_reloading)
        startIndexing(); // the first attempt failed: try again for this request
    // Blocks only while there is no index at all. During a later reload the old index is returned
    // immediately, and a failed first build wakes the waiters too, so that they throw rather than
    // hang.
    m_indexed.wait(lock, [this] { return m_index || !m_reloading; });
    if (!m_index)
        throw SqlError("the catalogue cannot be indexed");
    return m_index;
}

std::shared_ptr<TitleIndex> CatalogueState::loadIndex(Store &store)
{
    // The generation first: should an import commit meanwhile, the next look sees it move.
    const qint64 generation = store.generation();
    std::vector<TitleRow> rows;
    for (Store::TitleRow &row : store.titles())
        rows.push_back({row.id, std::move(row.title), std::move(row.key)});
    const qint64 day = QDateTime::currentSecsSinceEpoch() / 86400;
    QHash<qint64, double> popularity;
    for (const Store::LookupRow &row : store.lookupsAfter(day - 365)) {
        // Days dated in the future count as age zero, so their weight never exceeds one. Eight
        // lookups from 28 days ago add 8 * 2^(-28/14) = 2.
        const double age = double(std::max<qint64>(0, day - row.day));
        popularity[row.edition] += double(row.count) * std::exp2(-age / kPopularityHalfLifeDays);
    }
    return std::make_shared<TitleIndex>(rows, generation, popularity);
}

// Any difference counts, not just a higher number, so a store replaced by one with a lower
// generation is indexed too. After a failed reload the old index keeps its old generation, so the
// next poll tries again.
void CatalogueState::noticeGeneration(qint64 generation)
{
    std::lock_guard lock(m_lock);
    // Before the first index is built, or after it failed, requests start it.
    if (m_reloading || !m_index || generation == m_index->generation())
        return;
    startIndexing();
}

// The caller holds m_lock and has checked that no reload is running; otherwise the join below
// would wait for a thread that itself waits for this lock.
void CatalogueState::startIndexing()
{
    m_reloading = true;
    if (m_reloader.joinable())
        m_reloader.join(); // finished: it cleared m_reloading under this lock
    // Read here under the lock and passed by value, since the thread does not hold the lock while
    // it builds.
    const bool first = !m_index;
    m_reloader = std::thread([this, first] {
        std::shared_ptr<TitleIndex> fresh;
        try {
            QElapsedTimer clock;
            clock.start();
            const std::unique_ptr<Store> store = openStore(m_path);
            fresh = loadIndex(*store);
            // A re-index says which generation it caught up with; the first only that it is ready.
            if (first)
                qInfo("lendwise-server: title index ready after %lld ms", static_cast<long long>(clock.elapsed()));
            else
                qInfo("lendwise-server: catalogue generation %lld indexed in %lld ms",
                      static_cast<long long>(fresh->generation()), static_cast<long long>(clock.elapsed()));
        } catch (const std::exception &e) {
            qWarning("lendwise-server: cannot %s the catalogue index: %s", first ? "build" : "reload", e.what());
        }
        // The new index is published and the flag cleared in one locked step. After a failure
        // `fresh` is null, so the previous index, if there is one, stays in use.
        std::lock_guard done(m_lock);
        if (fresh)
            m_index = std::move(fresh);
        m_reloading = false;
        m_indexed.notify_all();
    });
}

void CatalogueState::recordLookup(qint64 edition, qint64 day)
{
    m_lookups.add(edition, day);
}

Catalogue::Catalogue(CatalogueState &state)
    : m_state(state)
    , m_store(openStore(state.databasePath()))
{
}

Catalogue::~Catalogue() = default;

QDateTime Catalogue::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 Catalogue::today() const
{
    return now().toSecsSinceEpoch() / 86400;
}

// The member keeps the index alive for the returned reference, which therefore holds only until
// the next call on this object may replace it.
TitleIndex &Catalogue::index()
{
    m_index = m_state.index();
    return *m_index;
}

QList<LibraryRecord> Catalogue::libraries()
{
    return m_store->libraries();
}

std::optional<LibraryRecord> Catalogue::library(const QString &code)
{
    return m_store->library(code);
}

QString Catalogue::queryKey(const QString &query)
{
    if (const auto it = m_queryKeys.constFind(query); it != m_queryKeys.constEnd())
        return it.value();
    // Forgotten all at once when full: cheaper than keeping an order, and the common
    // queries come back at once.
    if (m_queryKeys.size() >= kRememberedQueries)
        m_queryKeys.clear();
    const QString key = m_normaliser.normalise(query);
    m_queryKeys.insert(query, key);
    return key;
}

// The ready-made lists serve short queries for up to 64 titles. A one-letter suggestion query with
// limit 40 asks for 80 titles and so takes the full match and ranking instead.
std::vector<int> Catalogue::bestTitles(const TitleIndex &titles, const QString &key, std::size_t count)
{
    if (std::optional<std::vector<int>> ranked = titles.best(key, count))
        return std::move(*ranked);
    return titles.rank(titles.match(key), count);
}

QStringList Catalogue::suggestions(const QString &query, int limit)
{
    TitleIndex &titles = index();
    const QString key = queryKey(query);
    QStringList out;
    // Twice the limit, since titles that differ only in their key may look alike.
    for (int title : bestTitles(titles, key, std::size_t(limit) * 2)) {
        const QString &display = titles.title(title).title;
        if (!out.contains(display))
            out.append(display);
        if (out.size() >= limit)
            break;
    }
    return out;
}

// Restores the order of `ids`, which carries the ranking, and skips ids the store no longer has.
// Ids must be distinct, because each record is moved out when used.
QList<EditionRecord> Catalogue::editionsByIds(const QList<qint64> &ids)
{
    QHash<qint64, EditionRecord> found;
    for (EditionRecord &e : m_store->editions(ids))
        found.insert(e.id, std::move(e));
    QList<EditionRecord> out;
    for (qint64 id : ids) {
        auto it = found.find(id);
        if (it != found.end())
            out.append(std::move(it.value()));
    }
    return out;
}

QList<EditionRecord> Catalogue::search(const QString &query, int limit)
{
    // No value means the query looks like an ISBN, whereas an empty list means that no title
    // matched and ends the search here.
    if (std::optional<QList<qint64>> ids = searchIds(query, limit))
        return editionsByIds(*ids);
    const auto isbn = isbn13(queryKey(query));
    if (!isbn)
        return {};
    QList<EditionRecord> out;
    if (auto e = m_store->editionByIsbn(*isbn))
        out.append(std::move(*e));
    return out;
}

std::optional<QList<qint64>> Catalogue::searchIds(const QString &query, int limit)
{
    TitleIndex &titles = index();
    const QString key = queryKey(query);
    if (looksLikeIsbn(key))
        return std::nullopt;
    QList<qint64> ids;
    // With limit 3 and two matching titles of two editions each, the result is both editions of
    // the first title and the more looked up one of the second.
    for (int title : bestTitles(titles, key, std::size_t(limit))) {
        for (qint64 id : titles.editionsByPopularity(title)) {
            ids.append(id);
            if (ids.size() >= limit)
                return ids;
        }
    }
    return ids;
}

std::optional<EditionRecord> Catalogue::editionForPage(const QString &isbn, const QString &title,
                                                       const QString &libraryCode, bool *byLookups)
{
    if (byLookups)
        *byLookups = false;
    TitleIndex &titles = index();
    // An ISBN that is valid but unknown to the store falls through to the title.
    if (const auto digits = isbn13(isbn)) {
        if (auto e = m_store->editionByIsbn(*digits))
            return e;
    }
    const QString key = m_normaliser.normalise(title);
    if (key.isEmpty())
        return std::nullopt;
    // Several editions may share the title: take one this library holds, the most
    // borrowable first; otherwise the most looked up.
    std::optional<EditionRecord> best;
    for (Store::HeldEdition &candidate : m_store->editionsByTitleKey(key, libraryCode)) {
        EditionRecord &e = candidate.edition;
        // The first held edition wins outright, so the choice among held ones rests on the order
        // the store returns them in.
        if (candidate.held > 0)
            return std::move(e);
        // Set from the second edition onwards, when popularity has to decide; a lone edition that
        // is not held leaves it false. On equal popularity the earlier edition stays.
        if (best && byLookups)
            *byLookups = true;
        if (!best || titles.popularity(e.id) > titles.popularity(best->id))
            best = std::move(e);
    }
    return best;
}

QList<CopyRecord> Catalogue::copies(qint64 editionId, const QString &libraryCode)
{
    return m_store->copies(editionId, libraryCode);
}

QString Catalogue::titleKey(const EditionRecord &edition) const
{
    if (m_index) {
        // The stored key is reused only if the title is identical: editions sharing a key can be
        // spelt differently, and the record may be newer than the index.
        if (const int t = m_index->titleOfEdition(edition.id); t >= 0 && m_index->title(t).title == edition.title)
            return m_index->title(t).key;
    }
    return m_normaliser.normalise(edition.title);
}

// Counted twice: in the shared lookup counts, and in the index this object holds, where a lookup
// made today has its full weight of 1.
void Catalogue::recordLookup(qint64 editionId)
{
    m_state.recordLookup(editionId, today());
    if (m_index)
        m_index->addLookups(editionId, 1.0);
}

QList<RecommendationRecord> Catalogue::rankRecommendations(const TitleIndex &titles)
{
    const qint64 day = today();
    const double m = m_store->meanRating().value_or(0.0);
    const QHash<qint64, qint64> recent = m_state.lookups().totalsAfter(
        day - kRecentLookupDays, [&] { return m_store->lookupTotalsAfter(day - kRecentLookupDays); });

    // One snapshot serves both the maximum and the single values, so lookups arriving meanwhile
    // cannot push a heat above 1.
    const QHash<qint64, double> popularity = titles.popularitySnapshot();
    double maxHeat = 0;
    for (double h : popularity)
        maxHeat = std::max(maxHeat, h);

    struct Scored
    {
        double score;
        RecommendationRecord record;
    };
    std::vector<Scored> scored;
    for (EditionRecord &e : m_store->ratedEditions()) {
        const double n = double(e.ratingCount.value_or(0));
        // Few ratings pull a book towards the mean: with mean 7.5, a 9.0 from 200 ratings gives
        // (1500 + 1800) / 400 = 8.25, and an unrated book gets 7.5.
        const double bayes = (kRatingPrior * m + e.rating.value_or(m) * n) / (kRatingPrior + n);
        // The logarithm keeps one very popular book from flattening the rest: with a maximum of
        // 99, nine lookups give log 10 / log 100 = 0.5.
        const double heat = maxHeat > 0 ? std::log1p(popularity.value(e.id)) / std::log1p(maxHeat) : 0.0;
        const double score = (1.0 - kHeatWeight) * bayes / 10.0 + kHeatWeight * heat;
        const qint64 lookupsRecently = recent.value(e.id);
        scored.push_back({score, {std::move(e), lookupsRecently}});
    }
    // Equal scores are ordered by ISBN, so that pages stay consistent when the pool is ranked
    // again.
    std::sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.record.edition.isbn13 < b.record.edition.isbn13;
    });

    // One edition per title, so that a page does not repeat a book.
    QList<RecommendationRecord> pool;
    std::vector<bool> taken(titles.size(), false);
    for (Scored &entry : scored) {
        // Editions the index does not know give a negative number and are kept without the
        // duplicate check.
        const int title = titles.titleOfEdition(entry.record.edition.id);
        if (title >= 0) {
            if (taken[std::size_t(title)])
                continue;
            taken[std::size_t(title)] = true;
        }
        pool.append(std::move(entry.record));
        if (pool.size() >= kRecommendationPoolSize)
            break;
    }
    return pool;
}

QList<RecommendationRecord> Catalogue::recommendations(int limit, int offset)
{
    TitleIndex &titles = index();
    // Held while ranking, so workers arriving together wait for one result instead of each
    // computing it.
    std::lock_guard lock(m_state.m_poolLock);
    const QDateTime at = now();
    // Ranks again when there is no pool yet, when it is ten minutes old, when the clock has been
    // set back behind it, or when the index generation differs.
    if (!m_state.m_poolRankedAt.isValid() || m_state.m_poolRankedAt.secsTo(at) >= kSnapshotSeconds
        || m_state.m_poolRankedAt > at || m_state.m_poolGeneration != titles.generation()) {
        m_state.m_pool = rankRecommendations(titles);
        m_state.m_poolRankedAt = at;
        m_state.m_poolGeneration = titles.generation();
    }
    if (offset >= m_state.m_pool.size() || limit <= 0)
        return {};
    return m_state.m_pool.mid(offset, limit);
}

std::optional<ReleaseRecord> Catalogue::latestRelease()
{
    std::optional<ReleaseRecord> best;
    for (ReleaseRecord &r : m_store->releases()) {
        // Of releases that compare equal the first one is kept; without releases the result is
        // empty.
        if (!best || compareVersions(r.version, best->version) > 0)
            best = std::move(r);
    }
    return best;
}

std::optional<CoverImage> Catalogue::cover(const QString &isbn)
{
    return m_store->cover(isbn);
}

CatalogueCounts Catalogue::counts(const QString &database)
{
    return openStore(database)->counts();
}

} // namespace lendwise::service

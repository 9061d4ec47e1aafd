#include "store/catalogue.h"

#include "store/schema.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {
constexpr double kPopularityHalfLifeDays = 14.0;
constexpr int kRecentLookupDays = 30;
constexpr qint64 kSnapshotSeconds = 600;
// Weight, in ratings, of the catalogue-wide mean in each book's Bayesian average.
constexpr double kRatingPrior = 200.0;
constexpr double kHeatWeight = 0.35;

// A macro so that queries can extend it by literal concatenation.
#define EDITION_COLUMNS                                                                                                \
    "SELECT e.id, e.isbn13, e.title, e.subtitle, e.author, e.publisher, e.pubdate, e.callno, e.intro,"                 \
    " e.douban_id, c.mime, r.average, r.count"                                                                         \
    " FROM editions e LEFT JOIN covers c ON c.edition_id = e.id LEFT JOIN ratings r ON r.edition_id = e.id "

EditionRecord readEdition(const Statement &s)
{
    EditionRecord e;
    e.id = s.integer(0);
    e.isbn13 = s.text(1);
    e.title = s.text(2);
    e.subtitle = s.text(3);
    e.author = s.text(4);
    e.publisher = s.text(5);
    e.pubdate = s.text(6);
    e.callno = s.text(7);
    e.intro = s.text(8);
    e.doubanId = s.text(9);
    e.coverMime = s.text(10);
    if (!s.isNull(11) && s.integer(12) > 0) {
        e.rating = s.real(11);
        e.ratingCount = s.integer(12);
    }
    return e;
}

QByteArray idList(const QList<qint64> &ids)
{
    QJsonArray a;
    for (qint64 id : ids)
        a.append(id);
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}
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

CatalogueState::CatalogueState(QString databasePath)
    : m_path(std::move(databasePath))
    , m_lookups(m_path)
{
    Database db(m_path, Database::Open::ReadOnly);
    checkSchema(db);
    m_index = loadIndex(db);
}

CatalogueState::~CatalogueState()
{
    std::thread reloader;
    {
        std::lock_guard lock(m_lock);
        reloader = std::move(m_reloader);
    }
    if (reloader.joinable())
        reloader.join();
}

std::shared_ptr<TitleIndex> CatalogueState::index() const
{
    std::lock_guard lock(m_lock);
    return m_index;
}

std::shared_ptr<TitleIndex> CatalogueState::loadIndex(Database &db)
{
    // One read transaction, so that the generation and the rows belong together.
    db.execScript("BEGIN");
    try {
        const qint64 generation = catalogueGeneration(db);
        std::vector<TitleRow> rows;
        Statement editions(db.handle(), "SELECT id, title, title_key FROM editions ORDER BY id");
        while (editions.step())
            rows.push_back({editions.integer(0), editions.text(1), editions.text(2)});
        auto index = std::make_shared<TitleIndex>(rows, generation);
        const qint64 day = QDateTime::currentSecsSinceEpoch() / 86400;
        Statement lookups(db.handle(), "SELECT edition_id, day, count FROM lookups WHERE day > ?1");
        lookups.bind(1, day - 365);
        while (lookups.step()) {
            const double age = double(std::max<qint64>(0, day - lookups.integer(1)));
            index->addLookups(lookups.integer(0),
                              double(lookups.integer(2)) * std::exp2(-age / kPopularityHalfLifeDays));
        }
        db.execScript("COMMIT");
        return index;
    } catch (...) {
        db.execScript("ROLLBACK");
        throw;
    }
}

void CatalogueState::noticeGeneration(qint64 generation)
{
    std::lock_guard lock(m_lock);
    if (m_reloading || generation == m_index->generation())
        return;
    m_reloading = true;
    if (m_reloader.joinable())
        m_reloader.join(); // finished: it cleared m_reloading under this lock
    m_reloader = std::thread([this] {
        std::shared_ptr<TitleIndex> fresh;
        try {
            QElapsedTimer clock;
            clock.start();
            Database db(m_path, Database::Open::ReadOnly);
            fresh = loadIndex(db);
            std::fprintf(stderr, "lendwise-server: catalogue generation %lld indexed in %lld ms\n",
                         static_cast<long long>(fresh->generation()), static_cast<long long>(clock.elapsed()));
        } catch (const SqlError &e) {
            qWarning("lendwise-server: cannot reload the catalogue index: %s", e.what());
        }
        std::lock_guard done(m_lock);
        if (fresh)
            m_index = std::move(fresh);
        m_reloading = false;
    });
}

void CatalogueState::recordLookup(qint64 edition, qint64 day)
{
    m_lookups.add(edition, day);
}

Catalogue::Catalogue(CatalogueState &state)
    : m_state(state)
    , m_db(state.databasePath(), Database::Open::ReadOnly)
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

TitleIndex &Catalogue::index()
{
    m_index = m_state.index();
    // data_version moves with every commit of another connection, lookups included, so
    // it only says when to look at the generation, which only an import bumps.
    const qint64 version = m_db.dataVersion();
    if (version != m_dataVersion) {
        m_dataVersion = version;
        const qint64 generation = catalogueGeneration(m_db);
        if (generation != m_index->generation())
            m_state.noticeGeneration(generation);
    }
    return *m_index;
}

QList<LibraryRecord> Catalogue::libraries()
{
    QList<LibraryRecord> out;
    Statement s(m_db.handle(),
                "SELECT code, name, city, district, address FROM libraries ORDER BY position, city, code");
    while (s.step())
        out.append({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    return out;
}

std::optional<LibraryRecord> Catalogue::library(const QString &code)
{
    Statement s(m_db.handle(), "SELECT code, name, city, district, address FROM libraries WHERE code = ?1");
    s.bind(1, code);
    if (!s.step())
        return std::nullopt;
    return LibraryRecord{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)};
}

std::optional<QList<qint64>> Catalogue::trigramHits(const QString &key)
{
    // The trigram index answers substring queries of three characters or more.
    if (key.size() < 3)
        return std::nullopt;
    try {
        Statement fts(m_db.handle(), "SELECT rowid FROM editions_fts WHERE editions_fts MATCH ?1");
        QString phrase = key;
        phrase.replace(u'"', u"\"\""_s);
        fts.bind(1, QString(u'"' + phrase + u'"'));
        QList<qint64> hits;
        while (fts.step())
            hits.append(fts.integer(0));
        return hits;
    } catch (const SqlError &e) {
        qWarning("lendwise-server: trigram search failed, scanning instead: %s", e.what());
        return std::nullopt;
    }
}

QStringList Catalogue::suggestions(const QString &query, int limit)
{
    TitleIndex &titles = index();
    const QString key = m_normaliser.normalise(query);
    QStringList out;
    // Twice the limit, since titles that differ only in their key may look alike.
    for (int title : titles.rank(titles.match(key, trigramHits(key)), std::size_t(limit) * 2)) {
        const QString &display = titles.title(title).title;
        if (!out.contains(display))
            out.append(display);
        if (out.size() >= limit)
            break;
    }
    return out;
}

QList<EditionRecord> Catalogue::editionsByIds(const QList<qint64> &ids)
{
    QHash<qint64, EditionRecord> found;
    Statement s(m_db.handle(), EDITION_COLUMNS "WHERE e.id IN (SELECT value FROM json_each(?1))");
    s.bind(1, idList(ids));
    while (s.step()) {
        EditionRecord e = readEdition(s);
        found.insert(e.id, std::move(e));
    }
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
    TitleIndex &titles = index();
    const QString key = m_normaliser.normalise(query);
    if (looksLikeIsbn(key)) {
        const auto isbn = isbn13(key);
        if (!isbn)
            return {};
        Statement s(m_db.handle(), EDITION_COLUMNS "WHERE e.isbn13 = ?1");
        s.bind(1, *isbn);
        QList<EditionRecord> out;
        if (s.step())
            out.append(readEdition(s));
        return out;
    }

    QList<qint64> ids;
    for (int title : titles.rank(titles.match(key, trigramHits(key)), std::size_t(limit))) {
        for (qint64 id : titles.editionsByPopularity(title)) {
            ids.append(id);
            if (ids.size() >= limit)
                return editionsByIds(ids);
        }
    }
    return editionsByIds(ids);
}

std::optional<EditionRecord> Catalogue::editionForPage(const QString &isbn, const QString &title,
                                                       const QString &libraryCode)
{
    TitleIndex &titles = index();
    if (const auto digits = isbn13(isbn)) {
        Statement s(m_db.handle(), EDITION_COLUMNS "WHERE e.isbn13 = ?1");
        s.bind(1, *digits);
        if (s.step())
            return readEdition(s);
    }
    const QString key = m_normaliser.normalise(title);
    if (key.isEmpty())
        return std::nullopt;
    // Several editions may share the title: take one this library holds, the most
    // borrowable first; otherwise the most looked up.
    Statement s(m_db.handle(),
                "SELECT e.id, e.isbn13, e.title, e.subtitle, e.author, e.publisher, e.pubdate, e.callno, e.intro,"
                " e.douban_id, c.mime, r.average, r.count,"
                " (SELECT count(*) FROM copies h WHERE h.edition_id = e.id AND h.library_code = ?2) AS held,"
                " (SELECT count(*) FROM copies h WHERE h.edition_id = e.id AND h.library_code = ?2"
                "   AND h.status = 'on_shelf') AS free"
                " FROM editions e LEFT JOIN covers c ON c.edition_id = e.id"
                " LEFT JOIN ratings r ON r.edition_id = e.id"
                " WHERE e.title_key = ?1 ORDER BY held > 0 DESC, free DESC, e.id");
    s.bind(1, key).bind(2, libraryCode);
    std::optional<EditionRecord> best;
    while (s.step()) {
        EditionRecord e = readEdition(s);
        if (s.integer(13) > 0)
            return e;
        if (!best || titles.popularity(e.id) > titles.popularity(best->id))
            best = std::move(e);
    }
    return best;
}

QList<CopyRecord> Catalogue::copies(qint64 editionId, const QString &libraryCode)
{
    QList<CopyRecord> out;
    Statement s(m_db.handle(),
                "SELECT barcode, callno, location, status, status_text, due_date FROM copies"
                " WHERE edition_id = ?1 AND library_code = ?2 ORDER BY barcode");
    s.bind(1, editionId).bind(2, libraryCode);
    while (s.step()) {
        CopyRecord c;
        c.barcode = s.text(0);
        c.callno = s.text(1);
        c.location = s.text(2);
        c.status = copyStatusFromName(s.text(3)).value_or(CopyStatus::Unavailable);
        c.statusText = s.text(4);
        c.dueDate = s.text(5);
        out.append(std::move(c));
    }
    return out;
}

void Catalogue::recordLookup(qint64 editionId)
{
    m_state.recordLookup(editionId, today());
    if (m_index)
        m_index->addLookups(editionId, 1.0);
}

QList<RecommendationRecord> Catalogue::rankRecommendations(const TitleIndex &titles)
{
    const qint64 day = today();
    Statement mean(m_db.handle(), "SELECT sum(average * count) / sum(count) FROM ratings WHERE count > 0");
    const double m = mean.step() && !mean.isNull(0) ? mean.real(0) : 0.0;

    QHash<qint64, qint64> recent;
    Statement lookups(m_db.handle(), "SELECT edition_id, sum(count) FROM lookups WHERE day > ?1 GROUP BY edition_id");
    lookups.bind(1, day - kRecentLookupDays);
    while (lookups.step())
        recent.insert(lookups.integer(0), lookups.integer(1));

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
    Statement s(m_db.handle(), EDITION_COLUMNS "WHERE r.count > 0 ORDER BY e.id");
    while (s.step()) {
        EditionRecord e = readEdition(s);
        const double n = double(e.ratingCount.value_or(0));
        const double bayes = (kRatingPrior * m + e.rating.value_or(m) * n) / (kRatingPrior + n);
        const double heat = maxHeat > 0 ? std::log1p(popularity.value(e.id)) / std::log1p(maxHeat) : 0.0;
        const double score = (1.0 - kHeatWeight) * bayes / 10.0 + kHeatWeight * heat;
        const qint64 lookupsRecently = recent.value(e.id);
        scored.push_back({score, {std::move(e), lookupsRecently}});
    }
    std::sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.record.edition.isbn13 < b.record.edition.isbn13;
    });

    // One edition per title, so that a page does not repeat a book.
    QList<RecommendationRecord> pool;
    std::vector<bool> taken(titles.size(), false);
    for (Scored &entry : scored) {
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
    std::lock_guard lock(m_state.m_poolLock);
    const QDateTime at = now();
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
    Statement s(m_db.handle(), "SELECT version, download_url, notes FROM releases ORDER BY version");
    while (s.step()) {
        ReleaseRecord r{s.text(0), s.text(1), s.text(2)};
        if (!best || compareVersions(r.version, best->version) > 0)
            best = std::move(r);
    }
    return best;
}

std::optional<CoverImage> Catalogue::cover(const QString &isbn)
{
    Statement s(m_db.handle(),
                "SELECT c.mime, c.data FROM covers c JOIN editions e ON e.id = c.edition_id WHERE e.isbn13 = ?1");
    s.bind(1, isbn);
    if (!s.step())
        return std::nullopt;
    return CoverImage{s.text(0).toLatin1(), s.blob(1)};
}

CatalogueCounts Catalogue::counts(const QString &databasePath)
{
    Database db(databasePath, Database::Open::ReadOnly);
    checkSchema(db);
    CatalogueCounts c;
    Statement s(
        db.handle(),
        "SELECT (SELECT count(*) FROM libraries), (SELECT count(*) FROM editions), (SELECT count(*) FROM copies)");
    if (s.step()) {
        c.libraries = s.integer(0);
        c.editions = s.integer(1);
        c.copies = s.integer(2);
    }
    return c;
}

} // namespace lendwise::service

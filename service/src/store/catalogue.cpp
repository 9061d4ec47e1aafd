#include "store/catalogue.h"

#include "store/schema.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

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

Catalogue::Catalogue(const QString &databasePath)
    : m_db(databasePath)
{
    prepareSchema(m_db);
    refreshIfChanged();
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

void Catalogue::refreshIfChanged()
{
    const qint64 version = m_db.dataVersion();
    if (version == m_dataVersion)
        return;
    m_dataVersion = version;
    loadIndex();
    m_pool.clear();
    m_poolRankedAt = {};
}

void Catalogue::loadIndex()
{
    m_titles.clear();
    m_titleByKey.clear();
    m_titleOfEdition.clear();
    m_titleOrder.clear();
    m_titlePopularity.clear();
    m_seen.clear();
    m_popularity.clear();
    m_haystack.clear();
    m_starts.clear();
    m_pinyin.clear();

    Statement editions(m_db.handle(), "SELECT id, title, title_key FROM editions ORDER BY id");
    while (editions.step()) {
        const qint64 id = editions.integer(0);
        const QString key = editions.text(2);
        auto it = m_titleByKey.constFind(key);
        int index;
        if (it == m_titleByKey.constEnd()) {
            index = int(m_titles.size());
            m_titles.push_back({editions.text(1), key, {}});
            m_titleByKey.insert(key, index);
        } else {
            index = it.value();
        }
        m_titles[std::size_t(index)].editions.append(id);
        if (id >= 0 && id < (qint64(1) << 31)) {
            if (std::size_t(id) >= m_titleOfEdition.size())
                m_titleOfEdition.resize(std::size_t(id) + 1, -1);
            m_titleOfEdition[std::size_t(id)] = index;
        }
    }

    std::vector<int> byKey(m_titles.size());
    for (std::size_t i = 0; i < byKey.size(); ++i)
        byKey[i] = int(i);
    std::sort(byKey.begin(), byKey.end(), [this](int a, int b) {
        const QString &ka = m_titles[std::size_t(a)].key;
        const QString &kb = m_titles[std::size_t(b)].key;
        return ka.size() != kb.size() ? ka.size() < kb.size() : ka < kb;
    });
    m_titleOrder.assign(m_titles.size(), 0);
    for (std::size_t rank = 0; rank < byKey.size(); ++rank)
        m_titleOrder[std::size_t(byKey[rank])] = int(rank);
    m_titlePopularity.assign(m_titles.size(), 0.0);
    m_seen.assign(m_titles.size(), 0);
    m_stamp = 0;

    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        m_starts.push_back(m_haystack.size());
        m_haystack += m_titles[i].key;
        m_haystack += u'\n';
        const PinyinKeys keys = pinyinKeys(m_titles[i].key);
        for (const QByteArray &k : keys.initials)
            m_pinyin.emplace_back(k, int(i));
        for (const QByteArray &k : keys.full) {
            if (!keys.initials.contains(k))
                m_pinyin.emplace_back(k, int(i));
        }
    }
    std::sort(m_pinyin.begin(), m_pinyin.end());

    const qint64 day = today();
    Statement lookups(m_db.handle(), "SELECT edition_id, day, count FROM lookups WHERE day > ?1");
    lookups.bind(1, day - 365);
    while (lookups.step()) {
        const double age = double(std::max<qint64>(0, day - lookups.integer(1)));
        const double weight = double(lookups.integer(2)) * std::exp2(-age / kPopularityHalfLifeDays);
        m_popularity[lookups.integer(0)] += weight;
        if (const int title = titleOfEdition(lookups.integer(0)); title >= 0)
            m_titlePopularity[std::size_t(title)] += weight;
    }
}

int Catalogue::titleOfEdition(qint64 id) const
{
    return id >= 0 && std::size_t(id) < m_titleOfEdition.size() ? m_titleOfEdition[std::size_t(id)] : -1;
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

std::vector<Catalogue::Candidate> Catalogue::matchTitles(const QString &key)
{
    std::vector<Candidate> matches;
    if (key.isEmpty() || m_titles.empty())
        return matches;
    if (++m_stamp == 0) {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_stamp = 1;
    }
    auto add = [&](int index, Match match) {
        if (m_seen[std::size_t(index)] == m_stamp)
            return;
        m_seen[std::size_t(index)] = m_stamp;
        matches.push_back({index, match});
    };
    auto classify = [&](int index) {
        const QString &k = m_titles[std::size_t(index)].key;
        return k == key ? Match::Exact : k.startsWith(key) ? Match::Prefix : Match::Substring;
    };

    bool scanned = false;
    if (key.size() >= 3) {
        // The trigram index answers substring queries of three characters or more.
        try {
            Statement fts(m_db.handle(), "SELECT rowid FROM editions_fts WHERE editions_fts MATCH ?1");
            QString phrase = key;
            phrase.replace(u'"', u"\"\""_s);
            fts.bind(1, QString(u'"' + phrase + u'"'));
            while (fts.step()) {
                const int title = titleOfEdition(fts.integer(0));
                if (title >= 0)
                    add(title, classify(title));
            }
            scanned = true;
        } catch (const SqlError &e) {
            qWarning("lendwise-server: trigram search failed, scanning instead: %s", e.what());
        }
    }
    if (!scanned) {
        // Too short for trigrams: one pass over all keys. Hits come in haystack order, so the
        // title they fall in is found by walking forward, and the scan resumes at the next title.
        const QStringView haystack(m_haystack);
        const std::size_t titles = m_starts.size();
        std::size_t title = 0;
        qsizetype from = 0;
        while (true) {
            from = key.size() == 1 ? haystack.indexOf(key.front(), from) : haystack.indexOf(key, from);
            if (from < 0)
                break;
            while (title + 1 < titles && m_starts[title + 1] <= from)
                ++title;
            add(int(title), from == m_starts[title] ? classify(int(title)) : Match::Substring);
            if (title + 1 >= titles)
                break;
            from = m_starts[title + 1];
        }
    }

    const QByteArray letters = pinyinQuery(key);
    if (!letters.isEmpty()) {
        auto it = std::lower_bound(m_pinyin.begin(), m_pinyin.end(), std::pair<QByteArray, int>(letters, -1));
        for (; it != m_pinyin.end() && it->first.startsWith(letters); ++it)
            add(it->second, Match::Pinyin);
    }
    return matches;
}

std::vector<int> Catalogue::rankTitles(std::vector<Candidate> candidates, std::size_t count) const
{
    const auto better = [this](const Candidate &a, const Candidate &b) {
        if (a.match != b.match)
            return a.match < b.match;
        const double pa = m_titlePopularity[std::size_t(a.title)];
        const double pb = m_titlePopularity[std::size_t(b.title)];
        if (pa != pb)
            return pa > pb;
        return m_titleOrder[std::size_t(a.title)] < m_titleOrder[std::size_t(b.title)];
    };
    // Only the head is wanted; a popular one-character query can match a large part of the catalogue.
    count = std::min(count, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + qsizetype(count), candidates.end(), better);
    std::vector<int> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(candidates[i].title);
    return out;
}

QStringList Catalogue::suggestions(const QString &query, int limit)
{
    refreshIfChanged();
    QStringList out;
    // Twice the limit, since titles that differ only in their key may look alike.
    for (int title : rankTitles(matchTitles(m_normaliser.normalise(query)), std::size_t(limit) * 2)) {
        const QString &display = m_titles[std::size_t(title)].title;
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
    refreshIfChanged();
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
    for (int title : rankTitles(matchTitles(key), std::size_t(limit))) {
        QList<qint64> editions = m_titles[std::size_t(title)].editions;
        std::stable_sort(editions.begin(), editions.end(),
                         [this](qint64 a, qint64 b) { return m_popularity.value(a) > m_popularity.value(b); });
        for (qint64 id : std::as_const(editions)) {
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
    refreshIfChanged();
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
                " e.douban_id, c.mime, r.average, r.count, coalesce(h.held, 0)"
                " FROM editions e LEFT JOIN covers c ON c.edition_id = e.id"
                " LEFT JOIN ratings r ON r.edition_id = e.id"
                " LEFT JOIN (SELECT edition_id, count(*) AS held, sum(status = 'on_shelf') AS free"
                "   FROM copies WHERE library_code = ?2 GROUP BY edition_id) h ON h.edition_id = e.id"
                " WHERE e.title_key = ?1 ORDER BY coalesce(h.held, 0) > 0 DESC, coalesce(h.free, 0) DESC, e.id");
    s.bind(1, key).bind(2, libraryCode);
    std::optional<EditionRecord> best;
    while (s.step()) {
        EditionRecord e = readEdition(s);
        if (s.integer(13) > 0)
            return e;
        if (!best || m_popularity.value(e.id) > m_popularity.value(best->id))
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
    Statement s(m_db.handle(),
                "INSERT INTO lookups(edition_id, day, count) VALUES (?1, ?2, 1)"
                " ON CONFLICT(edition_id, day) DO UPDATE SET count = count + 1");
    s.bind(1, editionId).bind(2, today());
    s.exec();
    m_popularity[editionId] += 1.0;
    if (const int title = titleOfEdition(editionId); title >= 0)
        m_titlePopularity[std::size_t(title)] += 1.0;
}

void Catalogue::rankRecommendations()
{
    const qint64 day = today();
    Statement mean(m_db.handle(), "SELECT sum(average * count) / sum(count) FROM ratings WHERE count > 0");
    const double m = mean.step() && !mean.isNull(0) ? mean.real(0) : 0.0;

    QHash<qint64, qint64> recent;
    Statement lookups(m_db.handle(), "SELECT edition_id, sum(count) FROM lookups WHERE day > ?1 GROUP BY edition_id");
    lookups.bind(1, day - kRecentLookupDays);
    while (lookups.step())
        recent.insert(lookups.integer(0), lookups.integer(1));

    double maxHeat = 0;
    for (double h : std::as_const(m_popularity))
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
        const double heat = maxHeat > 0 ? std::log1p(m_popularity.value(e.id)) / std::log1p(maxHeat) : 0.0;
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
    m_pool.clear();
    std::vector<bool> taken(m_titles.size(), false);
    for (Scored &entry : scored) {
        const int title = titleOfEdition(entry.record.edition.id);
        if (title >= 0) {
            if (taken[std::size_t(title)])
                continue;
            taken[std::size_t(title)] = true;
        }
        m_pool.append(std::move(entry.record));
        if (m_pool.size() >= kRecommendationPoolSize)
            break;
    }
    m_poolRankedAt = now();
}

QList<RecommendationRecord> Catalogue::recommendations(int limit, int offset)
{
    refreshIfChanged();
    if (!m_poolRankedAt.isValid() || m_poolRankedAt.secsTo(now()) >= kSnapshotSeconds || m_poolRankedAt > now())
        rankRecommendations();
    if (offset >= m_pool.size() || limit <= 0)
        return {};
    return m_pool.mid(offset, limit);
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

} // namespace lendwise::service

#include "store/catalogue.h"

#include "store/store.h"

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

Catalogue::Catalogue(std::unique_ptr<Store> store)
    : m_store(std::move(store))
{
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
    const qint64 generation = m_store->generation();
    if (generation == m_generation)
        return;
    m_generation = generation;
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

    for (Store::TitleRow &row : m_store->titles()) {
        const qint64 id = row.id;
        const QString &key = row.key;
        auto it = m_titleByKey.constFind(key);
        int index;
        if (it == m_titleByKey.constEnd()) {
            index = int(m_titles.size());
            m_titles.push_back({std::move(row.title), key, {}});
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
    for (const Store::LookupRow &lookup : m_store->lookupsAfter(day - 365)) {
        const double age = double(std::max<qint64>(0, day - lookup.day));
        const double weight = double(lookup.count) * std::exp2(-age / kPopularityHalfLifeDays);
        m_popularity[lookup.edition] += weight;
        if (const int title = titleOfEdition(lookup.edition); title >= 0)
            m_titlePopularity[std::size_t(title)] += weight;
    }
}

int Catalogue::titleOfEdition(qint64 id) const
{
    return id >= 0 && std::size_t(id) < m_titleOfEdition.size() ? m_titleOfEdition[std::size_t(id)] : -1;
}

QList<LibraryRecord> Catalogue::libraries()
{
    return m_store->libraries();
}

std::optional<LibraryRecord> Catalogue::library(const QString &code)
{
    return m_store->library(code);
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
            for (const qint64 id : m_store->editionsContaining(key)) {
                const int title = titleOfEdition(id);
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
    refreshIfChanged();
    const QString key = m_normaliser.normalise(query);
    if (looksLikeIsbn(key)) {
        const auto isbn = isbn13(key);
        if (!isbn)
            return {};
        QList<EditionRecord> out;
        if (auto e = m_store->editionByIsbn(*isbn))
            out.append(std::move(*e));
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
        if (candidate.held > 0)
            return std::move(e);
        if (!best || m_popularity.value(e.id) > m_popularity.value(best->id))
            best = std::move(e);
    }
    return best;
}

QList<CopyRecord> Catalogue::copies(qint64 editionId, const QString &libraryCode)
{
    return m_store->copies(editionId, libraryCode);
}

void Catalogue::recordLookup(qint64 editionId)
{
    m_store->addLookup(editionId, today());
    m_popularity[editionId] += 1.0;
    if (const int title = titleOfEdition(editionId); title >= 0)
        m_titlePopularity[std::size_t(title)] += 1.0;
}

void Catalogue::rankRecommendations()
{
    const qint64 day = today();
    const double m = m_store->meanRating().value_or(0.0);
    const QHash<qint64, qint64> recent = m_store->lookupTotalsAfter(day - kRecentLookupDays);

    double maxHeat = 0;
    for (double h : std::as_const(m_popularity))
        maxHeat = std::max(maxHeat, h);

    struct Scored
    {
        double score;
        RecommendationRecord record;
    };
    std::vector<Scored> scored;
    for (EditionRecord &e : m_store->ratedEditions()) {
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
    for (ReleaseRecord &r : m_store->releases()) {
        if (!best || compareVersions(r.version, best->version) > 0)
            best = std::move(r);
    }
    return best;
}

std::optional<CoverImage> Catalogue::cover(const QString &isbn)
{
    return m_store->cover(isbn);
}

} // namespace lendwise::service

#include "search/titleindex.h"

#include "search/text.h"

#include <algorithm>
#include <mutex>

namespace lendwise::service {

TitleIndex::TitleIndex(const std::vector<TitleRow> &rows, qint64 generation)
    : m_generation(generation)
{
    QHash<QString, int> byKey;
    for (const TitleRow &row : rows) {
        auto it = byKey.constFind(row.key);
        int index;
        if (it == byKey.constEnd()) {
            index = int(m_titles.size());
            m_titles.push_back({row.title, row.key, {}});
            byKey.insert(row.key, index);
        } else {
            index = it.value();
        }
        m_titles[std::size_t(index)].editions.append(row.edition);
        if (row.edition >= 0 && row.edition < (qint64(1) << 31)) {
            if (std::size_t(row.edition) >= m_titleOfEdition.size())
                m_titleOfEdition.resize(std::size_t(row.edition) + 1, -1);
            m_titleOfEdition[std::size_t(row.edition)] = index;
        }
    }

    std::vector<int> order(m_titles.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        const QString &ka = m_titles[std::size_t(a)].key;
        const QString &kb = m_titles[std::size_t(b)].key;
        return ka.size() != kb.size() ? ka.size() < kb.size() : ka < kb;
    });
    m_titleOrder.assign(m_titles.size(), 0);
    for (std::size_t rank = 0; rank < order.size(); ++rank)
        m_titleOrder[std::size_t(order[rank])] = int(rank);
    m_titlePopularity.assign(m_titles.size(), 0.0);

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
}

int TitleIndex::titleOfEdition(qint64 id) const
{
    return id >= 0 && std::size_t(id) < m_titleOfEdition.size() ? m_titleOfEdition[std::size_t(id)] : -1;
}

std::vector<TitleIndex::Candidate> TitleIndex::match(const QString &key,
                                                     const std::optional<QList<qint64>> &trigramHits) const
{
    std::vector<Candidate> matches;
    if (key.isEmpty() || m_titles.empty())
        return matches;
    std::vector<bool> seen(m_titles.size(), false);
    auto add = [&](int index, Match match) {
        if (seen[std::size_t(index)])
            return;
        seen[std::size_t(index)] = true;
        matches.push_back({index, match});
    };
    auto classify = [&](int index) {
        const QString &k = m_titles[std::size_t(index)].key;
        return k == key ? Match::Exact : k.startsWith(key) ? Match::Prefix : Match::Substring;
    };

    if (trigramHits) {
        for (qint64 edition : *trigramHits) {
            const int title = titleOfEdition(edition);
            if (title >= 0)
                add(title, classify(title));
        }
    } else {
        // One pass over all keys. Hits come in haystack order, so the title they fall in is
        // found by walking forward, and the scan resumes at the next title.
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

std::vector<int> TitleIndex::rank(std::vector<Candidate> candidates, std::size_t count) const
{
    std::shared_lock lock(m_popularityLock);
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

void TitleIndex::addLookups(qint64 edition, double weight)
{
    std::unique_lock lock(m_popularityLock);
    m_popularity[edition] += weight;
    if (const int title = titleOfEdition(edition); title >= 0)
        m_titlePopularity[std::size_t(title)] += weight;
}

double TitleIndex::popularity(qint64 edition) const
{
    std::shared_lock lock(m_popularityLock);
    return m_popularity.value(edition);
}

QHash<qint64, double> TitleIndex::popularitySnapshot() const
{
    std::shared_lock lock(m_popularityLock);
    return m_popularity;
}

QList<qint64> TitleIndex::editionsByPopularity(int title) const
{
    QList<qint64> editions = m_titles[std::size_t(title)].editions;
    std::shared_lock lock(m_popularityLock);
    std::stable_sort(editions.begin(), editions.end(),
                     [this](qint64 a, qint64 b) { return m_popularity.value(a) > m_popularity.value(b); });
    return editions;
}

} // namespace lendwise::service

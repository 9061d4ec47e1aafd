#include "search/titleindex.h"

#include "search/text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace lendwise::service {

namespace {

// A short list's title and kind of match share one word.
constexpr std::uint32_t kTitleMask = (1u << 30) - 1;
// The kind of match sits in the top two bits and the title's index in the lower thirty, so a
// smaller shifted value means a better kind.
constexpr int kMatchShift = 30;

std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

bool isLetter(char16_t c)
{
    return c >= 'a' && c <= 'z';
}
bool allLetters(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isLetter(c.unicode()); });
}

char16_t unit(QChar c)
{
    return c.unicode();
}
// The cast through uchar keeps bytes from 0x80 up from being sign-extended.
char16_t unit(char c)
{
    return char16_t(uchar(c));
}

// A key of up to three UTF-16 units as one number: its length, then its units.
template<typename Text>
std::uint64_t shortCode(const Text &key, qsizetype from, qsizetype length)
{
    // "ab" becomes 0x0002'0061'0062'0000. A length above three would make the shift negative.
    std::uint64_t code = std::uint64_t(length) << 48;
    for (qsizetype i = 0; i < length; ++i)
        code |= std::uint64_t(unit(key[from + i])) << (32 - 16 * i);
    return code;
}

// A key's first three UTF-16 units (zero past its end) where shortCode() has them, and its
// length, at most 0xffff, above them.
std::uint64_t headCode(QStringView key)
{
    std::uint64_t code = std::uint64_t(std::min<qsizetype>(key.size(), 0xffff)) << 48;
    for (qsizetype i = 0; i < std::min<qsizetype>(key.size(), 3); ++i)
        code |= std::uint64_t(key[i].unicode()) << (32 - 16 * i);
    return code;
}

// What the short lists answer: what the lists of runs of three cannot (under three characters),
// and letters alone up to three, which match as text and as pinyin.
bool isShortKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 3 || key.contains(u' '))
        return false;
    if (allLetters(key))
        return true;
    // Something like "a'" is refused although it is short: pinyinQuery() reads it as "a", and the
    // short lists do not file that pinyin match under "a'". Three units that are not all letters
    // go to the runs of three.
    return key.size() < 3 && pinyinQuery(key).isEmpty();
}

} // namespace

// Lists every short key under which one title can be found. For the key "abc" these are "a" and
// "ab" as prefixes, "abc" as exact, and "b", "bc" and "c" as substrings. The caller's vector is
// reused to save allocations.
void TitleIndex::shortEntries(const QString &key, const PinyinKeys &pinyin, std::vector<ShortEntry> &out)
{
    out.clear();
    for (qsizetype at = 0; at < key.size(); ++at) {
        for (qsizetype length = 1; length <= 3 && at + length <= key.size(); ++length) {
            const QStringView part = QStringView(key).mid(at, length);
            // Queries with a space are left to the full match, and only letters reach three.
            if (length == 3 ? !allLetters(part) : part.contains(u' '))
                continue;
            const Match match = at > 0 ? Match::Substring : length == key.size() ? Match::Exact : Match::Prefix;
            out.push_back({shortCode(key, at, length), match});
        }
    }
    for (const QList<QByteArray> *keys : {&pinyin.initials, &pinyin.full}) {
        for (const QByteArray &k : *keys) {
            // Stops at the first character that is not a letter, so a key like "3hz" adds nothing;
            // queries with digits are not looked up as pinyin.
            for (qsizetype length = 1; length <= 3 && length <= k.size() && isLetter(unit(k[length - 1])); ++length)
                out.push_back({shortCode(k, 0, length), Match::Pinyin});
        }
    }
    // Each key once, with the best kind of match.
    std::sort(out.begin(), out.end(), [](const ShortEntry &a, const ShortEntry &b) {
        return a.code != b.code ? a.code < b.code : a.match < b.match;
    });
    // unique() keeps the first of each group, which the sort has made the one with the lowest
    // match value.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const ShortEntry &a, const ShortEntry &b) { return a.code == b.code; }),
              out.end());
}

TitleIndex::TitleIndex(const std::vector<TitleRow> &rows, qint64 generation, const QHash<qint64, double> &popularity)
    : m_generation(generation)
    , m_serial(nextSerial())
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
    for (auto it = popularity.begin(); it != popularity.end(); ++it) {
        m_popularity[it.key()] += it.value();
        if (const int title = titleOfEdition(it.key()); title >= 0)
            m_titlePopularity[std::size_t(title)] += it.value();
    }

    // Each title's place within one kind of match: popularity, then the title order.
    std::vector<int> &byRank = order;
    std::stable_sort(byRank.begin(), byRank.end(), [this](int a, int b) {
        return m_titlePopularity[std::size_t(a)] > m_titlePopularity[std::size_t(b)];
    });
    std::vector<std::uint32_t> rankOf(m_titles.size());
    for (std::size_t rank = 0; rank < byRank.size(); ++rank)
        rankOf[std::size_t(byRank[rank])] = std::uint32_t(rank);
    // Per short key and kind of match, the best ranks seen (a max-heap), and how many match.
    struct Bucket
    {
        std::size_t total = 0;
        std::array<std::vector<std::uint32_t>, 4> best;
    };
    std::unordered_map<std::uint64_t, Bucket> buckets;
    const bool shortLists = m_titles.size() <= kTitleMask;
    std::vector<ShortEntry> entries;

    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        m_starts.push_back(m_haystack.size());
        m_heads.push_back(headCode(m_titles[i].key));
        m_haystack += m_titles[i].key;
        m_haystack += u'\n';
        const PinyinKeys keys = pinyinKeys(m_titles[i].key);
        for (const QByteArray &k : keys.initials)
            m_pinyin.emplace_back(k, int(i));
        for (const QByteArray &k : keys.full) {
            if (!keys.initials.contains(k))
                m_pinyin.emplace_back(k, int(i));
        }
        if (!shortLists)
            continue;
        shortEntries(m_titles[i].key, keys, entries);
        const std::uint32_t rank = rankOf[i];
        for (const ShortEntry &e : entries) {
            Bucket &bucket = buckets[e.code];
            ++bucket.total;
            std::vector<std::uint32_t> &heap = bucket.best[std::size_t(e.match)];
            if (heap.size() < kShortListDepth) {
                heap.push_back(rank);
                std::push_heap(heap.begin(), heap.end());
            } else if (rank < heap.front()) {
                std::pop_heap(heap.begin(), heap.end());
                heap.back() = rank;
                std::push_heap(heap.begin(), heap.end());
            }
        }
    }
    std::sort(m_pinyin.begin(), m_pinyin.end());

    // The runs of three of every key, counted first so that their lists fill one array.
    // Titles are visited in order, so each list comes out ascending.
    std::unordered_map<std::uint64_t, std::uint32_t> gramSlots;
    std::vector<std::uint64_t> grams;
    const auto gramsOf = [&grams](const QString &key) {
        grams.clear();
        for (qsizetype at = 0; at + 3 <= key.size(); ++at)
            grams.push_back(shortCode(key, at, 3));
        std::sort(grams.begin(), grams.end());
        grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    };
    for (const Title &title : m_titles) {
        gramsOf(title.key);
        for (const std::uint64_t code : grams)
            ++gramSlots[code];
    }
    m_gramCodes.reserve(gramSlots.size());
    for (const auto &[code, count] : gramSlots)
        m_gramCodes.push_back(code);
    std::sort(m_gramCodes.begin(), m_gramCodes.end());
    m_gramStarts.reserve(m_gramCodes.size() + 1);
    std::uint32_t filled = 0;
    for (const std::uint64_t code : m_gramCodes) {
        m_gramStarts.push_back(filled);
        std::uint32_t &slot = gramSlots[code];
        filled += std::exchange(slot, filled); // from here on: where its next title goes
    }
    m_gramStarts.push_back(filled);
    m_gramTitles.resize(filled);
    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        gramsOf(m_titles[i].key);
        for (const std::uint64_t code : grams)
            m_gramTitles[gramSlots[code]++] = std::uint32_t(i);
    }

    m_shortCodes.reserve(buckets.size());
    for (const auto &[code, bucket] : buckets)
        m_shortCodes.push_back(code);
    std::sort(m_shortCodes.begin(), m_shortCodes.end());
    m_shortStarts.reserve(m_shortCodes.size() + 1);
    m_shortComplete.reserve(m_shortCodes.size());
    for (const std::uint64_t code : m_shortCodes) {
        Bucket &bucket = buckets[code];
        m_shortStarts.push_back(std::uint32_t(m_shortTitles.size()));
        std::size_t kept = 0;
        for (std::size_t match = 0; match < bucket.best.size(); ++match) {
            std::vector<std::uint32_t> &ranks = bucket.best[match];
            std::sort(ranks.begin(), ranks.end());
            for (std::size_t i = 0; i < ranks.size() && kept < kShortListDepth; ++i, ++kept)
                m_shortTitles.push_back(std::uint32_t(byRank[ranks[i]]) | std::uint32_t(match) << kMatchShift);
        }
        m_shortComplete.push_back(kept == bucket.total);
        bucket = {};
    }
    m_shortStarts.push_back(std::uint32_t(m_shortTitles.size()));
    m_shortsReady = shortLists;
}

int TitleIndex::titleOfEdition(qint64 id) const
{
    return id >= 0 && std::size_t(id) < m_titleOfEdition.size() ? m_titleOfEdition[std::size_t(id)] : -1;
}

// Returns the titles that hold the key, in ascending order. The key must have at least three
// units, since a shorter one yields no list and lists.front() would have nothing to return.
std::vector<int> TitleIndex::containing(const QString &key) const
{
    using List = std::pair<const std::uint32_t *, const std::uint32_t *>;
    std::vector<List> lists;
    for (qsizetype at = 0; at + 3 <= key.size(); ++at) {
        const std::uint64_t code = shortCode(key, at, 3);
        const auto it = std::lower_bound(m_gramCodes.begin(), m_gramCodes.end(), code);
        // A run found in no title rules out the whole key.
        if (it == m_gramCodes.end() || *it != code)
            return {};
        const std::size_t list = std::size_t(it - m_gramCodes.begin());
        lists.emplace_back(m_gramTitles.data() + m_gramStarts[list], m_gramTitles.data() + m_gramStarts[list + 1]);
    }
    // Only titles in every list can hold the key: the shortest list, narrowed by the others.
    std::sort(lists.begin(), lists.end(),
              [](const List &a, const List &b) { return a.second - a.first < b.second - b.first; });
    std::vector<std::uint32_t> candidates(lists.front().first, lists.front().second);
    for (std::size_t i = 1; i < lists.size() && !candidates.empty(); ++i) {
        const std::uint32_t *from = lists[i].first;
        const std::uint32_t *const to = lists[i].second;
        // Survivors are written over the front of the same vector, behind the position being read.
        // Both sides ascend, so from moves forward only, and once it reaches the end no later
        // candidate can be in this list.
        auto kept = candidates.begin();
        for (const std::uint32_t title : candidates) {
            from = std::lower_bound(from, to, title);
            if (from == to)
                break;
            if (*from == title)
                *kept++ = title;
        }
        candidates.erase(kept, candidates.end());
    }
    std::vector<int> out;
    out.reserve(candidates.size());
    // For example, "bcd abc" holds both runs of "abcd" but not the key itself.
    for (const std::uint32_t title : candidates) {
        // Runs of three in a title may hold all of a longer key's without it.
        if (key.size() == 3 || m_titles[title].key.contains(key))
            out.push_back(int(title));
    }
    return out;
}

// Gathers all matches unranked: text matches in ascending title order, then titles found by pinyin
// alone.
std::vector<TitleIndex::Candidate> TitleIndex::match(const QString &key) const
{
    // Text matches first, each title once and in ascending order.
    std::vector<Candidate> matches;
    if (key.isEmpty() || m_titles.empty())
        return matches;
    // The units of the key that a head holds.
    const std::uint64_t keyHead = headCode(key);
    const int units = int(std::min<qsizetype>(key.size(), 3));
    // Covers the key's units but not the length field: for two units it is 0xFFFFFFFF0000, for
    // three 0xFFFFFFFFFFFF.
    const std::uint64_t unitMask = ((std::uint64_t(1) << 48) - 1) & ~((std::uint64_t(1) << (48 - 16 * units)) - 1);
    // Tells exact, prefix and substring apart for a title known to hold the key. The head decides
    // most of it without touching the title; only keys over three units need the stored text,
    // because a head ends there.
    auto classify = [&](int index) {
        const std::uint64_t head = m_heads[std::size_t(index)];
        if ((head & unitMask) != (keyHead & unitMask))
            return Match::Substring;
        if (key.size() > 3) {
            const QString &k = m_titles[std::size_t(index)].key;
            if (!QStringView(k).startsWith(key))
                return Match::Substring;
            return k.size() == key.size() ? Match::Exact : Match::Prefix;
        }
        const qsizetype length = qsizetype(head >> 48);
        if (length < key.size())
            return Match::Substring;
        return length == key.size() ? Match::Exact : Match::Prefix;
    };

    if (key.size() >= 3) {
        for (const int title : containing(key))
            matches.push_back({title, classify(title)});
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
            // The first hit in a title is its leftmost, so a title that starts with the key is hit
            // at its start; any other position is a substring.
            matches.push_back({int(title), from == m_starts[title] ? classify(int(title)) : Match::Substring});
            if (title + 1 >= titles)
                break;
            // Skipping to the next title reports each one once, however often it holds the key.
            from = m_starts[title + 1];
        }
    }

    const QByteArray letters = pinyinQuery(key);
    if (!letters.isEmpty()) {
        std::vector<int> pinyin;
        // Titles are numbered from 0, so -1 sorts before every real entry with these letters. Keys
        // with a common prefix lie together, so "huo" reaches "huozhe" and the walk ends at the
        // first key without it.
        auto it = std::lower_bound(m_pinyin.begin(), m_pinyin.end(), std::pair<QByteArray, int>(letters, -1));
        for (; it != m_pinyin.end() && it->first.startsWith(letters); ++it)
            pinyin.push_back(it->second);
        std::sort(pinyin.begin(), pinyin.end());
        pinyin.erase(std::unique(pinyin.begin(), pinyin.end()), pinyin.end());
        // A title that matches as text keeps that better match.
        const std::size_t textMatches = matches.size();
        for (const int title : pinyin) {
            // Taken anew on each pass because push_back() may move the vector. The search stays
            // within the text matches, the part known to be sorted.
            const auto end = matches.begin() + qsizetype(textMatches);
            const auto found
                = std::lower_bound(matches.begin(), end, title, [](const Candidate &c, int t) { return c.title < t; });
            if (found == end || found->title != title)
                matches.push_back({title, Match::Pinyin});
        }
    }
    return matches;
}

// Returns at most count titles, best first. The title order settles every remaining tie, so equal
// input gives equal output.
std::vector<int> TitleIndex::rank(std::vector<Candidate> candidates, std::size_t count) const
{
    // Each candidate's place is read once: the arrays it comes from are large, and a sort
    // that looked them up for every comparison would wait on memory most of the time.
    struct Ranked
    {
        Match match;
        double popularity;
        int order;
        int title;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    {
        // Held just while the popularity is copied; the sort then works on the copies.
        std::shared_lock lock(m_popularityLock);
        for (const Candidate &c : candidates) {
            const std::size_t t = std::size_t(c.title);
            ranked.push_back({c.match, m_titlePopularity[t], m_titleOrder[t], c.title});
        }
    }
    const auto better = [](const Ranked &a, const Ranked &b) {
        if (a.match != b.match)
            return a.match < b.match;
        if (a.popularity != b.popularity)
            return a.popularity > b.popularity;
        return a.order < b.order;
    };
    // Only the head is wanted; a popular one-character query can match a large part of the catalogue.
    count = std::min(count, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(count), ranked.end(), better);
    std::vector<int> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(ranked[i].title);
    return out;
}

// An empty optional means the short lists cannot answer and the caller has to use match() and
// rank(); an empty vector means that nothing matches.
std::optional<std::vector<int>> TitleIndex::best(const QString &key, std::size_t count) const
{
    if (!m_shortsReady || !isShortKey(key))
        return std::nullopt;
    std::vector<int> out;
    const std::uint64_t code = shortCode(key, 0, key.size());
    const auto it = std::lower_bound(m_shortCodes.begin(), m_shortCodes.end(), code);
    if (it == m_shortCodes.end() || *it != code)
        return out; // no title holds it, as text or as pinyin
    const std::size_t list = std::size_t(it - m_shortCodes.begin());
    const std::size_t from = m_shortStarts[list];
    const std::size_t to = m_shortStarts[list + 1];
    // A list that was cut off cannot serve a count beyond its length, while a complete one can:
    // with 3 entries and a count of 20, those 3 are the whole answer.
    if (count > to - from && !m_shortComplete[list])
        return std::nullopt;
    out.reserve(std::min(count, to - from));
    // The order within a list changes in promote(), so it is read under the lock; the codes,
    // starts and completeness flags are left alone there.
    std::shared_lock lock(m_popularityLock);
    for (std::size_t i = from; i < to && out.size() < count; ++i)
        out.push_back(int(m_shortTitles[i] & kTitleMask));
    return out;
}

// Compares two packed short-list entries by the same three criteria as rank(). It reads
// popularity, so the caller must hold m_popularityLock.
bool TitleIndex::better(std::uint32_t a, std::uint32_t b) const
{
    if (a >> kMatchShift != b >> kMatchShift)
        return a >> kMatchShift < b >> kMatchShift;
    const std::size_t ta = a & kTitleMask;
    const std::size_t tb = b & kTitleMask;
    if (m_titlePopularity[ta] != m_titlePopularity[tb])
        return m_titlePopularity[ta] > m_titlePopularity[tb];
    return m_titleOrder[ta] < m_titleOrder[tb];
}

// Moves a title up in its short lists after its popularity has grown. The caller holds the lock
// exclusively and has already raised m_titlePopularity. Entries move towards the front only, which
// relies on popularity not falling.
void TitleIndex::promote(int title, const std::vector<ShortEntry> &entries)
{
    for (const ShortEntry &e : entries) {
        const auto it = std::lower_bound(m_shortCodes.begin(), m_shortCodes.end(), e.code);
        if (it == m_shortCodes.end() || *it != e.code)
            continue;
        const std::size_t list = std::size_t(it - m_shortCodes.begin());
        std::uint32_t *const first = m_shortTitles.data() + m_shortStarts[list];
        std::uint32_t *const last = m_shortTitles.data() + m_shortStarts[list + 1];
        const std::uint32_t entry = std::uint32_t(title) | std::uint32_t(e.match) << kMatchShift;
        // The kind of match is part of the entry; it agrees with the stored one because
        // shortEntries() derived both from the same key.
        std::uint32_t *at = std::find(first, last, entry);
        if (at == last) {
            // Not among the best so far: it enters only by passing the last one kept.
            if (first == last || !better(entry, *(last - 1)))
                continue;
            // Overwrites the last entry, so the list's length and the starts of the lists after it
            // stay the same.
            at = last - 1;
            *at = entry;
        }
        for (; at > first && better(*at, *(at - 1)); --at)
            std::swap(*at, *(at - 1));
    }
}

void TitleIndex::addLookups(qint64 edition, double weight)
{
    const int title = titleOfEdition(edition);
    // The short keys of a title never change within an index, and the same titles are looked
    // up again and again: this thread remembers them rather than take the key apart (its
    // pinyin above all) each time.
    struct Memo
    {
        std::uint64_t index = 0;
        std::unordered_map<int, std::vector<ShortEntry>> byTitle;
    };
    thread_local Memo memo;
    const std::vector<ShortEntry> *entries = nullptr;
    if (title >= 0 && m_shortsReady) {
        if (memo.index != m_serial || memo.byTitle.size() >= 1024) {
            memo.byTitle.clear();
            memo.index = m_serial;
        }
        auto [it, added] = memo.byTitle.try_emplace(title);
        if (added) {
            const QString &key = m_titles[std::size_t(title)].key;
            shortEntries(key, pinyinKeys(key), it->second);
        }
        entries = &it->second;
    }
    std::unique_lock lock(m_popularityLock);
    m_popularity[edition] += weight;
    if (title >= 0) {
        m_titlePopularity[std::size_t(title)] += weight;
        if (entries)
            promote(title, *entries);
        else
            promote(title, {});
    }
}

double TitleIndex::popularity(qint64 edition) const
{
    std::shared_lock lock(m_popularityLock);
    // value() gives 0 for an unknown edition and, unlike operator[], inserts nothing, so the
    // shared lock is enough.
    return m_popularity.value(edition);
}

QHash<qint64, double> TitleIndex::popularitySnapshot() const
{
    std::shared_lock lock(m_popularityLock);
    return m_popularity;
}

// Sorts a copy of the title's editions, most popular first; ties keep the order of the rows. The
// index is not checked, so it must be one this object handed out.
QList<qint64> TitleIndex::editionsByPopularity(int title) const
{
    QList<qint64> editions = m_titles[std::size_t(title)].editions;
    // Held through the sort, since each comparison reads m_popularity.
    std::shared_lock lock(m_popularityLock);
    std::stable_sort(editions.begin(), editions.end(),
                     [this](qint64 a, qint64 b) { return m_popularity.value(a) > m_popularity.value(b); });
    return editions;
}

} // namespace lendwise::service

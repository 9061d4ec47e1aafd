#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace lendwise::service {

struct PinyinKeys;

struct TitleRow
{
    qint64 edition;
    QString title, key; // key: the normalised title
};

// Titles, their matching keys and lookup popularity in memory, so that every title query
// is answered without asking the store. Built once per catalogue generation and then
// shared by every worker: only the popularity changes afterwards, under its own lock.
//
// Queries of three characters or more are matched through lists of the titles holding
// each run of three characters. Shorter ones (one or two characters, up to three pinyin
// letters) match much of a large catalogue; for each of them the best titles are kept
// ranked in advance, so that they cost the same at any catalogue size. Popularity only
// grows while the index lives, so a title that gains lookups is the only one that can
// move up or enter those lists.
class TitleIndex
{
public:
    enum class Match { Exact, Prefix, Substring, Pinyin };
    struct Candidate
    {
        int title;
        Match match;
    };
    struct Title
    {
        QString title;
        QString key;
        QList<qint64> editions;
    };

    // `popularity`: decayed lookups so far, by edition.
    TitleIndex(const std::vector<TitleRow> &rows, qint64 generation, const QHash<qint64, double> &popularity = {});

    qint64 generation() const { return m_generation; }
    std::size_t size() const { return m_titles.size(); }
    const Title &title(int index) const { return m_titles[std::size_t(index)]; }
    int titleOfEdition(qint64 edition) const;

    // Titles matching the normalised query, each once, with its best kind of match.
    std::vector<Candidate> match(const QString &key) const;
    // The best `count` candidates in order: kind of match, popularity, shorter title, code point order.
    std::vector<int> rank(std::vector<Candidate> candidates, std::size_t count) const;
    // The same as rank(match(key, ...), count) for a short query, from the lists kept in
    // advance; nothing for other queries or when more are asked than a list keeps.
    std::optional<std::vector<int>> best(const QString &key, std::size_t count) const;
    static constexpr std::size_t kShortListDepth = 64;

    void addLookups(qint64 edition, double weight);
    double popularity(qint64 edition) const;
    // Decayed lookups of every edition that has any.
    QHash<qint64, double> popularitySnapshot() const;
    // The editions of a title, most looked up first.
    QList<qint64> editionsByPopularity(int title) const;

private:
    struct ShortEntry
    {
        std::uint64_t code;
        Match match;
    };
    // The short keys a title matches, each once with its best kind of match.
    static void shortEntries(const QString &key, const PinyinKeys &pinyin, std::vector<ShortEntry> &out);
    // After the title's popularity grew; caller holds m_popularityLock for writing.
    void promote(int title, const std::vector<ShortEntry> &entries);
    // Caller holds m_popularityLock.
    bool better(std::uint32_t a, std::uint32_t b) const;

    qint64 m_generation;
    const std::uint64_t m_serial; // tells this index from every other, for per-thread memos
    std::vector<Title> m_titles;
    std::vector<int> m_titleOfEdition; // by edition id; -1 where there is none
    std::vector<int> m_titleOrder; // rank of each title key by length, then code points
    QString m_haystack; // every title key, each followed by a line feed
    std::vector<qsizetype> m_starts; // offset of each title's key in m_haystack
    // Each title's first three key units and key length in one word, so that exact and
    // prefix matches are told apart without reading the keys.
    std::vector<std::uint64_t> m_heads;
    std::vector<std::pair<QByteArray, int>> m_pinyin; // sorted keys to title index

    // Titles whose key holds `key` (three UTF-16 units or more), ascending.
    std::vector<int> containing(const QString &key) const;
    // Every run of three UTF-16 units in a key, sorted, each with its titles in ascending order.
    std::vector<std::uint64_t> m_gramCodes;
    std::vector<std::uint32_t> m_gramStarts; // one more than codes
    std::vector<std::uint32_t> m_gramTitles;

    // The short lists: sorted codes of short keys, each with its titles (title index and
    // kind of match in one word) in rank order, and whether the list holds every match.
    std::vector<std::uint64_t> m_shortCodes;
    std::vector<std::uint32_t> m_shortStarts; // one more than codes
    std::vector<std::uint32_t> m_shortTitles;
    std::vector<bool> m_shortComplete;
    bool m_shortsReady = false;

    mutable std::shared_mutex m_popularityLock;
    std::vector<double> m_titlePopularity;
    QHash<qint64, double> m_popularity; // decayed lookups per edition
};

} // namespace lendwise::service

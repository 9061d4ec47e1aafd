#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <shared_mutex>
#include <vector>

namespace lendwise::service {

struct TitleRow
{
    qint64 edition;
    QString title, key; // key: the normalised title
};

// Titles, their matching keys and lookup popularity in memory, so that short queries and
// pinyin, which no SQLite index serves, stay fast. Built once per catalogue generation and
// then shared by every worker: only the popularity changes afterwards, under its own lock.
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

    TitleIndex(const std::vector<TitleRow> &rows, qint64 generation);

    qint64 generation() const { return m_generation; }
    std::size_t size() const { return m_titles.size(); }
    const Title &title(int index) const { return m_titles[std::size_t(index)]; }
    int titleOfEdition(qint64 edition) const;

    // Titles matching the normalised query, each once, with its best kind of match.
    // `trigramHits` are the editions a substring index found for queries of three
    // characters or more; without them the keys are scanned.
    std::vector<Candidate> match(const QString &key, const std::optional<QList<qint64>> &trigramHits) const;
    // The best `count` candidates in order: kind of match, popularity, shorter title, code point order.
    std::vector<int> rank(std::vector<Candidate> candidates, std::size_t count) const;

    void addLookups(qint64 edition, double weight);
    double popularity(qint64 edition) const;
    // Decayed lookups of every edition that has any.
    QHash<qint64, double> popularitySnapshot() const;
    // The editions of a title, most looked up first.
    QList<qint64> editionsByPopularity(int title) const;

private:
    qint64 m_generation;
    std::vector<Title> m_titles;
    std::vector<int> m_titleOfEdition; // by edition id; -1 where there is none
    std::vector<int> m_titleOrder; // rank of each title key by length, then code points
    QString m_haystack; // every title key, each followed by a line feed
    std::vector<qsizetype> m_starts; // offset of each title's key in m_haystack
    std::vector<std::pair<QByteArray, int>> m_pinyin; // sorted keys to title index

    mutable std::shared_mutex m_popularityLock;
    std::vector<double> m_titlePopularity;
    QHash<qint64, double> m_popularity; // decayed lookups per edition
};

} // namespace lendwise::service

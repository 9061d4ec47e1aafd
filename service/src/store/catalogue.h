#pragma once

#include "search/text.h"
#include "store/sqlite.h" // SqlError

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lendwise::service {

class Store;

struct LibraryRecord
{
    QString code, name, city, district, address;
    QByteArray holdingsSource; // stored source settings (JSON); empty for imported copies
};

struct EditionRecord
{
    qint64 id = 0;
    QString isbn13, title, subtitle, author, publisher, pubdate, callno, intro, doubanId;
    QString coverMime; // empty when the edition has no cover
    std::optional<double> rating;
    std::optional<qint64> ratingCount;
};

enum class CopyStatus { OnShelf, OnLoan, LibraryUse, Unavailable };

struct CopyRecord
{
    QString barcode, callno, location;
    CopyStatus status = CopyStatus::Unavailable;
    QString statusText, dueDate;
};

struct RecommendationRecord
{
    EditionRecord edition;
    qint64 recentLookups = 0;
};

struct ReleaseRecord
{
    QString version, downloadUrl, notes;
};

struct CoverImage
{
    QByteArray mime, data;
};

std::optional<CopyStatus> copyStatusFromName(const QString &name);
QString copyStatusName(CopyStatus status);

// Read side of the catalogue as the server needs it, over either store. Titles, their
// matching keys and lookup popularity are also held in memory, so that short queries
// and pinyin, which no database index serves, stay fast, and so that both stores rank
// alike; that copy follows the store whenever an import commits.
class Catalogue
{
public:
    explicit Catalogue(std::unique_ptr<Store> store);
    ~Catalogue();
    // The rows underneath, for what lives beside the catalogue on the same connection
    // (the answer cache), so that its writes are not taken for an import.
    Store &store() { return *m_store; }

    const TextNormaliser &normaliser() const { return m_normaliser; }

    QList<LibraryRecord> libraries();
    std::optional<LibraryRecord> library(const QString &code);

    // At most `limit` distinct titles: exact, then prefix, then substring, then pinyin
    // matches, each group by popularity.
    QStringList suggestions(const QString &query, int limit);
    // Editions whose title matches (same order as suggestions), or the one edition an ISBN names.
    QList<EditionRecord> search(const QString &query, int limit);
    // The edition a holdings check is about: by ISBN first, then by title, preferring
    // one the library holds.
    std::optional<EditionRecord> editionForPage(const QString &isbn, const QString &title, const QString &libraryCode);
    QList<CopyRecord> copies(qint64 editionId, const QString &libraryCode);
    // Only deliberate lookups (a search, a holdings check) count, never suggestion keystrokes.
    void recordLookup(qint64 editionId);

    // A page of the recommendation pool. The pool is ranked once per snapshot, so that
    // paging through it stays consistent while lookups keep arriving.
    QList<RecommendationRecord> recommendations(int limit, int offset);
    std::optional<ReleaseRecord> latestRelease();
    std::optional<CoverImage> cover(const QString &isbn13);

    static constexpr int kRecommendationPoolSize = 100;

private:
    struct Title
    {
        QString title;
        QString key;
        QList<qint64> editions;
    };
    enum class Match { Exact, Prefix, Substring, Pinyin };

    QDateTime now() const;
    qint64 today() const;
    void refreshIfChanged();
    void loadIndex();
    struct Candidate
    {
        int title;
        Match match;
    };
    // Titles matching the query, each once, with its best kind of match.
    std::vector<Candidate> matchTitles(const QString &key);
    // The best `count` candidates in order: kind of match, popularity, shorter title, code point order.
    std::vector<int> rankTitles(std::vector<Candidate> candidates, std::size_t count) const;
    int titleOfEdition(qint64 id) const;
    QList<EditionRecord> editionsByIds(const QList<qint64> &ids);
    void rankRecommendations();

    std::unique_ptr<Store> m_store;
    TextNormaliser m_normaliser;
    qint64 m_generation = -1;

    std::vector<Title> m_titles;
    QHash<QString, int> m_titleByKey;
    std::vector<int> m_titleOfEdition; // by edition id; -1 where there is none
    std::vector<int> m_titleOrder; // rank of each title key by length, then code points
    std::vector<double> m_titlePopularity;
    std::vector<quint32> m_seen; // per title: the query stamp that last matched it
    quint32 m_stamp = 0;
    QHash<qint64, double> m_popularity; // decayed lookups per edition
    QString m_haystack; // every title key, each followed by a line feed
    std::vector<qsizetype> m_starts; // offset of each title's key in m_haystack
    std::vector<std::pair<QByteArray, int>> m_pinyin; // sorted keys to title index

    QList<RecommendationRecord> m_pool;
    QDateTime m_poolRankedAt;
};

} // namespace lendwise::service

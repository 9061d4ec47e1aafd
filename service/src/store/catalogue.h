#pragma once

#include "search/text.h"
#include "search/titleindex.h"
#include "store/lookups.h"
#include "store/sqlite.h" // SqlError

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lendwise::service {

class Store;

struct LibraryRecord
{
    QString code, name, city, district, address;
    QByteArray holdingsSource; // stored source settings (JSON); empty for imported copies
    QByteArray place{};        // checked place members in their answer form (JSON); empty when none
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

struct CatalogueCounts
{
    qint64 libraries = 0, editions = 0, copies = 0;
};

// What every worker shares: the title index of the current catalogue generation, the
// ranked recommendation pool and the lookup counter. A new generation (an import) is
// indexed in the background while the old index keeps serving.
class CatalogueState
{
public:
    // How often a thread of its own asks the store whether an import has committed, so
    // that no request waits for that question (a round trip on PostgreSQL).
    static constexpr std::chrono::milliseconds kGenerationPoll{1000};

    // Starts building the first index; throws when the store cannot be read.
    explicit CatalogueState(QString database);
    ~CatalogueState();

    const QString &databasePath() const { return m_path; }
    // The newest index; until the first is built, waits for it. Throws when it cannot be built.
    std::shared_ptr<TitleIndex> index();
    // True once an index is there, so that index() answers without waiting.
    bool hasIndex() const
    {
        std::lock_guard lock(m_lock);
        return m_index != nullptr;
    }
    // The store is at this generation; index it unless that is under way.
    void noticeGeneration(qint64 generation);
    void recordLookup(qint64 edition, qint64 day);
    void flushLookups() { m_lookups.flush(); }
    LookupRecorder &lookups() { return m_lookups; }

private:
    friend class Catalogue;
    static std::shared_ptr<TitleIndex> loadIndex(Store &store);
    // Caller holds m_lock.
    void startIndexing();
    void watchGeneration();

    QString m_path;
    mutable std::mutex m_lock;
    std::condition_variable m_indexed;
    std::shared_ptr<TitleIndex> m_index;
    bool m_reloading = false;
    std::thread m_reloader;
    bool m_stopping = false;
    std::condition_variable m_stop;
    std::thread m_watcher;
    LookupRecorder m_lookups;

    std::mutex m_poolLock;
    QList<RecommendationRecord> m_pool;
    QDateTime m_poolRankedAt;
    qint64 m_poolGeneration = -1;
};

// The read side of the catalogue over either store, for one worker thread, on its own connection.
class Catalogue
{
public:
    explicit Catalogue(CatalogueState &state);
    ~Catalogue();
    // The rows underneath, for what lives beside the catalogue on the same connection
    // (the answer cache), so that its writes are not taken for an import.
    Store &store() { return *m_store; }

    const TextNormaliser &normaliser() const { return m_normaliser; }
    // A query normalised, remembered for a while: readers type the same first characters
    // again and again, and normalising (OpenCC) is the dearest step of a suggestion.
    QString queryKey(const QString &query);
    // The normalised title of an edition, from the index when it holds the edition under
    // that title (normalising is the dearest part of a search answer).
    QString titleKey(const EditionRecord &edition) const;

    QList<LibraryRecord> libraries();
    std::optional<LibraryRecord> library(const QString &code);

    // At most `limit` distinct titles: exact, then prefix, then substring, then pinyin
    // matches, each group by popularity.
    QStringList suggestions(const QString &query, int limit);
    // Editions whose title matches (same order as suggestions), or the one edition an ISBN names.
    QList<EditionRecord> search(const QString &query, int limit);
    // The editions a title search answers, in order, from the index alone; nothing for an
    // ISBN, which only the store answers.
    std::optional<QList<qint64>> searchIds(const QString &query, int limit);
    // The editions of `ids` the store still holds, in that order.
    QList<EditionRecord> editionsByIds(const QList<qint64> &ids);
    // The generation of the index the last search used.
    qint64 indexGeneration() const { return m_index ? m_index->generation() : -1; }
    // The edition a holdings check is about: by ISBN first, then by title, preferring
    // one the library holds. `byLookups`, when given, is set when the choice fell to how
    // often editions were looked up, which moves between imports.
    std::optional<EditionRecord> editionForPage(const QString &isbn, const QString &title, const QString &libraryCode,
                                                bool *byLookups = nullptr);
    QList<CopyRecord> copies(qint64 editionId, const QString &libraryCode);
    // Only deliberate lookups (a search, a holdings check) count, never suggestion keystrokes.
    // Counted in memory at once and written out later; never fails the request.
    void recordLookup(qint64 editionId);

    // A page of the recommendation pool. The pool is ranked once per snapshot, so that
    // paging through it stays consistent while lookups keep arriving.
    QList<RecommendationRecord> recommendations(int limit, int offset);
    std::optional<ReleaseRecord> latestRelease();
    std::optional<CoverImage> cover(const QString &isbn13);

    // Counted on a connection of its own, so that a database gone bad shows even when
    // this connection's cache would still answer.
    static CatalogueCounts counts(const QString &database);

    static constexpr int kRecommendationPoolSize = 100;

private:
    QDateTime now() const;
    qint64 today() const;
    // The index to use for this request, kept alive while the request uses it.
    TitleIndex &index();
    // The `count` best titles for a normalised query.
    std::vector<int> bestTitles(const TitleIndex &titles, const QString &key, std::size_t count);
    QList<RecommendationRecord> rankRecommendations(const TitleIndex &index);

    CatalogueState &m_state;
    std::unique_ptr<Store> m_store;
    TextNormaliser m_normaliser;
    std::shared_ptr<TitleIndex> m_index;
    QHash<QString, QString> m_queryKeys; // recent queries to their keys
};

} // namespace lendwise::service

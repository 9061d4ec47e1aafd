#pragma once

#include "store/catalogue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lendwise::service {

// What one import writes, already checked; every list is an upsert by its natural key.
struct ImportBatch
{
    struct Library
    {
        QString code, name, city, district, address;
        int position = 0;
        QByteArray holdingsSource; // where its holdings come from (JSON); empty: its imported copies
        QByteArray place{};        // region, location, hours, phone, website, zone (JSON); empty: none
    };
    struct Edition
    {
        QString isbn, title, subtitle, author, publisher, pubdate, callno, intro, doubanId;
        QString titleKey;
        std::optional<double> rating;
        qint64 ratingCount = 0;
        QByteArray cover, coverMime; // empty: keep the stored cover
    };
    struct Copy
    {
        QString library, isbn, barcode, callno, location, statusText, dueDate;
        CopyStatus status = CopyStatus::OnShelf;
    };
    struct Release
    {
        QString version, downloadUrl, notes, published;
    };
    QList<Library> libraries;
    QList<Edition> editions;
    QList<Copy> copies;
    QList<Release> releases;
};

// The store's rows by role, so that each user depends on the part it uses: the
// catalogue read by requests, the popularity counts, the import, the answer cache.

// The catalogue and releases as rows. The in-memory search index and every ranking live
// above this in Catalogue, so that both stores answer alike.
class CatalogueRows
{
public:
    virtual ~CatalogueRows() = default;

    // Changes whenever an import commits; lookups alone do not change it.
    virtual qint64 generation() = 0;

    struct TitleRow
    {
        qint64 id;
        QString title, key;
    };
    // Every edition's title and matching key, by id.
    virtual std::vector<TitleRow> titles() = 0;
    // Editions whose title key holds `key` (three characters or more), through the
    // store's trigram index. Requests never wait for it: each server matches titles in its
    // own index; the store's index serves queries made against the store directly.
    virtual std::vector<qint64> editionsContaining(const QString &key) = 0;

    virtual QList<LibraryRecord> libraries() = 0;
    virtual std::optional<LibraryRecord> library(const QString &code) = 0;
    // The editions of `ids` that exist, in any order.
    virtual QList<EditionRecord> editions(const QList<qint64> &ids) = 0;
    virtual std::optional<EditionRecord> editionByIsbn(const QString &isbn13) = 0;
    struct HeldEdition
    {
        EditionRecord edition;
        qint64 held = 0;
    };
    // Editions with this title key: those the library holds first, the most copies on
    // the shelf first, then by id.
    virtual QList<HeldEdition> editionsByTitleKey(const QString &key, const QString &libraryCode) = 0;
    virtual QList<CopyRecord> copies(qint64 editionId, const QString &libraryCode) = 0;
    // What /healthz reports; throws when the store cannot be read.
    virtual CatalogueCounts counts() = 0;

    // The count-weighted mean of every rating; nothing when no edition is rated.
    virtual std::optional<double> meanRating() = 0;
    // Editions with at least one rating, by id.
    virtual QList<EditionRecord> ratedEditions() = 0;
    virtual QList<ReleaseRecord> releases() = 0;
    virtual std::optional<CoverImage> cover(const QString &isbn13) = 0;
};

// Popularity: book-page lookups per edition and day.
class LookupRows
{
public:
    virtual ~LookupRows() = default;
    struct LookupRow
    {
        qint64 edition, day, count;
    };
    virtual std::vector<LookupRow> lookupsAfter(qint64 day) = 0;
    virtual void addLookup(qint64 editionId, qint64 day) = 0;
    // Counts gathered in memory, written together; by default one addLookup at a time.
    virtual void addLookups(const std::vector<LookupRow> &rows);
    virtual QHash<qint64, qint64> lookupTotalsAfter(qint64 day) = 0;
};

// The import: checks against what is stored already, and the batch.
class ImportRows
{
public:
    virtual ~ImportRows() = default;
    virtual bool hasLibrary(const QString &code) = 0;
    virtual bool hasEdition(const QString &isbn13) = 0;
    virtual QSet<QString> isbnsWithCover() = 0;
    // Writes the whole batch in one transaction and moves the generation on.
    virtual void write(const ImportBatch &batch) = 0;
};

// The answer cache of libraries with their own systems, by library and edition. Ages
// are on the store's own clock (the database server's on PostgreSQL), so that the
// processes of one store agree on them whatever their own clocks say.
class AnswerRows
{
public:
    virtual ~AnswerRows() = default;
    struct CachedAnswer
    {
        qint64 fetchedAtMs = 0; // since the epoch, on the store's clock
        qint64 ageMs = 0; // now minus fetchedAtMs, on the store's clock; negative for a row from the future
        bool nobook = false;
        QByteArray payload;
    };
    virtual std::optional<CachedAnswer> cachedAnswer(const QString &library, const QString &edition) = 0;
    // Stamped with the store's clock.
    virtual void putCachedAnswer(const QString &library, const QString &edition, bool nobook,
                                 const QByteArray &payload) = 0;
    // A claim on asking one library's system about one edition, so that of several
    // processes on one store only one asks. It lasts until released, or until its holder's
    // session with the store ends (a process that dies lets go at once). False while
    // another holds it. A store that only one process opens has nobody to share with:
    // every claim succeeds.
    virtual bool claimAnswer(const QString & /*library*/, const QString & /*edition*/) { return true; }
    virtual void releaseAnswer(const QString & /*library*/, const QString & /*edition*/) {}
};

// One database (SQLite or PostgreSQL) in every role.
class Store : public CatalogueRows, public LookupRows, public ImportRows, public AnswerRows
{
public:
    ~Store() override = default;
};

} // namespace lendwise::service

namespace lendwise::service {

// A postgresql:// (or postgres://) URI opens the PostgreSQL store, anything else is
// the path of a SQLite file. Either way the schema is brought up to date.
std::unique_ptr<Store> openStore(const QString &database);
bool isStoreUri(const QString &database);
// How to name the database in messages: the path, or the URI without secrets.
QString describeStore(const QString &database);
// For a store written from an event loop: a write waits this long at most for another
// connection's lock (SQLite's busy time-out) before it fails, rather than stall the loop.
void limitLockWaits(Store &store, int milliseconds);

} // namespace lendwise::service

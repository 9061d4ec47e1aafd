/*
 * Declares one object that serves all four roles of a Store from a single SQLite database:
 * catalogue rows, lookup counts, imports and cached answers. It owns its Database, opened from the
 * constructor's path. claimAnswer and releaseAnswer are not overridden, so the defaults in
 * AnswerRows apply and each claim succeeds.
 */
#pragma once

#include "store/sqlite.h"
#include "store/store.h"

namespace lendwise::service {

// The catalogue in one SQLite file (WAL mode), the embedded default. Titles are matched
// through an FTS5 trigram table over the normalised title key.
class SqliteStore final : public Store
{
public:
    // Opens or creates the database and its schema.
    explicit SqliteStore(const QString &path);

    qint64 generation() override;
    std::vector<TitleRow> titles() override;
    std::vector<LookupRow> lookupsAfter(qint64 day) override;
    std::vector<qint64> editionsContaining(const QString &key) override;
    QList<LibraryRecord> libraries() override;
    std::optional<LibraryRecord> library(const QString &code) override;
    QList<EditionRecord> editions(const QList<qint64> &ids) override;
    std::optional<EditionRecord> editionByIsbn(const QString &isbn13) override;
    QList<HeldEdition> editionsByTitleKey(const QString &key, const QString &libraryCode) override;
    QList<CopyRecord> copies(qint64 editionId, const QString &libraryCode) override;
    void addLookup(qint64 editionId, qint64 day) override;
    // Replaces the default in LookupRows, which makes one addLookup call per counted lookup: a row
    // with count 500 would mean 500 calls.
    void addLookups(const std::vector<LookupRow> &rows) override;
    CatalogueCounts counts() override;
    std::optional<double> meanRating() override;
    QHash<qint64, qint64> lookupTotalsAfter(qint64 day) override;
    QList<EditionRecord> ratedEditions() override;
    QList<ReleaseRecord> releases() override;
    std::optional<CoverImage> cover(const QString &isbn13) override;
    bool hasLibrary(const QString &code) override;
    bool hasEdition(const QString &isbn13) override;
    QSet<QString> isbnsWithCover() override;
    void write(const ImportBatch &batch) override;
    std::optional<CachedAnswer> cachedAnswer(const QString &library, const QString &edition) override;
    void putCachedAnswer(const QString &library, const QString &edition, bool nobook,
                         const QByteArray &payload) override;

    // Hands out the store's own connection, not a copy, so the reference is valid only while the
    // store lives. limitLockWaits uses it to set the busy time-out.
    Database &database() { return m_db; }

private:
    Database m_db;
    qint64 m_dataVersion = -1;
    qint64 m_generation = 0;
};

} // namespace lendwise::service

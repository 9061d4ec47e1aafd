#pragma once

#include "store/postgres.h"
#include "store/store.h"

namespace lendwise::service {

// The catalogue in PostgreSQL, shared by any number of server processes. Titles are
// matched through a pg_trgm GIN index on the normalised title key.
class PostgresStore final : public Store
{
public:
    // Connects and brings the schema to the current version.
    explicit PostgresStore(const QString &uri);

    static constexpr int kSchemaVersion = 4;
    // Creates or migrates the schema in one transaction, serialised between processes
    // by an advisory lock; refuses a schema newer than this server knows.
    // `version` other than the current one only for tests of the migration itself.
    static void prepareSchema(pg::Connection &connection, int version = kSchemaVersion);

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
    bool claimAnswer(const QString &library, const QString &edition) override;
    void releaseAnswer(const QString &library, const QString &edition) override;

    pg::Connection &connection() { return m_db; }

private:
    pg::Connection m_db;
};

} // namespace lendwise::service

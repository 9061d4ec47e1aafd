#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace lendwise::service {

class Database;

struct StoredAnswer
{
    qint64 fetchedAtMs = 0; // milliseconds since the epoch, UTC
    bool nobook = false;
    QByteArray payload; // the answer, as written by the cache
};

// Where the answer cache keeps its entries: per library and edition.
class AnswerStore
{
public:
    virtual ~AnswerStore() = default;
    virtual std::optional<StoredAnswer> get(const QString &library, const QString &edition) = 0;
    virtual void put(const QString &library, const QString &edition, const StoredAnswer &answer) = 0;
};

// The answer_cache table of the server's SQLite database, on a connection of its own.
class SqliteAnswerStore final : public AnswerStore
{
public:
    explicit SqliteAnswerStore(const QString &databasePath);
    ~SqliteAnswerStore() override;
    std::optional<StoredAnswer> get(const QString &library, const QString &edition) override;
    void put(const QString &library, const QString &edition, const StoredAnswer &answer) override;

private:
    std::unique_ptr<Database> m_db;
};

} // namespace lendwise::service

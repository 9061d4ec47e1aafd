#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lendwise::service {

class Store;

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

// The answer_cache table of the server's store (SQLite or PostgreSQL).
class StoreAnswers final : public AnswerStore
{
public:
    explicit StoreAnswers(Store &store)
        : m_store(store)
    {
    }
    std::optional<StoredAnswer> get(const QString &library, const QString &edition) override;
    void put(const QString &library, const QString &edition, const StoredAnswer &answer) override;

private:
    Store &m_store;
};

} // namespace lendwise::service

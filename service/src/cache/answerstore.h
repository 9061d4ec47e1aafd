#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lendwise::service {

class AnswerRows;

struct StoredAnswer
{
    qint64 fetchedAtMs = 0; // since the epoch, on the store's clock; tells one stored answer from another
    qint64 ageMs = 0; // on the store's clock; negative for an answer stamped in the future
    bool nobook = false;
    QByteArray payload; // the answer, as written by the cache
};

// Where the answer cache keeps its entries: per library and edition.
class AnswerStore
{
public:
    virtual ~AnswerStore() = default;
    virtual std::optional<StoredAnswer> get(const QString &library, const QString &edition) = 0;
    // Stamped with the store's clock.
    virtual void put(const QString &library, const QString &edition, bool nobook, const QByteArray &payload) = 0;
    // A claim on asking the library's system about the edition, shared by every process on
    // the store, held until released or until this process's session ends; false while
    // another holds it.
    virtual bool claim(const QString & /*library*/, const QString & /*edition*/) { return true; }
    virtual void release(const QString & /*library*/, const QString & /*edition*/) {}
};

// The answer_cache table of the server's store (SQLite or PostgreSQL).
class StoreAnswers final : public AnswerStore
{
public:
    explicit StoreAnswers(AnswerRows &store)
        : m_store(store)
    {
    }
    std::optional<StoredAnswer> get(const QString &library, const QString &edition) override;
    void put(const QString &library, const QString &edition, bool nobook, const QByteArray &payload) override;
    bool claim(const QString &library, const QString &edition) override;
    void release(const QString &library, const QString &edition) override;

private:
    AnswerRows &m_store;
};

} // namespace lendwise::service

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lendwise::service {

class AnswerRows;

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
    // A lease, until `untilMs`, on asking the library's system about the edition, shared
    // by every process on the store; false while another holds one.
    virtual bool claim(const QString & /*library*/, const QString & /*edition*/, qint64 /*nowMs*/,
                       qint64 /*untilMs*/)
    {
        return true;
    }
    virtual void release(const QString & /*library*/, const QString & /*edition*/, qint64 /*untilMs*/) {}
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
    void put(const QString &library, const QString &edition, const StoredAnswer &answer) override;
    bool claim(const QString &library, const QString &edition, qint64 nowMs, qint64 untilMs) override;
    void release(const QString &library, const QString &edition, qint64 untilMs) override;

private:
    AnswerRows &m_store;
};

} // namespace lendwise::service

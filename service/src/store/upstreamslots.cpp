/*
 * Hands out numbered slots per library, lowest free number first, without waiting for one. With a
 * PostgreSQL URI a slot is an advisory lock that other processes see, and m_held records those
 * taken here; otherwise a list in memory is the whole record.
 */
#include "store/upstreamslots.h"

#include "store/postgres.h"

namespace lendwise::service {

namespace {

class PostgresUpstreamSlots final : public UpstreamSlots
{
public:
    explicit PostgresUpstreamSlots(const QString &uri)
        : m_db(uri)
    {
    }

    std::optional<int> take(const QString &library, int limit) override
    {
        // The slots of a session that the server dropped went with it.
        if (m_db.session() != m_session) {
            m_held.clear();
            m_session = m_db.session();
        }
        // A session may take its own advisory lock again, so the slots this process holds
        // are skipped here rather than asked for.
        QList<int> &mine = m_held[library];
        for (int slot = 0; slot < limit; ++slot) {
            if (mine.contains(slot))
                continue;
            // The try form answers at once. With limit 3, slot 0 held here and slot 1 by another
            // process, slot 1 is refused and slot 2 is taken.
            if (m_db.query("SELECT pg_try_advisory_lock(hashtext('slot:' || $1), $2)", {library, slot}).text(0, 0)
                == u"t") {
                mine.append(slot);
                return slot;
            }
        }
        return std::nullopt;
    }

    void release(const QString &library, int slot) override
    {
        // The slot leaves m_held even after a session change, but the unlock is sent only in the
        // session that took the lock.
        if (m_held[library].removeOne(slot) && m_db.session() == m_session)
            m_db.query("SELECT pg_advisory_unlock(hashtext('slot:' || $1), $2)", {library, slot});
    }

private:
    pg::Connection m_db;
    // Must stay declared after m_db: members are initialised in declaration order, and this one
    // reads the connection.
    int m_session = m_db.session();
    QHash<QString, QList<int>> m_held;
};

} // namespace

std::optional<int> LocalUpstreamSlots::take(const QString &library, int limit)
{
    QList<int> &taken = m_taken[library];
    // With slots 0 and 1 taken and 0 then released, the next call gives 0 again.
    for (int slot = 0; slot < limit; ++slot) {
        if (!taken.contains(slot)) {
            taken.append(slot);
            return slot;
        }
    }
    return std::nullopt;
}

void LocalUpstreamSlots::release(const QString &library, int slot)
{
    m_taken[library].removeOne(slot);
}

std::unique_ptr<UpstreamSlots> openUpstreamSlots(const QString &database)
{
    if (pg::Connection::isUri(database))
        return std::make_unique<PostgresUpstreamSlots>(database);
    return std::make_unique<LocalUpstreamSlots>();
}

} // namespace lendwise::service

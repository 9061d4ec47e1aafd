#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace lendwise::service {

// The per-upstream concurrency limit, held across every server process of one
// database: a request to a library's own system first takes one of that library's
// `limit` slots and gives it back when the answer is in. A caller that gets none keeps
// the request queued and tries again; its own deadline bounds the wait.
class UpstreamSlots
{
public:
    virtual ~UpstreamSlots() = default;
    // A free slot below `limit`, now taken by this process, or nothing when all are taken.
    virtual std::optional<int> take(const QString &library, int limit) = 0;
    virtual void release(const QString &library, int slot) = 0;
};

// PostgreSQL: session advisory locks on a connection of their own, keyed by the
// library code and the slot number. A process that dies or loses its connection lets
// go of its slots with its session, so no lease can be left behind. SQLite: the slots
// of this process only.
std::unique_ptr<UpstreamSlots> openUpstreamSlots(const QString &database);

// Slots counted in this process alone.
class LocalUpstreamSlots final : public UpstreamSlots
{
public:
    std::optional<int> take(const QString &library, int limit) override;
    void release(const QString &library, int slot) override;

private:
    QHash<QString, QList<int>> m_taken;
};

} // namespace lendwise::service

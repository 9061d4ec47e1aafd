#pragma once

#include "providers/holdingsprovider.h"
#include "providers/holdingssource.h"
#include "providers/zoomsession.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace lendwise::service {

// The provider's time limits; the product uses these defaults, tests shorten them.
struct ProviderTiming
{
    std::chrono::milliseconds pause{60'000}; // a target that failed repeatedly is not asked for this long
    std::chrono::milliseconds slotRetry{50}; // a lookup that found every slot of its target taken tries again
};

class UpstreamSlots;

// The part that Z39.50 and SRU share: a few kept connections per target, a queue in
// front of them, the ISBN-then-title lookup and a pause for a target that keeps failing.
class ZoomProvider : public QObject, public HoldingsProvider
{
public:
    static constexpr int kMaxInFlight = 4; // connections (and so requests) per target
    static constexpr int kMaxQueued = 64;
    static constexpr int kFailuresBeforePause = 3;

    ZoomProvider(HoldingsSource source, std::optional<Credentials> credentials, ProviderTiming timing = {},
                 QObject *parent = nullptr);
    ~ZoomProvider() override;

    void lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done) override;
    // The same for one of several libraries on this target, with that library's own item
    // fields and branch: they share the connections, the queue and the pause.
    void lookup(const HoldingsQuery &query, HoldingsMapping mapping, const QString &branch,
                std::function<void(HoldingsOutcome)> done);
    const HoldingsSource &source() const { return m_source; }
    // The limit of kMaxInFlight requests then holds across every process that shares
    // `upstreamSlots` (one PostgreSQL database): a lookup first takes one of the target's slots
    // there, and waits queued, until its own deadline, while all are taken. Without, the
    // limit is this process's alone.
    void setUpstreamSlots(UpstreamSlots *upstreamSlots) { m_slots = upstreamSlots; }

protected:
    virtual QByteArray isbnQuery(const QStringList &forms) const = 0;
    virtual QByteArray titleQuery(const QString &title, const QString &author) const = 0;
    virtual ZoomTarget zoomTarget() const = 0;
    std::optional<Credentials> m_credentials;

private:
    struct Job
    {
        HoldingsQuery query;
        std::function<void(HoldingsOutcome)> done;
        HoldingsMapping mapping;
        QString branch;
        bool byTitle = false;
        bool retried = false;
        int slot = -1; // the target's slot this lookup holds, across processes
        QDeadlineTimer waitUntil = {}; // queued longer than this, it is given up as busy
    };
    void dispatch(Job job);
    // A session free to run a lookup now, made when there is room; null when none.
    ZoomSession *freeSession();
    // Takes a slot for `job`; false while every slot of the target is taken elsewhere.
    bool takeSlot(Job &job);
    void releaseSlot(Job &job);
    // Runs what waits in the queue while sessions and slots allow; tries again later when
    // only slots are missing.
    void drainQueue();
    void run(ZoomSession *session, Job job);
    void answered(ZoomSession *session, Job job, const ZoomResult &result);
    void read(ZoomSession *session, Job job, HoldingsOutcome outcome);
    bool idle(const ZoomSession *session) const { return !session->busy() && !m_reading.contains(session); }
    void complete(ZoomSession *session, Job &job, HoldingsOutcome outcome);

    HoldingsSource m_source;
    ProviderTiming m_timing;
    std::vector<std::unique_ptr<ZoomSession>> m_sessions;
    QSet<const ZoomSession *> m_reading; // answered; their records are being read on a worker
    std::deque<Job> m_queue;
    int m_failuresInRow = 0;
    QDeadlineTimer m_pausedUntil;
    UpstreamSlots *m_slots = nullptr;
    QTimer m_slotRetry;
};

// One library's view of a target that several libraries may share.
class LibraryOnTarget final : public HoldingsProvider
{
public:
    LibraryOnTarget(std::shared_ptr<ZoomProvider> target, HoldingsMapping mapping, QString branch);
    void lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done) override;
    QString protocolLabel() const override { return m_target->protocolLabel(); }

private:
    std::shared_ptr<ZoomProvider> m_target;
    HoldingsMapping m_mapping;
    QString m_branch;
};

class Z3950Provider final : public ZoomProvider
{
public:
    using ZoomProvider::ZoomProvider;
    QString protocolLabel() const override { return QStringLiteral("Z39.50"); }

protected:
    QByteArray isbnQuery(const QStringList &forms) const override;
    QByteArray titleQuery(const QString &title, const QString &author) const override;
    ZoomTarget zoomTarget() const override;
};

class SruProvider final : public ZoomProvider
{
public:
    using ZoomProvider::ZoomProvider;
    QString protocolLabel() const override { return QStringLiteral("SRU"); }

protected:
    QByteArray isbnQuery(const QStringList &forms) const override;
    QByteArray titleQuery(const QString &title, const QString &author) const override;
    ZoomTarget zoomTarget() const override;
};

// Turns one ZOOM answer into the records' facts and the chosen record's copies.
HoldingsOutcome holdingsFromZoom(const ZoomResult &result, const HoldingsQuery &query, HoldingsMapping mapping,
                                 const QString &branch);

} // namespace lendwise::service

#pragma once

#include "providers/holdingsprovider.h"
#include "providers/holdingssource.h"
#include "providers/zoomsession.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSet>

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
};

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
    };
    void dispatch(Job job);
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

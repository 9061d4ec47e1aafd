/*
 * Collects lookup counts in memory and writes them to the store in batches from a background
 * thread. Counts move from m_pending to m_writing while a batch is being saved, and back to
 * m_pending when saving fails. m_lock guards these tables and is not held during store access, so
 * add() does not wait for the store; m_writeLock lets one flush run at a time and is taken before
 * m_lock.
 */
#include "store/lookups.h"

#include "store/store.h"

#include <QDateTime>

#include <memory>

namespace lendwise::service {

namespace {
// Distinct (edition, day) pairs kept while the store refuses them; beyond this the
// newest are dropped rather than memory growing during a long outage.
constexpr qsizetype kMaxPending = 200000;
} // namespace

// m_thread is declared last, so the members that run() uses exist before it starts.
LookupRecorder::LookupRecorder(QString database, std::chrono::milliseconds interval)
    : m_path(std::move(database))
    , m_interval(interval)
    , m_thread([this] { run(); })
{
}

// run() leaves without a final flush, so the remainder is written here once the thread has ended.
LookupRecorder::~LookupRecorder()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    flush();
}

void LookupRecorder::add(qint64 edition, qint64 day)
{
    std::lock_guard lock(m_lock);
    // Even when the table is full, a pair already in it goes on counting, as that takes no more
    // memory.
    if (m_pending.size() < kMaxPending || m_pending.contains({edition, day}))
        ++m_pending[{edition, day}];
}

void LookupRecorder::run()
{
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        m_wake.wait_for(lock, m_interval, [this] { return m_stop; });
        if (m_stop)
            break;
        lock.unlock();
        flush();
        lock.lock();
    }
}

void LookupRecorder::flush()
{
    std::lock_guard writing(m_writeLock);
    QHash<std::pair<qint64, qint64>, int> batch;
    {
        std::lock_guard lock(m_lock);
        batch.swap(m_pending);
        // A copy for totalsAfter, which would otherwise miss counts that have left m_pending but
        // are not stored yet.
        m_writing = batch;
    }
    if (batch.isEmpty())
        return;
    std::vector<Store::LookupRow> rows;
    rows.reserve(std::size_t(batch.size()));
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        rows.push_back({it.key().first, it.key().second, it.value()});
    try {
        if (!m_store)
            m_store = openStore(m_path);
        m_store->addLookups(rows);
        std::lock_guard lock(m_lock);
        m_writing.clear();
        ++m_written;
    } catch (const std::exception &e) {
        // Busy with an import, or failing: kept for the next round, said once a minute.
        m_store.reset();
        {
            std::lock_guard lock(m_lock);
            m_writing.clear();
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
                // Added, not assigned: if 3 lookups failed to save and 2 more arrived meanwhile,
                // the pair stands at 5.
                if (m_pending.size() < kMaxPending || m_pending.contains(it.key()))
                    m_pending[it.key()] += it.value();
            }
        }
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (now - m_lastComplaint >= 60) {
            m_lastComplaint = now;
            qWarning("lendwise-server: lookup counts not saved yet in %s: %s", qPrintable(describeStore(m_path)), e.what());
        }
    }
}

QHash<qint64, qint64> LookupRecorder::totalsAfter(qint64 afterDay, const std::function<QHash<qint64, qint64>()> &stored)
{
    for (int attempt = 0;; ++attempt) {
        QHash<qint64, qint64> unwritten;
        quint64 before;
        {
            std::lock_guard lock(m_lock);
            // A change in this number by the second check means a batch was finished during the
            // read. After three repeats the fourth result is taken as it is, so steady writing
            // cannot hold the caller forever.
            before = m_written;
            for (const auto *table : {&m_pending, &m_writing}) {
                for (auto it = table->cbegin(); it != table->cend(); ++it) {
                    if (it.key().second > afterDay)
                        unwritten[it.key().first] += it.value();
                }
            }
        }
        QHash<qint64, qint64> totals = stored();
        {
            std::lock_guard lock(m_lock);
            // A batch written meanwhile may be in both; read again.
            if (m_written != before && attempt < 3)
                continue;
        }
        for (auto it = unwritten.cbegin(); it != unwritten.cend(); ++it)
            totals[it.key()] += it.value();
        return totals;
    }
}

} // namespace lendwise::service

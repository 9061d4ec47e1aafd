#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lendwise::service {

class Store;

// Counts lookups off the request path: requests only add to a table in memory, and a
// thread of its own with its own connection writes it out in batches, so that a write
// waiting for an import's lock, or failing on a full disk, never holds up or fails a
// read. What could not be written is kept for the next batch.
class LookupRecorder
{
public:
    explicit LookupRecorder(QString database, std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~LookupRecorder(); // writes what is left
    LookupRecorder(const LookupRecorder &) = delete;
    LookupRecorder &operator=(const LookupRecorder &) = delete;

    void add(qint64 edition, qint64 day);
    // Writes what is pending now.
    void flush();
    // Lookups per edition after `afterDay`: what `stored` reads from the store plus what
    // is not written yet, each counted once.
    QHash<qint64, qint64> totalsAfter(qint64 afterDay, const std::function<QHash<qint64, qint64>()> &stored);

private:
    void run();

    QString m_path;
    std::chrono::milliseconds m_interval;
    std::mutex m_lock;
    std::mutex m_writeLock;
    std::condition_variable m_wake;
    QHash<std::pair<qint64, qint64>, int> m_pending; // (edition, day) to count
    QHash<std::pair<qint64, qint64>, int> m_writing; // the batch being written
    quint64 m_written = 0; // batches written
    bool m_stop = false;
    qint64 m_lastComplaint = 0;
    std::unique_ptr<Store> m_store; // used under m_writeLock
    std::thread m_thread;
};

} // namespace lendwise::service

#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lendwise::service {

// Counts lookups off the request path: requests only add to a table in memory, and a
// thread of its own writes it out in batches that never wait for a lock. What cannot be
// written while an import holds the database is kept for the next batch; what fails
// otherwise (a full disk) is dropped, since the counts only order suggestions.
class LookupRecorder
{
public:
    explicit LookupRecorder(QString databasePath, std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~LookupRecorder(); // writes what is left
    LookupRecorder(const LookupRecorder &) = delete;
    LookupRecorder &operator=(const LookupRecorder &) = delete;

    void add(qint64 edition, qint64 day);
    // Writes what is pending now, waiting up to `busyMilliseconds` for a lock.
    void flush(int busyMilliseconds);

private:
    void run();

    QString m_path;
    std::chrono::milliseconds m_interval;
    std::mutex m_lock;
    std::mutex m_writeLock;
    std::condition_variable m_wake;
    QHash<std::pair<qint64, qint64>, int> m_pending; // (edition, day) to count
    bool m_stop = false;
    qint64 m_lastComplaint = 0;
    std::thread m_thread;
};

} // namespace lendwise::service

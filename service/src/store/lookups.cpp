#include "store/lookups.h"

#include "store/sqlite.h"

#include <QDateTime>

#include <memory>

namespace lendwise::service {

LookupRecorder::LookupRecorder(QString databasePath, std::chrono::milliseconds interval)
    : m_path(std::move(databasePath))
    , m_interval(interval)
    , m_thread([this] { run(); })
{
}

LookupRecorder::~LookupRecorder()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    flush(1000);
}

void LookupRecorder::add(qint64 edition, qint64 day)
{
    std::lock_guard lock(m_lock);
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
        flush(0);
        lock.lock();
    }
}

void LookupRecorder::flush(int busyMilliseconds)
{
    std::lock_guard writing(m_writeLock);
    QHash<std::pair<qint64, qint64>, int> batch;
    {
        std::lock_guard lock(m_lock);
        batch.swap(m_pending);
    }
    if (batch.isEmpty())
        return;
    try {
        Database db(m_path, Database::Open::ReadWrite);
        db.setBusyTimeout(busyMilliseconds);
        db.execScript("PRAGMA foreign_keys=ON");
        Transaction tx(db);
        Statement put(db.handle(),
                      "INSERT INTO lookups(edition_id, day, count) VALUES (?1, ?2, ?3)"
                      " ON CONFLICT(edition_id, day) DO UPDATE SET count = count + excluded.count");
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            put.bind(1, it.key().first).bind(2, it.key().second).bind(3, it.value());
            try {
                put.exec();
            } catch (const SqlError &e) {
                put.reset();
                // An edition an import has since removed: its count has nowhere to go.
                if (e.code() != SQLITE_CONSTRAINT)
                    throw;
            }
        }
        tx.commit();
    } catch (const SqlError &e) {
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) {
            std::lock_guard lock(m_lock);
            for (auto it = batch.cbegin(); it != batch.cend(); ++it)
                m_pending[it.key()] += it.value();
            return;
        }
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (now - m_lastComplaint >= 60) {
            m_lastComplaint = now;
            qWarning("lendwise-server: lookup counts not saved: %s", e.what());
        }
    }
}

} // namespace lendwise::service

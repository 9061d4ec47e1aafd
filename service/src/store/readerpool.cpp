/*
 * Runs posted jobs on a fixed set of worker threads, handing each job a catalogue to read through.
 * Over a store URI the workers share at most m_connections catalogues, borrowed for one job and
 * then returned; otherwise each worker keeps its own. The queue, the free list and the open count
 * change only under m_lock.
 */
#include "store/readerpool.h"

#include "store/store.h"

#include <memory>

namespace lendwise::service {

// A `connections` of 0 or less means one per thread: 4 threads and 0 give a limit of 4.
ReaderPool::ReaderPool(CatalogueState &state, int threads, int connections)
    : m_state(state)
    , m_shared(isStoreUri(state.databasePath()))
    , m_connections(connections > 0 ? connections : std::max(1, threads))
{
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { run(); });
}

ReaderPool::~ReaderPool()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void ReaderPool::post(Job job)
{
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

std::unique_ptr<Catalogue> ReaderPool::borrow()
{
    std::unique_lock lock(m_lock);
    m_returned.wait(lock, [this] { return !m_free.empty() || m_opened < m_connections; });
    if (!m_free.empty()) {
        std::unique_ptr<Catalogue> catalogue = std::move(m_free.back());
        m_free.pop_back();
        return catalogue;
    }
    // Counted before the lock is dropped, so that other workers cannot pass the limit while this
    // one connects.
    ++m_opened;
    lock.unlock();
    try {
        return std::make_unique<Catalogue>(m_state);
    } catch (const SqlError &e) {
        qWarning("lendwise-server: cannot open a read connection: %s", e.what());
    }
    lock.lock();
    // The failed attempt gives its slot back, and one waiter wakes to try in its place.
    --m_opened;
    m_returned.notify_one();
    return nullptr;
}

void ReaderPool::giveBack(std::unique_ptr<Catalogue> catalogue)
{
    {
        std::lock_guard lock(m_lock);
        // Null after a failed open, whose slot borrow() has already released. A returned catalogue
        // stays open, so m_opened keeps counting it.
        if (catalogue)
            m_free.push_back(std::move(catalogue));
    }
    m_returned.notify_one();
}

void ReaderPool::run()
{
    if (m_shared) {
        while (true) {
            Job job;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                // Jobs still queued at a stop are run first: a worker leaves only when the queue
                // is empty.
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            std::unique_ptr<Catalogue> catalogue = borrow();
            job(catalogue.get());
            giveBack(std::move(catalogue));
        }
    }
    std::unique_ptr<Catalogue> catalogue;
    // A SQLite connection is opened before the first request, which would otherwise wait
    // for the schema to be read.
    try {
        catalogue = std::make_unique<Catalogue>(m_state);
    } catch (const SqlError &) {
        // Tried again, and reported, with the first request.
    }
    while (true) {
        Job job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // A failed open is tried again with each job; until one succeeds, the job is called with
        // null and has to expect it.
        if (!catalogue) {
            try {
                catalogue = std::make_unique<Catalogue>(m_state);
            } catch (const SqlError &e) {
                qWarning("lendwise-server: cannot open a read connection: %s", e.what());
            }
        }
        job(catalogue.get());
    }
}

} // namespace lendwise::service

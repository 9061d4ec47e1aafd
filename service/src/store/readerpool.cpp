#include "store/readerpool.h"

#include "store/store.h"

#include <memory>

namespace lendwise::service {

ReaderPool::ReaderPool(CatalogueState &state, int threads)
    : m_state(state)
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

void ReaderPool::run()
{
    std::unique_ptr<Catalogue> catalogue;
    // A SQLite connection is opened before the first request, which would otherwise wait
    // for the schema to be read; a PostgreSQL one only when needed, as each holds a server slot.
    if (!isStoreUri(m_state.databasePath())) {
        try {
            catalogue = std::make_unique<Catalogue>(m_state);
        } catch (const SqlError &) {
            // Tried again, and reported, with the first request.
        }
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

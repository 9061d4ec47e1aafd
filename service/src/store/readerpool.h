#pragma once

#include "store/catalogue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lendwise::service {

// Worker threads for database work, each with its own read connection (WAL lets them
// all read while an import writes). Jobs run in the order they were posted.
class ReaderPool
{
public:
    // A job gets the worker's catalogue, or null when its connection could not be opened.
    using Job = std::function<void(Catalogue *)>;

    ReaderPool(CatalogueState &state, int threads);
    ~ReaderPool(); // finishes the jobs already posted
    ReaderPool(const ReaderPool &) = delete;
    ReaderPool &operator=(const ReaderPool &) = delete;

    void post(Job job);
    int size() const { return int(m_threads.size()); }

private:
    void run();

    CatalogueState &m_state;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace lendwise::service

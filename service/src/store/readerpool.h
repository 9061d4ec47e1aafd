#pragma once

#include "store/catalogue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lendwise::service {

// Worker threads for database work. On SQLite each has its own read connection (WAL lets
// them all read while an import writes); on PostgreSQL, where every connection is a server
// process and max_connections is shared by all our processes, they share at most
// `connections` of them, opened when first needed. Jobs run in the order they were posted.
class ReaderPool
{
public:
    // A job gets a catalogue, or null when its connection could not be opened.
    using Job = std::function<void(Catalogue *)>;

    // `connections` 0: one per thread.
    ReaderPool(CatalogueState &state, int threads, int connections = 0);
    ~ReaderPool(); // finishes the jobs already posted
    ReaderPool(const ReaderPool &) = delete;
    ReaderPool &operator=(const ReaderPool &) = delete;

    void post(Job job);
    int size() const { return int(m_threads.size()); }
    // What --db-connections is when not given: a few, and more with more threads.
    static int defaultConnections(int threads) { return 4 + threads / 2; }

private:
    void run();
    // A catalogue of the shared ones, waiting while all are in use; null when none can be opened.
    std::unique_ptr<Catalogue> borrow();
    void giveBack(std::unique_ptr<Catalogue> catalogue);

    CatalogueState &m_state;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    // Shared catalogues (PostgreSQL): free ones, and how many exist.
    bool m_shared = false;
    int m_connections = 0;
    int m_opened = 0;
    std::vector<std::unique_ptr<Catalogue>> m_free;
    std::condition_variable m_returned;
    std::vector<std::thread> m_threads;
};

} // namespace lendwise::service

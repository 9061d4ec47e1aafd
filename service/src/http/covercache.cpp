/*
 * A list in order of use and a hash of iterators into it are kept in step under one lock; find and
 * insert both go through enter first, so neither meets entries of another generation.
 */
#include "http/covercache.h"

namespace lendwise::service {

void CoverCache::enter(qint64 generation)
{
    if (generation == m_generation)
        return;
    m_generation = generation;
    m_entries.clear();
    m_recent.clear();
    m_bytes = 0;
}

std::optional<CoverImage> CoverCache::find(qint64 generation, const QString &isbn13)
{
    std::lock_guard lock(m_lock);
    enter(generation);
    const auto found = m_entries.constFind(isbn13);
    if (found == m_entries.cend())
        return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator in m_entries stays valid.
    m_recent.splice(m_recent.begin(), m_recent, found.value());
    return found.value()->image;
}

void CoverCache::insert(qint64 generation, const QString &isbn13, const CoverImage &image)
{
    const qsizetype size = image.data.size() + image.mime.size();
    // One cover may not push out most of the others.
    if (size > m_budget / 8)
        return;
    std::lock_guard lock(m_lock);
    enter(generation);
    if (m_entries.contains(isbn13))
        return;
    m_recent.push_front({isbn13, image});
    m_entries.insert(isbn13, m_recent.begin());
    m_bytes += size;
    while (m_bytes > m_budget) {
        // Eviction ends before the new front entry, as that alone fits the budget; the hash entry
        // goes first because `last` refers into the node.
        const Entry &last = m_recent.back();
        m_bytes -= last.image.data.size() + last.image.mime.size();
        m_entries.remove(last.isbn13);
        m_recent.pop_back();
    }
}

qsizetype CoverCache::bytes() const
{
    std::lock_guard lock(m_lock);
    return m_bytes;
}

} // namespace lendwise::service

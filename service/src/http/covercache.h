#pragma once

#include "store/catalogue.h"

#include <QHash>
#include <QString>

#include <list>
#include <mutex>
#include <optional>

namespace lendwise::service {

// The covers answered lately, kept in memory up to a byte budget (least recently used
// go first): a popular cover is then neither read from the database nor copied again,
// as every answer shares the one buffer. All of it is dropped when an import moves the
// catalogue generation on. Usable from any thread.
class CoverCache
{
public:
    explicit CoverCache(qsizetype budgetBytes)
        : m_budget(budgetBytes)
    {
    }

    std::optional<CoverImage> find(qint64 generation, const QString &isbn13);
    void insert(qint64 generation, const QString &isbn13, const CoverImage &image);
    qsizetype bytes() const;

private:
    struct Entry
    {
        QString isbn13;
        CoverImage image;
    };
    // Caller holds m_lock.
    void enter(qint64 generation);

    const qsizetype m_budget;
    mutable std::mutex m_lock;
    qint64 m_generation = -1;
    qsizetype m_bytes = 0;
    std::list<Entry> m_recent; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_entries;
};

} // namespace lendwise::service

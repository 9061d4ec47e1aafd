/*
 * Keeps finished JSON page answers in a table of the calling thread, so that find and insert need
 * no lock. Both reach the table through pagesAt, which first empties it when it was filled for
 * another cache or generation. An answer is stored cut at its duration numbers, and find joins the
 * pieces again around the new number.
 */
#include "http/localpages.h"

#include <QHash>

#include <atomic>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

struct Key
{
    QString library, isbn, title;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &key, size_t seed)
{
    return qHashMulti(seed, key.library, key.isbn, key.title);
}

struct Entry
{
    QList<QByteArray> parts;
    std::optional<qint64> edition;
};

// One table per thread, whichever cache is calling: two caches used in turn on one thread empty
// each other's pages.
struct Pages
{
    // Matches no cache, as the constructor hands out numbers from 1.
    quint64 instance = 0;
    qint64 generation = -1;
    qsizetype bytes = 0;
    QHash<Key, Entry> byPage;
};

thread_local Pages t_pages;

// This thread's pages of `instance` at `generation`, emptied when either has changed.
Pages &pagesAt(quint64 instance, qint64 generation)
{
    Pages &pages = t_pages;
    if (pages.instance != instance || pages.generation != generation) {
        pages.byPage.clear();
        pages.bytes = 0;
        pages.instance = instance;
        pages.generation = generation;
    }
    return pages;
}

bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

LocalPageCache::LocalPageCache()
    : m_instance([] {
        static std::atomic<quint64> instances{0};
        return ++instances;
    }())
{
}

std::optional<LocalPageCache::Kept> LocalPageCache::find(qint64 generation, const QString &library, const QString &isbn,
                                                         const QString &title, qint64 durationMs) const
{
    const Pages &pages = pagesAt(m_instance, generation);
    const auto found = pages.byPage.constFind(Key{library, isbn, title});
    if (found == pages.byPage.cend())
        return std::nullopt;
    return Kept{joinWithDuration(found->parts, durationMs), found->edition};
}

void LocalPageCache::insert(qint64 generation, const QString &library, const QString &isbn, const QString &title,
                            std::optional<qint64> edition, const QByteArray &body)
{
    Pages &pages = pagesAt(m_instance, generation);
    // What the entry holds, roughly: its bytes, its key's characters and the hash's own.
    const qsizetype size = body.size() + 2 * (library.size() + isbn.size() + title.size()) + 128;
    // With a budget of 1048576 bytes, an answer counted above 262144 is not kept, so no single
    // page takes over the table.
    if (size > kBytesPerThread / 4)
        return;
    // Forgotten all at once when full, like the search answers: the pages asked most come back at once.
    if (pages.byPage.size() >= kAnswersPerThread || pages.bytes + size > kBytesPerThread) {
        pages.byPage.clear();
        pages.bytes = 0;
    }
    Key key{library, isbn, title};
    // A page already kept stays as it is, and its size is not added to the count twice.
    if (pages.byPage.contains(key))
        return;
    pages.byPage.insert(std::move(key), Entry{splitAtDurations(body), edition});
    pages.bytes += size;
}

QList<QByteArray> LocalPageCache::splitAtDurations(const QByteArray &body)
{
    // The number must follow the colon directly, as in compact JSON. {"duration_ms":12,"n":1}
    // becomes the parts {"duration_ms": and ,"n":1} and joining them with 7 gives
    // {"duration_ms":7,"n":1}.
    static const QByteArray member = "\"duration_ms\":"_ba;
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (qsizetype at = body.indexOf(member); at >= 0; at = body.indexOf(member, at)) {
        at += member.size();
        parts.append(body.sliced(from, at - from));
        while (at < body.size() && isNumberByte(body[at]))
            ++at;
        from = at;
    }
    parts.append(body.sliced(from));
    return parts;
}

QByteArray LocalPageCache::joinWithDuration(const QList<QByteArray> &parts, qint64 durationMs)
{
    if (parts.size() == 1)
        return parts.first();
    const QByteArray number = QByteArray::number(durationMs);
    // The number goes between parts, so three parts take it twice.
    qsizetype size = number.size() * (parts.size() - 1);
    for (const QByteArray &part : parts)
        size += part.size();
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += number;
        out += parts[i];
    }
    return out;
}

} // namespace lendwise::service

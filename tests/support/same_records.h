/*
 * A set of same() overloads that compares records member by member, with templates that step
 * through optionals, lists and pairs down to plain values. Most record overloads name their
 * members by hand, so a member added to such a record goes uncompared until it is added here too.
 */
#pragma once

// Whether two readers produced the very same records: every member, absent against present,
// and floating members bit for bit (so that -0.0 and 0.0 differ). Used where the fast reader
// is checked against the QJsonDocument-based one.

#include "records/records.h"
#include "server/responses.h"

#include <cstring>
#include <optional>
#include <utility>

namespace same_records {

inline bool same(double a, double b)
{
    // Two NaNs with the same bits count as the same here, though == would tell them apart.
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool same(const QString &a, const QString &b)
{
    // Equal text stored as null and as empty still reads the same to every caller.
    return a == b;
}
// The plain overloads are for exact types: a pair of int arguments would be ambiguous between
// qint64, bool and double and would not compile.
inline bool same(qint64 a, qint64 b)
{
    return a == b;
}
inline bool same(bool a, bool b)
{
    return a == b;
}

// Declared ahead of the templates because the record types live outside this namespace: a template
// body finds just the overloads declared before it, and argument-dependent lookup would not search
// here.
inline bool same(const Book &a, const Book &b);
inline bool same(const Library &a, const Library &b);
inline bool same(const Holding &a, const Holding &b);
inline bool same(const LibraryResult &a, const LibraryResult &b);
inline bool same(const JobStats &a, const JobStats &b);
inline bool same(const JobStatus &a, const JobStatus &b);
inline bool same(const SearchResult &a, const SearchResult &b);
inline bool same(const AppVersionResponse &a, const AppVersionResponse &b);
template<typename A, typename B>
bool same(const std::pair<A, B> &a, const std::pair<A, B> &b);
template<typename T>
bool same(const QList<T> &a, const QList<T> &b);

template<typename T>
bool same(const std::optional<T> &a, const std::optional<T> &b)
{
    // Absent against present 0 differs at has_value(); two absent values are the same and are not
    // dereferenced.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}
template<typename T>
bool same(const QList<T> &a, const QList<T> &b)
{
    // Equal sizes keep b[i] in range below. Order counts: the same elements in another order
    // differ.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

inline bool same(const Book &a, const Book &b)
{
    return same(a.bookId, b.bookId) && same(a.title, b.title) && same(a.subtitle, b.subtitle)
        && same(a.author, b.author) && same(a.publisher, b.publisher) && same(a.pubdate, b.pubdate)
        && same(a.isbn, b.isbn) && same(a.callno, b.callno) && same(a.intro, b.intro) && same(a.coverUrl, b.coverUrl)
        && same(a.rating, b.rating) && same(a.ratingCount, b.ratingCount);
}
// Uses the record's own operator==, so the bitwise comparison of doubles above plays no part here.
inline bool same(const Library &a, const Library &b)
{
    return a == b;
}
inline bool same(const Holding &a, const Holding &b)
{
    return same(a.callno, b.callno) && same(a.location, b.location) && same(a.status, b.status)
        && same(a.available, b.available) && same(a.retudate, b.retudate) && same(a.branch, b.branch);
}
// An availability that is absent differs from one that is present and false, as the optional
// overload decides.
inline bool same(const LibraryResult &a, const LibraryResult &b)
{
    return same(a.code, b.code) && same(a.name, b.name) && same(a.status, b.status) && same(a.available, b.available)
        && same(a.copiesTotal, b.copiesTotal) && same(a.copiesAvailable, b.copiesAvailable)
        && same(a.holdings, b.holdings) && same(a.error, b.error) && same(a.durationMs, b.durationMs)
        && same(a.source, b.source);
}
inline bool same(const JobStats &a, const JobStats &b)
{
    return a == b;
}
// Recurses through the results into their holdings, so one differing holding status makes the
// whole job differ.
inline bool same(const JobStatus &a, const JobStatus &b)
{
    return same(a.id, b.id) && same(a.status, b.status) && same(a.total, b.total) && same(a.done, b.done)
        && same(a.book, b.book) && same(a.results, b.results) && same(a.stats, b.stats);
}
inline bool same(const SearchResult &a, const SearchResult &b)
{
    return same(a.query, b.query) && same(a.books, b.books) && same(a.count, b.count) && same(a.source, b.source)
        && same(a.cacheHit, b.cacheHit) && same(a.stale, b.stale);
}
inline bool same(const AppVersionResponse &a, const AppVersionResponse &b)
{
    return same(a.version, b.version) && same(a.downloadUrl, b.downloadUrl) && same(a.notes, b.notes);
}
template<typename A, typename B>
bool same(const std::pair<A, B> &a, const std::pair<A, B> &b)
{
    return same(a.first, b.first) && same(a.second, b.second);
}

} // namespace same_records

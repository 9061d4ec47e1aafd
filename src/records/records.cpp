/*
 * Derives what is shown from the records' raw members and hashes the records for Qt containers.
 * LibraryResult::outcome() folds the status word, the flag and the copies into one
 * HoldingsOutcome, and held() switches on that instead of reading them again. Nothing is cached,
 * so a changed member shows at the next call.
 */
#include "records.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include <algorithm>

using namespace Qt::StringLiterals;

QString Holding::statusText() const
{
    // The flag wins over the library's own word: available = false with status "reserved" shows
    // 借出. An empty word counts as none and falls through to the dash.
    if (available)
        return *available ? QCoreApplication::translate("Holding", "在馆")
                          : QCoreApplication::translate("Holding", "借出");
    if (status && !status->isEmpty())
        return *status;
    return u"—"_s;
}

HoldingsOutcome LibraryResult::outcome() const
{
    if (status == u"ok"_s) {
        if (available)
            return *available ? HoldingsOutcome::Available : HoldingsOutcome::HeldNoneAvailable;
        // Absent holdings become an empty list, for which any_of is false: "ok" with neither flag
        // nor copies gives HeldStateUnknown.
        const QList<Holding> copies = holdings.value_or(QList<Holding>());
        const bool someStateKnown
            = std::any_of(copies.cbegin(), copies.cend(), [](const Holding &h) { return h.available.has_value(); });
        // Shown as "none available" until it has words of its own.
        return someStateKnown ? HoldingsOutcome::HeldNoneAvailable : HoldingsOutcome::HeldStateUnknown;
    }
    if (status == u"nobook"_s)
        return HoldingsOutcome::NotHeld;
    return HoldingsOutcome::Failed;
}

bool LibraryResult::held() const
{
    // Without a default label, compilers that warn about unhandled enumerators point here when
    // HoldingsOutcome grows.
    switch (outcome()) {
    case HoldingsOutcome::Available:
    case HoldingsOutcome::HeldNoneAvailable:
    case HoldingsOutcome::HeldStateUnknown:
        return true;
    case HoldingsOutcome::NotHeld:
    case HoldingsOutcome::Failed:
        break;
    }
    return false;
}

bool LibraryResult::failureExplained() const
{
    // An unknown word without an error text gives false, although outcome() is Failed for it.
    return status == u"error"_s || (error && !error->isEmpty());
}

QVariantList JobStatus::resultValues() const
{
    return toVariantList(results);
}

namespace {

// Absent and present hash differently, so that absent never collides with an empty value.
template<typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHash(*value, seed) ^ 0x9e3779b97f4a7c15ULL : seed;
}

} // namespace

size_t qHash(const Book &b, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, b.bookId);
    seed = combine(seed, b.title);
    seed = hashOptional(b.subtitle, seed);
    seed = combine(seed, b.author);
    seed = combine(seed, b.publisher);
    seed = combine(seed, b.pubdate);
    seed = combine(seed, b.isbn);
    seed = hashOptional(b.callno, seed);
    seed = hashOptional(b.intro, seed);
    seed = hashOptional(b.coverUrl, seed);
    seed = hashOptional(b.rating, seed);
    seed = hashOptional(b.ratingCount, seed);
    return seed;
}

// Only code and name are hashed while operator== compares every member: libraries differing
// elsewhere share a hash and are told apart by ==, and equal ones still hash alike.
size_t qHash(const Library &l, size_t seed) noexcept
{
    return qHashMulti(seed, l.code, l.name);
}

size_t qHash(const Holding &h, size_t seed) noexcept
{
    seed = hashOptional(h.callno, seed);
    seed = hashOptional(h.location, seed);
    seed = hashOptional(h.branch, seed);
    seed = hashOptional(h.status, seed);
    seed = hashOptional(h.available, seed);
    seed = hashOptional(h.retudate, seed);
    return seed;
}

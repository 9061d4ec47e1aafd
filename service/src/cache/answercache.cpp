#include "cache/answercache.h"

#include "providers/remotefields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

constexpr int kStates = int(HoldingState::Unknown) + 1;
// How often a process waiting for another's answer looks at the store.
constexpr int kAwaitMs = 50;

void logStoreFailure(const char *what, const std::exception &e)
{
    qWarning("lendwise-server: answer cache: cannot %s: %s", what, e.what());
}

} // namespace

bool isNobook(const HoldingsAnswer &answer)
{
    if (!answer.recordFound)
        return true;
    for (const RemoteCopy &c : answer.copies) {
        if (holdingStateInfo(c.state).held)
            return false;
    }
    return true;
}

AnswerCache::AnswerCache(AnswerStore &store, CacheTimes times, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_times(times)
{
}

void AnswerCache::fetch(const QString &library, const QString &edition, HoldingsProvider &provider,
                        const HoldingsQuery &query, std::function<void(CachedOutcome)> done)
{
    const QString key = library + u'\n' + edition;
    std::optional<StoredAnswer> stored;
    try {
        stored = m_store.get(library, edition);
    } catch (const std::exception &e) {
        logStoreFailure("read the store", e);
        CachedOutcome unavailable{HoldingsFailure{}, false, 0, true};
        QTimer::singleShot(0, this, [done = std::move(done), unavailable] { done(unavailable); });
        return;
    }
    // An answer stamped in the future (a clock that was wrong, a row written by hand) has
    // no age to trust: it is asked again like an expired one, never served as fresh.
    if (stored && stored->ageMs >= 0) {
        const qint64 ageMs = stored->ageMs;
        const auto answer = decode(stored->payload);
        const qint64 limitMs = stored->nobook
            ? qint64(std::chrono::milliseconds(m_times.nobook).count())
            : qint64(std::chrono::milliseconds(m_times.fresh + m_times.stale).count());
        if (answer && ageMs < limitMs) {
            const bool stale = !stored->nobook && ageMs >= qint64(std::chrono::milliseconds(m_times.fresh).count());
            if (stale && !m_pending.contains(key)) {
                // One refresh in the background, unless another process runs it; its
                // readers are none, it only stores.
                bool claimed = false;
                try {
                    claimed = m_store.claim(library, edition);
                } catch (const std::exception &e) {
                    // No refresh now; the stale answer still serves.
                    logStoreFailure("claim a refresh", e);
                }
                if (claimed) {
                    m_pending.insert(key, Pending{{}, true, {}});
                    ask(key, library, edition, provider, query);
                }
            }
            CachedOutcome hit{*answer, true, ageMs / 1000};
            QTimer::singleShot(0, this, [done = std::move(done), hit = std::move(hit)] { done(hit); });
            return;
        }
    }
    auto it = m_pending.find(key);
    if (it != m_pending.end()) {
        it->waiting.push_back(std::move(done));
        return;
    }
    m_pending.insert(key,
                     Pending{{std::move(done)}, false, stored ? std::optional(stored->fetchedAtMs) : std::nullopt});
    begin(key, library, edition, provider, query);
}

void AnswerCache::begin(const QString &key, const QString &library, const QString &edition,
                        HoldingsProvider &provider, const HoldingsQuery &query)
{
    bool claimed = false;
    try {
        claimed = m_store.claim(library, edition);
    } catch (const std::exception &e) {
        return storeFailed(key, "claim a lookup", e);
    }
    if (claimed) {
        // Another process may have stored its answer and let go of its claim between this
        // process's look at the store and its claim: then that answer is the one.
        if (deliverStored(key, library, edition)) {
            try {
                m_store.release(library, edition);
            } catch (const std::exception &e) {
                logStoreFailure("release a claim", e);
            }
            return;
        }
        m_pending[key].claimed = true;
        ask(key, library, edition, provider, query);
        return;
    }
    QTimer::singleShot(kAwaitMs, this, [this, key, library, edition, provider = &provider, query] {
        awaitOther(key, library, edition, *provider, query);
    });
}

void AnswerCache::awaitOther(const QString &key, const QString &library, const QString &edition,
                             HoldingsProvider &provider, const HoldingsQuery &query)
{
    if (!m_pending.contains(key) || deliverStored(key, library, edition))
        return;
    // Still asking, or it failed (failures are not stored) or died: then the claim is free
    // and this process asks itself.
    begin(key, library, edition, provider, query);
}

bool AnswerCache::deliverStored(const QString &key, const QString &library, const QString &edition)
{
    const auto it = m_pending.constFind(key);
    // Any answer other than the one seen before is another process's, whatever its clock says.
    std::optional<StoredAnswer> stored;
    try {
        stored = m_store.get(library, edition);
    } catch (const std::exception &e) {
        // The claim that follows finds out whether the store is there at all.
        logStoreFailure("read the store", e);
        return false;
    }
    if (!stored || stored->fetchedAtMs == it->before)
        return false;
    const auto answer = decode(stored->payload);
    if (!answer)
        return false;
    const Pending pending = m_pending.take(key);
    const CachedOutcome hit{*answer, true, std::max<qint64>(0, stored->ageMs) / 1000};
    for (const auto &done : pending.waiting)
        done(hit);
    return true;
}

void AnswerCache::ask(const QString &key, const QString &library, const QString &edition, HoldingsProvider &provider,
                      const HoldingsQuery &query)
{
    provider.lookup(query, [this, key, library, edition](HoldingsOutcome outcome) {
        // The readers get the answer whatever the store does with it; a failed refresh
        // leaves the stored answer as it was.
        try {
            if (const auto *answer = std::get_if<HoldingsAnswer>(&outcome))
                m_store.put(library, edition, isNobook(*answer), encode(*answer));
        } catch (const std::exception &e) {
            logStoreFailure("store an answer", e);
        }
        const Pending pending = m_pending.take(key);
        try {
            if (pending.claimed)
                m_store.release(library, edition);
        } catch (const std::exception &e) {
            logStoreFailure("release a claim", e);
        }
        CachedOutcome result{outcome, false, 0};
        // A busy system: an older answer, marked with its age, says more than "busy".
        if (const auto *f = std::get_if<HoldingsFailure>(&outcome); f && f->kind == FailureKind::Busy) {
            try {
                if (const auto stored = m_store.get(library, edition)) {
                    if (const auto answer = decode(stored->payload))
                        result = {*answer, true, std::max<qint64>(0, stored->ageMs) / 1000};
                }
            } catch (const std::exception &e) {
                logStoreFailure("read an older answer", e);
            }
        }
        for (const auto &done : pending.waiting)
            done(result);
    });
}

void AnswerCache::storeFailed(const QString &key, const char *what, const std::exception &e)
{
    logStoreFailure(what, e);
    const Pending pending = m_pending.take(key);
    QTimer::singleShot(0, this, [waiting = pending.waiting] {
        const CachedOutcome unavailable{HoldingsFailure{}, false, 0, true};
        for (const auto &done : waiting)
            done(unavailable);
    });
}

QByteArray AnswerCache::encode(const HoldingsAnswer &answer)
{
    QJsonArray copies;
    for (const RemoteCopy &c : answer.copies) {
        copies.append(QJsonObject{{u"state"_s, int(c.state)},
                                  {u"status"_s, c.statusText},
                                  {u"callno"_s, c.callno},
                                  {u"location"_s, c.location},
                                  {u"due"_s, c.dueDate},
                                  {u"barcode"_s, c.barcode},
                                  {u"branch"_s, c.branch}});
    }
    QJsonObject o{{u"found"_s, answer.recordFound}, {u"copies"_s, copies}};
    if (answer.moreHeld > 0) {
        o.insert(u"more_held"_s, answer.moreHeld);
        o.insert(u"more_available"_s, answer.moreAvailable);
    }
    if (answer.book) {
        const MarcBibliographic &b = *answer.book;
        o.insert(u"book"_s,
                 QJsonObject{{u"isbns"_s, QJsonArray::fromStringList(b.isbns)},
                             {u"title"_s, b.title},
                             {u"subtitle"_s, b.subtitle},
                             {u"author"_s, b.author},
                             {u"publisher"_s, b.publisher},
                             {u"year"_s, b.year},
                             {u"callno"_s, b.callno}});
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<HoldingsAnswer> AnswerCache::decode(const QByteArray &payload)
{
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    HoldingsAnswer a;
    a.recordFound = o.value(u"found"_s).toBool();
    for (const QJsonValue v : o.value(u"copies"_s).toArray()) {
        const QJsonObject c = v.toObject();
        const int state = c.value(u"state"_s).toInt(-1);
        if (state < 0 || state >= kStates)
            return std::nullopt;
        a.copies.append({HoldingState(state), c.value(u"status"_s).toString(), c.value(u"callno"_s).toString(),
                         c.value(u"location"_s).toString(), c.value(u"due"_s).toString(),
                         c.value(u"barcode"_s).toString(), c.value(u"branch"_s).toString()});
    }
    if (o.contains(u"book"_s)) {
        const QJsonObject b = o.value(u"book"_s).toObject();
        MarcBibliographic facts;
        for (const QJsonValue v : b.value(u"isbns"_s).toArray())
            facts.isbns.append(v.toString());
        facts.title = b.value(u"title"_s).toString();
        facts.subtitle = b.value(u"subtitle"_s).toString();
        facts.author = b.value(u"author"_s).toString();
        facts.publisher = b.value(u"publisher"_s).toString();
        facts.year = b.value(u"year"_s).toString();
        facts.callno = b.value(u"callno"_s).toString();
        a.book = facts;
    }
    a.moreHeld = std::max<qint64>(0, o.value(u"more_held"_s).toInteger());
    a.moreAvailable = std::clamp<qint64>(o.value(u"more_available"_s).toInteger(), 0, a.moreHeld);
    // Rows written before today's checks, or by anyone else, are held to them too.
    remote::cleanAnswer(a);
    return a;
}

} // namespace lendwise::service

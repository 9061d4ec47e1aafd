/*
 * Looks up a book on a Z39.50 or SRU target through YAZ's ZOOM interface and turns the reply into
 * a holdings answer or a classified failure. lookup() refuses or builds a job, dispatch() starts
 * or queues it, run() sends the search, answered() hands decoding to a worker, read() may search
 * again by title, and complete() reports the outcome and drains the queue. A job keeps its session
 * and any slot it took through repeat searches. Libraries sharing a target also share its queue
 * and its pause after repeated failures.
 */
#include "providers/zoomprovider.h"

#include "providers/remotefields.h"
#include "store/upstreamslots.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <yaz/zoom.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

constexpr qsizetype kLargeAnswerBytes = 1024 * 1024;

// Query terms are quoted; a quote or backslash inside one could end the quoting early.
QByteArray term(const QString &text)
{
    QString t = text.simplified();
    t.remove(u'"');
    t.remove(u'\\');
    return '"' + t.toUtf8() + '"';
}

// Sorts an error by its diagnostic set and number. The kind matters beyond the message: complete()
// counts a failure towards a pause unless it is Database, Syntax or Config.
HoldingsFailure failureOf(const ZoomResult &r)
{
    HoldingsFailure f;
    f.detail = r.diagset + u' ' + QString::number(r.error) + u' ' + r.errorText
        + (r.addinfo.isEmpty() ? QString() : u" ("_s + r.addinfo + u')');
    const bool bib1 = r.diagset.compare(u"Bib-1"_s, Qt::CaseInsensitive) == 0;
    const bool srw = r.diagset.startsWith(u"info:srw"_s);
    // ZOOM's own codes start at 10000, clear of the Bib-1 and SRW numbers, so they are tested
    // without looking at the set.
    switch (r.error) {
    case ZOOM_ERROR_CONNECT:
    case ZOOM_ERROR_CONNECTION_LOST:
        f.kind = FailureKind::Connect;
        return f;
    case ZOOM_ERROR_TIMEOUT:
        f.kind = FailureKind::Timeout;
        return f;
    case ZOOM_ERROR_DECODE:
        f.kind = FailureKind::Record;
        return f;
    default:
        break;
    }
    // A number counts only together with its set: 66 is Syntax only from SRW, 404 is Database only
    // from HTTP.
    const bool http = r.diagset.compare(u"HTTP"_s, Qt::CaseInsensitive) == 0;
    // An SRU database is a path on the web server: a missing one is a 404.
    if ((bib1 && (r.error == 109 || r.error == 235)) || (srw && r.error == 235) || (http && r.error == 404))
        f.kind = FailureKind::Database;
    else if ((bib1 && (r.error == 238 || r.error == 239 || r.error == 25 || r.error == 227))
             || (srw && (r.error == 66 || r.error == 67)))
        f.kind = FailureKind::Syntax;
    else
        f.kind = FailureKind::Search;
    return f;
}

} // namespace

HoldingsOutcome holdingsFromZoom(const ZoomResult &result, const HoldingsQuery &query, HoldingsMapping mapping,
                                 const QString &branch)
{
    if (result.error)
        return failureOf(result);
    // These three lists grow together. If result 0 is unreadable and 1 and 2 are fine, sourceIndex
    // is [1, 2], and a choice of 0 leads back to result 1.
    QList<MarcBibliographic> facts;
    QList<MarcRecord> records;
    QList<qsizetype> sourceIndex;
    const ZoomRecord *firstFailure = nullptr;
    for (qsizetype i = 0; i < result.records.size(); ++i) {
        const ZoomRecord &r = result.records[i];
        if (r.error) {
            if (!firstFailure)
                firstFailure = &r;
            continue;
        }
        const auto parsed = readMarcXml(r.xml);
        // A record without a single field is some other XML (an index view, a stylesheet's
        // output), not a bibliographic record: unreadable, not "not held".
        if (!parsed || parsed->isEmpty() || parsed->first().fields.isEmpty()) {
            if (!firstFailure)
                firstFailure = &r;
            continue;
        }
        records.append(parsed->first());
        facts.append(bibliographicFacts(parsed->first()));
        sourceIndex.append(i);
    }
    if (records.isEmpty() && result.hits > 0) {
        // Hits but not one readable record: that is the target failing, not "not held".
        HoldingsFailure f;
        f.kind = FailureKind::Record;
        if (firstFailure && firstFailure->error) {
            // The record's own diagnostic is classed as a Bib-1 search error would be. 238 thus
            // becomes Syntax, a setting to mend, while a number failureOf() has no case for comes
            // back as Search and is turned into Record.
            ZoomResult asSearch;
            asSearch.error = firstFailure->error;
            asSearch.diagset = u"Bib-1"_s;
            asSearch.errorText = firstFailure->errorText;
            f = failureOf(asSearch);
            if (f.kind == FailureKind::Search)
                f.kind = FailureKind::Record;
        }
        f.detail = firstFailure ? QString::number(firstFailure->error) + u' ' + firstFailure->errorText
                                : u"no record came with the answer"_s;
        return f;
    }
    HoldingsAnswer answer;
    const auto chosen = chooseRecord(facts, query);
    if (!chosen)
        return answer;
    const ZoomRecord &raw = result.records[sourceIndex[*chosen]];
    answer.recordFound = true;
    answer.book = facts[*chosen];
    answer.rawRecord = raw.render.isEmpty() ? raw.xml : raw.render;
    answer.copies = mapping == HoldingsMapping::Opac ? copiesFromOpacXml(raw.xml, branch)
                                                     : copiesFromMarc(records[*chosen], mapping, branch);
    remote::cleanAnswer(answer);
    return answer;
}

ZoomProvider::ZoomProvider(HoldingsSource source, std::optional<Credentials> credentials, ProviderTiming timing,
                           QObject *parent)
    : QObject(parent)
    , m_credentials(std::move(credentials))
    , m_source(std::move(source))
    , m_timing(timing)
{
    m_slotRetry.setSingleShot(true);
    connect(&m_slotRetry, &QTimer::timeout, this, &ZoomProvider::drainQueue);
}

ZoomProvider::~ZoomProvider() = default;

void ZoomProvider::lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done)
{
    lookup(query, m_source.mapping, m_source.branch, std::move(done));
}

void ZoomProvider::lookup(const HoldingsQuery &query, HoldingsMapping mapping, const QString &branch,
                          std::function<void(HoldingsOutcome)> done)
{
    // Reports on a later turn of the event loop, so done never runs inside lookup() itself; if the
    // provider is destroyed before that, done is not called.
    auto refuse = [this, &done](FailureKind kind) {
        QTimer::singleShot(0, this, [done = std::move(done), kind] {
            HoldingsFailure f;
            f.kind = kind;
            done(f);
        });
    };
    if (!m_pausedUntil.hasExpired())
        return refuse(FailureKind::Paused);
    if (qsizetype(m_queue.size()) >= kMaxQueued)
        return refuse(FailureKind::Busy);
    Job job{query, std::move(done), mapping, branch};
    // Without a usable ISBN the title is searched at once, and read() then makes no second search.
    job.byTitle = isbnForms(query.isbn).isEmpty();
    // Waiting longer than the two searches of a lookup would take is worse than "busy".
    job.waitUntil.setRemainingTime(2 * std::max(1000, m_source.timeoutMs));
    dispatch(std::move(job));
}

// Returns the first idle session, or creates another while there are fewer than kMaxInFlight.
// Nothing is reserved: the caller has to start a search on it before asking again, or it may get
// the same one.
ZoomSession *ZoomProvider::freeSession()
{
    for (const auto &s : m_sessions) {
        if (idle(s.get()))
            return s.get();
    }
    if (m_sessions.size() >= size_t(kMaxInFlight))
        return nullptr;
    ZoomTarget target = zoomTarget();
    // Added here because the zoomTarget() overrides fill in only the source settings.
    if (m_credentials) {
        target.user = m_credentials->user;
        target.password = m_credentials->password;
    }
    m_sessions.push_back(std::make_unique<ZoomSession>(target, this));
    return m_sessions.back().get();
}

// False only when the shared store has no slot left. With no store, or when taking a slot throws,
// the lookup goes ahead and job.slot stays as it was.
bool ZoomProvider::takeSlot(Job &job)
{
    if (!m_slots)
        return true;
    try {
        const std::optional<int> slot = m_slots->take(zoomTarget().address, kMaxInFlight);
        if (!slot)
            return false;
        job.slot = *slot;
    } catch (const std::exception &e) {
        // Without the store the limit is this process's own, which still holds.
        qWarning("lendwise-server: cannot take a slot of %s: %s", qPrintable(zoomTarget().address), e.what());
    }
    return true;
}

void ZoomProvider::releaseSlot(Job &job)
{
    if (!m_slots || job.slot < 0)
        return;
    try {
        // job.slot becomes -1 before the call, so a slot is not given back twice even when
        // release() throws.
        m_slots->release(zoomTarget().address, std::exchange(job.slot, -1));
    } catch (const std::exception &e) {
        qWarning("lendwise-server: cannot give back a slot of %s: %s", qPrintable(zoomTarget().address), e.what());
    }
}

void ZoomProvider::dispatch(Job job)
{
    // Those already waiting go first.
    if (m_queue.empty()) {
        if (ZoomSession *session = freeSession()) {
            if (takeSlot(job))
                return run(session, std::move(job));
            // The slots may be held by other processes, and no lookup finishing here would tell of
            // their release, so a timer tries the queue again.
            m_slotRetry.start(m_timing.slotRetry);
        }
    }
    m_queue.push_back(std::move(job));
}

void ZoomProvider::drainQueue()
{
    while (!m_queue.empty()) {
        Job &next = m_queue.front();
        // The deadline is twice the source's timeout, counted as at least 1000 ms: 5000 gives 10
        // seconds, 300 gives 2.
        if (next.waitUntil.hasExpired()) {
            // Taken out of the queue before done runs, since done may call lookup() and add to the
            // same queue.
            Job late = std::move(next);
            m_queue.pop_front();
            HoldingsFailure f;
            f.kind = FailureKind::Busy;
            f.detail = u"every slot of the target stayed taken until the lookup's deadline"_s;
            late.done(f);
            continue;
        }
        ZoomSession *session = freeSession();
        if (!session)
            return; // the next lookup to finish drains on
        if (!takeSlot(next)) {
            m_slotRetry.start(m_timing.slotRetry);
            return;
        }
        Job job = std::move(next);
        m_queue.pop_front();
        run(session, std::move(job));
    }
}

void ZoomProvider::run(ZoomSession *session, Job job)
{
    const QByteArray query
        = job.byTitle ? titleQuery(job.query.title, job.query.author) : isbnQuery(isbnForms(job.query.isbn));
    auto shared = std::make_shared<Job>(std::move(job));
    session->search(query,
                    [this, session, shared](ZoomResult result) { answered(session, std::move(*shared), result); });
}

void ZoomProvider::answered(ZoomSession *session, Job job, const ZoomResult &result)
{
    const bool unreachable = result.error == ZOOM_ERROR_CONNECT || result.error == ZOOM_ERROR_CONNECTION_LOST;
    // retried stays set for the rest of the lookup, so a title search that follows gets no fresh
    // try of its own.
    if (unreachable && result.reused && !job.retried) {
        // A kept connection the target has closed meanwhile: one fresh try.
        job.retried = true;
        return run(session, std::move(job));
    }
    // Decoding and reading the records runs on a worker: a large answer must not hold up
    // the event loop that answers every other reader. The session waits for it.
    m_reading.insert(session);
    auto *watcher = new QFutureWatcher<HoldingsOutcome>(this);
    auto shared = std::make_shared<Job>(std::move(job));
    // Connected before setFuture(), so that the end of a quick worker is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, session, shared] {
        watcher->deleteLater();
        m_reading.remove(session);
        read(session, std::move(*shared), watcher->result());
    });
    // The worker uses its own copies and no member of the provider, which stays with the event
    // loop's thread.
    watcher->setFuture(QtConcurrent::run(
        [result, query = shared->query, mapping = shared->mapping, branch = shared->branch] {
            ZoomResult decoded = result;
            decodeRecords(decoded);
            qsizetype bytes = 0;
            for (const ZoomRecord &r : decoded.records)
                bytes += r.xml.size();
            HoldingsOutcome outcome = holdingsFromZoom(decoded, query, mapping, branch);
            // Released before the trim, so that these pages can be given back too.
            decoded = {};
#ifdef __GLIBC__
            // A large answer leaves its worker's heap arena full of freed pages, which glibc
            // would otherwise keep: give them back.
            if (bytes > kLargeAnswerBytes)
                malloc_trim(0);
#endif
            return outcome;
        }));
}

// An ISBN search that found no record is followed by one title search, if the query has a title.
// Failures do not take this path, and byTitle, once set, prevents a further round.
void ZoomProvider::read(ZoomSession *session, Job job, HoldingsOutcome outcome)
{
    if (const auto *answer = std::get_if<HoldingsAnswer>(&outcome);
        answer && !answer->recordFound && !job.byTitle && !job.query.title.trimmed().isEmpty()) {
        job.byTitle = true;
        return run(session, std::move(job));
    }
    complete(session, job, std::move(outcome));
}

void ZoomProvider::complete(ZoomSession *session, Job &job, HoldingsOutcome outcome)
{
    const auto *failure = std::get_if<HoldingsFailure>(&outcome);
    // A wrong database or record syntax is a setting to mend, not a target that is down.
    const bool setting = failure
        && (failure->kind == FailureKind::Database || failure->kind == FailureKind::Syntax
            || failure->kind == FailureKind::Config);
    // A setting failure neither adds to the run of failures nor ends it; only an answer resets the
    // count, even one that found no record.
    if (failure && !setting) {
        if (++m_failuresInRow >= kFailuresBeforePause) {
            // Set before the waiting callbacks run, so that one calling lookup() again is refused
            // rather than queued.
            m_pausedUntil.setRemainingTime(m_timing.pause);
            m_failuresInRow = 0;
            // Those waiting would only fail the same way.
            std::deque<Job> waiting;
            // The swap empties m_queue first, so a callback that reaches the queue cannot disturb
            // the loop below.
            waiting.swap(m_queue);
            for (Job &w : waiting) {
                HoldingsFailure f;
                f.kind = FailureKind::Paused;
                w.done(f);
            }
        }
    } else if (!failure) {
        m_failuresInRow = 0;
    }
    // Given back before done and drainQueue(), since the next job may need this very slot.
    releaseSlot(job);
    job.done(std::move(outcome));
    Q_UNUSED(session);
    drainQueue();
}

// The shared pointer keeps the target alive; the registry itself holds only a weak one.
LibraryOnTarget::LibraryOnTarget(std::shared_ptr<ZoomProvider> target, HoldingsMapping mapping, QString branch)
    : m_target(std::move(target))
    , m_mapping(mapping)
    , m_branch(std::move(branch))
{
}

void LibraryOnTarget::lookup(const HoldingsQuery &query, std::function<void(HoldingsOutcome)> done)
{
    m_target->lookup(query, m_mapping, m_branch, std::move(done));
}

// Prefix notation needs one @or fewer than there are terms. Forms A and B give @or @attr 1=7 "A"
// @attr 1=7 "B"; a single form has no @or.
QByteArray Z3950Provider::isbnQuery(const QStringList &forms) const
{
    QByteArray q;
    for (qsizetype i = 1; i < forms.size(); ++i)
        q += "@or ";
    for (const QString &f : forms)
        q += "@attr 1=7 " + term(f) + ' ';
    return q.trimmed();
}

// Title T and author A give @and @attr 1=4 @attr 4=1 "T" @attr 1=1003 "A"; a blank author leaves
// just the title part.
QByteArray Z3950Provider::titleQuery(const QString &title, const QString &author) const
{
    const QByteArray byTitle = "@attr 1=4 @attr 4=1 " + term(title);
    if (author.trimmed().isEmpty())
        return byTitle;
    return "@and " + byTitle + " @attr 1=1003 " + term(author);
}

ZoomTarget Z3950Provider::zoomTarget() const
{
    ZoomTarget t;
    const HoldingsSource &s = source();
    t.address = s.target();
    t.syntax = s.syntax.toUtf8();
    t.elementSet = s.elementSet.toUtf8();
    t.queryCharset = s.queryCharset.toUtf8();
    t.recordCharset = s.recordCharset.toUtf8();
    t.timeoutMs = s.timeoutMs;
    return t;
}

// With the index isbn and forms A and B this gives isbn="A" or isbn="B". The list is not empty
// when run() calls this, as lookup() chooses the title search for a query without forms.
QByteArray SruProvider::isbnQuery(const QStringList &forms) const
{
    QByteArrayList parts;
    for (const QString &f : forms)
        parts.append(source().isbnIndex.toUtf8() + '=' + term(f));
    return parts.join(" or ");
}

QByteArray SruProvider::titleQuery(const QString &title, const QString &author) const
{
    QByteArray q = source().titleIndex.toUtf8() + '=' + term(title);
    // An author is dropped when the source names no author index, which widens the search to the
    // title alone.
    if (!author.trimmed().isEmpty() && !source().authorIndex.isEmpty())
        q += " and " + source().authorIndex.toUtf8() + '=' + term(author);
    return q;
}

ZoomTarget SruProvider::zoomTarget() const
{
    ZoomTarget t;
    const HoldingsSource &s = source();
    t.address = s.target();
    t.sru = true;
    t.sruVersion = s.sruVersion;
    // The record schema travels in the field that carries the record syntax for Z39.50.
    t.syntax = s.recordSchema.toUtf8();
    t.recordCharset = s.recordCharset.toUtf8();
    t.timeoutMs = s.timeoutMs;
    return t;
}

} // namespace lendwise::service

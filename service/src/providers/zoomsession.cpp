#include "providers/zoomsession.h"

#include "providers/remotefields.h"

#include <QSocketNotifier>

#include <yaz/zoom.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Fetches a record in one output form. The charset option names source and target, so a charset of
// marc-8 and type xml ask for "xml; charset=marc-8,utf-8". A record that cannot be rendered gives
// an empty array.
QByteArray recordText(ZOOM_record record, const char *type, const QByteArray &charset)
{
    QByteArray wanted(type);
    if (!charset.isEmpty())
        wanted += "; charset=" + charset + ",utf-8";
    int length = 0;
    // The buffer belongs to the result set and is reused by the next call: copy it now.
    const char *text = ZOOM_record_get(record, wanted.constData(), &length);
    return text && length > 0 ? QByteArray(text, length) : QByteArray();
}

// ZOOM may leave a message pointer null; that becomes an empty string.
QString fromZoom(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

void decodeRecords(ZoomResult &result)
{
    for (ZoomRecord &r : result.records) {
        if (!r.received)
            continue;
        r.xml = recordText(r.received.get(), "xml", result.recordCharset);
        r.render = recordText(r.received.get(), "render", result.recordCharset);
        r.received.reset();
    }
}

ZoomSession::ZoomSession(ZoomTarget target, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ZoomSession::expire);
}

ZoomSession::~ZoomSession()
{
    close();
}

void ZoomSession::open()
{
    ZOOM_options o = ZOOM_options_create();
    ZOOM_options_set(o, "async", "1");
    // Our own deadline ends a search; ZOOM's idle time-out only has to be no shorter.
    ZOOM_options_set_int(o, "timeout", std::max(1, (m_target.timeoutMs + 999) / 1000 + 1));
    // Records come with the search answer (piggyback) or the SRU response: one round trip.
    ZOOM_options_set_int(o, "count", m_target.maxRecords);
    // Told to the target at init: no record larger than we would read, and no answer
    // larger than a page of them. A target that ignores it is refused record by record.
    ZOOM_options_set_int(o, "maximumRecordSize", int(remote::kMaxRecordBytes));
    ZOOM_options_set_int(o, "preferredMessageSize", int(remote::kMaxRecordBytes) * std::max(1, m_target.maxRecords));
    if (m_target.sru) {
        ZOOM_options_set(o, "sru", "get");
        ZOOM_options_set(o, "sru_version", m_target.sruVersion.toUtf8().constData());
        ZOOM_options_set(o, "schema", m_target.syntax.constData());
    } else {
        ZOOM_options_set(o, "preferredRecordSyntax", m_target.syntax.constData());
        if (!m_target.queryCharset.isEmpty())
            ZOOM_options_set(o, "rpnCharset", m_target.queryCharset.constData());
    }
    if (!m_target.elementSet.isEmpty())
        ZOOM_options_set(o, "elementSetName", m_target.elementSet.constData());
    if (!m_target.user.isEmpty()) {
        ZOOM_options_set(o, "user", m_target.user.toUtf8().constData());
        ZOOM_options_set(o, "password", m_target.password.toUtf8().constData());
    }
    m_connection = ZOOM_connection_create(o);
    ZOOM_options_destroy(o); // the connection holds its own reference
    ZOOM_connection_connect(m_connection, m_target.address.toUtf8().constData(), 0); // only queued
    m_used = false;
}

// Can be called in any state, also twice. The next search opens a new connection.
void ZoomSession::close()
{
    // The notifiers must go before the connection closes its descriptor, or they would watch a
    // closed or recycled one.
    arm(-1, 0);
    if (m_resultset) {
        ZOOM_resultset_destroy(m_resultset);
        m_resultset = nullptr;
    }
    if (m_connection) {
        ZOOM_connection_destroy(m_connection);
        m_connection = nullptr;
    }
}

void ZoomSession::search(const QByteArray &query, std::function<void(ZoomResult)> done)
{
    Q_ASSERT(!m_done);
    m_done = std::move(done);
    // Must be read before open(), which would make a new connection look like a kept one.
    m_reused = m_connection && m_used;
    if (!m_connection)
        open();
    ZOOM_query q = ZOOM_query_create();
    const int bad = m_target.sru ? ZOOM_query_cql(q, query.constData()) : ZOOM_query_prefix(q, query.constData());
    // The query text did not parse, so nothing is sent. The caller still hears of it through
    // finish(), from the event loop.
    if (bad) {
        ZOOM_query_destroy(q);
        ZoomResult r;
        r.error = ZOOM_ERROR_INVALID_QUERY;
        r.errorText = u"invalid query"_s;
        finish(r);
        return;
    }
    m_resultset = ZOOM_connection_search(m_connection, q); // only queued
    // The result set keeps its own reference to the query.
    ZOOM_query_destroy(q);
    m_deadline.start(m_target.timeoutMs);
    QTimer::singleShot(0, this, [this] { pump(); });
}

void ZoomSession::pump()
{
    if (!m_done || !m_connection)
        return;
    while (ZOOM_connection_process(m_connection)) {
        if (ZOOM_connection_last_event(m_connection) != ZOOM_EVENT_END)
            continue;
        ZoomResult result;
        result.recordCharset = m_target.recordCharset;
        const char *message = nullptr, *addinfo = nullptr, *diagset = nullptr;
        result.error = ZOOM_connection_error_x(m_connection, &message, &addinfo, &diagset);
        if (result.error) {
            result.errorText = fromZoom(message);
            result.addinfo = fromZoom(addinfo);
            result.diagset = fromZoom(diagset);
        } else {
            result.hits = qint64(ZOOM_resultset_size(m_resultset));
            const size_t n = std::min<size_t>(size_t(result.hits), size_t(m_target.maxRecords));
            for (size_t i = 0; i < n; ++i) {
                // _immediate never waits: a record that did not come with the answer is left out.
                ZOOM_record record = ZOOM_resultset_record_immediate(m_resultset, i);
                if (!record)
                    continue;
                ZoomRecord r;
                const char *recordMessage = nullptr, *recordAddinfo = nullptr;
                r.error = ZOOM_record_error(record, &recordMessage, &recordAddinfo, nullptr);
                if (r.error) {
                    r.errorText = fromZoom(recordMessage) + u' ' + fromZoom(recordAddinfo);
                } else if (int rawLength = 0; ZOOM_record_get(record, "raw", &rawLength),
                           remote::recordTooLarge(rawLength)) {
                    // Refused before it is decoded: a record this large is not a book's.
                    r.error = kRecordTooLarge;
                    r.errorText = u"a record of "_s + QString::number(rawLength) + u" bytes, over the limit of "_s
                        + QString::number(remote::kMaxRecordBytes);
                } else {
                    // The result set reuses its records; the clone is the worker's own.
                    r.received = std::shared_ptr<ZOOM_record_p>(ZOOM_record_clone(record), ZOOM_record_destroy);
                }
                result.records.append(r);
            }
        }
        finish(result);
        return;
    }
    arm(ZOOM_connection_get_socket(m_connection), ZOOM_connection_get_mask(m_connection));
}

void ZoomSession::arm(int fd, int mask)
{
    // The descriptor changes (the resolver's pipe becomes the socket, reconnects): a
    // notifier is for one descriptor, and we may be inside its activated() right now.
    if (fd != m_fd) {
        for (auto *n : {&m_read, &m_write}) {
            if (*n) {
                (*n)->setEnabled(false);
                n->release()->deleteLater();
            }
        }
        m_fd = fd;
    }
    // A negative descriptor only removes the old notifiers, which is what close() asks for.
    if (fd < 0)
        return;
    // Notifiers are made on first need and then only switched on or off while the descriptor stays
    // the same.
    auto ensure = [this](std::unique_ptr<QSocketNotifier> &n, QSocketNotifier::Type type, int event, bool on) {
        if (!n) {
            n = std::make_unique<QSocketNotifier>(m_fd, type);
            connect(n.get(), &QSocketNotifier::activated, this, [this, event] {
                // If both directions are ready at once, the first may have ended the search and
                // closed the connection.
                if (!m_connection)
                    return;
                ZOOM_connection_fire_event_socket(m_connection, event);
                pump();
            });
        }
        n->setEnabled(on);
    };
    // Errors and hang-ups wake the read or write notifier; Qt's Exception type is POLLPRI.
    ensure(m_read, QSocketNotifier::Read, ZOOM_SELECT_READ, mask & ZOOM_SELECT_READ);
    ensure(m_write, QSocketNotifier::Write, ZOOM_SELECT_WRITE, mask & ZOOM_SELECT_WRITE);
}

void ZoomSession::expire()
{
    if (!m_done)
        return;
    ZoomResult r;
    // finish() drops the connection on this code, so a late reply cannot be taken for the answer
    // to the next search.
    r.error = ZOOM_ERROR_TIMEOUT;
    r.errorText = u"Timeout"_s;
    r.addinfo = QString::number(m_target.timeoutMs) + u" ms"_s;
    finish(r);
}

// The single way out of a search. The result set is released first, since the connection may be
// closed right after.
void ZoomSession::finish(ZoomResult result)
{
    m_deadline.stop();
    if (m_resultset) {
        ZOOM_resultset_destroy(m_resultset);
        m_resultset = nullptr;
    }
    result.reused = m_reused;
    // Other errors, such as a target's refusal of a query, leave the connection usable and it is
    // kept.
    const bool broken = result.error == ZOOM_ERROR_CONNECT || result.error == ZOOM_ERROR_CONNECTION_LOST
        || result.error == ZOOM_ERROR_TIMEOUT || result.error == ZOOM_ERROR_DECODE;
    if (broken) {
        // The connection's state is unknown now: start afresh next time.
        close();
    } else {
        m_used = true;
        // Both notifiers are off while idle, so a target hanging up goes unnoticed until the next
        // search. The reused flag tells the provider that such a failure deserves another try.
        arm(ZOOM_connection_get_socket(m_connection), 0);
    }
    auto done = std::move(m_done);
    // A moved-from std::function has no guaranteed state; the explicit null is what makes busy()
    // false.
    m_done = nullptr;
    // With this as context, the callback is dropped if the session is destroyed before it runs.
    QTimer::singleShot(0, this, [done = std::move(done), result = std::move(result)] { done(result); });
}

} // namespace lendwise::service

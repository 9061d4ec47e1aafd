/*
 * Runs the server side of one HTTP/2 connection on top of nghttp2, without touching a socket.
 * Bytes given to receive() fire callbacks that gather each request in its entry of m_streams;
 * complete() then checks it and passes it to the m_request handler, or refuses it. An answer comes
 * back through respond(), by stream id, at once or later. Submitting merely queues frames, so
 * pending() has to be drained after receiving, answering, goAway() or resetStalled() for the peer
 * to see anything.
 */
#include "http/http2.h"

#include <QUrl>

#include <nghttp2/nghttp2.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace lendwise::service {

// One request and its answer, from the opening HEADERS frame until nghttp2 closes the stream. The
// answer buffer lives here because nghttp2 reads it piecemeal long after respond() has returned.
struct Http2Session::Stream
{
    HttpRequest request;
    // The session's m_now when the head began. It is not renewed by later frames, so a body that
    // trickles in does not put off the timeout.
    qint64 started = 0;
    qsizetype headBytes = 0;
    int refusal = 0; // the status to answer instead of handling the request, once it has ended
    bool ended = false; // the request is complete (or refused)
    bool answered = false;
    bool headOnly = false;
    bool resetAfterAnswer = false; // refused before the peer finished sending
    QByteArray answer;
    qsizetype sent = 0;
};

// The hooks nghttp2 calls while it parses input or serialises output. Refusals are recorded on the
// stream and the hook still returns 0, since an error code from it would fail the whole connection
// and its other requests.
struct Http2Callbacks
{
    static Http2Session &self(void *user) { return *static_cast<Http2Session *>(user); }

    static Http2Session::Stream *stream(Http2Session &s, qint32 id)
    {
        const auto found = s.m_streams.constFind(id);
        return found == s.m_streams.cend() ? nullptr : found->get();
    }

    static int beginHeaders(nghttp2_session *, const nghttp2_frame *frame, void *user)
    {
        Http2Session &s = self(user);
        // Trailers arrive as HEADERS too, under another category. Letting them through would
        // replace the entry and lose the request gathered so far.
        if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST)
            return 0;
        auto stream = std::make_shared<Http2Session::Stream>();
        stream->started = s.m_now;
        s.m_streams.insert(frame->hd.stream_id, std::move(stream));
        return 0;
    }

    static int header(nghttp2_session *, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength,
                      const uint8_t *value, size_t valueLength, uint8_t, void *user)
    {
        Http2Session &s = self(user);
        Http2Session::Stream *st = stream(s, frame->hd.stream_id);
        if (!st || st->ended)
            return 0;
        // As HPACK counts a header list: each field's name and value and 32 more.
        st->headBytes += qsizetype(nameLength + valueLength + 32);
        // A field ":method" with "GET" adds 7 + 3 + 32 = 42. This is tested ahead of the
        // earlier-refusal check, so a head that grows too large turns a recorded 413 into 431.
        if (st->headBytes > RequestParser::kMaxHeadBytes) {
            st->refusal = 431;
            return 0;
        }
        if (st->refusal)
            return 0;
        const QByteArray n(reinterpret_cast<const char *>(name), qsizetype(nameLength));
        const QByteArray v(reinterpret_cast<const char *>(value), qsizetype(valueLength));
        HttpRequest &r = st->request;
        if (n == ":method") {
            r.method = v;
        } else if (n == ":path") {
            r.target = v;
        } else if (n.startsWith(':')) {
            // :scheme and :authority say nothing we route by.
        } else {
            if (n == "content-length") {
                bool ok = false;
                // Refuses on the announced length, before a body is read. With a limit of 65536,
                // "65536" passes and "65537" gives 413; a value that does not parse is not refused
                // here.
                if (v.toLongLong(&ok) > s.m_maxBody && ok)
                    st->refusal = 413;
            }
            r.headers.append({n, v});
        }
        return 0;
    }

    static int dataChunk(nghttp2_session *, uint8_t, int32_t id, const uint8_t *data, size_t length, void *user)
    {
        Http2Session &s = self(user);
        Http2Session::Stream *st = stream(s, id);
        if (!st || st->ended || st->refusal)
            return 0;
        // The sum is tested before appending, so the buffer never exceeds the limit: 65000 bytes
        // held and 600 arriving make 65600, over 65536. What was held is dropped, later chunks are
        // discarded, and the 413 goes out when the request ends.
        if (st->request.body.size() + qsizetype(length) > s.m_maxBody) {
            st->refusal = 413;
            st->request.body.clear();
            return 0;
        }
        st->request.body.append(reinterpret_cast<const char *>(data), qsizetype(length));
        return 0;
    }

    static int frameReceived(nghttp2_session *, const nghttp2_frame *frame, void *user)
    {
        Http2Session &s = self(user);
        // The type has to be checked as well: bit 0x1 means END_STREAM on HEADERS and DATA but ACK
        // on SETTINGS and PING.
        const bool endsRequest = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA)
            && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
        Http2Session::Stream *st = stream(s, frame->hd.stream_id);
        if (!st || st->ended)
            return 0;
        // A refusal known from the head goes out at once, without waiting for a body.
        if (endsRequest || (frame->hd.type == NGHTTP2_HEADERS && st->refusal)) {
            if (!endsRequest)
                st->resetAfterAnswer = true;
            s.complete(frame->hd.stream_id, *st);
        }
        return 0;
    }

    static int frameSent(nghttp2_session *session, const nghttp2_frame *frame, void *user)
    {
        Http2Session &s = self(user);
        if (!(frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
            return 0;
        // The reset waits until the frame ending the answer has been sent; earlier it would cut
        // the answer off. NO_ERROR tells the peer that the answer stands and the rest of its body
        // is not wanted.
        if (Http2Session::Stream *st = stream(s, frame->hd.stream_id); st && st->resetAfterAnswer)
            nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, frame->hd.stream_id, NGHTTP2_NO_ERROR);
        return 0;
    }

    static int streamClosed(nghttp2_session *, int32_t id, uint32_t, void *user)
    {
        // From here on respond() finds no entry for this id and drops a late answer.
        self(user).m_streams.remove(id);
        return 0;
    }

    static ssize_t read(nghttp2_session *, int32_t, uint8_t *buffer, size_t length, uint32_t *flags,
                        nghttp2_data_source *source, void *)
    {
        auto *st = static_cast<Http2Session::Stream *>(source->ptr);
        // Copies what fits and remembers the position. With 20000 bytes and room for 16384, the
        // first call sends 16384 and the second 3616; EOF is raised together with the last bytes,
        // so no empty frame has to follow.
        const qsizetype n = std::min<qsizetype>(qsizetype(length), st->answer.size() - st->sent);
        std::memcpy(buffer, st->answer.constData() + st->sent, size_t(n));
        st->sent += n;
        if (st->sent >= st->answer.size())
            *flags |= NGHTTP2_DATA_FLAG_EOF;
        return n;
    }
};

Http2Session::Http2Session(qsizetype maxBodyBytes, std::function<void(qint32, HttpRequest)> request)
    : m_maxBody(maxBodyBytes)
    , m_request(std::move(request))
{
    nghttp2_session_callbacks *callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &Http2Callbacks::beginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &Http2Callbacks::header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Http2Callbacks::dataChunk);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Http2Callbacks::frameReceived);
    nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, &Http2Callbacks::frameSent);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Http2Callbacks::streamClosed);
    nghttp2_option *option = nullptr;
    nghttp2_option_new(&option);
    // Streams over our limit are refused by the protocol rather than queued.
    nghttp2_option_set_max_reserved_remote_streams(option, 0);
    // `this` comes back to the callbacks as their user pointer, so the object must stay at one
    // address while the session lives. nghttp2 copies the callbacks and options, which is why both
    // can be freed right after.
    nghttp2_session_server_new2(&m_session, callbacks, this, option);
    nghttp2_option_del(option);
    nghttp2_session_callbacks_del(callbacks);
    // The window is at least the protocol's default of 65535 and otherwise the body limit, so a
    // permitted body fits without waiting for a window update: a limit of 65536 gives 65536, one
    // of 1024 gives 65535.
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxStreams},
        {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, std::uint32_t(RequestParser::kMaxHeadBytes)},
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, std::uint32_t(std::max<qsizetype>(65535, maxBodyBytes))},
    };
    nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, settings, std::size(settings));
}

Http2Session::~Http2Session()
{
    // Runs before the members are destroyed, so the streams nghttp2 points into are still there.
    nghttp2_session_del(m_session);
}

bool Http2Session::receive(const QByteArray &bytes)
{
    if (m_broken)
        return false;
    // The callbacks run inside this call, so the request handler may be entered, and may answer,
    // before receive() returns.
    const ssize_t n = nghttp2_session_mem_recv(m_session, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                               size_t(bytes.size()));
    if (n < 0) {
        // nghttp2 has queued the GOAWAY that says why.
        m_broken = true;
        return false;
    }
    return true;
}

QByteArray Http2Session::pending()
{
    QByteArray out;
    while (true) {
        const uint8_t *data = nullptr;
        const ssize_t n = nghttp2_session_mem_send(m_session, &data);
        if (n <= 0)
            break;
        // Copied at once, because nghttp2's buffer is valid only until the next send call. That
        // call is also where read, frameSent and possibly streamClosed run.
        out.append(reinterpret_cast<const char *>(data), qsizetype(n));
    }
    return out;
}

void Http2Session::complete(qint32 id, Stream &stream)
{
    // Set first, so that later frames of this stream are ignored and the timeout no longer counts
    // it.
    stream.ended = true;
    if (stream.refusal == 431) {
        refuse(id, stream, 431, u"请求头过大（上限 16 KiB）"_s);
        return;
    }
    if (stream.refusal == 413) {
        refuse(id, stream, 413, u"请求内容过大（上限 "_s + QString::number(m_maxBody / 1024) + u" KiB）"_s);
        return;
    }
    HttpRequest request = std::move(stream.request);
    // Also turns away targets that are not paths, such as the "*" of OPTIONS, and CONNECT, which
    // has no :path.
    if (request.method.isEmpty() || !request.target.startsWith('/')) {
        refuse(id, stream, 400, u"请求目标必须是路径"_s);
        return;
    }
    // Noted before the handler runs, since it may answer from within the call and the request
    // itself is moved away.
    stream.headOnly = request.method == "HEAD";
    const qsizetype q = request.target.indexOf('?');
    // Split first and decoded afterwards, so an encoded question mark stays in the path:
    // "/a%3Fb?c=1" gives the path "/a?b" and the query "c=1".
    request.path = QUrl::fromPercentEncoding(q < 0 ? request.target : request.target.left(q));
    if (q >= 0)
        request.query = QUrlQuery(QString::fromUtf8(request.target.mid(q + 1)));
    m_request(id, std::move(request));
}

void Http2Session::refuse(qint32 id, Stream &stream, int status, const QString &message)
{
    // resetStalled() gets here without passing through complete(), so the stream is marked here
    // too.
    stream.ended = true;
    respond(id, errorResponse(status, message));
}

void Http2Session::respond(qint32 id, const HttpResponse &response)
{
    const auto found = m_streams.constFind(id);
    if (found == m_streams.cend() || (*found)->answered)
        return; // reset by the peer meanwhile
    Stream &stream = **found;
    stream.answered = true;
    const bool head = stream.headOnly;
    const QByteArray status = QByteArray::number(response.status);
    const QByteArray length = QByteArray::number(response.body.size());
    std::vector<QByteArray> names; // kept alive until submitted; HTTP/2 names are lower case
    names.reserve(std::size_t(response.headers.size()));
    std::vector<nghttp2_nv> nva;
    // Points into the caller's arrays without copying. They need to last until the submit call,
    // where nghttp2 takes its own copies because no NO_COPY flag is set.
    const auto add = [&nva](const QByteArray &name, const QByteArray &value) {
        nva.push_back({reinterpret_cast<uint8_t *>(const_cast<char *>(name.constData())),
                       reinterpret_cast<uint8_t *>(const_cast<char *>(value.constData())), size_t(name.size()),
                       size_t(value.size()), NGHTTP2_NV_FLAG_NONE});
    };
    static const QByteArray statusName = ":status", typeName = "content-type", lengthName = "content-length";
    // Pseudo-headers must come before ordinary fields.
    add(statusName, status);
    if (!response.contentType.isEmpty())
        add(typeName, response.contentType);
    // Taken from the full body, so a HEAD answer still reports the size GET would have.
    add(lengthName, length);
    for (const auto &[name, value] : response.headers) {
        names.push_back(name.toLower());
        add(names.back(), value);
    }
    stream.answer = head ? QByteArray() : response.body;
    if (stream.answer.isEmpty()) {
        // Without a provider the HEADERS frame itself ends the stream.
        nghttp2_submit_response(m_session, id, nva.data(), nva.size(), nullptr);
    } else {
        nghttp2_data_provider provider;
        // A raw pointer into the m_streams entry, which stays until streamClosed removes it.
        provider.source.ptr = &stream;
        provider.read_callback = &Http2Callbacks::read;
        nghttp2_submit_response(m_session, id, nva.data(), nva.size(), &provider);
    }
}

void Http2Session::goAway()
{
    // Names the last stream taken up, so the peer knows which requests will still be answered and
    // which it can send again elsewhere.
    nghttp2_submit_goaway(m_session, NGHTTP2_FLAG_NONE, nghttp2_session_get_last_proc_stream_id(m_session),
                          NGHTTP2_NO_ERROR, nullptr, 0);
}

bool Http2Session::finished() const
{
    // Turns true once a GOAWAY has passed, no stream is active and the output is drained, or after
    // a fatal error once its GOAWAY is out.
    return !nghttp2_session_want_read(m_session) && !nghttp2_session_want_write(m_session);
}

bool Http2Session::receiving() const
{
    for (const auto &s : m_streams) {
        if (!s->ended)
            return true;
    }
    return false;
}

std::optional<qint64> Http2Session::oldestIncomplete() const
{
    // Stays empty when no request is still arriving; streams merely waiting for their answer do
    // not count.
    std::optional<qint64> oldest;
    for (const auto &s : m_streams) {
        if (!s->ended && (!oldest || s->started < *oldest))
            oldest = s->started;
    }
    return oldest;
}

void Http2Session::resetStalled(qint64 startedBefore)
{
    std::vector<qint32> stalled;
    for (auto it = m_streams.cbegin(); it != m_streams.cend(); ++it) {
        // Strictly earlier: with startedBefore at 5000, a stream begun at 4999 is refused and one
        // begun at 5000 is kept.
        if (!it.value()->ended && it.value()->started < startedBefore)
            stalled.push_back(it.key());
    }
    for (const qint32 id : stalled) {
        Stream &s = *m_streams.value(id);
        // The peer is still sending, so the stream is reset once the 408 is out.
        s.resetAfterAnswer = true;
        refuse(id, s, 408, u"请求发送超时"_s);
    }
}

} // namespace lendwise::service

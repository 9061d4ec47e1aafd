#pragma once

#include "http/httpmessage.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <memory>

struct nghttp2_session;

namespace lendwise::service {

// The server side of one HTTP/2 connection (negotiated by ALPN), framing by nghttp2:
// bytes in, requests out; answers in, bytes out. Owns no socket and no timer; the
// connection gives it what it reads and writes what pending() returns.
//
// Limits as on HTTP/1.1: at most kMaxStreams requests at once (more are refused by the
// protocol), a head of at most RequestParser::kMaxHeadBytes (431 otherwise), a body of
// at most the server's cap (413), and a stream whose request does not complete in time
// answered 408 by reset().
class Http2Session
{
public:
    static constexpr int kMaxStreams = 32;

    // `request`: a complete request on `stream`, to be answered through respond().
    Http2Session(qsizetype maxBodyBytes, std::function<void(qint32 stream, HttpRequest request)> request);
    ~Http2Session();
    Http2Session(const Http2Session &) = delete;
    Http2Session &operator=(const Http2Session &) = delete;

    // False when the peer broke the protocol: send pending(), then close.
    bool receive(const QByteArray &bytes);
    QByteArray pending();
    void respond(qint32 stream, const HttpResponse &response);
    // No new streams; those open are still answered.
    void goAway();
    // Nothing more to read or write: the connection may close.
    bool finished() const;
    // Streams whose request has begun but not ended, and their answers still owed.
    int openStreams() const { return int(m_streams.size()); }
    bool receiving() const;
    // Answers 408 to every stream whose request began before `startedBefore` (a time on
    // the caller's clock, given to receive() through setNow()) and has not ended.
    void resetStalled(qint64 startedBefore);
    // The earliest start of a request still arriving, if any.
    std::optional<qint64> oldestIncomplete() const;
    void setNow(qint64 now) { m_now = now; }

private:
    struct Stream;
    friend struct Http2Callbacks;
    void complete(qint32 id, Stream &stream);
    void refuse(qint32 id, Stream &stream, int status, const QString &message);

    nghttp2_session *m_session = nullptr;
    qsizetype m_maxBody;
    std::function<void(qint32, HttpRequest)> m_request;
    QHash<qint32, std::shared_ptr<Stream>> m_streams;
    qint64 m_now = 0;
    bool m_broken = false;
};

} // namespace lendwise::service

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <utility>

namespace lendwise::service {

struct HttpRequest
{
    QByteArray method; // as sent, upper case by convention ("GET")
    QByteArray target; // as sent, "/api/book_suggestions?q=%E6%B4%BB"
    QString path; // decoded, without the query
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    bool keepAlive = true;

    QByteArray header(const QByteArray &lowerCaseName) const;
    // The path with the query's names but not its values, for the access log.
    QByteArray loggedTarget() const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    HttpResponse &addHeader(QByteArray name, QByteArray value)
    {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }
    // Status line, headers and (unless `headOnly`) the body, ready for the socket.
    QByteArray serialise(bool keepAlive, bool headOnly) const;
    // The status line and headers alone, up to and with the empty line; `room`: bytes
    // to reserve after them.
    QByteArray head(bool keepAlive, qsizetype room = 0) const;
};

QByteArray reasonPhrase(int status);

// Takes a request apart as its bytes arrive. Limits are checked as early as the bytes
// allow: a head over the limit is refused before it ends, a body over the limit as soon
// as its length is announced.
class RequestParser
{
public:
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;

    explicit RequestParser(qsizetype maxBodyBytes)
        : m_maxBody(maxBodyBytes)
    {
    }

    enum class State {
        NeedMore, // nothing complete yet
        HeadDone, // the head is complete, the body is still arriving
        Complete, // take() gives the request
        Failed // failure() gives the answer; the connection closes after it
    };

    // Consumes bytes from the front of `buffer` as far as they belong to the current request.
    State feed(QByteArray &buffer);
    State state() const { return m_state; }
    // True once any byte of the current request has arrived.
    bool started() const { return m_started; }
    HttpRequest take();
    const HttpResponse &failure() const { return m_failure; }

private:
    State fail(int status, const QString &message);
    State parseHead(const QByteArray &head);

    qsizetype m_maxBody;
    State m_state = State::NeedMore;
    bool m_started = false;
    qsizetype m_bodyLength = 0;
    HttpRequest m_request;
    HttpResponse m_failure;
};

// A JSON error answer: {"error": message}.
HttpResponse errorResponse(int status, const QString &message);

} // namespace lendwise::service

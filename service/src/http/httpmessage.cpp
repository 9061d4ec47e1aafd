/*
 * Turns the bytes of a connection into requests and responses back into bytes. RequestParser::feed
 * works in two phases on the caller's buffer: it waits for a whole head, which parseHead checks,
 * then counts off the body by the announced length. A violation goes through fail, which stores a
 * JSON error answer and ends parsing in Failed. After Complete the caller must call take, which
 * readies the parser for the next request, whose bytes may already be waiting in the buffer.
 */
#include "http/httpmessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Accepts visible ASCII without separators, as method and header names need; "Host :" is refused
// for the blank before its colon.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const auto u = uchar(c);
        if (u <= 32 || u >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

// Compares whole items, ignoring case and surrounding blanks: "Keep-Alive, Upgrade" contains
// keep-alive, but "closed" does not count as close.
bool hasToken(const QByteArray &list, QByteArrayView token)
{
    for (const QByteArray &part : list.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// The first match wins, and an absent header looks the same as an empty one.
QByteArray HttpRequest::header(const QByteArray &lowerCaseName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerCaseName)
            return value;
    }
    return {};
}

// "/x?q=abc&page=2" becomes "/x?q&page".
QByteArray HttpRequest::loggedTarget() const
{
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return target;
    QByteArray out = target.left(q);
    QByteArrayList names;
    for (const QByteArray &item : target.mid(q + 1).split('&')) {
        if (!item.isEmpty())
            names.append(item.left(item.indexOf('=')));
    }
    out += '?';
    out += names.join('&');
    return out;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    // Unlisted codes still get a well-formed status line; clients go by the number.
    default:
        return "Status";
    }
}

QByteArray HttpResponse::serialise(bool keepAlive, bool headOnly) const
{
    QByteArray out = head(keepAlive, headOnly ? 0 : body.size());
    if (!headOnly)
        out += body;
    return out;
}


QByteArray HttpResponse::head(bool keepAlive, qsizetype room) const
{
    QByteArray out;
    out.reserve(160 + room);
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // Taken from the body even when only the head is sent, so an answer to HEAD announces the
    // length that GET would have.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    if (!keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

HttpResponse errorResponse(int status, const QString &message)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = QJsonDocument(QJsonObject{{u"error"_s, message}}).toJson(QJsonDocument::Compact);
    // Keeps caches from repeating an error after its cause is gone.
    r.addHeader("Cache-Control", "no-store");
    return r;
}

// In Failed, neither phase of feed applies, so further calls consume nothing and return Failed
// again.
RequestParser::State RequestParser::fail(int status, const QString &message)
{
    m_failure = errorResponse(status, message);
    m_state = State::Failed;
    return m_state;
}

RequestParser::State RequestParser::feed(QByteArray &buffer)
{
    if (m_state == State::NeedMore) {
        // Empty lines before a request are tolerated, as after a body with a stray CRLF.
        while (!m_started && (buffer.startsWith("\r\n") || buffer.startsWith('\n')))
            buffer.remove(0, buffer.startsWith('\n') ? 1 : 2);
        if (buffer.isEmpty())
            return m_state;
        m_started = true;
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxHeadBytes)
                return fail(431, u"请求头过大（上限 16 KiB）"_s);
            return m_state;
        }
        // The end may arrive in the same read that crosses the limit, so the size is checked
        // again, blank line included: an `end` of 16380 passes, 16381 does not.
        if (end + 4 > kMaxHeadBytes)
            return fail(431, u"请求头过大（上限 16 KiB）"_s);
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        // On success parseHead leaves the state at NeedMore; moving on to HeadDone is done here.
        if (parseHead(head) == State::Failed)
            return m_state;
        m_state = State::HeadDone;
    }
    // Not an else branch: body bytes may have come with the head, and a request without a body
    // must complete in this same call. With a length of 10 and 4 bytes at hand, all 4 are taken
    // and the state stays HeadDone; with 15 at hand, 5 remain for the next request.
    if (m_state == State::HeadDone) {
        const qsizetype wanted = m_bodyLength - m_request.body.size();
        const qsizetype now = std::min(wanted, buffer.size());
        m_request.body += buffer.left(now);
        buffer.remove(0, now);
        if (m_request.body.size() == m_bodyLength)
            m_state = State::Complete;
    }
    return m_state;
}

RequestParser::State RequestParser::parseHead(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Splitting at single blanks makes a doubled blank yield a fourth, empty part, which is
    // refused.
    const QList<QByteArray> parts = lines.constFirst().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return fail(400, u"请求行无法识别"_s);
    const QByteArray &version = parts[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        if (version.startsWith("HTTP/"))
            return fail(505, u"只支持 HTTP/1.1"_s);
        return fail(400, u"请求行无法识别"_s);
    }
    m_request.method = parts[0];
    m_request.target = parts[1];
    if (!m_request.target.startsWith('/'))
        return fail(400, u"请求目标必须是路径"_s);

    // Optional rather than 0, so that a length of 0 followed by one of 5 still counts as a
    // conflict.
    std::optional<qsizetype> length;
    QByteArray connection;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.startsWith(' ') || line.startsWith('\t'))
            return fail(400, u"不支持折行的请求头"_s);
        const qsizetype colon = line.indexOf(':');
        // Covers both a missing colon (-1) and an empty name (0).
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return fail(400, u"请求头无法识别"_s);
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qlonglong n = value.toLongLong(&ok);
            // toLongLong accepts a sign where the header allows digits only; "-0" would pass the
            // test for n < 0.
            if (!ok || n < 0 || value.startsWith('+') || value.startsWith('-'))
                return fail(400, u"Content-Length 无效"_s);
            // Two lengths that disagree would let a proxy and us see different requests.
            if (length && *length != n)
                return fail(400, u"Content-Length 前后不一致"_s);
            length = qsizetype(n);
        } else if (name == "transfer-encoding") {
            // The body is measured by Content-Length alone, so chunks would otherwise be read as
            // the next request.
            return fail(501, u"不支持分块传输的请求"_s);
        } else if (name == "connection") {
            // Repeated Connection headers are joined into one list for hasToken.
            connection += connection.isEmpty() ? value : ',' + value;
        }
        m_request.headers.append({name, value});
    }
    // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless asked to stay.
    m_request.keepAlive = version == "HTTP/1.1" ? !hasToken(connection, "close") : hasToken(connection, "keep-alive");
    m_bodyLength = length.value_or(0);
    if (m_bodyLength > m_maxBody)
        return fail(413, u"请求内容过大（上限 "_s + QString::number(m_maxBody / 1024) + u" KiB）"_s);

    // Split before decoding, so that an escaped question mark stays in the path: "/a%3Fb?q=1"
    // gives the path "/a?b" and the query q=1.
    const qsizetype q = m_request.target.indexOf('?');
    const QByteArray rawPath = q < 0 ? m_request.target : m_request.target.left(q);
    m_request.path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0)
        m_request.query = QUrlQuery(QString::fromUtf8(m_request.target.mid(q + 1)));
    return m_state;
}

// Meant for Complete only. The request is reset explicitly because feed and parseHead append to
// its body and headers, and leftovers would leak into the next one.
HttpRequest RequestParser::take()
{
    HttpRequest r = std::move(m_request);
    m_request = {};
    m_bodyLength = 0;
    m_started = false;
    m_state = State::NeedMore;
    return r;
}

} // namespace lendwise::service

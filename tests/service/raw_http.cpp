/*
 * Speaks HTTP/1.1 as raw bytes over one blocking socket, plain or TLS. A request is put together
 * as a byte string and sent as it is, and its answer is parsed just far enough to find the status,
 * the headers and the end of the body. Bytes past that end wait in m_buffer for the next read, so
 * answers must be read in the order of their requests. Failures show up in connected() and in a
 * status of 0.
 */
#include "raw_http.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>

#include <algorithm>

// The first match wins, ignoring case. trimmed() also drops the \r left by splitting at \n. A
// missing header and an empty one look the same.
QByteArray RawResponse::header(const QByteArray &name) const
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

RawConnection::RawConnection(const QUrl &base, const QList<QSslCertificate> &ca, int timeoutMs)
    : m_socket(std::make_unique<QSslSocket>())
    , m_tls(base.scheme() == QLatin1String("https"))
{
    if (m_tls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(ca);
        m_socket->setSslConfiguration(config);
        m_socket->setPeerVerifyName(base.host());
        m_socket->connectToHostEncrypted(base.host(), quint16(base.port()));
        m_socket->waitForEncrypted(timeoutMs);
    } else {
        m_socket->connectToHost(base.host(), quint16(base.port()));
        m_socket->waitForConnected(timeoutMs);
    }
}

bool RawConnection::connected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState && (!m_tls || m_socket->isEncrypted());
}

void RawConnection::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
    m_socket->flush();
}

// Returns when Content-Length bytes of body are in, the connection ends or time runs out. Without
// that header the length is 0, so the answer ends with its head.
RawResponse RawConnection::read(int timeoutMs, bool head)
{
    RawResponse r;
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype length = -1; // known once the head is complete
    while (true) {
        if (length < 0) {
            m_buffer += m_socket->readAll();
            if (const qsizetype end = m_buffer.indexOf("\r\n\r\n"); end >= 0) {
                r.head = m_buffer.left(end);
                const QList<QByteArray> status = r.head.left(r.head.indexOf('\r')).split(' ');
                r.status = status.size() >= 2 ? status[1].toInt() : -1;
                length = head ? 0 : r.header("Content-Length").toLongLong();
                m_buffer.remove(0, end + 4);
                // With a length of 20 and 50 bytes buffered, 20 become the body and 30 stay for
                // the next answer.
                const qsizetype now = std::min(length, m_buffer.size());
                r.body = m_buffer.left(now);
                m_buffer.remove(0, now);
                r.body.reserve(length);
            }
        }
        // The body straight from the socket, without a copy through the buffer, so that
        // reading a large answer costs the client little of what is measured.
        while (length >= 0 && r.body.size() < length && m_socket->bytesAvailable() > 0) {
            const qsizetype had = r.body.size();
            const qsizetype more = std::min<qsizetype>(length - had, m_socket->bytesAvailable());
            r.body.resize(had + more);
            // Shrinks the body back when fewer bytes came than asked for; a read error of -1 adds
            // none.
            r.body.resize(had + std::max<qint64>(0, m_socket->read(r.body.data() + had, more)));
        }
        if (length >= 0 && r.body.size() == length)
            return r;
        if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0) {
            r.closed = true;
            r.status = length >= 0 ? r.status : 0;
            return r;
        }
        // A timeout drops what was parsed: status 0 and closed false, unlike a close.
        if (deadline.hasExpired())
            return RawResponse{};
        // Waits in slices of at most 100 ms, so that the state and the deadline are checked again.
        m_socket->waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime()))));
    }
}

bool RawConnection::waitForClose(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        m_socket->readAll();
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return true;
        m_socket->waitForReadyRead(50);
    }
    return m_socket->state() != QAbstractSocket::ConnectedState;
}

QByteArray getRequest(const QByteArray &target, const QByteArray &extraHeaders)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

// extraHeaders must end each header with \r\n, since the blank line follows directly.
QByteArray postRequest(const QByteArray &target, const QByteArray &body, const QByteArray &extraHeaders)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

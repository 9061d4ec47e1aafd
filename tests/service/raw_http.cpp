#include "raw_http.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>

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

RawResponse RawConnection::read(int timeoutMs, bool head)
{
    RawResponse r;
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype end = -1;
    qsizetype length = -1;
    while (true) {
        m_buffer += m_socket->readAll();
        if (end < 0 && (end = m_buffer.indexOf("\r\n\r\n")) >= 0) {
            r.head = m_buffer.left(end);
            const QList<QByteArray> status = r.head.left(r.head.indexOf('\r')).split(' ');
            r.status = status.size() >= 2 ? status[1].toInt() : -1;
            length = head ? 0 : r.header("Content-Length").toLongLong();
        }
        if (end >= 0 && m_buffer.size() >= end + 4 + length) {
            r.body = m_buffer.mid(end + 4, length);
            m_buffer.remove(0, end + 4 + length);
            return r;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0) {
            r.closed = true;
            r.status = end >= 0 ? r.status : 0;
            return r;
        }
        if (deadline.hasExpired())
            return RawResponse{};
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

QByteArray postRequest(const QByteArray &target, const QByteArray &body, const QByteArray &extraHeaders)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

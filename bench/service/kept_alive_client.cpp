/*
 * Speaks just enough blocking HTTP/1.1 to time requests over one socket. Both request methods
 * format their text and pass it to exchange, which connects when necessary, writes, then parses
 * the answer out of m_in as fill tops it up. Bytes past the current answer stay in m_in for the
 * next one, so requests must run one after another. Failures come back as a default Answer with
 * status 0.
 */
#include "kept_alive_client.h"

#include <QSslConfiguration>

#include <utility>

namespace lendwise::bench {

namespace {
// Applies to each single wait, so an answer arriving in pieces may take longer in total.
constexpr int kTimeoutMs = 20000;
}

KeptAliveClient::KeptAliveClient(const QUrl &base, const QList<QSslCertificate> &caCertificates)
    : m_base(base)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(caCertificates);
    m_socket.setSslConfiguration(ssl);
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

bool KeptAliveClient::connectIfNeeded()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return true;
    // Leftover bytes from the old connection would be parsed as the start of the next answer, so
    // the buffer is emptied along with the socket.
    m_socket.abort();
    m_in.clear();
    // Counts attempts, including failed ones; starting from -1, the first brings it to 0.
    ++m_reconnects;
    const quint16 port = quint16(m_base.port(m_base.scheme() == u"https" ? 443 : 80));
    if (m_base.scheme() == u"https") {
        m_socket.connectToHostEncrypted(m_base.host(), port);
        if (!m_socket.waitForEncrypted(kTimeoutMs))
            return false;
    } else {
        m_socket.connectToHost(m_base.host(), port);
        if (!m_socket.waitForConnected(kTimeoutMs))
            return false;
    }
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool KeptAliveClient::fill(qsizetype wanted)
{
    while (m_in.size() < wanted) {
        // Data already buffered is taken first, because waitForReadyRead waits for new data to
        // arrive.
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(kTimeoutMs))
            return false;
        m_in += m_socket.readAll();
    }
    return true;
}

KeptAliveClient::Answer KeptAliveClient::exchange(const QByteArray &request)
{
    if (!connectIfNeeded())
        return {};
    m_socket.write(request);
    // The head: status line and headers up to the empty line.
    qsizetype end = -1;
    while ((end = m_in.indexOf("\r\n\r\n")) < 0) {
        // Asking for one byte more than is held forces at least one further read.
        if (!fill(m_in.size() + 1))
            return {};
    }
    const QByteArray head = m_in.left(end);
    m_in.remove(0, end + 4);
    Answer answer;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> statusLine = lines.value(0).split(' ');
    answer.status = statusLine.value(1).toInt();
    qsizetype length = 0;
    bool close = false;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes. Without a
    // Content-Length the body counts as empty.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "connection" && value.toLower() == "close")
            close = true;
    }
    if (!fill(length))
        return {};
    if (m_in.size() == length) {
        answer.body = std::exchange(m_in, {});
    } else {
        answer.body = m_in.left(length);
        m_in.remove(0, length);
    }
    // Dropping the socket here makes the next exchange reconnect instead of writing to a
    // connection the server is closing.
    if (close)
        m_socket.abort();
    return answer;
}

KeptAliveClient::Answer KeptAliveClient::get(const QByteArray &pathAndQuery)
{
    return exchange("GET " + pathAndQuery + " HTTP/1.1\r\nHost: " + m_base.authority().toUtf8()
                    + "\r\nAccept: */*\r\n\r\n");
}

KeptAliveClient::Answer KeptAliveClient::post(const QByteArray &path, const QByteArray &jsonBody)
{
    return exchange("POST " + path + " HTTP/1.1\r\nHost: " + m_base.authority().toUtf8()
                    + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(jsonBody.size())
                    + "\r\n\r\n" + jsonBody);
}

} // namespace lendwise::bench

#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslSocket>
#include <QUrl>

namespace lendwise::bench {

// One kept-alive HTTPS (or HTTP) connection, used from the calling thread alone: a request
// is written and its answer read in place, so that a timing holds the server's work, TLS
// and loopback, and none of QNetworkAccessManager's hand-offs between its threads.
class KeptAliveClient
{
public:
    KeptAliveClient(const QUrl &base, const QList<QSslCertificate> &caCertificates);

    struct Answer
    {
        int status = 0; // 0: no answer (connection failed or timed out)
        QByteArray body;
    };
    Answer get(const QByteArray &pathAndQuery);
    Answer post(const QByteArray &path, const QByteArray &jsonBody);
    int reconnects() const { return m_reconnects; }

private:
    bool connectIfNeeded();
    Answer exchange(const QByteArray &request);
    bool fill(qsizetype wanted);

    QUrl m_base;
    QSslSocket m_socket;
    QByteArray m_in;
    int m_reconnects = -1; // the first connection is not a reconnection
};

} // namespace lendwise::bench

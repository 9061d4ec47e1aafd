#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslSocket>
#include <QUrl>

#include <memory>

// One HTTP/1.1 exchange at the byte level, for what QNetworkAccessManager would not send.
struct RawResponse
{
    int status = 0; // 0: no complete answer
    QByteArray head; // status line and headers
    QByteArray body;
    bool closed = false; // the server closed the connection after it
    QByteArray header(const QByteArray &name) const;
};

class RawConnection
{
public:
    // Connects (with TLS when the URL says https, trusting `ca`), waiting up to `timeoutMs`.
    RawConnection(const QUrl &base, const QList<QSslCertificate> &ca, int timeoutMs = 5000);

    bool connected() const;
    QAbstractSocket &socket() { return *m_socket; }
    void send(const QByteArray &bytes);
    // Reads one answer; `head` for the answer to a HEAD request, which has no body.
    RawResponse read(int timeoutMs = 5000, bool head = false);
    // True when the server closes the connection within `timeoutMs`.
    bool waitForClose(int timeoutMs);

private:
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    bool m_tls = false;
};

QByteArray getRequest(const QByteArray &target, const QByteArray &extraHeaders = {});
QByteArray postRequest(const QByteArray &target, const QByteArray &body, const QByteArray &extraHeaders = {});

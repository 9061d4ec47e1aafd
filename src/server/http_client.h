#pragma once

#include "platform/tasks.h"
#include "records/error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QCoroTask>

#include <chrono>

// A transport failure (no connection, time-out, TLS, protocol), described in Chinese.
class TransportError : public LendwiseError
{
public:
    TransportError(QNetworkReply::NetworkError code, bool timedOut, QString description = {});
    // An answer whose body outgrew the caller's limit; the request was aborted.
    static TransportError tooLarge();

    QNetworkReply::NetworkError code() const { return m_code; }
    bool timedOut() const { return m_timedOut; }

    static QString describe(QNetworkReply::NetworkError code, bool timedOut);

private:
    QNetworkReply::NetworkError m_code;
    bool m_timedOut;
};

struct HttpResponse
{
    bool isHttp = false;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(QByteArrayView name) const;
};

// The process-wide HTTP client: one QNetworkAccessManager, HTTP/1.1, certificate checks always
// on, with optional extra trusted CAs added to (never replacing) the system store.
class HttpClient
{
public:
    explicit HttpClient(QNetworkAccessManager *manager, const QList<QSslCertificate> &extraCaCertificates = {});

    QNetworkAccessManager *manager() const { return m_manager; }

    // A request with the shared TLS settings and an inactivity time-out.
    QNetworkRequest request(const QUrl &url, std::chrono::milliseconds timeout) const;

    // Sends and waits for the whole body. Throws TransportError, or CancelledError when the
    // token was cancelled (the request is aborted at once).
    // A non-negative `maxBodyBytes` aborts the request as soon as the body is known to be larger.
    QCoro::Task<HttpResponse> get(QNetworkRequest request, CancelToken cancel = {}, qint64 maxBodyBytes = -1) const;
    QCoro::Task<HttpResponse> post(QNetworkRequest request, QByteArray body, CancelToken cancel = {}) const;

    // Reads PEM certificates from a file; empty with an error text when unreadable or empty.
    static QList<QSslCertificate> loadCaFile(const QString &path, QString *error);

private:
    QCoro::Task<HttpResponse> finish(QNetworkReply *reply, CancelToken cancel, qint64 maxBodyBytes) const;

    QNetworkAccessManager *m_manager;
    QSslConfiguration m_ssl;
};

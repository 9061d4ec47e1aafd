#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QSslConfiguration>

// The network of a QML engine's own loads (the result rows' covers, fetched by URL): the
// application client's TLS trust, extra CAs included, and HTTP/1.1 like every other request.
// Without it an Image would refuse a server that the rest of the application trusts.
class ImageNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit ImageNetworkFactory(QSslConfiguration ssl);

    // Called from the engine's loader threads; only reads the shared configuration.
    QNetworkAccessManager *create(QObject *parent) override;

private:
    const QSslConfiguration m_ssl;
};

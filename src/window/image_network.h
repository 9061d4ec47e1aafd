#pragma once

#include <QQmlNetworkAccessManagerFactory>

// The network of a QML engine's own loads. It refuses every request: covers from the server
// reach the views only through the cover repository and its rules, so nothing in QML may
// fetch a URL by itself (an Image with a server-given source would bypass every check).
class NoNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // Called from the engine's loader threads.
    QNetworkAccessManager *create(QObject *parent) override;
};

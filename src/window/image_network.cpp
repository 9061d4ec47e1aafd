#include "window/image_network.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

class ImageNetwork : public QNetworkAccessManager
{
public:
    ImageNetwork(const QSslConfiguration &ssl, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_ssl(ssl)
    {
    }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        request.setSslConfiguration(m_ssl);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        return QNetworkAccessManager::createRequest(operation, request, data);
    }

private:
    const QSslConfiguration m_ssl;
};

} // namespace

ImageNetworkFactory::ImageNetworkFactory(QSslConfiguration ssl)
    : m_ssl(std::move(ssl))
{
}

QNetworkAccessManager *ImageNetworkFactory::create(QObject *parent)
{
    return new ImageNetwork(m_ssl, parent);
}

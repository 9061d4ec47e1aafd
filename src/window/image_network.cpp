#include "window/image_network.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {

class NoNetwork : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &, QIODevice *data) override
    {
        // A scheme no handler knows: Qt answers with a finished ProtocolUnknownError reply.
        return QNetworkAccessManager::createRequest(operation, QNetworkRequest(QUrl(u"lendwise-refused:"_s)), data);
    }
};

} // namespace

QNetworkAccessManager *NoNetworkFactory::create(QObject *parent)
{
    return new NoNetwork(parent);
}

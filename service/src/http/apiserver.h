#pragma once

#include "store/catalogue.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QSslConfiguration>

#include <memory>
#include <optional>

class QTcpServer;

namespace lendwise::service {
class RemoteHoldings;
}

namespace lendwise::service {

struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8443;
    bool reusePort = false; // SO_REUSEPORT: other processes may listen on the same address
    std::optional<QSslConfiguration> tls; // plain HTTP only when this is empty
    std::optional<ReleaseRecord> release; // takes the place of the releases table
};

// The HTTP/JSON interface of the catalogue: the six /api endpoints and the covers.
class ApiServer : public QObject
{
public:
    ApiServer(Catalogue &catalogue, ServerOptions options, QObject *parent = nullptr);
    ~ApiServer() override;

    bool listen(QString *error);
    // Answers book pages of libraries with their own systems through `remote`.
    void setRemoteHoldings(RemoteHoldings *remote) { m_remote = remote; }
    quint16 port() const;
    // Where clients reach us, as "https://127.0.0.1:8443".
    QString baseUrl() const;

    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;

private:
    QHttpServerResponse libraries(const QHttpServerRequest &request);
    QHttpServerResponse suggestions(const QHttpServerRequest &request);
    QHttpServerResponse searchBook(const QHttpServerRequest &request);
    QHttpServerResponse recommendations(const QHttpServerRequest &request);
    QHttpServerResponse appVersion(const QHttpServerRequest &request);
    // Nothing when the answer is sent later through `responder` (a remote library system).
    std::optional<QHttpServerResponse> bookPage(const QHttpServerRequest &request, QHttpServerResponder &responder);
    QHttpServerResponse cover(const QString &name, const QHttpServerRequest &request);

    // The cover links must point at the host and port the client used to reach us.
    QString publicBase(const QHttpServerRequest &request) const;
    QJsonObject bookJson(const EditionRecord &edition, const QString &base) const;

    Catalogue &m_catalogue;
    RemoteHoldings *m_remote = nullptr;
    ServerOptions m_options;
    QHttpServer m_http;
    QTcpServer *m_listener = nullptr;
};

} // namespace lendwise::service

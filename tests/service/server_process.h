#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A real lendwise-server in a child process, on a free loopback port, with its own
// temporary data folder (database and certificate).
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();

    // Runs `lendwise-server import FILE ARGS` against this server's database.
    struct ImportResult
    {
        int exitCode = -1;
        QString output;
        QString errors;
    };
    ImportResult import(const QString &file, const QStringList &extraArgs = {}) const;
    // Writes `json` to a file in the data folder and imports it.
    ImportResult importJson(const QByteArray &json, const QStringList &extraArgs = {}) const;

    // Starts the server and waits until it listens; false with the reason in `error()`.
    // Without a database yet, an empty catalogue is imported first.
    bool start(const QStringList &extraArgs = {});
    // Ends it as systemd would (SIGTERM); its exit code, or -1 when it had to be killed.
    int stop();
    // What the server wrote to standard error: access log and complaints.
    QString log() const;
    // For the next start().
    void setEnvironmentVariable(const QString &name, const QString &value) { m_environment.insert(name, value); }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

    QUrl baseUrl() const { return m_baseUrl; }
    QString dataDir() const { return m_dir.path(); }
    QString databasePath() const { return m_dir.path() + QStringLiteral("/lendwise.db"); }
    QString certificatePath() const { return m_certificate; }
    QList<QSslCertificate> caCertificates() const;
    QString error() const { return m_error; }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }

    static QString samplePath();

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<QProcess> m_process;
    QUrl m_baseUrl;
    QString m_certificate;
    QString m_error;
};

// Plain QNetworkAccessManager exchanges with the server, waited for on a nested loop.
struct Reply
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    QJsonObject json() const;
};

class Client
{
public:
    explicit Client(const ServerProcess &server);

    Reply get(const QString &pathAndQuery);
    Reply get(const QUrl &url, const QByteArray &accept = {});
    Reply post(const QString &path, const QByteArray &body);
    Reply send(const QByteArray &method, const QString &path, const QByteArray &body = {});

private:
    Reply wait(QNetworkReply *reply);

    QUrl m_base;
    QNetworkAccessManager m_nam;
    QSslConfiguration m_ssl;
};

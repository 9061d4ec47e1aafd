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
    // FromEnvironment: PostgreSQL when LENDWISE_TEST_STORE is "postgres", else SQLite.
    enum class Store { FromEnvironment, Sqlite, Postgres };
    explicit ServerProcess(Store store = Store::FromEnvironment);
    ~ServerProcess();

    // Runs `lendwise-server import FILE ARGS` against this server's database.
    struct ImportResult
    {
        int exitCode = -1;
        QString output;
        QString errors;
    };
    ImportResult import(const QString &file, const QStringList &extraArgs = {}) const;
    // Runs `lendwise-server ARGS` (a command such as probe) against this server's database.
    ImportResult command(const QStringList &args) const;
    // Writes `json` to a file in the data folder and imports it.
    ImportResult importJson(const QByteArray &json, const QStringList &extraArgs = {}) const;

    // Several servers on one store: this one takes the other's database (PostgreSQL).
    void useDatabaseOf(const ServerProcess &other);
    // What --db names instead of this server's own database (the same one, otherwise addressed).
    void setDatabase(const QString &database) { m_database = database; }
    // The --listen value, 127.0.0.1:0 (a free port) unless set.
    void setListen(const QString &hostAndPort) { m_listen = hostAndPort; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }

    // Starts the server and waits until it listens; false with the reason in `error()`.
    // Without a database yet, an empty catalogue is imported first.
    bool start(const QStringList &extraArgs = {});
    // Ends it as systemd would (SIGTERM); its exit code, or -1 when it had to be killed.
    int stop();
    // What the server wrote to standard error: access log and complaints.
    QString log() const;
    // For the next start().
    void setEnvironmentVariable(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // The only cores the next start() may run on (empty: any), as a process pinned by its
    // service manager; the server sizes its threads by them.
    void setCpus(const QList<int> &cpus) { m_cpus = cpus; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

    QUrl baseUrl() const { return m_baseUrl; }
    QString dataDir() const { return m_dir.path(); }
    QString databasePath() const { return m_dir.path() + QStringLiteral("/lendwise.db"); }
    // What --db names: the SQLite file, or the PostgreSQL URI when the suite runs
    // against PostgreSQL (LENDWISE_TEST_STORE=postgres).
    QString database() const { return m_database.isEmpty() ? databasePath() : m_database; }
    bool onPostgres() const { return !m_postgresDatabase.isEmpty(); }
    // Every row of a query against this server's store, as text, NULL as "NULL".
    QList<QStringList> rows(const QString &sql) const;
    // Runs statements that return nothing; false when one fails.
    bool exec(const QString &sql) const;
    QString certificatePath() const { return m_certificate; }
    QList<QSslCertificate> caCertificates() const;
    QString error() const { return m_error; }
    // Everything the server has written to stdout and stderr so far.
    QString output();
    bool running() const { return m_process && m_process->state() == QProcess::Running; }

    static QString samplePath();

private:
    QTemporaryDir m_dir;
    QString m_database; // empty: the SQLite file in m_dir
    QString m_postgresDatabase;
    QString m_listen = QStringLiteral("127.0.0.1:0");
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QList<int> m_cpus;
    QString m_output; // what the server wrote while starting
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
    // Sent on this client's connection without waiting; `wait` collects the reply.
    QNetworkReply *sendLater(const QByteArray &method, const QString &path, const QByteArray &body = {});
    static Reply wait(QNetworkReply *reply);

private:

    QUrl m_base;
    QNetworkAccessManager m_nam;
    QSslConfiguration m_ssl;
};

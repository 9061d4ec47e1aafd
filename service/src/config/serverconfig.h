#pragma once

#include <QHash>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace lendwise::service {

// Where a setting's value came from, for --print-config.
enum class SettingSource { Default, File, Environment, CommandLine };

// Everything `lendwise-server` (serving) is told, from, lowest first: the defaults, an
// optional --config FILE ("name = value" lines, # comments), the environment
// (LENDWISE_SERVER_NAME for --name, as the unit's EnvironmentFile sets them) and the
// command line. Every value is checked in one place, readServerConfig(), whichever
// source gave it.
//
// A new option is a member here and one row in the table in serverconfig.cpp: its name,
// value name, help, whether it is secret, and which reader (text, switch, positive
// number, seconds...) fills which member. Checks across options go in crossCheck().
struct ServerConfig
{
    QString listen = QStringLiteral("127.0.0.1:8443");
    QHostAddress address = QHostAddress(QHostAddress::LocalHost); // from `listen`
    quint16 port = 8443;
    QString database; // empty: DATA-DIR/lendwise.db
    QString dataDir; // empty: the user's data folder
    QString certificate, key;
    QString publicCertificate; // empty: the certificate is not published
    bool insecureHttp = false;
    bool reusePort = false;
    QString latestVersion, downloadUrl, releaseNotes;
    QString publicUrl;
    int maxConnections = 4096;
    int maxConnectionsPerPeer = 512;
    int workers = 0; // 0: one per core
    int dbConnections = 0; // PostgreSQL connections the workers share; 0: 4 + workers/2
    QString accessLog; // empty: none; "-": standard error
    QString credentials;
    QString operatorContact; // named in the User-Agent sent to web catalogues
    qint64 cacheFreshSeconds = 600;
    qint64 cacheStaleSeconds = 86400;
    QString configFile;
    bool printConfig = false;

    // Said but not fatal (plain HTTP on a public address).
    QStringList warnings;
    // Where each setting given came from, by option name; absent: the default.
    QHash<QString, SettingSource> sources;
};

struct ServerConfigResult
{
    std::optional<ServerConfig> config;
    QString problem; // when there is no config: what is wrong, naming the setting and where it was given
    bool helpShown = false; // --help or --version printed: exit 0
};

// `arguments` as QCoreApplication::arguments() (the program first). `helpText` receives
// what --help prints when asked for.
ServerConfigResult readServerConfig(const QStringList &arguments, const QProcessEnvironment &environment,
                                    QString *helpText = nullptr);

// One "name = value  (source)" line per setting, secrets masked: what --print-config prints.
QString describeServerConfig(const ServerConfig &config);

// A PostgreSQL URI without its password (user:***@, password=***); other text unchanged.
QString maskedDatabase(const QString &database);

} // namespace lendwise::service

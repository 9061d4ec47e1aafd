#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <variant>

// Where the server address came from: the command line and the environment win over the
// address saved in the preferences, which wins over the default.
enum class ServerUrlSource { CommandLine, Environment, Settings, Default };

// Where the application finds its server and whom it trusts, from the command line first,
// then the environment, then the preferences.
struct AppConfig
{
    QUrl serverUrl;
    ServerUrlSource serverUrlSource = ServerUrlSource::Default;
    QString caFile; // extra trusted CA certificates (PEM); empty for the system store only
    QUrl homepageUrl;
    // Positional arguments as URIs, handed to the instance that already runs.
    QStringList uris;
    // --background: started at login to check watched books, without a window.
    bool background = false;
};

inline constexpr auto kDefaultServerUrl = "https://127.0.0.1:8443";
inline constexpr auto kDefaultHomepageUrl = "https://github.com/lendwise/lendwise";
// The settings key of the address chosen in the preferences.
inline constexpr auto kServerUrlSettingsKey = "serverUrl";

// Checks a server base URL: absolute https, a host, no path, query, fragment or user info.
// Returns the normalised URL, or an error text.
std::variant<QUrl, QString> validateServerUrl(const QString &text);

// The text of --help: usage, the options and their descriptions, all in the translated
// source language (Qt's own help is English whatever the locale).
QString helpText(const QList<QCommandLineOption> &options);

// Reads --server / LENDWISE_SERVER_URL / the saved address, --ca-file / LENDWISE_CA_FILE and
// LENDWISE_HOMEPAGE_URL. `arguments` is the full argument list including the program name. A
// saved address that is not valid is passed over, not an error. Returns the configuration or
// a one-line error for standard error.
std::variant<AppConfig, QString> readConfig(const QStringList &arguments, const QProcessEnvironment &environment,
                                            const QString &savedServerUrl = {});

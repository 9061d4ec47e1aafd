#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <variant>

// Where the application finds its server and whom it trusts, from the command line first,
// then the environment.
struct AppConfig
{
    QUrl serverUrl;
    QString caFile; // extra trusted CA certificates (PEM); empty for the system store only
    QUrl homepageUrl;
    // Positional arguments as URIs, handed to the instance that already runs.
    QStringList uris;
    // --background: started at login to check watched books, without a window.
    bool background = false;
};

inline constexpr auto kDefaultServerUrl = "https://127.0.0.1:8443";
inline constexpr auto kDefaultHomepageUrl = "https://github.com/lendwise/lendwise";

// Checks a server base URL: absolute https, a host, no path, query, fragment or user info.
// Returns the normalised URL, or an error text.
std::variant<QUrl, QString> validateServerUrl(const QString &text);

// Reads --server / LENDWISE_SERVER_URL, --ca-file / LENDWISE_CA_FILE and LENDWISE_HOMEPAGE_URL.
// `arguments` is the full argument list including the program name. Returns the configuration
// or a one-line error for standard error.
std::variant<AppConfig, QString> readConfig(const QStringList &arguments, const QProcessEnvironment &environment);

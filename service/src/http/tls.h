#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace lendwise::service {

struct TlsFiles
{
    QString certificate, key;
};

// The certificate and key under `dataDir`/tls, created with the openssl tool on first
// use: self-signed, for 127.0.0.1 and localhost. The client trusts it through --ca-file.
std::optional<TlsFiles> ensureSelfSignedCertificate(const QString &dataDir, QString *error);

std::optional<QSslConfiguration> serverConfiguration(const TlsFiles &files, QString *error);

} // namespace lendwise::service

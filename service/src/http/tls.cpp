#include "http/tls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace lendwise::service {

std::optional<TlsFiles> ensureSelfSignedCertificate(const QString &dataDir, QString *error)
{
    const QString dir = dataDir + u"/tls"_s;
    TlsFiles files{dir + u"/server.crt"_s, dir + u"/server.key"_s};
    if (QFile::exists(files.certificate) && QFile::exists(files.key))
        return files;
    if (!QDir().mkpath(dir)) {
        *error = u"cannot create "_s + dir;
        return std::nullopt;
    }

    // Our own configuration, so that the distribution's defaults add nothing unexpected.
    QTemporaryFile config;
    if (!config.open()) {
        *error = u"cannot write a temporary openssl configuration"_s;
        return std::nullopt;
    }
    config.write("[req]\n"
                 "distinguished_name = dn\n"
                 "x509_extensions = ext\n"
                 "prompt = no\n"
                 "[dn]\n"
                 "CN = Lendwise local server\n"
                 "O = Lendwise\n"
                 "[ext]\n"
                 "basicConstraints = critical, CA:TRUE, pathlen:0\n"
                 "keyUsage = critical, digitalSignature, keyCertSign\n"
                 "extendedKeyUsage = serverAuth\n"
                 "subjectKeyIdentifier = hash\n"
                 "subjectAltName = IP:127.0.0.1, DNS:localhost\n");
    config.close();

    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(u"openssl"_s,
                  {u"req"_s, u"-x509"_s, u"-new"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                   u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-sha256"_s, u"-days"_s, u"825"_s, u"-config"_s,
                   config.fileName(), u"-keyout"_s, files.key, u"-out"_s, files.certificate});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = u"openssl could not create a certificate: "_s
            + (openssl.error() == QProcess::FailedToStart ? u"the openssl command is not installed"_s
                                                          : QString::fromLocal8Bit(openssl.readAll()).trimmed());
        QFile::remove(files.key);
        QFile::remove(files.certificate);
        return std::nullopt;
    }
    QFile::setPermissions(files.key, QFile::ReadOwner | QFile::WriteOwner);
    return files;
}

std::optional<QSslConfiguration> serverConfiguration(const TlsFiles &files, QString *error)
{
    QFile certFile(files.certificate);
    QFile keyFile(files.key);
    if (!certFile.open(QIODevice::ReadOnly)) {
        *error = u"cannot read "_s + files.certificate;
        return std::nullopt;
    }
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = u"cannot read "_s + files.key;
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    if (chain.isEmpty()) {
        *error = files.certificate + u" holds no PEM certificate"_s;
        return std::nullopt;
    }
    const QByteArray keyPem = keyFile.readAll();
    QSslKey key;
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        *error = files.key + u" holds no unencrypted PEM private key"_s;
        return std::nullopt;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // HTTP/1.1 only: Qt HttpServer 6.4 speaks nothing else.
    config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    return config;
}

} // namespace lendwise::service

/*
 * Supplies the TLS side of the server in two steps. ensureSelfSignedCertificate finds or creates a
 * certificate and key on disk and returns only their paths; serverConfiguration takes such paths,
 * reads both files, checks that the key belongs to the certificate and builds the Qt settings from
 * them. The steps share nothing but TlsFiles, so a pair from elsewhere can go straight to the
 * second. A failure in either returns nullopt after writing the reason through `error`, which must
 * therefore not be null.
 */
#include "http/tls.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>
#include <QTemporaryFile>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace lendwise::service {

std::optional<TlsFiles> ensureSelfSignedCertificate(const QString &dataDir, QString *error)
{
    const QString dir = dataDir + u"/tls"_s;
    TlsFiles files{dir + u"/server.crt"_s, dir + u"/server.key"_s};
    // The common case ends here without the lock: two files that exist are taken as they are,
    // without looking inside them.
    if (QFile::exists(files.certificate) && QFile::exists(files.key))
        return files;
    if (!QDir().mkpath(dir)) {
        *error = u"cannot create "_s + dir;
        return std::nullopt;
    }
    // Two servers starting at once: one creates the pair, the other waits and takes it.
    QLockFile lock(dir + u"/.create.lock"_s);
    // The three limits build on each other: openssl gets 60 s below, a waiting server gives up
    // after 90 s, and a lock counts as stale by age after 120 s. With the last shorter than the
    // first, a second server could take over the lock while the first is still creating.
    lock.setStaleLockTime(120000);
    if (!lock.tryLock(90000)) {
        *error = u"cannot lock "_s + dir + u" to create a certificate"_s;
        return std::nullopt;
    }
    // Asked again under the lock, since another server may have finished the pair while this one
    // waited.
    if (QFile::exists(files.certificate) && QFile::exists(files.key))
        return files;
    // Written under other names and renamed into place, key first: the certificate's
    // presence means the pair is complete.
    const QString newKey = files.key + u".new"_s;
    const QString newCertificate = files.certificate + u".new"_s;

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
                 "basicConstraints = critical, CA:FALSE\n"
                 "keyUsage = critical, digitalSignature\n"
                 "extendedKeyUsage = serverAuth\n"
                 "subjectKeyIdentifier = hash\n"
                 "subjectAltName = IP:127.0.0.1, DNS:localhost\n");
    // Closing flushes the text so that openssl can read it; the file itself stays until `config`
    // is destroyed, so `config` has to outlive the process.
    config.close();

    QProcess openssl;
    // openssl reports its complaints on stderr; merged, they reach the error text through readAll.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(u"openssl"_s,
                  {u"req"_s, u"-x509"_s, u"-new"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                   u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-sha256"_s, u"-days"_s, u"825"_s, u"-config"_s,
                   config.fileName(), u"-keyout"_s, newKey, u"-out"_s, newCertificate});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = u"openssl could not create a certificate: "_s
            + (openssl.error() == QProcess::FailedToStart ? u"the openssl command is not installed"_s
                                                          : QString::fromLocal8Bit(openssl.readAll()).trimmed());
        QFile::remove(newKey);
        QFile::remove(newCertificate);
        return std::nullopt;
    }
    // Done before the rename, which carries the mode along to the final name.
    QFile::setPermissions(newKey, QFile::ReadOwner | QFile::WriteOwner);
    // An old certificate without its key may still lie here. It goes first, or the new key would
    // for a moment stand beside a certificate it does not belong to.
    QFile::remove(files.certificate);
    if (std::rename(QFile::encodeName(newKey).constData(), QFile::encodeName(files.key).constData()) != 0
        || std::rename(QFile::encodeName(newCertificate).constData(), QFile::encodeName(files.certificate).constData())
            != 0) {
        *error = u"cannot move the new certificate into "_s + dir;
        return std::nullopt;
    }
    return files;
}

namespace {

// True when `keyPem` is the private key of the first certificate in `certificatePem`.
bool keyMatchesCertificate(const QByteArray &certificatePem, const QByteArray &keyPem)
{
    // BIO_new_mem_buf reads the caller's bytes in place, so both arrays have to outlive the BIOs.
    const std::unique_ptr<BIO, decltype(&BIO_free)> certBio(
        BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())), BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())),
                                                           BIO_free);
    if (!certBio || !keyBio)
        return false;
    const std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                           X509_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

// Forward secrecy and authenticated encryption only: TLS 1.3, or 1.2 with ECDHE and GCM or
// ChaCha20, authenticated by the certificate. Pre-shared-key suites (ECDHE-PSK-…) are left
// out: no key is ever configured, so offering them only widens what a client may try.
QList<QSslCipher> aeadCiphers()
{
    QList<QSslCipher> out;
    for (const QSslCipher &c : QSslConfiguration::supportedCiphers()) {
        const QString name = c.name();
        const bool aead = name.contains(u"GCM"_s) || name.contains(u"CHACHA20"_s);
        const bool tls13 = c.protocol() == QSsl::TlsV1_3;
        const bool psk = name.contains(u"PSK"_s) || c.authenticationMethod().contains(u"PSK"_s);
        // TLS 1.3 suites are let in by protocol, as their names carry no ECDHE- prefix. For 1.2,
        // ECDHE-RSA-AES128-GCM-SHA256 passes, AES128-GCM-SHA256 fails on the prefix and
        // ECDHE-RSA-AES128-SHA256 on the mode.
        if (!psk && (tls13 || (aead && name.startsWith(u"ECDHE-"_s))))
            out.append(c);
    }
    return out;
}

} // namespace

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
    // QSslKey has to be told the algorithm, so each is tried until one parses; EC comes first, the
    // kind created above.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        *error = files.key + u" holds no unencrypted PEM private key"_s;
        return std::nullopt;
    }
    // The first readAll left the file at its end; without the seek the check would get no bytes
    // and refuse a matching pair.
    certFile.seek(0);
    if (!keyMatchesCertificate(certFile.readAll(), keyPem)) {
        *error = files.key + u" is not the private key of the certificate in "_s + files.certificate;
        return std::nullopt;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setCiphers(aeadCiphers());
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // HTTP/1.1 only: our server speaks nothing else.
    config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    return config;
}

} // namespace lendwise::service

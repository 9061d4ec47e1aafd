// How lendwise-server listens: HTTPS with its own self-signed certificate or a given
// one, and plain HTTP only when asked for.

#include "server_process.h"

#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test starts its own server process and judges it from outside: by the certificate presented
// on the wire, by files under its data directory and by the status of an API request. Servers and
// temporary directories are locals, so no test depends on what another left behind.
class TestServiceTransport : public QObject
{
    Q_OBJECT

    static QSslCertificate peerCertificate(const QUrl &url)
    {
        QSslSocket socket;
        // The helper only fetches what the server presents. With verification on, a self-signed
        // certificate would fail the handshake and the caller would get a null certificate.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(url.host(), quint16(url.port()));
        if (!socket.waitForEncrypted(10000))
            return QSslCertificate();
        return socket.peerCertificate();
    }

private Q_SLOTS:
    void selfSignedForLoopbackNames()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        QCOMPARE(server.baseUrl().scheme(), u"https"_s);
        QCOMPARE(server.baseUrl().host(), u"127.0.0.1"_s);
        QVERIFY(server.certificatePath().startsWith(server.dataDir()));
        const QList<QSslCertificate> ca = server.caCertificates();
        // This has to precede ca[0]: QCOMPARE leaves the test when it fails, so an empty list is
        // never indexed.
        QCOMPARE(ca.size(), 1);
        const auto names = ca[0].subjectAlternativeNames();
        QVERIFY(names.values(QSsl::IpAddressEntry).contains(u"127.0.0.1"_s));
        QVERIFY(names.values(QSsl::DnsEntry).contains(u"localhost"_s));
        // Ties the file to the wire: the certificate handed to clients as their CA must be the
        // very one the handshake presents.
        QCOMPARE(peerCertificate(server.baseUrl()), ca[0]);

        // A restart keeps the certificate the client was given.
        server.stop();
        QVERIFY2(server.start(), qPrintable(server.error()));
        QCOMPARE(server.caCertificates(), ca);
        QCOMPARE(Client(server).get(u"/api/libraries"_s).status, 200);
    }

    void servesTheGivenCertificate()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath(u"given.crt"_s);
        const QString key = dir.filePath(u"given.key"_s);
        QProcess openssl;
        // -nodes leaves the key unencrypted, so nothing waits for a passphrase. The IP entry in
        // subjectAltName is what lets a client verify a connection to 127.0.0.1.
        openssl.start(u"openssl"_s,
                      {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                       u"/CN=given"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, key, u"-out"_s,
                       cert});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);

        ServerProcess server;
        QVERIFY2(server.start({u"--cert"_s, cert, u"--key"_s, key}), qPrintable(server.error()));
        const QList<QSslCertificate> given = QSslCertificate::fromPath(cert);
        QCOMPARE(peerCertificate(server.baseUrl()), given.value(0));
        // A given certificate takes the place of the server's own, so none may have been generated
        // in the data directory.
        QVERIFY(!QFile::exists(server.dataDir() + u"/tls/server.crt"_s));
        QCOMPARE(Client(server).get(u"/api/libraries"_s).status, 200);
    }

    void plainHttpOnlyWhenAsked()
    {
        ServerProcess server;
        QVERIFY2(server.start({u"--insecure-http"_s}), qPrintable(server.error()));
        QCOMPARE(server.baseUrl().scheme(), u"http"_s);
        QCOMPARE(Client(server).get(u"/api/libraries"_s).status, 200);
    }

    void refusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("host name") << QStringList{u"--listen"_s, u"example.org:8443"_s};
        QTest::addRow("no port") << QStringList{u"--listen"_s, u"127.0.0.1"_s};
        QTest::addRow("cert without key") << QStringList{u"--cert"_s, u"/nonexistent"_s};
        // Both options are present here, so unlike in the row before, the unreadable paths are
        // what is left to refuse.
        QTest::addRow("missing cert files")
            << QStringList{u"--cert"_s, u"/nonexistent"_s, u"--key"_s, u"/nonexistent"_s};
        QTest::addRow("version without URL") << QStringList{u"--latest-version"_s, u"3.0.0"_s};
    }
    void refusesBadOptions()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        QProcess p;
        p.start(QStringLiteral(LENDWISE_SERVER_EXECUTABLE), QStringList{u"--data-dir"_s, dir.path()} + args);
        // A server that accepted the options would keep running, so the timeout is itself a
        // failure. The exit code means something only once the process has ended.
        QVERIFY(p.waitForFinished(10000));
        QVERIFY(p.exitCode() != 0);
        QVERIFY(!p.readAllStandardError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServiceTransport)
#include "tst_service_transport.moc"

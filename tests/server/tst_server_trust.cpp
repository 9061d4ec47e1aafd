// Certificates trusted for one server: the one the packaged server publishes, for the
// default loopback address, and those the reader pinned; a changed certificate refused with
// its own message. Against a real HTTPS server on loopback with a self-signed certificate.

#include "loopback_server.h"
#include "task_helpers.h"

#include "platform/config.h"
#include "platform/settings_store.h"
#include "server/http_client.h"
#include "server/server_trust.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Exercises the rules by which a server's certificate is accepted, from real TLS handshakes
// against a loopback HTTPS server down to direct calls of judge(), and also the order in which the
// server address is chosen. Most cases build a ServerTrust, give it a published file or a pin,
// hand it to an HttpClient and then compare both the result of the request and the verdict that
// was recorded. The pin has to be in place before the request, because it is consulted during the
// handshake. The three enums are declared as metatypes so that they can be columns of the data
// tables.
Q_DECLARE_METATYPE(ServerTrust::Verdict)
Q_DECLARE_METATYPE(ServerUrlSource)
Q_DECLARE_METATYPE(ConnectionCheck::Outcome)

namespace {

// Another self-signed certificate, for the server that is not the one we talk to.
QString otherCertificate(const QTemporaryDir &dir)
{
    // The file is made on the first call and reused by later ones, so the cases that share the
    // directory also share one certificate and pay for openssl once.
    const QString path = dir.filePath(u"other.crt"_s);
    if (!QFile::exists(path)) {
        QProcess openssl;
        // -x509 writes a self-signed certificate instead of a signing request, and -nodes leaves
        // the key unencrypted, so openssl never stops to ask for a passphrase.
        openssl.start(u"openssl"_s,
                      {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                       u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-keyout"_s,
                       dir.filePath(u"other.key"_s), u"-out"_s, path});
        openssl.waitForFinished(60000);
    }
    return path;
}

// The first certificate in a PEM file, or a null one when the file is missing or holds none.
QSslCertificate certificateIn(const QString &path)
{
    const QList<QSslCertificate> all = QSslCertificate::fromPath(path, QSsl::Pem);
    return all.isEmpty() ? QSslCertificate() : all.constFirst();
}

} // namespace

class TestServerTrust : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_nam;
    // Replaced before each data row, so the list of received requests starts empty; handshakes()
    // relies on that to show that a refused connection carried no request.
    std::unique_ptr<LoopbackServer> m_server;
    // Lives as long as the test object and is shared by the cases. Nothing writes absent.crt into
    // it, so that path stands for a server that published no certificate.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LoopbackServer>();
        m_server->on(u"/api/app_version"_s, CannedReply::json(R"({"version":"1.0"})"));
        // A fresh manager per case: a connection kept alive would skip the handshake.
        m_nam.clearConnectionCache();
    }

    void handshakes_data()
    {
        QTest::addColumn<QString>("pin"); // "", "own", "other"
        QTest::addColumn<QString>("published"); // "", "own", "other"
        QTest::addColumn<bool>("publishedForServer");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("says"); // part of the failure's message
        QTest::addColumn<ServerTrust::Verdict>("verdict");
        using V = ServerTrust::Verdict;
        // The first two columns are words that handshakes() turns into files; an empty word means
        // no pin, or no published certificate.
        QTest::addRow("nobody vouches") << ""
                                        << "" << true << false << u"不受信任"_s << V::Unknown;
        QTest::addRow("published for this address") << ""
                                                    << "own" << true << true << QString() << V::Trusted;
        // The right certificate is published, but the trust is built for port 8443 while the
        // request goes to the port of the loopback server, so the file does not vouch for it.
        QTest::addRow("published, but for the default address only")
            << ""
            << "own" << false << false << u"不受信任"_s << V::Unknown;
        QTest::addRow("another certificate published") << ""
                                                       << "other" << true << false << u"不受信任"_s << V::Unknown;
        QTest::addRow("pinned") << "own"
                                << "" << true << true << QString() << V::Trusted;
        // A pin that does not match gives Changed and its own message, whereas a published
        // certificate that does not match only leaves the server Unknown.
        QTest::addRow("pinned another: changed") << "other"
                                                 << "" << true << false << u"已更改"_s << V::Changed;
        // A pin is the reader's word: the published file does not override it.
        QTest::addRow("pinned another, this one published") << "other"
                                                            << "own" << true << false << u"已更改"_s << V::Changed;
    }
    void handshakes()
    {
        QFETCH(QString, pin);
        QFETCH(QString, published);
        QFETCH(bool, publishedForServer);
        QFETCH(bool, answered);
        QFETCH(QString, says);
        QFETCH(ServerTrust::Verdict, verdict);

        const QString own = LoopbackServer::certificateFile();
        const QString other = otherCertificate(m_dir);
        // Turns a word from the table into a path; any word but "own" and "other" gives an empty
        // string, which is why the callers test for emptiness first.
        const auto file = [&](const QString &which) {
            return which == u"own" ? own : which == u"other" ? other : QString();
        };
        const QUrl server = m_server->baseUrl();
        ServerTrust trust(published.isEmpty() ? m_dir.filePath(u"absent.crt"_s) : file(published),
                          publishedForServer ? server : QUrl(u"https://127.0.0.1:8443"_s));
        if (!pin.isEmpty())
            trust.pin(server, certificateIn(file(pin)));

        // Declared after the trust it points to, so it is destroyed first and never holds a
        // dangling pointer.
        HttpClient http(&m_nam);
        http.setTrust(&trust);
        const QNetworkRequest request = http.request(server.resolved(QUrl(u"/api/app_version"_s)), 5s);
        if (answered) {
            QCOMPARE(run(http.get(request)).status, 200);
        } else {
            const TransportError error = failure<TransportError>(http.get(request));
            QCOMPARE(error.code(), QNetworkReply::SslHandshakeFailedError);
            QVERIFY2(QString::fromUtf8(error.what()).contains(says), error.what());
            // An empty list shows that the refusal came in the handshake, before the path or
            // headers of the request reached the server.
            QVERIFY(m_server->requests().isEmpty());
        }
        // The preferences show what the server presented, and the verdict it got.
        const auto seen = trust.lastSeen(server);
        // Checked before it is dereferenced below; a failed QVERIFY returns from the test.
        QVERIFY(seen);
        // What was seen is the server's own certificate in each row, even where another one was
        // pinned or published.
        QCOMPARE(seen->certificate, certificateIn(own));
        QCOMPARE(seen->verdict, verdict);
        // The client was given no extra CAs, so a Trusted verdict here can only come from the pin
        // or the published file.
        QVERIFY(!seen->systemTrusted);
    }

    // "测试连接": what came of asking a server, in a sentence, with the certificate to show and
    // whether trusting it would help.
    void connectionChecks_data()
    {
        QTest::addColumn<QString>("setup"); // how the server and our trust stand
        QTest::addColumn<ConnectionCheck::Outcome>("outcome");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("showsCertificate");
        QTest::addColumn<bool>("canTrust");
        using O = ConnectionCheck::Outcome;
        // canTrust is true just for this row and "changed", the two where a pin would turn the
        // result into Reachable.
        QTest::addRow("untrusted") << u"untrusted"_s << O::Untrusted << u"SHA-256 指纹"_s << true << true;
        QTest::addRow("pinned") << u"pinned"_s << O::Reachable << u"你为此服务器信任"_s << true << false;
        QTest::addRow("published") << u"published"_s << O::Reachable << u"本机 Lendwise 服务器发布"_s << true << false;
        // No certificate is shown when the system already vouches for it, unlike the pinned and
        // published rows, which are reachable too but do show one.
        QTest::addRow("system") << u"system"_s << O::Reachable << u"受系统信任"_s << false << false;
        QTest::addRow("changed") << u"changed"_s << O::Changed << u"证书已更改"_s << true << true;
        QTest::addRow("not lendwise") << u"404"_s << O::NotLendwise << u"HTTP 404"_s << false << false;
        QTest::addRow("nobody listening") << u"closed"_s << O::Unreachable << u"无法连接："_s << false << false;
    }
    void connectionChecks()
    {
        QFETCH(QString, setup);
        QFETCH(ConnectionCheck::Outcome, outcome);
        QFETCH(QString, says);
        QFETCH(bool, showsCertificate);
        QFETCH(bool, canTrust);
        // Not const, because the "closed" setup moves it to another port.
        QUrl server = m_server->baseUrl();
        const QSslCertificate own = certificateIn(LoopbackServer::certificateFile());
        ServerTrust trust(setup == u"published" ? LoopbackServer::certificateFile() : m_dir.filePath(u"absent.crt"_s),
                          server);
        if (setup == u"pinned")
            trust.pin(server, own);
        if (setup == u"changed")
            trust.pin(server, certificateIn(otherCertificate(m_dir)));
        // Registered for the same path that init() answered with 200, so that the handshake
        // succeeds and the check fails on the HTTP status alone.
        if (setup == u"404")
            m_server->on(u"/api/app_version"_s, CannedReply::json("{}", 404));
        // Listening without naming a port lets the system pick a free one. The listener is
        // destroyed at the end of this block, so the port is known but nobody answers on it when
        // the check runs.
        if (setup == u"closed") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            server.setPort(closed.serverPort());
        }
        // The "404" setup needs the extra CAs as well: without them the check would end as
        // Untrusted and never see the status.
        HttpClient http(&m_nam,
                        setup == u"system" || setup == u"404" ? m_server->caCertificates() : QList<QSslCertificate>());
        http.setTrust(&trust);
        const ConnectionCheck check = run(checkConnection(http, server, 5s));
        QCOMPARE(check.outcome, outcome);
        QVERIFY2(check.message.contains(says), qPrintable(check.message));
        QCOMPARE(check.certificate.has_value(), showsCertificate);
        // The summary is read only where one is expected; the comparison above has already made
        // sure that it is there.
        if (showsCertificate)
            QCOMPARE(check.certificate->fingerprint, CertificateSummary::of(own).fingerprint);
        QCOMPARE(check.canTrust, canTrust);
        // Trusting what was shown makes the next check succeed.
        if (canTrust) {
            // Pins the very certificate the check reported. In the "changed" row this takes the
            // place of the pin for the other certificate.
            trust.pin(server, check.presented);
            // Forces a new handshake, so the second check is decided by the new pin and not by a
            // connection left open.
            m_nam.clearConnectionCache();
            QCOMPARE(run(checkConnection(http, server, 5s)).outcome, ConnectionCheck::Outcome::Reachable);
        }
    }

    // A certificate the system store (here: the extra CAs) trusts needs no pin and is
    // noted as trusted by the system.
    void systemTrustNeedsNoPin()
    {
        ServerTrust trust(m_dir.filePath(u"absent.crt"_s));
        // Here the loopback server's CAs are passed in, so the handshake raises no error that a
        // pin or a published file would have to excuse.
        HttpClient http(&m_nam, m_server->caCertificates());
        http.setTrust(&trust);
        QCOMPARE(run(http.get(http.request(m_server->baseUrl().resolved(QUrl(u"/api/app_version"_s)), 5s))).status,
                 200);
        const auto seen = trust.lastSeen(m_server->baseUrl());
        QVERIFY(seen);
        QVERIFY(seen->systemTrusted);
        QCOMPARE(seen->verdict, ServerTrust::Verdict::Trusted);
    }

    // Only the want of trust is waived: an expired or revoked certificate is refused even when
    // pinned, and a pin is for its host and port alone.
    void onlyTrustIsWaived_data()
    {
        QTest::addColumn<QSslError::SslError>("error");
        QTest::addColumn<QString>("server");
        QTest::addColumn<ServerTrust::Verdict>("verdict");
        using V = ServerTrust::Verdict;
        // The pin is always for books.example.org without a port; each row varies either the TLS
        // error or the address that is asked about.
        QTest::addRow("self-signed") << QSslError::SelfSignedCertificate << u"https://books.example.org"_s
                                     << V::Trusted;
        // A host name that does not match is waived like a self-signed certificate, since the pin
        // already ties this certificate to the host.
        QTest::addRow("host name") << QSslError::HostNameMismatch << u"https://books.example.org"_s << V::Trusted;
        // The pinned certificate is the one presented, so the verdict is Unknown and not Changed:
        // the pin matches but does not excuse this error.
        QTest::addRow("expired") << QSslError::CertificateExpired << u"https://books.example.org"_s << V::Unknown;
        QTest::addRow("not yet valid") << QSslError::CertificateNotYetValid << u"https://books.example.org"_s
                                       << V::Unknown;
        QTest::addRow("revoked") << QSslError::CertificateRevoked << u"https://books.example.org"_s << V::Unknown;
        // An https address without a port means 443, so looking up port 8443 finds no pin.
        QTest::addRow("other port") << QSslError::SelfSignedCertificate << u"https://books.example.org:8443"_s
                                    << V::Unknown;
        // Capitals in the host and an explicit 443 name the same server as the pinned address, so
        // the pin is found.
        QTest::addRow("host in capitals")
            << QSslError::SelfSignedCertificate << u"https://BOOKS.example.org:443"_s << V::Trusted;
    }
    void onlyTrustIsWaived()
    {
        QFETCH(QSslError::SslError, error);
        QFETCH(QString, server);
        QFETCH(ServerTrust::Verdict, verdict);
        const QSslCertificate certificate = certificateIn(LoopbackServer::certificateFile());
        // The braces matter: with QString() in their place the line would declare a function
        // instead of an object.
        ServerTrust trust(QString{});
        trust.pin(QUrl(u"https://books.example.org"_s), certificate);
        // The error is handed in directly, without a network, so expiry and revocation can be
        // tried with the ordinary test certificate.
        QCOMPARE(trust.judge(QUrl(server), certificate, {QSslError(error, certificate)}), verdict);
    }

    // Pins survive a restart in the settings, one per host and port; entries that are not
    // ours are passed over.
    void pinsLiveInTheSettings()
    {
        const QString path = m_dir.filePath(u"settings.ini"_s);
        const QSslCertificate own = certificateIn(LoopbackServer::certificateFile());
        const QSslCertificate other = certificateIn(otherCertificate(m_dir));
        {
            // The inner block ends the life of this store and this trust, so what is checked
            // afterwards can only have come from the file.
            SettingsStore settings(path);
            ServerTrust trust(QString{});
            trust.pin(QUrl(u"https://a.example.org"_s), own);
            trust.pin(QUrl(u"https://b.example.org:8443"_s), other);
            // Pinned and then forgotten before saving, to show that a removed pin does not come
            // back with the others.
            trust.pin(QUrl(u"https://c.example.org"_s), own);
            trust.forget(QUrl(u"https://c.example.org"_s));
            trust.save(settings);
            // Read back after save(), so that the two bad entries are added beside the real ones
            // and restore() has to pick between them.
            QStringList entries = *settings.stringArray(QString::fromLatin1(ServerTrust::kSettingsKey));
            // The first has no host or value at all; the second has the look of an entry but a
            // value of only four characters, and must not count as a pin for d.example.org.
            entries << u"garbage"_s << u"d.example.org:443=abcd"_s;
            settings.setStringArray(QString::fromLatin1(ServerTrust::kSettingsKey), entries);
        }
        SettingsStore settings(path);
        ServerTrust trust(QString{});
        trust.restore(settings);
        // Holds only an error that a pin can excuse, so the verdicts below depend on the restored
        // pins alone.
        const QList<QSslError> selfSigned{QSslError(QSslError::SelfSignedCertificate, own)};
        QCOMPARE(trust.judge(QUrl(u"https://a.example.org"_s), own, selfSigned), ServerTrust::Verdict::Trusted);
        // The pin for b was the other certificate, so presenting this one gives Changed. That
        // shows the port and the certificate both survived, where a lost pin would give Unknown.
        QCOMPARE(trust.judge(QUrl(u"https://b.example.org:8443"_s), own, selfSigned), ServerTrust::Verdict::Changed);
        QVERIFY(!trust.hasPin(QUrl(u"https://c.example.org"_s)));
        QVERIFY(!trust.hasPin(QUrl(u"https://d.example.org"_s)));
    }

    void summaryOfACertificate()
    {
        const QSslCertificate own = certificateIn(LoopbackServer::certificateFile());
        const CertificateSummary summary = CertificateSummary::of(own);
        // A SHA-256 digest has 32 bytes, each written as two hex digits, with a colon between
        // neighbours: 32 * 3 - 1 = 95 characters.
        QCOMPARE(summary.fingerprint.size(), 32 * 3 - 1);
        QCOMPARE(QString(summary.fingerprint).remove(u':').toLower().toLatin1(),
                 own.digest(QCryptographicHash::Sha256).toHex());
        // The date is compared in local time, which near midnight can be a different day from the
        // UTC expiry date.
        QVERIFY(summary.validity().contains(own.expiryDate().toLocalTime().date().toString(Qt::ISODate)));
    }

    // The command line and the environment win over the address saved in the preferences,
    // which wins over the default; a saved address that is not valid is passed over.
    void savedAddressPrecedence_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<ServerUrlSource>("source");
        // All three sources are filled in with different hosts, so the expected address shows
        // which one won; the next rows take them away one by one.
        QTest::addRow("command line") << QStringList{u"--server"_s, u"https://cli.example.org"_s}
                                      << u"https://env.example.org"_s << u"https://saved.example.org"_s
                                      << u"https://cli.example.org"_s << ServerUrlSource::CommandLine;
        QTest::addRow("environment") << QStringList{} << u"https://env.example.org"_s << u"https://saved.example.org"_s
                                     << u"https://env.example.org"_s << ServerUrlSource::Environment;
        QTest::addRow("saved") << QStringList{} << QString() << u"https://saved.example.org"_s
                               << u"https://saved.example.org"_s << ServerUrlSource::Settings;
        // The saved address is plain http, and the result is the default address with Default as
        // its source, not an error.
        QTest::addRow("saved but invalid") << QStringList{} << QString() << u"http://saved.example.org"_s
                                           << u"https://127.0.0.1:8443"_s << ServerUrlSource::Default;
        QTest::addRow("nothing") << QStringList{} << QString() << QString() << u"https://127.0.0.1:8443"_s
                                 << ServerUrlSource::Default;
    }
    void savedAddressPrecedence()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, saved);
        QFETCH(QString, expected);
        QFETCH(ServerUrlSource, source);
        // Starts out empty instead of copying the process environment, so a variable set on the
        // machine running the tests cannot change the result.
        QProcessEnvironment env;
        // An empty column leaves the variable unset, which is not the same as setting it to an
        // empty string.
        if (!environment.isEmpty())
            env.insert(u"LENDWISE_SERVER_URL"_s, environment);
        // The program name goes first, as in a real argument list. std::get throws if readConfig
        // returned something other than an AppConfig, which ends the case as a failure.
        const auto config = std::get<AppConfig>(readConfig(QStringList{u"lendwise"_s} + arguments, env, saved));
        QCOMPARE(config.serverUrl, QUrl(expected));
        QCOMPARE(config.serverUrlSource, source);
    }
};

// Runs the tests under a QCoreApplication, which gives the network code its event loop without
// needing a display. The moc output is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerTrust)
#include "tst_server_trust.moc"

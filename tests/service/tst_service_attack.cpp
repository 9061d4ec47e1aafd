// lendwise-server attacked as an adversary would on loopback. After each attack a new,
// well-behaved client must be served at once: the attack may cost its own connections,
// never other people's.

#include "raw_http.h"
#include "server_process.h"

#include "http/tls.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QJsonArray>
#include <QSslCipher>
#include <QTcpSocket>
#include <QTest>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Deadlines of the server under test, shortened through its timing table.
constexpr int kHeadMs = 1000;
constexpr int kBodyMs = 1500;
constexpr int kHandshakeMs = 1000;
// A new client counts as served promptly when its whole exchange, TLS handshake
// included, is over within this.
constexpr int kPromptlyMs = 1000;

} // namespace

// Qt Test runs the slots in the order they are declared. Most of them share m_server, which
// initTestCase fills and starts; a test that needs other options or lowers the server's limits
// starts a server of its own. noNoiseInTheLog has to stay last, because it reads what the shared
// server logged during the tests before it.
class TestServiceAttack : public QObject
{
    Q_OBJECT

    ServerProcess m_server;

    QUrl base() const { return m_server.baseUrl(); }

    // A failed connection is returned as well and shows only in connected(). Each call makes a
    // separate connection, so tests can hold many side by side.
    std::unique_ptr<RawConnection> connectRaw(int timeoutMs = 5000)
    {
        return std::make_unique<RawConnection>(base(), m_server.caCertificates(), timeoutMs);
    }

    // A new client, fresh connection and handshake, asks for the libraries.
    bool newClientServedPromptly(ServerProcess &server)
    {
        // Started before the constructor below, which connects and does the handshake. If that
        // takes 300 ms, the answer has 700 ms left. The lower bound of 1 keeps the read timeout
        // positive when the time is already used up.
        QElapsedTimer clock;
        clock.start();
        RawConnection c(server.baseUrl(), server.caCertificates(), kPromptlyMs);
        if (!c.connected()) {
            qWarning("new client could not connect within %d ms", kPromptlyMs);
            return false;
        }
        c.send(getRequest("/api/libraries"));
        const RawResponse r = c.read(int(std::max<qint64>(1, kPromptlyMs - clock.elapsed())));
        if (r.status != 200)
            qWarning("new client got %d after %lld ms", r.status, static_cast<long long>(clock.elapsed()));
        // The clock is checked again because an answer can arrive complete and still be late.
        return r.status == 200 && clock.elapsed() <= kPromptlyMs;
    }
    bool newClientServedPromptly() { return newClientServedPromptly(m_server); }

    // Plain TCP even though the server speaks TLS, so no handshake begins unless the caller writes
    // something. A socket that fails to connect is still returned; the callers judge the server by
    // how it treats a new client afterwards.
    std::vector<std::unique_ptr<QTcpSocket>> openPlain(int count)
    {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < count; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(base().host(), quint16(base().port()));
            s->waitForConnected(5000);
            sockets.push_back(std::move(s));
        }
        return sockets;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Imported before start(), which would otherwise begin with an empty catalogue.
        const auto imported = m_server.import(ServerProcess::samplePath(), {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        // Has to come before start(), as the variable counts for the next start only. Tests on
        // servers of their own do not get these short deadlines unless they set them too.
        m_server.setEnvironmentVariable(u"LENDWISE_SERVER_TEST_TIMING"_s,
                                        u"head=%1,body=%2,handshake=%3"_s.arg(kHeadMs).arg(kBodyMs).arg(kHandshakeMs));
        QVERIFY2(m_server.start({u"--access-log"_s, u"-"_s}), qPrintable(m_server.error()));
    }

    void abandonedHandshakes_data()
    {
        QTest::addColumn<QByteArray>("sent"); // before closing
        QTest::addColumn<bool>("reset");
        QTest::addRow("closed at once") << QByteArray() << false;
        QTest::addRow("reset at once") << QByteArray() << true;
        QTest::addRow("garbage instead of a hello") << QByteArray("GET / HTTP/1.1\r\n\r\n") << false;
        // Six bytes cannot hold a complete ClientHello, whose random field alone takes 32, so the
        // connection ends while the server still waits for the rest.
        QTest::addRow("half a hello") << QByteArray::fromHex("160301020001") << false;
    }
    void abandonedHandshakes()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, reset);
        // All 40 sockets are open before the first is closed, so the server has to hold them at
        // the same time. They are destroyed when the loop ends, before the new client tries.
        for (auto &s : openPlain(40)) {
            if (!sent.isEmpty()) {
                s->write(sent);
                // No event loop runs between the write and the close, so the bytes are pushed out
                // here.
                s->flush();
            }
            // abort() drops the connection at once, while disconnectFromHost() first lets pending
            // data go out.
            if (reset)
                s->abort();
            else
                s->disconnectFromHost();
        }
        QVERIFY(newClientServedPromptly());
    }

    void idleSocketsDoNotDelayOthers()
    {
        const auto idle = openPlain(60);
        // The 60 idle sockets are still open at this point: the new client is served beside them,
        // not after them.
        QVERIFY(newClientServedPromptly());
        // Sockets that never start a handshake are let go at its deadline.
        QTest::qWait(kHandshakeMs + 300);
        // The last socket opened is examined, as its deadline runs out last. The comma expression
        // lets the socket take in a close by the server and then yields false, so that the macro
        // tries again.
        QTRY_VERIFY_WITH_TIMEOUT(idle.back()->state() != QAbstractSocket::ConnectedState
                                     || (idle.back()->waitForReadyRead(10), false),
                                 5000);
    }

    void slowHeadsAreCutOff_data()
    {
        // Neither start contains the empty line that ends a head. The first stops inside a header
        // name; after the second, the added bytes begin a new one. The server therefore never has
        // a whole request to answer.
        QTest::addColumn<QByteArray>("start"); // sent at once; then one byte at a time
        QTest::addRow("trickled head") << QByteArray("GET /api/libraries HTTP/1.1\r\nX-");
        QTest::addRow("head that never ends") << QByteArray("GET /api/libraries HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    void slowHeadsAreCutOff()
    {
        QFETCH(QByteArray, start);
        std::vector<std::unique_ptr<RawConnection>> slow;
        for (int i = 0; i < 20; ++i) {
            slow.push_back(connectRaw());
            QVERIFY(slow.back()->connected());
            slow.back()->send(start);
        }
        QElapsedTimer clock;
        clock.start();
        // One more byte every 200 ms does not earn more time.
        while (clock.elapsed() < kHeadMs + 500) {
            // The server may have cut some of them off during the loop; those get no more bytes.
            for (auto &c : slow) {
                if (c->connected())
                    c->send("a");
            }
            // The wait also runs the event loop, through which the client sockets learn that they
            // were closed.
            QTest::qWait(200);
        }
        // Asked while the 20 slow connections are still held on this side, whatever the server has
        // done with them.
        QVERIFY(newClientServedPromptly());
        for (auto &c : slow) {
            // The answer may have arrived during the loop above and is only collected here. A 408
            // alone is not enough: the server must also close the connection.
            const RawResponse r = c->read(3000);
            QCOMPARE(r.status, 408);
            QVERIFY(c->waitForClose(3000));
        }
    }

    void slowBodyIsCutOff()
    {
        auto c = connectRaw();
        // The head is complete, so the body's deadline applies now, not the head's. Of the 100
        // bytes announced only 9 are sent.
        c->send("POST /api/search_book HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"title\":");
        QVERIFY(newClientServedPromptly());
        // The new client is served while this body is still incomplete; the wait here allows 4500
        // ms in all for the 408.
        QCOMPARE(c->read(kBodyMs + 3000).status, 408);
    }

    void oversizedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // The filler alone is 17 × 1024 = 17408 bytes, over the 16384 allowed, so the other
        // headers do not matter.
        QTest::addRow("head over 16 KiB")
            << getRequest("/api/libraries", "X-Filler: " + QByteArray(17 * 1024, 'a') + "\r\n") << 431;
        QTest::addRow("body of 5 MB") << postRequest("/api/search_book",
                                                     R"({"title":")" + QByteArray(5 * 1024 * 1024, 'a') + R"("})")
                                      << 413;
        // The JSON around the title adds 12 bytes: 65536 + 12 = 65548. A change to the limit or to
        // the wrapper can move this row to the other side.
        QTest::addRow("body just over 64 KiB")
            << postRequest("/api/search_book", R"({"title":")" + QByteArray(64 * 1024, 'a') + R"("})") << 413;
        // No body byte follows, so the refusal has to come from the announced length alone. A
        // server that waited for the body would end in a 408 instead.
        QTest::addRow("length announced, never sent")
            << QByteArray("POST /api/search_book HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n") << 413;
        // With two different lengths nobody can say where the body ends, so neither may be picked.
        QTest::addRow("conflicting lengths") << QByteArray(
            "POST /api/search_book HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 20\r\n\r\n{}")
                                             << 400;
        // The chunks are well formed; what the server refuses is the transfer coding itself, hence
        // 501 and not 400.
        QTest::addRow("chunked body") << QByteArray(
            "POST /api/search_book HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
                                      << 501;
        QTest::addRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
        // Unlike the row before, this has a readable request line, so it is the version that is
        // refused.
        QTest::addRow("HTTP/2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << 505;
    }
    void oversizedRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        auto c = connectRaw();
        QVERIFY(c->connected());
        c->send(request);
        const RawResponse r = c->read(10000);
        QCOMPARE(r.status, status);
        // A refusal made before any handler runs must still carry the JSON error body that clients
        // expect.
        QVERIFY2(r.body.contains("\"error\""), r.body.constData());
        // After a refusal the connection cannot be used again: unread body bytes would be taken
        // for the next request. 1500 + 7000 gives the server 8.5 s to close it.
        QVERIFY(c->waitForClose(kBodyMs + 7000));
        QVERIFY(newClientServedPromptly());
    }

    void connectionEnds_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("closes");
        // The rows follow the defaults of the two versions: HTTP/1.1 keeps the connection unless
        // told to close it, HTTP/1.0 closes it unless asked to keep it.
        QTest::addRow("HTTP/1.1") << QByteArray("GET /api/libraries HTTP/1.1\r\nHost: x\r\n\r\n") << false;
        QTest::addRow("Connection: close")
            << QByteArray("GET /api/libraries HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") << true;
        QTest::addRow("HTTP/1.0") << QByteArray("GET /api/libraries HTTP/1.0\r\n\r\n") << true;
        QTest::addRow("HTTP/1.0 keep-alive")
            << QByteArray("GET /api/libraries HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << false;
    }
    void connectionEnds()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, closes);
        auto c = connectRaw();
        c->send(request);
        const RawResponse r = c->read();
        QCOMPARE(r.status, 200);
        // Checked both ways: the header must announce a close that comes, and must not announce
        // one that does not.
        QCOMPARE(r.header("Connection").toLower() == "close", closes);
        // Where the connection should stay open, the full 300 ms pass without a close; where it
        // should end, up to 3 s are allowed.
        QCOMPARE(c->waitForClose(closes ? 3000 : 300), closes);
    }

    void methods_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("allow");
        QTest::addRow("BREW libraries") << QByteArray("BREW /api/libraries HTTP/1.1\r\nHost: x\r\n\r\n") << 405
                                        << QByteArray("GET, HEAD");
        QTest::addRow("PUT book page") << QByteArray(
            "PUT /api/book_page HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n")
                                       << 405 << QByteArray("POST");
        QTest::addRow("OPTIONS search") << QByteArray("OPTIONS /api/search_book HTTP/1.1\r\nHost: x\r\n\r\n") << 405
                                        << QByteArray("POST");
        // The path is judged before the method: an unknown path gives 404 with no Allow header,
        // even for a method that no path takes.
        QTest::addRow("BREW unknown path")
            << QByteArray("BREW /teapot HTTP/1.1\r\nHost: x\r\n\r\n") << 404 << QByteArray();
    }
    void methods()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, allow);
        auto c = connectRaw();
        c->send(request);
        const RawResponse r = c->read();
        QCOMPARE(r.status, status);
        QCOMPARE(r.header("Allow"), allow);
    }

    void headAnswersLikeGetWithoutBody()
    {
        auto c = connectRaw();
        c->send(getRequest("/api/libraries"));
        const RawResponse get = c->read();
        c->send("HEAD /api/libraries HTTP/1.1\r\nHost: x\r\n\r\n");
        // The flag tells read() not to wait for a body, although Content-Length announces one.
        const RawResponse head = c->read(5000, true);
        QCOMPARE(head.status, 200);
        QCOMPARE(head.header("Content-Length").toInt(), get.body.size());
        // Nothing but the next answer follows the head.
        c->send(getRequest("/api/app_version"));
        // A body sent after the HEAD answer would be read here as the start of this answer and
        // spoil its status.
        QCOMPARE(c->read().status, 200);
    }

    void thousandPipelinedRequests()
    {
        auto c = connectRaw();
        // Even numbers ask for suggestions for 活, percent-encoded as UTF-8, and odd ones for the
        // version, so cheap and costlier requests alternate. Everything is sent before the first
        // answer is read.
        QByteArray all;
        for (int i = 0; i < 1000; ++i)
            all += getRequest(i % 2 ? "/api/app_version" : "/api/book_suggestions?q=%E6%B4%BB");
        c->send(all);
        for (int i = 0; i < 1000; ++i) {
            // The 10 s apply to each answer, not to all thousand. One that is lost or garbled
            // shows up as a status other than 200.
            const RawResponse r = c->read(10000);
            QVERIFY2(r.status == 200, qPrintable(u"answer %1 of 1000: %2"_s.arg(i + 1).arg(r.status)));
        }
        QVERIFY(newClientServedPromptly());
    }

    void coverLinksFollowThePublicAddress_data()
    {
        QTest::addColumn<QStringList>("args");
        // The --public-url row is given with a trailing slash and expected without it, so that
        // links read /lendwise/covers/ and not /lendwise//covers/.
        QTest::addColumn<QString>("base"); // of every cover link; empty: where the server listens
        QTest::addRow("the listen address") << QStringList() << QString();
        QTest::addRow("--public-url") << QStringList{u"--public-url"_s, u"https://books.example.org/lendwise/"_s}
                                      << u"https://books.example.org/lendwise"_s;
    }
    void coverLinksFollowThePublicAddress()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, base);
        // Stand-in covers drawn at import, so that every book has a link.
        ServerProcess server;
        QCOMPARE(server.import(ServerProcess::samplePath()).exitCode, 0);
        QVERIFY2(server.start(args), qPrintable(server.error()));
        // Filled in only after start(), because the free port is not known before.
        if (base.isEmpty())
            base = server.baseUrl().toString();
        RawConnection c(server.baseUrl(), server.caCertificates());
        // Whatever the client says its host is.
        const QByteArray body = R"({"title":"活着"})";
        // Content-Length counts bytes, not characters: each of the two Chinese characters takes 3
        // bytes in UTF-8, so the body is 10 + 6 + 2 = 18 bytes long.
        c.send("POST /api/search_book HTTP/1.1\r\nHost: evil.example\r\nContent-Type: application/json\r\n"
               "Content-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        const RawResponse r = c.read();
        QCOMPARE(r.status, 200);
        const QJsonArray books = QJsonDocument::fromJson(r.body).object().value(u"books"_s).toArray();
        // An empty list would let the loop below pass without having checked a single link.
        QVERIFY(!books.isEmpty());
        for (const QJsonValue &b : books) {
            const QString url = b.toObject().value(u"cover_url"_s).toString();
            QVERIFY2(url.startsWith(base + u"/covers/"_s), qPrintable(url));
        }
    }

    void onlyAeadSuitesAreOffered_data()
    {
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("ECDHE-ECDSA-AES128-SHA (CBC)") << u"ECDHE-ECDSA-AES128-SHA"_s << false;
        QTest::addRow("ECDHE-ECDSA-AES256-SHA384 (CBC)") << u"ECDHE-ECDSA-AES256-SHA384"_s << false;
        QTest::addRow("ECDHE-ECDSA-AES128-GCM-SHA256") << u"ECDHE-ECDSA-AES128-GCM-SHA256"_s << true;
        QTest::addRow("ECDHE-ECDSA-CHACHA20-POLY1305") << u"ECDHE-ECDSA-CHACHA20-POLY1305"_s << true;
        // No pre-shared key is configured: a suite that needs one is not offered.
        QTest::addRow("ECDHE-PSK-CHACHA20-POLY1305") << u"ECDHE-PSK-CHACHA20-POLY1305"_s << false;
    }
    void onlyAeadSuitesAreOffered()
    {
        QFETCH(QString, cipher);
        QFETCH(bool, accepted);
        const QSslCipher wanted(cipher);
        // Without the suite on the client's side the handshake would fail whatever the server
        // offers, and a row expecting a refusal would prove nothing.
        if (wanted.isNull())
            QSKIP("this OpenSSL does not offer the suite");
        QSslSocket s;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // TLS 1.3 has suites of its own; if it were allowed, the outcome would not depend on the
        // suite named in the row.
        config.setProtocol(QSsl::TlsV1_2);
        config.setCiphers({wanted});
        // The server's certificate is trusted, so a failed handshake points to the suite and not
        // to the certificate.
        config.setCaCertificates(m_server.caCertificates());
        s.setSslConfiguration(config);
        s.connectToHostEncrypted(base().host(), quint16(base().port()));
        // The client offers one suite only, so the handshake succeeds just when the server accepts
        // that one.
        QCOMPARE(s.waitForEncrypted(5000), accepted);
    }

    // What the server offers, whatever a client asks for: no suite that needs a pre-shared
    // key, as none is configured.
    void noPreSharedKeySuiteIsOffered()
    {
        if (QSslCipher(u"ECDHE-PSK-CHACHA20-POLY1305"_s).isNull())
            QSKIP("this OpenSSL does not offer PSK suites");
        const QString certificate = m_server.certificatePath();
        QString problem;
        // Builds the configuration in this process from the running server's certificate and key,
        // and so sees the whole list of suites, which a handshake does not show.
        const auto config = lendwise::service::serverConfiguration(
            {certificate, QFileInfo(certificate).absolutePath() + u"/server.key"_s}, &problem);
        QVERIFY2(config, qPrintable(problem));
        // With no suites at all, the loop below would pass without checking anything.
        QVERIFY(!config->ciphers().isEmpty());
        for (const QSslCipher &c : config->ciphers())
            QVERIFY2(!c.name().contains(u"PSK"_s) && !c.authenticationMethod().contains(u"PSK"_s), qPrintable(c.name()));
    }

    void lookupWritesNeverFailOrBlockReads_data()
    {
        // Held or installed while reads go on, on SQLite and on PostgreSQL; then undone.
        QTest::addColumn<QByteArray>("sqlite");
        QTest::addColumn<QByteArray>("postgres");
        QTest::addColumn<QByteArray>("sqliteUndo");
        QTest::addColumn<QByteArray>("postgresUndo");
        // Both locks keep other writers out and leave plain reads alone, so a read that stalls is
        // waiting for its own lookup to be written.
        QTest::addRow("an import holds the write lock")
            << QByteArray("BEGIN IMMEDIATE") << QByteArray("BEGIN; LOCK TABLE lookups IN EXCLUSIVE MODE")
            << QByteArray("ROLLBACK") << QByteArray("ROLLBACK");
        // The trigger is committed at once, so here the undo has to drop it; a rollback would not
        // remove it.
        QTest::addRow("every lookup write fails")
            << QByteArray("CREATE TRIGGER lookups_fail BEFORE INSERT ON lookups BEGIN SELECT RAISE(ABORT, 'disk "
                          "full'); END")
            << QByteArray("CREATE FUNCTION lookups_fail() RETURNS trigger LANGUAGE plpgsql AS"
                          " $$BEGIN RAISE EXCEPTION 'disk full'; END$$;"
                          " CREATE TRIGGER lookups_fail BEFORE INSERT ON lookups FOR EACH ROW"
                          " EXECUTE FUNCTION lookups_fail()")
            << QByteArray("DROP TRIGGER lookups_fail")
            << QByteArray("DROP TRIGGER lookups_fail ON lookups; DROP FUNCTION lookups_fail()");
    }
    void lookupWritesNeverFailOrBlockReads()
    {
        QFETCH(QByteArray, sqlite);
        QFETCH(QByteArray, postgres);
        QFETCH(QByteArray, sqliteUndo);
        QFETCH(QByteArray, postgresUndo);
        sqlite3 *db = nullptr;
        PGconn *pg = nullptr;
        // Set up before either store is opened, so the undo also runs when a check below returns
        // early. Otherwise the lock or trigger would stay in the shared server's store for the
        // tests that follow. The pointer that is not null shows which store was used.
        const auto closing = qScopeGuard([&] {
            if (pg) {
                PQclear(PQexec(pg, postgresUndo.constData()));
                PQfinish(pg);
            }
            if (db) {
                sqlite3_exec(db, sqliteUndo.constData(), nullptr, nullptr, nullptr);
                sqlite3_close(db);
            }
        });
        if (m_server.onPostgres()) {
            pg = PQconnectdb(m_server.database().toUtf8().constData());
            QCOMPARE(PQstatus(pg), CONNECTION_OK);
            PGresult *done = PQexec(pg, postgres.constData());
            // The result is cleared before the check, which may return from the function. The
            // error text belongs to the connection and is still readable afterwards.
            const bool ok = PQresultStatus(done) == PGRES_COMMAND_OK;
            PQclear(done);
            QVERIFY2(ok, PQerrorMessage(pg));
        } else {
            QCOMPARE(sqlite3_open(m_server.databasePath().toUtf8().constData(), &db), SQLITE_OK);
            // The server may be writing at this moment; the statement waits up to 5 s for the lock
            // instead of failing at once.
            sqlite3_busy_timeout(db, 5000);
            QCOMPARE(sqlite3_exec(db, sqlite.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        auto c = connectRaw();
        // Exact titles and holdings checks count as lookups; over several flushes.
        for (int i = 0; i < 12; ++i) {
            QElapsedTimer clock;
            clock.start();
            c->send(i % 2 ? postRequest("/api/search_book", R"({"title":"活着"})")
                          : postRequest("/api/book_page",
                                        R"({"isbn":"9787506365437","title":"活着","code":"SZL","client":"t"})"));
            // A request that waited for the held lock would overrun this second and come back with
            // status 0.
            const RawResponse r = c->read(kPromptlyMs);
            QVERIFY2(r.status == 200,
                     qPrintable(u"request %1: %2 after %3 ms"_s.arg(i).arg(r.status).arg(clock.elapsed())));
            QVERIFY(newClientServedPromptly());
            // Twelve rounds with this pause spread the lookups over at least 2.4 s while the lock
            // or trigger is in place.
            QTest::qWait(200);
        }
    }

    void connectionCapsRefuseClearlyAndRecover_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("logged");
        // The second text starts with a colon and ends with a line break, so the per-peer message,
        // which goes on after "connections", cannot match it. All clients here share one address,
        // so either option is reached at the eleventh connection.
        QTest::addRow("per peer") << u"--max-connections-per-peer"_s << u"too many connections from this address"_s;
        QTest::addRow("in total") << u"--max-connections"_s << u": too many connections\n"_s;
    }
    void connectionCapsRefuseClearlyAndRecover()
    {
        QFETCH(QString, option);
        QFETCH(QString, logged);
        ServerProcess capped;
        QVERIFY(capped.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode == 0);
        QVERIFY2(capped.start({u"--insecure-http"_s, option, u"10"_s}), qPrintable(capped.error()));
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 10; ++i) {
            held.push_back(std::make_unique<RawConnection>(capped.baseUrl(), QList<QSslCertificate>()));
            // A finished exchange proves that the server has accepted and counted this connection
            // before the next one is opened.
            held.back()->send(getRequest("/api/app_version"));
            QCOMPARE(held.back()->read().status, 200);
        }
        RawConnection refused(capped.baseUrl(), {});
        // Nothing is sent first: the refusal must come on connecting, without a request.
        const RawResponse r = refused.read();
        QCOMPARE(r.status, 503);
        // read() may already have seen the close; only otherwise is it waited for.
        QVERIFY(r.closed || refused.waitForClose(2000));
        // Retried, because the line reaches this process through the child's output and may come
        // later than the 503.
        QTRY_VERIFY2(capped.log().contains(logged), qPrintable(capped.log().right(500)));
        held.clear();
        // The server learns of the ten closed connections only after a moment, so early attempts
        // may still be refused.
        QTRY_VERIFY_WITH_TIMEOUT(newClientServedPromptly(capped), 5000);
    }

    void descriptorExhaustionRecovers()
    {
        // A server of its own, since the lowered limit stays with the process until it ends.
        ServerProcess server;
        QVERIFY(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode == 0);
        server.setEnvironmentVariable(u"LENDWISE_SERVER_TEST_TIMING"_s, u"handshake=%1"_s.arg(kHandshakeMs));
        QVERIFY2(server.start(), qPrintable(server.error()));
        // Room for a few more descriptors than it has open once its workers have opened their
        // connections, which they do on their own threads after it starts listening.
        const auto openNow = [&] {
            return QDir(u"/proc/%1/fd"_s.arg(server.pid())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
        };
        QVERIFY(newClientServedPromptly(server));
        qint64 open = openNow();
        // Counts as settled after five equal readings in a row, 100 ms apart, so after half a
        // second at the earliest; any change starts the count again.
        for (int unchanged = 0; unchanged < 5;) {
            QTest::qWait(100);
            const qint64 now = openNow();
            unchanged = now == open ? unchanged + 1 : 0;
            open = now;
        }
        const QString limit = QString::number(open + 10);
        // Sets the soft and the hard limit alike, from outside and while the server runs. With a
        // count of 30 the limit becomes 40, and the 40 connections below go past it.
        QCOMPARE(QProcess::execute(u"prlimit"_s,
                                   {u"--pid"_s, QString::number(server.pid()), u"--nofile=%1:%1"_s.arg(limit)}),
                 0);
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < 40; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            flood.back()->connectToHost(server.baseUrl().host(), quint16(server.baseUrl().port()));
            flood.back()->waitForConnected(2000);
        }
        // The flood is held for half a second before it is dropped, so the server has to live
        // through the shortage and then accept again without a restart.
        QTest::qWait(500);
        flood.clear();
        QTRY_VERIFY_WITH_TIMEOUT(newClientServedPromptly(server), 5000);
    }

    void noNoiseInTheLog()
    {
        // Only the shared server's log is read; servers started inside single tests do not appear
        // in it.
        const QString log = m_server.log();
        QVERIFY2(!log.contains(u"QIODevice"_s), qPrintable(log.right(2000)));
        // Shows that the log was captured at all; with an empty one, the check above would pass
        // for nothing.
        QVERIFY(log.contains(u"GET /api/libraries 200 "_s));
    }
};

QTEST_GUILESS_MAIN(TestServiceAttack)
#include "tst_service_attack.moc"

// Three lendwise-server processes on one port (SO_REUSEPORT) over one PostgreSQL
// database: connections spread over all three, an import through any reaches all, and
// a library's own system is asked once per book whichever process serves the reader.

#include "loopback_server.h"
#include "postgres_cluster.h"
#include "server_process.h"
#include "zebra_server.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QScopeGuard>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <libpq-fe.h>

#include <map>

#include <csignal>

using namespace Qt::StringLiterals;

class TestServiceProcesses : public QObject
{
    Q_OBJECT

    static constexpr int kProcesses = 3;
    // Index n is the process that reports version 9.0.n. The front one lends its database, port
    // and certificate to the rest.
    std::vector<std::unique_ptr<ServerProcess>> m_servers;
    ZebraServer m_zebra; // counts the searches it answers
    YazTestServer m_slow; // answers after two seconds, and counts its sessions

    // An empty isbn is still sent as a field with an empty string, which is how a test asks by
    // title alone.
    static QByteArray bookPage(const QString &isbn, const QString &title, const QString &code)
    {
        return QJsonDocument(
                   QJsonObject{
                       {u"isbn"_s, isbn}, {u"title"_s, title}, {u"code"_s, code}, {u"client"_s, u"macos-app"_s}})
            .toJson(QJsonDocument::Compact);
    }
    // A missing result gives an empty object, so the callers' comparisons fail on default values.
    static QJsonObject libraryResult(const QJsonObject &page)
    {
        return page.value(u"library_result"_s).toObject();
    }

    // Each process offers its own version text, so an answer tells which one served it.
    static QStringList identity(int n)
    {
        return {u"--reuse-port"_s, u"--latest-version"_s, u"9.0."_s + QString::number(n), u"--download-url"_s,
                u"https://example.org/"_s + QString::number(n)};
    }

    // Asks over fresh connections until every process has answered `check` truly, or
    // the time is up; gives the versions of the processes that did.
    QSet<QString> askEveryProcess(const std::function<bool(Client &)> &check, int timeoutMs = 15000)
    {
        // A set, because chance may lead to the same process many times. When time runs out it
        // holds fewer than kProcesses entries, so callers compare its size.
        QSet<QString> satisfied;
        const QDeadlineTimer deadline(timeoutMs);
        while (satisfied.size() < kProcesses && !deadline.hasExpired()) {
            // The address is the same for all processes and the system picks one per connection. A
            // reused client would stay with one process.
            Client client(*m_servers.front()); // a new client is a new connection
            const QString version = client.get(u"/api/app_version"_s).json().value(u"version"_s).toString();
            // The check uses the client that just asked for the version, so that version names the
            // process being checked. It also runs again for processes already in the set, and a
            // process that fails it may still pass in a later round.
            if (!version.isEmpty() && check(client))
                satisfied.insert(version);
        }
        return satisfied;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (PostgresCluster::binDir().isEmpty())
            QSKIP("PostgreSQL 15 binaries not installed (postgresql-15); several processes need the shared store");
        QVERIFY2(m_zebra.start(), qPrintable(m_zebra.error()));
        QVERIFY2(m_slow.start(), qPrintable(m_slow.error()));
        // Both imports run before the start, so the books and the two libraries are in the store
        // when the first process comes up.
        auto first = std::make_unique<ServerProcess>(ServerProcess::Store::Postgres);
        const auto imported = first->import(ServerProcess::samplePath(), {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        const QJsonObject zebra{{u"type"_s, u"z3950"_s},  {u"host"_s, u"127.0.0.1"_s}, {u"port"_s, m_zebra.port()},
                                {u"database"_s, u"lib"_s}, {u"syntax"_s, u"usmarc"_s},   {u"mapping"_s, u"952"_s}};
        const QJsonObject slow{{u"type"_s, u"z3950"_s},
                               {u"host"_s, u"127.0.0.1"_s},
                               {u"port"_s, m_slow.port()},
                               {u"database"_s, u"Default?search-delay=2"_s},
                               {u"syntax"_s, u"opac"_s},
                               {u"mapping"_s, u"opac"_s}};
        // These codes are what the tests pass to bookPage to choose the remote system.
        const QJsonArray libraries{
            QJsonObject{{u"code"_s, u"ZEBRA"_s}, {u"name"_s, u"远程馆"_s}, {u"holdings_source"_s, zebra}},
            QJsonObject{{u"code"_s, u"SLOW"_s}, {u"name"_s, u"慢馆"_s}, {u"holdings_source"_s, slow}}};
        const auto remote = first->importJson(QJsonDocument(QJsonObject{{u"libraries"_s, libraries}}).toJson(),
                                              {u"--no-covers"_s});
        QVERIFY2(remote.exitCode == 0, qPrintable(remote.errors));
        QVERIFY2(first->start(identity(0)), qPrintable(first->error()));
        // Port and certificate are read here because the pointer is moved into m_servers further
        // down.
        const QString listen = u"127.0.0.1:"_s + QString::number(first->baseUrl().port());
        // One certificate for all, as behind one address.
        const QString certificate = first->certificatePath();
        const QStringList tls{u"--cert"_s, certificate, u"--key"_s,
                              QFileInfo(certificate).absolutePath() + u"/server.key"_s};
        m_servers.push_back(std::move(first));
        for (int n = 1; n < kProcesses; ++n) {
            auto server = std::make_unique<ServerProcess>(ServerProcess::Store::Postgres);
            // Database and address must be set before start. The identity arguments carry
            // --reuse-port for this process too, since every socket on a shared port has to ask
            // for it.
            server->useDatabaseOf(*m_servers.front());
            server->setListen(listen);
            QVERIFY2(server->start(identity(n) + tls), qPrintable(server->error()));
            m_servers.push_back(std::move(server));
        }
    }

    void connectionsSpreadOverEveryProcess()
    {
        const QSet<QString> seen = askEveryProcess([](Client &) { return true; });
        QCOMPARE(seen, (QSet<QString>{u"9.0.0"_s, u"9.0.1"_s, u"9.0.2"_s}));
    }

    void theAddressIsNotTakenWithoutReusePort()
    {
        ServerProcess intruder(ServerProcess::Store::Postgres);
        intruder.useDatabaseOf(*m_servers.front());
        intruder.setListen(u"127.0.0.1:"_s + QString::number(m_servers.front()->baseUrl().port()));
        // Started without --reuse-port, so binding the port fails although the running servers did
        // allow sharing.
        QVERIFY(!intruder.start());
        QVERIFY2(intruder.error().contains(u"cannot listen"_s), qPrintable(intruder.error()));
    }

    void anImportThroughOneReachesAll()
    {
        const QByteArray search = R"({"title":"多进程之书"})";
        // This proves the title is new, and it makes each process answer the search once with
        // nothing. A process that held on to that empty result would fail the second round.
        const QSet<QString> before = askEveryProcess(
            [&](Client &c) { return c.post(u"/api/search_book"_s, search).json().value(u"count"_s).toInt() == 0; });
        QCOMPARE(before.size(), kProcesses);

        // Goes through the second process, so the spread does not depend on the one that did the
        // first imports.
        const auto imported = m_servers[1]->importJson(
            R"({"editions": [{"isbn": "9787020024759", "title": "多进程之书", "author": "某人"}]})",
            {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        const QSet<QString> after = askEveryProcess([&](Client &c) {
            const QJsonArray books = c.post(u"/api/search_book"_s, search).json().value(u"books"_s).toArray();
            return books.size() == 1 && books[0].toObject().value(u"author"_s).toString() == u"某人";
        });
        QCOMPARE(after.size(), kProcesses);
        // Suggestions come from each process's own index, which followed the import too.
        const QSet<QString> suggested = askEveryProcess(
            [](Client &c) { return c.get(u"/api/book_suggestions?q=djc"_s).body.contains("多进程之书"); });
        QCOMPARE(suggested.size(), kProcesses);
    }

    void theAnswerCacheIsShared()
    {
        const int before = m_zebra.searches();
        const QByteArray page = bookPage(u"9787506365437"_s, u"活着"_s, u"ZEBRA"_s);
        // Every process answers, each on its own connection; only the first reader's is live.
        int live = 0;
        // A process asked twice must report a hit the second time as well, or live would pass 1. A
        // missing cache_hit counts as a hit. The record has six copies, two of them lost or
        // withdrawn, which leaves a total of 4.
        const QSet<QString> answered = askEveryProcess([&](Client &c) {
            const QJsonObject answer = c.post(u"/api/book_page"_s, page).json();
            if (!answer.value(u"cache_hit"_s).toBool(true))
                ++live;
            return libraryResult(answer).value(u"status"_s).toString() == u"ok"_s
                && libraryResult(answer).value(u"copies_total"_s).toInt() == 4;
        });
        QCOMPARE(answered.size(), kProcesses);
        QCOMPARE(live, 1);
        QTRY_COMPARE(m_zebra.searches(), before + 1);
        // The counter has reached its value; the pause lets a surplus search show up before the
        // second look.
        QTest::qWait(300);
        QCOMPARE(m_zebra.searches(), before + 1);
    }

    void processesAskingAtOnceShareOneRequest()
    {
        // One kept-alive connection to each process, told apart by their version texts.
        std::map<QString, std::unique_ptr<Client>> byProcess;
        const QDeadlineTimer deadline(15000);
        while (byProcess.size() < std::size_t(kProcesses) && !deadline.hasExpired()) {
            auto client = std::make_unique<Client>(*m_servers.front());
            const QString version = client->get(u"/api/app_version"_s).json().value(u"version"_s).toString();
            // A second connection to a known process is dropped at the end of the round.
            if (!version.isEmpty() && !byProcess.contains(version))
                byProcess.emplace(version, std::move(client));
        }
        QCOMPARE(byProcess.size(), std::size_t(kProcesses));

        // The upstream takes two seconds, so all three readers wait at once.
        const int sessions = m_slow.sessions();
        QList<QNetworkReply *> replies;
        // sendLater does not wait, so all requests are out before the first reply is read. The
        // empty isbn leaves only the title to search by.
        for (auto &[version, client] : byProcess)
            replies.append(
                client->sendLater("POST", u"/api/book_page"_s, bookPage({}, u"How to program a computer"_s, u"SLOW"_s)));
        int live = 0;
        for (QNetworkReply *reply : std::as_const(replies)) {
            const Reply r = Client::wait(reply);
            QCOMPARE(r.status, 200);
            QCOMPARE(libraryResult(r.json()).value(u"status"_s).toString(), u"ok"_s);
            if (!r.json().value(u"cache_hit"_s).toBool(true))
                ++live;
        }
        // One reader's request went to the library; the other two waited for its answer and report
        // a hit.
        QCOMPARE(live, 1);
        QTest::qWait(300);
        QCOMPARE(m_slow.sessions(), sessions + 1);
    }

    // The limit of four requests in flight per library system holds for all processes
    // together: twelve readers of twelve books, four through each of three processes, find
    // the system answering at most four at a time, and every one gets the system's answer.
    void theLimitPerSystemHoldsAcrossProcesses()
    {
        LoopbackServer standIn(LoopbackServer::Transport::Http);
        int inFlight = 0, most = 0, asked = 0;
        standIn.on(u"/sru"_s, [&](const RecordedRequest &) {
            ++asked;
            most = std::max(most, ++inFlight);
            CannedReply reply;
            reply.contentType = "text/xml";
            reply.body = R"(<?xml version="1.0"?><zs:searchRetrieveResponse xmlns:zs="http://www.loc.gov/zing/srw/"><zs:version>1.2</zs:version><zs:numberOfRecords>0</zs:numberOfRecords></zs:searchRetrieveResponse>)";
            reply.deferred = [&](std::function<void()> send) {
                QTimer::singleShot(1000, [&inFlight, send] {
                    --inFlight;
                    send();
                });
            };
            return reply;
        });
        const QJsonObject source{{u"type"_s, u"sru"_s},
                                 {u"base_url"_s, QString(standIn.baseUrl().toString() + u"/sru"_s)},
                                 {u"version"_s, u"1.2"_s},
                                 {u"record_schema"_s, u"marcxml"_s},
                                 {u"mapping"_s, u"952"_s}};
        const auto imported = m_servers.front()->importJson(
            QJsonDocument(QJsonObject{{u"libraries"_s, QJsonArray{QJsonObject{{u"code"_s, u"STANDIN"_s},
                                                                               {u"name"_s, u"替身馆"_s},
                                                                               {u"holdings_source"_s, source}}}}})
                .toJson(),
            {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        // Three processes of their own ports, so that each gets its share of the readers.
        std::vector<std::unique_ptr<ServerProcess>> processes;
        std::vector<std::unique_ptr<Client>> clients;
        for (int n = 0; n < kProcesses; ++n) {
            auto server = std::make_unique<ServerProcess>(ServerProcess::Store::Postgres);
            server->useDatabaseOf(*m_servers.front());
            QVERIFY2(server->start(), qPrintable(server->error()));
            clients.push_back(std::make_unique<Client>(*server));
            processes.push_back(std::move(server));
        }
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 12; ++i) {
            QString isbn = u"97870200"_s + QString::number(1000 + i); // twelve digits, then the check digit
            int sum = 0;
            for (int d = 0; d < 12; ++d)
                sum += isbn.at(d).digitValue() * (d % 2 == 0 ? 1 : 3);
            isbn += QString::number((10 - sum % 10) % 10);
            replies.append(clients[std::size_t(i % kProcesses)]->sendLater(
                "POST", u"/api/book_page"_s, bookPage(isbn, {}, u"STANDIN"_s)));
        }
        for (QNetworkReply *reply : std::as_const(replies)) {
            const Reply r = Client::wait(reply);
            QCOMPARE(r.status, 200);
            QCOMPARE(libraryResult(r.json()).value(u"status"_s).toString(), u"nobook"_s);
        }
        if (asked != 12) {
            for (const auto &p : processes)
                qWarning("%s", qPrintable(p->log().right(3000)));
            for (const RecordedRequest &r : standIn.requests())
                qWarning("%s", r.rawQuery.constData());
        }
        QCOMPARE(asked, 12);
        QVERIFY2(most <= 4, qPrintable(QString::number(most) + u" requests in flight at once"_s));
    }

    // A process killed while it asks a slow library system holds up nobody: its claim ends
    // with it, and the next reader, through another process, asks at once (the old lease
    // made it wait a minute; the application gives up at 45 s).
    void aClaimEndsWithItsHolder()
    {
        ServerProcess doomed(ServerProcess::Store::Postgres), next(ServerProcess::Store::Postgres);
        doomed.useDatabaseOf(*m_servers.front());
        next.useDatabaseOf(*m_servers.front());
        QVERIFY2(doomed.start(), qPrintable(doomed.error()));
        QVERIFY2(next.start(), qPrintable(next.error()));
        const QByteArray page = bookPage({}, u"How to program a computer (killed)"_s, u"SLOW"_s);
        const int sessions = m_slow.sessions();
        Client first(doomed);
        QNetworkReply *abandoned = first.sendLater("POST", u"/api/book_page"_s, page);
        // The slow system (two seconds) is being asked: the doomed process holds the claim.
        QTRY_VERIFY_WITH_TIMEOUT(m_slow.sessions() > sessions, 5000);
        QTest::qWait(300);
        ::kill(pid_t(doomed.pid()), SIGKILL);
        QElapsedTimer clock;
        clock.start();
        Client second(next);
        const Reply r = second.post(u"/api/book_page"_s, page);
        QCOMPARE(r.status, 200);
        // The system's record is of another title: "not held", but an answer of the system's.
        QCOMPARE(libraryResult(r.json()).value(u"status"_s).toString(), u"nobook"_s);
        QCOMPARE(r.json().value(u"cache_hit"_s).toBool(true), false);
        // Its own two seconds, with room for a loaded machine; never the old minute.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        Client::wait(abandoned);
    }

    // Each process holds the connections --db-connections names (and a few of its own),
    // whatever its threads; a process the database has no room for says so once, clearly,
    // and answers 503 meanwhile.
    void connectionsFollowTheSetting()
    {
        PostgresCluster cluster; // its own, with few connections to spare
        cluster.setMaxConnections(20); // 17 once the superuser's 3 are reserved
        QVERIFY2(cluster.start(), qPrintable(cluster.error()));
        QVERIFY2(cluster.createDatabase(u"few"_s), qPrintable(cluster.error()));
        auto flood = [](const ServerProcess &server, int clients, int each) {
            std::vector<std::unique_ptr<Client>> open;
            QList<QNetworkReply *> replies;
            for (int c = 0; c < clients; ++c) {
                open.push_back(std::make_unique<Client>(server));
                for (int i = 0; i < each; ++i)
                    replies.append(open.back()->sendLater("POST", u"/api/book_page"_s,
                                                          bookPage(u"9787506365437"_s, u"活着"_s, u"SZL"_s)));
            }
            QMap<int, int> statuses;
            for (QNetworkReply *reply : std::as_const(replies))
                ++statuses[Client::wait(reply).status];
            return statuses;
        };
        auto connections = [&] {
            return cluster.rows(u"few"_s, u"SELECT count(*) FROM pg_stat_activity WHERE datname = 'few'"_s)
                .value(0)
                .value(0)
                .toInt();
        };
        ServerProcess small(ServerProcess::Store::Sqlite);
        small.setDatabase(cluster.uri(u"few"_s));
        QVERIFY(small.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode == 0);
        QVERIFY2(small.start({u"--workers"_s, u"8"_s, u"--db-connections"_s, u"2"_s}), qPrintable(small.error()));
        QCOMPARE(flood(small, 4, 10), (QMap<int, int>{{200, 40}}));
        QVERIFY2(connections() <= 2 + 5, qPrintable(QString::number(connections())));

        // Another process, then other clients of the database take every connection left.
        ServerProcess large(ServerProcess::Store::Sqlite);
        large.setDatabase(cluster.uri(u"few"_s));
        QVERIFY2(large.start({u"--workers"_s, u"16"_s, u"--db-connections"_s, u"16"_s}), qPrintable(large.error()));
        std::vector<PGconn *> others;
        const auto closing = qScopeGuard([&] {
            for (PGconn *c : others)
                PQfinish(c);
        });
        while (others.size() < 50) {
            PGconn *c = PQconnectdb(cluster.uri(u"few"_s).toUtf8().constData());
            if (PQstatus(c) != CONNECTION_OK) {
                PQfinish(c);
                break;
            }
            others.push_back(c);
        }
        QVERIFY(!others.empty() && others.size() < 50);
        const QMap<int, int> statuses = flood(large, 6, 10);
        QVERIFY2(statuses.value(200) + statuses.value(503) == 60 && statuses.value(503) > 0,
                 qPrintable(QString::number(statuses.value(200)) + u" answered, "_s
                            + QString::number(statuses.value(503)) + u" refused"_s));
        QCOMPARE(large.log().count(u"PostgreSQL refuses more connections"_s), 1);
        QVERIFY(large.log().contains(u"max_connections"_s));
        // The process that keeps to its few connections is not disturbed.
        QCOMPARE(flood(small, 1, 5), (QMap<int, int>{{200, 5}}));
    }

    // Members are destroyed in reverse order, which would take the two library systems away before
    // the servers that use them. Clearing here ends the servers first.
    void cleanupTestCase() { m_servers.clear(); }
};

QTEST_GUILESS_MAIN(TestServiceProcesses)
#include "tst_service_processes.moc"

// Three lendwise-server processes on one port (SO_REUSEPORT) over one PostgreSQL
// database: connections spread over all three, and an import through any reaches all.

#include "postgres_cluster.h"
#include "server_process.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

class TestServiceProcesses : public QObject
{
    Q_OBJECT

    static constexpr int kProcesses = 3;
    std::vector<std::unique_ptr<ServerProcess>> m_servers;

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
        QSet<QString> satisfied;
        const QDeadlineTimer deadline(timeoutMs);
        while (satisfied.size() < kProcesses && !deadline.hasExpired()) {
            Client client(*m_servers.front()); // a new client is a new connection
            const QString version = client.get(u"/api/app_version"_s).json().value(u"version"_s).toString();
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
        auto first = std::make_unique<ServerProcess>(ServerProcess::Store::Postgres);
        const auto imported = first->import(ServerProcess::samplePath(), {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        QVERIFY2(first->start(identity(0)), qPrintable(first->error()));
        const QString listen = u"127.0.0.1:"_s + QString::number(first->baseUrl().port());
        // One certificate for all, as behind one address.
        const QString certificate = first->certificatePath();
        const QStringList tls{u"--cert"_s, certificate, u"--key"_s,
                              QFileInfo(certificate).absolutePath() + u"/server.key"_s};
        m_servers.push_back(std::move(first));
        for (int n = 1; n < kProcesses; ++n) {
            auto server = std::make_unique<ServerProcess>(ServerProcess::Store::Postgres);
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
        QVERIFY(!intruder.start());
        QVERIFY2(intruder.error().contains(u"cannot listen"_s), qPrintable(intruder.error()));
    }

    void anImportThroughOneReachesAll()
    {
        const QByteArray search = R"({"title":"多进程之书"})";
        const QSet<QString> before = askEveryProcess(
            [&](Client &c) { return c.post(u"/api/search_book"_s, search).json().value(u"count"_s).toInt() == 0; });
        QCOMPARE(before.size(), kProcesses);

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

    void cleanupTestCase() { m_servers.clear(); }
};

QTEST_GUILESS_MAIN(TestServiceProcesses)
#include "tst_service_processes.moc"

// lendwise-server as a service: its command line, exit codes, schema versions, health,
// socket activation and readiness under systemd, an orderly stop, and its certificate.

#include "postgres_cluster.h"
#include "raw_http.h"
#include "server_process.h"
#include "zebra_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// exitCode stays -1 for a program that could not start, ran out of time or crashed. The tests
// compare it with 0, 1 or 2, so none of those outcomes can pass for an expected exit.
struct Run
{
    int exitCode = -1;
    QString out, err;
};

// For command lines that are expected to end by themselves: it blocks until the program exits and
// only then reads both streams. A server that went on serving would be killed at the timeout and
// reported as -1 with no output.
Run run(const QStringList &args, int timeoutMs = 20000)
{
    QProcess p;
    p.start(QStringLiteral(LENDWISE_SERVER_EXECUTABLE), args);
    Run r;
    // Also false when the program could not be started at all. The second wait reaps the killed
    // process before p is destroyed.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // here.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs all the statements in sql, separated by semicolons, and stops at the first that fails.
// SQLite creates a missing file on open, so a wrong path shows up as a failing statement, not as a
// failed open.
bool execSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, 5000);
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// First column of the first row, or -1 when the statement does not compile or gives no row. A NULL
// reads as 0, so sum(count) over an empty table gives 0 and not -1.
qint64 sqlInteger(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The running server's connections may hold a lock for a moment (opening the WAL).
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *stmt = nullptr;
    qint64 value = -1;
    // The step runs only if the statement compiled. Otherwise stmt stays null, which
    // sqlite3_finalize accepts.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// The planner's account of a query, its steps joined by " | ".
QString queryPlan(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *stmt = nullptr;
    QStringList steps;
    // EXPLAIN QUERY PLAN describes the query without running it. If it does not compile, the
    // result is an empty string, and a caller looking for an index name in it fails as it should.
    if (sqlite3_prepare_v2(db, QString(u"EXPLAIN QUERY PLAN "_s + sql).toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        // The rows are id, parent, an unused column and the readable detail, hence column 3.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            steps.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3))));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return steps.join(u" | "_s);
}

// A library answered over Z39.50 by `zebra` ("ZEBRA"), beside the sample's own.
bool importRemoteLibrary(const ServerProcess &server, const ZebraServer &zebra)
{
    const QJsonObject source{{u"type"_s, u"z3950"_s},  {u"host"_s, u"127.0.0.1"_s}, {u"port"_s, zebra.port()},
                             {u"database"_s, u"lib"_s}, {u"syntax"_s, u"usmarc"_s},   {u"mapping"_s, u"952"_s}};
    const QJsonArray libraries{
        QJsonObject{{u"code"_s, u"ZEBRA"_s}, {u"name"_s, u"远程馆"_s}, {u"holdings_source"_s, source}}};
    return server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode == 0
        && server.importJson(QJsonDocument(QJsonObject{{u"libraries"_s, libraries}}).toJson(), {u"--no-covers"_s})
               .exitCode
        == 0;
}

// The status of a book page at a library answered from its own system and at one
// answered from its imported copies.
std::pair<int, int> bookPages(const ServerProcess &server)
{
    Client client(server);
    const QByteArray remote = R"({"isbn":"9787506365437","title":"活着","code":"ZEBRA"})";
    const QByteArray local = R"({"isbn":"9787506365437","title":"活着","code":"SZL"})";
    return {client.post(u"/api/book_page"_s, remote).status, client.post(u"/api/book_page"_s, local).status};
}

// False if the tool is not installed, takes longer than a minute or exits with anything but 0. Its
// output is dropped, so this suits calls whose result is a file.
bool openssl(const QStringList &args)
{
    QProcess p;
    p.start(u"openssl"_s, args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace

class TestServiceLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two processes on one PostgreSQL that its operator restarts, then stops and starts:
    // meanwhile a request gets an answer or "come back later" (503), never a 500 and
    // never an ended process; afterwards every process serves again on its own.
    void survivesTheDatabaseGoingAway()
    {
        if (PostgresCluster::binDir().isEmpty())
            QSKIP("PostgreSQL 15 binaries not installed (postgresql-15)");
        PostgresCluster cluster; // its own: stopping it touches no other test
        QVERIFY2(cluster.start(), qPrintable(cluster.error()));
        QVERIFY2(cluster.createDatabase(u"restarted"_s), qPrintable(cluster.error()));
        ZebraServer zebra;
        QVERIFY2(zebra.start(), qPrintable(zebra.error()));
        std::vector<std::unique_ptr<ServerProcess>> servers;
        for (int i = 0; i < 2; ++i) {
            auto server = std::make_unique<ServerProcess>(ServerProcess::Store::Sqlite);
            server->setDatabase(cluster.uri(u"restarted"_s));
            if (i == 0)
                QVERIFY(importRemoteLibrary(*server, zebra));
            QVERIFY2(server->start(), qPrintable(server->error()));
            servers.push_back(std::move(server));
        }
        const std::pair ok{200, 200};
        for (const auto &server : servers)
            QCOMPARE(bookPages(*server), ok);

        QVERIFY2(cluster.restart(), qPrintable(cluster.error()));
        for (const auto &server : servers) {
            const auto [remote, local] = bookPages(*server);
            QVERIFY2((remote == 200 || remote == 503) && (local == 200 || local == 503),
                     qPrintable(QString::number(remote) + u' ' + QString::number(local)));
            QVERIFY2(server->running(), qPrintable(server->log()));
            QTRY_COMPARE_WITH_TIMEOUT(bookPages(*server), ok, 5000);
        }

        QVERIFY2(cluster.pause(), qPrintable(cluster.error()));
        for (const auto &server : servers) {
            QCOMPARE(bookPages(*server), (std::pair{503, 503}));
            QVERIFY2(server->running(), qPrintable(server->log()));
        }
        QVERIFY2(cluster.resume(), qPrintable(cluster.error()));
        for (const auto &server : servers)
            QTRY_COMPARE_WITH_TIMEOUT(bookPages(*server), ok, 5000);
        for (const auto &server : servers)
            QVERIFY2(!server->log().contains(u"Qt has caught an exception"_s), qPrintable(server->log()));
    }

    // Another program holds SQLite's write lock past the busy time-out while a library
    // system's answer is to be cached: the reader still gets that answer, the process lives.
    void survivesAWriteLockHeldPastTheBusyTimeout()
    {
        ZebraServer zebra;
        QVERIFY2(zebra.start(), qPrintable(zebra.error()));
        ServerProcess server(ServerProcess::Store::Sqlite);
        QVERIFY(importRemoteLibrary(server, zebra));
        QVERIFY2(server.start(), qPrintable(server.error()));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(server.databasePath().toUtf8().constData(), &db), SQLITE_OK);
        const auto closing = qScopeGuard([db] { sqlite3_close(db); });
        QCOMPARE(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(bookPages(server), (std::pair{200, 200}));
        QVERIFY2(server.running(), qPrintable(server.log()));
        // The answer was not kept: the lock outlasted the busy time-out.
        QTRY_VERIFY2(server.log().contains(u"answer cache: cannot store an answer"_s), qPrintable(server.log()));
        QCOMPARE(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(bookPages(server), (std::pair{200, 200}));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says"); // on standard output or error
        QTest::addRow("--version") << QStringList{u"--version"_s} << 0 << u"lendwise-server " LENDWISE_VERSION ""_s;
        QTest::addRow("--help lists import") << QStringList{u"--help"_s} << 0 << u"import FILE"_s;
        QTest::addRow("import --help") << QStringList{u"import"_s, u"--help"_s} << 0 << u"--skip-invalid"_s;
        QTest::addRow("unknown option") << QStringList{u"--frobnicate"_s} << 2 << u"frobnicate"_s;
        QTest::addRow("unknown command") << QStringList{u"serve-all"_s} << 2 << u"unknown command"_s;
        QTest::addRow("import without file") << QStringList{u"import"_s} << 2 << u"usage"_s;
        QTest::addRow("bad --listen") << QStringList{u"--listen"_s, u"nowhere"_s} << 2 << u"--listen"_s;
        QTest::addRow("bad --public-url") << QStringList{u"--public-url"_s, u"ftp://x"_s} << 2 << u"--public-url"_s;
        // A configuration fault, so that Restart=on-failure with RestartPreventExitStatus=2 stops.
        QTest::addRow("missing database") << QStringList{u"--insecure-http"_s} << 2 << u"no database at"_s;
        QTest::addRow("unreadable import file")
            << QStringList{u"import"_s, u"/nonexistent/catalogue.json"_s} << 1 << u"/nonexistent/catalogue.json"_s;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const Run r = run(args + QStringList{u"--data-dir"_s, dir.path()});
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString(r.out + r.err).contains(says), qPrintable(r.out + r.err));
        if (exitCode != 0 && args.constFirst() != u"import")
            QVERIFY2(!QFile::exists(dir.filePath(u"lendwise.db"_s)), "a failed start created a database");
    }

    // Whatever is not a plain file path is a PostgreSQL connection string: one with a
    // password is refused, and neither the password nor a folder named after it appears.
    void connectionStringsAreNeverFilePaths_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("says");
        QTest::addRow("key=value") << u"host=/x password=s3cret-Pa55 dbname=y"_s << u"password"_s;
        QTest::addRow("upper-case scheme") << u"POSTGRESQL://reader:s3cret-Pa55@localhost/lendwise"_s << u"password"_s;
        QTest::addRow("mixed-case scheme")
            << u"Postgres:///lendwise?host=/x&password=s3cret-Pa55"_s << u"password"_s;
        QTest::addRow("another scheme") << u"mysql://reader:s3cret-Pa55@localhost/lendwise"_s
                                        << u"neither a file path nor"_s;
    }
    void connectionStringsAreNeverFilePaths()
    {
        QFETCH(QString, database);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        for (const QStringList &command :
             {QStringList{u"import"_s, ServerProcess::samplePath()},
              QStringList{u"--insecure-http"_s, u"--listen"_s, u"127.0.0.1:0"_s}}) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start(QStringLiteral(LENDWISE_SERVER_EXECUTABLE),
                    command + QStringList{u"--db"_s, database, u"--data-dir"_s, data});
            QVERIFY(p.waitForFinished(20000));
            const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            QCOMPARE(p.exitCode(), 1);
            QVERIFY2(said.contains(says), qPrintable(said));
            QVERIFY2(!said.contains(u"s3cret"_s), qPrintable(said));
        }
        QStringList made;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            made.append(QDir(dir.path()).relativeFilePath(it.next()));
        QCOMPARE(made, (QStringList{u"data"_s}));
    }

    // A credentials file that its group or others may read is refused, as ssh refuses
    // such a key, naming the file and its mode; one for the server's account alone is read.
    void credentialsReadableByOthersAreRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("refused");
        QTest::addRow("0644") << 0644 << true;
        QTest::addRow("0640") << 0640 << true;
        QTest::addRow("0604") << 0604 << true;
        QTest::addRow("0600") << 0600 << false;
        QTest::addRow("0400") << 0400 << false;
    }
    void credentialsReadableByOthersAreRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"credentials.json"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"SZL": {"user": "reader", "password": "s3cret-Pa55"}})");
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        QFile empty(dir.filePath(u"empty.json"_s));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.write("{}");
        empty.close();
        QCOMPARE(run({u"import"_s, empty.fileName(), u"--data-dir"_s, dir.path()}).exitCode, 0);
        const QString named = path + u" has mode 0"_s + QString::number(mode, 8);
        // A server that accepts the file would serve: only the refusal is asked of it.
        QList<QStringList> commands{{u"probe"_s, u"NOSUCH"_s, u"9787506365437"_s}};
        if (refused)
            commands.append({u"--insecure-http"_s, u"--listen"_s, u"127.0.0.1:0"_s});
        for (const QStringList &command : commands) {
            const Run r = run(command + QStringList{u"--credentials"_s, path, u"--data-dir"_s, dir.path()});
            QVERIFY2(r.err.contains(named) == refused, qPrintable(r.err));
            QCOMPARE(r.exitCode, refused ? 2 : 1); // accepted, the probe finds no such library
            QVERIFY(!r.err.contains(u"s3cret"_s));
        }
    }

    // Under systemd the journal reads a priority before each line: errors <3>, warnings <4>,
    // start-up reports <6>. The output goes to a file that JOURNAL_STREAM names, as systemd
    // names its journal socket; without it the lines stay plain.
    void journalPriorities_data()
    {
        QTest::addColumn<bool>("journal");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("lines"); // each a line's start
        QTest::addRow("missing database") << true << false << QStringList{u"--insecure-http"_s}
                                          << QStringList{u"<3>lendwise-server: no database at "_s};
        QTest::addRow("start-up and a warning")
            << true << true << QStringList{u"--insecure-http"_s, u"--listen"_s, u"0.0.0.0:0"_s}
            << QStringList{u"<4>lendwise-server: warning: plain HTTP"_s, u"<6>database: "_s, u"<6>listening on "_s};
        QTest::addRow("on a terminal") << false << false << QStringList{u"--insecure-http"_s}
                                       << QStringList{u"lendwise-server: no database at "_s};
    }
    void journalPriorities()
    {
        QFETCH(bool, journal);
        QFETCH(bool, imported);
        QFETCH(QStringList, args);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        if (imported)
            QCOMPARE(run({u"import"_s, ServerProcess::samplePath(), u"--no-covers"_s, u"--data-dir"_s, dir.path()}).exitCode, 0);
        const QString log = dir.filePath(u"journal"_s);
        QFile(log).open(QIODevice::WriteOnly);
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(log).constData(), &st), 0);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"JOURNAL_STREAM"_s);
        if (journal)
            env.insert(u"JOURNAL_STREAM"_s, QString::number(st.st_dev) + u':' + QString::number(st.st_ino));
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(log, QIODevice::Append);
        p.setStandardErrorFile(log, QIODevice::Append);
        p.start(QStringLiteral(LENDWISE_SERVER_EXECUTABLE), args + QStringList{u"--data-dir"_s, dir.path()});
        QVERIFY(p.waitForStarted());
        const auto written = [&] {
            QFile f(log);
            f.open(QIODevice::ReadOnly);
            return QString::fromUtf8(f.readAll());
        };
        QTRY_VERIFY_WITH_TIMEOUT(written().contains(lines.constLast()), 20000);
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            QVERIFY(p.waitForFinished(20000));
        }
        const QStringList got = written().split(u'\n', Qt::SkipEmptyParts);
        for (const QString &start : lines)
            QVERIFY2(std::any_of(got.begin(), got.end(), [&](const QString &l) { return l.startsWith(start); }),
                     qPrintable(start + u" not in:\n"_s + got.join(u'\n')));
        if (journal) {
            for (const QString &line : got)
                QVERIFY2(line.size() > 3 && line[0] == u'<' && line[2] == u'>', qPrintable(line));
        }
    }

    void schemaVersions_data()
    {
        QTest::addColumn<QByteArray>("setup"); // run on the imported database before the start
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("says");
        QTest::addRow("current") << QByteArray("SELECT 1") << true << QString();
        // As databases were before the schema carried a version.
        QTest::addRow("unversioned, older")
            << QByteArray("DROP TABLE catalogue_state; DROP INDEX editions_by_title_key; PRAGMA user_version = 0")
            << true << QString();
        // As databases were before libraries had places.
        QTest::addRow("version 2") << QByteArray("DROP TABLE library_places; PRAGMA user_version = 2") << true
                                   << QString();
        QTest::addRow("newer") << QByteArray("PRAGMA user_version = 99") << false << u"schema version 99, newer"_s;
        QTest::addRow("not a database") << QByteArray() << false << u"lendwise.db"_s;
    }
    void schemaVersions()
    {
        QFETCH(QByteArray, setup);
        QFETCH(bool, starts);
        QFETCH(QString, says);
        ServerProcess server;
        if (server.onPostgres())
            QSKIP("the SQLite file's versions; PostgreSQL's schema and its migration are service_postgres's");
        QCOMPARE(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        if (setup.isEmpty()) {
            QFile::remove(server.databasePath() + u"-wal"_s);
            QFile::remove(server.databasePath() + u"-shm"_s);
            QFile f(server.databasePath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
        } else {
            QVERIFY(execSql(server.databasePath(), setup.constData()));
        }
        QCOMPARE(server.start({u"--insecure-http"_s}), starts);
        if (!starts) {
            QVERIFY2(server.error().contains(says), qPrintable(server.error()));
            return;
        }
        QCOMPARE(sqlInteger(server.databasePath(), "PRAGMA user_version"), 3);
        QCOMPARE(sqlInteger(server.databasePath(),
                            "SELECT count(*) FROM sqlite_schema WHERE name = "
                            "'editions_by_title_key'"),
                 1);
        Client client(server);
        QCOMPARE(client.post(u"/api/search_book"_s, R"({"title":"活着"})").json().value(u"count"_s).toInt(), 3);
    }

    void bookPageLookupsUseTheirIndexes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("index");
        QTest::addRow("copies of an edition in a library")
            << u"SELECT barcode, status FROM copies WHERE edition_id = 1 AND library_code = 'SZL' ORDER BY barcode"_s
            << u"copies_by_edition"_s;
        QTest::addRow("editions of a title") << u"SELECT id FROM editions WHERE title_key = '活着'"_s
                                             << u"editions_by_title_key"_s;
    }
    void bookPageLookupsUseTheirIndexes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, index);
        // The SQLite store is asked for by name because queryPlan() and sqlInteger() open the
        // database file directly.
        ServerProcess server(ServerProcess::Store::Sqlite);
        QCOMPARE(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        const QString plan = queryPlan(server.databasePath(), sql);
        // SQLite writes COVERING when the index alone holds all the columns a query needs. Either
        // wording proves that the index is used, while a full table scan names neither.
        QVERIFY2(plan.contains(u"USING INDEX "_s + index) || plan.contains(u"USING COVERING INDEX "_s + index),
                 qPrintable(plan));
        // The import leaves statistics behind, so that the planner keeps choosing it.
        const QByteArray stat = "SELECT count(*) FROM sqlite_stat1 WHERE idx = '" + index.toUtf8() + "'";
        // ANALYZE fills sqlite_stat1. Without that table the query does not compile, sqlInteger()
        // returns -1 and the check fails too.
        QVERIFY(sqlInteger(server.databasePath(), stat.constData()) > 0);
    }

    void unopenableDatabaseIsNamed()
    {
        QTemporaryDir dir;
        // A folder under the database's name exists but cannot be opened as a file. That sets this
        // case apart from the missing database in commandLine().
        QVERIFY(QDir(dir.path()).mkdir(u"lendwise.db"_s));
        // Port 0 lets the system pick a free port, so an address already in use cannot be the
        // reason for the failure.
        const Run r = run({u"--insecure-http"_s, u"--data-dir"_s, dir.path(), u"--listen"_s, u"127.0.0.1:0"_s});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"cannot use the database "_s + dir.filePath(u"lendwise.db"_s)), qPrintable(r.err));
    }

    void readOnlyDatabaseServesAndSaysWhich()
    {
        ServerProcess server(ServerProcess::Store::Sqlite);
        QCOMPARE(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        const QString db = server.databasePath();
        // Read-only even for root: immutable; for anyone else, without write permission.
        const bool root = ::geteuid() == 0;
        // Root ignores permission bits, so root needs the immutable flag, which chattr can set
        // only where the file system and the privileges allow it. The result tells whether the
        // change was made.
        const auto protect = [&](bool on) {
            if (root)
                return QProcess::execute(u"chattr"_s, {on ? u"+i"_s : u"-i"_s, db}) == 0;
            return QFile::setPermissions(db, on ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
        };
        // Opening the file for writing checks the protection itself, not just the result of
        // setting it. If it still opens, the test has nothing to show and is skipped.
        if (!protect(true) || QFile(db).open(QIODevice::ReadWrite))
            QSKIP("cannot make the database read-only here");
        // Declared after server and so destroyed before it: the file is writable again by the time
        // the server object goes, also when a check fails halfway.
        const auto unprotect = qScopeGuard([&] { protect(false); });
        QVERIFY2(server.start({u"--insecure-http"_s}), qPrintable(server.error()));
        // Reads are served; the lookups that cannot be written are reported with the file.
        RawConnection c(server.baseUrl(), {});
        c.send(postRequest("/api/book_page", R"({"isbn":"9787506365437","code":"SZL","client":"t"})"));
        QCOMPARE(c.read().status, 200);
        // Counts are written some time after the answer, so the failure is waited for. The health
        // check that follows shows that it does not make the server unhealthy.
        QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(u"lookup counts not saved yet in "_s + db), 5000);
        c.send(getRequest("/healthz"));
        QCOMPARE(c.read().status, 200);
    }

    void healthFollowsTheDatabase()
    {
        ServerProcess server;
        QCOMPARE(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        QVERIFY2(server.start({u"--insecure-http"_s}), qPrintable(server.error()));
        Client client(server);
        const Reply ok = client.get(u"/healthz"_s);
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.json().value(u"libraries"_s).toInt(), 20);
        QVERIFY(ok.json().value(u"editions"_s).toInt() > 0);
        QVERIFY(ok.json().value(u"copies"_s).toInt() > 0);

        if (server.onPostgres()) {
            // A table gone from under the running server, and back.
            QVERIFY(server.exec(u"ALTER TABLE copies RENAME TO copies_away"_s));
            QCOMPARE(client.get(u"/healthz"_s).status, 503);
            QVERIFY(server.exec(u"ALTER TABLE copies_away RENAME TO copies"_s));
            QCOMPARE(client.get(u"/healthz"_s).status, 200);
            return;
        }
        // The file replaced by garbage under the running server.
        QFile f(server.databasePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray original = f.readAll();
        f.seek(0);
        f.write(QByteArray(100, 'x'));
        f.flush();
        QCOMPARE(client.get(u"/healthz"_s).status, 503);
        f.seek(0);
        f.write(original.left(100));
        f.close();
        QCOMPARE(client.get(u"/healthz"_s).status, 200);
    }

    void accessLogLines_data()
    {
        QTest::addColumn<QString>("where"); // the --access-log value; empty: not given
        QTest::addRow("off by default") << QString();
        QTest::addRow("standard error") << u"-"_s;
        QTest::addRow("file") << u"access.log"_s;
    }
    void accessLogLines()
    {
        QFETCH(QString, where);
        ServerProcess server;
        QCOMPARE(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        const QString file = server.dataDir() + u"/"_s + where;
        QStringList args{u"--insecure-http"_s};
        if (!where.isEmpty())
            args += {u"--access-log"_s, where == u"-" ? where : file};
        QVERIFY2(server.start(args), qPrintable(server.error()));
        Client client(server);
        client.get(u"/api/book_suggestions?q=%E6%B4%BB%E7%9D%80"_s);
        client.post(u"/api/search_book"_s, R"({"title":"活着"})");
        QCOMPARE(client.get(u"/api/nothing?secret=1"_s).status, 404);
        const auto logged = [&] {
            if (where == u"-")
                return server.log();
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        if (where.isEmpty()) {
            // Nothing per request, however long one waits.
            QTest::qWait(300);
            QVERIFY2(!server.log().contains(u" 404 "_s), qPrintable(server.log()));
            QVERIFY(!server.log().contains(u"GET /api/book_suggestions"_s));
            return;
        }
        // The line is written once the answer is on its way, so it may follow it a little.
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains(u"GET /api/nothing?secret 404 "_s), 5000);
        const QString log = logged();
        static const QRegularExpression line(u"^GET /api/book_suggestions\\?q 200 [0-9.]+ ms$"_s,
                                             QRegularExpression::MultilineOption);
        QVERIFY2(line.match(log).hasMatch(), qPrintable(log));
        QVERIFY2(log.contains(u"POST /api/search_book 200 "_s), qPrintable(log));
        QVERIFY2(!log.contains(u"%E6"_s) && !log.contains(u"活着"_s) && !log.contains(u"=1"_s), qPrintable(log));
        if (where != u"-")
            QVERIFY2(!server.log().contains(u"GET /api/"_s), qPrintable(server.log()));
    }

    void stopsInOrderOnSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << int(SIGTERM);
        QTest::addRow("SIGINT") << int(SIGINT);
    }
    void stopsInOrderOnSignals()
    {
        QFETCH(int, signal);
        ServerProcess server;
        QCOMPARE(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        QVERIFY2(server.start({u"--insecure-http"_s}), qPrintable(server.error()));
        // Lookups waiting to be written, and a kept-alive connection.
        RawConnection c(server.baseUrl(), {});
        for (int i = 0; i < 5; ++i) {
            c.send(postRequest("/api/book_page", R"({"isbn":"9787506365437","code":"SZL","client":"t"})"));
            QCOMPARE(c.read().status, 200);
        }
        // A request in flight as the signal arrives is still answered.
        c.send(postRequest("/api/search_book", R"({"title":"活着"})"));
        ::kill(pid_t(server.pid()), signal);
        const RawResponse last = c.read();
        QVERIFY(last.status == 200 || last.status == 0);
        QCOMPARE(server.stop(), 0);
        // Five holdings checks, and the three editions of the exact title if that search was answered.
        QCOMPARE(server.rows(u"SELECT sum(count) FROM lookups"_s).value(0).value(0).toInt(), last.status == 200 ? 8 : 5);
        if (server.onPostgres())
            return;
        const QFileInfo wal(server.databasePath() + u"-wal"_s);
        QVERIFY2(!wal.exists() || wal.size() == 0, "the WAL was not checkpointed");
    }

    void socketActivationAndReadiness()
    {
        ServerProcess server; // for its database and folder
        QCOMPARE(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const int fd = int(listener.socketDescriptor());

        const QString notifyPath = server.dataDir() + u"/notify"_s;
        const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(notifyPath).constData(), sizeof address.sun_path);
        QCOMPARE(::bind(notify, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LISTEN_FDS"_s, u"1"_s);
        env.insert(u"NOTIFY_SOCKET"_s, notifyPath);
        p.setProcessEnvironment(env);
        // systemd's hand-over: the socket as descriptor 3, LISTEN_PID naming the server itself
        // (the shell's own, which exec keeps).
        p.setChildProcessModifier([fd] {
            if (fd == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(fd, 3);
        });
        p.start(u"sh"_s,
                {u"-c"_s, u"LISTEN_PID=$$ exec \"$0\" \"$@\""_s, QStringLiteral(LENDWISE_SERVER_EXECUTABLE),
                 u"--insecure-http"_s, u"--data-dir"_s, server.dataDir(), u"--db"_s, server.database(), u"--listen"_s,
                 u"127.0.0.1:1"_s});
        QVERIFY(p.waitForStarted());
        char message[256] = {};
        ssize_t received = -1;
        for (QDeadlineTimer deadline(10000); received <= 0 && !deadline.hasExpired(); QTest::qWait(20))
            received = ::recv(notify, message, sizeof message - 1, MSG_DONTWAIT);
        QVERIFY2(received > 0, qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())));
        QVERIFY2(QByteArray(message).contains("READY=1"), message);
        // From here on only the server accepts on it.
        const quint16 port = listener.serverPort();
        listener.close();

        QUrl base(u"http://127.0.0.1"_s);
        base.setPort(int(port));
        RawConnection c(base, {});
        c.send(getRequest("/api/libraries"));
        QCOMPARE(c.read().status, 200);
        p.terminate();
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
        ::close(notify);
    }

    void certificateOnConcurrentStarts()
    {
        QTemporaryDir dir;
        ServerProcess seed;
        QCOMPARE(seed.importJson("{}").exitCode, 0);
        const QString db = seed.database();
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 4; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral(LENDWISE_SERVER_EXECUTABLE),
                     {u"--data-dir"_s, dir.path(), u"--db"_s, db, u"--listen"_s, u"127.0.0.1:0"_s});
            QVERIFY(p->waitForStarted());
            starts.push_back(std::move(p));
        }
        for (auto &p : starts) {
            QByteArray seen;
            QDeadlineTimer deadline(30000);
            while (!seen.contains("listening on") && !deadline.hasExpired() && p->state() == QProcess::Running) {
                p->waitForReadyRead(100);
                seen += p->readAllStandardOutput();
            }
            seen += p->readAllStandardError();
            QVERIFY2(seen.contains("listening on"), seen.constData());
        }
        // Every server serves the one pair on disk, and the key on disk is that certificate's.
        const QString cert = dir.filePath(u"tls/server.crt"_s);
        const QString key = dir.filePath(u"tls/server.key"_s);
        QProcess check;
        check.start(
            u"sh"_s,
            {u"-c"_s, u"openssl x509 -in '%1' -noout -pubkey && openssl pkey -in '%2' -pubout"_s.arg(cert, key)});
        QVERIFY(check.waitForFinished(20000));
        QCOMPARE(check.exitCode(), 0);
        const QList<QByteArray> pems = check.readAllStandardOutput().split('\n');
        QCOMPARE(pems.size() % 2, 1); // two equal halves and the last newline
        const qsizetype half = pems.size() / 2;
        QCOMPARE(pems.mid(0, half), pems.mid(half, half));
        QVERIFY(!QDir(dir.filePath(u"tls"_s)).entryList({u"*.new"_s}, QDir::Files).size());
        for (auto &p : starts) {
            p->terminate();
            QVERIFY(p->waitForFinished(15000));
            QCOMPARE(p->exitCode(), 0);
        }
    }

    void selfSignedIsALeafTrustedThroughTheCaFile()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        QProcess text;
        text.start(u"openssl"_s, {u"x509"_s, u"-in"_s, server.certificatePath(), u"-noout"_s, u"-text"_s});
        QVERIFY(text.waitForFinished(20000));
        const QByteArray dump = text.readAllStandardOutput();
        // A client is told to trust this certificate, so it must not be able to sign others: not a
        // CA, and no certificate signing among its key usages.
        QVERIFY2(dump.contains("CA:FALSE") && !dump.contains("Certificate Sign"), dump.constData());
        // A client that trusts only that file completes a verified handshake.
        RawConnection c(server.baseUrl(), server.caCertificates());
        QVERIFY(c.connected());
        c.send(getRequest("/api/app_version"));
        QCOMPARE(c.read().status, 200);
    }

    // The packaged unit publishes the certificate where desktop users can read it. A file that
    // holds the key beside the certificate publishes the certificate alone; the folder and
    // file are readable by all whatever the umask.
    void publishesTheCertificateNeverTheKey_data()
    {
        QTest::addColumn<bool>("combined"); // --cert names one file with certificate and key
        QTest::addRow("self-signed") << false;
        QTest::addRow("certificate and key in one file") << true;
    }
    void publishesTheCertificateNeverTheKey()
    {
        QFETCH(bool, combined);
        QTemporaryDir dir;
        ServerProcess server;
        QStringList args{u"--public-certificate"_s, dir.filePath(u"public/server.crt"_s)};
        if (combined) {
            QVERIFY(openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                             u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                             u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s,
                             dir.filePath(u"both.pem"_s), u"-out"_s, dir.filePath(u"cert.pem"_s)}));
            QFile both(dir.filePath(u"both.pem"_s));
            QFile cert(dir.filePath(u"cert.pem"_s));
            QVERIFY(both.open(QIODevice::Append) && cert.open(QIODevice::ReadOnly));
            both.write(cert.readAll());
            both.close();
            args += {u"--cert"_s, dir.filePath(u"both.pem"_s), u"--key"_s, dir.filePath(u"both.pem"_s)};
        }
        const mode_t mask = ::umask(077);
        const bool started = server.start(args);
        ::umask(mask);
        QVERIFY2(started, qPrintable(server.error()));
        QFile published(dir.filePath(u"public/server.crt"_s));
        QVERIFY(published.open(QIODevice::ReadOnly));
        const QByteArray pem = published.readAll();
        QVERIFY(!pem.contains("PRIVATE KEY"));
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
        QCOMPARE(certificates.size(), 1);
        // It is the one the server presents.
        RawConnection c(server.baseUrl(), certificates);
        QVERIFY(c.connected());
        QVERIFY(published.permissions().testFlag(QFile::ReadOther));
        QVERIFY(QFile::permissions(dir.filePath(u"public"_s)).testFlags(QFile::ReadOther | QFile::ExeOther));
    }

    void refusesAKeyOfAnotherCertificate()
    {
        QTemporaryDir dir;
        for (const char *name : {"a", "b"}) {
            QVERIFY(
                openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                         u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=%1"_s.arg(QLatin1String(name)),
                         u"-keyout"_s, dir.filePath(u"%1.key"_s.arg(QLatin1String(name))), u"-out"_s,
                         dir.filePath(u"%1.crt"_s.arg(QLatin1String(name)))}));
        }
        ServerProcess server;
        QCOMPARE(server.importJson("{}").exitCode, 0);
        const Run r = run({u"--data-dir"_s, server.dataDir(), u"--db"_s, server.database(), u"--listen"_s, u"127.0.0.1:0"_s, u"--cert"_s,
                           dir.filePath(u"a.crt"_s), u"--key"_s, dir.filePath(u"b.key"_s)});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"is not the private key of the certificate"_s), qPrintable(r.err));
        QVERIFY(!r.out.contains(u"listening"_s));
    }

    void aSecondServerDoesNotReindexOnLookups()
    {
        ServerProcess first;
        QCOMPARE(first.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        QVERIFY2(first.start({u"--insecure-http"_s}), qPrintable(first.error()));
        ServerProcess second;
        QVERIFY2(second.start({u"--insecure-http"_s, u"--db"_s, first.database()}), qPrintable(second.error()));
        Client a(first);
        Client b(second);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(a.post(u"/api/book_page"_s, R"({"isbn":"9787506365437","code":"SZL","client":"t"})").status, 200);
            QTest::qWait(1200); // the first server writes its counts
            QCOMPARE(b.post(u"/api/search_book"_s, R"({"title":"活着"})").status, 200);
        }
        QVERIFY(first.rows(u"SELECT sum(count) FROM lookups"_s).value(0).value(0).toInt() >= 3);
        QVERIFY2(!second.log().contains(u"indexed in"_s), qPrintable(second.log()));
        // An import is a new catalogue: indexed once.
        QCOMPARE(first.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        QCOMPARE(b.post(u"/api/search_book"_s, R"({"title":"活着"})").status, 200);
        QTRY_COMPARE(second.log().count(u"indexed in"_s), 1);
    }
};

QTEST_GUILESS_MAIN(TestServiceLifecycle)
#include "tst_service_lifecycle.moc"

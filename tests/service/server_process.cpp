/*
 * Runs the server executable as a child process and gives tests its address, store and output,
 * with a small HTTP client on top. The constructor settles the store: the SQLite file in the
 * temporary folder, or a new database in the shared PostgreSQL cluster. Imports run the same
 * executable to completion against that store, then start() launches the server and reads its
 * standard output until the listening line gives the base URL. A Client copies that URL and the
 * certificate, so it has to be made after start(). Listen address and cores take effect at the
 * next start().
 */
#include "server_process.h"

#include "postgres_cluster.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The exit status ctest reads as "skipped" (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

} // namespace

ServerProcess::ServerProcess(Store store)
{
    if (store == Store::Sqlite
        || (store == Store::FromEnvironment && qEnvironmentVariable("LENDWISE_TEST_STORE") != u"postgres"))
        return;
    if (PostgresCluster::binDir().isEmpty()) {
        std::fprintf(stderr,
                     "SKIP: PostgreSQL 15 binaries (postgresql-15) are not installed; this suite runs"
                     " against PostgreSQL only when they are\n");
        std::exit(kSkipped);
    }
    PostgresCluster *cluster = PostgresCluster::shared();
    if (!cluster)
        qFatal("the PostgreSQL cluster did not start");
    // Counts per process, so several servers in one test get their own databases: process 4242
    // makes lendwise_4242_1, then lendwise_4242_2.
    static int n = 0;
    m_postgresDatabase = u"lendwise_"_s + QString::number(getpid()) + u'_' + QString::number(++n);
    if (!cluster->createDatabase(m_postgresDatabase))
        qFatal("%s", qPrintable(cluster->error()));
    m_database = cluster->uri(m_postgresDatabase);
}

// Both fields change together: the first goes to --db, the second sends rows() and exec() to the
// same database.
void ServerProcess::useDatabaseOf(const ServerProcess &other)
{
    m_database = other.database();
    m_postgresDatabase = other.m_postgresDatabase;
}

// A failed open or prepare gives an empty list, just like a query without rows.
QList<QStringList> ServerProcess::rows(const QString &sql) const
{
    if (onPostgres())
        return PostgresCluster::shared()->rows(m_postgresDatabase, sql);
    QList<QStringList> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed.
        sqlite3_close(db);
        return out;
    }
    // Waits up to 5 s for a lock held by the running server instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                row.append(text ? QString::fromUtf8(text) : u"NULL"_s);
            }
            out.append(row);
        }
    }
    // The statement goes first: sqlite3_close() refuses while one is unfinalized.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

bool ServerProcess::exec(const QString &sql) const
{
    if (onPostgres())
        return PostgresCluster::shared()->exec(m_postgresDatabase, sql);
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_busy_timeout(db, 5000);
    ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

ServerProcess::~ServerProcess()
{
    stop();
}

QString ServerProcess::samplePath()
{
    return QStringLiteral(LENDWISE_SAMPLE_CATALOGUE);
}

ServerProcess::ImportResult ServerProcess::import(const QString &file, const QStringList &extraArgs) const
{
    return command(QStringList{u"import"_s, file} + extraArgs);
}

ServerProcess::ImportResult ServerProcess::command(const QStringList &args) const
{
    QProcess p;
    p.setProcessEnvironment(m_environment);
    p.start(QStringLiteral(LENDWISE_SERVER_EXECUTABLE),
            args + QStringList{u"--data-dir"_s, m_dir.path(), u"--db"_s, database()});
    ImportResult result;
    // A million editions take a while on a loaded machine.
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        result.errors = args.value(0) + u" did not finish"_s;
        return result;
    }
    // A crash counts as -1, the same as a run that never finished.
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.output = QString::fromUtf8(p.readAllStandardOutput());
    result.errors = QString::fromUtf8(p.readAllStandardError());
    return result;
}

// Each call writes a new file, numbered by a counter that the objects of this process share, so an
// earlier catalogue is not overwritten.
ServerProcess::ImportResult ServerProcess::importJson(const QByteArray &json, const QStringList &extraArgs) const
{
    static int n = 0;
    const QString path = m_dir.path() + u"/catalogue-"_s + QString::number(++n) + u".json"_s;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(json);
    f.close();
    return import(path, extraArgs);
}

bool ServerProcess::start(const QStringList &extraArgs)
{
    stop();
    // An import of {} creates the SQLite file. It is skipped when a --db argument names another
    // store.
    if (!onPostgres() && !extraArgs.contains(u"--db"_s) && !QFile::exists(database())) {
        const ImportResult empty = importJson("{}");
        if (empty.exitCode != 0) {
            m_error = u"cannot create an empty catalogue: "_s + empty.errors;
            return false;
        }
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setProcessEnvironment(m_environment);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    for (const int cpu : std::as_const(m_cpus))
        CPU_SET(cpu, &cpus);
    m_output.clear();
    // To a file, so that a busy access log never waits for us to read it.
    m_process->setStandardErrorFile(m_dir.path() + u"/server.log"_s, QIODevice::Append);
    // A test or benchmark that is killed takes its server with it, rather than leave it
    // holding the port, the folder and any lock it inherited (the benchmark lock).
    m_process->setChildProcessModifier([parent = ::getpid(), cpus, pinned = !m_cpus.isEmpty()] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers a parent that dies after prctl(). One that died between the fork
        // and prctl() is noticed here, because the child then has another parent.
        if (::getppid() != parent)
            ::_exit(1);
        if (pinned)
            ::sched_setaffinity(0, sizeof cpus, &cpus);
    });
    m_process->start(QStringLiteral(LENDWISE_SERVER_EXECUTABLE),
                     QStringList{u"--listen"_s, m_listen, u"--data-dir"_s, m_dir.path(), u"--db"_s, database()}
                         + extraArgs);
    static const QRegularExpression listening(u"listening on (\\S+)"_s);
    static const QRegularExpression certificate(u"certificate: (\\S+)"_s);
    QString seen;
    // Long enough for a server that indexes a million titles before it listens.
    const QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        // False means a timeout or an ended process; just the latter ends the wait early.
        if (!m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (m_process->state() != QProcess::Running)
                break;
            continue;
        }
        seen += QString::fromUtf8(m_process->readAllStandardOutput());
        if (const auto m = certificate.match(seen); m.hasMatch())
            m_certificate = m.captured(1);
        if (const auto m = listening.match(seen); m.hasMatch() && seen.endsWith(u'\n')) {
            m_baseUrl = QUrl(m.captured(1));
            m_output = seen;
            return true;
        }
    }
    // The process object stays, so output() still works and the next stop() cleans up.
    m_output = seen;
    m_error = u"server did not start: "_s + seen + log();
    return false;
}

// Standard output since the last call is added to what was kept, then the whole log follows, so
// the two streams are not in time order.
QString ServerProcess::output()
{
    if (m_process)
        m_output += QString::fromUtf8(m_process->readAllStandardOutput());
    return m_output + log();
}

// Gives SIGTERM 15 s before killing. A server that had already ended by itself reports its own
// exit code; a crash, a kill or no process gives -1.
int ServerProcess::stop()
{
    if (!m_process)
        return -1;
    int code = -1;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished();
        } else if (m_process->exitStatus() == QProcess::NormalExit) {
            code = m_process->exitCode();
        }
    } else if (m_process->exitStatus() == QProcess::NormalExit) {
        code = m_process->exitCode();
    }
    // A second stop() finds no process and returns -1. Standard output not yet collected goes with
    // it.
    m_process.reset();
    return code;
}

// The file is opened for appending at each start, so it holds the runs of this object one after
// another.
QString ServerProcess::log() const
{
    QFile f(m_dir.path() + u"/server.log"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QList<QSslCertificate> ServerProcess::caCertificates() const
{
    return m_certificate.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(m_certificate);
}

QJsonObject Reply::json() const
{
    return QJsonDocument::fromJson(body).object();
}

Client::Client(const ServerProcess &server)
    : m_base(server.baseUrl())
    , m_ssl(QSslConfiguration::defaultConfiguration())
{
    // Added to the default authorities, so that the server's own certificate is accepted.
    m_ssl.addCaCertificates(server.caCertificates());
}

Reply Client::get(const QString &pathAndQuery)
{
    return get(QUrl(m_base.toString() + pathAndQuery));
}

Reply Client::get(const QUrl &url, const QByteArray &accept)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!accept.isEmpty())
        request.setRawHeader("Accept", accept);
    return wait(m_nam.get(request));
}

Reply Client::post(const QString &path, const QByteArray &body)
{
    return send("POST", path, body);
}

Reply Client::send(const QByteArray &method, const QString &path, const QByteArray &body)
{
    return wait(sendLater(method, path, body));
}

// The reply belongs to m_nam and must reach wait(), which reads and frees it, while this client
// still exists.
QNetworkReply *Client::sendLater(const QByteArray &method, const QString &path, const QByteArray &body)
{
    QNetworkRequest request(QUrl(m_base.toString() + path));
    request.setSslConfiguration(m_ssl);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return m_nam.sendCustomRequest(request, method, body);
}

Reply Client::wait(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // With the reply as context the timer dies with it. abort() emits finished, so a request
    // without an answer ends the loop after 20 s with an error and, if no headers came, status 0.
    QTimer::singleShot(20000, reply, [reply] { reply->abort(); });
    // A reply from sendLater() may have finished before the signal was connected; it would not
    // come again and the loop would not end.
    if (!reply->isFinished())
        loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    r.body = reply->readAll();
    r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return r;
}

/*
 * Runs a private PostgreSQL server by driving initdb and pg_ctl as child processes, and queries it
 * through libpq. start() prepares folder owner, password files and configuration before it
 * launches the server; stop(), restart(), pause() and resume() do nothing until it has succeeded.
 * m_running stays true through pause(), since resume() depends on it. Failures leave their reason
 * in m_error, which rows() clears first and exec() then reads as its verdict.
 */
#include "postgres_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

#include <libpq-fe.h>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// /tmp keeps the socket path short (Unix sockets allow about 100 bytes) and is open to
// "nobody", which a TMPDIR under root's home may not be.
QString baseFolder()
{
    return QFileInfo(u"/tmp"_s).isWritable() ? u"/tmp/lendwise-pg-XXXXXX"_s
                                             : QDir::tempPath() + u"/lendwise-pg-XXXXXX"_s;
}

} // namespace

// The folder is created here, but start() is where a failure to create it is reported.
PostgresCluster::PostgresCluster()
    : m_dir(baseFolder())
{
}

PostgresCluster::~PostgresCluster()
{
    // The server has to be down before m_dir is destroyed, which removes the folder with its data
    // and socket.
    stop();
}

QString PostgresCluster::binDir()
{
    QStringList candidates;
    if (const QString configured = qEnvironmentVariable("LENDWISE_PG_BINDIR"); !configured.isEmpty())
        candidates.append(configured);
    candidates.append(u"/usr/lib/postgresql/15/bin"_s);
    // A configured folder that lacks one of the three programs is passed over, and the default is
    // tried next.
    for (const QString &dir : std::as_const(candidates)) {
        if (QFileInfo(dir + u"/initdb"_s).isExecutable() && QFileInfo(dir + u"/pg_ctl"_s).isExecutable()
            && QFileInfo(dir + u"/postgres"_s).isExecutable())
            return dir;
    }
    return {};
}

bool PostgresCluster::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    // The child may run as nobody, who might not be allowed into the caller's current directory.
    p.setWorkingDirectory(m_dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = binDir() + u'/' + program;
    if (m_asNobody)
        p.start(u"setpriv"_s,
                QStringList{u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s, u"--"_s, path} + arguments);
    else
        p.start(path, arguments);
    // This is also false when the program could not be started, for example when setpriv is
    // missing.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        m_error = program + u" did not finish: "_s + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = program + u" failed: "_s + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool PostgresCluster::start()
{
    if (m_running)
        return true;
    if (binDir().isEmpty()) {
        m_error = u"PostgreSQL 15 binaries (initdb, pg_ctl, postgres) not found in /usr/lib/postgresql/15/bin"
                  " or LENDWISE_PG_BINDIR"_s;
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = u"cannot create a temporary folder"_s;
        return false;
    }
    // Settled before the first run(), which goes by it. The folder changes hands now because
    // initdb, as nobody, has to create the data folder in it.
    m_asNobody = geteuid() == 0;
    if (m_asNobody) {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody || chown(QFile::encodeName(m_dir.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = u"running as root, and cannot hand the cluster folder to the user nobody"_s;
            return false;
        }
    }

    // Hex digits need no escaping in the passfile, where ':' and '\' would.
    m_password = QString::number(QRandomGenerator::system()->generate64(), 16)
        + QString::number(QRandomGenerator::system()->generate64(), 16);
    const QString pwfile = m_dir.path() + u"/initial-password"_s;
    {
        // The inner block closes the file, so the password is on disk before initdb reads it.
        QFile f(pwfile);
        if (!f.open(QIODevice::WriteOnly)) {
            m_error = u"cannot write "_s + pwfile;
            return false;
        }
        f.write(m_password.toLatin1() + '\n');
    }
    // libpq ignores a passfile that others may read.
    {
        QFile f(passfile());
        if (!f.open(QIODevice::WriteOnly)) {
            m_error = u"cannot write "_s + passfile();
            return false;
        }
        // Narrowed before the password is written, not after.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write("*:*:*:lendwise:" + m_password.toLatin1() + '\n');
    }

    const QString data = m_dir.path() + u"/data"_s;
    const bool initialised
        = run(u"initdb"_s,
              {u"--pgdata"_s, data, u"--username=lendwise"_s, u"--pwfile"_s, pwfile, u"--auth-local=scram-sha-256"_s,
               u"--auth-host=scram-sha-256"_s, u"--encoding=UTF8"_s, u"--locale=C.UTF-8"_s, u"--no-sync"_s},
              120000);
    // Removed whether or not initdb worked, hence before the result is looked at.
    QFile::remove(pwfile);
    if (!initialised)
        return false;

    // Appending is enough: when a setting occurs twice in postgresql.conf, the last one counts.
    QFile conf(data + u"/postgresql.conf"_s);
    if (!conf.open(QIODevice::Append)) {
        m_error = u"cannot extend "_s + conf.fileName();
        return false;
    }
    // A private socket only; durability is not wanted from a test's throw-away data.
    conf.write("\nlisten_addresses = ''\n"
               "unix_socket_directories = '"
               + QFile::encodeName(m_dir.path())
               + "'\n"
                 "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                 "max_connections = "
               + QByteArray::number(m_maxConnections) + "\n");
    conf.close();

    // pg_ctl gives up after 60 s, before run() would kill it at 90 s, so its own message is kept.
    if (!run(u"pg_ctl"_s,
             {u"--pgdata"_s, data, u"--log"_s, m_dir.path() + u"/server.log"_s, u"--wait"_s, u"--timeout=60"_s,
              u"--silent"_s, u"start"_s},
             90000)) {
        // pg_ctl reports little more than that the start failed; the cause is in the server's log.
        QFile log(m_dir.path() + u"/server.log"_s);
        if (log.open(QIODevice::ReadOnly))
            m_error += QString::fromLocal8Bit(log.readAll());
        return false;
    }
    m_running = true;
    return true;
}

void PostgresCluster::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (!m_running)
        return;
    m_running = false;
    // Immediate mode skips the shutdown checkpoint, which is fine for data about to be deleted. To
    // bring a server back, use pause() and resume() instead.
    run(u"pg_ctl"_s,
        {u"--pgdata"_s, m_dir.path() + u"/data"_s, u"--mode=immediate"_s, u"--wait"_s, u"--silent"_s, u"stop"_s},
        30000);
}

// Fast mode disconnects clients and rolls back their open transactions. Addresses from uri() stay
// valid, as folder and passfile do not change.
bool PostgresCluster::restart()
{
    return m_running
        && run(u"pg_ctl"_s,
               {u"--pgdata"_s, m_dir.path() + u"/data"_s, u"--log"_s, m_dir.path() + u"/server.log"_s,
                u"--mode=fast"_s, u"--wait"_s, u"--timeout=60"_s, u"--silent"_s, u"restart"_s},
               90000);
}

bool PostgresCluster::pause()
{
    return m_running
        && run(u"pg_ctl"_s,
               {u"--pgdata"_s, m_dir.path() + u"/data"_s, u"--mode=fast"_s, u"--wait"_s, u"--silent"_s, u"stop"_s},
               60000);
}

bool PostgresCluster::resume()
{
    return m_running
        && run(u"pg_ctl"_s,
               {u"--pgdata"_s, m_dir.path() + u"/data"_s, u"--log"_s, m_dir.path() + u"/server.log"_s,
                u"--wait"_s, u"--timeout=60"_s, u"--silent"_s, u"start"_s},
               90000);
}

QString PostgresCluster::uri(const QString &database) const
{
    // A host that is a folder path makes libpq use the Unix socket there. Its slashes must be
    // encoded: "/tmp/x" becomes "%2Ftmp%2Fx". The database name goes in as it is, so it must need
    // no encoding.
    return u"postgresql:///"_s + database + u"?host="_s + QString::fromLatin1(QUrl::toPercentEncoding(m_dir.path()))
        + u"&user=lendwise&passfile="_s + QString::fromLatin1(QUrl::toPercentEncoding(passfile()));
}

// Each call has a connection of its own, so temporary tables or an open transaction do not last
// until the next call.
QList<QStringList> PostgresCluster::rows(const QString &database, const QString &sql)
{
    m_error.clear();
    QList<QStringList> out;
    PGconn *conn = PQconnectdb(uri(database).toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        m_error = QString::fromUtf8(PQerrorMessage(conn));
        PQfinish(conn);
        return out;
    }
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    // A statement without a result set ends in PGRES_COMMAND_OK and gives an empty list, so only
    // error() tells it from a failure.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        m_error = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        for (int r = 0; r < PQntuples(result); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(result); ++c)
                row.append(PQgetisnull(result, r, c) ? u"NULL"_s : QString::fromUtf8(PQgetvalue(result, r, c)));
            out.append(row);
        }
    }
    PQclear(result);
    PQfinish(conn);
    return out;
}

bool PostgresCluster::exec(const QString &database, const QString &sql)
{
    rows(database, sql);
    return m_error.isEmpty();
}

bool PostgresCluster::createDatabase(const QString &name)
{
    // The name is ours (letters, digits and '_'), so it may be spliced into the statement.
    return exec(u"postgres"_s, u"CREATE DATABASE "_s + name);
}

PostgresCluster *PostgresCluster::shared()
{
    static std::unique_ptr<PostgresCluster> cluster;
    static bool tried = false;
    // A failed start is remembered too: later calls return null at once instead of going through
    // initdb again.
    if (!tried) {
        tried = true;
        auto c = std::make_unique<PostgresCluster>();
        if (c->start()) {
            cluster = std::move(c);
            // Stopped while the application object still exists, before static destruction.
            qAddPostRoutine([] { cluster.reset(); });
        } else
            std::fprintf(stderr, "PostgreSQL cluster: %s\n", qPrintable(c->error()));
    }
    return cluster.get();
}

/*
 * Runs real library search servers as child processes for the tests, and offers a loopback port
 * that accepts connections and stays silent. ZebraServer copies records into a temporary
 * directory, converts and indexes them with command line tools, and only then serves the result; a
 * restart serves the same index again. Both process-based servers take a port from freePort() and
 * pass it to startListening(), which polls until a connection succeeds. Requests are counted
 * afterwards from the log files the servers write into their temporary directories.
 */
#include "zebra_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Runs one tool to its end inside `dir`. A tool that cannot start, takes over a minute, crashes or
// exits with a nonzero code gives false and fills `error`. With `outputFile`, standard output goes
// to that file, which is how the converted records are saved.
bool run(const QString &dir, const QString &program, const QStringList &arguments, QString *error,
         const QString &outputFile = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(dir + u'/' + outputFile);
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + u' ' + arguments.join(u' ') + u" failed: "_s + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

// Port 0 lets the system choose. The probe closes on return, so the port is free but not reserved:
// another process can take it before the caller binds it, which is why the start() methods make up
// to three attempts.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

quint16 refusedPort()
{
    return freePort();
}

bool startListening(QProcess &process, const QString &program, const QStringList &arguments, quint16 port,
                    QString *error)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *error = program + u" did not start"_s;
        return false;
    }
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // A new socket for each try. The one that succeeds is a real connection, which the server
        // sees and may log before any test connects.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        if (process.state() != QProcess::Running)
            break;
        // A refused connection fails at once, so without this pause the loop would spin until the
        // server is up.
        QThread::msleep(20);
    }
    *error = program + u" is not listening on port "_s + QString::number(port) + u": "_s
        + QString::fromUtf8(process.readAll());
    return false;
}

ZebraServer::~ZebraServer()
{
    stop();
}

bool ZebraServer::start(const QString &marc21, const QString &cnmarc)
{
    if (!index(marc21, cnmarc))
        return false;
    // The index is built once; an attempt renews only the port and the process.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        if (serve())
            return true;
    }
    return false;
}

// Makes a single attempt, because the caller needs this very port and another would not do.
bool ZebraServer::startOn(quint16 port)
{
    if (!index({}, {}))
        return false;
    m_port = port;
    return serve();
}

// Works once per object: QFile::copy() does not overwrite, so a second call would fail on the
// first fixture already in the directory. For the same reason a caller's own file replaces a
// fixture by remove and then copy. The tools run in a chain that ends at the first failure, with
// its message in m_error.
bool ZebraServer::index(const QString &marc21, const QString &cnmarc)
{
    const QString dir = m_dir.path();
    const QDir fixtures(QStringLiteral(LENDWISE_ZEBRA_FIXTURES));
    for (const QString &name : fixtures.entryList(QDir::Files)) {
        if (!QFile::copy(fixtures.filePath(name), dir + u'/' + name)) {
            m_error = u"cannot copy "_s + name;
            return false;
        }
    }
    for (const auto &[own, name] : {std::pair{marc21, u"marc21.xml"_s}, std::pair{cnmarc, u"cnmarc.xml"_s}}) {
        if (!own.isEmpty() && (!QFile::remove(dir + u'/' + name) || !QFile::copy(own, dir + u'/' + name))) {
            m_error = u"cannot copy "_s + own;
            return false;
        }
    }
    for (const char *sub : {"register", "shadow", "lock", "tmp"})
        QDir(dir).mkpath(u"data/"_s + QLatin1StringView(sub));
    // ISO2709 is what real systems are indexed from; the CNMARC set in GB18030.
    if (!run(dir, u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"marc"_s, u"marc21.xml"_s}, &m_error,
             u"marc21.mrc"_s)
        || !run(
            dir, u"yaz-marcdump"_s,
            {u"-i"_s, u"marcxml"_s, u"-o"_s, u"marc"_s, u"-f"_s, u"utf-8"_s, u"-t"_s, u"gb18030"_s, u"cnmarc.xml"_s},
            &m_error, u"cnmarc.mrc"_s)
        || !run(dir, u"zebraidx"_s, {u"-l"_s, u"index.log"_s, u"init"_s}, &m_error)
        || !run(dir, u"zebraidx"_s, {u"-l"_s, u"index.log"_s, u"-g"_s, u"marc21"_s, u"update"_s, u"marc21.mrc"_s},
                &m_error)
        || !run(dir, u"zebraidx"_s, {u"-l"_s, u"index.log"_s, u"-g"_s, u"cnmarc"_s, u"update"_s, u"cnmarc.mrc"_s},
                &m_error)
        || !run(dir, u"zebraidx"_s, {u"-l"_s, u"index.log"_s, u"commit"_s}, &m_error))
        return false;
    return true;
}

bool ZebraServer::serve()
{
    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(m_dir.path());
    if (startListening(*m_process, u"zebrasrv"_s,
                       {u"-T"_s, u"-f"_s, u"yazgfs.xml"_s, u"-l"_s, u"zebrasrv.log"_s,
                        u"tcp:127.0.0.1:"_s + QString::number(m_port)},
                       m_port, &m_error))
        return true;
    // Destroys the process; startListening() has already copied its output into m_error.
    stop();
    return false;
}

bool ZebraServer::restart()
{
    stop();
    return serve();
}

// Asks the process to end and kills it after five seconds. It waits for the exit either way, so
// that the port is released before restart() binds it again. Without a process it does nothing, so
// the destructor can follow an explicit call.
void ZebraServer::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished();
        }
    }
    m_process.reset();
}

// Reads the whole log on each call and gives 0 when it cannot be opened. To count the searches of
// one step, take the difference between two calls.
int ZebraServer::searches() const
{
    QFile log(m_dir.path() + u"/zebrasrv.log"_s);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    while (!log.atEnd()) {
        if (log.readLine().contains("[request] Search "))
            ++n;
    }
    return n;
}

YazTestServer::~YazTestServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished();
    }
}

bool YazTestServer::start()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        m_process = std::make_unique<QProcess>();
        if (startListening(
                *m_process, u"yaz-ztest"_s,
                {u"-T"_s, u"-l"_s, m_dir.filePath(u"ztest.log"_s), u"tcp:127.0.0.1:"_s + QString::number(m_port)},
                m_port, &m_error)) {
            // The readiness probe is logged as a session, a moment later: let it be, so that
            // counts of sessions taken from now on do not include it.
            const QDeadlineTimer settled(5000);
            // If the line does not appear within five seconds, start() still succeeds.
            while (sessions() < 1 && !settled.hasExpired())
                QThread::msleep(10);
            return true;
        }
        // The failed process must be gone before the next attempt replaces the pointer to it.
        m_process->kill();
        m_process->waitForFinished();
    }
    return false;
}

struct SilentServer::Private
{
    QTcpServer server;
};

SilentServer::SilentServer()
    : d(std::make_unique<Private>())
{
    // The kernel completes the handshakes from the backlog; nothing is ever read or written.
    d->server.listen(QHostAddress::LocalHost, 0);
    // Has to follow listen(): before that there is no listening socket to pause.
    d->server.pauseAccepting();
}

// Defaulted here and not in the header, because unique_ptr needs the complete Private to delete
// it.
SilentServer::~SilentServer() = default;

quint16 SilentServer::port() const
{
    return d->server.serverPort();
}

int YazTestServer::sessions() const
{
    QFile log(m_dir.filePath(u"ztest.log"_s));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    while (!log.atEnd()) {
        if (log.readLine().contains("Session - OK"))
            ++n;
    }
    return n;
}

// lendwise-server beside nginx on one machine: the same self-signed certificate, the same
// bytes (what lendwise-server answers, written to files nginx serves), the same cores and
// the same wrk (-c64 --latency, TLS). Each server is pinned to cores of its own, wrk to
// others. Ratios are lendwise-server's requests per second over nginx's. And opening a
// book through Qt's client as the application asks it (its page at nine libraries and a
// page of covers at once), over h2 and over HTTP/1.1: app_book_page_h2_vs_h1, with
// kept-alive connections and with new ones.
//
// Over the sample catalogue (with covers): suggestions answered from the title index, a
// cover from the memory cache, a local book page; then suggestions on 2 and on 8 cores
// for the scaling of each. Over 100,000 generated editions: a title search.
//
// nginx is Debian's package, unpacked by fetch-nginx.sh into the build tree on the first
// run (apt-get download; nothing is installed). Prints "figure: NAME = VALUE UNIT" lines;
// BENCH_SECONDS sets the length of each run (5), BENCH_REPEATS how many runs of each
// server the best is taken from (2).

#include "bench_figures.h"
#include "catalogue_generator.h"
#include "search/text.h"
#include "server_process.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lendwise::service;
using namespace lendwise::bench;

namespace {

// wrk divides these among its threads, and runWrk starts one thread per core: on 4 client cores
// each thread drives 16 connections.
constexpr int kConnections = 64;
constexpr int kServerCores = 4;
constexpr int kClientCores = 4;

// Reads the affinity mask of this process rather than the machine's core count, so a taskset or
// container limit is respected. The numbers come out ascending, and main's mid() calls rely on
// that to cut disjoint groups. If the call fails the list is empty, which main reports as too few
// cores.
QList<int> allowedCpus()
{
    QList<int> out;
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                out.append(cpu);
        }
    }
    return out;
}

// Call this before start(): the modifier runs in the child between fork and exec. The affinity set
// there survives exec and is inherited by later threads and processes, so it also holds wrk's
// threads and nginx's workers.
void pinChild(QProcess &p, const QList<int> &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    // The mask is built and the parent's pid taken before the fork, which leaves the child nothing
    // but a few system calls to make.
    p.setChildProcessModifier([set, parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the benchmark died between the fork and prctl, the death signal would never come. A
        // changed parent pid reveals that, and the child exits rather than run on as an orphan.
        if (::getppid() != parent)
            ::_exit(1);
        ::sched_setaffinity(0, sizeof set, &set);
    });
}

struct Load
{
    // p99 is in milliseconds. The zeros let a default Load serve as the starting "best" in
    // sideBySide, since a run with any throughput beats it.
    double rps = 0, p99 = 0;
    qint64 failed = 0;
};

// One wrk run of `script` (or a plain GET of `path`) against `base`, on `cpus`.
std::optional<Load> runWrk(const QString &base, const QString &path, const QString &script, int seconds,
                           const QList<int> &cpus)
{
    // Returns nothing when wrk cannot be started, overruns its time or prints no figures. A run
    // with failed requests is still returned, with their count, and report() in main decides what
    // that means.
    QProcess wrk;
    wrk.setProcessChannelMode(QProcess::MergedChannels);
    pinChild(wrk, cpus);
    QStringList args{u"-t"_s + QString::number(cpus.size()),
                     u"-c"_s + QString::number(kConnections),
                     u"-d"_s + QString::number(seconds) + u's',
                     u"--latency"_s,
                     u"--timeout"_s,
                     u"5s"_s};
    // A script sets wrk.path itself, so the URL then matters for its scheme, host and port;
    // callers pass an empty path along with a script.
    if (!script.isEmpty())
        args += {u"-s"_s, script};
    wrk.start(u"wrk"_s, args + QStringList{base + path});
    // The 30 seconds on top of the run cover connecting and printing: a 5 second run may take 35
    // before it is killed.
    if (!wrk.waitForFinished((seconds + 30) * 1000)) {
        wrk.kill();
        wrk.waitForFinished();
        return std::nullopt;
    }
    const QString out = QString::fromUtf8(wrk.readAll());
    static const QRegularExpression rps(u"Requests/sec:\\s+([0-9.]+)"_s);
    // The percentage must be the first thing on its line, as in wrk's latency table. In the unit,
    // ms has to be tried before m, or 12.50ms would be read as 12.50 minutes.
    static const QRegularExpression p99(u"\\n\\s+99%\\s+([0-9.]+)(us|ms|s|m)"_s);
    static const QRegularExpression non2xx(u"Non-2xx or 3xx responses: (\\d+)"_s);
    static const QRegularExpression socketErrors(
        u"Socket errors: connect (\\d+), read (\\d+), write (\\d+), timeout (\\d+)"_s);
    const auto r = rps.match(out);
    const auto p = p99.match(out);
    // Both figures must be there. Otherwise wrk's whole output, errors included because the
    // channels are merged, is printed to show why.
    if (!r.hasMatch() || !p.hasMatch()) {
        std::fprintf(stderr, "wrk: %s\n", qPrintable(out));
        return std::nullopt;
    }
    Load load{r.captured(1).toDouble(), wrkMilliseconds(p.captured(1), p.captured(2)), 0};
    // wrk prints this line and the socket error line just when there is something to count, so no
    // match means zero.
    if (const auto m = non2xx.match(out); m.hasMatch())
        load.failed += m.captured(1).toLongLong();
    if (const auto m = socketErrors.match(out); m.hasMatch()) {
        // The four socket counts are added up: connect 0, read 3, write 0, timeout 2 adds 5 to
        // failed.
        for (int i = 1; i <= 4; ++i)
            load.failed += m.captured(i).toLongLong();
    }
    if (load.failed)
        std::fprintf(stderr, "wrk against %s%s: %lld failed\n", qPrintable(base), qPrintable(path),
                     static_cast<long long>(load.failed));
    return load;
}

// nginx serving the files under `root` with lendwise-server's certificate.
class Nginx
{
public:
    // The document root is made here so that put() can fill it before the first start(). Files and
    // configuration live in m_dir and survive stop(), so one object serves every comparison.
    Nginx(QString binary, QString certificate, QString key)
        : m_binary(std::move(binary))
        , m_certificate(std::move(certificate))
        , m_key(std::move(key))
    {
        QDir().mkpath(root());
    }
    // The body runs before the members are destroyed, so nginx has ended by the time m_dir removes
    // the directory it serves from.
    ~Nginx() { stop(); }

    QString root() const { return m_dir.path() + u"/www"_s; }
    // The path starts with a slash and is appended to root() as it is, with missing directories
    // created. It carries no query: nginx drops the query when it maps a request to a file, so
    // /api/book_suggestions?q=hz is answered from www/api/book_suggestions.
    void put(const QString &path, const QByteArray &bytes)
    {
        const QString file = root() + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // The port changes with each start(), so ask for this after starting and do not keep it across
    // a restart.
    QString base() const { return u"https://127.0.0.1:"_s + QString::number(m_port); }

    // One worker per core of `cpus`, as nginx is deployed.
    bool start(const QList<int> &cpus)
    {
        // Makes start() usable as a restart: an earlier process is ended before its port and
        // configuration are replaced.
        stop();
        {
            // A free port; nginx binds it a moment later.
            QTcpServer probe;
            // Port 0 lets the kernel choose. The inner block closes the probe before nginx is
            // launched, since nginx could not bind a port that is still held.
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        const QString d = m_dir.path();
        // With the daemon off the master stays our direct child, so terminate() and the
        // parent-death signal reach it. The pid, log and temp paths all point into m_dir, away
        // from system directories. The very high keepalive_requests stops nginx from closing
        // connections in mid-run, which would add TLS handshakes to its figure. A file without a
        // known extension, such as the suggestions, goes out as JSON.
        const QByteArray conf = "worker_processes " + QByteArray::number(cpus.size())
            + ";\n"
              "daemon off;\n"
              "user root root;\n"
              "pid "
            + d.toUtf8() + "/nginx.pid;\n" + "error_log " + d.toUtf8() + "/error.log warn;\n"
            + "events { worker_connections 4096; }\n"
              "http {\n"
              "  access_log off;\n"
              "  default_type application/json;\n"
              "  types { image/png png; image/jpeg jpg; }\n"
              "  sendfile on; tcp_nodelay on;\n"
              "  keepalive_requests 100000000; keepalive_timeout 300s;\n"
              "  open_file_cache max=100; open_file_cache_valid 600s;\n"
              "  client_body_temp_path "
            + d.toUtf8() + "/body;\n  proxy_temp_path " + d.toUtf8() + "/proxy;\n  fastcgi_temp_path " + d.toUtf8()
            + "/fastcgi;\n  uwsgi_temp_path " + d.toUtf8() + "/uwsgi;\n  scgi_temp_path " + d.toUtf8()
            + "/scgi;\n"
              "  server {\n"
              "    listen 127.0.0.1:"
            + QByteArray::number(m_port)
            + " ssl;\n"
              "    ssl_protocols TLSv1.2 TLSv1.3;\n"
              "    ssl_certificate "
            + m_certificate.toUtf8() + ";\n    ssl_certificate_key " + m_key.toUtf8() + ";\n    root " + root().toUtf8()
            + ";\n  }\n}\n";
        QFile f(d + u"/nginx.conf"_s);
        f.open(QIODevice::WriteOnly);
        f.write(conf);
        // Closing flushes the text to disk; nginx reads it as soon as it starts.
        f.close();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        pinChild(*m_process, cpus);
        // The error log is given on the command line as well because nginx opens one before it has
        // read the configuration.
        m_process->start(m_binary, {u"-p"_s, d, u"-c"_s, d + u"/nginx.conf"_s, u"-e"_s, d + u"/error.log"_s});
        // This says that the program was launched, not that it listens; the loop below finds that
        // out.
        if (!m_process->waitForStarted(5000))
            return false;
        // Listening once a connection is taken.
        for (int i = 0; i < 100; ++i) {
            // A fresh socket for each try. With up to 100 ms of waiting and a 50 ms pause, 100
            // tries give nginx 15 seconds at most.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        std::fprintf(stderr, "nginx did not start: %s\n", m_process->readAll().constData());
        // The process is left in m_process; the next start(), stop() or the destructor ends it.
        return false;
    }
    // May be called at any time and more than once: without a process it returns at once, which
    // lets sideBySide's guard call it even when nginx was never started.
    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished();
        }
        m_process.reset();
    }

private:
    QTemporaryDir m_dir;
    QString m_binary, m_certificate, m_key;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

// The fetch script runs when no executable is in the build tree yet. The binary is checked again
// afterwards, so a script that succeeds without producing it still gives an empty string, which
// main takes as failure.
QString nginxBinary()
{
    const QString dir = QStringLiteral(LENDWISE_BENCH_NGINX_DIR);
    const QString binary = dir + u"/usr/sbin/nginx"_s;
    if (!QFileInfo(binary).isExecutable()
        && QProcess::execute(u"bash"_s, {QStringLiteral(LENDWISE_BENCH_FETCH_NGINX), dir}) != 0)
        return {};
    return QFileInfo(binary).isExecutable() ? binary : QString();
}

// Polls the log of a server that has already been started, ten times a second, for up to five
// minutes. Loading it earlier would measure a server that is still building its index.
bool waitForIndex(const ServerProcess &server)
{
    QElapsedTimer clock;
    clock.start();
    while (!server.log().contains(u"title index ready"_s)) {
        if (clock.elapsed() > 300000)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Writes the Lua file that tells wrk what to send and returns its path. Lua's long brackets take
// the text literally, so the quotes in a JSON body need no escaping; neither target nor body may
// contain the closing bracket itself.
QString writeScript(const QString &path, const QByteArray &method, const QByteArray &target, const QByteArray &body)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("wrk.method = \"" + method + "\"\nwrk.path = [==[" + target + "]==]\n");
    if (!body.isEmpty())
        f.write("wrk.body = [==[" + body + "]==]\nwrk.headers[\"Content-Type\"] = \"application/json\"\n");
    return path;
}

struct Pair
{
    // Each is the best of its own runs, so the two may come from different rounds.
    Load lendwise, nginx;
};

// The same load on both, each pinned to `server` with wrk on `client`: both run, loaded in
// turn, `repeats` times; each one's best run counts, so that a moment when other work on
// the machine took the cores falls on neither figure.
std::optional<Pair> sideBySide(ServerProcess &lendwise, Nginx &nginx, const QList<int> &server,
                               const QList<int> &client, const QString &lendwiseScript, const QString &nginxPath,
                               int seconds, const QStringList &serverArgs)
{
    // An unset, non-numeric or negative BENCH_REPEATS falls back to 2.
    const int repeats
        = qEnvironmentVariableIntValue("BENCH_REPEATS") > 0 ? qEnvironmentVariableIntValue("BENCH_REPEATS") : 2;
    // The cores are set before the start so that the new process gets them.
    lendwise.setCpus(server);
    if (!lendwise.start(serverArgs)) {
        std::fprintf(stderr, "%s\n", qPrintable(lendwise.error()));
        return std::nullopt;
    }
    // Armed once lendwise-server is up, so every return below leaves both servers stopped and the
    // next comparison can start them on other cores.
    const auto stopBoth = qScopeGuard([&] {
        lendwise.stop();
        nginx.stop();
    });
    // nginx is started after the index is ready; if the index never gets ready, it is not started
    // at all.
    if (!waitForIndex(lendwise) || !nginx.start(server))
        return std::nullopt;
    const QString base = lendwise.baseUrl().toString(QUrl::StripTrailingSlash);
    // A second first: connections opened, the cache and converters warm.
    if (!runWrk(base, {}, lendwiseScript, 1, client) || !runWrk(nginx.base(), nginxPath, {}, 1, client))
        return std::nullopt;
    Pair pair;
    // Keeps the p99 that belongs to the fastest run but adds up the failures of all of them. Runs
    // of 900 req/s with 2 failed and 1000 with none give 1000, its p99, and 2 failed, so a bad run
    // cannot hide behind a good one.
    const auto keep = [](Load &best, const Load &run) {
        const qint64 failed = best.failed + run.failed;
        if (run.rps > best.rps)
            best = run;
        best.failed = failed;
    };
    // The servers take turns rather than doing all their runs in a block, so slow drift in the
    // machine's load touches both.
    for (int r = 0; r < repeats; ++r) {
        const auto a = runWrk(base, {}, lendwiseScript, seconds, client);
        const auto b = runWrk(nginx.base(), nginxPath, {}, seconds, client);
        if (!a || !b)
            return std::nullopt;
        keep(pair.lendwise, *a);
        keep(pair.nginx, *b);
    }
    return pair;
}

// What opening a book asks at once: its page at each of `codes` and the covers beside
// it, through Qt's client over h2 or HTTP/1.1 (up to six connections). The median wall
// time of `rounds`, in milliseconds; `cold`: new connections each round.
std::optional<double> pageWallMs(const ServerProcess &server, bool h2, bool cold, const QStringList &codes,
                                 const QStringList &covers, int rounds)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The certificate is self-signed, so Qt's client would refuse it unless it is added as an
    // authority for these requests.
    ssl.addCaCertificates(server.caCertificates());
    std::unique_ptr<QNetworkAccessManager> nam;
    std::vector<double> times;
    // Round -1 is run but not counted, so 20 rounds mean 21 page loads. For a warm client it takes
    // the cost of connecting out of the median.
    for (int round = -1; round < rounds; ++round) {
        // Connections belong to the manager: a new one starts without any, and keeping it lets
        // later rounds reuse them. It is made before the clock starts, so building it is not
        // timed.
        if (!nam || cold)
            nam = std::make_unique<QNetworkAccessManager>();
        QElapsedTimer clock;
        clock.start();
        QList<QNetworkReply *> replies;
        const auto prepared = [&](const QString &path) {
            QUrl url = server.baseUrl();
            url.setPath(path);
            QNetworkRequest request(url);
            request.setSslConfiguration(ssl);
            // Set both ways, because Qt 6 allows HTTP/2 by default and the HTTP/1.1 rounds would
            // otherwise negotiate h2.
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, h2);
            return request;
        };
        for (const QString &code : codes) {
            QNetworkRequest request = prepared(u"/api/book_page"_s);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
            replies.append(nam->post(request, R"({"isbn":"9787506365437","code":")" + code.toUtf8() + R"("})"));
        }
        for (const QString &cover : covers)
            replies.append(nam->get(prepared(cover)));
        int left = int(replies.size());
        QEventLoop wait;
        for (QNetworkReply *reply : std::as_const(replies)) {
            // Counts the answers down; the last one ends the wait, so the time is that of the
            // slowest request. Failed requests finish too and are sorted out below.
            QObject::connect(reply, &QNetworkReply::finished, &wait, [&] {
                if (--left == 0)
                    wait.quit();
            });
        }
        // The upper limit for a round. The timer is bound to the loop object, so it cannot fire
        // into a later round.
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        // With no requests at all nothing would ever call quit, and the loop would sit until the
        // timeout.
        if (left > 0)
            wait.exec();
        // Taken as soon as the loop ends, before the replies are checked.
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        bool fine = left == 0;
        for (QNetworkReply *reply : std::as_const(replies)) {
            // The protocol really used is checked as well as the error: a silent fall back to
            // HTTP/1.1 would make the h2 figure a second measurement of the same thing.
            fine &= reply->error() == QNetworkReply::NoError
                && reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() == h2;
            reply->deleteLater();
        }
        if (!fine) {
            std::fprintf(stderr, "bench_service_vs_nginx: a page's requests failed (%s)\n", h2 ? "h2" : "HTTP/1.1");
            return std::nullopt;
        }
        if (round >= 0) // the first round opens the connections of a warm client
            times.push_back(ms);
    }
    return stats(times).median;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(u"wrk"_s).isEmpty()) {
        std::fprintf(stderr, "bench_service_vs_nginx: wrk is not installed\n");
        return 1;
    }
    const QString nginxPath = nginxBinary();
    if (nginxPath.isEmpty()) {
        std::fprintf(stderr, "bench_service_vs_nginx: cannot unpack Debian's nginx\n");
        return 1;
    }
    const QList<int> cpus = allowedCpus();
    // The scaling run gives the server 8 cores and wrk the rest, so 12 are needed to leave wrk its
    // usual 4.
    if (cpus.size() < 8 + kClientCores) {
        std::fprintf(stderr, "bench_service_vs_nginx: wants %d cores, has %lld\n", 8 + kClientCores,
                     static_cast<long long>(cpus.size()));
        return 1;
    }
    const int seconds
        = qEnvironmentVariableIntValue("BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("BENCH_SECONDS") : 5;
    // The first field is the one-minute average. It is recorded here and again at the end, so a
    // reader can tell whether other work disturbed the figures.
    if (QFile loadavg(u"/proc/loadavg"_s); loadavg.open(QIODevice::ReadOnly))
        figure("http_machine_load_average", loadavg.readAll().split(' ').value(0).toDouble(), "runnable");
    // wrk on the first cores; the server on the ones after.
    const QList<int> client = cpus.mid(0, kClientCores);
    // With cores 0 to 11 allowed, wrk gets 0 to 3 and the server 4 to 7, with no overlap.
    const QList<int> server = cpus.mid(kClientCores, kServerCores);
    QTemporaryDir scripts;
    bool ok = true;

    // The sample catalogue, covers drawn.
    ServerProcess lendwise(ServerProcess::Store::Sqlite);
    if (const auto imported = lendwise.import(ServerProcess::samplePath()); imported.exitCode != 0) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(imported.errors));
        return 1;
    }
    // This first start collects real answers and times the book page; the comparisons restart the
    // server on chosen cores.
    if (!lendwise.start() || !waitForIndex(lendwise)) {
        std::fprintf(stderr, "%s\n", qPrintable(lendwise.error()));
        return 1;
    }
    const QString certificate = lendwise.certificatePath();
    // nginx needs the private key too, which lies beside the certificate.
    const QString key = QFileInfo(certificate).absolutePath() + u"/server.key"_s;
    Nginx nginx(nginxPath, certificate, key);
    QByteArray suggestions, cover, page, coverPath, pageBody;
    QStringList localCodes, covers;
    {
        Client c(lendwise);
        // The libraries answering from our own copies, and the covers of a result page.
        for (const QJsonValue &l : c.get(u"/api/libraries"_s).json()[u"libraries"_s].toArray()) {
            const QString code = l[u"code"_s].toString();
            const Reply r
                = c.post(u"/api/book_page"_s, R"({"isbn":"9787506365437","code":")" + code.toUtf8() + R"("})");
            // The source named in the answer tells whether a library was served from local copies.
            // Others are passed over, so the page timing does not depend on a remote system; the
            // first nine that qualify are kept.
            if (localCodes.size() < 9 && r.json()[u"library_result"_s][u"source"_s].toString() == u"本地馆藏库")
                localCodes.append(code);
        }
        for (const QJsonValue &b : c.post(u"/api/search_book"_s, R"({"title":"的"})").json()[u"books"_s].toArray()) {
            // Books without a cover have no string here and are skipped. The path alone is kept,
            // since pageWallMs sets it on the server's base URL.
            if (covers.size() < 10 && b[u"cover_url"_s].isString())
                covers.append(QUrl(b[u"cover_url"_s].toString()).path());
        }
        suggestions = c.get(u"/api/book_suggestions?q=hz"_s).body;
        const QJsonArray books = c.post(u"/api/search_book"_s, R"({"title":"活着"})").json()[u"books"_s].toArray();
        coverPath = QUrl(books.first()[u"cover_url"_s].toString()).path().toUtf8();
        cover = c.get(QString::fromUtf8(coverPath)).body;
        // A library answering from our own copies.
        for (const QString &code : {u"SZL"_s, u"GZL"_s, u"NLC"_s, u"SHL"_s, u"CLIB"_s}) {
            // pageBody is declared outside the loop on purpose: after the break it holds the
            // request that produced page, and wrk later posts the same one.
            pageBody = R"({"isbn":"9787506365437","code":")" + code.toUtf8() + R"("})";
            const Reply r = c.post(u"/api/book_page"_s, pageBody);
            if (r.json()[u"library_result"_s][u"source"_s].toString() == u"本地馆藏库") {
                page = r.body;
                break;
            }
        }
    }
    // Opening a book as the application does, over h2 and over HTTP/1.1, on the same server.
    {
        const auto h2 = pageWallMs(lendwise, true, false, localCodes, covers, 20);
        const auto h1 = pageWallMs(lendwise, false, false, localCodes, covers, 20);
        const auto h2Cold = pageWallMs(lendwise, true, true, localCodes, covers, 20);
        const auto h1Cold = pageWallMs(lendwise, false, true, localCodes, covers, 20);
        // All four timings or none are printed. The ratios divide h2 by HTTP/1.1, so 0.8 means
        // that h2 took 20% less time.
        if (h2 && h1 && h2Cold && h1Cold) {
            figure("app_book_page_libraries", double(localCodes.size()), "libraries");
            figure("app_book_page_covers", double(covers.size()), "covers");
            figure("app_book_page_h2_ms", *h2, "ms");
            figure("app_book_page_h1_ms", *h1, "ms");
            figure("app_book_page_h2_vs_h1", *h2 / *h1, "x");
            figure("app_book_page_cold_h2_ms", *h2Cold, "ms");
            figure("app_book_page_cold_h1_ms", *h1Cold, "ms");
            figure("app_book_page_cold_h2_vs_h1", *h2Cold / *h1Cold, "x");
        } else {
            ok = false;
        }
    }
    lendwise.stop();
    // page stays empty when none of the libraries tried answered locally. An empty file on nginx's
    // side would make the comparison meaningless, so the run ends here.
    if (suggestions.isEmpty() || cover.isEmpty() || page.isEmpty()) {
        std::fprintf(stderr, "bench_service_vs_nginx: the sample answers are missing\n");
        return 1;
    }
    figure("http_suggestions_bytes", double(suggestions.size()), "B");
    figure("http_cover_bytes", double(cover.size()), "B");
    figure("http_book_page_bytes", double(page.size()), "B");
    nginx.put(u"/api/book_suggestions"_s, suggestions);
    nginx.put(QString::fromUtf8(coverPath), cover);
    // nginx serves files to GET only; the page's bytes go out for a GET.
    nginx.put(u"/book_page.json"_s, page);
    // The query stays in the request so that lendwise-server does its real work, while nginx finds
    // the same bytes under the bare path.
    const QString suggest = writeScript(scripts.path() + u"/suggest.lua"_s, "GET", "/api/book_suggestions?q=hz", {});
    const QString coverScript = writeScript(scripts.path() + u"/cover.lua"_s, "GET", coverPath, {});
    const QString pageScript = writeScript(scripts.path() + u"/page.lua"_s, "POST", "/api/book_page", pageBody);

    // A comparison that could not be run prints no figures but sets ok to false. The remaining
    // ones still go ahead, and the exit code tells at the end.
    const auto report = [&](const QByteArray &name, const std::optional<Pair> &pair) {
        if (!pair) {
            ok = false;
            return;
        }
        figure("http_" + name + "_rps", pair->lendwise.rps, "req/s");
        figure("http_" + name + "_p99", pair->lendwise.p99, "ms");
        figure("nginx_" + name + "_rps", pair->nginx.rps, "req/s");
        figure("nginx_" + name + "_p99", pair->nginx.p99, "ms");
        // Above 1 means that lendwise-server answered more requests per second than nginx.
        figure("http_vs_nginx_" + name + "_ratio", pair->lendwise.rps / pair->nginx.rps, "x");
        // The figures have been printed by now; a failure on either side still makes the program
        // exit with 1.
        if (pair->lendwise.failed || pair->nginx.failed) {
            figure("http_" + name + "_failed", double(pair->lendwise.failed), "requests");
            ok = false;
        }
    };
    const auto s = sideBySide(lendwise, nginx, server, client, suggest, u"/api/book_suggestions?q=hz"_s, seconds, {});
    report("suggestions", s);
    if (s)
        figure("http_suggestions_p99_64", s->lendwise.p99, "ms");
    report("cover",
           sideBySide(lendwise, nginx, server, client, coverScript, QString::fromUtf8(coverPath), seconds, {}));
    report("book_page", sideBySide(lendwise, nginx, server, client, pageScript, u"/book_page.json"_s, seconds, {}));

    // Scaling: 2 and 8 cores, wrk on every core left so that the client is not the ceiling.
    {
        // The servers now use the first 2 or 8 cores, where wrk ran before, so wrk moves to
        // everything from the ninth core on. It keeps the same cores for both sizes, so the
        // server's share is what changes.
        const QList<int> wide = cpus.mid(8);
        const auto two
            = sideBySide(lendwise, nginx, cpus.mid(0, 2), wide, suggest, u"/api/book_suggestions?q=hz"_s, seconds, {});
        const auto eight
            = sideBySide(lendwise, nginx, cpus.mid(0, 8), wide, suggest, u"/api/book_suggestions?q=hz"_s, seconds, {});
        // Scaling needs both sizes, since each factor is a quotient of the two.
        if (two && eight) {
            figure("http_suggestions_2_cores_rps", two->lendwise.rps, "req/s");
            figure("http_suggestions_8_cores_rps", eight->lendwise.rps, "req/s");
            figure("nginx_suggestions_2_cores_rps", two->nginx.rps, "req/s");
            figure("nginx_suggestions_8_cores_rps", eight->nginx.rps, "req/s");
            // Four times the cores, so 4 would be perfect scaling: 50,000 req/s on 2 cores and
            // 180,000 on 8 give 3.6.
            figure("http_core_scaling", eight->lendwise.rps / two->lendwise.rps, "x");
            figure("nginx_core_scaling", eight->nginx.rps / two->nginx.rps, "x");
        } else {
            ok = false;
        }
    }

    // 100,000 generated editions: a whole-title search.
    {
        TextNormaliser normaliser;
        QStringList titles;
        const ImportBatch batch = generatedBatch(100000, 20261222, normaliser, &titles);
        // A server with a database of its own, filled through the store before its first start, so
        // the index it builds covers the generated editions.
        ServerProcess big(ServerProcess::Store::Sqlite);
        try {
            openStore(big.database())->write(batch);
        } catch (const SqlError &e) {
            std::fprintf(stderr, "write failed: %s\n", e.what());
            return 1;
        }
        // Searches for one of the generated titles in full, so the search has at least that
        // edition to look for.
        const QByteArray body
            = QJsonDocument(QJsonObject{{u"title"_s, titles.value(42)}}).toJson(QJsonDocument::Compact);
        // It is given the first server's certificate and key, the pair nginx was set up with, so
        // both sides of the search comparison do the same TLS work.
        if (!big.start({u"--cert"_s, certificate, u"--key"_s, key}) || !waitForIndex(big)) {
            std::fprintf(stderr, "%s\n", qPrintable(big.error()));
            return 1;
        }
        const QByteArray answer = Client(big).post(u"/api/search_book"_s, body).body;
        // Stopped once the answer is in hand; sideBySide starts it again, pinned, and needs the
        // same certificate arguments for that.
        big.stop();
        figure("http_search_bytes", double(answer.size()), "B");
        // nginx is not running at this point, so its open file cache starts empty and picks up the
        // new file.
        nginx.put(u"/search.json"_s, answer);
        const QString searchScript = writeScript(scripts.path() + u"/search.lua"_s, "POST", "/api/search_book", body);
        report("search",
               sideBySide(big, nginx, server, client, searchScript, u"/search.json"_s, seconds,
                          {u"--cert"_s, certificate, u"--key"_s, key}));
    }
    if (QFile loadavg(u"/proc/loadavg"_s); loadavg.open(QIODevice::ReadOnly))
        figure("http_machine_load_average_after", loadavg.readAll().split(' ').value(0).toDouble(), "runnable");
    // Reached even when a comparison failed, so the figures that could be measured are out before
    // the exit code reports it.
    return ok ? 0 : 1;
}

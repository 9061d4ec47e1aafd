// lendwise-server under many readers at once: 200 kept-alive TLS clients (wrk) mixing
// suggestions, searches and book pages, over 100,000 generated editions and over the
// sample catalogue; then the tail of requests served while the 100k catalogue is
// imported again into the live database.
// Prints "figure: NAME = VALUE UNIT" lines. BENCH_SECONDS sets the length of each run.

#include "bench_figures.h"
#include "catalogue_generator.h"
#include "search/text.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;
using lendwise::service::isbn13CheckDigit;
using lendwise::service::pinyinKeys;
using namespace lendwise::bench;

namespace {

constexpr int kEditions = 100000;
constexpr int kClients = 200;
// Fewer readers during the re-import: the figure is about the import's effect, not saturation.
constexpr int kClientsDuringImport = 32;
constexpr int kRequests = 3000;

QString isbnFor(int n)
{
    QString twelve = u"97871"_s + QString::number(1000000 + n).right(7);
    return twelve + isbn13CheckDigit(twelve);
}

// What the requests are drawn from.
struct Catalogue
{
    QStringList titles, isbns, libraries;
};

// 100k editions in 20 libraries, up to three copies each.
QByteArray generatedCatalogue(Catalogue &c, QRandomGenerator &rng)
{
    QJsonArray libraries, editions, copies;
    for (int l = 0; l < 20; ++l) {
        const QString code = u"L"_s + QString::number(l);
        c.libraries.append(code);
        libraries.append(QJsonObject{{u"code"_s, code},
                                     {u"name"_s, QString(u"示例图书馆"_s + QString::number(l))},
                                     {u"city"_s, u"深圳"_s},
                                     {u"district"_s, u"福田区"_s}});
    }
    static const char *const states[] = {"on_shelf", "on_shelf", "on_loan", "library_use", "unavailable"};
    qint64 barcode = 0;
    for (int i = 0; i < kEditions; ++i) {
        const QString isbn = isbnFor(i), title = generatedTitle(rng);
        c.titles.append(title);
        c.isbns.append(isbn);
        editions.append(QJsonObject{{u"isbn"_s, isbn},
                                    {u"title"_s, title},
                                    {u"author"_s, u"佚名"_s},
                                    {u"publisher"_s, u"示例出版社"_s},
                                    {u"pubdate"_s, u"2020"_s}});
        for (int n = int(rng.bounded(4)); n > 0; --n) {
            const QString state = QString::fromLatin1(states[rng.bounded(int(std::size(states)))]);
            QJsonObject copy{{u"library"_s, c.libraries[rng.bounded(int(c.libraries.size()))]},
                             {u"isbn"_s, isbn},
                             {u"barcode"_s, QString(u"B"_s + QString::number(++barcode))},
                             {u"status"_s, state},
                             {u"location"_s, u"二楼借阅区"_s}};
            if (state == u"on_loan")
                copy.insert(u"due_date"_s, u"2027-01-15"_s);
            copies.append(copy);
        }
    }
    return QJsonDocument(QJsonObject{{u"libraries"_s, libraries}, {u"editions"_s, editions}, {u"copies"_s, copies}})
        .toJson(QJsonDocument::Compact);
}

Catalogue sampleCatalogue()
{
    Catalogue c;
    QFile f(ServerProcess::samplePath());
    f.open(QIODevice::ReadOnly);
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue &e : root.value(u"editions"_s).toArray()) {
        c.titles.append(e[u"title"_s].toString());
        c.isbns.append(e[u"isbn"_s].toString());
    }
    for (const QJsonValue &l : root.value(u"libraries"_s).toArray())
        c.libraries.append(l[u"code"_s].toString());
    return c;
}

QByteArray lua(const QByteArray &text)
{
    return "[==[" + text + "]==]";
}

// Half suggestions as readers type them (one to four characters of a title, or pinyin
// initials), three in ten title searches, two in ten book pages by ISBN.
QString writeMix(const QString &path, const Catalogue &c, QRandomGenerator &rng)
{
    QByteArray requests = "local requests = {\n";
    for (int i = 0; i < kRequests; ++i) {
        const qsizetype pick = rng.bounded(int(c.titles.size()));
        const QString &t = c.titles[pick];
        const int kind = int(rng.bounded(10));
        if (kind < 5) {
            QString q;
            if (kind == 4) {
                q = QString::fromLatin1(pinyinKeys(t).initials.value(0).left(2 + i % 3));
            } else {
                const int length = std::min(int(t.size()), kind + 1);
                q = t.mid(rng.bounded(int(t.size()) - length + 1), length);
            }
            requests += "wrk.format(\"GET\", " + lua("/api/book_suggestions?q=" + QUrl::toPercentEncoding(q)) + "),\n";
        } else if (kind < 8) {
            const QString q = kind == 5 ? t : t.left(std::max<qsizetype>(1, t.size() / 2));
            requests += "wrk.format(\"POST\", \"/api/search_book\", nil, "
                + lua(QJsonDocument(QJsonObject{{u"title"_s, q}}).toJson(QJsonDocument::Compact)) + "),\n";
        } else {
            const QJsonObject page{{u"isbn"_s, c.isbns[pick]},
                                   {u"title"_s, t},
                                   {u"code"_s, c.libraries[rng.bounded(int(c.libraries.size()))]}};
            requests += "wrk.format(\"POST\", \"/api/book_page\", nil, "
                + lua(QJsonDocument(page).toJson(QJsonDocument::Compact)) + "),\n";
        }
    }
    requests += "}\n";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("wrk.headers[\"Content-Type\"] = \"application/json\"\n" + requests
            + "local n = 0\n"
              "init = function(args) n = math.random(1, #requests) end\n"
              "request = function()\n  n = n % #requests + 1\n  return requests[n]\nend\n");
    return path;
}

// Time the threads of a process have spent on a CPU and waiting in the run queue for
// one, in seconds (from the scheduler's statistics).
struct Scheduled
{
    double running = 0, waiting = 0;
};

Scheduled scheduled(qint64 pid)
{
    Scheduled total;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + u"/schedstat"_s));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = f.readAll().simplified().split(' ');
        if (fields.size() >= 2) {
            total.running += double(fields[0].toLongLong()) / 1e9;
            total.waiting += double(fields[1].toLongLong()) / 1e9;
        }
    }
    return total;
}

struct Load
{
    double rps = 0, p99 = 0;
    double p50 = 0, p90 = 0; // for the shape of the tail
    qint64 failed = 0; // non-2xx answers and socket errors
    double cpuPerRequest = 0; // the server's CPU milliseconds per answer
    // Cores the server and the client (wrk) kept busy, and how long the server's threads
    // waited for a core per second they ran: above 1, other work on the machine held them.
    double serverCores = 0, clientCores = 0, serverWaitPerRun = 0;
};

void startWrk(QProcess &wrk, const QUrl &base, const QString &script, int clients, int seconds)
{
    const int threads = std::clamp(QThread::idealThreadCount() / 3, 2, 8);
    wrk.setProcessChannelMode(QProcess::MergedChannels);
    wrk.start(u"wrk"_s,
              {u"-t"_s + QString::number(std::min(threads, clients)), u"-c"_s + QString::number(clients),
               u"-d"_s + QString::number(seconds) + u's', u"--latency"_s, u"--timeout"_s, u"10s"_s, u"-s"_s, script,
               base.toString()});
}

std::optional<Load> finishWrk(QProcess &wrk, int seconds)
{
    // The client's own CPU, read while it still runs: whether it kept up with the server.
    const qint64 pid = wrk.processId();
    double clientCpu = 0;
    QElapsedTimer clock;
    clock.start();
    while (!wrk.waitForFinished(250)) {
        if (clock.elapsed() > (seconds + 60) * 1000) {
            wrk.kill();
            wrk.waitForFinished();
            return std::nullopt;
        }
        clientCpu = std::max(clientCpu, processCpuSeconds(pid));
    }
    const QString out = QString::fromUtf8(wrk.readAll());
    static const QRegularExpression rps(u"Requests/sec:\\s+([0-9.]+)"_s);
    static const QRegularExpression p99(u"\\n\\s+99%\\s+([0-9.]+)(us|ms|s|m)"_s);
    static const QRegularExpression non2xx(u"Non-2xx or 3xx responses: (\\d+)"_s);
    static const QRegularExpression socket(
        u"Socket errors: connect (\\d+), read (\\d+), write (\\d+), timeout (\\d+)"_s);
    const auto r = rps.match(out);
    const auto p = p99.match(out);
    static const QRegularExpression p50(u"\\n\\s+50%\\s+([0-9.]+)(us|ms|s|m)"_s);
    static const QRegularExpression p90(u"\\n\\s+90%\\s+([0-9.]+)(us|ms|s|m)"_s);
    const auto m50 = p50.match(out);
    const auto m90 = p90.match(out);
    if (!r.hasMatch() || !p.hasMatch()) {
        std::fprintf(stderr, "wrk: %s\n", qPrintable(out));
        return std::nullopt;
    }
    Load load;
    load.clientCores = clientCpu / seconds;
    load.rps = r.captured(1).toDouble();
    load.p99 = wrkMilliseconds(p.captured(1), p.captured(2));
    if (m50.hasMatch())
        load.p50 = wrkMilliseconds(m50.captured(1), m50.captured(2));
    if (m90.hasMatch())
        load.p90 = wrkMilliseconds(m90.captured(1), m90.captured(2));
    if (const auto m = non2xx.match(out); m.hasMatch())
        load.failed += m.captured(1).toLongLong();
    if (const auto m = socket.match(out); m.hasMatch())
        for (int i = 1; i <= 4; ++i)
            load.failed += m.captured(i).toLongLong();
    if (load.failed > 0)
        std::fprintf(stderr, "wrk: %s\n", qPrintable(out));
    return load;
}

// The server's own time per request by endpoint, from its access log lines
// ("POST /api/search_book 200 1.3 ms"): where a tail seen by the clients comes from.
void reportServerTimes(const QByteArray &label, const QString &log, qsizetype from)
{
    static const QRegularExpression line(u"^[A-Z]+ /api/([a-z_]+)\\S* \\d+ ([0-9.]+) ms$"_s,
                                         QRegularExpression::MultilineOption);
    QHash<QString, std::vector<double>> times;
    for (auto it = line.globalMatch(log.mid(from)); it.hasNext();) {
        const auto m = it.next();
        times[m.captured(1)].push_back(m.captured(2).toDouble());
    }
    for (auto it = times.begin(); it != times.end(); ++it) {
        std::vector<double> &t = it.value();
        std::sort(t.begin(), t.end());
        figure(label + "_server_" + it.key().toLatin1() + "_p99", t[std::size_t(double(t.size() - 1) * 0.99)], "ms");
    }
}

// The catalogue's title index is built after the server listens; measured from then on.
void waitForTitleIndex(const ServerProcess &server)
{
    QElapsedTimer clock;
    clock.start();
    while (!server.log().contains(u"title index ready"_s) && clock.elapsed() < 300000)
        QThread::msleep(100);
}

// On a shared machine requests per second say how many cores we got; CPU per request
// says what each answer costs.
std::optional<Load> withCpu(std::optional<Load> load, const Scheduled &before, const Scheduled &after, int seconds)
{
    const double ran = after.running - before.running;
    if (load && load->rps > 0)
        load->cpuPerRequest = ran * 1000.0 / (load->rps * seconds);
    if (load) {
        load->serverCores = ran / seconds;
        load->serverWaitPerRun = ran > 0 ? (after.waiting - before.waiting) / ran : 0;
    }
    return load;
}

bool report(const QByteArray &label, const std::optional<Load> &load)
{
    if (!load) {
        std::fprintf(stderr, "bench_service_load: wrk failed for %s\n", label.constData());
        return false;
    }
    figure(label + "_rps", load->rps, "req/s");
    figure(label + "_p50", load->p50, "ms");
    figure(label + "_p90", load->p90, "ms");
    figure(label + "_p99", load->p99, "ms");
    figure(label + "_failed", double(load->failed), "requests");
    if (load->cpuPerRequest > 0)
        figure(label + "_cpu_per_request", load->cpuPerRequest, "ms");
    figure(label + "_server_cores", load->serverCores, "cores");
    figure(label + "_server_wait_per_run", load->serverWaitPerRun, "s/s");
    // Unknown when the client ended before it could be read (the long re-import).
    if (load->clientCores > 0)
        figure(label + "_client_cores", load->clientCores, "cores");
    return true;
}

int seconds()
{
    const int configured = qEnvironmentVariableIntValue("BENCH_SECONDS");
    return configured > 0 ? configured : 15;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(u"wrk"_s).isEmpty()) {
        std::fprintf(stderr, "bench_service_load: wrk is not installed\n");
        return 1;
    }
    QRandomGenerator rng(20261222);
    bool ok = true;
    // Other work on the machine takes cores from the server; the figures depend on it.
    if (QFile loadavg(u"/proc/loadavg"_s); loadavg.open(QIODevice::ReadOnly))
        figure("load_machine_load_average", loadavg.readAll().split(' ').value(0).toDouble(), "runnable");
    figure("load_machine_cores", QThread::idealThreadCount(), "cores");
    {
        ServerProcess server(ServerProcess::Store::Sqlite);
        Catalogue catalogue;
        const QByteArray json = generatedCatalogue(catalogue, rng);
        QElapsedTimer clock;
        clock.start();
        const auto imported = server.importJson(json, {u"--no-covers"_s});
        if (imported.exitCode != 0) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(imported.errors));
            return 1;
        }
        const double importSeconds = double(clock.elapsed()) / 1000.0;
        if (!server.start({u"--access-log"_s, u"-"_s})) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return 1;
        }
        waitForTitleIndex(server);
        const QString script = writeMix(server.dataDir() + u"/mix.lua"_s, catalogue, rng);
        QProcess wrk;
        qsizetype logged = server.log().size();
        Scheduled before = scheduled(server.pid());
        startWrk(wrk, server.baseUrl(), script, kClients, seconds());
        std::optional<Load> load = finishWrk(wrk, seconds());
        ok &= report("load_200_clients", withCpu(load, before, scheduled(server.pid()), seconds()));
        reportServerTimes("load_200_clients", server.log(), logged);

        // Readers keep going while the same catalogue is imported again, in one
        // transaction, and then indexed in the background.
        const int during = int(std::ceil(importSeconds)) + 3;
        logged = server.log().size();
        QProcess busy;
        before = scheduled(server.pid());
        startWrk(busy, server.baseUrl(), script, kClientsDuringImport, during);
        QThread::msleep(500);
        clock.restart();
        const auto again = server.importJson(json, {u"--no-covers"_s});
        figure("reimport_100k_seconds", double(clock.elapsed()) / 1000.0, "s");
        if (again.exitCode != 0) {
            std::fprintf(stderr, "re-import failed: %s\n", qPrintable(again.errors));
            ok = false;
        }
        ok &= report("reimport_100k_32_clients",
                     withCpu(finishWrk(busy, during), before, scheduled(server.pid()), during));
        reportServerTimes("reimport_100k_32_clients", server.log(), logged);
        server.stop();
    }
    {
        ServerProcess server(ServerProcess::Store::Sqlite);
        const auto imported = server.import(ServerProcess::samplePath());
        if (imported.exitCode != 0 || !server.start({u"--access-log"_s, u"-"_s})) {
            std::fprintf(stderr, "sample catalogue: %s%s\n", qPrintable(imported.errors), qPrintable(server.error()));
            return 1;
        }
        waitForTitleIndex(server);
        const QString script = writeMix(server.dataDir() + u"/mix.lua"_s, sampleCatalogue(), rng);
        QProcess wrk;
        const Scheduled before = scheduled(server.pid());
        startWrk(wrk, server.baseUrl(), script, kClients, seconds());
        const std::optional<Load> load = finishWrk(wrk, seconds());
        ok &= report("load_200_clients_sample", withCpu(load, before, scheduled(server.pid()), seconds()));
        server.stop();
    }
    return ok ? 0 : 1;
}

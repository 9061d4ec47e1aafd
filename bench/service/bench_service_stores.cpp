// Throughput and tail latency of lendwise-server on each store: SQLite and PostgreSQL at
// 100,000 and 1,000,000 generated editions, and on PostgreSQL with 1, 2 and 4 processes
// sharing one port (--reuse-port). Load comes from wrk: 64 kept-alive connections
// asking for suggestions, then searching, for a few seconds each.
//
// The processes run twice. Free to use every core ("postgres_1m_4_process_..."), as on a
// machine of their own: the latency of one process is measured so. Then pinned
// ("postgres_1m_4_process_pinned_..."), each process on cores of its own as a deployment
// of one process per core pair would run them (with two workers per core), the client on others and PostgreSQL on
// the rest: what several processes on one store add up to, which the speedups compare.
// On one machine unpinned processes share the same cores, so their speedup says nothing
// about the store. "_server_cores" says how many cores the server processes got,
// "_client_cores" how many wrk used.
//
// Prints "figure: NAME = VALUE UNIT" lines. BENCH_SIZES (e.g. "100000"), BENCH_STORES
// ("sqlite", "postgres" or both, comma-separated) and BENCH_SECONDS override the sizes,
// the stores and the length of each run.

#include "bench_figures.h"
#include "catalogue_generator.h"
#include "postgres_cluster.h"
#include "search/text.h"
#include "server_process.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sched.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lendwise::service;
using namespace lendwise::bench;

namespace {

constexpr int kConnections = 64;
constexpr int kQueries = 2000;

QByteArray luaString(const QByteArray &text)
{
    return "[==[" + text + "]==]";
}

struct Load
{
    double rps = 0, p99 = 0;
    double serverCores = 0; // cores all server processes kept busy, together
    double clientCores = 0; // and wrk: when near its threads, the client held the figures down
};

// The cores this process may run on.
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

double runSeconds(const std::vector<ServerProcess *> &servers)
{
    double total = 0;
    for (const ServerProcess *server : servers)
        total += processCpuSeconds(server->processId());
    return total;
}

// One wrk run against `base` with the requests of `script`, on `cpus` when given.
std::optional<Load> runWrk(const QString &base, const QString &script, int seconds,
                           const std::vector<ServerProcess *> &servers, const QList<int> &cpus)
{
    QProcess wrk;
    wrk.setProcessChannelMode(QProcess::MergedChannels);
    if (!cpus.isEmpty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus)
            CPU_SET(cpu, &set);
        wrk.setChildProcessModifier([set] { ::sched_setaffinity(0, sizeof set, &set); });
    }
    const int threads = cpus.isEmpty() ? 4 : int(cpus.size());
    const double ranBefore = runSeconds(servers);
    wrk.start(u"wrk"_s,
              {u"-t"_s + QString::number(threads), u"-c"_s + QString::number(kConnections),
               u"-d"_s + QString::number(seconds) + u's', u"--latency"_s, u"--timeout"_s, u"10s"_s, u"-s"_s, script,
               base});
    // The client's CPU, read while it still runs.
    double clientRan = 0;
    QElapsedTimer clock;
    clock.start();
    while (!wrk.waitForFinished(250)) {
        if (clock.elapsed() > (seconds + 30) * 1000) {
            wrk.kill();
            return std::nullopt;
        }
        clientRan = std::max(clientRan, processCpuSeconds(wrk.processId()));
    }
    const double ran = runSeconds(servers) - ranBefore;
    const QString out = QString::fromUtf8(wrk.readAll());
    static const QRegularExpression rps(u"Requests/sec:\\s+([0-9.]+)"_s);
    static const QRegularExpression p99(u"\\n\\s+99%\\s+([0-9.]+)(us|ms|s|m)"_s);
    static const QRegularExpression errors(u"Non-2xx or 3xx responses: (\\d+)|Socket errors: (.*)"_s);
    const auto r = rps.match(out);
    const auto p = p99.match(out);
    if (!r.hasMatch() || !p.hasMatch()) {
        std::fprintf(stderr, "wrk: %s\n", qPrintable(out));
        return std::nullopt;
    }
    if (const auto e = errors.match(out); e.hasMatch())
        std::fprintf(stderr, "wrk reported: %s\n", qPrintable(e.captured(0)));
    return Load{r.captured(1).toDouble(), wrkMilliseconds(p.captured(1), p.captured(2)), ran / seconds,
                clientRan / seconds};
}

// Cores for the pinned runs: two per server process, three for the client, and at least
// two left to PostgreSQL; nothing when the machine has too few.
struct Pinning
{
    QList<QList<int>> servers; // for each of the most processes
    QList<int> client;
};
constexpr int kCoresPerProcess = 2;
constexpr int kClientCores = 3;
constexpr int kMostProcesses = 4;
// Workers of a pinned process: two per core, as a search waits for a round trip to
// PostgreSQL during which its core can serve another.
constexpr int kWorkersPerPinnedProcess = 2 * kCoresPerProcess;

std::optional<Pinning> pinning()
{
    const QList<int> cpus = allowedCpus();
    if (cpus.size() < kMostProcesses * kCoresPerProcess + kClientCores + 2)
        return std::nullopt;
    Pinning p;
    for (int n = 0; n < kMostProcesses; ++n)
        p.servers.append(cpus.mid(n * kCoresPerProcess, kCoresPerProcess));
    p.client = cpus.mid(kMostProcesses * kCoresPerProcess, kClientCores);
    return p;
}

struct Scripts
{
    QString suggestions, search;
};

// Queries as readers type them: one to four characters from real titles, and pinyin initials.
Scripts writeScripts(const QString &dir, const QStringList &titles, QRandomGenerator &rng)
{
    QByteArray paths = "local paths = {\n";
    QByteArray bodies = "local bodies = {\n";
    for (const QString &q : typedQueries(titles, kQueries, rng)) {
        paths += luaString("/api/book_suggestions?q=" + QUrl::toPercentEncoding(q)) + ",\n";
        bodies += luaString(QJsonDocument(QJsonObject{{u"title"_s, q}}).toJson(QJsonDocument::Compact)) + ",\n";
    }
    paths += "}\n";
    bodies += "}\n";
    const QByteArray counter = "local n = math.random(1, 1000)\n";
    Scripts s{dir + u"/suggestions.lua"_s, dir + u"/search.lua"_s};
    QFile a(s.suggestions);
    a.open(QIODevice::WriteOnly);
    a.write(paths + counter
            + "request = function()\n  n = n % #paths + 1\n  return wrk.format(\"GET\", paths[n])\nend\n");
    QFile b(s.search);
    b.open(QIODevice::WriteOnly);
    b.write(bodies + counter
            + "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
              "request = function()\n  n = n % #bodies + 1\n"
              "  return wrk.format(\"POST\", \"/api/search_book\", nil, bodies[n])\nend\n");
    return s;
}

// The first title index is built while a server already answers; requests wait for it,
// so the load must not start before every process has one. A server's log goes on over
// its restarts: only what it wrote after `from` counts.
bool waitForIndex(const std::vector<std::pair<ServerProcess *, qsizetype>> &servers)
{
    QElapsedTimer clock;
    clock.start();
    for (const auto &[server, from] : servers) {
        while (server->log().indexOf(u"title index ready"_s, from) < 0) {
            if (clock.elapsed() > 600000)
                return false;
            QThread::msleep(100);
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(u"wrk"_s).isEmpty()) {
        std::fprintf(stderr, "bench_service_stores: wrk is not installed\n");
        return 1;
    }
    const bool withPostgres = !PostgresCluster::binDir().isEmpty();
    if (!withPostgres)
        std::fprintf(stderr, "bench_service_stores: PostgreSQL 15 is not installed; SQLite only\n");
    QList<int> sizes{100000, 1000000};
    if (const QString configured = qEnvironmentVariable("BENCH_SIZES"); !configured.isEmpty()) {
        sizes.clear();
        for (const QString &s : configured.split(u','))
            sizes.append(s.toInt());
    }
    QStringList stores{u"sqlite"_s, u"postgres"_s};
    if (const QString configured = qEnvironmentVariable("BENCH_STORES"); !configured.isEmpty())
        stores = configured.split(u',');
    const int seconds
        = qEnvironmentVariableIntValue("BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("BENCH_SECONDS") : 5;
    QTemporaryDir dir;
    TextNormaliser normaliser;
    QRandomGenerator rng(7);
    QHash<QByteArray, double> searchRps, suggestRps;
    // Other work on the machine takes cores from the servers; the figures depend on it.
    if (QFile loadavg(u"/proc/loadavg"_s); loadavg.open(QIODevice::ReadOnly))
        figure("stores_machine_load_average", loadavg.readAll().split(' ').value(0).toDouble(), "runnable");
    figure("stores_machine_cores", double(allowedCpus().size()), "cores");
    const std::optional<Pinning> pinned = pinning();
    if (withPostgres && !pinned)
        std::fprintf(stderr,
                     "bench_service_stores: too few cores to pin %d processes on %d each, the client on %d"
                     " and PostgreSQL on two; the speedups compare unpinned processes\n",
                     kMostProcesses, kCoresPerProcess, kClientCores);

    for (const int editions : std::as_const(sizes)) {
        QStringList titles;
        const ImportBatch batch = generatedBatch(editions, 20261222, normaliser, &titles);
        const Scripts scripts = writeScripts(dir.path(), titles, rng);
        const QByteArray size = sizeName(editions);

        for (const bool postgres : {false, true}) {
            if ((postgres && !withPostgres) || !stores.contains(postgres ? u"postgres"_s : u"sqlite"_s))
                continue;
            const QByteArray store = postgres ? "postgres" : "sqlite";
            auto first = std::make_unique<ServerProcess>(postgres ? ServerProcess::Store::Postgres
                                                                  : ServerProcess::Store::Sqlite);
            QElapsedTimer clock;
            clock.start();
            try {
                openStore(first->database())->write(batch);
            } catch (const SqlError &e) {
                std::fprintf(stderr, "write failed: %s\n", e.what());
                return 1;
            }
            figure(store + "_import_" + size + "_editions", double(clock.restart()) / 1000.0, "s");

            // (processes, pinned): every count free on all cores, then pinned when the machine allows.
            QList<std::pair<int, bool>> runs{{1, false}};
            if (postgres) {
                runs = {{1, false}, {2, false}, {4, false}};
                if (pinned)
                    runs += {{1, true}, {2, true}, {4, true}};
            }
            for (const auto &[processes, pin] : std::as_const(runs)) {
                std::vector<std::unique_ptr<ServerProcess>> servers;
                clock.restart();
                first->setCpus(pin ? pinned->servers[0] : QList<int>());
                const qsizetype logFrom = first->log().size();
                QStringList sized;
                if (pin)
                    sized = {u"--workers"_s, QString::number(kWorkersPerPinnedProcess)};
                bool started = first->start(QStringList{u"--reuse-port"_s} + sized);
                if (!started) {
                    std::fprintf(stderr, "%s\n", qPrintable(first->error()));
                    return 1;
                }
                const QString certificate = first->certificatePath();
                for (int n = 1; n < processes; ++n) {
                    auto server = std::make_unique<ServerProcess>(ServerProcess::Store::Sqlite);
                    server->useDatabaseOf(*first);
                    server->setListen(u"127.0.0.1:"_s + QString::number(first->baseUrl().port()));
                    if (pin)
                        server->setCpus(pinned->servers[n]);
                    if (!server->start(QStringList{u"--reuse-port"_s, u"--cert"_s, certificate, u"--key"_s,
                                                   QFileInfo(certificate).absolutePath() + u"/server.key"_s}
                                       + sized)) {
                        std::fprintf(stderr, "%s\n", qPrintable(server->error()));
                        return 1;
                    }
                    servers.push_back(std::move(server));
                }
                QByteArray label = store + "_" + size;
                if (postgres)
                    label += "_" + QByteArray::number(processes) + "_process" + (pin ? "_pinned" : "");
                const bool single = processes == 1 && !pin;
                if (single)
                    figure(store + "_server_start_" + size + "_editions", double(clock.elapsed()) / 1000.0, "s");
                std::vector<ServerProcess *> all{first.get()};
                std::vector<std::pair<ServerProcess *, qsizetype>> indexing{{first.get(), logFrom}};
                for (const auto &server : servers) {
                    all.push_back(server.get());
                    indexing.emplace_back(server.get(), 0);
                }
                if (!waitForIndex(indexing)) {
                    std::fprintf(stderr, "a server did not index its catalogue\n");
                    return 1;
                }
                if (single)
                    figure(store + "_index_ready_" + size + "_editions", double(clock.elapsed()) / 1000.0, "s");
                const QString base = first->baseUrl().toString();
                const QList<int> client = pin ? pinned->client : QList<int>();
                // Each worker opens its connection and loads its converter with its first
                // request: a second of each kind first, so that the figures are of a server
                // that has been running.
                if (!runWrk(base, scripts.suggestions, 1, all, client) || !runWrk(base, scripts.search, 1, all, client))
                    return 1;
                const auto suggest = runWrk(base, scripts.suggestions, seconds, all, client);
                const auto search = runWrk(base, scripts.search, seconds, all, client);
                if (!suggest || !search)
                    return 1;
                figure(label + "_suggestions_rps", suggest->rps, "req/s");
                figure(label + "_suggestions_p99", suggest->p99, "ms");
                figure(label + "_suggestions_server_cores", suggest->serverCores, "cores");
                figure(label + "_search_rps", search->rps, "req/s");
                figure(label + "_search_p99", search->p99, "ms");
                figure(label + "_search_server_cores", search->serverCores, "cores");
                figure(label + "_suggestions_client_cores", suggest->clientCores, "cores");
                figure(label + "_search_client_cores", search->clientCores, "cores");
                suggestRps.insert(label, suggest->rps);
                searchRps.insert(label, search->rps);
                servers.clear();
                first->stop();
            }
            if (postgres) {
                // Pinned processes when there were, as only they show what the store adds up to.
                const QByteArray series = pinned ? "_pinned" : "";
                const QByteArray one = "postgres_" + size + "_1_process" + series;
                const QByteArray four = "postgres_" + size + "_4_process" + series;
                figure("postgres_" + size + "_4_process_search_speedup", searchRps[four] / searchRps[one], "x");
                figure("postgres_" + size + "_4_process_suggestions_speedup", suggestRps[four] / suggestRps[one], "x");
                if (editions == sizes.last()) {
                    const double mixed = (searchRps[four] + suggestRps[four]) / (searchRps[one] + suggestRps[one]);
                    figure("postgres_4_process_speedup", mixed, "x");
                }
            }
        }
    }
    return 0;
}

// Throughput and tail latency of lendwise-server on each store: SQLite and PostgreSQL at
// 100,000 and 1,000,000 generated editions, and on PostgreSQL with 1, 2 and 4 processes
// sharing one port (--reuse-port). Load comes from wrk: 64 kept-alive connections
// asking for suggestions, then searching, for a few seconds each.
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
};

// One wrk run against `base` with the requests of `script`.
std::optional<Load> runWrk(const QString &base, const QString &script, int seconds)
{
    QProcess wrk;
    wrk.setProcessChannelMode(QProcess::MergedChannels);
    wrk.start(u"wrk"_s,
              {u"-t4"_s, u"-c"_s + QString::number(kConnections), u"-d"_s + QString::number(seconds) + u's',
               u"--latency"_s, u"--timeout"_s, u"10s"_s, u"-s"_s, script, base});
    if (!wrk.waitForFinished((seconds + 30) * 1000)) {
        wrk.kill();
        return std::nullopt;
    }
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
    return Load{r.captured(1).toDouble(), wrkMilliseconds(p.captured(1), p.captured(2))};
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
// so the load must not start before every process has one.
bool waitForIndex(const std::vector<ServerProcess *> &servers)
{
    QElapsedTimer clock;
    clock.start();
    for (ServerProcess *server : servers) {
        while (!server->log().contains(u"title index ready"_s)) {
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

            const QList<int> processCounts = postgres ? QList<int>{1, 2, 4} : QList<int>{1};
            for (const int processes : processCounts) {
                std::vector<std::unique_ptr<ServerProcess>> servers;
                clock.restart();
                bool started = first->start({u"--reuse-port"_s});
                if (!started) {
                    std::fprintf(stderr, "%s\n", qPrintable(first->error()));
                    return 1;
                }
                const QString certificate = first->certificatePath();
                for (int n = 1; n < processes; ++n) {
                    auto server = std::make_unique<ServerProcess>(ServerProcess::Store::Sqlite);
                    server->useDatabaseOf(*first);
                    server->setListen(u"127.0.0.1:"_s + QString::number(first->baseUrl().port()));
                    if (!server->start({u"--reuse-port"_s, u"--cert"_s, certificate, u"--key"_s,
                                        QFileInfo(certificate).absolutePath() + u"/server.key"_s})) {
                        std::fprintf(stderr, "%s\n", qPrintable(server->error()));
                        return 1;
                    }
                    servers.push_back(std::move(server));
                }
                QByteArray label = store + "_" + size;
                if (postgres)
                    label += "_" + QByteArray::number(processes) + "_process";
                if (processes == 1)
                    figure(store + "_server_start_" + size + "_editions", double(clock.elapsed()) / 1000.0, "s");
                std::vector<ServerProcess *> all{first.get()};
                for (const auto &server : servers)
                    all.push_back(server.get());
                if (!waitForIndex(all)) {
                    std::fprintf(stderr, "a server did not index its catalogue\n");
                    return 1;
                }
                if (processes == 1)
                    figure(store + "_index_ready_" + size + "_editions", double(clock.elapsed()) / 1000.0, "s");
                const QString base = first->baseUrl().toString();
                const auto suggest = runWrk(base, scripts.suggestions, seconds);
                const auto search = runWrk(base, scripts.search, seconds);
                if (!suggest || !search)
                    return 1;
                figure(label + "_suggestions_rps", suggest->rps, "req/s");
                figure(label + "_suggestions_p99", suggest->p99, "ms");
                figure(label + "_search_rps", search->rps, "req/s");
                figure(label + "_search_p99", search->p99, "ms");
                suggestRps.insert(label, suggest->rps);
                searchRps.insert(label, search->rps);
                servers.clear();
                first->stop();
            }
            if (postgres) {
                const QByteArray one = "postgres_" + size + "_1_process";
                const QByteArray four = "postgres_" + size + "_4_process";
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

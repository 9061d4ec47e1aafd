// Latency of lendwise-server on loopback at 10,000, 100,000 and 1,000,000 generated
// editions: import, start, suggestions and searches as readers type them, and answers
// of 1 KB to 1 MB over one kept-alive connection. Prints "figure: NAME = VALUE UNIT"
// lines, each per size (NAME_10k, NAME_100k, NAME_1m); the figures of 100k editions also
// under their names without a size. BENCH_SIZES (e.g. "10000,100000") overrides the sizes.

#include "bench_figures.h"
#include "catalogue_generator.h"
#include "raw_http.h"
#include "server_process.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lendwise::bench;

namespace {

constexpr int kRequests = 1000;
// Enough answers per size that the 99th percentile is not one or two stalls of a busy
// machine but the tenth slowest.
constexpr int kAnswerRepeats = 1000;
constexpr int kWarmUp = 5;

// A noise PNG of about `bytes` bytes: noise does not compress, so size follows the pixel count.
QByteArray noiseImage(int bytes, QRandomGenerator &rng)
{
    const int side = std::max(12, int(std::sqrt(double(bytes) / 3.0)));
    QImage image(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < side * 3; ++x)
            line[x] = uchar(rng.bounded(256));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return png;
}

// One benchmark size: every figure with the size appended.
class Figures
{
public:
    explicit Figures(int editions)
        : m_size(sizeName(editions))
        , m_plain(editions == 100000)
    {
    }
    // `plainName`: the figure's name from before sizes were measured, printed at 100k.
    void operator()(const QByteArray &name, double value, const char *unit, const char *plainName = nullptr) const
    {
        figure(name + '_' + m_size, value, unit);
        if (m_plain && plainName)
            figure(plainName, value, unit);
    }

private:
    QByteArray m_size;
    bool m_plain;
};

template<typename Request>
std::vector<double> timed(const QStringList &queries, Request request, bool *failed)
{
    std::vector<double> ms;
    ms.reserve(std::size_t(queries.size()));
    for (const QString &q : queries) {
        QElapsedTimer t;
        t.start();
        const RawResponse r = request(q);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (r.status != 200)
            *failed = true;
    }
    return ms;
}

// BENCH_SLOWEST=1 names the queries behind the tail.
void reportSlowest(const std::vector<double> &ms, const QStringList &queries, const char *what)
{
    if (!qEnvironmentVariableIsSet("BENCH_SLOWEST"))
        return;
    std::vector<std::pair<double, QString>> slow;
    for (std::size_t i = 0; i < ms.size(); ++i)
        slow.emplace_back(ms[i], queries[qsizetype(i)]);
    std::sort(slow.rbegin(), slow.rend());
    for (std::size_t i = 0; i < std::min<std::size_t>(15, slow.size()); ++i)
        std::fprintf(stderr, "slow %s: %.2f ms %s\n", what, slow[i].first, qPrintable(slow[i].second));
}

bool runSize(int editions, QRandomGenerator &rng)
{
    const Figures figure(editions);
    ServerProcess server;
    QElapsedTimer clock;

    // Generated editions plus a few with covers of chosen sizes.
    const QList<int> sizes{1024, 4096, 16384, 65536, 262144, 1048576};
    QList<QByteArray> coverEditions;
    QList<QString> coverIsbns;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString isbn = generatedIsbn(editions + i);
        const QString file = u"cover-"_s + QString::number(sizes[i]) + u".png"_s;
        QFile f(server.dataDir() + u'/' + file);
        f.open(QIODevice::WriteOnly);
        f.write(noiseImage(sizes[i], rng));
        f.close();
        coverEditions.append("{\"isbn\":\"" + isbn.toLatin1() + "\",\"title\":\"封面样本\",\"cover\":\""
                             + file.toLatin1() + "\"}");
        coverIsbns.append(isbn);
    }
    const QString path = server.dataDir() + u"/catalogue.json"_s;
    const GeneratedCatalogue catalogue = writeCatalogueJson(path, editions, 20261222, coverEditions);

    clock.start();
    const auto imported = server.import(path, {u"--no-covers"_s});
    if (imported.exitCode != 0) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(imported.errors));
        return false;
    }
    figure("import", double(clock.restart()) / 1000.0, "s", "import_100k_editions");
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return false;
    }
    figure("server_start", double(clock.elapsed()) / 1000.0, "s", "server_start_100k_editions");
    // One kept-alive connection read in place on this thread: the timings hold the server,
    // TLS and loopback, and none of QNetworkAccessManager's hand-offs between its threads.
    RawConnection connection(server.baseUrl(), server.caCertificates());
    if (!connection.connected()) {
        std::fprintf(stderr, "cannot connect\n");
        return false;
    }
    bool closed = false;
    const auto get = [&](const QByteArray &target, int timeoutMs = 20000) {
        connection.send(getRequest(target));
        RawResponse r = connection.read(timeoutMs);
        closed = closed || r.closed;
        return r;
    };
    const auto post = [&](const QByteArray &target, const QByteArray &body) {
        connection.send(postRequest(target, body));
        RawResponse r = connection.read(20000);
        closed = closed || r.closed;
        return r;
    };
    // The first answer that needs the title index, so that what follows measures queries alone.
    // The server answers while it builds the index; a request waits for it, and on a busy
    // machine longer than one request may take.
    const QDeadlineTimer indexDeadline(180000);
    while (get("/api/book_suggestions?q=%E6%98%A5", int(std::max<qint64>(1, indexDeadline.remainingTime()))).status
           != 200) {
        if (indexDeadline.hasExpired()) {
            std::fprintf(stderr, "no suggestions\n");
            return false;
        }
    }
    figure("index_ready", double(clock.elapsed()) / 1000.0, "s");

    const QStringList queries = typedQueries(catalogue.titles, kRequests, rng);
    bool failed = false;
    const std::vector<double> suggest = timed(
        queries,
        [&](const QString &q) {
            return get("/api/book_suggestions?q=" + QUrl::toPercentEncoding(q));
        },
        &failed);
    reportSlowest(suggest, queries, "suggestions");
    const Stats s = stats(suggest);
    figure("suggestions_median", s.median, "ms", "suggestions_median");
    figure("suggestions_p99", s.p99, "ms", "suggestions_p99");

    const std::vector<double> search = timed(
        queries,
        [&](const QString &q) {
            return post("/api/search_book", QJsonDocument(QJsonObject{{u"title"_s, q}}).toJson(QJsonDocument::Compact));
        },
        &failed);
    reportSlowest(search, queries, "search");
    const Stats f = stats(search);
    figure("search_median", f.median, "ms", "search_median");
    figure("search_p99", f.p99, "ms", "search_p99");
    if (failed) {
        std::fprintf(stderr, "a query failed\n");
        return false;
    }

    // Answer sizes over the same kept-alive connection.
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray cover = "/covers/" + coverIsbns[i].toLatin1() + ".png";
        std::vector<double> times;
        qsizetype bytes = 0;
        // Warm: the first answers of a size also read it from disk.
        for (int n = 0; n < kWarmUp; ++n)
            get(cover);
        for (int n = 0; n < kAnswerRepeats; ++n) {
            QElapsedTimer t;
            t.start();
            const RawResponse r = get(cover);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            bytes = r.body.size();
            if (r.status != 200)
                return false;
        }
        const Stats a = stats(times);
        const QByteArray label = sizes[i] >= 1048576 ? QByteArray("1MB") : QByteArray::number(sizes[i] / 1024) + "KB";
        const QByteArray name = "answer_" + label;
        figure(name + "_median", a.median, "ms", QByteArray(name + "_median").constData());
        figure(name + "_p99", a.p99, "ms", QByteArray(name + "_p99").constData());
        figure(name + "_bytes", double(bytes), "B", QByteArray(name + "_bytes").constData());
    }
    if (closed || !connection.connected()) {
        std::fprintf(stderr, "the server closed the connection\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{10000, 100000, 1000000};
    if (const QString configured = qEnvironmentVariable("BENCH_SIZES"); !configured.isEmpty()) {
        sizes.clear();
        for (const QString &s : configured.split(u','))
            sizes.append(s.toInt());
    }
    QElapsedTimer clock;
    clock.start();
    QRandomGenerator rng(20261222);
    for (const int editions : std::as_const(sizes)) {
        if (!runSize(editions, rng))
            return 1;
    }
    figure("bench_total", double(clock.elapsed()) / 1000.0, "s");
    return 0;
}

// /api/book_page for libraries that answer from their own system: lendwise-server asks a
// local Zebra (the sample MARC records, Z39.50 and SRU on one loopback port) over kept
// connections. Uncached answers come from a server whose cache keeps nothing, cached
// ones from a server that has seen each book once. Prints "figure: NAME = VALUE UNIT".

#include "bench_figures.h"
#include "server_process.h"
#include "zebra_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace lendwise::bench;

namespace {

constexpr int kRounds = 400; // single readers, per figure
constexpr int kConcurrentRounds = 30; // of 20 readers
constexpr int kReaders = 20;

struct Book
{
    QString isbn, title;
};

// Readers, each with its own kept-alive connection to the server.
class Readers
{
public:
    Readers(const ServerProcess &server, int count)
        : m_base(server.baseUrl())
        , m_ssl(QSslConfiguration::defaultConfiguration())
    {
        m_ssl.addCaCertificates(server.caCertificates());
        for (int i = 0; i < count; ++i)
            m_nams.push_back(std::make_unique<QNetworkAccessManager>());
    }

    // Each reader asks for its book at the same moment; the time each answer took, or
    // nothing when one was not a live library answer.
    std::optional<std::vector<double>> ask(const QList<Book> &books, const QString &code, bool wantCacheHit)
    {
        std::vector<QNetworkReply *> replies;
        std::vector<double> ms(std::size_t(books.size()), -1);
        QEventLoop loop;
        qsizetype finished = 0;
        QElapsedTimer clock;
        clock.start();
        for (qsizetype i = 0; i < books.size(); ++i) {
            QNetworkRequest request(m_base.resolved(QUrl(u"/api/book_page"_s)));
            request.setSslConfiguration(m_ssl);
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            const QByteArray body = QJsonDocument(QJsonObject{{u"isbn"_s, books[i].isbn},
                                                              {u"title"_s, books[i].title},
                                                              {u"code"_s, code},
                                                              {u"client"_s, u"macos-app"_s}})
                                        .toJson(QJsonDocument::Compact);
            QNetworkReply *reply = m_nams[std::size_t(i)]->post(request, body);
            QObject::connect(reply, &QNetworkReply::finished, reply, [&ms, i, &clock, &loop, &finished, &books] {
                ms[std::size_t(i)] = double(clock.nsecsElapsed()) / 1e6;
                if (++finished == books.size())
                    loop.quit();
            });
            replies.push_back(reply);
        }
        // A plain event loop: QTest::qWaitFor sleeps between its rounds and would add that.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (finished < books.size())
            loop.exec();
        const bool done = finished == books.size();
        bool ok = done;
        for (QNetworkReply *r : replies) {
            const QJsonObject answer = QJsonDocument::fromJson(r->readAll()).object();
            const QString status = answer.value(u"library_result"_s).toObject().value(u"status"_s).toString();
            if (!done || status != u"ok" || answer.value(u"cache_hit"_s).toBool() != wantCacheHit) {
                if (ok)
                    std::fprintf(stderr, "unexpected answer: %s\n",
                                 QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
                ok = false;
            }
            r->deleteLater();
        }
        if (!ok)
            return std::nullopt;
        return ms;
    }

private:
    QUrl m_base;
    QSslConfiguration m_ssl;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_nams;
};

// The sample catalogue with two libraries on the Zebra: Z39.50 and SRU 2.0, both MARC21
// with the 952 items of SZL.
bool prepare(ServerProcess &server, quint16 zebraPort, const QStringList &serverArgs)
{
    const auto sample = server.import(ServerProcess::samplePath(), {u"--no-covers"_s});
    const QString base = u"http://127.0.0.1:"_s + QString::number(zebraPort) + u"/lib"_s;
    const QJsonArray libraries{
        QJsonObject{{u"code"_s, u"Z3950"_s},
                    {u"name"_s, u"Z39.50 图书馆"_s},
                    {u"holdings_source"_s,
                     QJsonObject{{u"type"_s, u"z3950"_s},
                                 {u"host"_s, u"127.0.0.1"_s},
                                 {u"port"_s, zebraPort},
                                 {u"database"_s, u"lib"_s},
                                 {u"syntax"_s, u"usmarc"_s},
                                 {u"mapping"_s, u"952"_s},
                                 {u"branch"_s, u"SZL"_s}}}},
        QJsonObject{{u"code"_s, u"SRU"_s},
                    {u"name"_s, u"SRU 图书馆"_s},
                    {u"holdings_source"_s,
                     QJsonObject{{u"type"_s, u"sru"_s},
                                 {u"base_url"_s, base},
                                 {u"version"_s, u"2.0"_s},
                                 {u"record_schema"_s, u"marcxml"_s},
                                 {u"mapping"_s, u"952"_s},
                                 {u"branch"_s, u"SZL"_s}}}},
    };
    const auto sources = server.importJson(QJsonDocument(QJsonObject{{u"libraries"_s, libraries}}).toJson());
    if (sample.exitCode != 0 || sources.exitCode != 0) {
        std::fprintf(stderr, "import failed: %s%s\n", qPrintable(sample.errors), qPrintable(sources.errors));
        return false;
    }
    if (!server.start(serverArgs)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return false;
    }
    return true;
}

// The sample editions that SZL holds: every one is in the Zebra with items of SZL.
QList<Book> booksHeld()
{
    QFile f(ServerProcess::samplePath());
    f.open(QIODevice::ReadOnly);
    const QJsonObject catalogue = QJsonDocument::fromJson(f.readAll()).object();
    QSet<QString> held;
    for (const QJsonValue c : catalogue.value(u"copies"_s).toArray()) {
        if (c[u"library"_s].toString() == u"SZL" && c[u"status"_s].toString() != u"unavailable")
            held.insert(c[u"isbn"_s].toString());
    }
    QList<Book> books;
    for (const QJsonValue e : catalogue.value(u"editions"_s).toArray()) {
        if (held.contains(e[u"isbn"_s].toString()))
            books.append({e[u"isbn"_s].toString(), e[u"title"_s].toString()});
    }
    return books;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer total;
    total.start();
    ZebraServer zebra;
    if (!zebra.start(QStringLiteral(LENDWISE_SAMPLE_MARC "/marc21.xml"),
                     QStringLiteral(LENDWISE_SAMPLE_MARC "/cnmarc.xml"))) {
        std::fprintf(stderr, "zebra: %s\n", qPrintable(zebra.error()));
        return 1;
    }
    const QList<Book> books = booksHeld();
    if (books.size() < kReaders) {
        std::fprintf(stderr, "only %lld sample books held\n", qlonglong(books.size()));
        return 1;
    }
    // A cache that keeps nothing: every answer is a new upstream one.
    ServerProcess uncachedServer;
    ServerProcess cachedServer;
    if (!prepare(uncachedServer, zebra.port(), {u"--cache-fresh"_s, u"0"_s, u"--cache-stale"_s, u"0"_s})
        || !prepare(cachedServer, zebra.port(), {}))
        return 1;
    Readers one(uncachedServer, 1);
    Readers oneCached(cachedServer, 1);
    Readers many(uncachedServer, kReaders);

    for (const QString &code : {u"Z3950"_s, u"SRU"_s}) {
        const QByteArray tag = code == u"SRU" ? "sru" : "z3950";
        // Warm-up: the server's connections to Zebra and ours to the server are opened.
        for (qsizetype i = 0; i < books.size(); ++i) {
            if (!one.ask({books[i]}, code, false) || !oneCached.ask({books[i]}, code, false))
                return 1;
        }
        for (int r = 0; r < 2; ++r) {
            if (!many.ask(books.mid((r * kReaders) % (books.size() - kReaders), kReaders), code, false))
                return 1;
        }

        std::vector<double> uncached, cached, concurrent;
        for (int i = 0; i < kRounds; ++i) {
            const auto t = one.ask({books[i % books.size()]}, code, false);
            if (!t)
                return 1;
            uncached.push_back(t->front());
        }
        for (int i = 0; i < kRounds; ++i) {
            const auto t = oneCached.ask({books[i % books.size()]}, code, true);
            if (!t)
                return 1;
            cached.push_back(t->front());
        }
        // 20 readers asking for 20 different books at once.
        for (int r = 0; r < kConcurrentRounds; ++r) {
            const auto t = many.ask(books.mid((r * 7) % (books.size() - kReaders), kReaders), code, false);
            if (!t)
                return 1;
            concurrent.insert(concurrent.end(), t->begin(), t->end());
        }
        const Stats u = stats(uncached), c = stats(cached), m = stats(concurrent);
        figure("upstream_" + tag + "_uncached_p50", u.median, "ms");
        figure("upstream_" + tag + "_uncached_p99", u.p99, "ms");
        figure("upstream_" + tag + "_cached_p50", c.median, "ms");
        figure("upstream_" + tag + "_cached_p99", c.p99, "ms");
        figure("upstream_" + tag + "_20_concurrent_p50", m.median, "ms");
        figure("upstream_" + tag + "_20_concurrent_p99", m.p99, "ms");
    }
    figure("upstream_bench_total", double(total.elapsed()) / 1000.0, "s");
    return 0;
}

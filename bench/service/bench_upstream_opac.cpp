// /api/book_page for libraries whose catalogue is a web OPAC: lendwise-server asks the
// loopback stand-in (the sample answers of Interlib, 汇文 Libsys and ILAS) with the
// interval between requests set to 0, so that the figure is the server's own work plus
// the family's requests on loopback. Uncached answers come from a server whose cache
// keeps nothing, cached ones from a server that has seen the book once.
// Prints "figure: NAME = VALUE UNIT".

#include "bench_figures.h"
#include "opac_standin.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lendwise::bench;

namespace {

// Each phase asks 20 + 400 = 420 times and keeps the last 400 timings, so about four of them lie
// above the p99. The first 20 are still checked like the others, but not counted.
constexpr int kRounds = 400;
constexpr int kWarmUp = 20;
const QString kIsbn = u"9787998800126"_s;

// One reader with a kept-alive connection; the time of one answer, or nothing when it
// was not the live (or cached) library answer wanted.
class Reader
{
public:
    explicit Reader(const ServerProcess &server)
        : m_base(server.baseUrl())
        , m_ssl(QSslConfiguration::defaultConfiguration())
    {
        // The server's certificates join the default ones, so that a certificate only this server
        // knows still verifies. The configuration has to be set on each request, as the manager
        // has no knowledge of it.
        m_ssl.addCaCertificates(server.caCertificates());
    }

    // Posts one request and blocks in a local event loop until the reply finishes or 30 seconds
    // pass. After a timeout the body is empty or cut short, the status reads as an empty string,
    // and the caller gets nullopt just as for a wrong answer.
    std::optional<double> ask(const QString &code, bool wantCacheHit)
    {
        QNetworkRequest request(m_base.resolved(QUrl(u"/api/book_page"_s)));
        request.setSslConfiguration(m_ssl);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray body = QJsonDocument(QJsonObject{{u"isbn"_s, kIsbn},
                                                          {u"title"_s, u"星河渡口"_s},
                                                          {u"code"_s, code},
                                                          {u"client"_s, u"macos-app"_s}})
                                    .toJson(QJsonDocument::Compact);
        // The clock starts once the body is serialised and is read before the answer is parsed, so
        // neither piece of JSON work counts in the figure.
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = m_nam.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // With the loop as its context the timer dies with it; otherwise every answer would leave
        // a 30-second timer behind.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        const QString status = answer.value(u"library_result"_s).toObject().value(u"status"_s).toString();
        // A missing cache_hit reads as false, so the status test is what rejects an empty answer
        // in the uncached runs.
        if (status != u"ok" || answer.value(u"cache_hit"_s).toBool() != wantCacheHit) {
            std::fprintf(stderr, "unexpected answer: %s\n", QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
            return std::nullopt;
        }
        return ms;
    }

private:
    QUrl m_base;
    QSslConfiguration m_ssl;
    QNetworkAccessManager m_nam;
};

// Imports the sample catalogue and then the library sources, and starts the server only when both
// went in. False means the reason is already on standard error.
bool prepare(ServerProcess &server, const QUrl &standin, const QStringList &serverArgs)
{
    const auto sample = server.import(ServerProcess::samplePath(), {u"--no-covers"_s});
    const QString base = standin.toString();
    // The source is taken by value, so the interval goes into a copy of each entry.
    auto library = [](const QString &code, QJsonObject source) {
        source.insert(u"min_interval_ms"_s, 0);
        return QJsonObject{{u"code"_s, code}, {u"name"_s, QString(code + u" 图书馆"_s)}, {u"holdings_source"_s, source}};
    };
    const QJsonArray libraries{
        library(u"INTERLIB"_s, QJsonObject{{u"type"_s, u"interlib"_s}, {u"base_url"_s, QString(base + u"/opac"_s)}}),
        library(u"LIBSYS"_s, QJsonObject{{u"type"_s, u"libsys"_s}, {u"base_url"_s, QString(base + u"/uopac"_s)}}),
        library(u"ILAS"_s, QJsonObject{{u"type"_s, u"ilas"_s},
                                       {u"base_url"_s, QString(base + u"/prod-api"_s)},
                                       {u"referer"_s, QString(base + u"/opac/"_s)}}),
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LoopbackServer standin(LoopbackServer::Transport::Http);
    serveOpacFamilies(standin);
    ServerProcess uncachedServer;
    ServerProcess cachedServer;
    // With both times at 0 the cache's age limit is (0 + 0) ms, and no age is below it, so each
    // request goes upstream.
    if (!prepare(uncachedServer, standin.baseUrl(), {u"--cache-fresh"_s, u"0"_s, u"--cache-stale"_s, u"0"_s})
        || !prepare(cachedServer, standin.baseUrl(), {}))
        return 1;
    Reader uncached(uncachedServer), cached(cachedServer);
    for (const auto &[code, tag] : {std::pair{u"INTERLIB"_s, "interlib"}, {u"LIBSYS"_s, "libsys"}, {u"ILAS"_s, "ilas"}}) {
        // This first answer fills the cache and is not timed; it must not be a hit, or the server
        // had seen the book before.
        if (!cached.ask(code, false))
            return 1;
        std::vector<double> u, c;
        for (int i = 0; i < kWarmUp + kRounds; ++i) {
            const auto t = uncached.ask(code, false);
            if (!t)
                return 1;
            if (i >= kWarmUp)
                u.push_back(*t);
        }
        for (int i = 0; i < kWarmUp + kRounds; ++i) {
            const auto t = cached.ask(code, true);
            if (!t)
                return 1;
            if (i >= kWarmUp)
                c.push_back(*t);
        }
        const Stats su = stats(u), sc = stats(c);
        // The tag completes the name, as in upstream_ilas_cached_p99.
        const QByteArray name = QByteArray("upstream_") + tag;
        figure(name + "_uncached_p50", su.median, "ms");
        figure(name + "_uncached_p99", su.p99, "ms");
        figure(name + "_cached_p50", sc.median, "ms");
        figure(name + "_cached_p99", sc.p99, "ms");
    }
    return 0;
}

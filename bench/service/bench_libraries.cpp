// /api/libraries of a city network's size: 2,000 libraries, each with its address, region,
// location and opening hours, asked for over one kept-alive TLS connection. Prints
// "figure: NAME = VALUE UNIT" lines.

#include "bench_figures.h"
#include "raw_http.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lendwise::bench;

namespace {

// Times how long the server takes to deliver its whole library list. A generated catalogue is
// written into the server's data directory, imported and then served, in that order. One raw
// connection carries the requests one after another, and each must succeed on it, or the run ends
// with exit code 1 and no figures. The figure names contain 2000 as plain text, so they must
// change along with this count.
constexpr int kLibraries = 2000;
constexpr int kRequests = 1000;
// Requests 0 to 19 are checked but not counted; 20 to 1019 give the 1,000 timings.
constexpr int kWarmUp = 20;

// Builds the import document. District and opening hours cycle with the index, ten and four values
// long, so their pairing repeats every 20 libraries; library 1 gets the second of each and the
// gcj02 datum. The codes run from SZ0 upwards and are unique.
QByteArray placedLibraries(int count)
{
    // A fixed seed gives the same coordinates, and so the same document, on each run. Latitudes
    // fall between 22.45 and 22.75, longitudes between 113.8 and 114.3.
    QRandomGenerator rng(20270104);
    static const QStringList districts{u"福田区"_s, u"南山区"_s, u"罗湖区"_s, u"宝安区"_s, u"龙岗区"_s,
                                       u"龙华区"_s, u"坪山区"_s, u"光明区"_s, u"盐田区"_s, u"大鹏新区"_s};
    static const QStringList hours{u"Tu-Su 09:00-21:00; Mo off"_s, u"Mo-Su 09:00-21:00"_s,
                                   u"Mo-Fr 09:00-12:00,14:00-17:30; Sa,Su 09:00-17:00; 2027 Feb 5-7 off"_s,
                                   u"24/7"_s};
    QJsonArray libraries;
    for (int i = 0; i < count; ++i) {
        const QString district = districts[i % districts.size()];
        libraries.append(QJsonObject{
            {u"code"_s, QString(u"SZ"_s + QString::number(i))},
            {u"name"_s, QString(district + u"第"_s + QString::number(i) + u"分馆"_s)},
            {u"address"_s, QString(u"某街道"_s + QString::number(i) + u"号"_s)},
            {u"region"_s, QJsonObject{{u"province"_s, u"广东省"_s}, {u"city"_s, u"深圳"_s}, {u"district"_s, district},
                                      {u"code"_s, u"440304"_s}}},
            {u"location"_s, QJsonObject{{u"lat"_s, 22.45 + rng.generateDouble() * 0.3},
                                        {u"lon"_s, 113.8 + rng.generateDouble() * 0.5},
                                        {u"datum"_s, i % 2 ? u"gcj02"_s : u"wgs84"_s}}},
            {u"opening_hours"_s, hours[i % hours.size()]},
            {u"phone"_s, QString(u"0755-0000"_s + QString::number(1000 + i))},
            {u"website"_s, QString(u"https://lib.example.cn/"_s + QString::number(i))},
        });
    }
    return QJsonDocument(QJsonObject{{u"libraries"_s, libraries}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ServerProcess server;
    const QString path = server.dataDir() + u"/libraries.json"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(placedLibraries(kLibraries)) < 0)
        return 1;
    // Flushes what QFile still buffers; without it the import could read a truncated document.
    file.close();
    const auto imported = server.import(path);
    if (imported.exitCode != 0) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(imported.errors));
        return 1;
    }
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    RawConnection connection(server.baseUrl(), server.caCertificates());
    if (!connection.connected())
        return 1;
    qsizetype bytes = 0;
    std::vector<double> ms;
    for (int n = 0; n < kWarmUp + kRequests; ++n) {
        QElapsedTimer t;
        t.start();
        connection.send(getRequest("/api/libraries"));
        const RawResponse r = connection.read(20000);
        // Taken before the checks below, so parsing the first answer does not enter the timings.
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        // A closed connection counts as a failure even with status 200, since the figures are
        // meant for one connection that stays open.
        if (r.status != 200 || r.closed) {
            std::fprintf(stderr, "answer %d: status %d\n", n, r.status);
            return 1;
        }
        if (n == 0) {
            const QJsonArray list = QJsonDocument::fromJson(r.body).object().value(u"libraries"_s).toArray();
            // The size is compared first, so element 1 is sure to exist when it is read. Only the
            // first answer is examined this closely; the later ones are judged by status alone.
            if (list.size() != kLibraries || !list[1].toObject().contains(u"opening_hours"_s)) {
                std::fprintf(stderr, "the answer lacks the libraries or their places\n");
                return 1;
            }
        }
        // Overwritten on each pass, so the size reported is that of the last answer.
        bytes = r.body.size();
        if (n >= kWarmUp)
            ms.push_back(elapsed);
    }
    const Stats s = stats(ms);
    figure("libraries_answer_2000_median", s.median, "ms");
    figure("libraries_answer_2000_p99", s.p99, "ms");
    figure("libraries_answer_2000_bytes", double(bytes), "B");
    return 0;
}

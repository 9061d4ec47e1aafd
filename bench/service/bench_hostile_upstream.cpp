// A library system that sends the largest records we still read (about 3.6 MB, 30,000
// copies, eight readers at once) and ones far over the limit (100,000 copies): how long
// its answers take, how a local page fares meanwhile, and the server's peak memory.
// Prints "figure: NAME = VALUE UNIT".

#include "bench_figures.h"
#include "loopback_server.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace lendwise::bench;

namespace {

// Measures what very large answers from one library system cost the server and its other readers.
// A loopback server plays that system and picks its body by the prefix of the ISBN asked for, so
// main steers it through the books it requests. After both imports and the start, each round puts
// a batch of slow requests in flight on one client and repeats a local page on another until they
// finish. The refused records follow, and memory is read before, right after and a little later. A
// wrong answer aborts through qFatal before a figure is printed.
constexpr int kRounds = 4;
// Four rounds of eight ask for 32 different books, numbered 1000 to 1031, so no round repeats a
// book of an earlier one.
constexpr int kHostileReaders = 8; // at once, each a book not cached yet

// Appends the ISBN-13 check digit: digits at even indexes weigh 1, those at odd indexes 3, and the
// last digit brings the sum to a multiple of ten. For 978702011000 the sum is 69, so the digit is
// 1 and the result 9787020110001. The argument must hold at least twelve digits, because at()
// accepts no index past the end.
QString isbnWithCheckDigit(const QString &twelve)
{
    int sum = 0;
    for (int d = 0; d < 12; ++d)
        sum += twelve.at(d).digitValue() * (d % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return twelve + QString::number((10 - sum % 10) % 10);
}

// Wraps one MARCXML record in an SRU response, with a 952 field for each copy. The ISBN may be a
// placeholder, which lets main build each large body once and fill in the number per request.
QByteArray sruAnswer(const QString &isbn, int items)
{
    QByteArray record = R"(<record xmlns="http://www.loc.gov/MARC21/slim"><leader>00000nam a2200000 a 4500</leader>)"
                        R"(<datafield tag="020" ind1=" " ind2=" "><subfield code="a">)"
        + isbn.toUtf8() + R"(</subfield></datafield><datafield tag="245" ind1="1" ind2="0"><subfield code="a">)"
        + QString(u"红楼梦"_s).toUtf8() + "</subfield></datafield>";
    // An item with a five-digit number takes 122 bytes, so 128 leaves room for each and the loop
    // need not regrow the buffer.
    record.reserve(record.size() + qsizetype(items) * 128);
    for (int i = 0; i < items; ++i)
        record += R"(<datafield tag="952" ind1=" " ind2=" "><subfield code="b">H</subfield><subfield code="o">I242/)"
            + QByteArray::number(i) + "</subfield></datafield>";
    record += "</record>";
    return R"(<?xml version="1.0"?><zs:searchRetrieveResponse xmlns:zs="http://www.loc.gov/zing/srw/">)"
           R"(<zs:version>1.2</zs:version><zs:numberOfRecords>1</zs:numberOfRecords><zs:records><zs:record>)"
           R"(<zs:recordSchema>marcxml</zs:recordSchema><zs:recordPacking>xml</zs:recordPacking><zs:recordData>)"
        + record + "</zs:recordData></zs:record></zs:records></zs:searchRetrieveResponse>";
}

// Reads one memory field of /proc/PID/status, given there in kB, as MB: "VmRSS: 204800 kB" gives
// 200. Returns -1 if the file cannot be opened or has no such field.
double statusMb(qint64 pid, const QByteArray &field)
{
    QFile status(u"/proc/"_s + QString::number(pid) + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon makes the whole field name match, not just the start of a longer one.
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QByteArray bookPage(const QString &isbn, const QString &code)
{
    return QJsonDocument(QJsonObject{{u"isbn"_s, isbn}, {u"code"_s, code}, {u"client"_s, u"bench"_s}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Two answers, made once: the largest record read, and one far over the limit.
    const QByteArray largest = sruAnswer(u"%ISBN%"_s, 30'000);
    const QByteArray overLimit = sruAnswer(u"%ISBN%"_s, 100'000);
    LoopbackServer standIn(LoopbackServer::Transport::Http);
    // The handler holds both bodies by reference, so they are declared before the server that
    // calls it and outlive it.
    standIn.on(u"/sru"_s, [&](const RecordedRequest &request) {
        const QString query = request.query.queryItemValue(u"query"_s, QUrl::FullyDecoded);
        // The first 97 in the decoded query is taken as the start of the ISBN, so the query text
        // before it must not contain these digits.
        const qsizetype at = query.indexOf(u"97"_s);
        const QByteArray isbn = query.mid(at, 13).toUtf8();
        CannedReply reply;
        reply.contentType = "text/xml";
        reply.body = query.contains(u"97870209"_s) ? overLimit : largest;
        // Replacing detaches this reply's body from the shared one, which keeps its placeholder
        // for the next request.
        reply.body.replace("%ISBN%", isbn);
        return reply;
    });
    ServerProcess server(ServerProcess::Store::Sqlite);
    if (server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode != 0)
        qFatal("cannot import the sample catalogue");
    const QJsonObject source{{u"type"_s, u"sru"_s},
                             {u"base_url"_s, QString(standIn.baseUrl().toString() + u"/sru"_s)},
                             {u"version"_s, u"1.2"_s},
                             {u"record_schema"_s, u"marcxml"_s},
                             {u"mapping"_s, u"952"_s}};
    const QJsonArray libraries{
        QJsonObject{{u"code"_s, u"HOSTILE"_s}, {u"name"_s, u"巨量馆"_s}, {u"holdings_source"_s, source}}};
    if (server.importJson(QJsonDocument(QJsonObject{{u"libraries"_s, libraries}}).toJson(), {u"--no-covers"_s}).exitCode
        != 0)
        qFatal("cannot import the library");
    if (!server.start())
        qFatal("%s", qPrintable(server.error()));
    const double rssBefore = statusMb(server.pid(), "VmRSS");

    Client hostile(server), local(server);
    std::vector<double> localMs, hostileMs;
    int serial = 0;
    for (int round = 0; round < kRounds; ++round) {
        QList<std::pair<QNetworkReply *, QElapsedTimer>> replies;
        for (int i = 0; i < kHostileReaders; ++i) {
            const QString isbn = isbnWithCheckDigit(u"97870201"_s + QString::number(1000 + serial++));
            QElapsedTimer clock;
            // Started before the request goes out; the copy stored in the list keeps this starting
            // point.
            clock.start();
            replies.append({hostile.sendLater("POST", u"/api/book_page"_s, bookPage(isbn, u"HOSTILE"_s)), clock});
        }
        // Local pages meanwhile, one after another, until every hostile answer is in.
        auto pending = [&] {
            return std::any_of(replies.begin(), replies.end(), [](const auto &r) { return !r.first->isFinished(); });
        };
        while (pending()) {
            QElapsedTimer clock;
            clock.start();
            const Reply r = local.post(u"/api/book_page"_s, bookPage(u"9787506365437"_s, u"SZL"_s));
            if (r.status != 200)
                qFatal("a local page failed: %d", r.status);
            localMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            // A finished answer is noticed only once the local page in progress returns, so its
            // time can be too long by up to that page. The property marks it as timed, so that
            // later passes do not count it again.
            for (auto &[reply, started] : replies) {
                if (reply->isFinished() && reply->property("timed").isNull()) {
                    reply->setProperty("timed", true);
                    hostileMs.push_back(double(started.nsecsElapsed()) / 1e6);
                }
            }
        }
        for (auto &[reply, started] : replies) {
            // Catches answers the loop above did not time, as when all had finished before its
            // first check, so each reply adds exactly one time.
            if (reply->property("timed").isNull())
                hostileMs.push_back(double(started.nsecsElapsed()) / 1e6);
            const QJsonObject result = Client::wait(reply).json().value(u"library_result"_s).toObject();
            // A missing field reads as 0, so an error result stops the run here just as a record
            // cut short does.
            if (result.value(u"copies_total"_s).toInt() != 30'000)
                qFatal("the largest record was not read: %s", QJsonDocument(result).toJson().left(300).constData());
        }
    }
    // Records over the limit, two in a row (a third failure would pause the system).
    std::vector<double> refusedMs;
    for (int i = 0; i < 2; ++i) {
        // This prefix selects the over-limit body; the rounds above use 97870201 and never reach
        // it.
        const QString isbn = isbnWithCheckDigit(u"97870209"_s + QString::number(1000 + i));
        QElapsedTimer clock;
        clock.start();
        const Reply r = local.post(u"/api/book_page"_s, bookPage(isbn, u"HOSTILE"_s));
        if (r.json().value(u"library_result"_s).toObject().value(u"status"_s).toString() != u"error")
            qFatal("a record over the limit was read");
        refusedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const Stats l = stats(localMs), h = stats(hostileMs), refused = stats(refusedMs);
    figure("hostile_upstream_local_page_p50", l.median, "ms");
    figure("hostile_upstream_local_page_p99", l.p99, "ms");
    figure("hostile_upstream_answer_p50", h.median, "ms");
    figure("hostile_upstream_answer_p99", h.p99, "ms");
    figure("hostile_upstream_over_limit_refused", refused.median, "ms");
    figure("hostile_upstream_rss_before", rssBefore, "MB");
    // VmHWM is the highest resident size since the process started, so it covers start-up as well
    // as the rounds and the refused records.
    figure("hostile_upstream_rss_peak", statusMb(server.pid(), "VmHWM"), "MB");
    // What the server keeps once the answers are out.
    QTest::qWait(1000);
    figure("hostile_upstream_rss_after", statusMb(server.pid(), "VmRSS"), "MB");
    server.stop();
    return 0;
}

// Warms 100 covers (about 40 KB JPEGs of 300×420) the way the model's warm-up does: one at a
// time, yielding between covers. First from a loopback server into an empty cache, then, in a
// fresh process started with --warm, from the disk cache that run left behind. A probe timer
// on the GUI thread measures how late it fires: the longest stall of the event loop. The same
// probe over an idle loop first gives the machine's own share of that figure.
//
//   bench_cover_warmup            runs both and prints the figures
//   bench_cover_warmup --warm DIR BASEURL CAFILE    (internal) the second run

#include "covers/cover_image_repository.h"
#include "platform/tasks.h"

#include "loopback_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int coverCount = 100;

QString coverPath(int index)
{
    return u"/covers/%1.jpg"_s.arg(index);
}

QList<Book> books(const QUrl &base)
{
    QList<Book> list;
    for (int i = 0; i < coverCount; ++i) {
        Book book;
        book.bookId = u"bench-%1"_s.arg(i);
        book.title = book.bookId;
        book.isbn = u"97870000%1"_s.arg(i, 5, 10, QChar(u'0'));
        book.coverUrl = base.toString() + coverPath(i);
        list.append(book);
    }
    return list;
}

// A smooth cover-like gradient with enough noise that it compresses to about 40 KB.
QByteArray makeCover(int index)
{
    QImage image(300, 420, QImage::Format_RGB32);
    QRandomGenerator random(quint32(index) + 1);
    const int hue = int(random.bounded(360));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor base = QColor::fromHsv((hue + y / 6) % 360, 140, 120 + x / 5);
            const int noise = int(random.bounded(52)) - 26;
            line[x] = qRgb(qBound(0, base.red() + noise, 255), qBound(0, base.green() + noise, 255),
                           qBound(0, base.blue() + noise, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// How late a 1 ms timer on this thread fires, at worst.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_maxLateNs = std::max(m_maxLateNs, now - m_dueNs);
            arm(now);
        });
    }

    void start()
    {
        m_clock.start();
        arm(0);
    }
    void stop() { m_timer.stop(); }
    double maxStallMs() const { return double(m_maxLateNs) / 1e6; }

private:
    void arm(qint64 now)
    {
        m_dueNs = now + 1'000'000;
        m_timer.start(1);
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_dueNs = 0;
    qint64 m_maxLateNs = 0;
};

QCoro::Task<int> warmAll(CoverImageRepository *repository, QList<Book> list)
{
    int found = 0;
    for (const Book &book : list) {
        const std::optional<QByteArray> bytes = co_await repository->data(book);
        if (bytes)
            ++found;
        co_await yieldToEventLoop();
    }
    co_await repository->removeExpiredFiles();
    co_return found;
}

// Runs one warm-up, prints its figures and returns whether every cover came back.
bool measure(const char *run, const QString &cacheDirectory, const QUrl &base, const QList<QSslCertificate> &ca)
{
    QNetworkAccessManager network;
    const HttpClient http(&network, ca);
    CoverImageRepository repository(&http, base, Timing{}, cacheDirectory);
    const QList<Book> list = books(base);

    StallProbe probe;
    QElapsedTimer total;
    total.start();
    probe.start();
    const int found = QCoro::waitFor(warmAll(&repository, list));
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    probe.stop();

    std::printf("figure: cover_warmup_%s_total = %.1f ms\n", run, totalMs);
    std::printf("figure: cover_warmup_%s_max_stall = %.2f ms\n", run, probe.maxStallMs());
    std::fflush(stdout);
    if (found != coverCount)
        std::fprintf(stderr, "%s run: only %d of %d covers\n", run, found, coverCount);
    return found == coverCount;
}

int warmRun(const QStringList &args)
{
    if (args.size() < 5)
        return 2;
    QString error;
    const QList<QSslCertificate> ca = HttpClient::loadCaFile(args.at(4), &error);
    return measure("warm", args.at(2), QUrl(args.at(3)), ca) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == u"--warm"_s)
        return warmRun(args);

    QList<QByteArray> covers;
    qint64 bytes = 0;
    for (int i = 0; i < coverCount; ++i) {
        covers.append(makeCover(i));
        bytes += covers.last().size();
    }
    std::fprintf(stderr, "%d covers, %.1f KB on average\n", coverCount, double(bytes) / coverCount / 1024);

    // The same probe over an idle event loop: what the machine itself adds to every stall.
    {
        StallProbe probe;
        QEventLoop idle;
        probe.start();
        QTimer::singleShot(400, &idle, &QEventLoop::quit);
        idle.exec();
        probe.stop();
        std::printf("figure: cover_warmup_idle_max_stall = %.2f ms\n", probe.maxStallMs());
        std::fflush(stdout);
    }

    // The server runs on its own thread, so that its work is not counted as the client's stall.
    QThread serverThread;
    serverThread.start();
    QObject anchor;
    anchor.moveToThread(&serverThread);
    LoopbackServer *server = nullptr;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            server = new LoopbackServer;
            for (int i = 0; i < coverCount; ++i) {
                CannedReply reply;
                reply.body = covers.at(i);
                reply.contentType = "image/jpeg";
                server->on(coverPath(i), reply);
            }
        },
        Qt::BlockingQueuedConnection);
    const auto requestCount = [&] {
        qsizetype count = 0;
        QMetaObject::invokeMethod(
            &anchor, [&] { count = server->requests().size(); }, Qt::BlockingQueuedConnection);
        return count;
    };

    QTemporaryDir cache;
    bool ok = measure("cold", cache.path(), server->baseUrl(), server->caCertificates());
    const qsizetype coldRequests = requestCount();

    QProcess warm;
    warm.setProcessChannelMode(QProcess::ForwardedChannels);
    warm.start(QCoreApplication::applicationFilePath(),
               {u"--warm"_s, cache.path(), server->baseUrl().toString(), server->caFile()});
    ok = warm.waitForFinished(60'000) && warm.exitStatus() == QProcess::NormalExit && warm.exitCode() == 0 && ok;
    if (requestCount() != coldRequests) {
        std::fprintf(stderr, "the warm run went to the network\n");
        ok = false;
    }

    QMetaObject::invokeMethod(
        &anchor, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return ok ? 0 : 1;
}

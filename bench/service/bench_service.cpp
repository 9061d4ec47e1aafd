// Latency of lendwise-server on loopback: suggestions and searches over a catalogue of
// 100,000 generated editions, and answers of 1 KB to 1 MB over one kept-alive connection.
// Prints "figure: NAME = VALUE UNIT" lines.

#include "search/text.h"
#include "server_process.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEditions = 100000;
constexpr int kRequests = 1000;

const char16_t *const kWords[] = {
    u"春天", u"故事", u"城市", u"河流", u"远方", u"少年", u"时间", u"记忆", u"山海", u"星辰", u"长安", u"江南",
    u"草原", u"风雪", u"灯火", u"家园", u"岁月", u"旅行", u"孤独", u"梦想", u"海洋", u"森林", u"月光", u"花园",
    u"历史", u"文明", u"哲学", u"科学", u"宇宙", u"生命", u"自然", u"艺术", u"音乐", u"诗歌", u"战争", u"和平",
    u"王朝", u"帝国", u"革命", u"青春", u"父亲", u"母亲", u"朋友", u"爱情", u"秘密", u"冒险", u"侦探", u"迷宫",
    u"北京", u"上海", u"广州", u"深圳", u"西湖", u"黄河", u"长江", u"昆仑", u"敦煌", u"丝路", u"大漠", u"边城",
    u"简史", u"笔记", u"日记", u"传奇", u"往事", u"札记", u"手记", u"纪事", u"讲义", u"通论", u"导论", u"漫谈",
};

QString isbnFor(int n)
{
    QString twelve = u"97870"_s + QString::number(1000000 + n).right(7);
    return twelve + lendwise::service::isbn13CheckDigit(twelve);
}

QString titleFor(QRandomGenerator &rng)
{
    const int words = 2 + int(rng.bounded(3));
    QString t;
    for (int i = 0; i < words; ++i) {
        t += QString::fromUtf16(kWords[rng.bounded(int(std::size(kWords)))]);
        if (i == 0 && rng.bounded(4) == 0)
            t += u"的"_s;
    }
    return t;
}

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

struct Stats
{
    double median, p99;
};

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.99))]};
}

void figure(const char *name, double value, const char *unit)
{
    std::printf("figure: %s = %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QRandomGenerator rng(20261222);
    ServerProcess server;
    QElapsedTimer clock;
    clock.start();

    // Catalogue: generated editions plus a few with covers of chosen sizes.
    const QList<int> sizes{1024, 4096, 16384, 65536, 262144, 1048576};
    QJsonArray editions;
    QStringList titles;
    titles.reserve(kEditions);
    for (int i = 0; i < kEditions; ++i) {
        const QString title = titleFor(rng);
        titles.append(title);
        editions.append(QJsonObject{{u"isbn"_s, isbnFor(i)},
                                    {u"title"_s, title},
                                    {u"author"_s, u"佚名"_s},
                                    {u"publisher"_s, u"示例出版社"_s},
                                    {u"pubdate"_s, u"2020"_s}});
    }
    QList<QString> coverIsbns;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString isbn = isbnFor(kEditions + i);
        const QString file = u"cover-"_s + QString::number(sizes[i]) + u".png"_s;
        QFile f(server.dataDir() + u'/' + file);
        f.open(QIODevice::WriteOnly);
        f.write(noiseImage(sizes[i], rng));
        f.close();
        editions.append(QJsonObject{{u"isbn"_s, isbn}, {u"title"_s, u"封面样本"_s}, {u"cover"_s, file}});
        coverIsbns.append(isbn);
    }
    const auto imported = server.importJson(
        QJsonDocument(QJsonObject{{u"editions"_s, editions}}).toJson(QJsonDocument::Compact), {u"--no-covers"_s});
    if (imported.exitCode != 0) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(imported.errors));
        return 1;
    }
    figure("import_100k_editions", double(clock.restart()) / 1000.0, "s");
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    figure("server_start_100k_editions", double(clock.restart()) / 1000.0, "s");
    Client client(server);

    // Queries as readers type them: one to four characters from real titles, and pinyin initials.
    QStringList queries;
    for (int i = 0; i < kRequests; ++i) {
        const QString &t = titles[rng.bounded(int(titles.size()))];
        const int kind = i % 5;
        if (kind == 4) {
            const auto keys = lendwise::service::pinyinKeys(t).initials;
            queries.append(QString::fromLatin1(keys.value(0).left(2 + i % 3)));
        } else {
            const int length = std::min(int(t.size()), kind + 1);
            queries.append(t.mid(rng.bounded(int(t.size()) - length + 1), length));
        }
    }

    client.get(u"/api/libraries"_s); // opens the connection
    std::vector<double> suggest;
    for (const QString &q : std::as_const(queries)) {
        QElapsedTimer t;
        t.start();
        const Reply r = client.get(u"/api/book_suggestions?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(q)));
        suggest.push_back(double(t.nsecsElapsed()) / 1e6);
        if (r.status != 200)
            return 1;
    }
    // BENCH_SLOWEST=1 names the queries behind the tail.
    if (qEnvironmentVariableIsSet("BENCH_SLOWEST")) {
        std::vector<std::pair<double, QString>> slow;
        for (std::size_t i = 0; i < suggest.size(); ++i)
            slow.emplace_back(suggest[i], queries[qsizetype(i)]);
        std::sort(slow.rbegin(), slow.rend());
        for (std::size_t i = 0; i < 15; ++i)
            std::fprintf(stderr, "slow: %.2f ms %s\n", slow[i].first, qPrintable(slow[i].second));
    }
    const Stats s = stats(suggest);
    figure("suggestions_median", s.median, "ms");
    figure("suggestions_p99", s.p99, "ms");

    std::vector<double> search;
    for (const QString &q : std::as_const(queries)) {
        QElapsedTimer t;
        t.start();
        const Reply r = client.post(u"/api/search_book"_s, QJsonDocument(QJsonObject{{u"title"_s, q}}).toJson());
        search.push_back(double(t.nsecsElapsed()) / 1e6);
        if (r.status != 200)
            return 1;
    }
    const Stats f = stats(search);
    figure("search_median", f.median, "ms");
    figure("search_p99", f.p99, "ms");

    // Answer sizes over the same kept-alive connection.
    for (int i = 0; i < sizes.size(); ++i) {
        const QString path = u"/covers/"_s + coverIsbns[i] + u".png"_s;
        std::vector<double> times;
        qsizetype bytes = 0;
        for (int n = 0; n < 40; ++n) {
            QElapsedTimer t;
            t.start();
            const Reply r = client.get(path);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            bytes = r.body.size();
            if (r.status != 200)
                return 1;
        }
        const Stats a = stats(times);
        const QByteArray label = sizes[i] >= 1048576 ? QByteArray("1MB") : QByteArray::number(sizes[i] / 1024) + "KB";
        figure(QByteArray("answer_" + label + "_median").constData(), a.median, "ms");
        figure(QByteArray("answer_" + label + "_p99").constData(), a.p99, "ms");
        figure(QByteArray("answer_" + label + "_bytes").constData(), double(bytes), "B");
    }
    figure("bench_total", double(clock.elapsed()) / 1000.0, "s");
    return 0;
}

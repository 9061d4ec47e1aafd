// Decoding search answers of about 10 KB, 100 KB, 1 MB and 10 MB into records, next to the
// bare QJsonDocument parse of the same bytes, in the same run. The unsuffixed figures are the
// 1 MB answer (2,000 books).

#include "server/responses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QByteArray makeAnswer(int books)
{
    QRandomGenerator rng(42);
    QJsonArray list;
    for (int i = 0; i < books; ++i) {
        QJsonObject b;
        b.insert(u"book_id"_s, u"book-%1"_s.arg(i));
        b.insert(u"title"_s, u"平凡的世界 第%1部"_s.arg(i));
        b.insert(u"subtitle"_s, QJsonValue::Null);
        b.insert(u"author"_s, u"路遥"_s);
        b.insert(u"publisher"_s, i % 3 ? u"人民文学出版社"_s : u"北京十月文艺出版社"_s);
        b.insert(u"pubdate"_s, u"20%1-0%2"_s.arg(10 + i % 14).arg(1 + i % 9));
        b.insert(u"isbn"_s, u"97870201%1"_s.arg(10000 + i, 5, 10, QChar(u'0')));
        b.insert(u"callno"_s, u"I247.57/%1"_s.arg(i % 97));
        b.insert(u"intro"_s,
                 QString(u"这是一部全景式地表现中国当代城乡社会生活的长篇小说，"_s).repeated(2 + int(rng.bounded(3))));
        b.insert(u"cover_url"_s, u"https://127.0.0.1:8443/covers/%1.jpg"_s.arg(i));
        b.insert(u"rating"_s, 8.0 + rng.bounded(2.0));
        b.insert(u"rating_count"_s, qint64(rng.bounded(100000)));
        list.append(b);
    }
    QJsonObject answer{{u"query"_s, u"平凡的世界"_s}, {u"books"_s, list}, {u"count"_s, books}, {u"cache_hit"_s, true}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The fastest of many rounds: on a busy machine the minimum is the steadiest estimate of
// the work itself.
template<typename F>
double bestMs(F work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

struct Measured
{
    double mb = 0;
    double parse = 1e9;
    double decode = 1e9;
};

Measured measure(int books, int rounds, qsizetype &sink)
{
    const QByteArray bytes = makeAnswer(books);
    Measured m;
    m.mb = double(bytes.size()) / (1024.0 * 1024.0);
    for (int round = 0; round < rounds; ++round) { // interleaved, so both see the same conditions
        m.parse = std::min(m.parse, bestMs([&] { sink += QJsonDocument::fromJson(bytes).object().size(); }));
        m.decode = std::min(m.decode, bestMs([&] { sink += readSearchResult(bytes).books.size(); }));
    }
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qsizetype sink = 0;
    struct Size
    {
        const char *suffix;
        int books;
        int rounds;
    };
    // About 530 bytes a book; smaller answers get more rounds, for as steady a minimum.
    const Size sizes[] = {{"10kb", 20, 2001}, {"100kb", 200, 401}, {"1mb", 2000, 41}, {"10mb", 20000, 9}};
    for (const Size &size : sizes) {
        const Measured m = measure(size.books, size.rounds, sink);
        if (std::strcmp(size.suffix, "1mb") == 0) {
            std::printf("figure: search_answer_size = %.2f MB\n", m.mb);
            std::printf("figure: search_decode_time = %.2f ms\n", m.decode);
            std::printf("figure: search_decode_throughput = %.1f MB/s\n", m.mb / (m.decode / 1000.0));
            std::printf("figure: json_parse_time = %.2f ms\n", m.parse);
            std::printf("figure: search_decode_ratio = %.2f x\n", m.decode / m.parse);
        }
        std::printf("figure: search_answer_size_%s = %.1f KB\n", size.suffix, m.mb * 1024.0);
        std::printf("figure: search_decode_time_%s = %.3f ms\n", size.suffix, m.decode);
        std::printf("figure: json_parse_time_%s = %.3f ms\n", size.suffix, m.parse);
        std::printf("figure: search_decode_ratio_%s = %.2f x\n", size.suffix, m.decode / m.parse);
    }
    return sink > 0 ? 0 : 1;
}

// Decoding a search answer of 2,000 books (about 1 MB) into records, next to the bare JSON
// parse of the same bytes, in the same run.

#include "server/responses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bytes = makeAnswer(2000);
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    qsizetype sink = 0;
    double parse = 1e9;
    double decode = 1e9;
    for (int round = 0; round < 41; ++round) { // interleaved, so both see the same conditions
        parse = std::min(parse, bestMs([&] { sink += QJsonDocument::fromJson(bytes).object().size(); }));
        decode = std::min(decode, bestMs([&] { sink += readSearchResult(bytes).books.size(); }));
    }
    std::printf("figure: search_answer_size = %.2f MB\n", mb);
    std::printf("figure: search_decode_time = %.2f ms\n", decode);
    std::printf("figure: search_decode_throughput = %.1f MB/s\n", mb / (decode / 1000.0));
    std::printf("figure: json_parse_time = %.2f ms\n", parse);
    std::printf("figure: search_decode_ratio = %.2f x\n", decode / parse);
    return sink > 0 ? 0 : 1;
}

/*
 * Builds repeatable fake books from a seed, either as a JSON file or as an in-memory import batch,
 * and cuts short search queries out of their titles. Both builders seed a new generator, number
 * ISBNs by position and draw nothing from the generator except titles, so equal counts and seeds
 * give the same books in both forms. An extra random draw in just one of them would break that
 * match.
 */
#include "catalogue_generator.h"

#include "search/text.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace lendwise::bench {

namespace {
const char16_t *const kWords[] = {
    u"春天", u"故事", u"城市", u"河流", u"远方", u"少年", u"时间", u"记忆", u"山海", u"星辰", u"长安", u"江南",
    u"草原", u"风雪", u"灯火", u"家园", u"岁月", u"旅行", u"孤独", u"梦想", u"海洋", u"森林", u"月光", u"花园",
    u"历史", u"文明", u"哲学", u"科学", u"宇宙", u"生命", u"自然", u"艺术", u"音乐", u"诗歌", u"战争", u"和平",
    u"王朝", u"帝国", u"革命", u"青春", u"父亲", u"母亲", u"朋友", u"爱情", u"秘密", u"冒险", u"侦探", u"迷宫",
    u"北京", u"上海", u"广州", u"深圳", u"西湖", u"黄河", u"长江", u"昆仑", u"敦煌", u"丝路", u"大漠", u"边城",
    u"简史", u"笔记", u"日记", u"传奇", u"往事", u"札记", u"手记", u"纪事", u"讲义", u"通论", u"导论", u"漫谈",
};
} // namespace

QString generatedIsbn(int n)
{
    // Adding 100000000 and keeping the last eight digits pads with zeros: n = 42 becomes 00000042,
    // so twelve is 978700000042. ISBNs stay distinct while n is below 100000000.
    QString twelve = u"9787"_s + QString::number(100000000 + n).right(8);
    return twelve + service::isbn13CheckDigit(twelve);
}

QString generatedTitle(QRandomGenerator &rng)
{
    // bounded(3) yields 0 to 2, hence two to four words. Each word has two characters, so a title
    // has at least four, enough for the longest slice in typedQueries.
    const int words = 2 + int(rng.bounded(3));
    QString t;
    for (int i = 0; i < words; ++i) {
        t += QString::fromUtf16(kWords[rng.bounded(int(std::size(kWords)))]);
        if (i == 0 && rng.bounded(4) == 0)
            t += u"的"_s;
    }
    return t;
}

GeneratedCatalogue writeCatalogueJson(const QString &path, int editions, quint32 seed,
                                      const QList<QByteArray> &extraEditions)
{
    QRandomGenerator rng(seed);
    GeneratedCatalogue out;
    out.titles.reserve(editions);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return out;
    QByteArray chunk = "{\"editions\": [\n";
    for (int i = 0; i < editions; ++i) {
        const QString title = generatedTitle(rng);
        out.titles.append(title);
        // The title goes in unescaped, which works because the word list holds no quotes or
        // backslashes.
        chunk += "{\"isbn\":\"" + generatedIsbn(i).toLatin1() + "\",\"title\":\"" + title.toUtf8()
            + "\",\"author\":\"佚名\",\"publisher\":\"示例出版社\",\"pubdate\":\"2020\"}";
        // The last generated edition gets a comma only when extra editions follow, keeping the
        // array valid JSON.
        if (i + 1 < editions || !extraEditions.isEmpty())
            chunk += ",\n";
        // Flushing at about 1 MiB bounds memory without a write per edition.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    for (qsizetype i = 0; i < extraEditions.size(); ++i) {
        chunk += extraEditions[i];
        if (i + 1 < extraEditions.size())
            chunk += ",\n";
    }
    chunk += "\n]}\n";
    file.write(chunk);
    return out;
}

service::ImportBatch generatedBatch(int editions, quint32 seed, const service::TextNormaliser &normaliser,
                                    QStringList *titles)
{
    QRandomGenerator rng(seed);
    service::ImportBatch batch;
    batch.libraries.append({u"SZL"_s, u"深圳图书馆"_s, u"深圳"_s, u"福田区"_s, QString(), 0, {}});
    batch.editions.reserve(editions);
    if (titles) {
        titles->clear();
        titles->reserve(editions);
    }
    for (int i = 0; i < editions; ++i) {
        service::ImportBatch::Edition e;
        e.isbn = generatedIsbn(i);
        e.title = generatedTitle(rng);
        e.author = u"佚名"_s;
        e.publisher = u"示例出版社"_s;
        e.pubdate = u"2020"_s;
        e.titleKey = normaliser.normalise(e.title);
        if (titles)
            titles->append(e.title);
        batch.editions.append(std::move(e));
    }
    return batch;
}

QStringList typedQueries(const QStringList &titles, int count, QRandomGenerator &rng)
{
    QStringList queries;
    queries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString &t = titles[rng.bounded(int(titles.size()))];
        const int kind = i % 5;
        if (kind == 4) {
            // Kind 4 takes initials: i = 4, 9 and 14 give at most 3, 2 and 4 letters. A title
            // without keys gives an empty query.
            const auto keys = service::pinyinKeys(t).initials;
            queries.append(QString::fromLatin1(keys.value(0).left(2 + i % 3)));
        } else {
            const int length = std::min(int(t.size()), kind + 1);
            // The upper bound is exclusive, hence the + 1: five characters and length 4 allow
            // starts 0 and 1.
            queries.append(t.mid(rng.bounded(int(t.size()) - length + 1), length));
        }
    }
    return queries;
}

QByteArray sizeName(int editions)
{
    return editions >= 1000000 ? QByteArray::number(editions / 1000000) + "m"
                               : QByteArray::number(editions / 1000) + "k";
}

} // namespace lendwise::bench

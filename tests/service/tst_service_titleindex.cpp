// The title index: the lists kept for short queries against the full match and rank they
// stand in for, and the full match against a scan of every title.

#include "search/text.h"
#include "search/titleindex.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lendwise::service;

namespace {

// Few words, so that short keys match far more titles than a list keeps; polyphones,
// Latin words, digits and a character outside the BMP among them.
const char16_t *const kWords[] = {u"长安", u"行走",     u"音乐", u"银行", u"重庆", u"长江", u"三体", u"的",
                                  u"abc",  u"shanghai", u"1984", u"春天", u"𠀾",   u"朝阳", u"x"};

struct Fixture
{
    std::vector<TitleRow> rows;
    QSet<QString> keys; // every query worth asking
};

Fixture catalogue(int titles)
{
    static const TextNormaliser normaliser;
    QRandomGenerator rng(7);
    Fixture f;
    for (int i = 0; i < titles; ++i) {
        QString title;
        const int words = 1 + int(rng.bounded(4));
        for (int w = 0; w < words; ++w) {
            if (w > 0 && rng.bounded(3) == 0)
                title += u' ';
            title += QString::fromUtf16(kWords[rng.bounded(int(std::size(kWords)))]);
        }
        const QString key = normaliser.normalise(title);
        // Editions share a title now and then.
        f.rows.push_back({qint64(i + 1), title, key});
        if (rng.bounded(10) == 0)
            f.rows.push_back({qint64(titles + i + 1), title, key});
        for (qsizetype at = 0; at < key.size(); ++at) {
            for (qsizetype n = 1; n <= 6 && at + n <= key.size(); ++n)
                f.keys.insert(key.mid(at, n));
        }
        const PinyinKeys pinyin = pinyinKeys(key);
        for (const QByteArray &k : pinyin.initials + pinyin.full) {
            for (qsizetype n = 1; n <= 4 && n <= k.size(); ++n)
                f.keys.insert(QString::fromLatin1(k.left(n)));
        }
    }
    // Absent, and runs of three that only occur apart (长安 and 安行 but never 长安行).
    f.keys.unite({u"zz"_s, u"犇"_s, u"q"_s, u"a'"_s, u"'"_s, u"abd"_s, u"安行走长"_s, u"cba"_s, u"984 "_s});
    return f;
}

} // namespace

class TestServiceTitleIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Before and after lookups, a short list answers exactly what matching and ranking
    // every title would, and an index built with the same popularity agrees.
    void shortListsRankLikeTheFullMatch()
    {
        const Fixture f = catalogue(1500);
        TitleIndex index(f.rows, 1);
        QRandomGenerator rng(11);
        QHash<qint64, double> popularity;
        int answered = 0;
        for (int round = 0; round < 3; ++round) {
            const TitleIndex rebuilt(f.rows, 1, popularity);
            for (const QString &key : f.keys) {
                for (const std::size_t count : {std::size_t(1), std::size_t(20), std::size_t(50)}) {
                    const auto quick = index.best(key, count);
                    if (!quick)
                        continue;
                    ++answered;
                    const std::vector<int> full = index.rank(index.match(key), count);
                    QVERIFY2(*quick == full, qPrintable(key + u" round "_s + QString::number(round)));
                    QVERIFY2(rebuilt.best(key, count) == quick, qPrintable(key));
                }
            }
            // Lookups, most on a few editions, so that some titles climb past many others.
            for (int n = 0; n < 300; ++n) {
                const qint64 edition = f.rows[rng.bounded(n % 3 ? 40 : int(f.rows.size()))].edition;
                const double weight = 0.25 + rng.bounded(4.0);
                index.addLookups(edition, weight);
                popularity[edition] += weight;
            }
        }
        // Short keys were answered from the lists, and longer ones were left to the full match.
        QVERIFY(answered > 300);
        QVERIFY(!index.best(u"长安行"_s, 10));
        QVERIFY(!index.best(u"shan"_s, 10));
        QVERIFY(!index.best(u"a'"_s, 10));
        // Asking for more than a list keeps of a key that matches more: the full match answers.
        QVERIFY(!index.best(u"长"_s, TitleIndex::kShortListDepth + 1));
        QVERIFY(index.best(u"zz"_s, 10) == std::vector<int>());
    }

    // Whatever the length of the query, through the lists of runs of three or the scan,
    // every title holding it is found, each once, and told apart as exact, prefix or
    // substring; pinyin matches come on top.
    void matchFindsEveryTitleHoldingTheQuery()
    {
        const Fixture f = catalogue(1500);
        const TitleIndex index(f.rows, 1);
        int longer = 0;
        for (const QString &key : f.keys) {
            QHash<int, TitleIndex::Match> expected;
            for (int t = 0; t < int(index.size()); ++t) {
                const QString &k = index.title(t).key;
                if (k == key)
                    expected.insert(t, TitleIndex::Match::Exact);
                else if (k.startsWith(key))
                    expected.insert(t, TitleIndex::Match::Prefix);
                else if (k.contains(key))
                    expected.insert(t, TitleIndex::Match::Substring);
            }
            QHash<int, TitleIndex::Match> text;
            for (const TitleIndex::Candidate &c : index.match(key)) {
                QVERIFY2(!text.contains(c.title), qPrintable(key));
                text.insert(c.title, c.match);
            }
            // Titles that only match as pinyin, whatever else holds them.
            for (auto it = text.begin(); it != text.end();) {
                if (it.value() == TitleIndex::Match::Pinyin && !expected.contains(it.key())) {
                    QVERIFY2(!pinyinQuery(key).isEmpty(), qPrintable(key));
                    it = text.erase(it);
                } else {
                    ++it;
                }
            }
            QVERIFY2(text == expected, qPrintable(key));
            if (key.size() > 3 && !expected.isEmpty())
                ++longer;
        }
        QVERIFY(longer > 100);
    }
};

QTEST_GUILESS_MAIN(TestServiceTitleIndex)
#include "tst_service_titleindex.moc"

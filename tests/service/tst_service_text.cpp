// The text rules under the search: ISBN forms, normalisation, pinyin keys, version order.

#include "search/text.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace lendwise::service;

// Checks the text functions directly, without a server or a catalogue. Most tests are pairs: a
// _data slot fills a table of inputs and expected values, and the slot of the same name runs once
// for each row. The slots share no state apart from one TextNormaliser kept across the rows of
// normalise(). A row with an empty expected value states that the input must be refused.
class TestServiceText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isbn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: not an ISBN
        QTest::addRow("ISBN-13") << u"9787506365437"_s << u"9787506365437"_s;
        QTest::addRow("ISBN-13, hyphens") << u"978-7-5063-6543-7"_s << u"9787506365437"_s;
        QTest::addRow("ISBN-13, spaces") << u"978 7 5063 6543 7"_s << u"9787506365437"_s;
        QTest::addRow("ISBN-10, check letter X") << u"7-5063-6543-X"_s << u"9787506365437"_s;
        QTest::addRow("ISBN-10, lower-case x") << u"750636543x"_s << u"9787506365437"_s;
        // The check digit is worked out anew, not copied: the weighted sum of 978030640615 is 93,
        // so the ISBN-13 ends in 7 where the ISBN-10 ended in 2.
        QTest::addRow("ISBN-10, digit check") << u"0-306-40615-2"_s << u"9780306406157"_s;
        QTest::addRow("979 prefix") << u"979-10-90636-07-1"_s << u"9791090636071"_s;
        QTest::addRow("ISBN-13, wrong check digit") << u"9787506365438"_s << QString();
        QTest::addRow("ISBN-10, wrong check digit") << u"7506365431"_s << QString();
        // X stands for 10 and is valid only as the last character of an ISBN-10.
        QTest::addRow("X inside") << u"75063X5437"_s << QString();
        QTest::addRow("ISBN-13 with X") << u"978750636543X"_s << QString();
        // The check digit is right here (the first twelve digits sum to 92, so 8), which leaves
        // the prefix as the only reason to refuse it.
        QTest::addRow("other prefix") << u"1234567890128"_s << QString();
        QTest::addRow("too short") << u"978750636543"_s << QString();
        QTest::addRow("letters") << u"ISBN 9787506365437"_s << QString();
        // isbn13() does not fold full-width forms itself, unlike normalise() below.
        QTest::addRow("full-width digits") << u"９７８７５０６３６５４３７"_s << QString();
        QTest::addRow("empty") << QString() << QString();
    }
    void isbn()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // isbn13() returns an optional; a missing value becomes the empty string that the table
        // uses for "not an ISBN".
        QCOMPARE(isbn13(text).value_or(QString()), expected);
    }

    void normalise_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("traditional") << u"活著"_s << u"活着"_s;
        QTest::addRow("traditional phrase") << u"長安十二時辰"_s << u"长安十二时辰"_s;
        QTest::addRow("full-width letters and digits") << u"ＡＢＣ１９８４"_s << u"abc1984"_s;
        QTest::addRow("case") << u"Harry POTTER"_s << u"harry potter"_s;
        // The ends are trimmed, and the inner run of space, tab and space becomes a single space.
        QTest::addRow("white space") << u"  三体 \t 全集\n"_s << u"三体 全集"_s;
        QTest::addRow("ideographic space") << u"三体\u3000全集"_s << u"三体 全集"_s;
        // The _s literal carries its length, so the NUL is part of the text and must become a
        // space, not end the string.
        QTest::addRow("control characters") << u"活\u0000着"_s << u"活 着"_s;
        QTest::addRow("simplified stays") << u"红楼梦"_s << u"红楼梦"_s;
    }
    void normalise()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Static, so that one normaliser is built for all the rows.
        static TextNormaliser normaliser;
        // Checked first, so that a normaliser without the conversion is reported as such and not
        // as a wrong string.
        QVERIFY(normaliser.convertsTraditional());
        QCOMPARE(normaliser.normalise(text), expected);
    }

    void pinyin_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArrayList>("initials"); // each must be among the keys
        QTest::addColumn<QByteArrayList>("full");
        QTest::addRow("活着") << u"活着"_s << QByteArrayList{"hz"} << QByteArrayList{"huozhe"};
        // Each reading of 长 gives its own key, in the initials as well as in the full pinyin.
        QTest::addRow("长安: both readings of 长")
            << u"长安"_s << QByteArrayList{"ca", "za"} << QByteArrayList{"changan", "zhangan"};
        QTest::addRow("ü as v") << u"绿野"_s << QByteArrayList{"ly"} << QByteArrayList{"lvye"};
        QTest::addRow("punctuation skipped") << u"哈利·波特"_s << QByteArrayList{"hlbt"} << QByteArrayList{"halibote"};
        // A run of digits is one word: its initial is "1", not "1984".
        QTest::addRow("digits and letters as words") << u"1984"_s << QByteArrayList{"1"} << QByteArrayList{"1984"};
        QTest::addRow("mixed") << u"嫌疑人x的献身"_s << QByteArrayList{"xyrxdxs"}
                               << QByteArrayList{"xianyirenxdexianshen"};
    }
    void pinyin()
    {
        QFETCH(QString, title);
        QFETCH(QByteArrayList, initials);
        QFETCH(QByteArrayList, full);
        const PinyinKeys keys = pinyinKeys(title);
        // Only looks for the listed keys; further keys are allowed, as characters may have more
        // readings.
        for (const QByteArray &k : initials)
            QVERIFY2(keys.initials.contains(k), QByteArray(k + " not in " + keys.initials.join(',')).constData());
        for (const QByteArray &k : full)
            QVERIFY2(keys.full.contains(k), QByteArray(k + " not in " + keys.full.join(',')).constData());
    }

    void pinyinOfManyPolyphonesStaysBounded()
    {
        // 着 and 长 have several readings each; twenty of them would give millions of combinations.
        const PinyinKeys keys = pinyinKeys(QString(20, u'着') + QString(20, u'长'));
        // The limit has to cut the list short without emptying it, so a title with many such
        // characters can still be found by pinyin.
        QVERIFY(!keys.initials.isEmpty() && keys.initials.size() <= 16);
        QVERIFY(!keys.full.isEmpty() && keys.full.size() <= 8);
        // Text made only of punctuation has no words and so no keys.
        QVERIFY(pinyinKeys(u"，。！"_s).initials.isEmpty());
    }

    void pinyinQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("letters");
        QTest::addRow("initials") << u"hz"_s << QByteArray("hz");
        QTest::addRow("upper case and space") << u"Huo Zhe"_s << QByteArray("huozhe");
        QTest::addRow("apostrophe") << u"chang'an"_s << QByteArray("changan");
        QTest::addRow("Han characters") << u"活着"_s << QByteArray();
        // A single digit is enough for the whole query not to count as pinyin; the result is then
        // empty, not "hz".
        QTest::addRow("digits") << u"hz1"_s << QByteArray();
    }
    void pinyinQueries()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, letters);
        QCOMPARE(pinyinQuery(query), letters);
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // As text "1.10.0" would sort before "1.9.3"; as numbers, 10 is above 9.
        QTest::addRow("digit runs as numbers") << u"1.10.0"_s << u"1.9.3"_s << 1;
        QTest::addRow("equal") << u"1.2.0"_s << u"1.2.0"_s << 0;
        QTest::addRow("older") << u"1.1.9"_s << u"1.2.0"_s << -1;
        QTest::addRow("longer after shorter") << u"1.0.0"_s << u"1.0"_s << 1;
        // "010" counts as 10, so the leading zero does not place it below 9.
        QTest::addRow("leading zeros") << u"1.010"_s << u"1.9"_s << 1;
        QTest::addRow("letters by value") << u"2.0b"_s << u"2.0a"_s << 1;
    }
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(compareVersions(a, b), order);
        // Swapping the arguments must flip the sign. Both checks expect exactly 1, 0 or -1, not
        // just any positive or negative number.
        QCOMPARE(compareVersions(b, a), -order);
    }
};

QTEST_GUILESS_MAIN(TestServiceText)
#include "tst_service_text.moc"

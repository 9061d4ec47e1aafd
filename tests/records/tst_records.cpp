#include "records/json.h"
#include "records/records.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QJsonValue parse(const QByteArray &json)
{
    return parseJson(json);
}

// moc's lexer loses track of raw string literals that span lines: keep each on one line.
const QByteArray kServerBook = R"({"book_id":"b1","title":"活着","subtitle":null,"author":"余华",)"
                               R"("publisher":"作家出版社","pubdate":"2012-8","isbn":"978-7-5063-6543-7",)"
                               R"("cover_url":"https:\/\/x/c.jpg","rating":9.4,"rating_count":123})";

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snakeCaseConversion_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain snake") << u"cover_url"_s << u"coverUrl"_s;
        QTest::addRow("three pieces") << u"copies_available_now"_s << u"copiesAvailableNow"_s;
        QTest::addRow("already camel") << u"coverUrl"_s << u"coverUrl"_s;
        QTest::addRow("no underscore") << u"retudate"_s << u"retudate"_s;
        QTest::addRow("leading and trailing kept") << u"_cover_url_"_s << u"_coverUrl_"_s;
        QTest::addRow("runs of underscores") << u"__a__b__"_s << u"__aB__"_s;
        QTest::addRow("trailing only") << u"a_"_s << u"a_"_s;
        QTest::addRow("leading only") << u"_a"_s << u"_a"_s;
        QTest::addRow("only underscores") << u"___"_s << u"___"_s;
        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("upper case pieces") << u"COVER_URL"_s << u"coverUrl"_s;
        QTest::addRow("mixed case pieces") << u"Cover_uRL"_s << u"coverUrl"_s;
        QTest::addRow("single letters") << u"a_b_c"_s << u"aBC"_s;
        QTest::addRow("non-ASCII letter") << u"x_ürl"_s << u"xÜrl"_s;
    }
    void snakeCaseConversion()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(convertFromSnakeCase(key), expected);
    }

    void readsServerBookWithConvertedKeys()
    {
        const Book b = readBook(parse(kServerBook), KeyStyle::FromSnakeCase);
        QCOMPARE(b.bookId, u"b1"_s);
        QCOMPARE(b.title, u"活着"_s);
        QVERIFY(!b.subtitle);
        QCOMPARE(b.coverUrl, std::optional(u"https://x/c.jpg"_s));
        QCOMPARE(b.rating, std::optional(9.4));
        QCOMPARE(b.ratingCount, std::optional<qint64>(123));
        QVERIFY(!b.callno && !b.intro);

        const QByteArray camel = R"({"bookId":"b1","title":"活着","author":"余华","publisher":"作家出版社",)"
                                 R"("pubdate":"2012-8","isbn":"978-7-5063-6543-7","coverUrl":"https:\/\/x/c.jpg",)"
                                 R"("rating":9.4,"ratingCount":123})";
        QCOMPARE(readBook(parse(camel), KeyStyle::FromSnakeCase), b);
    }

    // Every spelling that converts to a member fills it, and a camelCase key wins over one
    // that only converts to the same name.
    void memberSpellings_data()
    {
        QTest::addColumn<QByteArray>("coverKeys");
        QTest::addColumn<QString>("expected");
        QTest::addRow("snake") << R"("cover_url":"a")"_ba << u"a"_s;
        QTest::addRow("upper snake") << R"("COVER_URL":"a")"_ba << u"a"_s;
        QTest::addRow("doubled underscore") << R"("cover__url":"a")"_ba << u"a"_s;
        QTest::addRow("leading underscore is kept") << R"("_cover_url":"a")"_ba << QString();
        QTest::addRow("no inner underscore is not lowered") << R"("CoverUrl":"a")"_ba << QString();
        QTest::addRow("camel beats snake") << R"("cover_url":"snake","coverUrl":"camel")"_ba << u"camel"_s;
        QTest::addRow("non-ASCII key") << R"("cover_ürl":"a","cover_url":"b")"_ba << u"b"_s;
    }
    void memberSpellings()
    {
        QFETCH(QByteArray, coverKeys);
        QFETCH(QString, expected);
        const QByteArray json
            = R"({"book_id":"b","title":"t","author":"a","publisher":"p","pubdate":"d","isbn":"i",)" + coverKeys + "}";
        const Book b = readBook(parse(json), KeyStyle::FromSnakeCase);
        QCOMPARE(b.coverUrl.value_or(QString()), expected);
        QCOMPARE(b.coverUrl.has_value(), !expected.isEmpty());
    }

    void persistedBooksAreReadWithoutConversion()
    {
        const Book b = readBook(parse(QByteArray(kServerBook).replace("book_id", "bookId")), KeyStyle::Exact);
        QVERIFY(!b.coverUrl);
        QVERIFY(!b.ratingCount);
    }

    void rejectsBadMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        const QByteArray base = R"("book_id":"b","title":"t","publisher":"p","pubdate":"d","isbn":"i")"_ba;
        QTest::addRow("required null") << "{" + base + R"(,"author":null})";
        QTest::addRow("required missing") << "{" + base + "}";
        QTest::addRow("required wrong type") << "{" + base + R"(,"author":5})";
        QTest::addRow("optional wrong type") << "{" + base + R"(,"author":"a","subtitle":1})";
        QTest::addRow("integer with fraction") << "{" + base + R"(,"author":"a","rating_count":1.5})";
        QTest::addRow("integer as string") << "{" + base + R"(,"author":"a","rating_count":"3"})";
        QTest::addRow("integer beyond 64 bits") << "{" + base + R"(,"author":"a","rating_count":9223372036854775808})";
        QTest::addRow("floating as string") << "{" + base + R"(,"author":"a","rating":"9.1"})";
        QTest::addRow("not an object") << QByteArray(R"(["b"])");
    }
    void rejectsBadMembers()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(JsonReadError, readBook(parse(json), KeyStyle::FromSnakeCase));
    }

    void integersKeepAll64Bits_data()
    {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("2^53 + 1") << "9007199254740993"_ba << qint64(9007199254740993LL);
        QTest::addRow("int64 max") << "9223372036854775807"_ba << std::numeric_limits<qint64>::max();
        QTest::addRow("int64 min") << "-9223372036854775808"_ba << std::numeric_limits<qint64>::min();
        QTest::addRow("integral double") << "3.0"_ba << qint64(3);
        QTest::addRow("exponent") << "1e3"_ba << qint64(1000);
    }
    void integersKeepAll64Bits()
    {
        QFETCH(QByteArray, literal);
        QFETCH(qint64, expected);
        const QByteArray json
            = R"({"total":)" + literal + R"(,"in_library":0,"out":0,"unknown":0,"nobook":0,"error":0})";
        QCOMPARE(readJobStats(parse(json), KeyStyle::FromSnakeCase).total, expected);
    }

    void jobStatsNeedsEveryCount()
    {
        const QByteArray json = R"({"total":1,"in_library":0,"out":0,"unknown":0,"nobook":0})"_ba;
        QVERIFY_THROWS_EXCEPTION(JsonReadError, readJobStats(parse(json), KeyStyle::FromSnakeCase));
    }

    void holdingsMissingIsAbsentEmptyIsEmpty()
    {
        const QByteArray base = R"("code":"c","name":"n","status":"ok","copies_total":2,"copies_available":1)"_ba;
        const LibraryResult missing = readLibraryResult(parse("{" + base + "}"), KeyStyle::FromSnakeCase);
        QVERIFY(!missing.holdings);
        const LibraryResult empty
            = readLibraryResult(parse("{" + base + R"(,"holdings":[]})"), KeyStyle::FromSnakeCase);
        QVERIFY(empty.holdings && empty.holdings->isEmpty());

        const QByteArray bad = "{" + base + R"(,"holdings":[{"callno":"I247"},{"available":"yes"}]})";
        QVERIFY_THROWS_EXCEPTION(JsonReadError, readLibraryResult(parse(bad), KeyStyle::FromSnakeCase));
    }

    void jobStatusReadsNestedRecords()
    {
        const QByteArray json = R"({"id":"J","status":"done","total":1,"done":1,"book":)" + kServerBook
            + R"(,"results":[{"code":"c","name":"n","status":"nobook","copies_total":0,"copies_available":0}]})";
        const JobStatus job = readJobStatus(parse(json), KeyStyle::FromSnakeCase);
        QCOMPARE(job.results.size(), 1);
        QCOMPARE(job.book->title, u"活着"_s);
        QVERIFY(!job.stats);
    }

    void statusText_data()
    {
        QTest::addColumn<QVariant>("available");
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("expected");
        QTest::addRow("available") << QVariant(true) << QVariant(u"外借"_s) << u"在馆"_s;
        QTest::addRow("on loan whatever the wording") << QVariant(false) << QVariant(u"在架"_s) << u"借出"_s;
        QTest::addRow("library wording") << QVariant() << QVariant(u"馆内阅览"_s) << u"馆内阅览"_s;
        QTest::addRow("empty wording") << QVariant() << QVariant(QString()) << u"—"_s;
        QTest::addRow("nothing") << QVariant() << QVariant() << u"—"_s;
    }
    void statusText()
    {
        QFETCH(QVariant, available);
        QFETCH(QVariant, status);
        QFETCH(QString, expected);
        Holding h;
        if (available.isValid())
            h.available = available.toBool();
        if (status.isValid())
            h.status = status.toString();
        QCOMPARE(h.statusText(), expected);
    }

    void writingRoundTrips()
    {
        Book b = readBook(parse(kServerBook), KeyStyle::FromSnakeCase);
        b.rating.reset();
        b.ratingCount.reset();
        const QJsonObject written = writeBook(b);
        QVERIFY(!written.contains("rating"_L1));
        QVERIFY(!written.contains("ratingCount"_L1));
        QVERIFY(!written.contains("subtitle"_L1)); // absent is left out, never null
        QCOMPARE(written.value("coverUrl"_L1).toString(), u"https://x/c.jpg"_s);

        b.subtitle = QString(); // present but empty survives as present
        b.ratingCount = 9007199254740993LL;
        const QList<Book> back = readBooks(writeBooks({b, b}));
        QCOMPARE(back, (QList<Book>{b, b}));
        QVERIFY(back.first().subtitle.has_value());
        QCOMPARE(*back.first().ratingCount, 9007199254740993LL);
    }

    void readBooksRejectsCorruptData_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("not JSON") << "\x01\x02garbage"_ba;
        QTest::addRow("object instead of array") << R"({"bookId":"x"})"_ba;
        QTest::addRow("one bad element") << "[" + writeBookBytes() + R"(,{"bookId":1}])";
    }
    void readBooksRejectsCorruptData()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(JsonReadError, readBooks(bytes));
    }

    void equalityTakesEveryMember()
    {
        Book a = readBook(parse(kServerBook), KeyStyle::FromSnakeCase);
        Book b = a;
        QCOMPARE(qHash(a), qHash(b));
        b.intro = u"不同"_s;
        QVERIFY(a != b);
        QCOMPARE(a.id(), b.id());
        b = a;
        b.subtitle = QString(); // absent never equals present, even empty
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
    }

private:
    static QByteArray writeBookBytes()
    {
        Book b;
        b.bookId = u"x"_s;
        return QJsonDocument(writeBook(b)).toJson(QJsonDocument::Compact);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"

/*
 * Feeds the same JSON bytes to two readers, a reference built on Qt's parser and a fast one, and
 * checks that they agree on books, libraries, lookup results and jobs. The reference fails by
 * throwing JsonReadError, the fast reader by returning an empty optional; bothRead and bothRefuse
 * turn these into one yes or no. Many tests splice a row's fragment into an otherwise complete
 * object, so the fragment alone decides the result. Others cover key conversion, the texts and
 * outcomes derived from records, writing books back, and equality.
 */
#include "records/fast_json.h"
#include "records/json.h"
#include "records/records.h"
#include "same_records.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Called inside the try blocks of the two helpers below, so malformed text that parseJson reports
// as a JsonReadError counts as a refusal, just like a member of the wrong type.
QJsonValue parse(const QByteArray &json)
{
    return parseJson(json);
}

// moc's lexer loses track of raw string literals that span lines: keep each on one line.
const QByteArray kServerBook = R"({"book_id":"b1","title":"活着","subtitle":null,"author":"余华",)"
                               R"("publisher":"作家出版社","pubdate":"2012-8","isbn":"978-7-5063-6543-7",)"
                               R"("cover_url":"https:\/\/x/c.jpg","rating":9.4,"rating_count":123})";

// Every record read below goes through both readers: the QJsonDocument-based reference and
// the fast reader, which must give the very same record or refuse where the reference fails.
template<typename T>
using ReferenceRead = T (*)(const QJsonValue &, KeyStyle, const QString &);
// Takes the raw bytes because the fast reader does its own parsing. An empty optional is its
// refusal and carries no reason.
template<typename T>
using FastRead = std::optional<T> (*)(const QByteArray &, KeyStyle);

// Ties together the two readers of one record type, so that a test names a single constant and
// cannot mix them up. The path goes to the reference reader alone.
template<typename T>
struct Readers
{
    ReferenceRead<T> reference;
    FastRead<T> fast;
    QString path;
};
// Lists of books have no pair here: their tests call fastjson::tryReadBooks and readBooksReference
// directly.
const Readers<Book> kBook{readBook, fastjson::tryReadBook, u"book"_s};
const Readers<Library> kLibrary{readLibrary, fastjson::tryReadLibrary, u"library"_s};
const Readers<LibraryResult> kLibraryResult{readLibraryResult, fastjson::tryReadLibraryResult, u"libraryResult"_s};
const Readers<JobStats> kJobStats{readJobStats, fastjson::tryReadJobStats, u"stats"_s};
const Readers<JobStatus> kJobStatus{readJobStatus, fastjson::tryReadJobStatus, u"job"_s};

// Both readers read `json`; true when they agree on the same record.
template<typename T>
bool bothRead(const Readers<T> &readers, const QByteArray &json, KeyStyle style, T *out = nullptr)
{
    // Declared outside the try block so that the reference's record outlives it for the
    // comparison.
    std::optional<T> expected;
    try {
        expected = readers.reference(parse(json), style, readers.path);
    } catch (const JsonReadError &e) {
        // The caller's QVERIFY would only show that the result was false; these warnings tell
        // which of the three ways it went wrong.
        qWarning("reference reader refused: %s", qPrintable(e.detail()));
        return false;
    }
    const std::optional<T> fast = readers.fast(json, style);
    if (!fast) {
        qWarning("fast reader refused");
        return false;
    }
    if (!same_records::same(*expected, *fast)) {
        qWarning("the readers disagree");
        return false;
    }
    // Reached only after both readers agree, so on a false return the caller's record keeps what
    // it held. The move is fine here because the comparison is already done.
    if (out)
        *out = std::move(*expected);
    return true;
}

// True when the reference reader fails with a read error and the fast reader refuses too.
template<typename T>
bool bothRefuse(const Readers<T> &readers, const QByteArray &json, KeyStyle style)
{
    // Parsing and reading share the block, so a refusal may come from either step. Only
    // JsonReadError counts: another kind of exception leaves this helper and fails the test.
    try {
        readers.reference(parse(json), style, readers.path);
        qWarning("reference reader accepted");
        return false;
    } catch (const JsonReadError &) {
    }
    // The reference has refused by now, so a record from the fast reader means it accepts input
    // that it must not.
    if (readers.fast(json, style)) {
        qWarning("fast reader accepted");
        return false;
    }
    return true;
}

} // namespace

// What a row expects of the two readers. There is no value for a document that only the fast
// reader accepts, because that would break its contract with the reference. Rows store the value
// as an int and the tests cast it back.
enum class Outcome { Same, BothRefuse, OnlyReference };

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rules behind the rows: underscores at either end stay, inner ones vanish, the first
    // piece is lowered and each later piece is lowered and then capitalised. A key with no inner
    // underscore comes back untouched, which is how coverUrl keeps its capital.
    void snakeCaseConversion_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain snake") << u"cover_url"_s << u"coverUrl"_s;
        QTest::addRow("three pieces") << u"copies_available_now"_s << u"copiesAvailableNow"_s;
        QTest::addRow("already camel") << u"coverUrl"_s << u"coverUrl"_s;
        QTest::addRow("no underscore") << u"retudate"_s << u"retudate"_s;
        QTest::addRow("leading and trailing kept") << u"_cover_url_"_s << u"_coverUrl_"_s;
        // The doubled inner underscore makes an empty piece that adds nothing: two leading
        // underscores, a, B and two trailing ones give __aB__.
        QTest::addRow("runs of underscores") << u"__a__b__"_s << u"__aB__"_s;
        QTest::addRow("trailing only") << u"a_"_s << u"a_"_s;
        QTest::addRow("leading only") << u"_a"_s << u"_a"_s;
        QTest::addRow("only underscores") << u"___"_s << u"___"_s;
        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("upper case pieces") << u"COVER_URL"_s << u"coverUrl"_s;
        // Pieces are lowered before their first letter is raised, so Cover and uRL become cover
        // and Url.
        QTest::addRow("mixed case pieces") << u"Cover_uRL"_s << u"coverUrl"_s;
        QTest::addRow("single letters") << u"a_b_c"_s << u"aBC"_s;
        // Capitalising follows Unicode, not just ASCII: ürl becomes Ürl.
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
        Book b;
        QVERIFY(bothRead(kBook, kServerBook, KeyStyle::FromSnakeCase, &b));
        QCOMPARE(b.bookId, u"b1"_s);
        QCOMPARE(b.title, u"活着"_s);
        // The server sends subtitle as null, which reads as absent rather than as an empty text.
        QVERIFY(!b.subtitle);
        QCOMPARE(b.coverUrl, std::optional(u"https://x/c.jpg"_s));
        QCOMPARE(b.rating, std::optional(9.4));
        QCOMPARE(b.ratingCount, std::optional<qint64>(123));
        QVERIFY(!b.callno && !b.intro);

        // The same book with keys that are camelCase already, and with subtitle left out instead
        // of null. Reading it under FromSnakeCase must still work, since conversion leaves such
        // keys alone.
        const QByteArray camel = R"({"bookId":"b1","title":"活着","author":"余华","publisher":"作家出版社",)"
                                 R"("pubdate":"2012-8","isbn":"978-7-5063-6543-7","coverUrl":"https:\/\/x/c.jpg",)"
                                 R"("rating":9.4,"ratingCount":123})";
        Book fromCamel;
        QVERIFY(bothRead(kBook, camel, KeyStyle::FromSnakeCase, &fromCamel));
        // Equality here also shows that a null optional member and a missing one read the same.
        QCOMPARE(fromCamel, b);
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
        // This converts to _coverUrl, which is no member's name, so the cover stays absent.
        QTest::addRow("leading underscore is kept") << R"("_cover_url":"a")"_ba << QString();
        // Without an inner underscore nothing is lowered, so CoverUrl stays as it is and does not
        // match coverUrl.
        QTest::addRow("no inner underscore is not lowered") << R"("CoverUrl":"a")"_ba << QString();
        QTest::addRow("camel beats snake") << R"("cover_url":"snake","coverUrl":"camel")"_ba << u"camel"_s;
        // The first key becomes coverÜrl and is ignored; it must neither fill the member nor
        // disturb the key after it.
        QTest::addRow("non-ASCII key") << R"("cover_ürl":"a","cover_url":"b")"_ba << u"b"_s;
    }
    void memberSpellings()
    {
        QFETCH(QByteArray, coverKeys);
        QFETCH(QString, expected);
        const QByteArray json
            = R"({"book_id":"b","title":"t","author":"a","publisher":"p","pubdate":"d","isbn":"i",)" + coverKeys + "}";
        Book b;
        QVERIFY(bothRead(kBook, json, KeyStyle::FromSnakeCase, &b));
        QCOMPARE(b.coverUrl.value_or(QString()), expected);
        // An empty expected text stands for an absent member. value_or alone could not tell absent
        // from present but empty, hence this second check.
        QCOMPARE(b.coverUrl.has_value(), !expected.isEmpty());
    }

    void persistedBooksAreReadWithoutConversion()
    {
        Book b;
        // Only book_id is renamed, because Exact takes keys literally and bookId is required.
        // cover_url and rating_count keep their underscores and so count as unknown keys, leaving
        // both members absent without an error.
        QVERIFY(bothRead(kBook, QByteArray(kServerBook).replace("book_id", "bookId"), KeyStyle::Exact, &b));
        QVERIFY(!b.coverUrl);
        QVERIFY(!b.ratingCount);
    }

    void rejectsBadMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Has the required members except author, so each row built on it either breaks author
        // itself or supplies it and breaks one optional member.
        const QByteArray base = R"("book_id":"b","title":"t","publisher":"p","pubdate":"d","isbn":"i")"_ba;
        QTest::addRow("required null") << "{" + base + R"(,"author":null})";
        QTest::addRow("required missing") << "{" + base + "}";
        QTest::addRow("required wrong type") << "{" + base + R"(,"author":5})";
        // Being optional covers only a missing or null member; a value of the wrong type still
        // fails the whole book.
        QTest::addRow("optional wrong type") << "{" + base + R"(,"author":"a","subtitle":1})";
        QTest::addRow("integer with fraction") << "{" + base + R"(,"author":"a","rating_count":1.5})";
        QTest::addRow("integer as string") << "{" + base + R"(,"author":"a","rating_count":"3"})";
        // One more than the largest signed 64-bit integer. It must be refused, not wrapped to a
        // negative count or rounded.
        QTest::addRow("integer beyond 64 bits") << "{" + base + R"(,"author":"a","rating_count":9223372036854775808})";
        QTest::addRow("floating as string") << "{" + base + R"(,"author":"a","rating":"9.1"})";
        QTest::addRow("not an object") << QByteArray(R"(["b"])");
    }
    void rejectsBadMembers()
    {
        QFETCH(QByteArray, json);
        QVERIFY(bothRefuse(kBook, json, KeyStyle::FromSnakeCase));
    }

    // Where simdjson and Qt's parser part ways, the fast reader must still read what the
    // reference reads, refuse what it refuses, and may refuse what only Qt's leniency accepts
    // (the reference then reads those answers).
    void fastReaderFollowsTheReference_data()
    {
        // The fragment goes in just before the object's closing brace, after the required members.
        // The coverUrl column is checked only for rows that expect the same record, and an empty
        // text there means no cover.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("coverUrl");
        const int same = int(Outcome::Same);
        const int refused = int(Outcome::BothRefuse);
        const int lenient = int(Outcome::OnlyReference);
        QTest::addRow("escaped key") << R"("cover\u005furl":"x")"_ba << same << u"x"_s;
        // The escapes are a plain code unit, a surrogate pair that must join into one emoji, a
        // quote and a slash.
        QTest::addRow("escaped text") << "\"cover_url\":\"\\u6d3b\\ud83d\\ude00\\\"\\/\""_ba << same << u"活😀\"/"_s;
        // Text without escapes is converted straight from the input: every UTF-8 width, runs of
        // ASCII longer and shorter than a word, blanks after the closing quote.
        QTest::addRow("text of every UTF-8 width")
            << "\"cover_url\":\"abcdefghi\xC3\xA9\xE6\xB4\xBB\xF0\x9F\x98\x80jklmnopq\xE6\xB4\xBBr\""_ba << same
            << u"abcdefghi\u00e9\u6d3b\U0001F600jklmnopq\u6d3br"_s;
        QTest::addRow("blanks around a text") << "\"cover_url\" :\t\"x\" \n"_ba << same << u"x"_s;
        // A text that is not read to its end would leave simdjson to skip the rest of the
        // object unchecked, as far as a closing brace.
        QTest::addRow("a colon after a text") << R"("cover_url":"x":"y",1})"_ba << refused << QString();
        // The escaped quote belongs to the text and the one right after it closes it, so a reader
        // that looks for the first quote would stop one character early.
        QTest::addRow("escape at the end of a text") << "\"cover_url\":\"abc\\\"\""_ba << same << u"abc\""_s;
        QTest::addRow("repeated key: the last counts") << R"("cover_url":"a","cover_url":"b")"_ba << same << u"b"_s;
        // Both keys convert to coverUrl, and the one that sorts first wins: C is 0x43 and c is
        // 0x63, so COVER_URL beats cover_url.
        QTest::addRow("smallest converted spelling wins")
            << R"("cover_url":"lower","COVER_URL":"upper")"_ba << same << u"upper"_s;
        // A wrong value under a losing spelling does no harm, so the fast reader cannot refuse on
        // first meeting the 5; a better spelling may still follow.
        QTest::addRow("a losing spelling may be wrong") << R"("cover_url":5,"coverUrl":"x")"_ba << same << u"x"_s;
        QTest::addRow("a losing spelling after the winner") << R"("coverUrl":"x","cover_url":5)"_ba << same << u"x"_s;
        // The exact spelling wins even when its value is wrong, and there is no falling back to
        // the good value under cover_url.
        QTest::addRow("the winning spelling may not") << R"("coverUrl":5,"cover_url":"x")"_ba << refused << QString();
        QTest::addRow("non-ASCII key that converts") << R"("cover_ürl":"x","cover_url":"y")"_ba << same << u"y"_s;
        QTest::addRow("negative zero") << R"("rating":-0.0)"_ba << same << QString();
        // For the rating rows the numbers are compared inside bothRead. With this many digits the
        // two parsers must still round to the same double.
        QTest::addRow("fraction with 20 significant digits") << R"("rating":9444444444444444444.4)"_ba << same << QString();
        QTest::addRow("fraction with 64 significant digits")
            << R"("rating":94444444444444444444444444444444444444444444444444444444444444.4)"_ba << same << QString();
        // The literal rounds to the smallest positive double, about 4.94e-324. It is a valid value
        // and must not be mistaken for the underflow refused further down.
        QTest::addRow("smallest subnormal") << R"("rating":5e-324)"_ba << same << QString();
        // This is 2^64 - 1, which still fits an unsigned 64-bit integer, so both readers give the
        // same double. The 24-digit number further down does not fit, and the fast reader leaves
        // that one to the reference.
        QTest::addRow("integer past int64 as floating") << R"("rating":18446744073709551615)"_ba << same << QString();
        QTest::addRow("ignored members of every kind")
            << R"("extra":{"a":[1,-2.5e3,true,false,null,"s\n",{"b":[]}]},"x_y":{})"_ba << same << QString();
        // Qt drops a byte order mark opening a text or key, and then matches such a key in one
        // look-up and not in another: the fast reader leaves those documents to the reference.
        QTest::addRow("byte order mark opening a text") << "\"subtitle\":\"\xEF\xBB\xBF\xEF\xBB\xBF" "2\""_ba << lenient << QString();
        QTest::addRow("byte order mark before an escape") << "\"subtitle\":\"\xEF\xBB\xBF\\n2\""_ba << lenient << QString();
        QTest::addRow("byte order mark opening a key") << "\"\xEF\xBB\xBF" "subtitle\":\"2\""_ba << lenient << QString();
        QTest::addRow("byte order mark opening a required key") << "\"\xEF\xBB\xBF" "title\":\"2\""_ba << lenient << QString();
        QTest::addRow("byte order mark opening an ignored key") << "\"\xEF\xBB\xBF" "x\":{\"\xEF\xBB\xBF" "y\":1}"_ba << lenient << QString();
        // Written as an escape, the mark is ordinary text to both readers. Only its raw bytes at
        // the start of a text or key call for the reference.
        QTest::addRow("escaped byte order mark") << R"("subtitle":"\ufeff2")"_ba << same << QString();
        QTest::addRow("byte order mark inside a text") << "\"subtitle\":\"2\xEF\xBB\xBF\""_ba << same << QString();
        // The book object is itself one level, so 1023 arrays inside it make 1024 levels, the
        // deepest that is accepted. The next row has 1024 arrays, 1025 levels in all, and is
        // refused.
        QTest::addRow("nesting at Qt's limit")
            << R"("x":)" + QByteArray(1023, '[') + QByteArray(1023, ']') << same << QString();
        QTest::addRow("nesting past Qt's limit")
            << R"("x":)" + QByteArray(1024, '[') + QByteArray(1024, ']') << refused << QString();
        // Too small for a double, and refused rather than rounded to zero. The next row is the
        // opposite end: 1e400 lies beyond the largest double, about 1.8e308, and must not become
        // infinity.
        QTest::addRow("underflowing number") << R"("rating":1e-400)"_ba << refused << QString();
        QTest::addRow("overflowing number") << R"("rating":1e400)"_ba << refused << QString();
        // Members that fill nothing are still checked: a syntax error in one of them spoils the
        // whole document.
        QTest::addRow("broken literal in an ignored member") << R"("x":tru)"_ba << refused << QString();
        QTest::addRow("broken null") << R"("subtitle":nul)"_ba << refused << QString();
        QTest::addRow("unknown escape") << R"("x":"\q")"_ba << lenient << QString();
        QTest::addRow("unknown escape in a key") << R"("\q":1)"_ba << lenient << QString();
        QTest::addRow("short unicode escape") << R"("x":"\u12")"_ba << refused << QString();
        // These two bytes are an overlong form of a slash, which UTF-8 forbids.
        QTest::addRow("invalid UTF-8") << "\"x\":\"\xC0\xAF\""_ba << refused << QString();
        QTest::addRow("integer past 64 bits") << R"("rating_count":18446744073709551616)"_ba << refused << QString();
        QTest::addRow("number without fraction digits") << R"("rating":1.)"_ba << lenient << QString();
        QTest::addRow("number without integer digits") << R"("rating":.5)"_ba << lenient << QString();
        QTest::addRow("number past 64 bits") << R"("rating":100000000000000000000000)"_ba << lenient << QString();
        // The first half of a surrogate pair with no second half, which has no valid UTF-8 form.
        // The key repeats the title given before it, and the last one counts.
        QTest::addRow("lone surrogate") << R"("title":"\ud800")"_ba << lenient << QString();
        QTest::addRow("raw control character") << "\"title\":\"a\x01\""_ba << lenient << QString();
    }
    void fastReaderFollowsTheReference()
    {
        QFETCH(QByteArray, members);
        QFETCH(int, outcome);
        QFETCH(QString, coverUrl);
        const QByteArray json
            = R"({"book_id":"b","title":"t","author":"a","publisher":"p","pubdate":"d","isbn":"i",)" + members + "}";
        switch (Outcome(outcome)) {
        case Outcome::Same: {
            Book b;
            // bothRead already compares the whole record; the cover check after it guards against
            // both readers being wrong in the same way.
            QVERIFY(bothRead(kBook, json, KeyStyle::FromSnakeCase, &b));
            QCOMPARE(b.coverUrl.value_or(QString()), coverUrl);
            break;
        }
        case Outcome::BothRefuse:
            QVERIFY(bothRefuse(kBook, json, KeyStyle::FromSnakeCase));
            break;
        case Outcome::OnlyReference:
            // The fast reader has to give up rather than return something different, since a
            // caller can then turn to the reference.
            QVERIFY(!fastjson::tryReadBook(json, KeyStyle::FromSnakeCase));
            // Nothing looks at the result: the call is the check, because a refusal would throw
            // JsonReadError out of the test and fail it.
            readBook(parse(json), KeyStyle::FromSnakeCase);
            break;
        }
    }

    // The prefix and suffix go around the complete server book, so these rows test what surrounds
    // a document rather than its members.
    void documentEdges_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<int>("outcome");
        QTest::addRow("whitespace around") << " \n\t\r"_ba
                                           << " \n"_ba << int(Outcome::Same);
        QTest::addRow("trailing garbage") << QByteArray() << " x"_ba << int(Outcome::BothRefuse);
        QTest::addRow("second document") << QByteArray() << "{}"_ba << int(Outcome::BothRefuse);
        // Built with an explicit length so that the NUL is part of the data. Both readers must
        // treat it as garbage, not as the end of the text.
        QTest::addRow("trailing NUL") << QByteArray() << QByteArray(1, '\0') << int(Outcome::BothRefuse);
        QTest::addRow("cut short") << QByteArray() << "}"_ba << int(Outcome::BothRefuse);
        QTest::addRow("byte order mark") << "\xEF\xBB\xBF"_ba << QByteArray() << int(Outcome::OnlyReference);
    }
    void documentEdges()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, suffix);
        QFETCH(int, outcome);
        QByteArray json = prefix + kServerBook + suffix;
        // The suffix of the "cut short" row is a marker and is not appended: the book's own
        // closing brace is taken off instead, leaving an object that never ends.
        if (suffix == "}")
            json = prefix + kServerBook.chopped(1);
        switch (Outcome(outcome)) {
        case Outcome::Same:
            QVERIFY(bothRead(kBook, json, KeyStyle::FromSnakeCase));
            break;
        case Outcome::BothRefuse:
            QVERIFY(bothRefuse(kBook, json, KeyStyle::FromSnakeCase));
            break;
        case Outcome::OnlyReference:
            QVERIFY(!fastjson::tryReadBook(json, KeyStyle::FromSnakeCase));
            readBook(parse(json), KeyStyle::FromSnakeCase);
            break;
        }
    }

    void integersKeepAll64Bits_data()
    {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<qint64>("expected");
        // The first whole number that a double cannot hold. Passing through a double would turn it
        // into 9007199254740992, so integers must be read as integers.
        QTest::addRow("2^53 + 1") << "9007199254740993"_ba << qint64(9007199254740993LL);
        QTest::addRow("int64 max") << "9223372036854775807"_ba << std::numeric_limits<qint64>::max();
        // Its magnitude is one more than the largest int64, so reading the digits as a positive
        // int64 and then negating would overflow.
        QTest::addRow("int64 min") << "-9223372036854775808"_ba << std::numeric_limits<qint64>::min();
        // A fraction or exponent is fine as long as the value is whole: 3.0 gives 3 and 1e3 gives
        // 1000, whereas 1.5 is refused in rejectsBadMembers.
        QTest::addRow("integral double") << "3.0"_ba << qint64(3);
        QTest::addRow("exponent") << "1e3"_ba << qint64(1000);
    }
    void integersKeepAll64Bits()
    {
        QFETCH(QByteArray, literal);
        QFETCH(qint64, expected);
        const QByteArray json
            = R"({"total":)" + literal + R"(,"in_library":0,"out":0,"unknown":0,"nobook":0,"error":0})";
        JobStats stats;
        QVERIFY(bothRead(kJobStats, json, KeyStyle::FromSnakeCase, &stats));
        QCOMPARE(stats.total, expected);
    }

    void jobStatsNeedsEveryCount()
    {
        // Only the error count is missing. It must fail the read instead of quietly counting as
        // zero.
        const QByteArray json = R"({"total":1,"in_library":0,"out":0,"unknown":0,"nobook":0})"_ba;
        QVERIFY(bothRefuse(kJobStats, json, KeyStyle::FromSnakeCase));
    }

    // A library's place members are optional; present, they keep the strict rules.
    void libraryPlaces()
    {
        // Shows the minimum: code and name are enough for a library.
        const QByteArray bare = R"({"code":"SZL","name":"深圳图书馆"})";
        Library plain;
        QVERIFY(bothRead(kLibrary, bare, KeyStyle::FromSnakeCase, &plain));
        QVERIFY(!plain.region && !plain.location && !plain.openingHours && !plain.timeZone && !plain.address);
        // With neither a region nor a flat district the name is empty, so callers need no check of
        // their own.
        QCOMPARE(plain.districtName(), QString());

        const QByteArray full = R"({"code":"SZL","name":"深圳图书馆","city":"深圳","district":"福田区",)"
                                R"("address":"福中一路2001号","region":{"province":"广东省","city":"深圳",)"
                                R"("district":"福田区","code":"440304"},"location":{"lat":22.5476,"lon":114.0537},)"
                                R"("opening_hours":"Tu-Su 09:00-21:00; Mo off","phone":"0755","website":"https:\/\/w",)"
                                R"("time_zone":"Asia/Shanghai","future_member":{"x":1}})";
        // The text also carries future_member, which no field takes: unknown keys are passed over,
        // so a newer server does not break the reading.
        Library l;
        QVERIFY(bothRead(kLibrary, full, KeyStyle::FromSnakeCase, &l));
        QCOMPARE(l.address, u"福中一路2001号"_s);
        QCOMPARE(l.region->province, u"广东省"_s);
        QCOMPARE(l.region->code, u"440304"_s);
        QCOMPARE(l.location->lat, 22.5476);
        QCOMPARE(l.location->lon, 114.0537);
        QCOMPARE(l.openingHours, u"Tu-Su 09:00-21:00; Mo off"_s);
        QCOMPARE(l.timeZone, u"Asia/Shanghai"_s);
        QCOMPARE(l.website, u"https://w"_s);
        QCOMPARE(l.districtName(), u"福田区"_s);

        // An older answer's flat district still names it; a region without one leaves it empty.
        Library flat;
        QVERIFY(bothRead(kLibrary, R"({"code":"a","name":"甲","district":"南山区"})", KeyStyle::FromSnakeCase, &flat));
        QCOMPARE(flat.districtName(), u"南山区"_s);
        Library partial;
        // A null location reads as absent, and a region may carry just some of its members. The
        // city name can only come from the region here, as there is no flat city.
        QVERIFY(bothRead(kLibrary, R"({"code":"a","name":"甲","region":{"city":"深圳"},"location":null})",
                         KeyStyle::FromSnakeCase, &partial));
        QCOMPARE(partial.cityName(), u"深圳"_s);
        QVERIFY(!partial.region->district && !partial.location);

        // Each of these breaks a member that could have been left out. Once location is there it
        // needs both coordinates as numbers, region must be an object with text members, and
        // opening hours must be text.
        for (const QByteArray &bad : {R"({"code":"a","name":"甲","location":{"lat":22.5}})"_ba,
                                     R"({"code":"a","name":"甲","location":{"lat":"22.5","lon":114}})"_ba,
                                     R"({"code":"a","name":"甲","region":"福田区"})"_ba,
                                     R"({"code":"a","name":"甲","region":{"code":440304}})"_ba,
                                     R"({"code":"a","name":"甲","opening_hours":7})"_ba})
            QVERIFY2(bothRefuse(kLibrary, bad, KeyStyle::FromSnakeCase), bad.constData());
    }

    // Keeps apart two answers that look alike: no holdings key means that the copies were not
    // listed, an empty array means that the list has none.
    void holdingsMissingIsAbsentEmptyIsEmpty()
    {
        const QByteArray base = R"("code":"c","name":"n","status":"ok","copies_total":2,"copies_available":1)"_ba;
        LibraryResult missing;
        QVERIFY(bothRead(kLibraryResult, "{" + base + "}", KeyStyle::FromSnakeCase, &missing));
        QVERIFY(!missing.holdings);
        LibraryResult empty;
        QVERIFY(bothRead(kLibraryResult, "{" + base + R"(,"holdings":[]})", KeyStyle::FromSnakeCase, &empty));
        QVERIFY(empty.holdings && empty.holdings->isEmpty());

        // The first copy is fine and the second has a text where a boolean belongs. One bad copy
        // refuses the whole result; it is not dropped from the list.
        const QByteArray bad = "{" + base + R"(,"holdings":[{"callno":"I247"},{"available":"yes"}]})";
        QVERIFY(bothRefuse(kLibraryResult, bad, KeyStyle::FromSnakeCase));

        // A copy's branch is optional: absent stays absent, a text is read, anything else refused.
        LibraryResult branches;
        // The second copy is an empty object, which is accepted because no member of a copy is
        // required.
        QVERIFY(bothRead(kLibraryResult, "{" + base + R"(,"holdings":[{"branch":"东湖分馆","location":"借阅室"},{}]})",
                         KeyStyle::FromSnakeCase, &branches));
        QCOMPARE(branches.holdings->at(0).branch, std::optional(u"东湖分馆"_s));
        QVERIFY(!branches.holdings->at(1).branch);
        QVERIFY(bothRefuse(kLibraryResult, "{" + base + R"(,"holdings":[{"branch":3}]})", KeyStyle::FromSnakeCase));
    }

    void jobStatusReadsNestedRecords()
    {
        // The nested book has snake_case keys such as book_id, so the key style must reach the
        // records inside the job as well as the job itself.
        const QByteArray json = R"({"id":"J","status":"done","total":1,"done":1,"book":)" + kServerBook
            + R"(,"results":[{"code":"c","name":"n","status":"nobook","copies_total":0,"copies_available":0}]})";
        JobStatus job;
        QVERIFY(bothRead(kJobStatus, json, KeyStyle::FromSnakeCase, &job));
        QCOMPARE(job.results.size(), 1);
        QCOMPARE(job.book->title, u"活着"_s);
        // The stats object as a whole may be absent, although its counts are all required once it
        // is there.
        QVERIFY(!job.stats);
    }

    // The answer's words, read as the record arrives, give one outcome; the wire stays as it was.
    void holdingsOutcome_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("explained");
        // addRow takes a printf-style format, so the name is passed as an argument to "%s" and may
        // hold a percent sign. Explained defaults to false, which leaves only the rows with a
        // known failure word to say true.
        const auto row = [](const char *name, const char *members, HoldingsOutcome outcome, bool explained = false) {
            QTest::addRow("%s", name) << QByteArray(members) << int(outcome) << explained;
        };
        row("a copy in", R"("status":"ok","available":true)", HoldingsOutcome::Available);
        row("every copy out", R"("status":"ok","available":false)", HoldingsOutcome::HeldNoneAvailable);
        // The result has no flag of its own, but one copy is known to be out, and that is enough
        // to say that none is available.
        row("held, a copy's state known", R"("status":"ok","holdings":[{"available":false}])",
            HoldingsOutcome::HeldNoneAvailable);
        // The copy has only the library's wording and no available flag. Wording is not
        // interpreted, so the state stays unknown.
        row("held, nothing known", R"("status":"ok","holdings":[{"status":"剔旧"}])",
            HoldingsOutcome::HeldStateUnknown);
        row("held, no copies listed", R"("status":"ok")", HoldingsOutcome::HeldStateUnknown);
        row("not held", R"("status":"nobook","available":false)", HoldingsOutcome::NotHeld);
        // The status word is what explains a failure: "error" does so without any text, while
        // "pending" below fails unexplained.
        row("failed", R"("status":"error")", HoldingsOutcome::Failed, true);
        row("failed with a text", R"("status":"timeout","error":"馆方接口超时")", HoldingsOutcome::Failed, true);
        row("unknown word", R"("status":"pending","available":true)", HoldingsOutcome::Failed);
        row("words are case-sensitive", R"("status":"OK","available":true)", HoldingsOutcome::Failed);
    }
    void holdingsOutcome()
    {
        QFETCH(QByteArray, members);
        QFETCH(int, outcome);
        QFETCH(bool, explained);
        // Every row has copies_available at 1, yet the row with available false expects
        // HeldNoneAvailable: the outcome follows the flag and not the count.
        const QByteArray json = R"({"code":"c","name":"n","copies_total":2,"copies_available":1,)" + members + "}";
        LibraryResult read;
        QVERIFY(bothRead(kLibraryResult, json, KeyStyle::FromSnakeCase, &read));
        QCOMPARE(int(read.outcome()), outcome);
        QCOMPARE(read.failureExplained(), explained);
    }

    void statusText_data()
    {
        // An invalid QVariant stands for an absent member, which a plain bool or QString column
        // could not express. The test sets only the members whose variant is valid.
        QTest::addColumn<QVariant>("available");
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("expected");
        QTest::addRow("available") << QVariant(true) << QVariant(u"外借"_s) << u"在馆"_s;
        // A known flag overrides the wording: the text says on the shelf, but available is false,
        // so the copy shows as on loan.
        QTest::addRow("on loan whatever the wording") << QVariant(false) << QVariant(u"在架"_s) << u"借出"_s;
        QTest::addRow("library wording") << QVariant() << QVariant(u"馆内阅览"_s) << u"馆内阅览"_s;
        // Wording that is present but empty gets the same dash as none at all, so the text shown
        // is never blank.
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
        // Makes both numbers absent, so that the checks below can tell a key left out from one
        // written as null or zero.
        b.rating.reset();
        b.ratingCount.reset();
        const QJsonObject written = writeBook(b);
        QVERIFY(!written.contains("rating"_L1));
        QVERIFY(!written.contains("ratingCount"_L1));
        QVERIFY(!written.contains("subtitle"_L1)); // absent is left out, never null
        QCOMPARE(written.value("coverUrl"_L1).toString(), u"https://x/c.jpg"_s);

        b.subtitle = QString(); // present but empty survives as present
        // 2^53 + 1 again, now on the way out: a writer that stored it as a double would bring back
        // 9007199254740992.
        b.ratingCount = 9007199254740993LL;
        const QByteArray written2 = writeBooks({b, b});
        const QList<Book> back = readBooks(written2);
        // The extra parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QCOMPARE(back, (QList<Book>{b, b}));
        // What the writer produces goes through both list readers too, so persisted books are
        // covered as well as server answers.
        QVERIFY(same_records::same(fastjson::tryReadBooks(written2), std::optional(readBooksReference(written2))));
        QVERIFY(back.first().subtitle.has_value());
        QCOMPARE(*back.first().ratingCount, 9007199254740993LL);
    }

    // Keys are matched by where they stood in the object before: other keys at those places,
    // other orders and escaped spellings must still land in their own members.
    void keysInAnotherOrderEachTime()
    {
        const QByteArray bytes = R"([{"bookId":"1","title":"t1","author":"a1","publisher":"p","pubdate":"d","isbn":"i"},)"
                                 R"({"title":"t2","bookId":"2","isbn":"i2","author":"a2","pubdate":"d","publisher":"p"},)"
                                 R"({"bookId":"3","title":"t3","extra":"e","author":"a3","publisher":"p","pubdate":"d","isbn":"i"},)"
                                 R"({"b\u006fokId":"4","titl\u0065":"t4","author":"a4","publisher":"p","pubdate":"d","isbn":"i"}])"_ba;
        const std::optional<QList<Book>> fast = fastjson::tryReadBooks(bytes);
        QVERIFY(fast);
        QVERIFY(same_records::same(fast, std::optional(readBooksReference(bytes))));
        QCOMPARE(fast->size(), 4);
        for (int i = 0; i < 4; ++i) {
            // Each value carries its book's number and its own letter, so a value that lands in
            // the wrong member or the wrong book shows up here.
            QCOMPARE(fast->at(i).bookId, QString::number(i + 1));
            QCOMPARE(fast->at(i).title, u"t"_s + QString::number(i + 1));
            QCOMPARE(fast->at(i).author, u"a"_s + QString::number(i + 1));
        }
        // In the second book isbn stands third, where the first book has author, so this catches a
        // match made by place alone.
        QCOMPARE(fast->at(1).isbn, u"i2"_s);
    }

    void readBooksRejectsCorruptData_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("not JSON") << "\x01\x02garbage"_ba;
        QTest::addRow("object instead of array") << R"({"bookId":"x"})"_ba;
        // The first book reads well and the second has a number for bookId. The whole list must
        // fail; returning just the good book would lose data unnoticed.
        QTest::addRow("one bad element") << "[" + writeBookBytes() + R"(,{"bookId":1}])";
    }
    void readBooksRejectsCorruptData()
    {
        QFETCH(QByteArray, bytes);
        // Corrupt bytes must raise an error and not come back as an empty list, which a caller
        // could not tell from having no books.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, readBooks(bytes));
        QVERIFY(!fastjson::tryReadBooks(bytes));
    }

    void equalityTakesEveryMember()
    {
        Book a = readBook(parse(kServerBook), KeyStyle::FromSnakeCase);
        Book b = a;
        QCOMPARE(qHash(a), qHash(b));
        b.intro = u"不同"_s;
        QVERIFY(a != b);
        // The two books differ only in intro, so the identity does not depend on it: the same book
        // with new details keeps its id but is not equal.
        QCOMPARE(a.id(), b.id());
        b = a;
        b.subtitle = QString(); // absent never equals present, even empty
        QVERIFY(a != b);
        // Unequal records may share a hash in general, but this pair must not: the hash has to
        // take in whether subtitle is present, not only its text.
        QVERIFY(qHash(a) != qHash(b));
    }

private:
    // Gives one book as the writer stores it, with only bookId filled in, to serve as the good
    // element of a list whose other element is bad.
    static QByteArray writeBookBytes()
    {
        Book b;
        b.bookId = u"x"_s;
        return QJsonDocument(writeBook(b)).toJson(QJsonDocument::Compact);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"

/*
 * Checks the text rules (trimming, counting, comparing, ordering, version order) and the
 * notification built from a finished library query, by comparing results with fixed expected
 * values. A slot whose name ends in _data fills a table, and Qt Test then runs the slot of the
 * same name without that suffix once per row, with QFETCH reading the columns by name. The slots
 * share no state, so they can run alone or in any order. A new case for a table-driven slot needs
 * only a new row, with its values in column order and of exactly the column types.
 */
#include "model/query_notification.h"
#include "model/text_rules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace TextRules;

class TextRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trimming_data()
    {
        // The two expected columns exist because the two trims differ: the one for suggestions
        // also strips line breaks, while the one for search strips spaces and tabs and leaves line
        // breaks in place.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("forSuggestions");
        QTest::addColumn<QString>("forSearch");

        QTest::addRow("spaces around") << u"  活着 "_s << u"活着"_s << u"活着"_s;
        QTest::addRow("tab") << u"\t活着\t"_s << u"活着"_s << u"活着"_s;
        QTest::addRow("trailing line feed") << u"活着\n"_s << u"活着"_s << u"活着\n"_s;
        QTest::addRow("carriage return and feed") << u"\r\n活着"_s << u"活着"_s << u"\r\n活着"_s;
        QTest::addRow("vertical tab and form feed") << u"\v\f活着"_s << u"活着"_s << u"\v\f活着"_s;
        QTest::addRow("next line U+0085") << u"活着\u0085"_s << u"活着"_s << u"活着\u0085"_s;
        QTest::addRow("line separator U+2028") << u"\u2028活着"_s << u"活着"_s << u"\u2028活着"_s;
        QTest::addRow("paragraph separator U+2029") << u"活着\u2029"_s << u"活着"_s << u"活着\u2029"_s;
        QTest::addRow("ideographic space U+3000") << u"\u3000活着\u3000"_s << u"活着"_s << u"活着"_s;
        QTest::addRow("no-break space U+00A0") << u"\u00a0活着"_s << u"活着"_s << u"活着"_s;
        // The search trim takes off the last space, then meets the line feed and stops, so the
        // feed stays. The suggestion trim removes both.
        QTest::addRow("space after a line break stays inside") << u"活着\n "_s << u"活着"_s << u"活着\n"_s;
        QTest::addRow("inner spaces kept") << u" 百年 孤独 "_s << u"百年 孤独"_s << u"百年 孤独"_s;
        QTest::addRow("only spaces") << u"   "_s << QString() << QString();
        // U+200B is a format character in Unicode, not a space, so both trims must leave it.
        QTest::addRow("zero-width space is not white space") << u"\u200b活着"_s << u"\u200b活着"_s << u"\u200b活着"_s;
        QTest::addRow("astral character kept") << u" 𠀀 "_s << u"𠀀"_s << u"𠀀"_s;
    }

    void trimming()
    {
        QFETCH(QString, text);
        QFETCH(QString, forSuggestions);
        QFETCH(QString, forSearch);
        QCOMPARE(trimForSuggestions(text), forSuggestions);
        QCOMPARE(trimForSearch(text), forSearch);
    }

    void characters_data()
    {
        QTest::addColumn<QString>("text");
        // A character here is what a reader sees as one, not a UTF-16 unit. The counts are wrapped
        // in qsizetype because a plain int would not match the column type.
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("firstTwo");
        QTest::addRow("empty") << QString() << qsizetype(0) << QString();
        QTest::addRow("one Chinese character") << u"活"_s << qsizetype(1) << u"活"_s;
        QTest::addRow("two Chinese characters") << u"活着"_s << qsizetype(2) << u"活着"_s;
        QTest::addRow("astral character is one") << u"𠀀"_s << qsizetype(1) << u"𠀀"_s;
        QTest::addRow("combining accent is one") << u"e\u0301"_s << qsizetype(1) << u"e\u0301"_s;
        // The flag is two regional indicators, four UTF-16 units in all, yet counts as one.
        QTest::addRow("flag is one") << u"🇨🇳"_s << qsizetype(1) << u"🇨🇳"_s;
        // Three emoji of two units each and two joiners make 8 units but one character; the x is
        // the second. Asking for the first two therefore returns the whole text, where cutting by
        // units would split the family.
        QTest::addRow("family emoji is one") << u"\U0001F468\u200D\U0001F469\u200D\U0001F467x"_s << qsizetype(2)
                                             << u"\U0001F468\u200D\U0001F469\u200D\U0001F467x"_s;
        // CR LF counts as a single character, so the first two characters of this text are three
        // units long: CR, LF and a.
        QTest::addRow("CR LF is one") << u"\r\nab"_s << qsizetype(3) << u"\r\na"_s;
    }

    void characters()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QFETCH(QString, firstTwo);
        QCOMPARE(characterCount(text), count);
        // Asking for two characters from a shorter text returns all of it, as the one-character
        // and empty rows show.
        QCOMPARE(firstCharacters(text, 2), firstTwo);
    }

    void canonicalEquivalence()
    {
        const QString composed = u"caf\u00e9"_s;
        const QString decomposed = u"cafe\u0301"_s;
        // Makes sure the two spellings really differ unit by unit; if they did not, the checks
        // below would prove nothing.
        QVERIFY(composed != decomposed);
        QVERIFY(sameText(composed, decomposed));
        QVERIFY(!sameText(u"cafe"_s, decomposed));
        QCOMPARE(compareCodePoints(composed, decomposed), 0);
        // A prefix has to end on a character boundary, but its spelling may differ: the composed
        // first letter matches e followed by U+0301.
        QVERIFY(hasTextPrefix(u"\u00e9t\u00e9"_s, u"e\u0301"_s));
        QVERIFY(!hasTextPrefix(u"\u00e9t\u00e9"_s, u"e"_s)); // é does not begin with e
        QVERIFY(hasTextPrefix(u"2019年3月"_s, u"2019"_s));
        QVERIFY(!hasTextPrefix(u"201"_s, u"2019"_s));
        // The two spellings count as duplicates, and the first one met is kept in its place: four
        // entries become two. QStringList compares by units, so this also proves that the composed
        // spelling is the survivor.
        QCOMPARE(withoutDuplicates({composed, u"A"_s, decomposed, u"A"_s}), QStringList({composed, u"A"_s}));
    }

    void codePointOrder_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        QTest::addRow("ASCII") << u"A"_s << u"B"_s;
        QTest::addRow("prefix first") << u"中"_s << u"中华"_s;
        // In UTF-16 U+20000 starts with 0xD840, below U+FF21; by code point it is above.
        QTest::addRow("astral above BMP") << u"Ａ"_s << u"𠀀"_s;
        // U+1F600 starts with the unit 0xD83D, below 0xFFFD, so a comparison by units would give
        // the opposite order.
        QTest::addRow("astral above U+FFFD") << u"\ufffd"_s << u"😀"_s;
        // Z is U+005A and a is U+0061; a dictionary-style locale order would put a first.
        QTest::addRow("not by locale") << u"Z"_s << u"a"_s;
    }

    void codePointOrder()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        QVERIFY(compareCodePoints(lower, higher) < 0);
        // Only the sign of the result counts, and swapping the arguments must flip it.
        QVERIFY(compareCodePoints(higher, lower) > 0);
    }

    void numericText_data()
    {
        QTest::addColumn<QString>("text");
        // True when the text is not empty and consists of number characters alone, in whatever
        // script: decimal digits, letter-like numerals or other numbers.
        QTest::addColumn<bool>("numeric");
        QTest::addRow("ASCII year") << u"2019"_s << true;
        QTest::addRow("fullwidth digits") << u"２０１９"_s << true;
        QTest::addRow("Arabic-Indic digits") << u"٢٠١٩"_s << true;
        QTest::addRow("Roman numeral (Nl)") << u"Ⅻ"_s << true;
        QTest::addRow("circled digit (No)") << u"①"_s << true;
        QTest::addRow("ideographic zero (Nl)") << u"〇"_s << true;
        // Each of these digits is a surrogate pair, so a test on single UTF-16 units would find no
        // digit here.
        QTest::addRow("mathematical digit (astral Nd)") << u"𝟚𝟘"_s << true;
        QTest::addRow("hyphen inside") << u"2019-"_s << false;
        QTest::addRow("Chinese year sign") << u"2019年"_s << false;
        QTest::addRow("unknown") << u"未知"_s << false;
        // Needs its own row because a plain check that no character fails would accept an empty
        // text.
        QTest::addRow("empty") << QString() << false;
    }

    void numericText()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(isNumericText(text), numeric);
    }

    void recentQueryCase()
    {
        QVERIFY(sameTextIgnoringCase(u"Abc"_s, u"abc"_s));
        // Case and spelling differ together: the right side is lower case and writes its accent as
        // a separate U+0308.
        QVERIFY(sameTextIgnoringCase(u"ÄBC"_s, u"a\u0308bc"_s));
        QVERIFY(!sameTextIgnoringCase(u"abc"_s, u"abd"_s));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("running");
        // The expected sign of comparing server with running: 1 when the server's version is
        // higher, 0 when equal, -1 when lower.
        QTest::addColumn<int>("order");
        // Parts are compared as numbers, 10 against 9; as plain text, 1.10 would come before 1.9.
        QTest::addRow("10 above 9") << u"1.10.0"_s << u"1.9.3"_s << 1;
        QTest::addRow("equal") << u"1.2.0"_s << u"1.2.0"_s << 0;
        QTest::addRow("older") << u"1.1.9"_s << u"1.2.0"_s << -1;
        // An extra part makes a version higher even when it is zero, so 1.0.0 and 1.0 are not
        // equal.
        QTest::addRow("longer orders after") << u"1.0.0"_s << u"1.0"_s << 1;
        QTest::addRow("shorter orders first") << u"2.1"_s << u"2.1.0"_s << -1;
        QTest::addRow("major") << u"3.0.0"_s << u"2.99.99"_s << 1;
        QTest::addRow("leading zeros equal") << u"2.01.0"_s << u"2.1.0"_s << 0;
        // The numbers differ in the last digit only. They overflow a 64-bit integer, and a double
        // would round both to the same value.
        QTest::addRow("numbers beyond 64 bits")
            << u"1.99999999999999999999999"_s << u"1.99999999999999999999998"_s << 1;
        QTest::addRow("letters by code point") << u"2.1.0b"_s << u"2.1.0a"_s << 1;
        QTest::addRow("digit against letter") << u"2.1.0"_s << u"2.1.x"_s << -1;
    }

    void versions()
    {
        QFETCH(QString, server);
        QFETCH(QString, running);
        QFETCH(int, order);
        const int c = compareVersions(server, running);
        // Reduces any result to -1, 0 or 1, since only its sign matters: 7 gives 1 - 0 = 1, and -3
        // gives 0 - 1 = -1.
        QCOMPARE((c > 0) - (c < 0), order);
        const int reverse = compareVersions(running, server);
        QCOMPARE((reverse > 0) - (reverse < 0), -order);
    }

    void notificationContent_data()
    {
        QTest::addColumn<QList<LibraryResult>>("results");
        QTest::addColumn<QString>("selectedTitle"); // empty: no book open
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // No body and an empty body are different outcomes, hence the optional.
        QTest::addColumn<std::optional<QString>>("body");

        // Builds a list with one result under a fixed library name, so that a row states only what
        // varies. Leaving out the last argument means no error text at all, which is not the same
        // as an empty one.
        const auto result = [](QString status, std::optional<bool> available, qint64 total, qint64 free,
                               std::optional<QString> error = {}) {
            LibraryResult r;
            r.code = u"SZ"_s;
            r.name = u"某某图书馆"_s;
            r.status = status;
            r.available = available;
            r.copiesTotal = total;
            r.copiesAvailable = free;
            r.error = error;
            return QList<LibraryResult>{r};
        };
        QTest::addRow("no results") << QList<LibraryResult>() << u"活着"_s << u"活着"_s
                                    << u"查询已结束，但没有返回结果"_s << std::optional<QString>();
        QTest::addRow("ok, available") << result(u"ok"_s, true, 5, 2) << u"活着"_s << u"活着"_s
                                       << u"某某图书馆有可借馆藏"_s << std::optional<QString>(u"可借 2 / 共 5 册"_s);
        QTest::addRow("ok, not available") << result(u"ok"_s, false, 3, 0) << u"活着"_s << u"活着"_s
                                           << u"某某图书馆暂无可借馆藏"_s << std::optional<QString>(u"馆藏共 3 册"_s);
        // An absent availability reads like false. The count 12345 must appear without a thousands
        // separator.
        QTest::addRow("ok, availability absent")
            << result(u"ok"_s, std::nullopt, 12345, 0) << u"活着"_s << u"活着"_s << u"某某图书馆暂无可借馆藏"_s
            << std::optional<QString>(u"馆藏共 12345 册"_s);
        QTest::addRow("nobook") << result(u"nobook"_s, std::nullopt, 0, 0) << u"活着"_s << u"活着"_s
                                << u"某某图书馆未找到这本书"_s << std::optional<QString>();
        QTest::addRow("error with text") << result(u"error"_s, std::nullopt, 0, 0, u"馆方系统维护"_s) << u"活着"_s
                                         << u"活着"_s << u"某某图书馆查询失败"_s
                                         << std::optional<QString>(u"馆方系统维护"_s);
        // An error text that is present but empty is passed on as an empty body; the general retry
        // advice is only for an absent text.
        QTest::addRow("error with empty text")
            << result(u"error"_s, std::nullopt, 0, 0, QString()) << u"活着"_s << u"活着"_s << u"某某图书馆查询失败"_s
            << std::optional<QString>(QString());
        // A status other than ok or nobook counts as a failure, even though this result says a
        // copy is available.
        QTest::addRow("other status, no error") << result(u"timeout"_s, true, 1, 1) << u"活着"_s << u"活着"_s
                                                << u"某某图书馆查询失败"_s << std::optional<QString>(u"请稍后重试"_s);
        QTest::addRow("no open book") << result(u"nobook"_s, std::nullopt, 0, 0) << QString() << u"馆藏查询完成"_s
                                      << u"某某图书馆未找到这本书"_s << std::optional<QString>();
    }

    void notificationContent()
    {
        QFETCH(QList<LibraryResult>, results);
        QFETCH(QString, selectedTitle);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(std::optional<QString>, body);

        JobStatus job;
        job.id = u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s;
        job.status = u"done"_s;
        job.results = results;
        std::optional<Book> selected;
        // The table marks "no book open" by an empty title, so the optional stays unset for it.
        if (!selectedTitle.isEmpty()) {
            selected = Book();
            selected->title = selectedTitle;
        }
        const Notification n = queryNotification(job, selected);
        QCOMPARE(n.identifier, u"library-query-0F8FAD5B-D9CB-469F-A165-70867728950E"_s);
        QCOMPARE(n.title, title);
        QCOMPARE(n.subtitle, subtitle);
        // Comparing the optionals also checks whether a body exists, not just its text.
        QCOMPARE(n.body, body);
    }

    // Passes a book that is present but has no title, which the table above cannot express because
    // it turns an empty title into no book. Both cases must give the same general title.
    void notificationTitleFallsBackForAnUntitledBook()
    {
        JobStatus job;
        job.id = u"X"_s;
        QCOMPARE(queryNotification(job, Book()).title, u"馆藏查询完成"_s);
    }
};

// These tests need no window system, so a core application is enough. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TextRulesTest)
#include "tst_text_rules.moc"

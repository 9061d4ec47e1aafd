// Chinese search and suggestions of lendwise-server against the sample catalogue.

#include "server_process.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs a real server process on the imported sample catalogue and checks over HTTP which titles
// and editions come back, and in what order. One server and one client serve the whole run, so the
// import and start in initTestCase must succeed before anything else can work. Lookups made by one
// test still count in the next; the ranking tests therefore read the current order first, or write
// lookups for titles of their own, instead of assuming a fresh state.
class TestServiceSearch : public QObject
{
    Q_OBJECT

    ServerProcess m_server;
    // Built only after the server has started, hence a pointer. Declared after m_server, so it is
    // destroyed before the server it talks to.
    std::unique_ptr<Client> m_client;

    // A status other than 200 becomes a single entry such as "HTTP 500", so a failed request shows
    // up in the test's message and can't pass for an empty list.
    QStringList suggestions(const QString &q)
    {
        // Percent-encoding turns the UTF-8 bytes into plain ASCII (活 becomes %E6%B4%BB), so the
        // Latin-1 conversion loses nothing.
        const Reply r = m_client->get(u"/api/book_suggestions?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(q)));
        if (r.status != 200)
            return {u"HTTP "_s + QString::number(r.status)};
        QStringList out;
        for (const QJsonValue &v : r.json().value(u"suggestions"_s).toArray())
            out.append(v.toString());
        return out;
    }

    QJsonArray search(const QString &title)
    {
        const Reply r = m_client->post(u"/api/search_book"_s, QJsonDocument(QJsonObject{{u"title"_s, title}}).toJson());
        return r.status == 200 ? r.json().value(u"books"_s).toArray() : QJsonArray();
    }

    // Keeps one entry per edition, so a title with several editions appears several times.
    static QStringList titles(const QJsonArray &books)
    {
        QStringList out;
        for (const QJsonValue &b : books)
            out.append(b.toObject().value(u"title"_s).toString());
        return out;
    }

    // Opens the book page by ISBN with an empty title, which is the request that counts as a
    // lookup. QCOMPARE returns from this helper only: on failure the test is marked failed, but
    // its remaining lines still run.
    void lookUp(const QString &isbn)
    {
        const QJsonObject body{
            {u"isbn"_s, isbn}, {u"title"_s, QString()}, {u"code"_s, u"SZL"_s}, {u"client"_s, u"macos-app"_s}};
        QCOMPARE(m_client->post(u"/api/book_page"_s, QJsonDocument(body).toJson()).status, 200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const auto imported = m_server.import(ServerProcess::samplePath(), {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_client = std::make_unique<Client>(m_server);
    }

    // Each row: what the reader types, and a title that must come back, for the
    // suggestions and for the search.
    void findsTitle_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        QTest::addRow("whole title") << u"活着"_s << u"活着"_s;
        QTest::addRow("traditional characters") << u"活著"_s << u"活着"_s;
        QTest::addRow("pinyin initials") << u"hz"_s << u"活着"_s;
        QTest::addRow("pinyin initials, upper case") << u"HZ"_s << u"活着"_s;
        QTest::addRow("full pinyin") << u"huozhe"_s << u"活着"_s;
        QTest::addRow("full pinyin with space") << u"huo zhe"_s << u"活着"_s;
        // 长安的荔枝 read with chang gives the initials c-a-d-l-z; "ca" is only their beginning, so a
        // partial run of initials must be enough.
        QTest::addRow("initials of a second reading (长 chang)") << u"ca"_s << u"长安的荔枝"_s;
        QTest::addRow("initials of the first reading (长 zhang)") << u"zadlz"_s << u"长安的荔枝"_s;
        QTest::addRow("one character") << u"活"_s << u"活着"_s;
        QTest::addRow("two characters inside a title") << u"荔枝"_s << u"长安的荔枝"_s;
        QTest::addRow("three characters inside a title") << u"的荔枝"_s << u"长安的荔枝"_s;
        QTest::addRow("traditional, long") << u"長安的荔枝"_s << u"长安的荔枝"_s;
        // These digits are different code points from ASCII 1984, so the row passes only if both
        // forms are folded together.
        QTest::addRow("full-width digits") << u"１９８４"_s << u"1984"_s;
        QTest::addRow("latin letters in a title") << u"x的献身"_s << u"嫌疑人X的献身"_s;
    }
    void findsTitle()
    {
        QFETCH(QString, query);
        QFETCH(QString, title);
        const QStringList suggested = suggestions(query);
        QVERIFY2(suggested.contains(title), qPrintable(suggested.join(u", "_s)));
        QVERIFY(suggested.size() <= 10);
        // A set drops repeats, so equal sizes mean that no title is suggested twice, even one with
        // several editions such as 活着.
        QCOMPARE(QSet<QString>(suggested.begin(), suggested.end()).size(), suggested.size());
        const QStringList found = titles(search(query));
        QVERIFY2(found.contains(title), qPrintable(found.join(u", "_s)));
    }

    void isbnFindsOneEdition_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("isbn");
        QTest::addRow("ISBN-13 with hyphens") << u"978-7-5063-6543-7"_s << u"9787506365437"_s;
        QTest::addRow("ISBN-13 plain") << u"9787506365437"_s << u"9787506365437"_s;
        QTest::addRow("ISBN-13 with spaces") << u"978 7 5063 6543 7"_s << u"9787506365437"_s;
        // The ISBN-10 check digit can't be carried over: 978 goes in front of 750636543 and the
        // new check digit is 7, giving 9787506365437.
        QTest::addRow("ISBN-10 with hyphens") << u"7-5063-6543-X"_s << u"9787506365437"_s;
        QTest::addRow("ISBN-10, lower-case x") << u"750636543x"_s << u"9787506365437"_s;
        QTest::addRow("another edition of the same title") << u"978-7-5302-1678-1"_s << u"9787530216781"_s;
    }
    void isbnFindsOneEdition()
    {
        QFETCH(QString, query);
        QFETCH(QString, isbn);
        const QJsonArray books = search(query);
        // Comes before books[0] is read, so an empty result fails here instead of indexing past
        // the end.
        QCOMPARE(books.size(), 1);
        QCOMPARE(books[0].toObject().value(u"isbn"_s).toString(), isbn);
    }

    // The weighted sum of 978750636543 is 113, so the check digit must be 7. With 8 the query must
    // not fall back to the edition sharing the first twelve digits.
    void wrongCheckDigitFindsNothing() { QCOMPARE(search(u"978-7-5063-6543-8"_s).size(), 0); }

    void searchListsEveryEditionOfATitle()
    {
        const QJsonArray books = search(u"活着"_s);
        QSet<QString> publishers;
        for (const QJsonValue &b : books) {
            if (b.toObject().value(u"title"_s).toString() == u"活着")
                publishers.insert(b.toObject().value(u"publisher"_s).toString());
        }
        // Compared as sets: order and repeats don't matter, but a missing or additional publisher
        // fails.
        QCOMPARE(publishers, (QSet<QString>{u"作家出版社"_s, u"北京十月文艺出版社"_s, u"南海出版公司"_s}));
    }

    void suggestionsRankExactThenPrefixThenSubstringThenPinyin()
    {
        // 三体 is exact; 三体Ⅱ…, 三体Ⅲ…, 三体（典藏版） begin with it; nothing merely contains it.
        const QStringList s = suggestions(u"三体"_s);
        // Guards the reads of s[1] to s[3] below.
        QVERIFY(s.size() >= 4);
        QCOMPARE(s.first(), u"三体"_s);
        for (int i = 1; i < 4; ++i)
            QVERIFY2(s[i].startsWith(u"三体"_s), qPrintable(s.join(u", "_s)));

        // A one-character query goes through the plain scan and keeps the same order.
        const QStringList one = suggestions(u"城"_s);
        const qsizetype prefix = one.indexOf(u"城南旧事"_s);
        const qsizetype inner = one.indexOf(u"围城"_s);
        // indexOf gives -1 for an absent title, which would count as ahead of everything, so both
        // positions are checked before they are compared.
        QVERIFY2(prefix >= 0 && inner >= 0 && prefix < inner, qPrintable(one.join(u", "_s)));
    }

    void lookupsRaisePopularityButKeystrokesDoNot()
    {
        // Two prefix matches of equal rank: 三体Ⅱ：黑暗森林 and 三体Ⅲ：死神永生.
        auto order = [this] {
            const QStringList s = suggestions(u"三体"_s);
            return std::pair(s.indexOf(u"三体Ⅱ：黑暗森林"_s), s.indexOf(u"三体Ⅲ：死神永生"_s));
        };
        const auto before = order();
        // Position 0 belongs to the exact match 三体, so both volumes must come after it.
        QVERIFY(before.first > 0 && before.second > 0);
        // True when Ⅱ is listed above Ⅲ, a smaller index being higher. With positions (1, 2) the
        // title behind is Ⅲ, and after its lookups the test expects Ⅲ to have the smaller index.
        const bool secondWasAhead = before.first < before.second;
        const QString behindTitle = secondWasAhead ? u"三体Ⅲ：死神永生"_s : u"三体Ⅱ：黑暗森林"_s;
        const QString behindIsbn = secondWasAhead ? u"9787229030933"_s : u"9787536693968"_s;

        for (int i = 0; i < 20; ++i)
            suggestions(behindTitle); // typing is not a lookup
        QCOMPARE(order(), before);

        lookUp(behindIsbn);
        lookUp(behindIsbn);
        const auto after = order();
        QVERIFY2(secondWasAhead ? after.second < after.first : after.first < after.second,
                 qPrintable(suggestions(u"三体"_s).join(u", "_s)));
    }

    // A repeated search may be answered from what was kept for it, but never in an order
    // the lookups since have changed: the edition looked up most comes first.
    void repeatedSearchFollowsLookups()
    {
        const auto isbns = [this] {
            QStringList out;
            for (const QJsonValue &b : search(u"活着"_s)) {
                if (b.toObject().value(u"title"_s).toString() == u"活着")
                    out.append(b.toObject().value(u"isbn"_s).toString());
            }
            return out;
        };
        const QStringList before = isbns();
        QCOMPARE(isbns(), before); // nothing between them moved the order but themselves
        // With a single edition, first and last would be the same and the loop below would prove
        // nothing.
        QVERIFY(before.size() >= 2);
        const QString last = before.last();
        // Each pass adds one lookup and repeats the same search, stopping once the last edition
        // leads. The limit of 50 ends the loop if the order never changes.
        for (int i = 0; i < 50 && isbns().first() != last; ++i)
            lookUp(last);
        QCOMPARE(isbns().first(), last);
    }

    void oldLookupsFade()
    {
        // Lookups written straight into the store: many long ago for one edition, a few
        // today for another of the same rank. The server reloads them with the next catalogue
        // generation, as after an import.
        const qint64 today = QDateTime::currentSecsSinceEpoch() / 86400;
        const struct
        {
            const char *isbn;
            qint64 day;
            // By plain totals 500 beats 3, so the second edition can lead only if age reduces the
            // weight of a lookup.
            int count;
        } rows[] = {{"9787020033447", today - 200, 500}, {"9787020034307", today, 3}};
        for (const auto &row : rows) {
            QVERIFY(m_server.exec(u"INSERT INTO lookups(edition_id, day, count) SELECT id, "_s
                                  + QString::number(row.day) + u", "_s + QString::number(row.count)
                                  + u" FROM editions WHERE isbn13 = '"_s + QLatin1StringView(row.isbn) + u"'"_s));
        }
        // Lookups do not move the catalogue on by themselves; a touch of the catalogue does.
        QVERIFY(m_server.exec(u"UPDATE catalogue_state SET generation = generation + 1"_s));

        // The new generation is indexed in the background; the old index answers meanwhile.
        const auto fresherFirst = [this] {
            // Both titles begin with this query, so their match rank is equal and popularity
            // decides.
            const QStringList s = suggestions(u"哈利·波特与"_s);
            const qsizetype recent = s.indexOf(u"哈利·波特与火焰杯"_s);
            const qsizetype old = s.indexOf(u"哈利·波特与密室"_s);
            return recent >= 0 && old >= 0 && recent < old;
        };
        // Asks again until the condition holds or ten seconds have passed, since early answers may
        // still come from the old index.
        QTRY_VERIFY_WITH_TIMEOUT(fresherFirst(), 10000);
    }

    void emptyAndUnmatchedQueries()
    {
        QCOMPARE(suggestions(QString()), QStringList());
        QCOMPARE(suggestions(u"   "_s), QStringList());
        QCOMPARE(suggestions(u"没有这样的书名啊"_s), QStringList());
        QCOMPARE(search(u"没有这样的书名啊"_s).size(), 0);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestServiceSearch)
#include "tst_service_search.moc"

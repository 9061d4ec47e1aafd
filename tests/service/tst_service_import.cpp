// `lendwise-server import`: per-record validation, all-or-nothing loading, idempotence.

#include "server_process.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Everything the catalogue holds, in a fixed order, to compare two states of one store.
QByteArray dump(const ServerProcess &server)
{
    const bool pg = server.onPostgres();
    // The lists are ordered and name editions by ISBN instead of by internal id, so equal contents
    // give equal bytes whatever ids the store handed out. Covers count by type, length and their
    // first 64 bytes. The last query goes through the title search, by LIKE on PostgreSQL and by
    // the full-text index on SQLite.
    const QString queries[] = {
        u"SELECT code, name, city, district, address, position FROM libraries ORDER BY code"_s,
        u"SELECT isbn13, title, subtitle, author, publisher, pubdate, callno, intro, title_key FROM editions"
        " ORDER BY isbn13"_s,
        u"SELECT e.isbn13, r.average, r.count FROM ratings r JOIN editions e ON e.id = r.edition_id ORDER BY 1"_s,
        u"SELECT library_code, barcode, e.isbn13, c.callno, location, status, status_text, due_date"
        " FROM copies c JOIN editions e ON e.id = c.edition_id ORDER BY 1, 2"_s,
        pg ? u"SELECT e.isbn13, mime, length(data), encode(substring(data from 1 for 64), 'hex')"
             " FROM covers c JOIN editions e ON e.id = c.edition_id ORDER BY 1"_s
           : u"SELECT e.isbn13, mime, length(data), hex(substr(data, 1, 64))"
             " FROM covers c JOIN editions e ON e.id = c.edition_id ORDER BY 1"_s,
        u"SELECT version, download_url, notes FROM releases ORDER BY 1"_s,
        pg ? u"SELECT count(*) FROM editions WHERE title_key LIKE '%活着%'"_s
           : u"SELECT count(*) FROM editions_fts WHERE editions_fts MATCH '\"活着\"'"_s,
    };
    QByteArray out;
    // The "--" after each result keeps the tables apart, even when one is empty.
    for (const QString &sql : queries) {
        for (const QStringList &row : server.rows(sql))
            out += row.join(u'\t').toUtf8() + '\n';
        out += "--\n";
    }
    return out;
}

// `table` is pasted behind FROM, so it can carry a WHERE clause, as largeImportsKeepTheTitleIndex
// uses it. A query that yields no number gives -1, which cannot be mistaken for an empty table.
int count(const ServerProcess &server, const QString &table)
{
    const QList<QStringList> rows = server.rows(u"SELECT count(*) FROM "_s + table);
    bool ok = false;
    const int n = rows.isEmpty() ? -1 : rows[0].value(0).toInt(&ok);
    return ok ? n : -1;
}

const QByteArray kValidHead = R"({
  "libraries": [
    {"code": "SZL", "name": "深圳图书馆", "city": "深圳"}
  ],
  "editions": [
    {"isbn": "978-7-5063-6543-7", "title": "活着", "author": "余华", "publisher": "作家出版社", "pubdate": "2012-8"},
)";

// A PNG of noise, about 48 KB whatever the seed: large enough to go out apart from its head.
QByteArray noisePng(quint32 seed)
{
    // A fixed seed gives the same pixels on every run, and different seeds give covers that
    // differ.
    QRandomGenerator rng(seed);
    QImage image(128, 128, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        // Three bytes a pixel make 384 a row and 49,152 in all. Random bytes hardly compress, so
        // the file stays near that size.
        for (int x = 0; x < image.width() * 3; ++x)
            line[x] = uchar(rng.bounded(256));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return png;
}

} // namespace

// Each test creates its own ServerProcess and counts on its store being empty at first. Imports
// run through import() or importJson() and return an exit code with the output and errors; tests
// of the answers then start() the server and ask it through a Client. Several import again while
// it runs.
class TestServiceImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Compares the whole contents and not just the counts, so a second import that altered or
    // doubled a row would show. Covers are included: 155 for 155 editions.
    void sampleImportsTwiceToTheSameDatabase()
    {
        ServerProcess server;
        const auto first = server.import(ServerProcess::samplePath());
        QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
        QVERIFY(first.output.contains(u"155 editions"_s));
        const QByteArray once = dump(server);
        const auto second = server.import(ServerProcess::samplePath());
        QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
        QCOMPARE(dump(server), once);
        QCOMPARE(count(server, u"libraries"_s), 20);
        QCOMPARE(count(server, u"editions"_s), 155);
        QCOMPARE(count(server, u"covers"_s), 155);
        // The journal mode is a setting of SQLite's own, kept in the database file, so PostgreSQL
        // is left out.
        if (!server.onPostgres())
            QCOMPARE(server.rows(u"PRAGMA journal_mode"_s), (QList<QStringList>{{u"wal"_s}}));
    }

    // Each row: the record that follows the valid edition above, and what the report
    // must say about it (where and why).
    void rejectsInvalidRecords_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("why");
        // Ends the editions and adds an empty list of copies, so that the record under test is the
        // one fault in the file.
        const QByteArray close = R"(], "copies": [])"
                                 "\n}";
        // The twelve digits 978750636543, weighted 1 and 3 in turn, add up to 113, which calls for
        // the check digit 7 and not 8.
        QTest::addRow("wrong check digit") << QByteArray(R"(    {"isbn": "9787506365438", "title": "活着"})"
                                                         "\n  "
                                                         + close)
                                           << u"editions[1] (line 7)"_s << u"not a valid ISBN"_s;
        // The ISBN-10 spelling of the edition in kValidHead: both stand for 9787506365437, so
        // duplicates have to be found after the numbers are brought to one form.
        QTest::addRow("duplicate ISBN, other spelling")
            << QByteArray(R"(    {"isbn": "7-5063-6543-X", "title": "活着"})"
                          "\n  "
                          + close)
            << u"editions[1] (line 7)"_s << u"appears twice"_s;
        // The ISBN is valid here and in the rows below, so that the report can only be about the
        // other member.
        QTest::addRow("missing title") << QByteArray(R"(    {"isbn": "9787536692930"})"
                                                     "\n  "
                                                     + close)
                                       << u"editions[1]"_s << u"title is missing"_s;
        QTest::addRow("title not a string") << QByteArray(R"(    {"isbn": "9787536692930", "title": 3})"
                                                          "\n  "
                                                          + close)
                                            << u"editions[1]"_s << u"title must be a string"_s;
        // PostgreSQL's text cannot hold a NUL: the record is invalid on either store.
        QTest::addRow("NUL in a title") << QByteArray(R"(    {"isbn": "9787536692930", "title": "三\u0000体"})"
                                                      "\n  "
                                                      + close)
                                        << u"editions[1]"_s << u"title holds a NUL character"_s;
        QTest::addRow("NUL in an author")
            << QByteArray(R"(    {"isbn": "9787536692930", "title": "三体", "author": "刘慈欣\u0000"})"
                          "\n  "
                          + close)
            << u"editions[1]"_s << u"author holds a NUL character"_s;
        QTest::addRow("rating out of range")
            << QByteArray(R"(    {"isbn": "9787536692930", "title": "三体", "rating": 11, "rating_count": 5})"
                          "\n  "
                          + close)
            << u"editions[1]"_s << u"rating must be a number from 0 to 10"_s;
        QTest::addRow("not an object") << QByteArray("    42\n  " + close) << u"editions[1] (line 7)"_s
                                       << u"must be an object"_s;
        const QByteArray editionOk = R"(    {"isbn": "9787536692930", "title": "三体"}
  ], "copies": [
    )";
        QTest::addRow("copy of an unknown library")
            << QByteArray(editionOk
                          + R"({"library": "NOPE", "isbn": "9787536692930", "barcode": "1", "status": "on_shelf"}]})")
            << u"copies[0] (line 9)"_s << u"library NOPE is not in the catalogue"_s;
        // A well-formed ISBN with a right check digit that no edition in the file has; the fault
        // is the missing edition, not the number.
        QTest::addRow("copy of an unknown edition") << QByteArray(
            editionOk + R"({"library": "SZL", "isbn": "9787020024759", "barcode": "1", "status": "on_shelf"}]})")
                                                    << u"copies[0]"_s << u"not an edition of the catalogue"_s;
        QTest::addRow("unknown status") << QByteArray(
            editionOk + R"({"library": "SZL", "isbn": "9787536692930", "barcode": "1", "status": "lost"}]})")
                                        << u"copies[0]"_s << u"status must be"_s;
        QTest::addRow("loan without due date") << QByteArray(
            editionOk + R"({"library": "SZL", "isbn": "9787536692930", "barcode": "1", "status": "on_loan"}]})")
                                               << u"copies[0]"_s << u"needs its due_date"_s;
        QTest::addRow("NUL in a call number") << QByteArray(
            editionOk
            + R"({"library": "SZL", "isbn": "9787536692930", "barcode": "1", "status": "on_shelf", "callno": "I\u0000247"}]})")
                                              << u"copies[0]"_s << u"callno holds a NUL character"_s;
        // Has the shape of a date, but February has no 30th: the calendar is checked as well as
        // the format.
        QTest::addRow("impossible due date") << QByteArray(
            editionOk
            + R"({"library": "SZL", "isbn": "9787536692930", "barcode": "1", "status": "on_loan", "due_date": "2027-02-30"}]})")
                                             << u"copies[0]"_s << u"due_date must be a date"_s;
    }
    void rejectsInvalidRecords()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QString, where);
        QFETCH(QString, why);
        ServerProcess server;
        // First without any option: one bad record must stop the import as a whole.
        const auto result = server.importJson(kValidHead + tail);
        QCOMPARE(result.exitCode, 1);
        // Looks at the first line of the report alone, so the faulty record has to be named there
        // and not after other messages.
        const QString line = result.errors.section(u'\n', 0, 0);
        QVERIFY2(line.contains(where) && line.contains(why), qPrintable(result.errors));
        QVERIFY2(result.errors.contains(u"nothing was imported"_s), qPrintable(result.errors));
        // Not even the valid records are loaded.
        QCOMPARE(count(server, u"editions"_s), 0);
        // The library in kValidHead is valid and comes before the bad record, so a row here would
        // mean that part of the file was kept.
        QCOMPARE(count(server, u"libraries"_s), 0);

        // The same file again, into the store that is still empty: now the bad record is left out
        // and the rest loaded.
        const auto skipping = server.importJson(kValidHead + tail, {u"--skip-invalid"_s, u"--no-covers"_s});
        QCOMPARE(skipping.exitCode, 0);
        QVERIFY(skipping.output.contains(u"skipped"_s));
        // One edition is left when the bad record is an edition, two when it is a copy. No row has
        // a valid copy, hence the 0 below.
        QVERIFY(count(server, u"editions"_s) >= 1);
        QCOMPARE(count(server, u"copies"_s), 0);
    }

    // A library's place members: each wrong one is refused with the library named and,
    // for opening hours, the position of the fault.
    void rejectsInvalidPlaces_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("why");
        QTest::addRow("region not an object") << QByteArray(R"("region": "福田区")") << u"region must be an object"_s;
        // Six digits, but as a JSON number; the code has to be text, as "440304" is in
        // placesReachTheLibrariesAnswer.
        QTest::addRow("region code") << QByteArray(R"("region": {"district": "福田区", "code": 440304})")
                                     << u"region.code must be a six-digit GB/T 2260 code"_s;
        QTest::addRow("region unknown member") << QByteArray(R"("region": {"town": "华富街道"})")
                                               << u"region.town is not a region member"_s;
        // A latitude of 122.5 lies beyond 90, as happens when the two coordinates are swapped or
        // mistyped.
        QTest::addRow("latitude out of range") << QByteArray(R"("location": {"lat": 122.5, "lon": 114.05})")
                                               << u"location needs lat (-90 to 90)"_s;
        QTest::addRow("coordinates as text") << QByteArray(R"("location": {"lat": "22.5", "lon": "114.05"})")
                                             << u"location needs lat"_s;
        QTest::addRow("unknown datum") << QByteArray(R"("location": {"lat": 22.5, "lon": 114.05, "datum": "bd09"})")
                                       << u"location.datum must be \"wgs84\" or \"gcj02\", not bd09"_s;
        // Positions count from 1: "Tu-Su 09:00-21:00; " is 19 characters long, so PH begins at 20.
        QTest::addRow("hours with holidays") << QByteArray(R"("opening_hours": "Tu-Su 09:00-21:00; PH off")")
                                             << u"opening_hours: unsupported word \"PH\" at position 20"_s;
        QTest::addRow("hours without end") << QByteArray(R"("opening_hours": "Mo-Fr 09:00")")
                                           << u"opening_hours: expected '-' and a closing time"_s;
        // An ordinary string literal, because the text contains a closing parenthesis followed by
        // a quote, which would end a raw string early.
        QTest::addRow("website scheme") << QByteArray("\"website\": \"javascript:alert(1)\"")
                                        << u"website must be an http or https address"_s;
        // The scheme is fine here; it is the user and password before the host that are refused.
        // JSON reads \/ as a plain slash.
        QTest::addRow("website with user") << QByteArray(R"("website": "https:\/\/me:pw@www.szlib.org.cn\/")")
                                           << u"website must be"_s;
        QTest::addRow("phone with letters") << QByteArray(R"("phone": "call us")") << u"phone may hold only"_s;
        // Has the form of a zone name, but the IANA database has no such zone, so a check of the
        // form would not do.
        QTest::addRow("unknown zone") << QByteArray(R"("time_zone": "Asia/Shenzhen")")
                                      << u"time_zone must be an IANA zone"_s;
    }
    void rejectsInvalidPlaces()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, why);
        ServerProcess server;
        // Code and name are valid in every row, so the member added is the one thing to reject,
        // and the report can name the library by its code.
        const auto result = server.importJson(R"({"libraries": [{"code": "SZL", "name": "深圳图书馆", )" + members
                                              + "}]}");
        QCOMPARE(result.exitCode, 1);
        const QString line = result.errors.section(u'\n', 0, 0);
        QVERIFY2(line.contains(u"libraries[0]"_s) && line.contains(why) && line.contains(u"(library SZL)"_s),
                 qPrintable(result.errors));
        QCOMPARE(count(server, u"libraries"_s), 0);
    }

    // Places are optional and come back as optional members; GCJ-02 is stored as WGS-84.
    void placesReachTheLibrariesAnswer()
    {
        ServerProcess server;
        const QByteArray json = R"({"libraries": [
  {"code": "SZL", "name": "深圳图书馆", "address": "福中一路2001号",
   "region": {"province": "广东省", "city": "深圳", "district": "福田区", "code": "440304"},
   "location": {"lat": 22.5476, "lon": 114.0537}, "opening_hours": "Tu-Su 09:00-21:00; Mo off",
   "phone": "0755-0000 0000", "website": "https:\/\/www.szlib.org.cn\/", "time_zone": "Asia/Shanghai"},
  {"code": "GCJ", "name": "北京某馆", "location": {"lat": 39.91640428150164, "lon": 116.41024449916938, "datum": "gcj02"}},
  {"code": "BARE", "name": "无址馆", "city": "某市"}
]})";
        const auto imported = server.importJson(json);
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        QVERIFY2(server.start({u"--insecure-http"_s}), qPrintable(server.error()));
        Client client(server);
        // The indices below take the libraries in the order of the file: SZL, GCJ, BARE. By code,
        // BARE would come first.
        const QJsonArray libraries = client.get(u"/api/libraries"_s).json().value(u"libraries"_s).toArray();
        QCOMPARE(libraries.size(), 3);

        const QJsonObject szl = libraries[0].toObject();
        QCOMPARE(szl.value(u"district"_s).toString(), u"福田区"_s); // the flat member, from the region
        const QJsonObject region = szl.value(u"region"_s).toObject();
        QCOMPARE(region.value(u"province"_s).toString(), u"广东省"_s);
        QCOMPARE(region.value(u"code"_s).toString(), u"440304"_s);
        QCOMPARE(szl.value(u"location"_s).toObject().value(u"lat"_s).toDouble(), 22.5476);
        QCOMPARE(szl.value(u"opening_hours"_s).toString(), u"Tu-Su 09:00-21:00; Mo off"_s);
        QCOMPARE(szl.value(u"phone"_s).toString(), u"0755-0000 0000"_s);
        QCOMPARE(szl.value(u"website"_s).toString(), u"https://www.szlib.org.cn/"_s);
        QCOMPARE(szl.value(u"time_zone"_s).toString(), u"Asia/Shanghai"_s);

        const QJsonObject gcj = libraries[1].toObject().value(u"location"_s).toObject();
        // The file gives 39.916404 in GCJ-02, about 0.0014 degrees from the expected 39.915, so an
        // unconverted value fails clearly. The tolerance of 0.000002 degrees is about 0.2 m of
        // latitude.
        QVERIFY(std::abs(gcj.value(u"lat"_s).toDouble() - 39.915) < 2e-6);
        QVERIFY(std::abs(gcj.value(u"lon"_s).toDouble() - 116.404) < 2e-6);
        // The datum says how to read the input and is not passed on, since locations are stored in
        // one datum.
        QVERIFY(!libraries[1].toObject().contains(u"datum"_s));

        const QJsonObject bare = libraries[2].toObject();
        // Members without a value must be absent, not empty or null, so that a client can test for
        // their presence.
        for (const QString &key : {u"region"_s, u"location"_s, u"opening_hours"_s, u"phone"_s, u"website"_s,
                                   u"time_zone"_s})
            QVERIFY2(!bare.contains(key), qPrintable(key));

        // A later import without places takes them away.
        QCOMPARE(server.importJson(R"({"libraries": [{"code": "SZL", "name": "深圳图书馆"}]})").exitCode, 0);
        // The server is running while the import changes the store, so the test polls for up to
        // ten seconds. The check for an empty list keeps a failed answer from passing as success.
        QVERIFY(QTest::qWaitFor([&] {
            const QJsonArray again = client.get(u"/api/libraries"_s).json().value(u"libraries"_s).toArray();
            return !again.isEmpty() && !again[0].toObject().contains(u"opening_hours"_s);
        }, 10000));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("why");
        // The value missing after "code" is on the third line of the text, and the report has to
        // lead there.
        QTest::addRow("broken JSON") << QByteArray("{\n  \"libraries\": [\n    {\"code\": }\n]}") << u"line 3"_s;
        QTest::addRow("top level array") << QByteArray("[]") << u"must be a JSON object"_s;
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, why);
        ServerProcess server;
        // --skip-invalid passes over bad records, but a file that cannot be read as a catalogue
        // has no records to go on with, so it still fails.
        const auto result = server.importJson(json, {u"--skip-invalid"_s});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(why), qPrintable(result.errors));
    }

    // The server starts on an empty store and must pick up the import without a restart.
    void runningServerSeesALaterImport()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        const QByteArray search = R"({"title":"活着"})";
        // Asked before the import as well, so that an empty answer has already been given and must
        // not linger.
        QCOMPARE(client.post(u"/api/search_book"_s, search).json().value(u"count"_s).toInt(), 0);
        QCOMPARE(server.importJson(kValidHead + R"({"isbn": "9787536692930", "title": "三体"}]})", {u"--no-covers"_s})
                     .exitCode,
                 0);
        // Indexed in the background while the old index keeps answering.
        QTRY_COMPARE_WITH_TIMEOUT(client.post(u"/api/search_book"_s, search).json().value(u"count"_s).toInt(), 1,
                                  10000);
        // "hz" are the pinyin initials of the title. There is no retry here: once the search finds
        // the book, the suggestions and the libraries must know the new catalogue too.
        QVERIFY(client.get(u"/api/book_suggestions?q=hz"_s).body.contains("活着"));
        QCOMPARE(client.get(u"/api/libraries"_s).json().value(u"count"_s).toInt(), 1);
    }

    // A repeated search is answered from the bytes kept for it; an import that changes the
    // edition it lists, under the same title, is seen by the answers after it.
    void repeatedSearchSeesAChangedEdition()
    {
        ServerProcess server;
        // ISBN and title stay the same and just the author changes, so a kept answer that was
        // checked by its title alone would look current.
        const auto edition = [](const QString &author) {
            return QJsonDocument(QJsonObject{{u"editions"_s,
                                              QJsonArray{QJsonObject{{u"isbn"_s, u"9787536692930"_s},
                                                                     {u"title"_s, u"三体"_s},
                                                                     {u"author"_s, author}}}}})
                .toJson();
        };
        QCOMPARE(server.importJson(edition(u"刘慈欣"_s), {u"--no-covers"_s}).exitCode, 0);
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        const QByteArray search = R"({"title":"三体"})";
        // Gives an empty string unless exactly one book is listed, so a failed search or a doubled
        // edition fails the comparison as well.
        const auto author = [&] {
            const QJsonArray books = client.post(u"/api/search_book"_s, search).json().value(u"books"_s).toArray();
            return books.size() == 1 ? books.first().toObject().value(u"author"_s).toString() : QString();
        };
        // The first answer may be worked out and the next ones taken from what was kept; all three
        // must agree.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(author(), u"刘慈欣"_s);
        QCOMPARE(server.importJson(edition(u"大刘"_s), {u"--no-covers"_s}).exitCode, 0);
        // Polls, because the search follows an import with some delay. The three requests after it
        // make sure that the old answer does not come back.
        QTRY_COMPARE_WITH_TIMEOUT(author(), u"大刘"_s, 10000);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(author(), u"大刘"_s);
    }

    // A page of our own copies asked again is answered from what its event loop kept; an
    // import (by another process, on the same store) that changes the page is seen by the
    // very next answer, and every answer carries its own durations.
    void repeatedBookPageSeesAnImport_data()
    {
        QTest::addColumn<QByteArray>("ask");
        QTest::addColumn<QByteArray>("later"); // the second import
        QTest::addColumn<QString>("object"); // of the answer: "book" or "library_result"
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        const QByteArray huozhe = R"({"isbn":"9787506365437","code":"SZL"})";
        // Barcode A1 is already in the first import, so this changes that copy instead of adding
        // one: available goes from 1 to 0.
        QTest::newRow("copy lent") << huozhe
                                   << QByteArray(R"({"copies": [{"library": "SZL", "isbn": "9787506365437",
 "barcode": "A1", "status": "on_loan", "due_date": "2027-03-01"}]})")
                                   << u"library_result"_s << u"copies_available"_s << u"1"_s << u"0"_s;
        // A new barcode for the same book makes a second copy, and the second file need not repeat
        // the first: the total goes from 1 to 2.
        QTest::newRow("copy added") << huozhe
                                    << QByteArray(R"({"copies": [{"library": "SZL", "isbn": "9787506365437",
 "barcode": "A2", "status": "on_shelf"}]})")
                                    << u"library_result"_s << u"copies_total"_s << u"1"_s << u"2"_s;
        // Touches the edition but none of its copies, so a kept page has to depend on both.
        QTest::newRow("edition renamed")
            << huozhe << QByteArray(R"({"editions": [{"isbn": "9787506365437", "title": "活着（新版）"}]})")
            << u"book"_s << u"title"_s << u"活着"_s << u"活着（新版）"_s;
        // The library holds no copy of this title at first. The answer "nobook" must be given up
        // as soon as a copy arrives.
        QTest::newRow("asked by title") << QByteArray(R"({"title":"三体","code":"SZL"})")
                                        << QByteArray(R"({"copies": [{"library": "SZL", "isbn": "9787536692930",
 "barcode": "B1", "status": "on_shelf"}]})")
                                        << u"library_result"_s << u"status"_s << u"nobook"_s << u"ok"_s;
        // Before the import the page answers 200 but has no title, which reads as an empty string.
        // Afterwards the edition and its copy are both there.
        QTest::newRow("edition not yet ours")
            << QByteArray(R"({"isbn":"9787229030933","code":"SZL"})")
            << QByteArray(R"({"editions": [{"isbn": "9787229030933", "title": "三体Ⅱ：黑暗森林"}],
 "copies": [{"library": "SZL", "isbn": "9787229030933", "barcode": "C1", "status": "on_shelf"}]})")
            << u"book"_s << u"title"_s << QString() << u"三体Ⅱ：黑暗森林"_s;
    }

    void repeatedBookPageSeesAnImport()
    {
        QFETCH(QByteArray, ask);
        QFETCH(QByteArray, later);
        QFETCH(QString, object);
        QFETCH(QString, member);
        QFETCH(QString, before);
        QFETCH(QString, after);
        ServerProcess server;
        const QByteArray first = kValidHead + R"({"isbn": "9787536692930", "title": "三体"}],
 "copies": [{"library": "SZL", "isbn": "9787506365437", "barcode": "A1", "status": "on_shelf"}]})";
        QCOMPARE(server.importJson(first, {u"--no-covers"_s}).exitCode, 0);
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        // Folds the answer into one string: the member looked for, or a text that says what was
        // wrong. Any fault thus fails the comparison and is shown by it.
        const auto seen = [&]() -> QString {
            const Reply r = client.post(u"/api/book_page"_s, ask);
            const QJsonObject answer = r.json();
            const QJsonObject result = answer.value(u"library_result"_s).toObject();
            // Timed anew, never a kept answer's own: a whole number of milliseconds, small.
            for (const QJsonValue &ms : {answer.value(u"duration_ms"_s), result.value(u"duration_ms"_s)}) {
                // A missing duration is not a number and fails here too. The upper bound, 600,000
                // ms, is ten minutes, and the last test refuses fractions.
                if (!ms.isDouble() || ms.toDouble() < 0 || ms.toDouble() > 600000 || ms.toDouble() != ms.toInteger())
                    return u"duration_ms "_s + QString::fromUtf8(r.body);
            }
            // Going through a variant turns numbers into text, so a count of 1 compares equal to
            // the "1" in the table.
            return r.status == 200 ? answer.value(object).toObject().value(member).toVariant().toString()
                                   : u"HTTP "_s + QString::number(r.status);
        };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(seen(), before);
        const auto imported = server.importJson(later, {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        // Compared without a retry, unlike the search: once the import has returned, the first
        // answer must already show it.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(seen(), after);
    }

    // Every page asked counts a lookup of its edition, answered from what was kept or not;
    // a page of a book we lack counts none.
    void everyBookPageCountsALookup_data()
    {
        QTest::addColumn<QByteArray>("ask");
        QTest::addColumn<QString>("title"); // of the editions the lookups go to
        QTest::addColumn<int>("counted"); // of five pages asked

        QTest::newRow("by ISBN") << QByteArray(R"({"isbn":"9787506365437","code":"SZL"})") << u"活着"_s << 5;
        QTest::newRow("by ISBN with hyphens") << QByteArray(R"({"isbn":"978-7-5063-6543-7","code":"SZL"})")
                                              << u"活着"_s << 5;
        QTest::newRow("by title held here") << QByteArray(R"({"title":"活着","code":"SZL"})") << u"活着"_s << 5;
        // Two editions, neither held: the one looked up most is the page's, never a kept one.
        QTest::newRow("by title, chosen by lookups") << QByteArray(R"({"title":"三体","code":"SZL"})") << u"三体"_s
                                                     << 5;
        // The book asked for is not in the catalogue, so the count is taken for a title that is
        // there and was not asked: its lookups must stay at 0.
        QTest::newRow("a book we lack") << QByteArray(R"({"isbn":"9787229030933","code":"SZL"})") << u"活着"_s << 0;
    }

    void everyBookPageCountsALookup()
    {
        QFETCH(QByteArray, ask);
        QFETCH(QString, title);
        QFETCH(int, counted);
        ServerProcess server;
        // Holds what the rows need: one edition with a copy, two of the same title without any,
        // and one that is asked just once, as a marker.
        const QByteArray catalogue = kValidHead + R"({"isbn": "9787536692930", "title": "三体"},
    {"isbn": "9787536692947", "title": "三体", "author": "刘慈欣"},
    {"isbn": "9787544253994", "title": "围城"}],
 "copies": [{"library": "SZL", "isbn": "9787506365437", "barcode": "A1", "status": "on_shelf"}]})";
        const auto imported = server.importJson(catalogue, {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(client.post(u"/api/book_page"_s, ask).status, 200);
        // Lookups are written out in batches: once a later one is in the store, so are these.
        QCOMPARE(client.post(u"/api/book_page"_s, R"({"isbn":"9787544253994","code":"SZL"})").status, 200);
        // Adds up all editions of a title, since the lookups of a title with two editions may be
        // spread over both. Without any row the sum would be null, which coalesce turns into 0.
        const auto lookups = [&](const QString &of) {
            return server
                .rows(u"SELECT coalesce(sum(l.count), 0) FROM lookups l JOIN editions e ON e.id = l.edition_id"
                      " WHERE e.title = '"_s
                      + of + u"'"_s)
                .value(0)
                .value(0)
                .toInt();
        };
        // Waits for the marker and then compares the real count once, without a retry, so a lookup
        // counted twice is caught as well as a lost one.
        QTRY_COMPARE_WITH_TIMEOUT(lookups(u"围城"_s), 1, 10000);
        QCOMPARE(lookups(title), counted);
    }

    // Of several editions of a title that the library does not hold, a page asked by the
    // title shows the one looked up most: lookups since an earlier answer change it.
    void bookPageByTitleFollowsLookups()
    {
        ServerProcess server;
        const QByteArray catalogue = kValidHead + R"({"isbn": "9787536692930", "title": "三体"},
    {"isbn": "9787536692947", "title": "三体", "author": "刘慈欣"}]})";
        const auto imported = server.importJson(catalogue, {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        const auto shown = [&] {
            return client.post(u"/api/book_page"_s, R"({"title":"三体","code":"SZL"})")
                .json()
                .value(u"book"_s)
                .toObject()
                .value(u"isbn"_s)
                .toString();
        };
        // Neither edition has been looked up yet, and the test does not assume which of them is
        // shown; it goes on with the other one.
        const QString first = shown();
        QCOMPARE(shown(), first);
        const QString other = first == u"9787536692930" ? u"9787536692947"_s : u"9787536692930"_s;
        // The two pages above counted two lookups for the edition shown. Five for the other one
        // outweigh them.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(client.post(u"/api/book_page"_s, R"({"code":"SZL","isbn":")" + other.toUtf8() + R"("})").status,
                     200);
        }
        // No retry: the new lookups must count at once, even though they are written to the store
        // in batches.
        QCOMPARE(shown(), other);
    }

    // Covers are answered from memory once asked for; an import that replaces one is seen
    // by the very next answer, and every answer is the whole file.
    void laterImportReplacesAServedCover()
    {
        ServerProcess server;
        const QByteArray covers[] = {noisePng(1), noisePng(2)};
        for (int i = 0; i < 2; ++i) {
            // The catalogue names its covers by bare file names, which are found in the data
            // directory. The file is closed at the end of each round, so its bytes are on disk
            // before the import, a process of its own, reads them.
            QFile f(server.dataDir() + u"/cover-"_s + QString::number(i) + u".png"_s);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(covers[i]);
        }
        const auto edition = [](int cover) -> QByteArray {
            return "{\"editions\": [{\"isbn\": \"9787536692930\", \"title\": \"三体\", \"cover\": \"cover-"
                + QByteArray::number(cover) + ".png\"}]}";
        };
        QCOMPARE(server.importJson(edition(0)).exitCode, 0);
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        const QString path = u"/covers/9787536692930.png"_s;
        // The first answer may come from the store and the others from memory. Comparing whole
        // bodies also catches a cover that is cut short.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(client.get(path).body, covers[0]);
        QCOMPARE(server.importJson(edition(1)).exitCode, 0);
        // Again without a retry: the first answer after the import must be the new file, although
        // the address is unchanged.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(client.get(path).body, covers[1]);
    }

    // A cover file is told by its signature, as the server serves it: PNG, JPEG and WebP go
    // out under their own type; anything else is rejected with the file's name.
    void coverFormats_data()
    {
        QTest::addColumn<QByteArray>("format"); // as QImage writes it; empty: not an image
        QTest::addColumn<QByteArray>("mime");   // served; empty: rejected
        QTest::addRow("png") << QByteArray("PNG") << QByteArray("image/png");
        QTest::addRow("jpeg") << QByteArray("JPEG") << QByteArray("image/jpeg");
        QTest::addRow("webp") << QByteArray("WEBP") << QByteArray("image/webp");
        QTest::addRow("bmp") << QByteArray("BMP") << QByteArray();
        QTest::addRow("text") << QByteArray() << QByteArray();
    }
    void coverFormats()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, mime);
        // Begins with RIFF, as WebP files do, but lacks the WEBP mark at byte 8, so a check of the
        // first four bytes alone would let it pass.
        QByteArray bytes = "RIFF, but not an image at all";
        if (!format.isEmpty()) {
            QImage image(40, 60, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            bytes.clear();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // WebP support is a plugin that a Qt installation may lack. That says nothing about
            // the server, so the row is skipped instead of failed.
            if (!image.save(&buffer, format.constData()))
                QSKIP("this Qt cannot write the format");
        }
        ServerProcess server;
        QFile f(server.dataDir() + u"/cover.img"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closed by hand because the file object lives on: unwritten bytes could otherwise still
        // be in its buffer when the import reads the file.
        f.close();
        const auto result = server.importJson(
            R"({"editions": [{"isbn": "9787536692930", "title": "三体", "cover": "cover.img"}]})");
        if (mime.isEmpty()) {
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.errors.contains(u"cover cover.img is not a PNG, JPEG or WebP image"_s),
                     qPrintable(result.errors));
            return;
        }
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        // The extension is what follows "image/", so image/png gives png; JPEG is the exception,
        // served as jpg.
        const QString extension = mime == "image/jpeg" ? u"jpg"_s : QString::fromLatin1(mime.mid(6));
        const Reply reply = client.get(u"/covers/9787536692930."_s + extension);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, mime);
        // The bytes served are those of the file: a cover is stored as it came and not encoded
        // anew.
        QCOMPARE(reply.body, bytes);
    }

    // Editions without a cover get a stand-in drawn without any GUI library: a PNG that any
    // decoder reads, the same for the same ISBN on every import, another hue for another.
    void standInCoversAreRealPngs()
    {
        ServerProcess server;
        const QByteArray catalogue = R"({"editions": [
            {"isbn": "9787536692930", "title": "三体", "author": "刘慈欣"},
            {"isbn": "9787506365437", "title": "活着", "author": "余华"}]})";
        // Imported without --no-covers, which the other tests use to leave this drawing out.
        QCOMPARE(server.importJson(catalogue).exitCode, 0);
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        const Reply first = client.get(u"/covers/9787536692930.png"_s);
        const Reply second = client.get(u"/covers/9787506365437.png"_s);
        QCOMPARE(first.contentType, "image/png"_ba);
        const QImage a = QImage::fromData(first.body, "PNG");
        const QImage b = QImage::fromData(second.body, "PNG");
        // Data that does not decode gives a null image of size 0 by 0, so the sizes are checked
        // before any pixel is read.
        QCOMPARE(a.size(), QSize(240, 340));
        QCOMPARE(b.size(), QSize(240, 340));
        // The ground, right of the spine and above the foot band.
        QVERIFY(a.pixel(200, 20) != b.pixel(200, 20));
        // The point near the left edge lies on the spine, which must stand out from the ground.
        QVERIFY(a.pixel(5, 5) != a.pixel(200, 20));

        // A second store has to draw the cover anew, so equal bytes show that it depends on the
        // book alone, not on time or chance.
        ServerProcess again;
        QCOMPARE(again.importJson(catalogue).exitCode, 0);
        QVERIFY2(again.start(), qPrintable(again.error()));
        Client otherClient(again);
        QCOMPARE(otherClient.get(u"/covers/9787536692930.png"_s).body, first.body);
    }

    void newestReleaseIsOffered()
    {
        ServerProcess server;
        // 1.10.0 is newer than 1.9.3 by number but sorts before it as text. It also stands in the
        // middle of the list, so taking the first or the last entry fails too.
        const QJsonArray list{
            QJsonObject{{u"version"_s, u"1.9.3"_s}, {u"download_url"_s, u"https://example.org/1.9.3"_s}},
            QJsonObject{{u"version"_s, u"1.10.0"_s},
                        {u"download_url"_s, u"https://example.org/1.10.0"_s},
                        {u"notes"_s, u"更快的搜索"_s}},
            QJsonObject{{u"version"_s, u"1.2.0"_s}, {u"download_url"_s, u"https://example.org/1.2.0"_s}}};
        const QByteArray releases = QJsonDocument(QJsonObject{{u"releases"_s, list}}).toJson();
        QCOMPARE(server.importJson(releases).exitCode, 0);
        QVERIFY2(server.start(), qPrintable(server.error()));
        const QJsonObject offer = Client(server).get(u"/api/app_version"_s).json();
        QCOMPARE(offer.value(u"version"_s).toString(), u"1.10.0"_s);
        QCOMPARE(offer.value(u"download_url"_s).toString(), u"https://example.org/1.10.0"_s);
        QCOMPARE(offer.value(u"notes"_s).toString(), u"更快的搜索"_s);
    }

    // Large files take the bulk path of the store: new and changed titles are found, an
    // edition that loses its rating loses it, and the title index agrees with its rows.
    void largeImportsKeepTheTitleIndex()
    {
        // Builds editions numbered `from` up to but not including `to`. The number decides the
        // ISBN, so the same number in two files means the same edition, while `word` changes its
        // title.
        const auto catalogue = [](int from, int to, const QString &word, bool rated) {
            QJsonArray editions;
            for (int i = from; i < to; ++i) {
                const QString twelve = u"978700%1"_s.arg(i, 6, 10, QChar(u'0'));
                // Digits are weighted 1 and 3 in turn. Number 7 gives 978700000007 with the sum
                // 80: 10 - 0 is 10, and the outer remainder makes that 0, hence 9787000000070.
                int sum = 0;
                for (int d = 0; d < 12; ++d)
                    sum += twelve[d].digitValue() * (d % 2 ? 3 : 1);
                QJsonObject e{{u"isbn"_s, QString(twelve + QString::number((10 - sum % 10) % 10))},
                              {u"title"_s, QString(word + QString::number(i))}};
                if (rated) {
                    e.insert(u"rating"_s, 7.5);
                    e.insert(u"rating_count"_s, 10);
                }
                editions.append(e);
            }
            return QJsonDocument(QJsonObject{{u"editions"_s, editions}}).toJson(QJsonDocument::Compact);
        };
        ServerProcess server;
        QCOMPARE(server.importJson(catalogue(0, 1500, u"长夜"_s, true), {u"--no-covers"_s}).exitCode, 0);
        // Half of the second file renames editions of the first, half is new.
        const auto second = server.importJson(catalogue(750, 2250, u"白昼"_s, false), {u"--no-covers"_s});
        QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
        // The files cover 0 to 1499 and 750 to 2249, so 2250 editions in all. The second has no
        // ratings, which takes them from 750 to 1499 and leaves those of 0 to 749.
        QCOMPARE(count(server, u"editions"_s), 2250);
        QCOMPARE(count(server, u"ratings"_s), 750);
        if (!server.onPostgres()) {
            // The full-text index checks itself; the rank of 1 makes SQLite compare it with the
            // rows it was built from as well, which finds titles that changed without their index
            // entries.
            QVERIFY(server.exec(u"INSERT INTO editions_fts(editions_fts, rank) VALUES ('integrity-check', 1)"_s));
            QCOMPARE(count(server, u"sqlite_schema WHERE name = 'editions_by_title_key'"_s), 1);
            QCOMPARE(server.rows(u"PRAGMA integrity_check"_s), (QList<QStringList>{{u"ok"_s}}));
            // 长夜7, 70–79 and 700–749 are left of the first file; 白昼2000–2249 came new.
            QCOMPARE(count(server, u"editions_fts WHERE editions_fts MATCH '\"长夜7\"'"_s), 61);
            QCOMPARE(count(server, u"editions_fts WHERE editions_fts MATCH '\"白昼2\"'"_s), 250);
        }
        QVERIFY2(server.start(), qPrintable(server.error()));
        Client client(server);
        QCOMPARE(client.post(u"/api/search_book"_s, R"({"title":"白昼2249"})").json().value(u"count"_s).toInt(), 1);
        QCOMPARE(client.post(u"/api/search_book"_s, R"({"title":"长夜749"})").json().value(u"count"_s).toInt(), 1);
        // Edition 750 was renamed by the second file, so its old title finds nothing, while 749
        // just before it kept its own.
        QCOMPARE(client.post(u"/api/search_book"_s, R"({"title":"长夜750"})").json().value(u"count"_s).toInt(), 0);
    }

    void laterImportUpdatesAndKeepsTheRest()
    {
        ServerProcess server;
        QCOMPARE(
            server.importJson(kValidHead + R"(    {"isbn": "9787536692930", "title": "三体"}]})", {u"--no-covers"_s})
                .exitCode,
            0);
        // A second file refers to the library and edition of the first and changes one title.
        const QByteArray second = R"({"editions": [{"isbn": "9787536692930", "title": "三体（修订）"}],
 "copies": [{"library": "SZL", "isbn": "978-7-5063-6543-7", "barcode": "A1", "status": "on_shelf"}]})";
        // The library is not in this file, nor is the edition of the copy: both are looked up in
        // the store, the edition by an ISBN with hyphens.
        const auto result = server.importJson(second, {u"--no-covers"_s});
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        // Still two: the known ISBN was updated, and the edition that the second file does not
        // list was kept.
        QCOMPARE(count(server, u"editions"_s), 2);
        QCOMPARE(count(server, u"copies"_s), 1);
        QVERIFY(dump(server).contains("三体（修订）"));
    }
};

// A main without a GUI application is enough, as QImage can draw, save and load without one.
QTEST_GUILESS_MAIN(TestServiceImport)
#include "tst_service_import.moc"

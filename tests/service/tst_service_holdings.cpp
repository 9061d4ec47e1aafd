// /api/book_page for libraries with their own systems: lendwise-server asks real Zebra
// and yaz-ztest servers on loopback over Z39.50 and SRU, through the answer cache. The
// formats are read through the application's own Backend; the cache through raw JSON.

#include "loopback_server.h"
#include "record_builders.h"
#include "server_process.h"
#include "task_helpers.h"
#include "zebra_server.h"

#include "server/backend.h"
#include "server/http_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using RecordBuilders::openedBook;

namespace {

// Builds a Z39.50 holdings_source on loopback. Each call returns a new object, so a case can
// insert or remove keys to make a variant without touching the others.
QJsonObject z3950(quint16 port, const QString &database, const QString &syntax, const QString &mapping)
{
    return {{u"type"_s, u"z3950"_s},   {u"host"_s, u"127.0.0.1"_s}, {u"port"_s, port},
            {u"database"_s, database}, {u"syntax"_s, syntax},       {u"mapping"_s, mapping}};
}

QJsonObject sru(quint16 port, const QString &version, const QString &schema, const QString &mapping)
{
    return {{u"type"_s, u"sru"_s},
            {u"base_url"_s, QString(u"http://127.0.0.1:"_s + QString::number(port) + u"/lib"_s)},
            {u"version"_s, version},
            {u"record_schema"_s, schema},
            {u"mapping"_s, mapping}};
}

// A MARC21 record as an SRU target sends it: its ISBN, its title and 952 item fields.
QByteArray marcRecord(const QString &isbn, const QString &title, const QList<QByteArray> &items)
{
    QByteArray xml = R"(<record xmlns="http://www.loc.gov/MARC21/slim"><leader>00000nam a2200000 a 4500</leader>)"
                     R"(<datafield tag="020" ind1=" " ind2=" "><subfield code="a">)"
        + isbn.toUtf8() + R"(</subfield></datafield><datafield tag="245" ind1="1" ind2="0"><subfield code="a">)"
        + title.toHtmlEscaped().toUtf8() + "</subfield></datafield>";
    for (const QByteArray &item : items)
        xml += R"(<datafield tag="952" ind1=" " ind2=" ">)" + item + "</datafield>";
    return xml + "</record>";
}

QByteArray sruAnswer(const QByteArray &record)
{
    return R"(<?xml version="1.0"?><zs:searchRetrieveResponse xmlns:zs="http://www.loc.gov/zing/srw/">)"
           R"(<zs:version>1.2</zs:version><zs:numberOfRecords>1</zs:numberOfRecords><zs:records><zs:record>)"
           R"(<zs:recordSchema>marcxml</zs:recordSchema><zs:recordPacking>xml</zs:recordPacking><zs:recordData>)"
        + record
        + R"(</zs:recordData><zs:recordPosition>1</zs:recordPosition></zs:record></zs:records>)"
          R"(</zs:searchRetrieveResponse>)";
}

// A library system that sends what no catalogue should: 600 copies of one book, a record
// of 5 MB, a title of a million characters, due dates that are no dates.
void serveHostileRecords(LoopbackServer &server)
{
    server.on(u"/hostile"_s, [](const RecordedRequest &request) {
        const QString query = request.query.queryItemValue(u"query"_s, QUrl::FullyDecoded);
        QByteArray record;
        if (query.contains(u"9787020002207"_s)) {
            QList<QByteArray> items;
            for (int i = 0; i < 600; ++i)
                items.append(R"(<subfield code="b">H</subfield><subfield code="o">I247/)" + QByteArray::number(i)
                             + "</subfield>");
            record = marcRecord(u"9787020002207"_s, u"红楼梦"_s, items);
        } else if (query.contains(u"9787020049295"_s)) {
            record = marcRecord(u"9787020049295"_s, u"三国演义"_s,
                                {R"(<subfield code="x">)" + QByteArray(5 * 1024 * 1024, 'x') + "</subfield>"});
        } else if (query.contains(u"9787536692930"_s)) {
            QList<QByteArray> items;
            for (const QByteArray &due : {"9999-99-99"_ba, "&lt;script&gt;"_ba, QByteArray(5000, '9'), "2027-01-20"_ba})
                items.append(R"(<subfield code="b">H</subfield><subfield code="o">)"
                             + QString(u"\u202eI247\u0085.5 "_s).toUtf8() + R"(</subfield><subfield code="q">)"
                             + due + "</subfield>");
            record = marcRecord(u"9787536692930"_s, u"  三体"_s + QString(1'000'000, u'长'), items);
        }
        CannedReply reply;
        reply.contentType = "text/xml";
        reply.body = record.isEmpty()
            ? R"(<?xml version="1.0"?><zs:searchRetrieveResponse xmlns:zs="http://www.loc.gov/zing/srw/"><zs:version>1.2</zs:version><zs:numberOfRecords>0</zs:numberOfRecords></zs:searchRetrieveResponse>)"_ba
            : sruAnswer(record);
        return reply;
    });
}

// Wraps a source into a library entry for the import; code "CN" gets the name "CN 图书馆".
QJsonObject library(const QString &code, QJsonObject source)
{
    return {{u"code"_s, code}, {u"name"_s, QString(code + u" 图书馆"_s)}, {u"holdings_source"_s, source}};
}

} // namespace

class TestServiceHoldings : public QObject
{
    Q_OBJECT

    ZebraServer m_zebra;
    ZebraServer m_spare; // stopped by the refresh-failure case
    YazTestServer m_ztest;
    SilentServer m_silent;
    LoopbackServer m_hostile{LoopbackServer::Transport::Http};
    ServerProcess m_server;
    QNetworkAccessManager m_nam;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<Backend> m_backend;
    // Carries the server's certificate for the raw requests made by post(); the Backend gets its
    // trust through m_http instead.
    QSslConfiguration m_ssl;

    QByteArray body(const QString &isbn, const QString &title, const QString &code)
    {
        // An empty QString is sent as "" and the key stays in the object, so cases that pass {}
        // still send all four fields.
        return QJsonDocument(
                   QJsonObject{
                       {u"isbn"_s, isbn}, {u"title"_s, title}, {u"code"_s, code}, {u"client"_s, u"macos-app"_s}})
            .toJson(QJsonDocument::Compact);
    }
    // Sends the request and returns without waiting. The reply makes progress only while an event
    // loop runs, and the caller has to call deleteLater() on it.
    QNetworkReply *post(const QString &isbn, const QString &title, const QString &code)
    {
        QNetworkRequest request(m_server.baseUrl().resolved(QUrl(u"/api/book_page"_s)));
        request.setSslConfiguration(m_ssl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        return m_nam.post(request, body(isbn, title, code));
    }
    // Several book pages at once; their answers in the order asked.
    QList<QJsonObject> together(const QList<std::tuple<QString, QString, QString>> &asks)
    {
        // All requests are sent before the first wait, so they are under way together; waiting
        // inside this loop would turn them into a sequence.
        QList<QNetworkReply *> replies;
        for (const auto &[isbn, title, code] : asks)
            replies.append(post(isbn, title, code));
        // qWaitFor runs the event loop until every reply has finished, for at most 30 seconds.
        const bool done = QTest::qWaitFor(
            [&] { return std::all_of(replies.begin(), replies.end(), [](auto *r) { return r->isFinished(); }); },
            30000);
        QList<QJsonObject> answers;
        for (QNetworkReply *r : replies) {
            // A timeout makes every answer an empty object, even for replies that did finish, and
            // any status other than 200 empties just its own. The list therefore keeps one entry
            // per question, in order.
            answers.append(done && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
                               ? QJsonDocument::fromJson(r->readAll()).object()
                               : QJsonObject());
            r->deleteLater();
        }
        return answers;
    }
    QJsonObject page(const QString &isbn, const QString &title, const QString &code)
    {
        return together({{isbn, title, code}}).value(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_zebra.start(), qPrintable(m_zebra.error()));
        QVERIFY2(m_spare.start(), qPrintable(m_spare.error()));
        QVERIFY2(m_ztest.start(), qPrintable(m_ztest.error()));
        const quint16 z = m_zebra.port();
        QJsonObject silent = z3950(m_silent.port(), u"lib"_s, u"usmarc"_s, u"952"_s);
        silent.insert(u"timeout_ms"_s, 500);
        QJsonObject cn = z3950(z, u"cnlib"_s, u"unimarc"_s, u"905"_s);
        cn.insert(u"record_charset"_s, u"gb18030"_s);
        QJsonObject noSet = z3950(z, u"lib"_s, u"xml"_s, u"952"_s);
        noSet.insert(u"element_set"_s, u"nosuchset"_s);
        serveHostileRecords(m_hostile);
        QJsonObject hostile = sru(m_hostile.port(), u"1.2"_s, u"marcxml"_s, u"952"_s);
        hostile.insert(u"base_url"_s, QString(m_hostile.baseUrl().toString() + u"/hostile"_s));
        const QJsonArray libraries{
            library(u"KOHA"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"WRONGITEMS"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"905"_s)),
            library(u"OPAC"_s, z3950(z, u"lib"_s, u"opac"_s, u"opac"_s)),
            library(u"SRU852"_s, sru(z, u"1.2"_s, u"marcxml"_s, u"852"_s)),
            library(u"SRU952"_s, sru(z, u"2.0"_s, u"marcxml"_s, u"952"_s)),
            library(u"CN"_s, cn),
            library(u"ZTEST"_s, z3950(m_ztest.port(), u"Default"_s, u"opac"_s, u"opac"_s)),
            library(u"SLOW"_s, z3950(m_ztest.port(), u"Default?search-delay=2"_s, u"opac"_s, u"opac"_s)),
            library(u"REFUSED"_s, z3950(refusedPort(), u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"PAUSED"_s, z3950(refusedPort(), u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"SILENT"_s, silent),
            library(u"NODB"_s, z3950(z, u"nosuchdb"_s, u"usmarc"_s, u"952"_s)),
            library(u"NOSET"_s, noSet),
            library(u"CACHE"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"SHARED"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"NOBOOK"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"SPARE"_s, z3950(m_spare.port(), u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"AUTH"_s, z3950(m_ztest.port(), u"Default"_s, u"opac"_s, u"opac"_s)),
            QJsonObject{{u"code"_s, u"LOCAL"_s}, {u"name"_s, u"本地馆"_s}},
            QJsonObject{{u"code"_s, u"LOCALMIX"_s}, {u"name"_s, u"本地馆（各种状态）"_s}},
            QJsonObject{{u"code"_s, u"LOCALLOST"_s}, {u"name"_s, u"本地馆（已剔除）"_s}},
            QJsonObject{{u"code"_s, u"LOCALREAD"_s}, {u"name"_s, u"本地馆（仅阅览）"_s}},
            library(u"HOSTILE"_s, hostile),
            library(u"FUTURE"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"ELSEWHERE"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"NEWERTYPE"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"TORN"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
            library(u"PORTZERO"_s, z3950(z, u"lib"_s, u"usmarc"_s, u"952"_s)),
        };
        const QJsonArray editions{QJsonObject{{u"isbn"_s, u"9787506365437"_s},
                                              {u"title"_s, u"活着"_s},
                                              {u"author"_s, u"余华"_s},
                                              {u"publisher"_s, u"作家出版社"_s}}};
        // Imported copies of every status, a withdrawn and a lost one among them.
        const auto copy = [](const QString &library, const QString &barcode, const QString &status,
                             const QString &text) {
            QJsonObject c{{u"library"_s, library},
                          {u"isbn"_s, u"9787506365437"_s},
                          {u"barcode"_s, barcode},
                          {u"status"_s, status},
                          {u"status_text"_s, text}};
            if (status == u"on_loan")
                c.insert(u"due_date"_s, u"2026-04-01"_s);
            return c;
        };
        const QJsonArray copies{
            copy(u"LOCALMIX"_s, u"M1"_s, u"on_shelf"_s, u"在架"_s),
            copy(u"LOCALMIX"_s, u"M2"_s, u"on_loan"_s, u"借出"_s),
            copy(u"LOCALMIX"_s, u"M3"_s, u"library_use"_s, u"馆内阅览"_s),
            copy(u"LOCALMIX"_s, u"M4"_s, u"unavailable"_s, u"修补中"_s),
            copy(u"LOCALMIX"_s, u"M5"_s, u"unavailable"_s, u"已剔除"_s),
            copy(u"LOCALMIX"_s, u"M6"_s, u"unavailable"_s, u"丢失"_s),
            copy(u"LOCALLOST"_s, u"L1"_s, u"unavailable"_s, u"已剔除"_s),
            copy(u"LOCALREAD"_s, u"R1"_s, u"library_use"_s, u"馆内阅览"_s),
        };
        const auto imported = m_server.importJson(
            QJsonDocument(
                QJsonObject{{u"libraries"_s, libraries}, {u"editions"_s, editions}, {u"copies"_s, copies}})
                .toJson(),
            {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        // Stored settings that no longer read: written by a newer server, cut short, or
        // edited by hand out of range.
        for (const auto &[code, config] : {std::pair{"NEWERTYPE", R"({"type":"gopher","host":"127.0.0.1"})"},
                                           std::pair{"TORN", R"({"type":"z3950","host":)"},
                                           std::pair{"PORTZERO", R"({"type":"z3950","host":"127.0.0.1","port":0,)"
                                                                 R"("database":"lib"})"}})
            QVERIFY(m_server.exec(u"UPDATE library_sources SET config = '"_s + QString::fromLatin1(config)
                                  + u"' WHERE library_code = '"_s + QString::fromLatin1(code) + u"'"_s));
        QFile credentials(m_server.dataDir() + u"/credentials.json"_s);
        QVERIFY(credentials.open(QIODevice::WriteOnly));
        credentials.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        credentials.write(R"({"AUTH": {"user": "reader", "password": "s3cret-Pa55"}})");
        credentials.close();
        // Short cache times, so that the stale paths are reached within the test.
        QVERIFY2(m_server.start({u"--cache-fresh"_s, u"1"_s, u"--cache-stale"_s, u"600"_s, u"--credentials"_s,
                                 credentials.fileName()}),
                 qPrintable(m_server.error()));
        m_ssl = QSslConfiguration::defaultConfiguration();
        m_ssl.addCaCertificates(m_server.caCertificates());
        m_http = std::make_unique<HttpClient>(&m_nam, m_server.caCertificates());
        m_backend = std::make_unique<Backend>(m_server.baseUrl(), m_http.get());
    }

    void formats_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("available");
        QTest::addColumn<QStringList>("statusTexts");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("bookTitle");
        // 952: on shelf, on loan, not for loan, lost and withdrawn (not held), another branch.
        const QStringList koha{u"在馆"_s, u"借出"_s, u"仅供馆内阅览"_s, u"在馆"_s};
        // Lost and withdrawn copies are dropped before counting. Of the four left, the one on the
        // shelf and the one at the other branch are available, hence 4 and 2.
        QTest::addRow("koha 952") << u"KOHA"_s << u"978-7-5063-6543-7"_s << u"活着"_s << u"ok"_s << 4 << 2 << koha
                                  << u"Z39.50"_s << u"活着"_s;
        // The same copies as in the 952 row, but with the opac mapping the not-for-loan text is
        // shown in the library system's own words.
        QTest::addRow("opac syntax") << u"OPAC"_s << u"9787506365437"_s << u"活着"_s << u"ok"_s << 4 << 2
                                     << QStringList{u"在馆"_s, u"借出"_s, u"Not for loan"_s, u"在馆"_s} << u"Z39.50"_s
                                     << u"活着"_s;
        // In transit, reserved and on loan all count as held and none as available, hence 3 and 0.
        QTest::addRow("opac transit and hold")
            << u"OPAC"_s << u"9787536692930"_s << u"三体"_s << u"ok"_s << 3 << 0
            << QStringList{u"In transit"_s, u"已被预约"_s, u"借出"_s} << u"Z39.50"_s << u"三体"_s;
        // A copy whose status is unknown counts towards the total but is not promised as
        // available.
        QTest::addRow("sru 852") << u"SRU852"_s << u"9787020090006"_s << u"围城"_s << u"ok"_s << 2 << 0
                                 << QStringList{u"馆藏（状态未知）"_s, u"仅供馆内阅览"_s} << u"SRU"_s << u"围城"_s;
        QTest::addRow("sru 2.0 952") << u"SRU952"_s << u"9787506365437"_s << u"活着"_s << u"ok"_s << 4 << 2 << koha
                                     << u"SRU"_s << u"活着"_s;
        // The ISBN is asked in its ten-digit form and must lead to the same record as
        // 9787506365437.
        QTest::addRow("isbn-13 asked as 10") << u"KOHA"_s << u"7-5063-6543-X"_s << u"活着"_s << u"ok"_s << 4 << 2 << koha
                                             << u"Z39.50"_s << u"活着"_s;
        // The reverse direction: 9787020002207 corresponds to 702000220X, so a search for the
        // thirteen digits alone would miss a record that has the older form.
        QTest::addRow("isbn-10 asked as 13") << u"KOHA"_s << u"9787020002207"_s << u"红楼梦"_s << u"ok"_s << 1 << 1
                                             << QStringList{u"在馆"_s} << u"Z39.50"_s << u"红楼梦"_s;
        // This ISBN differs from the one in the other 活着 rows, yet the same four copies are
        // expected, found through the title.
        QTest::addRow("title fallback") << u"SRU952"_s << u"9787530213506"_s << u"活着"_s << u"ok"_s << 4 << 2 << koha
                                        << u"SRU"_s << u"活着"_s;
        QTest::addRow("cnmarc gb18030 outside gbk")
            << u"CN"_s << u"9787020156580"_s << u"朱镕基答记者问"_s << u"ok"_s << 1 << 0
            << QStringList{u"馆藏（状态未知）"_s} << u"Z39.50"_s << u"朱镕基答记者问"_s;
        // A record exists, but with no copy left to count the answer is the same "nobook" as for
        // no record at all.
        QTest::addRow("only lost copies") << u"KOHA"_s << u"9787020192632"_s << u"呐喊"_s << u"nobook"_s << 0 << 0
                                          << QStringList{} << u"Z39.50"_s << u"呐喊"_s;
        // With no record to describe the book, the title in the answer is the one that was asked.
        QTest::addRow("no record") << u"KOHA"_s << u"9780000000002"_s << u"不存在的书"_s << u"nobook"_s << 0 << 0
                                   << QStringList{} << u"Z39.50"_s << u"不存在的书"_s;
        QTest::addRow("yaz-ztest opac") << u"ZTEST"_s << QString() << u"How to program a computer"_s << u"ok"_s << 1
                                        << 1 << QStringList{u"在馆"_s} << u"Z39.50"_s << u"How to program a computer"_s;
    }
    void formats()
    {
        QFETCH(QString, code);
        QFETCH(QString, isbn);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(int, total);
        QFETCH(int, available);
        QFETCH(QStringList, statusTexts);
        QFETCH(QString, source);
        QFETCH(QString, bookTitle);
        const BookPage read = run(m_backend->loadBookPage(openedBook(isbn, title), code));
        const BookPage &page = read;
        QCOMPARE(page.result.code, code);
        QCOMPARE(page.result.status, status);
        QCOMPARE(page.result.copiesTotal, total);
        QCOMPARE(page.result.copiesAvailable, available);
        // Only the part before " · " is fixed here. The words after it tell a live answer from a
        // stored one, and several rows ask the same library for the same book.
        QVERIFY(page.result.source.value_or(QString()).startsWith(source + u" · "_s));
        QVERIFY(page.result.durationMs.has_value());
        QStringList texts;
        for (const Holding &h : page.result.holdings.value_or(QList<Holding>()))
            texts.append(h.statusText());
        // The lists are compared unsorted, so the copies must come in the order the table gives.
        QCOMPARE(texts, statusTexts);
        QCOMPARE(page.book.title, bookTitle);
        // A row without an ISBN compares the field with itself and so accepts whatever the record
        // supplied.
        QCOMPARE(page.book.isbn, isbn.isEmpty() ? page.book.isbn : isbn);
    }

    // A library system's answer is held to the limits of an imported one before anyone
    // sees it: copies past one page counted, not listed; a record over 4 MiB unreadable;
    // texts trimmed, cleaned and capped; only real dates as due dates.
    void hostileRecordsAreBounded()
    {
        const QJsonObject many = page(u"9787020002207"_s, u"红楼梦"_s, u"HOSTILE"_s);
        const QJsonObject manyResult = many.value(u"library_result"_s).toObject();
        QCOMPARE(manyResult.value(u"status"_s).toString(), u"ok"_s);
        QCOMPARE(manyResult.value(u"holdings"_s).toArray().size(), 500);
        QCOMPARE(manyResult.value(u"copies_total"_s).toInteger(), 600);
        QCOMPARE(manyResult.value(u"copies_available"_s).toInteger(), 600);
        QCOMPARE(manyResult.value(u"note"_s).toString(), u"仅列出 500 册，另有 100 册未列出"_s);

        const QJsonObject huge = page(u"9787020049295"_s, u"三国演义"_s, u"HOSTILE"_s);
        const QJsonObject hugeResult = huge.value(u"library_result"_s).toObject();
        QCOMPARE(hugeResult.value(u"status"_s).toString(), u"error"_s);
        QCOMPARE(hugeResult.value(u"error"_s).toString(), u"图书馆系统返回的记录无法读取"_s);

        const QJsonObject odd = page(u"9787536692930"_s, u"三体"_s, u"HOSTILE"_s);
        const QString title = odd.value(u"book"_s).toObject().value(u"title"_s).toString();
        QCOMPARE(title.size(), 500);
        QVERIFY(title.startsWith(u"三体长"_s));
        const QJsonArray holdings = odd.value(u"library_result"_s).toObject().value(u"holdings"_s).toArray();
        QCOMPARE(holdings.size(), 4);
        QStringList dues;
        for (const QJsonValue h : holdings) {
            QCOMPARE(h.toObject().value(u"callno"_s).toString(), u"I247 .5"_s);
            dues.append(h.toObject().value(u"retudate"_s).toString(u"absent"_s));
        }
        QCOMPARE(dues, (QStringList{u"absent"_s, u"absent"_s, u"absent"_s, u"2027-01-20"_s}));
        // And through the application's own reader, which refuses what it cannot read.
        const BookPage read = run(m_backend->loadBookPage(openedBook(u"9787020002207"_s, u"红楼梦"_s), u"HOSTILE"_s));
        QCOMPARE(read.result.copiesTotal, 600);
        QCOMPARE(read.result.holdings.value_or(QList<Holding>()).size(), 500);
    }

    // An answer stamped a day ahead (a wrong clock, a hand-written row) is never served as
    // fresh: the library is asked again, and the answer it gives replaces the row.
    void answerFromTheFutureIsAskedAgain()
    {
        const QString now = m_server.onPostgres() ? u"(extract(epoch from now()) * 1000)::bigint"_s
                                                  : u"CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)"_s;
        const QString future = u"{\"found\":true,\"copies\":[{\"state\":0,\"status\":\"未来\"}]}"_s;
        QVERIFY(m_server.exec(u"INSERT INTO answer_cache(library_code, edition_key, fetched_at, nobook, payload)"
                              " VALUES ('FUTURE', '9787506365437', "_s
                              + now + u" + 86400000, "_s + (m_server.onPostgres() ? u"false"_s : u"0"_s) + u", '"_s
                              + future + u"')"_s));
        const QJsonObject answer = page(u"9787506365437"_s, u"活着"_s, u"FUTURE"_s);
        QCOMPARE(answer.value(u"cache_hit"_s).toBool(true), false);
        const QJsonObject result = answer.value(u"library_result"_s).toObject();
        QCOMPARE(result.value(u"source"_s).toString(), u"Z39.50 · 实时"_s);
        QVERIFY(!QJsonDocument(result).toJson().contains("未来"));
        const QList<QStringList> stamped = m_server.rows(u"SELECT fetched_at <= "_s + now
                                                         + u" FROM answer_cache WHERE library_code = 'FUTURE'"_s);
        QCOMPARE(stamped, (QList<QStringList>{{m_server.onPostgres() ? u"t"_s : u"1"_s}}));
    }

    void remoteRecordDescribesAnEditionWeDoNotHave()
    {
        // The title is left empty and this book was not imported, so the title and author checked
        // below can only come from the library's record.
        const QJsonObject answer = page(u"9787536692930"_s, QString(), u"KOHA"_s);
        const QJsonObject book = answer.value(u"book"_s).toObject();
        QCOMPARE(book.value(u"title"_s).toString(), u"三体"_s);
        QCOMPARE(book.value(u"author"_s).toString(), u"刘慈欣"_s);
        QCOMPARE(book.value(u"isbn"_s).toString(), u"9787536692930"_s);
        QCOMPARE(answer.value(u"sources"_s).toArray(), QJsonArray{u"Z39.50"_s});
    }

    void failuresAreErrorsNeverNotHeld_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addRow("refused") << u"REFUSED"_s << u"图书馆系统连接失败"_s;
        QTest::addRow("never answers") << u"SILENT"_s << u"图书馆系统无响应"_s;
        QTest::addRow("wrong database") << u"NODB"_s << u"图书馆系统找不到所配置的数据库"_s;
        QTest::addRow("format not offered") << u"NOSET"_s << u"图书馆系统不提供所需的记录格式"_s;
    }
    void failuresAreErrorsNeverNotHeld()
    {
        QFETCH(QString, code);
        QFETCH(QString, error);
        // A failing library system is still a readable book page: run() returns it, and the
        // failure is in the result's status and error text.
        const BookPage read = run(m_backend->loadBookPage(openedBook(u"9787506365437"_s, u"活着"_s), code));
        QCOMPARE(read.result.status, u"error"_s);
        QCOMPARE(read.result.error.value_or(QString()), error);
        QCOMPARE(read.result.copiesTotal, 0);
        // Not cached: the next reader asks again and gets a fresh failure.
        const QJsonObject again = page(u"9787506365437"_s, u"活着"_s, code);
        // The default of true makes a missing cache_hit fail the check, where a default of false
        // would let it pass.
        QCOMPARE(again.value(u"cache_hit"_s).toBool(true), false);
        QCOMPARE(again.value(u"library_result"_s).toObject().value(u"status"_s).toString(), u"error"_s);
    }

    void pauseAfterThreeFailures()
    {
        // Each of the three must show the plain connection error, which proves that the pause does
        // not begin too early.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(page(u"9787506365437"_s, {}, u"PAUSED"_s)
                         .value(u"library_result"_s)
                         .toObject()
                         .value(u"error"_s)
                         .toString(),
                     u"图书馆系统连接失败"_s);
        // The fourth request gets the pause message instead, still with status "error", so a
        // paused library is never taken for one without the book.
        const QJsonObject paused = page(u"9787506365437"_s, {}, u"PAUSED"_s).value(u"library_result"_s).toObject();
        QCOMPARE(paused.value(u"status"_s).toString(), u"error"_s);
        QCOMPARE(paused.value(u"error"_s).toString(), u"图书馆系统多次连接失败，暂停查询，请稍后再试"_s);
    }

    void slowTargetDoesNotDelayOthers()
    {
        // The database name tells yaz-ztest to delay its search by two seconds. The reply is left
        // open while the next request is made.
        QNetworkReply *slow = post({}, u"How to program a computer"_s, u"SLOW"_s);
        QElapsedTimer clock;
        clock.start();
        // No earlier case asks KOHA for this book, so the answer needs a real lookup and does not
        // come from the cache. Waiting in page() runs the event loop for the slow reply as well.
        const QJsonObject other = page(u"9787020090006"_s, u"围城"_s, u"KOHA"_s);
        const qint64 otherMs = clock.elapsed();
        QVERIFY(!other.isEmpty());
        QVERIFY2(!slow->isFinished(), "the other library was answered only after the slow one");
        qInfo("another library answered after %lld ms while the slow system was waited for", otherMs);
        QVERIFY(QTest::qWaitFor([&] { return slow->isFinished(); }, 15000));
        const QJsonObject late = QJsonDocument::fromJson(slow->readAll()).object();
        QCOMPARE(late.value(u"library_result"_s).toObject().value(u"status"_s).toString(), u"ok"_s);
        slow->deleteLater();
    }

    void cacheFreshThenStale()
    {
        // The counter includes searches made by earlier cases, so the checks are relative to this
        // value.
        const int before = m_zebra.searches();
        const QJsonObject first = page(u"9787506365437"_s, u"活着"_s, u"CACHE"_s);
        QCOMPARE(first.value(u"cache_hit"_s).toBool(), false);
        QCOMPARE(first.value(u"library_result"_s).toObject().value(u"source"_s).toString(), u"Z39.50 · 实时"_s);
        // QTRY_COMPARE polls, so a count that arrives shortly after the answer is accepted.
        QTRY_COMPARE(m_zebra.searches(), before + 1);
        // Fresh: answered from the cache, nobody asked.
        const QJsonObject fresh = page(u"9787506365437"_s, u"活着"_s, u"CACHE"_s);
        QCOMPARE(fresh.value(u"cache_hit"_s).toBool(), true);
        QCOMPARE(fresh.value(u"library_result"_s).toObject().value(u"copies_total"_s),
                 first.value(u"library_result"_s).toObject().value(u"copies_total"_s));
        // Not polled, since the number must not have moved.
        QCOMPARE(m_zebra.searches(), before + 1);
        // Stale: still answered at once, and several readers share one refresh.
        QTest::qWait(1100);
        // The wait of 1100 ms is past the one second of freshness and far below the 600 seconds
        // for which a stale answer may be used.
        const QList<QJsonObject> stale = together({{u"9787506365437"_s, u"活着"_s, u"CACHE"_s},
                                                   {u"9787506365437"_s, u"活着"_s, u"CACHE"_s},
                                                   {u"9787506365437"_s, u"活着"_s, u"CACHE"_s},
                                                   {u"9787506365437"_s, u"活着"_s, u"CACHE"_s}});
        for (const QJsonObject &s : stale) {
            QCOMPARE(s.value(u"cache_hit"_s).toBool(), true);
            QCOMPARE(s.value(u"library_result"_s).toObject().value(u"source"_s).toString(), u"Z39.50 · 刚刚"_s);
        }
        QTRY_COMPARE(m_zebra.searches(), before + 2);
        // The check above passes as soon as the count reaches the expected number. The pause gives
        // a surplus refresh time to show up before the count is compared again.
        QTest::qWait(200);
        QCOMPARE(m_zebra.searches(), before + 2);
    }

    void concurrentReadersShareOneRequest()
    {
        const int before = m_zebra.searches();
        const QList<QJsonObject> answers = together({{u"9787020090006"_s, u"围城"_s, u"SHARED"_s},
                                                     {u"9787020090006"_s, u"围城"_s, u"SHARED"_s},
                                                     {u"9787020090006"_s, u"围城"_s, u"SHARED"_s},
                                                     {u"9787020090006"_s, u"围城"_s, u"SHARED"_s},
                                                     {u"9787020090006"_s, u"围城"_s, u"SHARED"_s}});
        // The record for 围城 has copies in field 852, as the SRU852 row shows, but this library
        // reads 952 and therefore finds none. What matters here is that five readers cause one
        // search.
        for (const QJsonObject &a : answers)
            QCOMPARE(a.value(u"library_result"_s).toObject().value(u"status"_s).toString(), u"nobook"_s);
        QTRY_COMPARE(m_zebra.searches(), before + 1);
        QTest::qWait(200);
        QCOMPARE(m_zebra.searches(), before + 1);
    }

    void nobookIsCached()
    {
        const int before = m_zebra.searches();
        // The empty title leaves nothing for a second search by title, so this lookup costs
        // exactly one search.
        QCOMPARE(page(u"9780000000002"_s, {}, u"NOBOOK"_s).value(u"cache_hit"_s).toBool(), false);
        QTest::qWait(1100); // past the fresh time of answers: "not held" is kept longer
        const QJsonObject again = page(u"9780000000002"_s, {}, u"NOBOOK"_s);
        QCOMPARE(again.value(u"cache_hit"_s).toBool(), true);
        QCOMPARE(again.value(u"library_result"_s).toObject().value(u"status"_s).toString(), u"nobook"_s);
        QCOMPARE(m_zebra.searches(), before + 1);
    }

    void failedRefreshKeepsTheStaleAnswer()
    {
        QCOMPARE(page(u"9787506365437"_s, u"活着"_s, u"SPARE"_s).value(u"cache_hit"_s).toBool(), false);
        // Stopping m_spare leaves m_zebra running, which the probe cases further down still need.
        m_spare.stop();
        QTest::qWait(1100);
        for (int i = 0; i < 2; ++i) {
            // The first starts a refresh that fails; the second still gets the stored answer.
            const QJsonObject stale = page(u"9787506365437"_s, u"活着"_s, u"SPARE"_s);
            QCOMPARE(stale.value(u"cache_hit"_s).toBool(), true);
            QCOMPARE(stale.value(u"library_result"_s).toObject().value(u"status"_s).toString(), u"ok"_s);
            // Gives the refresh started by the first round time to fail, so the second round shows
            // that the failure did not replace the stored answer.
            QTest::qWait(100);
        }
    }

    void secretsStayInTheCredentialsFile()
    {
        QNetworkReply *reply = post({}, u"How to program a computer"_s, u"AUTH"_s);
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
        // The raw bytes are kept because the password is looked for in the whole answer, not just
        // in known fields.
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        QCOMPARE(QJsonDocument::fromJson(answer)[u"library_result"_s][u"status"_s].toString(), u"ok"_s);
        QVERIFY(!answer.contains("s3cret"));
        if (m_server.onPostgres()) {
            // The tables that hold what libraries' systems said and how they are reached.
            for (const QString &sql : {u"SELECT payload FROM answer_cache"_s, u"SELECT config FROM library_sources"_s}) {
                const QList<QStringList> rows = m_server.rows(sql);
                // An empty result would make the loop below pass without having looked at
                // anything.
                QVERIFY(!rows.isEmpty());
                for (const QStringList &row : rows)
                    QVERIFY2(!row.join(u' ').contains(u"s3cret"_s), "a password reached the database");
            }
            // With PostgreSQL there is no database file to read, so the checks below apply to
            // SQLite only.
            return;
        }
        QFile db(m_server.databasePath());
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY2(!db.readAll().contains("s3cret"), "a password reached the database");
        // SQLite in WAL mode writes changes to this file first, so recent rows may be here and not
        // yet in the main file. If it does not exist, open() fails and the check is skipped.
        QFile wal(m_server.databasePath() + u"-wal"_s);
        if (wal.open(QIODevice::ReadOnly))
            QVERIFY2(!wal.readAll().contains("s3cret"), "a password reached the database journal");
    }

    void sourceSettingsAreChecked_data()
    {
        QTest::addColumn<QJsonObject>("source");
        QTest::addColumn<QString>("reason");
        QJsonObject badHost = z3950(210, u"lib"_s, u"usmarc"_s, u"952"_s);
        badHost.insert(u"host"_s, u"bad host;rm"_s);
        QJsonObject badPort = z3950(210, u"lib"_s, u"usmarc"_s, u"952"_s);
        badPort.insert(u"port"_s, 70000);
        QJsonObject badMapping = z3950(210, u"lib"_s, u"usmarc"_s, u"999"_s);
        QJsonObject opacMismatch = z3950(210, u"lib"_s, u"usmarc"_s, u"opac"_s);
        QJsonObject noDatabase = z3950(210, u"lib"_s, u"usmarc"_s, u"952"_s);
        noDatabase.remove(u"database"_s);
        QJsonObject badUrl = sru(210, u"1.2"_s, u"marcxml"_s, u"852"_s);
        badUrl.insert(u"base_url"_s, u"ftp://example.org/lib"_s);
        QJsonObject userInUrl = sru(210, u"1.2"_s, u"marcxml"_s, u"852"_s);
        userInUrl.insert(u"base_url"_s, u"http://user:pw@example.org/lib"_s);
        QJsonObject badVersion = sru(210, u"3.0"_s, u"marcxml"_s, u"852"_s);
        QTest::addRow("host") << badHost << u"holdings_source.host"_s;
        QTest::addRow("port") << badPort << u"holdings_source.port"_s;
        QTest::addRow("mapping") << badMapping << u"holdings_source.mapping"_s;
        QTest::addRow("opac mapping without opac syntax") << opacMismatch << u"opac"_s;
        QTest::addRow("database missing") << noDatabase << u"holdings_source.database"_s;
        QTest::addRow("sru scheme") << badUrl << u"holdings_source.base_url"_s;
        QTest::addRow("sru user in address") << userInUrl << u"holdings_source.base_url"_s;
        QTest::addRow("sru version") << badVersion << u"holdings_source.version"_s;
        QTest::addRow("unknown type") << QJsonObject{{u"type"_s, u"ftp"_s}} << u"holdings_source.type"_s;
        QTest::addRow("ilas without referer")
            << QJsonObject{{u"type"_s, u"ilas"_s}, {u"base_url"_s, u"https://lib.example.cn/prod-api"_s}}
            << u"holdings_source.referer"_s;
        QTest::addRow("interlib search") << QJsonObject{{u"type"_s, u"interlib"_s},
                                                        {u"base_url"_s, u"http://10.0.0.8/opac"_s},
                                                        {u"search"_s, u"xml"_s}}
                                         << u"holdings_source.search"_s;
    }
    void sourceSettingsAreChecked()
    {
        QFETCH(QJsonObject, source);
        QFETCH(QString, reason);
        ServerProcess other;
        const auto imported = other.importJson(
            QJsonDocument(QJsonObject{{u"libraries"_s, QJsonArray{library(u"BADLIB"_s, source)}}}).toJson());
        QCOMPARE(imported.exitCode, 1);
        QVERIFY2(imported.errors.contains(reason), qPrintable(imported.errors));
        QVERIFY2(imported.errors.contains(u"library BADLIB"_s), qPrintable(imported.errors));
    }

    // `lendwise-server probe` asks past the cache and shows the answer and the raw record.
    void probe_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("shown");
        QTest::addRow("Koha 952, ISBN-10 asked") << u"KOHA"_s << u"7-5063-6543-X"_s << 0
                                                 << QStringList{u"Z39.50 127.0.0.1:"_s, u"holdings 952"_s,
                                                                u"\"status\": \"ok\""_s, u"Z39.50 · 实时"_s,
                                                                u"245 10 $a 活着 /"_s};
        QTest::addRow("CNMARC GB18030") << u"CN"_s << u"9787020156580"_s << 0
                                        << QStringList{u"records in gb18030"_s, u"\"status\": \"ok\""_s, u"刘䶮"_s};
        QTest::addRow("not held") << u"KOHA"_s << u"9780000000002"_s << 0 << QStringList{u"\"status\": \"nobook\""_s};
        QTest::addRow("wrong database") << u"NODB"_s << u"9787506365437"_s << 3
                                        << QStringList{u"\"status\": \"error\""_s, u"diagnostic: "_s};
        QTest::addRow("local") << u"LOCAL"_s << u"9787506365437"_s << 0 << QStringList{u"imported copies"_s};
        // The administrator's stumbling blocks: the item fields are elsewhere; the fallback.
        QTest::addRow("other item fields") << u"WRONGITEMS"_s << u"9787506365437"_s << 0
                                           << QStringList{u"hint: 记录中没有 905 字段，但有 952 字段"_s,
                                                          u"record charset UTF-8"_s};
        QTest::addRow("title fallback") << u"KOHA"_s << u"9780000000002 --title 活着 --author 余华"_s << 0
                                        << QStringList{u"query: isbn 9780000000002, title 活着, author 余华"_s,
                                                       u"\"status\": \"ok\""_s};
    }
    void probe()
    {
        QFETCH(QString, code);
        QFETCH(QString, isbn);
        QFETCH(int, exitCode);
        QFETCH(QStringList, shown);
        QStringList args{u"probe"_s, code};
        // "ISBN --option value …": the options after the ISBN.
        const QStringList words = isbn.split(u' ');
        args.append(words.first());
        for (qsizetype i = 1; i + 1 < words.size(); i += 2)
            args << words[i] << words[i + 1];
        const auto result = m_server.command(args);
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.output + result.errors));
        for (const QString &text : shown)
            QVERIFY2(result.output.contains(text), qPrintable(text + u" not in:\n"_s + result.output));
    }

    // Imported copies reach the answer the way a library system's do: lost and withdrawn
    // ones neither listed nor counted, `available` only when a copy can be borrowed or
    // is known not to be.
    void localCopiesAnswerLikeAnySource_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("available");
        QTest::addColumn<QStringList>("statusTexts");
        QTest::addColumn<QJsonValue>("anyAvailable");
        QTest::addRow("every status") << u"LOCALMIX"_s << u"ok"_s << 4 << 1
                                      << QStringList{u"修补中"_s, u"借出"_s, u"在架"_s, u"馆内阅览"_s}
                                      << QJsonValue(true);
        QTest::addRow("only withdrawn") << u"LOCALLOST"_s << u"nobook"_s << 0 << 0 << QStringList{}
                                        << QJsonValue(QJsonValue::Undefined);
        QTest::addRow("only library use") << u"LOCALREAD"_s << u"ok"_s << 1 << 0 << QStringList{u"馆内阅览"_s}
                                          << QJsonValue(false);
        QTest::addRow("none imported") << u"LOCAL"_s << u"nobook"_s << 0 << 0 << QStringList{}
                                       << QJsonValue(QJsonValue::Undefined);
    }
    void localCopiesAnswerLikeAnySource()
    {
        QFETCH(QString, code);
        QFETCH(QString, status);
        QFETCH(int, total);
        QFETCH(int, available);
        QFETCH(QStringList, statusTexts);
        QFETCH(QJsonValue, anyAvailable);
        const QJsonObject answer = page(u"9787506365437"_s, u"活着"_s, code);
        const QJsonObject result = answer.value(u"library_result"_s).toObject();
        QCOMPARE(result.value(u"code"_s).toString(), code);
        QCOMPARE(result.value(u"source"_s).toString(), u"本地馆藏库"_s);
        QCOMPARE(answer.value(u"sources"_s).toArray(), (QJsonArray{u"本地书目库"_s, u"本地馆藏库"_s}));
        QCOMPARE(answer.value(u"cache_hit"_s), QJsonValue(false));
        QCOMPARE(result.value(u"status"_s).toString(), status);
        QCOMPARE(result.value(u"copies_total"_s).toInt(-1), total);
        QCOMPARE(result.value(u"copies_available"_s).toInt(-1), available);
        QCOMPARE(result.value(u"available"_s), anyAvailable);
        QStringList texts;
        for (const QJsonValue h : result.value(u"holdings"_s).toArray()) {
            const QJsonObject holding = h.toObject();
            texts.append(holding.value(u"status"_s).toString());
            // Only shelf and loan say yes or no for one copy.
            const QString text = texts.constLast();
            QCOMPARE(holding.contains(u"available"_s), text == u"在架" || text == u"借出");
            QCOMPARE(holding.contains(u"retudate"_s), text == u"借出");
        }
        texts.sort();
        QStringList expected = statusTexts;
        expected.sort();
        QCOMPARE(texts, expected);
    }

    // A library whose stored settings do not read imported no copies: its answer is a
    // configuration error, never "not held" from copies it does not have.
    void unreadableSettingsAreAConfigurationError_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addRow("a newer server's type") << u"NEWERTYPE"_s;
        QTest::addRow("cut short") << u"TORN"_s;
        QTest::addRow("out of range") << u"PORTZERO"_s;
    }
    void unreadableSettingsAreAConfigurationError()
    {
        QFETCH(QString, code);
        const BookPage read = run(m_backend->loadBookPage(openedBook(u"9787506365437"_s, u"活着"_s), code));
        QCOMPARE(read.result.status, u"error"_s);
        QCOMPARE(read.result.error.value_or(QString()), u"图书馆系统的地址或设置有误"_s);
        QCOMPARE(read.result.copiesTotal, 0);
        QCOMPARE(read.result.source.value_or(QString()), u"图书馆系统 · 实时"_s);
        QCOMPARE(read.book.publisher, u"作家出版社"_s);
    }

    // A book our catalogue lacks gets the same answer whichever provider answers for the
    // library: the client's book, and a result with its source and its time.
    void bookWeLackAnswersAlikeFromEveryProvider_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QJsonArray>("sources");
        QTest::addRow("imported copies") << u"LOCAL"_s << u"nobook"_s << u"本地馆藏库"_s
                                         << QJsonArray{u"本地书目库"_s, u"本地馆藏库"_s};
        QTest::addRow("a library system") << u"ELSEWHERE"_s << u"nobook"_s << u"Z39.50 · 实时"_s
                                          << QJsonArray{u"Z39.50"_s};
        QTest::addRow("a system that fails") << u"REFUSED"_s << u"error"_s << u"Z39.50 · 实时"_s
                                             << QJsonArray{u"Z39.50"_s};
        QTest::addRow("settings that do not read") << u"TORN"_s << u"error"_s << u"图书馆系统 · 实时"_s
                                                   << QJsonArray{u"图书馆系统"_s};
    }
    void bookWeLackAnswersAlikeFromEveryProvider()
    {
        QFETCH(QString, code);
        QFETCH(QString, status);
        QFETCH(QString, source);
        QFETCH(QJsonArray, sources);
        const QJsonObject answer = page(u"978-0-00-000000-2"_s, u"不存在的书"_s, code);
        QCOMPARE(answer.keys(), (QStringList{u"book"_s, u"cache_hit"_s, u"duration_ms"_s, u"library_result"_s,
                                             u"sources"_s}));
        QCOMPARE(answer.value(u"book"_s).toObject(), (QJsonObject{{u"book_id"_s, u"9780000000002"_s},
                                                                  {u"title"_s, u"不存在的书"_s},
                                                                  {u"author"_s, QString()},
                                                                  {u"publisher"_s, QString()},
                                                                  {u"pubdate"_s, QString()},
                                                                  {u"isbn"_s, u"9780000000002"_s}}));
        QCOMPARE(answer.value(u"cache_hit"_s), QJsonValue(false));
        QCOMPARE(answer.value(u"sources"_s).toArray(), sources);
        QVERIFY(answer.value(u"duration_ms"_s).isDouble());
        const QJsonObject result = answer.value(u"library_result"_s).toObject();
        QCOMPARE(result.value(u"code"_s).toString(), code);
        QCOMPARE(result.value(u"name"_s).toString().isEmpty(), false);
        QCOMPARE(result.value(u"source"_s).toString(), source);
        QCOMPARE(result.value(u"status"_s).toString(), status);
        QCOMPARE(result.value(u"copies_total"_s), QJsonValue(0));
        QCOMPARE(result.value(u"copies_available"_s), QJsonValue(0));
        QVERIFY(result.value(u"duration_ms"_s).isDouble());
        QCOMPARE(result.contains(u"holdings"_s), status == u"nobook");
        QCOMPARE(result.contains(u"error"_s), status == u"error");
    }

    void localLibraryKeepsItsCopies()
    {
        // LOCAL has no holdings_source, and the import brought an edition but no copies. The
        // answer is therefore "nobook" from the server's own stock, with no library system named
        // as its source.
        const QJsonObject answer = page(u"9787506365437"_s, u"活着"_s, u"LOCAL"_s);
        QCOMPARE(answer.value(u"library_result"_s).toObject().value(u"status"_s).toString(), u"nobook"_s);
        QCOMPARE(answer.value(u"library_result"_s).toObject().value(u"source"_s).toString(), u"本地馆藏库"_s);
    }
};

// No GUI classes are used, so a QCoreApplication is enough, and it still provides the event loop
// the network replies need.
QTEST_GUILESS_MAIN(TestServiceHoldings)
#include "tst_service_holdings.moc"

// What a careless or hostile client may send: none of it crashes the server, leaks
// into SQL, or gets anything but a clear Chinese error.

#include "server_process.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The literals carry their own length, so the NUL in the middle of one payload stays part of the
// string instead of ending it. The list mixes quotes that would close a literal, LIKE wildcards,
// full-text operators and placeholder syntax, because a search term can pass through each of these
// grammars.
QStringList sqlPayloads()
{
    return {u"'; DROP TABLE editions; --"_s,
            u"\" OR 1=1 --"_s,
            u"活着' OR '1'='1"_s,
            u"%"_s,
            u"_"_s,
            u"%活%"_s,
            u"\\"_s,
            u"\"活着\" OR 三*"_s, // FTS5 query syntax
            u"NEAR(活着 三体)"_s,
            u"title_key:活着"_s,
            u"a\u0000b"_s,
            u"?1 ?2 :name @x $y"_s,
            QString(200, u'\'')};
}

} // namespace

// Every test shares one server and one catalogue, loaded once in initTestCase(). The tests only
// send requests and import nothing, so their order does not matter, and a test that may have done
// damage ends with catalogueIntact() to show the next one starts from the same data.
class TestServiceHostile : public QObject
{
    Q_OBJECT

    ServerProcess m_server;
    // Created only once the server is up, hence a pointer. Declared after m_server, so it is
    // destroyed before the server it talks to.
    std::unique_ptr<Client> m_client;

    // Not a slot, so Qt Test does not run it by itself. A failing QCOMPARE returns from this
    // helper only and not from the caller, which is why the tests call it as their last step.
    void catalogueIntact()
    {
        const Reply libraries = m_client->get(u"/api/libraries"_s);
        QCOMPARE(libraries.status, 200);
        QCOMPARE(libraries.json().value(u"count"_s).toInt(), 20);
        const Reply search = m_client->post(u"/api/search_book"_s, R"({"title":"活着"})");
        QCOMPARE(search.status, 200);
        QVERIFY(search.json().value(u"count"_s).toInt() >= 3);
    }

    // Gives an empty string when the field is missing or is not a string, so callers need only
    // test for emptiness.
    static QString errorText(const Reply &r) { return r.json().value(u"error"_s).toString(); }

private Q_SLOTS:
    // The import comes before the start, so the catalogue is there from the first request. If a
    // check fails here, Qt Test runs none of the test functions, and m_client is never used while
    // null.
    void initTestCase()
    {
        const auto imported = m_server.import(ServerProcess::samplePath(), {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_client = std::make_unique<Client>(m_server);
    }

    void badBodies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Both endpoints must refuse the same nine malformed bodies. The path is part of the row
        // name to keep the names unique.
        for (const char *path : {"/api/search_book", "/api/book_page"}) {
            const QString p = QString::fromLatin1(path);
            QTest::addRow("%s: not JSON", path) << p << QByteArray("{title: 活着") << 400;
            QTest::addRow("%s: empty", path) << p << QByteArray() << 400;
            QTest::addRow("%s: array", path) << p << QByteArray(R"(["活着"])") << 400;
            QTest::addRow("%s: string", path) << p << QByteArray(R"("活着")") << 400;
            QTest::addRow("%s: truncated", path) << p << QByteArray("{\"title\":\"活") << 400;
            // The code and isbn fields are there for book_page; the wrongly typed title is what
            // both endpoints have in common.
            QTest::addRow("%s: number field", path) << p << QByteArray(R"({"title":1,"code":"SZL","isbn":""})") << 400;
            QTest::addRow("%s: object field", path) << p << QByteArray(R"({"title":{},"code":"SZL"})") << 400;
            QTest::addRow("%s: invalid UTF-8", path) << p << QByteArray("{\"title\":\"\xff\xfe\"}") << 400;
            // 65536 letters plus 12 bytes of JSON around them make 65548 bytes. The title is also
            // too long, but the size of the body must be judged first: 413, not 400.
            QTest::addRow("%s: just over 64 KiB", path)
                << p << QByteArray(R"({"title":")" + QByteArray(64 * 1024, 'a') + R"("})") << 413;
        }
        // Two spaces count as no title at all.
        QTest::addRow("search: empty title") << u"/api/search_book"_s << QByteArray(R"({"title":"  "})") << 400;
        QTest::addRow("search: no title") << u"/api/search_book"_s << QByteArray(R"({"name":"活着"})") << 400;
        // This body is far below the size limit, so it is the length of the title itself that is
        // refused.
        QTest::addRow("search: long title")
            << u"/api/search_book"_s << QByteArray(R"({"title":")" + QByteArray(300, 'a') + R"("})") << 400;
        QTest::addRow("page: no code") << u"/api/book_page"_s << QByteArray(R"({"title":"活着","isbn":""})") << 400;
        // The code is valid here, but with both title and isbn empty there is no book to look up.
        QTest::addRow("page: nothing to look for")
            << u"/api/book_page"_s << QByteArray(R"({"title":"","isbn":"","code":"SZL","client":"macos-app"})") << 400;
    }
    void badBodies()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Reply r = m_client->post(path, body);
        QCOMPARE(r.status, status);
        QVERIFY(r.contentType.startsWith("application/json"));
        const QString message = errorText(r);
        // At least one Han character must appear, so a plain English or library-made message
        // fails.
        QVERIFY2(!message.isEmpty() && message.contains(QRegularExpression(u"\\p{Han}"_s)), r.body.constData());
    }

    void sqlMetacharactersInEveryField_data()
    {
        QTest::addColumn<QString>("field");
        // The row name also steers the test: the part before the space picks the endpoint, and for
        // "page" rows the rest is the JSON key to overwrite.
        for (const char *field : {"search title", "page isbn", "page title", "page code", "page client", "suggestion q",
                                  "recommendation limit"})
            QTest::addRow("%s", field) << QString::fromLatin1(field);
    }
    void sqlMetacharactersInEveryField()
    {
        QFETCH(QString, field);
        // All payloads run within one row, so the first failure hides the later ones; the message
        // names the payload that failed.
        for (const QString &payload : sqlPayloads()) {
            Reply r;
            if (field == u"search title") {
                r = m_client->post(u"/api/search_book"_s, QJsonDocument(QJsonObject{{u"title"_s, payload}}).toJson());
                QVERIFY2(r.status == 200 || r.status == 400, qPrintable(payload));
                if (r.status == 200) {
                    // A percent sign must be matched literally: "%活%" may return only titles that
                    // contain "%", so finding 活着 is a failure. An empty result passes.
                    for (const QJsonValue &b : r.json().value(u"books"_s).toArray())
                        QVERIFY2(!payload.contains(u'%') || b.toObject().value(u"title"_s).toString().contains(u'%'),
                                 "a LIKE wildcard matched as a wildcard");
                }
            } else if (field.startsWith(u"page ")) {
                // A request that is valid as it stands, so that the one field replaced below is
                // the only hostile one.
                QJsonObject body{{u"isbn"_s, u"9787506365437"_s},
                                 {u"title"_s, u"活着"_s},
                                 {u"code"_s, u"SZL"_s},
                                 {u"client"_s, u"macos-app"_s}};
                // "page " is five characters long, so "page isbn" gives "isbn"; insert() replaces
                // the value already there.
                body.insert(field.mid(5), payload);
                r = m_client->post(u"/api/book_page"_s, QJsonDocument(body).toJson());
                // No payload is a library code, so each one must be refused as unknown rather than
                // match some library.
                if (field == u"page code") {
                    QCOMPARE(r.status, 422);
                } else {
                    QVERIFY2(r.status == 200 || r.status == 400, qPrintable(payload));
                    // When the request is accepted, the answer must still be for the library asked
                    // for, whatever the other fields hold.
                    if (r.status == 200)
                        QCOMPARE(r.json().value(u"library_result"_s).toObject().value(u"code"_s).toString(), u"SZL"_s);
                }
            } else {
                // Encoding keeps the payload a single query value: "%" becomes "%25", and "?" or a
                // space cannot change the shape of the URL. The result is pure ASCII, so
                // fromLatin1() loses nothing.
                const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(payload));
                r = m_client->get(field == u"suggestion q" ? u"/api/book_suggestions?q="_s + encoded
                                                           : u"/api/recommendations?limit="_s + encoded);
                QVERIFY2(r.status == 200 || r.status == 400, qPrintable(payload));
            }
            // Reads as "a 400 implies an error text". The 422 answers pass here unchecked;
            // unknownLibraryCode() looks at their text.
            QVERIFY2(r.status != 400 || !errorText(r).isEmpty(), qPrintable(payload));
        }
        catalogueIntact();
    }

    void unknownLibraryCode()
    {
        // Title and ISBN are good, so only the code can be refused. A missing code gets 400, an
        // unknown one 422.
        const Reply r = m_client->post(u"/api/book_page"_s,
                                       R"({"isbn":"9787506365437","title":"活着","code":"NOPE","client":"macos-app"})");
        QCOMPARE(r.status, 422);
        QVERIFY2(errorText(r).contains(u"未知的图书馆代码"_s) && errorText(r).contains(u"NOPE"_s), r.body.constData());
    }

    void wrongMethodsAndPaths_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // A known path with the wrong method is 405, an unknown path 404, and a known path with
        // bad parameters 400.
        QTest::addRow("POST libraries") << QByteArray("POST") << u"/api/libraries"_s << 405;
        QTest::addRow("GET search") << QByteArray("GET") << u"/api/search_book"_s << 405;
        QTest::addRow("DELETE book page") << QByteArray("DELETE") << u"/api/book_page"_s << 405;
        QTest::addRow("unknown endpoint") << QByteArray("GET") << u"/api/nothing"_s << 404;
        QTest::addRow("below an endpoint") << QByteArray("GET") << u"/api/libraries/extra"_s << 404;
        QTest::addRow("root") << QByteArray("GET") << u"/"_s << 404;
        QTest::addRow("cover of an unknown book") << QByteArray("GET") << u"/covers/9787000000000.png"_s << 404;
        // The slashes are encoded so that the dots are not path segments, which could be resolved
        // before the request is sent.
        QTest::addRow("cover path escape") << QByteArray("GET") << u"/covers/..%2F..%2Fetc%2Fpasswd"_s << 404;
        QTest::addRow("limit zero") << QByteArray("GET") << u"/api/recommendations?limit=0&offset=0"_s << 400;
        // The number does not fit in 32 bits; it must be refused, not wrapped or cut to some
        // smaller limit.
        QTest::addRow("limit huge") << QByteArray("GET") << u"/api/recommendations?limit=99999999999&offset=0"_s << 400;
        QTest::addRow("negative offset") << QByteArray("GET") << u"/api/recommendations?limit=5&offset=-5"_s << 400;
        QTest::addRow("long suggestion query")
            << QByteArray("GET") << u"/api/book_suggestions?q="_s + QString(300, u'x') << 400;
    }
    void wrongMethodsAndPaths()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const Reply r = m_client->send(method, path);
        QCOMPARE(r.status, status);
        QVERIFY2(!errorText(r).isEmpty(), r.body.constData());
    }

    void hugeBodyIsRefusedAndTheServerLivesOn()
    {
        // Far beyond the limit: the server may answer 413 or drop the connection, but never grows without bound.
        const Reply r = m_client->post(u"/api/search_book"_s, QByteArray(8 * 1024 * 1024, '{'));
        // A server that stops reading early may close the connection while the client is still
        // writing, and then the client sees an error instead of the 413.
        QVERIFY2(r.status == 413 || r.error != QNetworkReply::NoError, r.body.constData());
        QVERIFY(m_server.running());
        catalogueIntact();
    }

    void garbageOnTheSocket()
    {
        // Bytes that are not TLS, then a half-finished handshake: the server shrugs both off.
        for (const QByteArray &junk : {QByteArray("GET / HTTP/1.1\r\n\r\n"), QByteArray(4096, '\x16')}) {
            // A raw socket, because Client would speak the proper protocol. The results of the
            // waits after connecting are ignored: the server may answer, stay silent or hang up.
            // The 500 ms give it time to read the junk before abort() drops the connection.
            QTcpSocket socket;
            socket.connectToHost(m_server.baseUrl().host(), quint16(m_server.baseUrl().port()));
            QVERIFY(socket.waitForConnected(5000));
            socket.write(junk);
            socket.waitForBytesWritten(2000);
            socket.waitForReadyRead(500);
            socket.abort();
        }
        QVERIFY(m_server.running());
        catalogueIntact();
    }
};

QTEST_GUILESS_MAIN(TestServiceHostile)
#include "tst_service_hostile.moc"

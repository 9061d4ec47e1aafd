/*
 * Drives a Backend against HTTPS servers on the loopback address and checks what it sends, how it
 * reads the replies and which error type each failure raises. Tests register a reply per path with
 * on(), start a coroutine task and hand it to run() for its value or to failure<E>() for its
 * error, then compare requests() with what should have been sent. The server, client and backend
 * are made anew by init(), so replies and recorded requests do not pass from one test to the next.
 * Merging, server URL validation and configuration are checked with plain calls that need no
 * reply.
 */
#include "loopback_server.h"
#include "task_helpers.h"

#include "platform/config.h"
#include "server/answer_store.h"
#include "server/backend.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A QByteArray rather than a bare literal, so that it can be joined with + between two raw strings
// to build search and book page replies. Its ISBN has no hyphens, which sets it apart from the
// hyphenated one in bookPageRequestAndMerge().
const QByteArray kBookJson
    = R"({"book_id":"s1","title":"活着","author":"余华","publisher":"作家出版社","pubdate":"2012","isbn":"9787506365437"})";

} // namespace

// The network manager is shared by the whole run, while the three objects behind the pointers are
// replaced by init(). Tests needing other time-outs, other CAs or a store build their own Backend
// and leave m_backend alone.
class TestBackend : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_nam;
    // These three are declared in order of dependence, after m_nam: the client is given the
    // manager's address and the backend the client's. Members are destroyed in reverse, so each
    // one goes before what it was given.
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<Backend> m_backend;

    // The same server and client as m_backend with other time-outs, returned by value, so a test
    // can fail fast on a slow reply without touching the shared backend.
    Backend backendWith(const Timing &timing) const { return Backend(m_server->baseUrl(), m_http.get(), timing); }

    // Maps a path from a data row to the method that requests it. The three tasks have different
    // result types, so the choice is made here and the common BackendError comes back. A path
    // other than the first two ends in recommendations(), so a row for a new endpoint needs its
    // own branch.
    BackendError callGet(const QString &path) const
    {
        if (path == "/api/libraries"_L1)
            return failure<BackendError>(m_backend->libraries());
        if (path == "/api/app_version"_L1)
            return failure<BackendError>(m_backend->appVersion());
        return failure<BackendError>(m_backend->recommendations(5, 0));
    }

private Q_SLOTS:
    // Qt Test calls this before each data row as well as before each plain test, so rows cannot
    // see one another's replies or requests.
    void init()
    {
        // The order matters: the client needs the new server's CA and the backend needs the new
        // client. The old backend was built on the client replaced in the second step, so nothing
        // may use it before the third.
        m_server = std::make_unique<LoopbackServer>();
        // The server's certificate is only accepted because its CA is handed over here;
        // transportFailuresReadInChinese() shows the handshake failing without it.
        m_http = std::make_unique<HttpClient>(&m_nam, m_server->caCertificates());
        m_backend = std::make_unique<Backend>(m_server->baseUrl(), m_http.get());
    }

    // A base with or without a final slash must give the same address, without a doubled slash
    // before "api".
    void endpointUrls_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::addRow("no path") << u"https://h:1"_s << u"https://h:1/api/libraries"_s;
        QTest::addRow("trailing slash") << u"https://h:1/"_s << u"https://h:1/api/libraries"_s;
    }
    void endpointUrls()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        const Backend backend(QUrl(base), m_http.get());
        QCOMPARE(backend.endpoint(u"/api/libraries").toString(), expected);
    }

    // The list is neither sorted nor stripped of duplicates: b, a, b goes in and comes out as
    // three entries, the third equal to the first.
    void librariesKeepServerOrderAndDuplicates()
    {
        m_server->on(
            u"/api/libraries"_s,
            CannedReply::json(
                R"({"count":3,"libraries":[{"code":"b","name":"乙馆"},{"code":"a","name":"甲馆"},{"code":"b","name":"乙馆"}]})"));
        const QList<Library> libs = run(m_backend->libraries());
        QCOMPARE(libs.size(), 3);
        QCOMPARE(libs[0].code, u"b"_s);
        QCOMPARE(libs[2], libs[0]);
        QCOMPARE(m_server->requests().first().method, "GET"_ba);

        // Registering the path again replaces its reply. A count of 0 with an empty list is a
        // valid answer, not an error.
        m_server->on(u"/api/libraries"_s, CannedReply::json(R"({"count":0,"libraries":[]})"));
        QVERIFY(run(m_backend->libraries()).isEmpty());
    }

    // A GET failure reports the endpoint's fixed text, whatever the server said.
    void getFailuresUseFixedTexts_data()
    {
        // The text depends on the endpoint and not on the status: 500 and 400 on the libraries
        // path give the same words.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::addRow("libraries 500") << u"/api/libraries"_s << 500 << u"无法加载图书馆列表"_s;
        QTest::addRow("libraries 400") << u"/api/libraries"_s << 400 << u"无法加载图书馆列表"_s;
        QTest::addRow("recommendations 503") << u"/api/recommendations"_s << 503 << u"无法加载推荐图书"_s;
        QTest::addRow("version 404") << u"/api/app_version"_s << 404 << u"版本检查失败"_s;
    }
    void getFailuresUseFixedTexts()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, expected);
        // The reply carries an error text of its own so that the comparison below would fail if it
        // leaked through. On the POST endpoints such a text is used; see postFailures().
        m_server->on(path, CannedReply::json(R"({"error":"服务器自己的话"})", status));
        const BackendError e = callGet(path);
        QCOMPARE(e.kind(), BackendError::Kind::Server);
        QCOMPARE(e.description(), expected);
    }

    // The body is the same both times, so the status alone decides: 399 is still read as an
    // answer, 400 is the first that fails.
    void statusBoundary()
    {
        const QByteArray body = R"({"count":1,"libraries":[{"code":"a","name":"甲"}]})";
        m_server->on(u"/api/libraries"_s, CannedReply::json(body, 399));
        QCOMPARE(run(m_backend->libraries()).size(), 1);
        m_server->on(u"/api/libraries"_s, CannedReply::json(body, 400));
        failure<BackendError>(m_backend->libraries());
    }

    void followedRedirectSucceeds()
    {
        CannedReply redirect = CannedReply::json({}, 302);
        redirect.headers.append({"Location"_ba, "/api/libraries2"_ba});
        m_server->on(u"/api/libraries"_s, redirect);
        m_server->on(u"/api/libraries2"_s, CannedReply::json(R"({"count":1,"libraries":[{"code":"a","name":"甲"}]})"));
        QCOMPARE(run(m_backend->libraries()).size(), 1);
        // Both paths are on the same server, so the first request and the followed one are both
        // recorded.
        QCOMPARE(m_server->requests().size(), 2);
    }

    // A redirect is followed only to the request's own scheme, host and port, three hops at
    // most; anything else ends the request as a transport failure, and nothing is asked of
    // the other peer.
    void redirects_data()
    {
        // A target is a bare path, sent as it stands, or a prefix that redirects() swaps for a
        // base URL. Each /hop/N leads to /hop/N-1 and /hop/0 answers. The first redirect counts
        // too: /hop/2 takes libraries to 2, 1 and 0, three hops, while /hop/3 would take four.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("followed");
        QTest::addRow("same origin, relative") << u"/hop/0"_s << 302 << true;
        QTest::addRow("same origin, absolute") << u"origin:/hop/0"_s << 301 << true;
        QTest::addRow("three hops") << u"/hop/2"_s << 302 << true;
        QTest::addRow("four hops") << u"/hop/3"_s << 302 << false;
        QTest::addRow("to itself") << u"/api/libraries"_s << 302 << false;
        QTest::addRow("another host") << u"host:/hop/0"_s << 302 << false;
        QTest::addRow("another port") << u"port:/hop/0"_s << 307 << false;
        QTest::addRow("plain http") << u"http:/hop/0"_s << 302 << false;
    }
    void redirects()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(bool, followed);
        // A second HTTPS server differs from m_server in its port, and the other one speaks plain
        // HTTP. Both can answer, so a redirect wrongly followed to them would leave a trace in
        // their requests().
        LoopbackServer otherPort;
        LoopbackServer plain(LoopbackServer::Transport::Http);
        const QByteArray answer = R"({"count":1,"libraries":[{"code":"a","name":"甲"}]})";
        // Registers the chain 3 to 2 to 1 to 0 on one server, with relative locations so that each
        // chain stays on the server it started on.
        const auto serveHops = [&](LoopbackServer &server) {
            server.on(u"/hop/0"_s, CannedReply::json(answer));
            for (int hop = 1; hop <= 3; ++hop) {
                CannedReply next = CannedReply::json({}, 302);
                next.headers.append({"Location"_ba, "/hop/" + QByteArray::number(hop - 1)});
                server.on(u"/hop/"_s + QString::number(hop), next);
            }
        };
        serveHops(*m_server);
        serveHops(otherPort);
        serveHops(plain);

        QString location = target;
        QUrl origin = m_server->baseUrl();
        if (target.startsWith(u"origin:"_s)) {
            // mid() drops the prefix, 7 characters here and 5 in the branches below:
            // "origin:/hop/0" leaves "/hop/0", which is put after the base URL.
            location = origin.toString() + target.mid(7);
        } else if (target.startsWith(u"host:"_s)) {
            // Port and scheme stay the same and only the host name changes, so this row fails on
            // the name alone, even though "localhost" usually means the same machine.
            origin.setHost(u"localhost"_s);
            location = origin.toString() + target.mid(5);
        } else if (target.startsWith(u"port:"_s)) {
            location = otherPort.baseUrl().toString() + target.mid(5);
        } else if (target.startsWith(u"http:"_s)) {
            location = plain.baseUrl().toString() + target.mid(5);
        }
        CannedReply redirect = CannedReply::json({}, status);
        redirect.headers.append({"Location"_ba, location.toUtf8()});
        m_server->on(u"/api/libraries"_s, redirect);
        // The same redirect is set for a POST endpoint, since the refusal must hold for both
        // methods.
        m_server->on(u"/api/search_book"_s, redirect);

        // Rows that are followed are checked with the GET alone; everything below is about refused
        // redirects.
        if (followed) {
            QCOMPARE(run(m_backend->libraries()).size(), 1);
            return;
        }
        // The rows fail for different reasons (origin, hop count, a loop), so only the error type
        // and a non-empty text are required.
        const TransportError get = failure<TransportError>(m_backend->libraries());
        QVERIFY(!get.description().isEmpty());
        const TransportError post = failure<TransportError>(m_backend->searchBooks(u"活着"_s));
        QVERIFY(!post.description().isEmpty());
        QVERIFY(otherPort.requests().isEmpty());
        QVERIFY(plain.requests().isEmpty());
        // The only requests are the server's own: none reached "localhost", none past the cap.
        for (const RecordedRequest &request : m_server->requests())
            QVERIFY2(request.header("Host").startsWith("127.0.0.1"), request.header("Host").constData());
        // Two calls were made, a GET and a POST, each allowed its first request plus the permitted
        // hops: with three hops that is 2 * (1 + 3) = 8. The row that redirects to itself would go
        // on without end if hops were not counted.
        QVERIFY(m_server->requests().size() <= 2 * (1 + HttpClient::maxRedirects));
    }

    // Every answer of the server stops at 16 MiB, whatever the endpoint.
    void answersStopAt16MiB_data()
    {
        // The limit is inclusive: 16 * 1024 * 1024 bytes still pass and one byte more is refused,
        // for a GET as for a POST.
        QTest::addColumn<QString>("path");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("tooLarge");
        const qsizetype limit = 16 * 1024 * 1024;
        QTest::addRow("GET one byte over") << u"/api/libraries"_s << limit + 1 << true;
        QTest::addRow("POST one byte over") << u"/api/search_book"_s << limit + 1 << true;
        QTest::addRow("GET exactly at the limit") << u"/api/libraries"_s << limit << false;
    }
    void answersStopAt16MiB()
    {
        QFETCH(QString, path);
        QFETCH(qsizetype, size);
        QFETCH(bool, tooLarge);
        // Spaces alone hold no JSON value, so even the row that is within the limit ends in an
        // error, and call() can expect a failure each time.
        m_server->on(path, CannedReply::json(QByteArray(size, ' ')));
        // The error is taken as the common base type because the kind differs by row, a size
        // failure or a reader error. It also gives both branches of the conditional one type.
        auto call = [&] {
            return path == u"/api/libraries"_s ? failure<LendwiseError>(m_backend->libraries())
                                               : failure<LendwiseError>(m_backend->searchBooks(u"活着"_s));
        };
        const LendwiseError error = call();
        if (tooLarge) {
            QCOMPARE(error.description(), u"服务器返回的数据过大（超过 16 MiB），已停止接收"_s);
        } else {
            // Read whole, then refused by the JSON reader: no transport failure at the limit.
            QVERIFY(!error.description().contains(u"过大"_s));
        }
    }

    void unreadableAnswersFailWithTheReaderError_data()
    {
        // A list is read whole or not at all: one library without a name fails the entire answer
        // instead of being skipped, and a missing count fails even though the list itself is
        // there.
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("not JSON") << "<html>oops</html>"_ba;
        QTest::addRow("count missing") << R"({"libraries":[]})"_ba;
        QTest::addRow("one bad library") << R"({"count":2,"libraries":[{"code":"a","name":"甲"},{"code":"b"}]})"_ba;
    }
    void unreadableAnswersFailWithTheReaderError()
    {
        QFETCH(QByteArray, body);
        m_server->on(u"/api/libraries"_s, CannedReply::json(body));
        const JsonReadError e = failure<JsonReadError>(m_backend->libraries());
        QVERIFY(e.description().startsWith(u"服务器返回的数据无法读取"_s));
    }

    // A non-empty string in "error" becomes the description and the kind is Server. If it is
    // empty, not a string or not in JSON, the description names the HTTP status and the raw body
    // is kept for body(). A 404 has a text of its own.
    void postFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("serverKind");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("bodyText");
        // The body column stays empty here because the test does not compare the body for errors
        // of the Server kind.
        QTest::addRow("422 with error") << 422 << R"({"error":"书名不能为空"})"_ba << true << u"书名不能为空"_s
                                        << QString();
        QTest::addRow("422 with empty error")
            << 422 << R"({"error":""})"_ba << false << u"服务器返回 HTTP 422"_s << uR"({"error":""})"_s;
        QTest::addRow("422 not JSON") << 422 << "bad"_ba << false << u"服务器返回 HTTP 422"_s << u"bad"_s;
        QTest::addRow("422 error not a string")
            << 422 << R"({"error":7})"_ba << false << u"服务器返回 HTTP 422"_s << uR"({"error":7})"_s;
        QTest::addRow("404") << 404 << "Not Found"_ba << false << u"服务器尚未部署书名搜索接口（/api/search_book）"_s
                             << u"Not Found"_s;
        // These bytes are not valid UTF-8, so body() must be empty rather than hold replacement
        // characters.
        QTest::addRow("500 not UTF-8") << 500 << "\xff\xfe\xfd"_ba << false << u"服务器返回 HTTP 500"_s << QString();
    }
    void postFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, serverKind);
        QFETCH(QString, description);
        QFETCH(QString, bodyText);
        CannedReply reply = CannedReply::json(body, status);
        m_server->on(u"/api/search_book"_s, reply);
        m_server->on(u"/api/book_page"_s, reply);

        // Both POST endpoints must treat a failing status alike. The book sent is empty, since the
        // reply does not depend on it.
        for (int endpoint = 0; endpoint < 2; ++endpoint) {
            const BackendError e = endpoint == 0 ? failure<BackendError>(m_backend->searchBooks(u"活着"_s))
                                                 : failure<BackendError>(m_backend->loadBookPage(Book{}, u"c"_s));
            QCOMPARE(e.kind() == BackendError::Kind::Server, serverKind);
            QCOMPARE(e.description(), description);
            // Status and body are compared only when the server gave no usable message of its own.
            if (!serverKind) {
                QCOMPARE(e.status(), status);
                QCOMPARE(e.body(), bodyText);
            }
        }
    }

    // The title goes out with its trailing space, so trimming is left to the caller. The reply has
    // no "stale" member, and that must not read as stale.
    void searchSendsJsonAndReadsResult()
    {
        m_server->on(
            u"/api/search_book"_s,
            CannedReply::json(R"({"query":"活着","books":[)" + kBookJson + R"(],"count":1,"cache_hit":true})"));
        const SearchResult result = run(m_backend->searchBooks(u"活着 "_s));
        QCOMPARE(result.books.size(), 1);
        QCOMPARE(result.cacheHit, std::optional(true));
        QVERIFY(!result.stale);

        const RecordedRequest &request = m_server->requests().first();
        QCOMPARE(request.method, "POST"_ba);
        QCOMPARE(request.header("Content-Type"), "application/json"_ba);
        // Comparing parsed objects ignores spacing but still fails on an extra member, so this
        // also proves that the title is all that is sent.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{u"title"_s, u"活着 "_s}}));
    }

    void suggestionQueryArrivesIntact()
    {
        // A function instead of a fixed reply: it sends back the query text as the server decoded
        // it, so the result shows what really arrived.
        m_server->on(u"/api/book_suggestions"_s, [](const RecordedRequest &r) {
            const QString q = r.query.queryItemValue(u"q"_s, QUrl::FullyDecoded);
            return CannedReply::json(
                QJsonDocument(QJsonObject{{u"query"_s, q}, {u"suggestions"_s, QJsonArray{q}}}).toJson());
        });
        // Sent unescaped, the "&" would end the value and the "#" would end the whole query, so
        // the text comes back complete only if it was percent-encoded.
        const QString text = u"百年 孤独 & a+b=c #1"_s;
        QCOMPARE(run(m_backend->suggestions(text)), QStringList{text});
    }

    // A failing status gives an empty list instead of an error. An answer that did arrive but has
    // no "suggestions" member still throws, so a broken reply is not mistaken for no suggestions.
    void suggestionsFailQuietlyOnStatusOnly()
    {
        m_server->on(u"/api/book_suggestions"_s, CannedReply::json("{}", 503));
        QVERIFY(run(m_backend->suggestions(u"活着"_s)).isEmpty());
        m_server->on(u"/api/book_suggestions"_s, CannedReply::json(R"({"query":"活着"})"));
        failure<JsonReadError>(m_backend->suggestions(u"活着"_s));
    }

    // The two books share an ISBN and differ in which members are null, empty or absent, so one
    // reply covers the conversion of each case.
    void recommendationsSendLimitBeforeOffsetAndConvert()
    {
        m_server->on(
            u"/api/recommendations"_s,
            CannedReply::json(
                R"({"count":2,"books":[{"title":"三体","isbn":"9787536692930","douban_id":"2567698","rating":9.3,"rating_count":100,"query_count":12,"intro":null},{"title":"三体","isbn":"9787536692930","douban_id":"2567698","author":"刘慈欣","rating":9,"rating_count":1,"query_count":0,"intro":"","cover_url":"https:\/\/h/c.png"}]})"));
        const QList<Book> books = run(m_backend->recommendations(5, 10));
        // The raw bytes are compared, so the order of the two parameters counts and not just their
        // values.
        QCOMPARE(m_server->requests().first().rawQuery, "limit=5&offset=10"_ba);
        QCOMPARE(books.size(), 2);
        // The id is built from the ISBN, so two entries for the same ISBN get the same id, and
        // both stay in the list. Code that looks books up by id cannot count on it being unique
        // here.
        QCOMPARE(books[0].bookId, u"recommend:9787536692930"_s);
        QCOMPARE(books[0].bookId, books[1].bookId);
        // The intro is made from query_count whether the server sent null or an empty string, and
        // a count of 0 is written out like any other.
        QCOMPARE(books[0].intro, std::optional(u"近期查询 12 次"_s));
        QCOMPARE(books[1].intro, std::optional(u"近期查询 0 次"_s));
        // The author is a plain string and reads as empty when the member is absent; the optional
        // members checked below are left unset instead.
        QCOMPARE(books[0].author, QString());
        QCOMPARE(books[1].author, u"刘慈欣"_s);
        QVERIFY(!books[0].coverUrl && !books[0].subtitle && !books[0].callno);
        // In JSON "\/" is an escaped slash, so the address must come out with plain ones.
        QCOMPARE(books[1].coverUrl, std::optional(u"https://h/c.png"_s));
        // The rating came as the whole number 9 and must read like 9.3 does, as a floating-point
        // value.
        QCOMPARE(books[1].rating, std::optional(9.0));
    }

    // The reply has no "notes": that member may be missing without failing the answer, and is then
    // unset.
    void appVersionReads()
    {
        m_server->on(u"/api/app_version"_s,
                     CannedReply::json(R"({"version":"2.2.0","download_url":"https:\/\/example.org/dl"})"));
        const AppVersionResponse v = run(m_backend->appVersion());
        QCOMPARE(v.version, u"2.2.0"_s);
        QCOMPARE(v.downloadUrl, u"https://example.org/dl"_s);
        QVERIFY(!v.notes);
    }

    void bookPageRequestAndMerge()
    {
        m_server->on(
            u"/api/book_page"_s,
            CannedReply::json(
                R"({"book":)" + kBookJson
                + R"(,"library_result":{"code":"sz","name":"深圳图书馆","status":"ok","available":true,"copies_total":2,"copies_available":1,"holdings":[{"callno":"I247.57/5","location":"二楼","available":true}]},"cache_hit":false,"sources":["opac"],"duration_ms":12})"));
        // The opened book differs from the server's in its id and in the hyphens of its ISBN, so
        // the checks below can tell whose value won. Its author is empty, so the server's fills
        // the gap.
        Book opened;
        opened.bookId = u"recommend:978-7-5063-6543-7"_s;
        opened.title = u"活着"_s;
        opened.isbn = u"978-7-5063-6543-7"_s;
        opened.intro = u"本地简介"_s;
        const BookPage page = run(m_backend->loadBookPage(opened, u"sz"_s));
        // Identity stays with the book that was opened: a page that came back under the server's
        // "s1" would no longer match the entry it was opened from.
        QCOMPARE(page.book.bookId, opened.bookId);
        QCOMPARE(page.book.isbn, opened.isbn);
        QCOMPARE(page.book.author, u"余华"_s);
        QCOMPARE(page.result.copiesAvailable, 1);
        QCOMPARE(page.result.holdings->first().callno, std::optional(u"I247.57/5"_s));

        const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().first().body).object();
        // The request has just these four members. The ISBN goes out with its hyphens, and neither
        // the local id nor the intro is sent.
        QCOMPARE(sent,
                 (QJsonObject{{u"isbn"_s, opened.isbn},
                              {u"title"_s, u"活着"_s},
                              {u"code"_s, u"sz"_s},
                              {u"client"_s, u"macos-app"_s}}));
    }

    // With a store, every answer of the four kept endpoints is kept; when the server goes
    // away the kept ones read as the live ones did, with their time, and only for this server.
    void keptAnswersStandInWhenTheServerIsAway()
    {
        // Declared before the store, so the store is destroyed first and its folder is removed
        // after it.
        QTemporaryDir dir;
        AnswerStore store(dir.path());
        // keeping() returns another Backend and leaves m_backend without a store, which is relied
        // on further down. Only the store's address is passed, so the store must outlive the
        // backend.
        const Backend backend = m_backend->keeping(&store);
        QCOMPARE(backend.answers(), &store);
        m_server->on(u"/api/search_book"_s,
                     CannedReply::json(R"({"query":"活着","books":[)" + kBookJson + R"(],"count":1,"cache_hit":false})"));
        m_server->on(u"/api/libraries"_s,
                     CannedReply::json(R"({"count":1,"libraries":[{"code":"sz","name":"深圳图书馆"}]})"));
        m_server->on(u"/api/recommendations"_s, CannedReply::json(R"({"count":1,"books":[{"title":"三体","isbn":"9787536692930","douban_id":"2567698","rating":9.3,"rating_count":100,"query_count":12,"intro":null}]})"));
        m_server->on(
            u"/api/book_page"_s,
            CannedReply::json(
                R"({"book":)" + kBookJson
                + R"(,"library_result":{"code":"sz","name":"深圳图书馆","status":"ok","available":true,"copies_total":2,"copies_available":1},"cache_hit":false,"sources":["opac"],"duration_ms":12})"));
        Book opened;
        opened.bookId = u"local-1"_s;
        opened.title = u"活着"_s;
        opened.isbn = u"9787506365437"_s;

        // One second early, so that the check on savedAt does not hang on the exact moment of
        // saving.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        QCOMPARE(run(backend.searchBooks(u"活着"_s)).books.size(), 1);
        QCOMPARE(run(backend.libraries()).size(), 1);
        QCOMPARE(run(backend.recommendations(5, 0)).size(), 1);
        QCOMPARE(run(backend.loadBookPage(opened, u"sz"_s)).result.copiesAvailable, 1);
        // Four calls to four endpoints leave four separate answers; none overwrites another.
        QCOMPARE(store.count(), 4);

        m_server->goAway();
        // The live call still throws although an answer for this search is kept. The backend does
        // not swap it in by itself: the caller asks isUnreachable() and then one of the kept
        // methods.
        const TransportError error = failure<TransportError>(backend.searchBooks(u"活着"_s));
        QVERIFY(Backend::isUnreachable(error));

        // The kept methods return at once, with no task to run and no server needed. The result is
        // empty if nothing is kept, and otherwise has the value and the time it was saved.
        const auto search = backend.keptSearch(u"活着"_s);
        QVERIFY(search);
        QCOMPARE(search->value.books.first().title, u"活着"_s);
        QVERIFY(search->savedAt >= before && search->savedAt <= QDateTime::currentDateTimeUtc());
        QCOMPARE(backend.keptLibraries()->value.first().code, u"sz"_s);
        QCOMPARE(backend.keptRecommendations(5, 0)->value.size(), 1);
        const auto page = backend.keptBookPage(opened, u"sz"_s);
        QVERIFY(page);
        QCOMPARE(page->value.book.bookId, u"local-1"_s); // merged as a live page is
        QCOMPARE(page->value.result.copiesAvailable, 1);

        // Nothing kept for another query, library, page or server.
        QVERIFY(!backend.keptSearch(u"红楼梦"_s));
        // Each lookup differs from a kept one in a single argument, the library code here and the
        // offset below, so every argument has to be part of the key.
        QVERIFY(!backend.keptBookPage(opened, u"gz"_s));
        QVERIFY(!backend.keptRecommendations(5, 5));
        // Same store, another base URL: an answer from one server must not be shown as another's.
        // Nothing is sent to this address, since only the store is read.
        const Backend other = Backend(QUrl(u"https://127.0.0.1:1"_s), m_http.get()).keeping(&store);
        QVERIFY(!other.keptSearch(u"活着"_s));
        // Without a store nothing is kept or given.
        QVERIFY(!m_backend->keptSearch(u"活着"_s));

        // Back again: live answers, and kept ones renewed.
        QVERIFY(m_server->comeBack());
        // The backend still has the URL it was made with, so this succeeds only if the server came
        // back at the same address.
        QCOMPARE(run(backend.searchBooks(u"活着"_s)).books.size(), 1);
        // Not strictly later, because both savings may carry the same time.
        QVERIFY(backend.keptSearch(u"活着"_s)->savedAt >= search->savedAt);
    }

    // Only a server that cannot be reached lets a kept answer stand in; its own refusal, a
    // certificate that is not trusted or an answer that does not read never do.
    void whatCountsAsUnreachable_data()
    {
        // A 503 counts as unreachable because a gateway in front of the server may send it, while
        // a 500 with an error text shows that the server itself replied. In the last row something
        // did answer, so a kept copy must not hide the fault.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("unreachable");
        QTest::addRow("server gone") << u"away"_s << true;
        QTest::addRow("time-out") << u"slow"_s << true;
        QTest::addRow("503 from a gateway") << u"503"_s << true;
        QTest::addRow("server's own error") << u"500-error"_s << false;
        QTest::addRow("404") << u"404"_s << false;
        QTest::addRow("untrusted certificate") << u"tls"_s << false;
        QTest::addRow("answer does not read") << u"garbage"_s << false;
    }
    void whatCountsAsUnreachable()
    {
        QFETCH(QString, fault);
        QFETCH(bool, unreachable);
        QNetworkAccessManager nam;
        // This client is given no CA, so the test server's certificate is refused; only the "tls"
        // row uses it.
        HttpClient untrusting(&nam);
        Timing timing;
        // Far below the 3 s delay of the "slow" row, so the time-out comes first and the test
        // stays short.
        timing.postTimeout = 300ms;
        // Not const, because the "tls" row puts a backend with the other client in its place.
        Backend backend = backendWith(timing);
        if (fault == u"away"_s) {
            m_server->goAway();
        } else if (fault == u"slow"_s) {
            CannedReply reply = CannedReply::json("{}");
            reply.delay = 3s;
            m_server->on(u"/api/search_book"_s, reply);
        } else if (fault == u"503"_s) {
            m_server->on(u"/api/search_book"_s, CannedReply::json("<html>bad gateway</html>", 503));
        } else if (fault == u"500-error"_s) {
            m_server->on(u"/api/search_book"_s, CannedReply::json(R"({"error":"检索服务暂不可用"})", 500));
        } else if (fault == u"404"_s) {
            m_server->on(u"/api/search_book"_s, CannedReply::json("{}", 404));
        } else if (fault == u"tls"_s) {
            backend = Backend(m_server->baseUrl(), &untrusting, timing);
        } else {
            // The "garbage" row: an array that is cut off, so the reader fails after a transfer
            // that went well.
            m_server->on(u"/api/search_book"_s, CannedReply::json("[1,2"));
        }
        // Caught by reference instead of through failure<LendwiseError>(): the rows throw
        // different derived types, and a copy held as the base type would lose what
        // isUnreachable() may need to tell them apart.
        try {
            run(backend.searchBooks(u"活着"_s));
            QFAIL("the search should have failed");
        } catch (const LendwiseError &error) {
            QCOMPARE(Backend::isUnreachable(error), unreachable);
        }
    }

    // The reply has book, library_result, cache_hit and sources but no duration_ms, and that alone
    // must fail it, even though the missing member has no bearing on the holdings.
    void bookPageNeedsAllFiveMembers()
    {
        m_server->on(
            u"/api/book_page"_s,
            CannedReply::json(
                R"({"book":)" + kBookJson
                + R"(,"library_result":{"code":"sz","name":"深圳图书馆","status":"nobook","copies_total":0,"copies_available":0},"cache_hit":false,"sources":[]})"));
        failure<JsonReadError>(m_backend->loadBookPage(Book{}, u"sz"_s));
    }

    // Each row sets one member on both books. A non-empty server title or author wins; an optional
    // member wins when it is present, except that a blank intro does not; a non-empty local ISBN
    // stays.
    void merge_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariant>("local");
        QTest::addColumn<QVariant>("server");
        QTest::addColumn<QVariant>("expected");
        // An invalid QVariant stands for an optional member that is not set, as distinct from one
        // holding an empty string.
        const QVariant absent;
        QTest::addRow("title from server")
            << u"title"_s << QVariant(u"本地"_s) << QVariant(u"服务器"_s) << QVariant(u"服务器"_s);
        QTest::addRow("empty server title")
            << u"title"_s << QVariant(u"本地"_s) << QVariant(QString()) << QVariant(u"本地"_s);
        // Unlike the title above, the subtitle is optional: empty but present is a value the
        // server gave, so it replaces the local one.
        QTest::addRow("empty server subtitle wins")
            << u"subtitle"_s << QVariant(u"本地"_s) << QVariant(QString()) << QVariant(QString());
        QTest::addRow("absent server subtitle")
            << u"subtitle"_s << QVariant(u"本地"_s) << absent << QVariant(u"本地"_s);
        // Both are the same number, and still the local spelling is kept.
        QTest::addRow("hyphenated local isbn stays")
            << u"isbn"_s << QVariant(u"978-7-5063-6543-7"_s) << QVariant(u"9787506365437"_s)
            << QVariant(u"978-7-5063-6543-7"_s);
        QTest::addRow("empty local isbn")
            << u"isbn"_s << QVariant(QString()) << QVariant(u"9787506365437"_s) << QVariant(u"9787506365437"_s);
        QTest::addRow("blank server intro")
            << u"intro"_s << QVariant(u"本地"_s) << QVariant(u"  \n\t "_s) << QVariant(u"本地"_s);
        // Whitespace is ignored only when deciding whether the intro is blank; the text that wins
        // keeps its leading spaces.
        QTest::addRow("server intro kept untrimmed")
            << u"intro"_s << QVariant(u"本地"_s) << QVariant(u"  正文"_s) << QVariant(u"  正文"_s);
        QTest::addRow("absent server rating") << u"rating"_s << QVariant(8.5) << absent << QVariant(8.5);
        QTest::addRow("server rating") << u"rating"_s << QVariant(8.5) << QVariant(9.1) << QVariant(9.1);
        QTest::addRow("absent server count")
            << u"ratingCount"_s << QVariant(qint64(7)) << absent << QVariant(qint64(7));
        QTest::addRow("server callno") << u"callno"_s << absent << QVariant(u"I247"_s) << QVariant(u"I247"_s);
        QTest::addRow("empty server author")
            << u"author"_s << QVariant(u"余华"_s) << QVariant(QString()) << QVariant(u"余华"_s);
        QTest::addRow("server cover") << u"coverUrl"_s << QVariant(u"https://a"_s) << QVariant(u"https://b"_s)
                                      << QVariant(u"https://b"_s);
    }
    void merge()
    {
        QFETCH(QString, member);
        QFETCH(QVariant, local);
        QFETCH(QVariant, server);
        QFETCH(QVariant, expected);
        // Writes the row's value into the one member the row is about and leaves the rest of the
        // book at its defaults.
        const auto set = [&](Book &b, const QVariant &v) {
            if (member == "title"_L1)
                b.title = v.toString();
            if (member == "author"_L1)
                b.author = v.toString();
            if (member == "isbn"_L1)
                b.isbn = v.toString();
            // This has to come before the optional members: toString() on an absent value gives an
            // empty string, and assigning that would set the member. The "absent server subtitle"
            // row would then get an empty subtitle instead of the local one. The three plain
            // strings above have no unset state, so for them absent means empty.
            if (!v.isValid())
                return;
            if (member == "subtitle"_L1)
                b.subtitle = v.toString();
            if (member == "intro"_L1)
                b.intro = v.toString();
            if (member == "callno"_L1)
                b.callno = v.toString();
            if (member == "coverUrl"_L1)
                b.coverUrl = v.toString();
            if (member == "rating"_L1)
                b.rating = v.toDouble();
            if (member == "ratingCount"_L1)
                b.ratingCount = v.toLongLong();
        };
        Book l, s;
        l.bookId = u"recommend:1"_s;
        s.bookId = u"server-id"_s;
        set(l, local);
        set(s, server);
        const Book m = Backend::merge(l, s);
        // Checked in each row, whatever member it is about: the local id survives the merge.
        QCOMPARE(m.bookId, u"recommend:1"_s);
        // The reverse of set: an unset optional becomes an invalid QVariant and so compares equal
        // to absent. The return type is spelled out because the branches return QString and
        // QVariant, which could not be deduced as one.
        const QVariant got = [&]() -> QVariant {
            if (member == "title"_L1)
                return m.title;
            if (member == "author"_L1)
                return m.author;
            if (member == "isbn"_L1)
                return m.isbn;
            if (member == "subtitle"_L1)
                return m.subtitle ? QVariant(*m.subtitle) : QVariant();
            if (member == "intro"_L1)
                return m.intro ? QVariant(*m.intro) : QVariant();
            if (member == "callno"_L1)
                return m.callno ? QVariant(*m.callno) : QVariant();
            if (member == "coverUrl"_L1)
                return m.coverUrl ? QVariant(*m.coverUrl) : QVariant();
            if (member == "rating"_L1)
                return m.rating ? QVariant(*m.rating) : QVariant();
            // What is left is ratingCount; a row for a new member needs a branch here and in set,
            // or this value would be compared for it.
            return m.ratingCount ? QVariant(*m.ratingCount) : QVariant();
        }();
        QCOMPARE(got, expected);
    }

    void requestOutlivingItsTimeoutFails()
    {
        // The library list and the POST calls have separate time-outs, so both are shortened. At
        // 300 ms each they run out well before the 3 s reply.
        Timing timing;
        timing.postTimeout = 300ms;
        timing.librariesTimeout = 300ms;
        const Backend backend = backendWith(timing);
        CannedReply slow = CannedReply::json(R"({"count":0,"libraries":[]})");
        slow.delay = 3s;
        m_server->on(u"/api/libraries"_s, slow);
        // The body is not a search result, which does not matter: the request fails before it
        // arrives.
        m_server->on(u"/api/search_book"_s, slow);
        const TransportError get = failure<TransportError>(backend.libraries());
        // timedOut() sets this apart from other transport failures, such as the refused connection
        // in transportFailuresReadInChinese().
        QVERIFY(get.timedOut());
        QCOMPARE(get.description(), u"连接服务器超时，请检查网络后重试"_s);
        QVERIFY(failure<TransportError>(backend.searchBooks(u"x"_s)).timedOut());
    }

    void cancellingAbortsTheRequest()
    {
        CannedReply slow = CannedReply::json(R"({"count":0,"libraries":[]})");
        slow.delay = 5s;
        m_server->on(u"/api/libraries"_s, slow);
        const CancelToken token = CancelToken::create();
        // The lambda holds a copy of the token, and cancelling the copy must cancel the one passed
        // to libraries(). The timer can fire only while failure() lets the event loop run.
        QTimer::singleShot(100ms, [token] { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        failure<CancelledError>(m_backend->libraries(token));
        // The reply is due after 5 s, so ending within 4 s shows that the cancel stopped the
        // request rather than the reply arriving. The gap leaves room for a slow machine.
        QVERIFY(clock.elapsed() < 4000);
        // A token cancelled beforehand sends nothing.
        m_server->clearRequests();
        failure<CancelledError>(m_backend->libraries(token));
        QVERIFY(m_server->requests().isEmpty());
    }

    // A held client sends nothing until it opens, and then trusts the CAs it opens with.
    void heldClientWaitsForOpen()
    {
        m_server->on(u"/api/libraries"_s, CannedReply::json(R"({"count":1,"libraries":[{"code":"A","name":"甲"}]})"));
        QNetworkAccessManager nam;
        // Started without any CA, so the request below can succeed only with those given to
        // open().
        HttpClient held(&nam, {}, HttpClient::Start::Held);
        QVERIFY(!held.isOpen());
        const Backend backend(m_server->baseUrl(), &held);
        // The task starts running at the call and is already waiting for the client when open()
        // comes.
        auto libraries = backend.libraries();
        // Lets the event loop run for a while: a request sent too early would have reached the
        // server by the check below.
        QTest::qWait(200);
        QVERIFY(m_server->requests().isEmpty());
        held.open(m_server->caCertificates());
        QVERIFY(held.isOpen());
        // Moved because a task cannot be copied. It is the one started before open(), and the
        // count below shows that it was sent once and not repeated.
        QCOMPARE(run(std::move(libraries)).size(), 1);
        QCOMPARE(m_server->requests().size(), 1);
    }

    void transportFailuresReadInChinese()
    {
        // An untrusted certificate: the same server, without its CA.
        QNetworkAccessManager nam;
        const HttpClient untrusting(&nam);
        const Backend backend(m_server->baseUrl(), &untrusting);
        const TransportError tls = failure<TransportError>(backend.libraries());
        // The code is checked as well as the text, since it is what tells a refused certificate
        // from a server that is away.
        QCOMPARE(tls.code(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(tls.description().contains(u"证书"_s));

        // A refused connection: a port that was just free.
        QTcpServer probe;
        // Listening without a port number makes the system choose a free one.
        probe.listen(QHostAddress::LocalHost);
        QUrl closed = m_server->baseUrl();
        // Read before close(), because serverPort() gives 0 once the server no longer listens.
        closed.setPort(probe.serverPort());
        probe.close();
        // Uses the client that trusts the CA, so the failure can come only from the connection.
        const Backend nowhere(closed, m_http.get());
        const TransportError refused = failure<TransportError>(nowhere.libraries());
        QCOMPARE(refused.code(), QNetworkReply::ConnectionRefusedError);
        QVERIFY(refused.description().contains(u"连接被拒绝"_s));
    }

    // Goes through the HttpClient directly, since the limit is an argument of each get(). The 4
    // MiB body breaks a limit of 64 * 1024 bytes, and the message names that limit and not the 16
    // MiB used for the endpoints.
    void oversizedBodiesAreAbortedEarly()
    {
        m_server->on(u"/big"_s, CannedReply::json(QByteArray(4 << 20, 'x')));
        QNetworkRequest request = m_http->request(m_backend->endpoint(u"/big"), 5s);
        const TransportError e = failure<TransportError>(m_http->get(request, CancelToken(), 64 * 1024));
        QCOMPARE(e.description(), u"服务器返回的数据过大（超过 64 KiB），已停止接收"_s);
        // The same request with 8 MiB allowed brings the whole body, so the limit alone made the
        // first one fail.
        QCOMPARE(run(m_http->get(request, CancelToken(), 8 << 20)).body.size(), 4 << 20);
    }

    // Only the prepared request is inspected; nothing is sent. The 5 s handed in must show up as a
    // transfer time-out of 5000 ms.
    void talksHttp11()
    {
        m_server->on(u"/api/libraries"_s, CannedReply::json(R"({"count":0,"libraries":[]})"));
        QNetworkRequest request = m_http->request(m_backend->endpoint(u"/api/libraries"), 5s);
        QVERIFY(!request.attribute(QNetworkRequest::Http2AllowedAttribute).toBool());
        QCOMPARE(request.transferTimeout(), 5000);
    }

    // Accepted is an https address with a host, an optional port and at most a bare "/". In the
    // query row the path is just that "/", so it is the query that gets it refused.
    void serverUrlValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("https host port") << u"https://127.0.0.1:8443"_s << true;
        QTest::addRow("trailing slash") << u"https://books.example.org/"_s << true;
        QTest::addRow("plain http") << u"http://127.0.0.1:8443"_s << false;
        QTest::addRow("with a path") << u"https://example.org/api"_s << false;
        QTest::addRow("with a query") << u"https://example.org/?x=1"_s << false;
        QTest::addRow("relative") << u"example.org"_s << false;
        QTest::addRow("garbage") << u"https://exa mple.org"_s << false;
        QTest::addRow("user info") << u"https://me:pw@example.org"_s << false;
    }
    void serverUrlValidation()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // The result is a variant that holds a QUrl only when the text was accepted.
        QCOMPARE(std::holds_alternative<QUrl>(validateServerUrl(text)), accepted);
    }

    // The command line beats the environment, and the environment beats the built-in address. The
    // server and the CA file follow the same order.
    void configurationPrecedence()
    {
        QProcessEnvironment env;
        env.insert(u"LENDWISE_SERVER_URL"_s, u"https://env.example.org"_s);
        env.insert(u"LENDWISE_CA_FILE"_s, u"/env/ca.pem"_s);
        // std::get throws if the variant holds the error text instead, so a refused configuration
        // ends the test here.
        auto config = std::get<AppConfig>(readConfig({u"lendwise"_s}, env));
        QCOMPARE(config.serverUrl, QUrl(u"https://env.example.org"_s));
        QCOMPARE(config.caFile, u"/env/ca.pem"_s);

        // The environment still sets both values, so these results show that the options override
        // it.
        config = std::get<AppConfig>(readConfig(
            {u"lendwise"_s, u"--server"_s, u"https://cli.example.org"_s, u"--ca-file"_s, u"/cli.pem"_s}, env));
        QCOMPARE(config.serverUrl, QUrl(u"https://cli.example.org"_s));
        QCOMPARE(config.caFile, u"/cli.pem"_s);

        // With neither options nor environment there is a default server, but the CA file stays
        // empty.
        config = std::get<AppConfig>(readConfig({u"lendwise"_s}, QProcessEnvironment()));
        QCOMPARE(config.serverUrl, QUrl(u"https://127.0.0.1:8443"_s));
        QVERIFY(config.caFile.isEmpty());

        // A bad address on the command line is an error. It does not fall back to the valid one in
        // the environment, which would quietly connect to another server than the one asked for.
        QVERIFY(std::holds_alternative<QString>(readConfig({u"lendwise"_s, u"--server"_s, u"http://x"_s}, env)));
    }
};

// Runs with a QCoreApplication: the network code needs an event loop, but no display.
QTEST_GUILESS_MAIN(TestBackend)
#include "tst_backend.moc"

// HTTP/2 by ALPN: clients that offer it (Qt's, as the application uses it) get it, clients
// that do not are served HTTP/1.1, and the limits of HTTP/1.1 hold for streams too.

#include "server_process.h"

#include <QEventLoop>
#include <QHash>
#include <QSslSocket>
#include <QTest>
#include <QTimer>

#include <nghttp2/nghttp2.h>

#include <csignal>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The body deadline, in milliseconds, that initTestCase gives the server. stalledStreamTimesOut
// measures against the same value, so the two stay in step when it changes.
constexpr int kBodyMs = 800;

// A bare HTTP/2 client over TLS, framing by nghttp2, for what Qt's would never send.
class H2Client
{
public:
    // What the callbacks have gathered of one stream. `status` stays 0 until a :status header
    // arrives, so a stream that is closed with status 0 ended without any answer;
    // streamsPerConnectionCapped counts refusals that way.
    struct Stream
    {
        int status = 0;
        QByteArray body;
        bool closed = false;
        uint32_t error = 0; // RST_STREAM's code when reset
    };

    // Blocks for up to five seconds in the handshake and reports no failure itself: callers check
    // negotiated(). The SETTINGS frame is merely queued here and leaves with the first flush(),
    // and nothing the server sends is read before pump().
    H2Client(const QUrl &base, const QList<QSslCertificate> &ca)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(ca);
        // With h2 as the sole offer there is no HTTP/1.1 to fall back to: a server that does not
        // pick it leaves negotiated() false.
        ssl.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2});
        m_socket.setSslConfiguration(ssl);
        m_socket.connectToHostEncrypted(base.host(), quint16(base.port()));
        m_socket.waitForEncrypted(5000);
        nghttp2_session_callbacks *cb = nullptr;
        nghttp2_session_callbacks_new(&cb);
        nghttp2_session_callbacks_set_on_header_callback(
            cb,
            [](nghttp2_session *, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength,
               const uint8_t *value, size_t valueLength, uint8_t, void *user) {
                // Headers arrive one per call, and all but :status are dropped. operator[] creates
                // the stream's record when this is the first thing heard of it.
                if (QByteArrayView(name, qsizetype(nameLength)) == ":status")
                    self(user).m_streams[frame->hd.stream_id].status
                        = QByteArray(reinterpret_cast<const char *>(value), qsizetype(valueLength)).toInt();
                return 0;
            });
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
            cb, [](nghttp2_session *, uint8_t, int32_t id, const uint8_t *data, size_t length, void *user) {
                self(user).m_streams[id].body.append(reinterpret_cast<const char *>(data), qsizetype(length));
                return 0;
            });
        // Runs for a normal end as well as for a reset. nghttp2 forgets the stream afterwards, but
        // the record stays in m_streams, where the tests read it.
        nghttp2_session_callbacks_set_on_stream_close_callback(
            cb, [](nghttp2_session *, int32_t id, uint32_t error, void *user) {
                Stream &s = self(user).m_streams[id];
                s.closed = true;
                s.error = error;
                return 0;
            });
        nghttp2_session_callbacks_set_on_frame_recv_callback(
            cb, [](nghttp2_session *, const nghttp2_frame *frame, void *user) {
                if (frame->hd.type == NGHTTP2_GOAWAY)
                    self(user).m_goAway = true;
                return 0;
            });
        // The session keeps `this` as the user pointer that self() turns back into the object, so
        // the client must stay at its address. The callbacks are copied into the session, which is
        // why they can be deleted at once.
        nghttp2_session_client_new(&m_session, cb, this);
        nghttp2_session_callbacks_del(cb);
        // nghttp2 sends the connection preface by itself but leaves the SETTINGS frame that must
        // follow it to the caller. An empty list keeps the protocol's defaults.
        nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, nullptr, 0);
    }
    ~H2Client() { nghttp2_session_del(m_session); }

    // Encryption alone is not enough, since a TLS handshake can succeed without any protocol being
    // agreed.
    bool negotiated() const
    {
        return m_socket.isEncrypted()
            && m_socket.sslConfiguration().nextNegotiatedProtocol() == QSslConfiguration::ALPNProtocolHTTP2;
    }

    // A request; without `end` the stream stays open for a body that never comes.
    int32_t request(const QByteArray &method, const QByteArray &path,
                    const QList<std::pair<QByteArray, QByteArray>> &extra = {}, bool end = true)
    {
        // HTTP/2 wants the pseudo-headers before the ordinary ones, so `extra` goes behind them.
        // Header names must be in lower case.
        QList<std::pair<QByteArray, QByteArray>> headers{
            {":method", method}, {":scheme", "https"}, {":authority", "127.0.0.1"}, {":path", path}};
        headers += extra;
        std::vector<nghttp2_nv> nva;
        // The entries point into the byte arrays of `headers`, which therefore has to outlive the
        // submit call; without a no-copy flag nghttp2 takes its own copy there.
        for (auto &[n, v] : headers)
            nva.push_back({reinterpret_cast<uint8_t *>(n.data()), reinterpret_cast<uint8_t *>(v.data()),
                           size_t(n.size()), size_t(v.size()), NGHTTP2_NV_FLAG_NONE});
        // The id -1 asks for a new stream; a client's streams are numbered 1, 3, 5 and so on. The
        // id is known before the frame goes out in flush().
        const int32_t id = nghttp2_submit_headers(m_session, end ? NGHTTP2_FLAG_END_STREAM : NGHTTP2_FLAG_NONE, -1,
                                                  nullptr, nva.data(), nva.size(), nullptr);
        flush();
        return id;
    }

    // Reads and answers frames until `done` or `ms` pass.
    bool pump(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms || m_socket.state() != QAbstractSocket::ConnectedState)
                return done();
            // Waits only when nothing is buffered, and in slices of 50 ms, so that the deadline
            // and the socket's state are looked at again between them. The wait may outlast `ms`
            // by about one slice.
            if (m_socket.bytesAvailable() == 0)
                m_socket.waitForReadyRead(50);
            const QByteArray in = m_socket.readAll();
            // The callbacks run inside this call, so the streams and m_goAway are up to date when
            // done() is asked next. A negative result means the session cannot go on.
            if (!in.isEmpty()
                && nghttp2_session_mem_recv(m_session, reinterpret_cast<const uint8_t *>(in.constData()),
                                            size_t(in.size()))
                    < 0)
                return done();
            // Receiving queues replies such as SETTINGS and PING acknowledgements and window
            // updates; unsent, they would leave the server waiting.
            flush();
        }
        return true;
    }

    // The body of a stream opened without one, ending it.
    void sendData(int32_t id, const QByteArray &body)
    {
        // Kept in members because nghttp2 reads the body when it sends, which may be in a later
        // pump() if flow control holds it back. One body at a time: a second call overwrites the
        // first.
        m_pendingBody = body;
        m_sent = 0;
        nghttp2_data_provider provider;
        provider.source.ptr = this;
        provider.read_callback = [](nghttp2_session *, int32_t, uint8_t *buffer, size_t length, uint32_t *flags,
                                    nghttp2_data_source *source, void *) -> ssize_t {
            H2Client &c = *static_cast<H2Client *>(source->ptr);
            // Copies what fits and remembers how far it got. The 18 bytes of
            // shutdownLetsOpenStreamsFinish go in one call: m_sent becomes 18, equals the size,
            // and the EOF flag lets nghttp2 end the stream.
            const qsizetype n = std::min<qsizetype>(qsizetype(length), c.m_pendingBody.size() - c.m_sent);
            std::memcpy(buffer, c.m_pendingBody.constData() + c.m_sent, size_t(n));
            c.m_sent += n;
            if (c.m_sent >= c.m_pendingBody.size())
                *flags |= NGHTTP2_DATA_FLAG_EOF;
            return n;
        };
        nghttp2_submit_data(m_session, NGHTTP2_FLAG_END_STREAM, id, &provider);
        flush();
    }

    // Not const, since asking for an unknown id inserts an empty record: status 0, not closed.
    // Polling may thus begin before the first frame. Use the reference at once, as a later
    // insertion can move the records.
    const Stream &stream(int32_t id) { return m_streams[id]; }
    bool goneAway() const { return m_goAway; }
    bool disconnected() const { return m_socket.state() != QAbstractSocket::ConnectedState; }

private:
    static H2Client &self(void *user) { return *static_cast<H2Client *>(user); }
    // nghttp2 hands out one chunk at a time, valid until the next call, and write() copies it into
    // the socket's buffer before that. The loop ends at 0, when nothing is left or flow control
    // blocks, or at an error.
    void flush()
    {
        const uint8_t *data = nullptr;
        for (ssize_t n; (n = nghttp2_session_mem_send(m_session, &data)) > 0;)
            m_socket.write(reinterpret_cast<const char *>(data), qint64(n));
        m_socket.flush();
    }

    QSslSocket m_socket;
    nghttp2_session *m_session = nullptr;
    QHash<int32_t, Stream> m_streams;
    bool m_goAway = false;
    QByteArray m_pendingBody;
    qsizetype m_sent = 0;
};

} // namespace

// The tests share m_server, apart from the shutdown test, which ends its own. Qt Test runs the
// slots in the order of their declaration, and requestsAreLogged needs the requests of those
// before it.
class TestServiceHttp2 : public QObject
{
    Q_OBJECT

    ServerProcess m_server;

private slots:
    void initTestCase()
    {
        QCOMPARE(m_server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        // Set before start(), since a process receives its environment when it is launched.
        m_server.setEnvironmentVariable(u"LENDWISE_SERVER_TEST_TIMING"_s, u"body=%1"_s.arg(kBodyMs));
        QVERIFY2(m_server.start({u"--access-log"_s, u"-"_s}), qPrintable(m_server.error()));
    }

    // Qt's client asks for h2 by default, as the application's does; told not to, it is
    // served HTTP/1.1 on the same port.
    void qtClientAndServerAgree_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addRow("h2 offered") << true;
        QTest::addRow("HTTP/1.1 only") << false;
    }
    void qtClientAndServerAgree()
    {
        QFETCH(bool, allowed);
        QNetworkAccessManager nam;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_server.caCertificates());
        QList<QNetworkReply *> replies;
        // A page's worth at once: on h2 they share one connection.
        for (const QByteArray &body : {R"({"isbn":"9787506365437","code":"SZL"})"_ba,
                                       R"({"isbn":"9787506365437","code":"GZL"})"_ba, R"({"title":"活着"})"_ba}) {
            QUrl url = m_server.baseUrl();
            // The two bodies with a code ask for a book page, the one with just a title goes to
            // the search.
            url.setPath(body.contains("code") ? u"/api/book_page"_s : u"/api/search_book"_s);
            QNetworkRequest request(url);
            request.setSslConfiguration(ssl);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, allowed);
            replies.append(nam.post(request, body));
        }
        for (QNetworkReply *reply : std::as_const(replies)) {
            // A reply may have finished while an earlier one was waited for. Its signal would not
            // come again, and the loop would sit out the full ten seconds.
            if (!reply->isFinished()) {
                QEventLoop wait;
                connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
                QTimer::singleShot(10000, &wait, &QEventLoop::quit);
                wait.exec();
            }
            QVERIFY2(reply->isFinished(), "no answer");
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QCOMPARE(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool(), allowed);
            QVERIFY(!QJsonDocument::fromJson(reply->readAll()).object().isEmpty());
            reply->deleteLater();
        }
    }

    void limitsHoldForStreams_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("headerBytes"); // one header this long
        QTest::addColumn<qint64>("contentLength"); // announced; -1: none
        QTest::addColumn<int>("status");
        QTest::addRow("head over 16 KiB") << "GET"_ba << QByteArray(20000, 'x') << qint64(-1) << 431;
        // Announces 1,048,576 bytes and sends none, so the refusal has to come from the
        // content-length header alone.
        QTest::addRow("body over the cap") << "POST"_ba << QByteArray() << qint64(1 << 20) << 413;
        QTest::addRow("fine") << "GET"_ba << QByteArray(1000, 'x') << qint64(-1) << 200;
    }
    void limitsHoldForStreams()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, headerBytes);
        QFETCH(qint64, contentLength);
        QFETCH(int, status);
        H2Client c(m_server.baseUrl(), m_server.caCertificates());
        QVERIFY(c.negotiated());
        QList<std::pair<QByteArray, QByteArray>> extra;
        if (!headerBytes.isEmpty())
            extra.append({"x-filler", headerBytes});
        if (contentLength >= 0)
            extra.append({"content-length", QByteArray::number(contentLength)});
        // A request that announces a body leaves its stream open. Our side does not end it, so it
        // closes through the server's reset after the answer.
        const int32_t id
            = c.request(method, method == "GET" ? "/api/libraries" : "/api/search_book", extra, contentLength < 0);
        QVERIFY(c.pump([&] { return c.stream(id).closed; }, 5000));
        QCOMPARE(c.stream(id).status, status);
        // The connection goes on serving.
        const int32_t next = c.request("GET", "/api/app_version");
        QVERIFY(c.pump([&] { return c.stream(next).closed; }, 5000));
        QCOMPARE(c.stream(next).status, 200);
    }

    // More streams at once than allowed: the extra ones are refused, the others answered.
    void streamsPerConnectionCapped()
    {
        H2Client c(m_server.baseUrl(), m_server.caCertificates());
        QVERIFY(c.negotiated());
        // Requests whose bodies never come keep their streams open.
        std::vector<int32_t> ids;
        // No pump() between the requests: the session has not read the server's SETTINGS yet and
        // goes by nghttp2's initial limit of 100 streams. Once it knew a lower limit it would hold
        // the extra requests back itself, and the server would have nothing to refuse.
        for (int i = 0; i < 40; ++i)
            ids.push_back(c.request("POST", "/api/search_book", {{"content-type", "application/json"}}, false));
        const auto settled = [&] {
            int refused = 0;
            for (int32_t id : ids)
                refused += c.stream(id).closed && c.stream(id).status == 0;
            // With 40 requests and at most 32 allowed, at least 8 are refused. Streams closed by
            // the body deadline carry a 408, so they do not count. A GOAWAY for the whole
            // connection is accepted too.
            return refused >= 8 || c.goneAway();
        };
        QVERIFY(c.pump(settled, 3000));
        int refused = 0, open = 0;
        for (int32_t id : ids) {
            refused += c.stream(id).closed && c.stream(id).status == 0;
            open += !c.stream(id).closed;
        }
        QVERIFY2(open <= 32, qPrintable(QString::number(open)));
        QVERIFY2(refused >= 8 || c.goneAway(), qPrintable(QString::number(refused)));
        // Another connection is served meanwhile.
        H2Client other(m_server.baseUrl(), m_server.caCertificates());
        const int32_t id = other.request("GET", "/api/app_version");
        QVERIFY(other.pump([&] { return other.stream(id).closed; }, 5000));
        QCOMPARE(other.stream(id).status, 200);
    }

    // A stream whose body stalls is answered 408 at its deadline; the rest of the connection goes on.
    void stalledStreamTimesOut()
    {
        H2Client c(m_server.baseUrl(), m_server.caCertificates());
        QVERIFY(c.negotiated());
        QElapsedTimer clock;
        clock.start();
        const int32_t stalled = c.request("POST", "/api/search_book", {{"content-type", "application/json"}}, false);
        const int32_t quick = c.request("GET", "/api/libraries");
        QVERIFY(c.pump([&] { return c.stream(quick).closed; }, 5000));
        QCOMPARE(c.stream(quick).status, 200);
        QVERIFY(c.pump([&] { return c.stream(stalled).closed; }, kBodyMs + 4000));
        QCOMPARE(c.stream(stalled).status, 408);
        // Guards against a 408 that comes too early: 800 - 50 gives at least 750 ms, the 50 being
        // slack for timers.
        QVERIFY2(clock.elapsed() >= kBodyMs - 50, qPrintable(QString::number(clock.elapsed())));
        const int32_t after = c.request("GET", "/api/app_version");
        QVERIFY(c.pump([&] { return c.stream(after).closed; }, 5000));
        QCOMPARE(c.stream(after).status, 200);
    }

    // SIGTERM: an open h2 connection is told GOAWAY, its stream in flight still answered
    // (here one whose body comes after the signal), and the server exits cleanly.
    void shutdownLetsOpenStreamsFinish()
    {
        ServerProcess server;
        QCOMPARE(server.import(ServerProcess::samplePath(), {u"--no-covers"_s}).exitCode, 0);
        QVERIFY2(server.start(), qPrintable(server.error()));
        H2Client c(server.baseUrl(), server.caCertificates());
        QVERIFY(c.negotiated());
        const int32_t warm = c.request("GET", "/api/app_version");
        QVERIFY(c.pump([&] { return c.stream(warm).closed; }, 5000));
        const QByteArray body = R"({"title":"活着"})";
        const int32_t open = c.request(
            "POST", "/api/search_book",
            {{"content-type", "application/json"}, {"content-length", QByteArray::number(body.size())}}, false);
        // The condition is never met, so this serves the connection for 200 ms and returns false,
        // which is expected.
        c.pump([] { return false; }, 200); // the server has the stream open
        ::kill(pid_t(server.pid()), SIGTERM);
        // The body is held back until the GOAWAY has arrived, which proves that the request is
        // completed after the shutdown began.
        QVERIFY(c.pump([&] { return c.goneAway(); }, 5000));
        c.sendData(open, body);
        QVERIFY(c.pump([&] { return c.stream(open).closed; }, 5000));
        QCOMPARE(c.stream(open).status, 200);
        QCOMPARE(server.stop(), 0);
    }

    // Looks for the GET requests that earlier tests made to m_server, and retries because the log
    // may arrive after the answer.
    void requestsAreLogged()
    {
        QTRY_VERIFY2(m_server.log().contains(u"GET /api/app_version 200 "_s), qPrintable(m_server.log().right(500)));
    }
};

QTEST_GUILESS_MAIN(TestServiceHttp2)
#include "tst_service_http2.moc"

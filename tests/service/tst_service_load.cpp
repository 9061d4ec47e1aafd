// lendwise-server under 200 concurrent kept-alive clients: every request gets its own
// answer, the same one a lone client gets, and every lookup is counted. Correctness only;
// the speed is the load benchmark's.

#include "raw_http.h"
#include "server_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Even-numbered clients send one request at a time and odd-numbered ones pipeline, so an even
// total gives two equal halves.
constexpr int kClients = 200;

// bytes is a complete HTTP request, ready to be written to a socket. label only names it in
// failure messages.
struct Request
{
    QByteArray bytes;
    QString label;
};

// Status 0 means that no answer has arrived, which cannot be confused with a real HTTP status.
struct Answer
{
    int status = 0;
    QByteArray body;
};

// What must be the same for a lone client and under load: timings left out, and the
// order of suggestions and search hits, which follows lookups counted meanwhile.
QJsonValue comparable(const QJsonValue &value)
{
    // Arrays keep their order here, so a changed order still counts as a difference. Only the two
    // keys handled below are sorted.
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(comparable(v));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == u"duration_ms")
            continue;
        if (it.key() == u"suggestions" || it.key() == u"books") {
            QStringList items;
            // Each element becomes one sortable string. An object gives its compact JSON plus
            // nothing, while a plain string such as ab gives {}ab, because toObject() on it is
            // empty. Sorting drops the order but keeps duplicates, so a repeated or missing hit is
            // still noticed.
            for (const QJsonValue &v : it.value().toArray())
                items.append(QString::fromUtf8(QJsonDocument(comparable(v).toObject()).toJson(QJsonDocument::Compact))
                             + v.toString());
            items.sort();
            out.insert(it.key(), QJsonArray::fromStringList(items));
            continue;
        }
        out.insert(it.key(), comparable(it.value()));
    }
    return out;
}

// Brings a whole body into the comparable form. A body that is not a JSON object becomes {}, so
// callers check the status as well.
QByteArray comparable(const QByteArray &body)
{
    return QJsonDocument(comparable(QJsonDocument::fromJson(body).object()).toObject()).toJson(QJsonDocument::Compact);
}

// One kept-alive TLS client that sends its requests one after another, or all at once
// (pipelined), and keeps each answer at the index of its request.
class LoadClient : public QObject
{
public:
    // order holds indexes into requests and must not be empty. requests is kept by reference and
    // has to outlive the client. finished is called once, whether the client succeeds or fails.
    LoadClient(const QUrl &base, const QList<QSslCertificate> &ca, const std::vector<Request> &requests,
               std::vector<int> order, bool pipelined, std::function<void()> finished)
        : m_requests(requests)
        , m_order(std::move(order))
        , m_pipelined(pipelined)
        , m_finished(std::move(finished))
    {
        m_answers.resize(m_order.size());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(ca);
        m_socket.setSslConfiguration(config);
        m_socket.setPeerVerifyName(base.host());
        // Nothing is written until the handshake is complete and the certificate verified. A
        // pipelining client then sends all its requests in one write, the other only its first.
        connect(&m_socket, &QSslSocket::encrypted, this, [this] {
            if (m_pipelined) {
                QByteArray all;
                for (int i : m_order)
                    all += m_requests[std::size_t(i)].bytes;
                m_socket.write(all);
            } else {
                m_socket.write(m_requests[std::size_t(m_order[0])].bytes);
            }
        });
        connect(&m_socket, &QIODevice::readyRead, this, &LoadClient::readable);
        connect(&m_socket, &QAbstractSocket::disconnected, this, &LoadClient::finish);
        // Keeps the first error, as later ones tend to be its consequences, and ends the client so
        // that the test does not wait for it until the timeout.
        connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_error.isEmpty())
                m_error = m_socket.errorString();
            finish();
        });
        // Returns at once. The rest happens in signals from the event loop, which is how one
        // thread drives all the clients.
        m_socket.connectToHostEncrypted(base.host(), quint16(base.port()));
    }

    // Answers by position in the client's order.
    const std::vector<Answer> &answers() const { return m_answers; }
    const std::vector<int> &order() const { return m_order; }
    std::size_t received() const { return m_received; }
    QString error() const { return m_error; }

private:
    // Takes as many complete answers from the buffer as it holds. One signal may bring part of an
    // answer or several pipelined ones.
    void readable()
    {
        m_buffer += m_socket.readAll();
        while (m_received < m_order.size()) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            RawResponse head;
            head.head = m_buffer.left(end);
            const qsizetype length = head.header("Content-Length").toLongLong();
            // The body is not complete yet. Nothing has been removed, so the next signal parses
            // the same head again with more data behind it.
            if (m_buffer.size() < end + 4 + length)
                return;
            // HTTP/1.1 200 OK splits into three parts, and part 1 is the status. With a malformed
            // line value(1) is empty and the status becomes 0.
            const QList<QByteArray> statusLine = head.head.left(head.head.indexOf('\r')).split(' ');
            m_answers[m_received] = {statusLine.value(1).toInt(), m_buffer.mid(end + 4, length)};
            // With end = 100 and a length of 20, the body starts at 104 and 124 bytes are removed,
            // which leaves the buffer at the start of the next answer.
            m_buffer.remove(0, end + 4 + length);
            ++m_received;
            // Without pipelining the next request goes out only after the whole answer to the
            // previous one has been read.
            if (!m_pipelined && m_received < m_order.size())
                m_socket.write(m_requests[std::size_t(m_order[m_received])].bytes);
        }
        finish();
    }

    // Reached when all answers are in, on a disconnect and on an error, and one failure can raise
    // two of these. m_done lets only the first through, so the test counts each client once.
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        // Has to come before abort(), which would otherwise emit disconnected and call back into
        // this object.
        m_socket.disconnect(this);
        m_socket.abort();
        m_finished();
    }

    const std::vector<Request> &m_requests;
    std::vector<int> m_order;
    bool m_pipelined;
    std::function<void()> m_finished;
    QSslSocket m_socket;
    QByteArray m_buffer;
    std::vector<Answer> m_answers;
    // Also the position of the next answer. HTTP/1.1 answers come in the order of the requests, so
    // no other matching is needed.
    std::size_t m_received = 0;
    QString m_error;
    bool m_done = false;
};

} // namespace

class TestServiceLoad : public QObject
{
    Q_OBJECT

    ServerProcess m_server;
    std::vector<Request> m_requests;

    // The total of all counts written so far: 0 for an empty table thanks to coalesce, -1 if the
    // query gave no row.
    qint64 lookups() const
    {
        const QList<QStringList> rows = m_server.rows(u"SELECT coalesce(sum(count), 0) FROM lookups"_s);
        return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
    }

private Q_SLOTS:
    // Runs once before the test. If a check fails here, Qt Test skips the test itself.
    void initTestCase()
    {
        const auto imported = m_server.import(ServerProcess::samplePath(), {u"--no-covers"_s});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));

        QFile file(ServerProcess::samplePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject sample = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonArray editions = sample.value(u"editions"_s).toArray();
        const QJsonArray libraries = sample.value(u"libraries"_s).toArray();
        // Suggestions as typed, whole-title and partial searches, book pages in several
        // libraries, and one request of each kind that finds nothing.
        for (int i = 0; i < 12; ++i) {
            // Steps of 11 spread the picks over the sample, and the remainder keeps the index in
            // range however small the sample is.
            const QJsonObject e = editions.at(i * 11 % editions.size()).toObject();
            const QString title = e.value(u"title"_s).toString();
            // Prefixes of one, two and three characters in turn, percent-encoded because they go
            // into a URL.
            const QByteArray typed = QUrl::toPercentEncoding(title.left(1 + i % 3));
            m_requests.push_back(
                {getRequest("/api/book_suggestions?q=" + typed), u"suggest "_s + title.left(1 + i % 3)});
            // Odd rounds search the whole title, even ones its first half: 2 characters of a title
            // of 5, and at least 1 for a title of a single character.
            const QString searched = i % 2 ? title : title.left(std::max<qsizetype>(1, title.size() / 2));
            m_requests.push_back(
                {postRequest("/api/search_book", QJsonDocument(QJsonObject{{u"title"_s, searched}}).toJson()),
                 u"search "_s + searched});
            const QString code = libraries.at(i * 7 % libraries.size()).toObject().value(u"code"_s).toString();
            m_requests.push_back({postRequest("/api/book_page",
                                              QJsonDocument(QJsonObject{{u"isbn"_s, e.value(u"isbn"_s)},
                                                                        {u"title"_s, title},
                                                                        {u"code"_s, code},
                                                                        {u"client"_s, u"load"_s}})
                                                  .toJson()),
                                  u"book page "_s + title + u" in "_s + code});
        }
        m_requests.push_back({getRequest("/api/book_suggestions?q=zzzzqx"), u"suggest nothing"_s});
        m_requests.push_back({postRequest("/api/search_book", R"({"title":"一本没有的书名"})"), u"search nothing"_s});
        // Twelve rounds of three requests and these three make 39 in all.
        m_requests.push_back({getRequest("/api/libraries"), u"libraries"_s});
    }

    void everyRequestAnsweredAsAloneAndEveryLookupCounted()
    {
        // What a lone client gets, and how many lookups one round of the requests counts.
        const qint64 before = lookups();
        QVERIFY(before >= 0);
        // Filled in the order of m_requests, so the index of a request also finds its expected
        // answer.
        std::vector<QByteArray> expected;
        {
            RawConnection alone(m_server.baseUrl(), m_server.caCertificates());
            QVERIFY(alone.connected());
            for (const Request &r : m_requests) {
                alone.send(r.bytes);
                const RawResponse answer = alone.read();
                QVERIFY2(answer.status == 200, qPrintable(r.label + u": "_s + QString::number(answer.status)));
                expected.push_back(comparable(answer.body));
            }
        }
        // Written within a second or two; settled when two reads a batch apart agree.
        qint64 counted = before;
        // Waits up to 24 seconds for the count to settle. With before = 0 and reads of 0, 30, 50
        // and 50, the loop ends at the fourth, with counted at 50.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(1200);
            const qint64 now = lookups();
            if (now > before && now == counted)
                break;
            counted = now;
        }
        // before was read ahead of the lone client's round, so the final count covers 201 rounds.
        // If one round counts 50 lookups, the total must grow by 10050. A lost or doubled count
        // shows up as a difference.
        const qint64 perRound = counted - before;
        // With 0 per round the final comparison would hold even if nothing were counted.
        QVERIFY(perRound > 0);

        // Every client sends every request once, each in its own order; half of them pipelined.
        std::vector<std::unique_ptr<LoadClient>> clients;
        int finished = 0;
        const int n = int(m_requests.size());
        for (int c = 0; c < kClients; ++c) {
            std::vector<int> order;
            // Odd clients step forward by 1, even ones by n - 1, which is one step back modulo n.
            // With n = 39, client 1 sends 7, 8, 9 and client 2 sends 14, 13, 12. Either step
            // visits each index exactly once.
            for (int i = 0; i < n; ++i)
                order.push_back((c * 7 + i * (c % 2 ? 1 : n - 1)) % n);
            clients.push_back(std::make_unique<LoadClient>(m_server.baseUrl(), m_server.caCertificates(), m_requests,
                                                           std::move(order), c % 2 == 1, [&finished] { ++finished; }));
        }
        // This wait runs the event loop in which the clients do their work.
        QTRY_VERIFY_WITH_TIMEOUT(finished == kClients, 60000);

        int failures = 0;
        for (const auto &client : clients) {
            // An incomplete client counts as one failure, and its partial answers are not
            // compared. Only the first five failures are printed, but all are counted.
            if (client->received() != client->order().size()) {
                if (++failures <= 5)
                    qWarning("a client got %zu of %zu answers: %s", client->received(), client->order().size(),
                             qPrintable(client->error()));
                continue;
            }
            for (std::size_t k = 0; k < client->order().size(); ++k) {
                // Position k in the client's own order leads back to the request's index, where
                // the lone client's answer is stored.
                const int i = client->order()[k];
                const Answer &a = client->answers()[k];
                if (a.status != 200 || comparable(a.body) != expected[std::size_t(i)]) {
                    if (++failures <= 5)
                        qWarning("%s: %d %s", qPrintable(m_requests[std::size_t(i)].label), a.status,
                                 a.body.left(300).constData());
                }
            }
        }
        QCOMPARE(failures, 0);
        // Counted off the request path, in batches: all of them, a little later.
        QTRY_COMPARE_WITH_TIMEOUT(lookups() - before, perRound * (kClients + 1), 15000);
    }

    // After the load the server must still stop in an orderly way, with exit code 0.
    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }
};

QTEST_GUILESS_MAIN(TestServiceLoad)
#include "tst_service_load.moc"

// The same requests against a server on SQLite and a server on PostgreSQL, both loaded
// with the sample catalogue: every answer must be the same, order included.

#include "postgres_cluster.h"
#include "server_process.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drops what legitimately differs between two servers: timings and their own address.
QJsonValue comparable(const QJsonValue &value, const QString &base)
{
    // Rebuilds objects and arrays value by value through recursion, so duration_ms is dropped at
    // every depth, also from objects inside arrays.
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() != u"duration_ms")
                out.insert(it.key(), comparable(it.value(), base));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(comparable(v, base));
        return out;
    }
    // Only an address at the start of a string is replaced: the base followed by "/x" becomes
    // "BASE/x". The rest of the string still has to be equal on both servers.
    if (value.isString() && value.toString().startsWith(base))
        return QString(u"BASE"_s + value.toString().mid(base.size()));
    // Numbers, booleans, null and other strings are compared as they are.
    return value;
}

} // namespace

// Sends each request to two servers, one per store, and requires equal answers. initTestCase()
// loads both with the same data in the same order; ask() then queries both and reduces each reply
// to one line of status and JSON, cleaned by comparable(). Lookups change the ranking on the
// server that receives them, so each request has to reach both servers, or later answers would
// drift apart. A last test checks for given titles, because equal answers alone do not show that
// anything was found.
class TestServiceStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerProcess> m_sqlite;
    // Like m_sqlite, stays null when the PostgreSQL binaries are not installed, as initTestCase()
    // skips before making either server.
    std::unique_ptr<ServerProcess> m_postgres;
    // The clients are declared after the servers and so are destroyed before them.
    std::unique_ptr<Client> m_sqliteClient;
    std::unique_ptr<Client> m_postgresClient;

    // The answer of each server to one request, the same request to both.
    std::pair<QByteArray, QByteArray> ask(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        auto one = [&](Client &client, const ServerProcess &server) -> QByteArray {
            // Any method other than "GET" is sent as a POST; for a GET the body is not used.
            const Reply r = method == "GET" ? client.get(path) : client.post(path, body);
            // A body that is not a JSON object becomes an empty object here, which leaves the
            // status as the part that is compared.
            const QJsonValue v = comparable(QJsonDocument::fromJson(r.body).object(), server.baseUrl().toString());
            // Gives a line such as `200 {"books":[]}`. QJsonObject keeps its keys sorted, so the
            // order of members in a reply does not matter, while the order in arrays does.
            return QByteArray::number(r.status) + ' ' + QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        };
        // Elements of a braced list are evaluated from left to right, so SQLite is always asked
        // first.
        return {one(*m_sqliteClient, *m_sqlite), one(*m_postgresClient, *m_postgres)};
    }

    // Empty arguments are sent as empty strings, not left out, so a row can ask by ISBN alone or
    // by title alone.
    static QByteArray bookPage(const QString &isbn, const QString &title, const QString &code)
    {
        return QJsonDocument(
                   QJsonObject{
                       {u"isbn"_s, isbn}, {u"title"_s, title}, {u"code"_s, code}, {u"client"_s, u"macos-app"_s}})
            .toJson(QJsonDocument::Compact);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A QSKIP in initTestCase() skips all the tests of the class, so none of them meets the
        // null pointers.
        if (PostgresCluster::binDir().isEmpty())
            QSKIP("PostgreSQL 15 binaries not installed (postgresql-15); the stores cannot be compared");
        m_sqlite = std::make_unique<ServerProcess>(ServerProcess::Store::Sqlite);
        m_postgres = std::make_unique<ServerProcess>(ServerProcess::Store::Postgres);
        // Both servers go through the same steps: the sample, then three more editions, and only
        // then the start.
        for (ServerProcess *server : {m_sqlite.get(), m_postgres.get()}) {
            const auto imported = server->import(ServerProcess::samplePath(), {u"--no-covers"_s});
            QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
            // Titles in traditional characters and full-width forms, which both stores must
            // hold normalised as the queries are.
            const auto traditional = server->importJson(R"({"editions": [
                {"isbn": "9787101000016", "title": "鏡花緣"},
                {"isbn": "9787101000023", "title": "老殘遊記"},
                {"isbn": "9787101000030", "title": "ＡＩ時代的學習"}]})",
                                                        {u"--no-covers"_s});
            QVERIFY2(traditional.exitCode == 0, qPrintable(traditional.errors));
            QVERIFY2(server->start(), qPrintable(server->error()));
        }
        // Each client is built from a server that is already running.
        m_sqliteClient = std::make_unique<Client>(*m_sqlite);
        m_postgresClient = std::make_unique<Client>(*m_postgres);
    }

    // Rows run in order against both servers, so lookups (which move the ranking) arrive
    // alike; later rows see the popularity the earlier ones made.
    void sameAnswers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // Each entry becomes two rows, a suggestion request and a search request, which makes 64
        // rows. "100%" and "_" are there because both signs are wildcards in SQL LIKE, and the
        // stores have to treat them alike.
        const QStringList typed{
            u"活"_s,
            u"活着"_s,
            u"活著"_s,
            u"hz"_s,
            u"HZ"_s,
            u"huozhe"_s,
            u"huo zhe"_s,
            u"ca"_s,
            u"zadlz"_s,
            u"荔枝"_s,
            u"的荔枝"_s,
            u"長安的荔枝"_s,
            u"１９８４"_s,
            u"x的献身"_s,
            u"三体"_s,
            u"城"_s,
            u"哈利·波特与"_s,
            u"的"_s,
            u"s"_s,
            u"100%"_s,
            u"_"_s,
            u"没有这样的书名啊"_s,
            u"   "_s,
            u"镜花缘"_s,
            u"鏡花"_s,
            u"jhy"_s,
            u"残游记"_s,
            u"殘遊記"_s,
            u"ai时代"_s,
            u"代的学习"_s,
            u"9787506365437"_s,
            u"7-5063-6543-X"_s,
        };
        for (const QString &q : typed) {
            // The query is passed as an argument for %s, so the percent sign in "100%" is not read
            // as a format.
            QTest::addRow("suggestions %s", qPrintable(q))
                << QByteArray("GET") << u"/api/book_suggestions?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(q))
                << QByteArray();
            QTest::addRow("search %s", qPrintable(q))
                << QByteArray("POST") << u"/api/search_book"_s
                << QJsonDocument(QJsonObject{{u"title"_s, q}}).toJson(QJsonDocument::Compact);
        }
        const struct
        {
            // These are plain UTF-16 pointers, turned into QString with fromUtf16() below. The
            // rows ask by ISBN and title, by title alone and by ISBN alone, with an unknown book
            // and an unknown library code among them. The last two are identical, so the second
            // asks for a page that each server has already been asked for.
            const char16_t *isbn, *title, *code;
        } pages[] = {
            {u"978-7-5063-6543-7", u"活着", u"SZL"},
            {u"", u"活着", u"SZL"},
            {u"", u"活着", u"GZL"},
            {u"", u"三体", u"SZL"},
            {u"9787999999999", u"无此书", u"SZL"},
            {u"", u"活着", u"NOPE"},
            {u"9787229030933", u"", u"SZL"},
            {u"9787229030933", u"", u"SZL"},
        };
        for (const auto &p : pages) {
            QTest::addRow("book page %s %s at %s", qPrintable(QString::fromUtf16(p.isbn)),
                          qPrintable(QString::fromUtf16(p.title)), qPrintable(QString::fromUtf16(p.code)))
                << QByteArray("POST") << u"/api/book_page"_s
                << bookPage(QString::fromUtf16(p.isbn), QString::fromUtf16(p.title), QString::fromUtf16(p.code));
        }
        // "sant" is the start of "santi", the full pinyin of 三体. The page rows above have asked
        // for books of that name, so this compares the ranking after lookups.
        QTest::addRow("suggestions after lookups")
            << QByteArray("GET") << u"/api/book_suggestions?q=sant"_s << QByteArray();
        QTest::addRow("libraries") << QByteArray("GET") << u"/api/libraries"_s << QByteArray();
        QTest::addRow("recommendations") << QByteArray("GET") << u"/api/recommendations?limit=20&offset=0"_s
                                         << QByteArray();
        // Another size and start, so that the stores must agree on how limit and offset cut the
        // list, not only on its head.
        QTest::addRow("recommendations, later page")
            << QByteArray("GET") << u"/api/recommendations?limit=7&offset=13"_s << QByteArray();
        QTest::addRow("app version") << QByteArray("GET") << u"/api/app_version"_s << QByteArray();
    }
    void sameAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const auto [sqlite, postgres] = ask(method, path, body);
        // Two servers failing alike with a 500 would be equal too, so only these statuses are
        // accepted. Checking one side is enough, because the next comparison includes the status.
        QVERIFY2(sqlite.startsWith("200 ") || sqlite.startsWith("400 ") || sqlite.startsWith("422 "),
                 sqlite.constData());
        QCOMPARE(postgres, sqlite);
    }

    // Equal answers could still be equally empty: each store finds the traditional titles
    // from simplified, traditional and pinyin queries.
    void traditionalTitlesAreFound_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        // The expected title is in traditional characters although the query is simplified:
        // matching works on normalised text, but the suggestion shows the title as it was
        // imported.
        QTest::addRow("simplified, whole") << u"镜花缘"_s << u"鏡花緣"_s;
        QTest::addRow("traditional, prefix") << u"鏡花"_s << u"鏡花緣"_s;
        QTest::addRow("pinyin initials") << u"jhy"_s << u"鏡花緣"_s;
        QTest::addRow("simplified, inside") << u"残游记"_s << u"老殘遊記"_s;
        // Needs two foldings of the title at once: ＡＩ to "ai" and 時 to 时.
        QTest::addRow("full-width latin") << u"ai时代"_s << u"ＡＩ時代的學習"_s;
        QTest::addRow("inside, after latin") << u"代的学习"_s << u"ＡＩ時代的學習"_s;
    }
    void traditionalTitlesAreFound()
    {
        QFETCH(QString, query);
        QFETCH(QString, title);
        // Asks each server separately, so a title missing from one store fails even if the other
        // store finds it.
        for (Client *client : {m_sqliteClient.get(), m_postgresClient.get()}) {
            const QJsonArray suggested
                = client->get(u"/api/book_suggestions?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(query)))
                      .json()
                      .value(u"suggestions"_s)
                      .toArray();
            // An error reply has no suggestions array, gives an empty list and fails here. The
            // message prints the whole list.
            QVERIFY2(suggested.contains(title), QJsonDocument(suggested).toJson().constData());
        }
    }
};

// No GUI is needed, as the servers are separate processes reached over HTTP.
QTEST_GUILESS_MAIN(TestServiceStores)
#include "tst_service_stores.moc"

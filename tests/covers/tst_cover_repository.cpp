/*
 * Checks the cover repository's rules for keys, addresses, downloads, ageing and cleanup, and the
 * decoding functions, against generated images and a loopback server. Cases that transfer or age
 * files build a Rig: they register replies, make a Book whose cover address leads to the server,
 * ask for its data, and compare the bytes, the file on disk and the server's request log. The
 * clock stands still, so a file's age is set through its modification time. A refresh can outlive
 * the answer that started it, so such cases poll isFetching before they read the file or end.
 */
#include "covers/cover_decoding.h"
#include "covers/cover_image_repository.h"

#include "cover_fixtures.h"
#include "loopback_server.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace CoverFixtures;

namespace {

// A repository over a temporary cache directory, talking to a real HTTPS server on loopback
// whose certificate it trusts; its clock is pinned to `now`.
struct Rig
{
    // baseHost changes only the name in the base address and keeps the port, so a case can make
    // localhost the approved host while the same server answers.
    explicit Rig(const QString &baseHost = u"127.0.0.1"_s)
        : http(&network, server.caCertificates())
    {
        QUrl base = server.baseUrl();
        base.setHost(baseHost);
        open(base);
    }

    // The repository was given a pointer to http and a clock that reads now; both are still alive
    // while it is torn down.
    ~Rig() { repository.reset(); }

    // A fresh repository on the same directory: what the next process sees.
    void open(const QUrl &base)
    {
        repository = std::make_unique<CoverImageRepository>(&http, base, Timing{}, cache.path());
        // The lambda reads now through this at each call, so changing the member also moves the
        // repository's clock.
        repository->setClock([this] { return now; });
    }

    QString url(const QString &path, const QString &host = u"127.0.0.1"_s) const
    {
        return u"https://%1:%2%3"_s.arg(host).arg(server.port()).arg(path);
    }

    // waitFor runs an event loop until the coroutine ends, which is what lets network replies
    // arrive in the meantime.
    std::optional<QByteArray> data(const Book &book) { return QCoro::waitFor(repository->data(book)); }

    // The path follows from the book alone, so a case can plant a file there before any download
    // or check that none was written.
    QString file(const Book &book) const { return repository->filePath(CoverImageRepository::cacheKey(book)); }

    void serve(const QString &path, const QByteArray &body, const QByteArray &type = "image/jpeg", int status = 200)
    {
        CannedReply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = type;
        server.on(path, reply);
    }

    // Sets a file's modification time to `seconds` before the pinned clock.
    void age(const QString &path, qint64 seconds) const
    {
        QFile file(path);
        // setFileTime needs an open file. ReadWrite keeps the contents, whereas WriteOnly alone
        // would truncate them.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addSecs(-seconds), QFileDevice::FileModificationTime));
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes are flushed when file is destroyed at the end of this function. Callers set
        // the age after that; the other order would put the modification time back to the present.
        file.write(bytes);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a comparison with a cover's bytes then
        // fails in the calling test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The order of these members matters: http is initialised from the address of network and the
    // server's certificates, so both stand before it. The repository comes last because it uses
    // http and the cache directory, and members are destroyed in reverse.
    LoopbackServer server;
    QNetworkAccessManager network;
    HttpClient http;
    QTemporaryDir cache;
    // Read once per Rig. A clock that moved on would turn a file of exactly seven days into a
    // stale one during the test.
    QDateTime now = QDateTime::currentDateTimeUtc();
    std::unique_ptr<CoverImageRepository> repository;
};

// In seconds, the unit that age takes. Being qint64, it also gives products such as 7 * day the
// exact type that the ageSeconds column needs.
constexpr qint64 day = 86'400;

} // namespace

class TestCoverRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A slot named with _data supplies the rows of the slot without it: Qt Test calls it first and
    // then runs the test once per row, where QFETCH reads the columns by name.
    void stableHash_data();
    void stableHash();
    void cacheKey_data();
    void cacheKey();
    void approvedURL_data();
    void approvedURL();
    void cacheDirectoryHonoursXdg();

    void simultaneousRequestsShareOneDownload();
    void hyphenatedAndPlainIsbnShareOneFile();
    void onlyTheServersHttpsCoversAreFetched_data();
    void onlyTheServersHttpsCoversAreFetched();
    void fetchRules_data();
    void fetchRules();
    void redirectsStayOnTheServer_data();
    void redirectsStayOnTheServer();
    void staleness_data();
    void staleness();
    void failedRefreshKeepsTheOldFile();
    void removeExpiredFiles();
    void memoryOutlivesAnExpiredFile();
    void corruptCachedFile_data();
    void corruptCachedFile();

    void decodeCoverImage_data();
    void decodeCoverImage();
    void decodeAtTheShownSize_data();
    void decodeAtTheShownSize();
    void downscalingIsSmooth();
    void averageCoverColor_data();
    void averageCoverColor();
};

// The expected hashes are written out because file names are built from them: a changed hash would
// leave covers already on disk under names that are no longer looked up.
void TestCoverRepository::stableHash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hash");
    QTest::addRow("empty text") << QString() << u"cbf29ce484222325"_s;
    QTest::addRow("one letter") << u"a"_s << u"af63dc4c8601ec8c"_s;
    QTest::addRow("word") << u"foobar"_s << u"85944171f73967e8"_s;
    QTest::addRow("Chinese, hashed as UTF-8") << u"活着"_s << u"7fec466877431b24"_s;
    // This hash has 15 hexadecimal digits instead of 16. Padding it with a zero would change the
    // key.
    QTest::addRow("no leading zero") << u"k0"_s << u"8be0e07b562230e"_s;
}

void TestCoverRepository::stableHash()
{
    QFETCH(QString, text);
    QFETCH(QString, hash);
    QCOMPARE(CoverImageRepository::stableHash(text), hash);
}

void TestCoverRepository::cacheKey_data()
{
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<std::optional<QString>>("coverUrl");
    QTest::addColumn<QString>("key");
    const std::optional<QString> url = u"https://127.0.0.1:8443/covers/1.jpg"_s;
    QTest::addRow("plain digits") << u"9787544291162"_s << url << u"isbn-9787544291162"_s;
    QTest::addRow("hyphens dropped") << u"978-7-5442-9116-2"_s << url << u"isbn-9787544291162"_s;
    QTest::addRow("spaces and check letter X dropped") << u"7 5442 911 X"_s << url << u"isbn-75442911"_s;
    // Full-width digits count as digits but are not converted, so this key differs from the one
    // for the same number in ASCII digits.
    QTest::addRow("full-width digits kept as they are") << u"９７８-７"_s << url << u"isbn-９７８７"_s;
    QTest::addRow("no digits: hash of the cover URL") << u"—"_s << url << u"url-8f4d3f1001bd5eca"_s;
    // A cover URL that is present but empty is still hashed, so the key carries the hash of the
    // empty text and the book's id plays no part.
    QTest::addRow("no digits, empty cover URL")
        << QString() << std::optional<QString>(QString()) << u"url-cbf29ce484222325"_s;
    // The id hashed here is the b-42 that cacheKey gives every book, so this expected value
    // depends on that constant.
    QTest::addRow("no digits, no cover URL: hash of the id")
        << u"ISBN"_s << std::optional<QString>() << u"url-91818a9a82e35a02"_s;
}

void TestCoverRepository::cacheKey()
{
    QFETCH(QString, isbn);
    QFETCH(std::optional<QString>, coverUrl);
    QFETCH(QString, key);
    QCOMPARE(CoverImageRepository::cacheKey(book(u"b-42"_s, isbn, coverUrl)), key);
}

void TestCoverRepository::approvedURL_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<bool>("approved");
    using Text = std::optional<QString>;
    QTest::addRow("https on the server's host") << Text(u"https://covers.example.org/c/1.jpg"_s) << true;
    QTest::addRow("host differing only in case") << Text(u"https://COVERS.Example.org/c/1.jpg"_s) << true;
    QTest::addRow("scheme in upper case") << Text(u"HTTPS://covers.example.org/c/1.jpg"_s) << true;
    // Approval compares scheme and host but not the port. Redirects are held to a stricter rule,
    // where another port is refused.
    QTest::addRow("another port on the same host") << Text(u"https://covers.example.org:9443/1.jpg"_s) << true;
    QTest::addRow("plain http") << Text(u"http://covers.example.org/c/1.jpg"_s) << false;
    QTest::addRow("another host") << Text(u"https://images.example.org/c/1.jpg"_s) << false;
    QTest::addRow("a subdomain of the host") << Text(u"https://x.covers.example.org/1.jpg"_s) << false;
    QTest::addRow("relative path") << Text(u"/c/1.jpg"_s) << false;
    // Scheme and host would pass in this row, so the refusal has to come from the characters in
    // the path.
    QTest::addRow("not a URL") << Text(u"https://covers.example.org/a b<>.jpg"_s) << false;
    QTest::addRow("empty") << Text(QString()) << false;
    QTest::addRow("absent") << Text() << false;
    QTest::addRow("local file") << Text(u"file:///home/reader/secret.png"_s) << false;
    QTest::addRow("resource") << Text(u"qrc:/qt-project.org/imports/Lendwise/Covers/BookPlaceholder.qml"_s) << false;
    QTest::addRow("data URL") << Text(u"data:image/png;base64,iVBORw0KGgo="_s) << false;
    QTest::addRow("ftp on the server's host") << Text(u"ftp://covers.example.org/1.jpg"_s) << false;
}

void TestCoverRepository::approvedURL()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(bool, approved);
    QNetworkAccessManager network;
    HttpClient http(&network);
    QTemporaryDir cache;
    // No server stands behind this address: approvedURL answers directly from the text and the
    // base address.
    CoverImageRepository repository(&http, QUrl(u"https://covers.example.org"_s), Timing{}, cache.path());
    QCOMPARE(repository.approvedURL(text).has_value(), approved);
}

void TestCoverRepository::cacheDirectoryHonoursXdg()
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    const QString directory = CoverImageRepository::defaultCacheDirectory();
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the changed variable to the cases that follow.
    qputenv("XDG_CACHE_HOME", saved);
    QCOMPARE(directory, home.path() + u"/Lendwise/RecommendationCovers"_s);

    // Creating the repository creates the directory with its parents.
    QNetworkAccessManager network;
    HttpClient http(&network);
    CoverImageRepository repository(&http, QUrl(u"https://127.0.0.1"_s), Timing{}, directory);
    QVERIFY(QFileInfo(directory).isDir());
}

void TestCoverRepository::simultaneousRequestsShareOneDownload()
{
    Rig rig;
    const QByteArray cover = noisyJpeg(60, 84, 1);
    CannedReply reply;
    reply.body = cover;
    reply.contentType = "image/jpeg";
    // The delay keeps the first download in flight while the second request is made; with an
    // instant reply the two might not overlap.
    reply.delay = std::chrono::milliseconds(150);
    rig.server.on(u"/covers/1.jpg"_s, reply);
    const Book shown = book(u"b1"_s, u"9787020002207"_s, rig.url(u"/covers/1.jpg"_s));

    // A QCoro task runs at once up to its first suspension, so both requests are under way before
    // either is awaited. Two calls of rig.data would run one after the other and test the cache
    // instead.
    QCoro::Task<std::optional<QByteArray>> first = rig.repository->data(shown);
    QCoro::Task<std::optional<QByteArray>> second = rig.repository->data(shown);
    const std::optional<QByteArray> a = QCoro::waitFor(first);
    const std::optional<QByteArray> b = QCoro::waitFor(second);

    QCOMPARE(a, std::optional<QByteArray>(cover));
    QCOMPARE(b, a);
    const QList<RecordedRequest> requests = rig.server.requestsTo(u"/covers/1.jpg"_s);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("Accept"), "image/avif,image/webp,image/jpeg,image/png,*/*;q=0.8"_ba);
    QCOMPARE(rig.file(shown), rig.cache.path() + u"/isbn-9787020002207.cover"_s);
    QCOMPARE(Rig::read(rig.file(shown)), cover);
    // The mark of a running download has to be gone once the answers are in, since other cases
    // poll it to learn when a refresh is over.
    QVERIFY(!rig.repository->isFetching(CoverImageRepository::cacheKey(shown)));
}

void TestCoverRepository::hyphenatedAndPlainIsbnShareOneFile()
{
    Rig rig;
    const QByteArray cover = noisyJpeg(60, 84, 2);
    rig.serve(u"/a.jpg"_s, cover);
    const Book hyphenated = book(u"a"_s, u"978-7-5442-9116-2"_s, rig.url(u"/a.jpg"_s));
    // No reply is registered for /b.jpg, so the cover can reach this book only through the key it
    // shares with the other one.
    const Book plain = book(u"b"_s, u"9787544291162"_s, rig.url(u"/b.jpg"_s));

    QCOMPARE(rig.data(hyphenated), std::optional<QByteArray>(cover));
    QCOMPARE(rig.file(plain), rig.file(hyphenated));
    QCOMPARE(rig.data(plain), std::optional<QByteArray>(cover));

    // The next process finds the one file on disk.
    rig.open(rig.server.baseUrl());
    QCOMPARE(rig.data(plain), std::optional<QByteArray>(cover));
    QCOMPARE(rig.server.requestsTo(u"/a.jpg"_s).size(), 1);
    QCOMPARE(rig.server.requestsTo(u"/b.jpg"_s).size(), 0);
    // Counting every file also catches leftovers from writing, not just a second cover.
    QCOMPARE(QDir(rig.cache.path()).entryList(QDir::Files).size(), 1);
}

void TestCoverRepository::onlyTheServersHttpsCoversAreFetched_data()
{
    QTest::addColumn<QString>("baseHost");
    QTest::addColumn<QString>("coverUrl"); // %1 the HTTPS port, %2 the plain HTTP port
    QTest::addColumn<bool>("fetched");
    QTest::addRow("https on the server's host") << u"127.0.0.1"_s << u"https://127.0.0.1:%1/c.jpg"_s << true;
    QTest::addRow("host differing only in case") << u"localhost"_s << u"https://LocalHost:%1/c.jpg"_s << true;
    QTest::addRow("plain http on the server's host") << u"127.0.0.1"_s << u"http://127.0.0.1:%2/c.jpg"_s << false;
    // localhost leads to the same server, so the download could succeed if it were tried; the
    // difference in host name alone has to stop it.
    QTest::addRow("another host") << u"127.0.0.1"_s << u"https://localhost:%1/c.jpg"_s << false;
}

void TestCoverRepository::onlyTheServersHttpsCoversAreFetched()
{
    QFETCH(QString, baseHost);
    QFETCH(QString, coverUrl);
    QFETCH(bool, fetched);
    Rig rig(baseHost);
    // This server really offers the cover over plain HTTP, so that row tests a refusal and not a
    // failed connection.
    LoopbackServer plain(LoopbackServer::Transport::Http);
    const QByteArray cover = noisyJpeg(40, 56, 3);
    rig.serve(u"/c.jpg"_s, cover);
    plain.on(u"/c.jpg"_s, CannedReply{200, cover, "image/jpeg", {}, {}});

    // arg would not do here: it fills the lowest marker left in the text, so a row holding only %2
    // would receive the HTTPS port.
    coverUrl.replace(u"%1"_s, QString::number(rig.server.port())).replace(u"%2"_s, QString::number(plain.port()));
    const Book shown = book(u"b"_s, u"9787000000001"_s, coverUrl);
    const std::optional<QByteArray> bytes = rig.data(shown);

    QCOMPARE(bytes.has_value(), fetched);
    // Adding up both logs shows that a refused address causes no request at all, not merely an
    // empty answer.
    QCOMPARE(rig.server.requests().size() + plain.requests().size(), fetched ? 1 : 0);
    QCOMPARE(QFile::exists(rig.file(shown)), fetched);
}

void TestCoverRepository::fetchRules_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    const QByteArray png = uniformPng(2, 2, Qt::darkCyan);
    const QByteArray jpeg = noisyJpeg(40, 56, 4);
    // This row and the next share type, status and picture and differ by one byte in length: 257
    // is the smallest size accepted.
    QTest::addRow("decodable image of 257 bytes") << 200 << "image/png"_ba << paddedTo(png, 257) << true;
    QTest::addRow("decodable image of 256 bytes") << 200 << "image/png"_ba << paddedTo(png, 256) << false;
    QTest::addRow("content type in upper case") << 200 << "IMAGE/JPEG"_ba << jpeg << true;
    QTest::addRow("content type of a web page") << 200 << "text/html; charset=utf-8"_ba << jpeg << false;
    QTest::addRow("empty content type") << 200 << QByteArray() << jpeg << false;
    QTest::addRow("status 404") << 404 << "image/jpeg"_ba << jpeg << false;
    QTest::addRow("status 203 is still 2xx") << 203 << "image/jpeg"_ba << jpeg << true;
    // 4096 bytes are long enough and the declared type is right, so only an attempt to decode can
    // refuse this body.
    QTest::addRow("body that does not decode") << 200 << "image/jpeg"_ba << QByteArray(4096, 'x') << false;
    QTest::addRow("PNG declaring 5600x5600") << 200 << "image/png"_ba << pngBomb() << false;
    // 8 MiB is 8 * 1024 * 1024 = 8,388,608 bytes. The limit itself is accepted, and one byte more
    // is refused.
    QTest::addRow("over 8 MiB") << 200 << "image/jpeg"_ba << paddedTo(jpeg, 8'388'609) << false;
    QTest::addRow("exactly 8 MiB") << 200 << "image/jpeg"_ba << paddedTo(jpeg, 8'388'608) << true;
}

void TestCoverRepository::fetchRules()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    Rig rig;
    rig.serve(u"/c"_s, body, contentType, status);
    const Book shown = book(u"b"_s, u"9787000000002"_s, rig.url(u"/c"_s));

    const std::optional<QByteArray> bytes = rig.data(shown);

    QCOMPARE(bytes, accepted ? std::optional<QByteArray>(body) : std::nullopt);
    // A refused body must not be written, or a later call would find it on disk under the book's
    // key.
    QCOMPARE(QFile::exists(rig.file(shown)), accepted);
    // One request in each row also means that neither an error status nor a refused body is tried
    // again.
    QCOMPARE(rig.server.requests().size(), 1);
}

// A cover download follows a redirect only on the server's own origin, three hops at most.
void TestCoverRepository::redirectsStayOnTheServer_data()
{
    QTest::addColumn<QString>("location"); // %1 the server's port, %2 the other server's port
    QTest::addColumn<bool>("fetched");
    QTest::addRow("same server, relative") << u"/real.jpg"_s << true;
    QTest::addRow("same server, absolute") << u"https://127.0.0.1:%1/real.jpg"_s << true;
    QTest::addRow("another host") << u"https://localhost:%1/real.jpg"_s << false;
    QTest::addRow("another port") << u"https://127.0.0.1:%2/real.jpg"_s << false;
    // This chain has no end of its own, so only the limit on hops finishes it.
    QTest::addRow("to itself") << u"/c.jpg"_s << false;
}

void TestCoverRepository::redirectsStayOnTheServer()
{
    QFETCH(QString, location);
    QFETCH(bool, fetched);
    Rig rig;
    // Offers the same cover under a different port, for the row in which the redirect changes
    // nothing but the port.
    LoopbackServer other;
    const QByteArray cover = noisyJpeg(40, 56, 5);
    rig.serve(u"/real.jpg"_s, cover);
    other.on(u"/real.jpg"_s, CannedReply{200, cover, "image/jpeg", {}, {}});
    location.replace(u"%1"_s, QString::number(rig.server.port())).replace(u"%2"_s, QString::number(other.port()));
    CannedReply redirect{302, {}, "text/plain", {}, {{"Location"_ba, location.toUtf8()}}};
    rig.server.on(u"/c.jpg"_s, redirect);
    const Book shown = book(u"b"_s, u"9787000000021"_s, rig.url(u"/c.jpg"_s));

    QCOMPARE(rig.data(shown).has_value(), fetched);
    QCOMPARE(QFile::exists(rig.file(shown)), fetched);
    QVERIFY(other.requests().isEmpty());
    for (const RecordedRequest &request : rig.server.requests())
        QVERIFY2(request.header("Host").startsWith("127.0.0.1"), request.header("Host").constData());
    // The first request comes on top of the redirects, so three hops allow four requests; the row
    // that redirects to itself is the one that tests this bound.
    QVERIFY(rig.server.requests().size() <= 1 + HttpClient::maxRedirects);
}

void TestCoverRepository::staleness_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("stale");
    // The limit is inclusive: 604,800 seconds still count as fresh, and 604,801 are stale.
    QTest::addRow("exactly 7 days old: fresh") << 7 * day << false;
    QTest::addRow("7 days and 1 s old: stale") << 7 * day + 1 << true;
    QTest::addRow("one day old: fresh") << day << false;
}

void TestCoverRepository::staleness()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, stale);
    Rig rig;
    const QByteArray old = noisyJpeg(40, 56, 5);
    // The two covers have to differ in their bytes, or the comparisons below could not tell a
    // replaced file from an untouched one.
    const QByteArray renewed = noisyJpeg(40, 56, 6);
    rig.serve(u"/c.jpg"_s, renewed);
    const Book shown = book(u"b"_s, u"9787000000003"_s, rig.url(u"/c.jpg"_s));
    const QString key = CoverImageRepository::cacheKey(shown);
    // Planted before the first request, so the repository has nothing in memory for this key and
    // has to read the file.
    Rig::write(rig.file(shown), old);
    rig.age(rig.file(shown), ageSeconds);

    // The old cover is the answer either way; only a stale one starts a refresh.
    QCOMPARE(rig.data(shown), std::optional<QByteArray>(old));
    // Checked before events are processed again, while a refresh that was started is still
    // pending. Waiting first would let it finish and the stale row would read false.
    QCOMPARE(rig.repository->isFetching(key), stale);
    if (stale) {
        // QTRY_VERIFY processes events between its checks, which lets the refresh proceed; a plain
        // QVERIFY would look only once.
        QTRY_VERIFY(!rig.repository->isFetching(key));
        QCOMPARE(rig.server.requests().size(), 1);
        QCOMPARE(Rig::read(rig.file(shown)), renewed);
        // Asking again shows that the copy in memory was renewed along with the file.
        QCOMPARE(rig.data(shown), std::optional<QByteArray>(renewed));
    } else {
        QCOMPARE(rig.server.requests().size(), 0);
    }
}

void TestCoverRepository::failedRefreshKeepsTheOldFile()
{
    Rig rig;
    const QByteArray old = noisyJpeg(40, 56, 9);
    // The body is a valid JPEG of its own, so nothing but the status 503 keeps it from replacing
    // the old cover.
    rig.serve(u"/c.jpg"_s, noisyJpeg(40, 56, 10), "image/jpeg", 503);
    const Book shown = book(u"b"_s, u"9787000000006"_s, rig.url(u"/c.jpg"_s));
    const QString key = CoverImageRepository::cacheKey(shown);
    Rig::write(rig.file(shown), old);
    rig.age(rig.file(shown), 8 * day);
    // Read after the file was aged, so it stands eight days back. A failed refresh that touched
    // the file would make it count as fresh and put off the next attempt.
    const QDateTime written = QFileInfo(rig.file(shown)).lastModified();

    QCOMPARE(rig.data(shown), std::optional<QByteArray>(old));
    QTRY_VERIFY(!rig.repository->isFetching(key));
    QCOMPARE(rig.server.requests().size(), 1);
    QCOMPARE(Rig::read(rig.file(shown)), old);
    QCOMPARE(QFileInfo(rig.file(shown)).lastModified(), written);

    // Still stale, so the next answer (from memory now) starts another refresh.
    QCOMPARE(rig.data(shown), std::optional<QByteArray>(old));
    // The request goes out only as events are processed, hence the polling. The wait after it lets
    // this refresh end before the Rig is destroyed.
    QTRY_COMPARE(rig.server.requests().size(), 2);
    QTRY_VERIFY(!rig.repository->isFetching(key));
}

void TestCoverRepository::removeExpiredFiles()
{
    Rig rig;
    const QString expired = rig.cache.path() + u"/isbn-1.cover"_s;
    const QString kept = rig.cache.path() + u"/isbn-2.cover"_s;
    const QString justOver = rig.cache.path() + u"/url-3.cover"_s;
    // One byte is no image, so these files show that removal goes by age and not by content. The
    // names cover both kinds of key, isbn and url.
    for (const QString &path : {expired, kept, justOver})
        Rig::write(path, "x"_ba);
    rig.age(expired, 91 * day);
    rig.age(kept, 89 * day);
    // One second past 90 days must go and 89 days must stay, so the limit lies between these two;
    // an age of exactly 90 days is not tried.
    rig.age(justOver, 90 * day + 1);

    QCoro::waitFor(rig.repository->removeExpiredFiles());

    QVERIFY(!QFile::exists(expired));
    QVERIFY(!QFile::exists(justOver));
    QVERIFY(QFile::exists(kept));
}

void TestCoverRepository::memoryOutlivesAnExpiredFile()
{
    Rig rig;
    const QByteArray cover = noisyJpeg(40, 56, 7);
    rig.serve(u"/c.jpg"_s, cover);
    const Book shown = book(u"b"_s, u"9787000000004"_s, rig.url(u"/c.jpg"_s));
    QCOMPARE(rig.data(shown), std::optional<QByteArray>(cover));
    // 91 days is beyond the limit for removal as well as the seven days after which a cover is
    // stale.
    rig.age(rig.file(shown), 91 * day);

    QCoro::waitFor(rig.repository->removeExpiredFiles());
    QVERIFY(!QFile::exists(rig.file(shown)));

    // Still served from memory; the staleness check then finds no file and downloads again.
    QCOMPARE(rig.data(shown), std::optional<QByteArray>(cover));
    QTRY_COMPARE(rig.server.requests().size(), 2);
    QTRY_VERIFY(QFile::exists(rig.file(shown)));
    // Keeps the Rig alive until the download has wound up, even when the file is already there.
    QTRY_VERIFY(!rig.repository->isFetching(CoverImageRepository::cacheKey(shown)));
}

void TestCoverRepository::corruptCachedFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("approvedUrl");
    QTest::addColumn<QString>("expected"); // "cover", "corrupt" or "nothing"
    QTest::addRow("download succeeds: the new cover replaces the file") << 200 << true << u"cover"_s;
    // A download that was tried and failed falls back on the undecodable bytes, while the next
    // row, with no address to try, gives nothing although the file exists.
    QTest::addRow("download fails: the file's bytes as they are") << 500 << true << u"corrupt"_s;
    QTest::addRow("no approved URL: nothing") << 200 << false << u"nothing"_s;
}

void TestCoverRepository::corruptCachedFile()
{
    QFETCH(int, status);
    QFETCH(bool, approvedUrl);
    QFETCH(QString, expected);
    Rig rig;
    const QByteArray cover = noisyJpeg(40, 56, 8);
    // At 1000 bytes this is longer than the 256 that fetchRules refuses, so its length is not what
    // marks it as corrupt.
    const QByteArray corrupt = QByteArray(1000, '\x7f');
    rig.serve(u"/c.jpg"_s, cover, "image/jpeg", status);
    const QString url = approvedUrl ? rig.url(u"/c.jpg"_s) : rig.url(u"/c.jpg"_s, u"localhost"_s);
    const Book shown = book(u"b"_s, u"9787000000005"_s, url);
    // The file has just been written and is therefore fresh, so a download in this test is caused
    // by its contents and not by its age.
    Rig::write(rig.file(shown), corrupt);

    const std::optional<QByteArray> bytes = rig.data(shown);

    if (expected == u"cover"_s) {
        QCOMPARE(bytes, std::optional<QByteArray>(cover));
        QCOMPARE(Rig::read(rig.file(shown)), cover);
    } else if (expected == u"corrupt"_s) {
        QCOMPARE(bytes, std::optional<QByteArray>(corrupt));
        QCOMPARE(Rig::read(rig.file(shown)), corrupt);
    } else {
        QCOMPARE(bytes, std::nullopt);
    }
}

void TestCoverRepository::decodeCoverImage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // invalid: refused
    QImage picture(30, 42, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    QTest::addRow("JPEG") << encode(picture, "JPEG") << QSize(30, 42);
    QTest::addRow("PNG") << encode(picture, "PNG") << QSize(30, 42);
    // WebP support is an optional image plugin in Qt; where it is not installed the row is left
    // out instead of failing.
    if (QImageReader::supportedImageFormats().contains("webp"))
        QTest::addRow("WebP") << encode(picture, "WEBP") << QSize(30, 42);
    QTest::addRow("GIF: installed, but not a cover format") << encode(picture, "GIF") << QSize();
    // Qt reads and writes BMP itself, so the refusal has to come from the decoder's own choice of
    // formats.
    QTest::addRow("BMP: installed, but not a cover format") << encode(picture, "BMP") << QSize();
    QTest::addRow("PNG declaring 5600x5600") << pngBomb() << QSize();
    QTest::addRow("PNG signature only") << "\x89PNG\r\n\x1A\n"_ba << QSize();
    // The first 40 bytes still begin like a JPEG, so recognising the format is not enough: the
    // picture has to decode.
    QTest::addRow("truncated JPEG") << encode(picture, "JPEG").left(40) << QSize();
    QTest::addRow("text") << "<html>not an image</html>"_ba << QSize();
    QTest::addRow("empty") << QByteArray() << QSize();
}

void TestCoverRepository::decodeCoverImage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    // The leading colons reach the free function. Inside this class the bare name means the test
    // slot, which takes no arguments and hides it.
    const std::optional<QImage> image = ::decodeCoverImage(bytes);
    QCOMPARE(image.has_value(), size.isValid());
    if (image)
        QCOMPARE(image->size(), size);
}

void TestCoverRepository::decodeAtTheShownSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("size");
    QImage picture(300, 420, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QByteArray png = encode(picture, "PNG");
    const QByteArray jpeg = encode(picture, "JPEG");
    // Kept as int to match the mode column, whose type has to fit exactly; the test casts it back
    // to the enum.
    const int fit = Qt::KeepAspectRatio;
    const int fill = Qt::KeepAspectRatioByExpanding;
    QTest::addRow("PNG fitted into a third") << png << QSize(100, 140) << fit << QSize(100, 140);
    QTest::addRow("JPEG fitted into a third") << jpeg << QSize(100, 140) << fit << QSize(100, 140);
    // The height limits the scale: 300 * 100 / 420 is about 71.4, and the expected width of 72
    // shows that it is rounded up.
    QTest::addRow("fitted into a square") << png << QSize(100, 100) << fit << QSize(72, 100);
    // When filling, the width sets the scale of 100 / 300 and the height comes to 140. The part
    // beyond the box is kept, not cropped.
    QTest::addRow("filling a square") << png << QSize(100, 100) << fill << QSize(100, 140);
    QTest::addRow("twice the frame at a pixel ratio of 2") << png << QSize(160, 224) << fill << QSize(160, 224);
    QTest::addRow("never enlarged") << png << QSize(600, 840) << fit << QSize(300, 420);
    QTest::addRow("no box: as declared") << png << QSize() << fit << QSize(300, 420);
}

void TestCoverRepository::decodeAtTheShownSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, box);
    QFETCH(int, mode);
    QFETCH(QSize, size);
    const std::optional<QImage> image = ::decodeCoverImage(bytes, box, Qt::AspectRatioMode(mode));
    QVERIFY(image.has_value());
    QCOMPARE(image->size(), size);
}

// One-pixel strokes shrunk to a third stay visible as grey instead of vanishing or turning
// into solid bars: the scaling averages, it does not pick pixels.
void TestCoverRepository::downscalingIsSmooth()
{
    QImage strokes(240, 336, QImage::Format_RGB32);
    for (int x = 0; x < strokes.width(); ++x)
        for (int y = 0; y < strokes.height(); ++y)
            strokes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    for (const char *format : {"PNG", "JPEG"}) {
        const std::optional<QImage> image
            = ::decodeCoverImage(encode(strokes, format, 100), QSize(80, 112), Qt::KeepAspectRatio);
        QVERIFY(image.has_value());
        QCOMPARE(image->size(), QSize(80, 112));
        // Columns 40 and 41 are neighbours, so both stroke patterns, the one starting on black and
        // the one starting on white, are sampled.
        for (const QPoint at : {QPoint(10, 10), QPoint(40, 56), QPoint(41, 57), QPoint(70, 100)}) {
            const int grey = qGray(image->pixel(at));
            // Going from 240 to 80 puts three source columns into each pixel, either black, white,
            // black or the reverse. Their plain averages are 85 and 170, well inside the band,
            // whereas a picked pixel would be 0 or 255.
            QVERIFY2(grey > 40 && grey < 215,
                     qPrintable(u"%1 at %2,%3: %4"_s.arg(QLatin1StringView(format)).arg(at.x()).arg(at.y()).arg(grey)));
        }
    }
}

void TestCoverRepository::averageCoverColor_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<QColor>>("expected");
    // Mixes 82 % of the colour with 18 % white. For grey 128 that is 128 / 255 * 0.82 + 0.18,
    // about 0.592 in each channel.
    const auto blended = [](double r, double g, double b) {
        return std::optional<QColor>(
            QColor::fromRgbF(float(r * 0.82 + 0.18), float(g * 0.82 + 0.18), float(b * 0.82 + 0.18)));
    };
    // addRow reads its text as a printf format, so the percent sign is doubled.
    QTest::addRow("uniform grey: that grey lightened 18 %%")
        << uniformPng(120, 170, QColor(128, 128, 128)) << blended(128 / 255.0, 128 / 255.0, 128 / 255.0);
    QTest::addRow("one pixel: that pixel lightened 18 %%")
        << uniformPng(1, 1, QColor(200, 40, 10)) << blended(200 / 255.0, 40 / 255.0, 10 / 255.0);

    // Three columns of pixels: red, black, blue. The integer grid puts 3, 4 and 3 of the ten
    // sample columns on them; colourful samples weigh 1.35, grey ones 0.35.
    QImage strip(3, 1, QImage::Format_RGB32);
    strip.setPixel(0, 0, qRgb(255, 0, 0));
    strip.setPixel(1, 0, qRgb(0, 0, 0));
    strip.setPixel(2, 0, qRgb(0, 0, 255));
    // The weights add up to 4.05 + 1.4 + 4.05 = 9.5. Red and blue each average 4.05 / 9.5, about
    // 0.426, and come to about 0.530 after lightening, while green ends at 0.18.
    const double sum = 3 * 1.35 + 4 * 0.35 + 3 * 1.35;
    QTest::addRow("weights and sample grid") << encode(strip, "PNG") << blended(3 * 1.35 / sum, 0, 3 * 1.35 / sum);

    QTest::addRow("not an image") << "plain text, not an image"_ba << std::optional<QColor>();
}

void TestCoverRepository::averageCoverColor()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QColor>, expected);
    const std::optional<QColor> color = ::averageCoverColor(bytes);
    QCOMPARE(color.has_value(), expected.has_value());
    // The comparison above has established that expected is empty too, so neither optional may be
    // dereferenced past this point.
    if (!color)
        return;
    // Much finer than one 8-bit step of 1 / 255, so an average rounded to whole colour steps can
    // be told from the exact one; it still leaves room for QColor's 16-bit channels.
    constexpr double tolerance = 1.0 / 4096;
    QVERIFY2(qAbs(color->redF() - expected->redF()) < tolerance, qPrintable(color->name()));
    QVERIFY2(qAbs(color->greenF() - expected->greenF()) < tolerance, qPrintable(color->name()));
    QVERIFY2(qAbs(color->blueF() - expected->blueF()) < tolerance, qPrintable(color->name()));
    QCOMPARE(color->alphaF(), 1.0f);
}

// Starts a QCoreApplication, which gives the network and the coroutines their event loop without
// needing a display; QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestCoverRepository)
#include "tst_cover_repository.moc"

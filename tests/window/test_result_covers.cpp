/*
 * Runs the real window against two loopback servers and checks which cover URLs lead to a picture
 * in a result row. The canned covers are set up once and shared; each data row then scripts a
 * search answer holding one book, searches for it, waits for that book's row and compares the
 * picture and the recorded requests with what the row expects. Both request logs must be cleared
 * before each search, since the counts are read from them afterwards. A last test checks that a
 * plain QML Image on the window's engine reaches no server.
 */
#include "window_fixture.h"

#include "cover_fixtures.h"
#include "covers/cover_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CoverFixtures;

namespace {

// One-pixel black and white strokes: shrunk without smoothing they alias into bars.
QByteArray strokesPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return paddedTo(encode(image, "PNG"), 2048);
}

// The ISBN also goes into book_id, so books of different rounds differ in both: 9787536610001
// gives "cover-9787536610001".
QByteArray oneResult(const QString &query, const QString &isbn, const QString &coverUrl)
{
    const QJsonObject book{{u"book_id"_s, QString(u"cover-"_s + isbn)},
                           {u"title"_s, u"三体"_s},
                           {u"author"_s, u"刘慈欣"_s},
                           {u"publisher"_s, u"重庆出版社"_s},
                           {u"pubdate"_s, u"2008-1"_s},
                           {u"isbn"_s, isbn},
                           {u"cover_url"_s, coverUrl}};
    const QJsonObject answer{
        {u"query"_s, query}, {u"books"_s, QJsonArray{book}}, {u"count"_s, 1}, {u"cache_hit"_s, false}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

} // namespace

// The result rows' covers, against a scripted server: every cover passes the cover
// repository's rules, and is decoded, smoothly, at the size the row shows it.
class TestResultCovers : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_window;
    std::unique_ptr<LoopbackServer> m_plain;
    QTemporaryDir m_dir;
    int m_round = 0;

    // Null until the row and its cover item exist, so callers poll it. Look it up again after a
    // new answer instead of keeping a pointer from an earlier round.
    CoverImageItem *rowCover() const
    {
        QQuickItem *cover = m_window->item(u"resultCover"_s);
        return cover ? cover->findChild<CoverImageItem *>(u"coverImage"_s) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window = std::make_unique<WindowFixture>();
        m_plain = std::make_unique<LoopbackServer>(LoopbackServer::Transport::Http);
        QVERIFY(m_window->start());
        LoopbackServer &server = m_window->server();

        CannedReply strokes;
        strokes.body = strokesPng(240, 336);
        strokes.contentType = "image/png";
        server.on(u"/covers/strokes.png"_s, strokes);
        // The same picture as on the HTTPS server, so that only the transport can make the
        // difference.
        m_plain->on(u"/covers/strokes.png"_s, strokes);
        // Six of these took the window from 232 MB to 983 MB when decoded at their full size.
        CannedReply bomb;
        // A single flat colour compresses to a small body, yet decoding needs 4000 × 4000 =
        // 16,000,000 pixels. This case is about the declared dimensions, not the download size.
        bomb.body = [] {
            QImage image(4000, 4000, QImage::Format_Grayscale8);
            image.fill(0);
            return encode(image, "PNG");
        }();
        bomb.contentType = "image/png";
        server.on(u"/covers/bomb.png"_s, bomb);
        CannedReply huge;
        // One byte past the limit: 8 × 1024 × 1024 is 8,388,608.
        huge.body = paddedTo(strokesPng(240, 336), 8'388'609);
        huge.contentType = "image/png";
        server.on(u"/covers/huge.png"_s, huge);
        CannedReply away{302, {}, "text/plain", {}, {}};
        // The target is the same server and port under another host name. A followed redirect
        // would therefore be recorded here as a second cover request, with localhost in its Host
        // header.
        away.headers.append({"Location"_ba, u"https://localhost:%1/covers/strokes.png"_s.arg(server.port()).toUtf8()});
        server.on(u"/covers/away.png"_s, away);

        QFile secret(m_dir.filePath(u"secret.png"_s));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        // A valid picture, so a refusal cannot be put down to bad data.
        secret.write(strokesPng(240, 336));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_plain.reset();
    }

    void coversPassTheRepositoryRules_data()
    {
        QTest::addColumn<QString>("coverUrl"); // %1 the server, %2 the plain server, %3 the folder
        QTest::addColumn<bool>("shown");
        // Counts cover requests only: 0 when the URL alone rules the cover out, 1 when the reply
        // has to arrive first.
        QTest::addColumn<int>("serverRequests");
        QTest::addRow("https on the server") << u"%1/covers/strokes.png"_s << true << 1;
        QTest::addRow("plain http") << u"%2/covers/strokes.png"_s << false << 0;
        QTest::addRow("another host") << u"https://localhost:%4/covers/strokes.png"_s << false << 0;
        QTest::addRow("redirect to another host") << u"%1/covers/away.png"_s << false << 1;
        QTest::addRow("local file") << u"file://%3/secret.png"_s << false << 0;
        QTest::addRow("resource") << u"qrc:/qt-project.org/imports/Lendwise/Covers/BookPlaceholder.qml"_s << false << 0;
        // The picture travels inside the URL, so the request count is 0 either way and only the
        // image check can fail.
        QTest::addRow("data URL") << (u"data:image/png;base64,"_s + QString::fromLatin1(strokesPng(24, 34).toBase64()))
                                  << false << 0;
        QTest::addRow("PNG declaring 4000x4000") << u"%1/covers/bomb.png"_s << false << 1;
        QTest::addRow("over 8 MiB") << u"%1/covers/huge.png"_s << false << 1;
    }
    void coversPassTheRepositoryRules()
    {
        QFETCH(QString, coverUrl);
        QFETCH(bool, shown);
        QFETCH(int, serverRequests);
        LoopbackServer &server = m_window->server();
        coverUrl.replace(u"%1"_s, server.baseUrl().toString())
            .replace(u"%2"_s, m_plain->baseUrl().toString())
            .replace(u"%3"_s, m_dir.path())
            .replace(u"%4"_s, QString::number(server.port()));
        // A new ISBN each round: nothing comes from the cover cache.
        const QString isbn = u"97875366"_s + QString::number(10000 + ++m_round);
        const QString query = u"三体"_s + QString::number(m_round);
        server.on(u"/api/search_book"_s, CannedReply::json(oneResult(query, isbn, coverUrl)));
        server.clearRequests();
        m_plain->clearRequests();

        m_window->model().session()->setTitle(query);
        m_window->model().session()->search();
        QTRY_COMPARE(m_window->model().session()->books().size(), 1);
        // The row may still hold the previous round's book, so wait for this round's ISBN before
        // judging the cover.
        QTRY_VERIFY(rowCover() && rowCover()->bookValue().value<Book>().isbn == isbn);
        CoverImageItem *cover = rowCover();
        if (shown) {
            QTRY_VERIFY(cover->hasImage());
        } else {
            QTRY_VERIFY(!cover->loading());
            // Not loading can also mean not started yet; the pause gives a late picture time to
            // turn up.
            QTest::qWait(100);
            QVERIFY(!cover->hasImage());
        }
        QVERIFY(m_plain->requests().isEmpty());
        int coverRequests = 0;
        for (const RecordedRequest &request : server.requests()) {
            QVERIFY2(request.header("Host").startsWith("127.0.0.1"), request.header("Host").constData());
            // The search request is in the same log and must not be counted.
            coverRequests += request.path.startsWith(u"/covers/"_s) ? 1 : 0;
        }
        QCOMPARE(coverRequests, serverRequests);
        if (!shown)
            return;

        // Decoded at the 80 × 112 frame (the offscreen pixel ratio is 1), not at 240 × 336,
        // and shrunk smoothly: the strokes read as grey, not as black and white bars.
        QCOMPARE(cover->imageSize(), QSize(80, 112));
        const QImage frame = m_window->window()->grabWindow();
        const QPointF centre = cover->mapToScene(QPointF(cover->width() / 2, cover->height() / 2));
        // The shrink is 3 to 1, so a plain average of three strokes gives about 85 (black, white,
        // black) or 170 (white, black, white), both inside the bounds. Picking single strokes
        // would give 0 or 255. Neighbouring pixels are read so that both mixes are covered.
        for (int dx = 0; dx < 3; ++dx) {
            const int grey = qGray(frame.pixel(int(centre.x()) + dx, int(centre.y())));
            QVERIFY2(grey > 40 && grey < 215, qPrintable(QString::number(grey)));
        }
    }

    // QML itself fetches nothing: an Image given a server URL stays empty and asks nobody.
    void qmlHasNoNetworkOfItsOwn()
    {
        LoopbackServer &server = m_window->server();
        server.clearRequests();
        // The window's own engine is needed, because a new one would bring its own default network
        // access.
        QQmlEngine *engine = qmlEngine(m_window->window());
        QVERIFY(engine);
        QQmlComponent component(engine);
        component.setData("import QtQuick\nImage { asynchronous: true }", QUrl());
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        image->setProperty("source", QUrl(server.baseUrl().toString() + u"/covers/strokes.png"_s));
        // Wait for the load to end first; an empty request log proves nothing while the image is
        // still loading.
        QTRY_COMPARE(image->property("status").toInt(), 3 /* Image.Error */);
        QVERIFY(server.requests().isEmpty());
    }
};

QTEST_MAIN(TestResultCovers)
#include "test_result_covers.moc"

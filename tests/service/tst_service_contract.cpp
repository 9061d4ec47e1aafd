// The application's own client, Backend, against a running lendwise-server with the
// sample catalogue: every answer reads under the client's strict rules, and the
// filters, paging and holdings outcomes the views rely on are there.

#include "record_builders.h"
#include "server_process.h"
#include "task_helpers.h"

#include "server/backend.h"
#include "server/http_client.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using RecordBuilders::openedBook;

// Imports the catalogue, starts one server and sends it requests through one shared Backend,
// comparing each decoded answer with values the catalogue fixes. Qt Test runs initTestCase first
// and then the slots in the order declared, so the later cases use the server and client it set
// up. Cases with a _data partner run once per table row. Failures are checked as typed errors:
// BackendError when the server refuses a request, TransportError when no trusted connection comes
// about.
class TestServiceContract : public QObject
{
    Q_OBJECT

    ServerProcess m_server;
    // Members are destroyed in reverse order, so the Backend goes before the HttpClient it points
    // to, and that before the network manager it was built on.
    QNetworkAccessManager m_nam;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<Backend> m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        // The import has to succeed before the start. A failed check in initTestCase makes Qt Test
        // skip the remaining cases, so none of them meets a null m_backend.
        const auto imported = m_server.import(ServerProcess::samplePath());
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        // appVersionFromTheCommandLine compares against these three values, so change them in both
        // places.
        QVERIFY2(m_server.start({u"--latest-version"_s, u"9.8.7"_s, u"--download-url"_s,
                                 u"https://example.org/lendwise"_s, u"--release-notes"_s, u"新版本"_s}),
                 qPrintable(m_server.error()));
        QCOMPARE(m_server.baseUrl().scheme(), u"https"_s);
        m_http = std::make_unique<HttpClient>(&m_nam, m_server.caCertificates());
        m_backend = std::make_unique<Backend>(m_server.baseUrl(), m_http.get());
    }

    void libraries()
    {
        const QList<Library> libraries = run(m_backend->libraries());
        QCOMPARE(libraries.size(), 20);
        QSet<QString> codes;
        for (const Library &l : libraries) {
            QVERIFY(!l.code.isEmpty() && !l.name.isEmpty());
            codes.insert(l.code);
        }
        // Twenty rows and twenty distinct codes together rule out a duplicate code, which the row
        // count alone would let through.
        QCOMPARE(codes.size(), 20);
        QVERIFY(codes.contains(u"SZL"_s));
    }

    void suggestions()
    {
        // The letters are the pinyin initials of 活着 (huo zhe), so a match needs more than
        // comparing title characters.
        QVERIFY(run(m_backend->suggestions(u"hz"_s)).contains(u"活着"_s));
        QVERIFY(run(m_backend->suggestions(u"长安 的"_s)).size() <= 10);
        QCOMPARE(run(m_backend->suggestions(u"没有这样的书"_s)), QStringList());
    }

    void searchGivesEditionsToFilter()
    {
        const SearchResult result = run(m_backend->searchBooks(u"活着"_s));
        QCOMPARE(result.query, u"活着"_s);
        QCOMPARE(result.count, result.books.size());
        // The flag must be present and false. The has_value() test comes first so that a missing
        // flag fails the check instead of being dereferenced.
        QVERIFY(result.cacheHit.has_value() && !*result.cacheHit);
        QVERIFY(!result.stale.value_or(false));
        QSet<QString> publishers;
        QSet<QString> years;
        for (const Book &b : result.books) {
            QVERIFY(!b.bookId.isEmpty() && !b.title.isEmpty() && !b.isbn.isEmpty());
            // Other titles may be among the hits. Counting exact matches alone keeps them from
            // helping to reach the three publishers and three years required below.
            if (b.title == u"活着") {
                publishers.insert(b.publisher);
                // The first four characters serve as the year, so "2012-8" and "2012-11" would
                // count as one.
                years.insert(b.pubdate.left(4));
            }
            QVERIFY(b.coverUrl.has_value());
            // Host, port and scheme must all match the address the client used, because the cover
            // is fetched from this URL as it stands.
            QCOMPARE(QUrl(*b.coverUrl).host(), m_server.baseUrl().host());
            QCOMPARE(QUrl(*b.coverUrl).port(), m_server.baseUrl().port());
            QCOMPARE(QUrl(*b.coverUrl).scheme(), u"https"_s);
        }
        QVERIFY2(publishers.size() >= 3, "the publisher filter has nothing to choose from");
        QVERIFY(years.size() >= 3);

        const SearchResult byIsbn = run(m_backend->searchBooks(u"978-7-5063-6543-7"_s));
        QCOMPARE(byIsbn.books.size(), 1);
        QCOMPARE(byIsbn.books[0].publisher, u"作家出版社"_s);
    }

    void recommendationPagesAreConsistent()
    {
        QList<Book> paged;
        // Offsets run 0, 5, ... 95, which makes 20 pages of 5 and 100 books in all.
        for (int offset = 0; offset < 100; offset += 5) {
            const QList<Book> page = run(m_backend->recommendations(5, offset));
            QCOMPARE(page.size(), 5);
            paged += page;
        }
        QSet<QString> isbns;
        for (const Book &b : std::as_const(paged)) {
            QVERIFY(b.bookId.startsWith(u"recommend:"_s));
            QVERIFY(b.rating.has_value() && b.ratingCount.has_value());
            QVERIFY(!b.intro.value_or(QString()).isEmpty());
            isbns.insert(b.isbn);
        }
        // A book repeated across a page boundary would leave fewer than 100 distinct ISBNs.
        QCOMPARE(isbns.size(), 100);
        // Two pages of 50 must join into the same list as twenty of 5, so page size has no effect
        // on order. C++ does not fix which of the two requests is sent first, but the joined order
        // is the same either way.
        QCOMPARE(run(m_backend->recommendations(50, 0)) + run(m_backend->recommendations(50, 50)), paged);
        // An offset just past the last book is an empty page, not an error.
        QCOMPARE(run(m_backend->recommendations(5, 100)), QList<Book>());

        // Lookups keep arriving, but the pages of this snapshot stay as they were.
        run(m_backend->loadBookPage(openedBook(paged.last().isbn, paged.last().title), u"SZL"_s));
        // mid(95) is the last five books, indexes 95 to 99, and includes the one just looked up.
        QCOMPARE(run(m_backend->recommendations(5, 95)), paged.mid(95));
    }

    void appVersionFromTheCommandLine()
    {
        const AppVersionResponse v = run(m_backend->appVersion());
        QCOMPARE(v.version, u"9.8.7"_s);
        QCOMPARE(v.downloadUrl, u"https://example.org/lendwise"_s);
        QCOMPARE(v.notes, std::optional<QString>(u"新版本"_s));
    }

    // The four outcomes the sample catalogue fixes for 活着 (作家出版社).
    void bookPageOutcomes_data()
    {
        // The values streamed into each row must follow the order and types of these columns,
        // since QFETCH later reads them by name and type.
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("available");
        QTest::addColumn<QStringList>("statusTexts");
        QTest::addRow("copies on the shelf") << u"978-7-5063-6543-7"_s << u"活着"_s << u"SZL"_s << u"ok"_s << 3 << 2
                                             << QStringList{u"在馆"_s, u"在馆"_s, u"借出"_s};
        QTest::addRow("all on loan") << u"9787506365437"_s << u"活着"_s << u"GZL"_s << u"ok"_s << 2 << 0
                                     << QStringList{u"借出"_s, u"借出"_s};
        // A reading room copy counts towards the total but not as available, hence 1 and 0.
        QTest::addRow("reading room only")
            << u"9787506365437"_s << u"活着"_s << u"SHL"_s << u"ok"_s << 1 << 0 << QStringList{u"仅供馆内阅览"_s};
        QTest::addRow("not held") << u"9787506365437"_s << u"活着"_s << u"HZL"_s << u"nobook"_s << 0 << 0
                                  << QStringList();
        // 7-5063-6543-X and 978-7-5063-6543-7 share the digits 750636543 and differ in prefix and
        // check digit, so this row expects the same copies as the first.
        QTest::addRow("ISBN-10 finds the edition") << u"7-5063-6543-X"_s << u"活着"_s << u"SZL"_s << u"ok"_s << 3 << 2
                                                   << QStringList{u"在馆"_s, u"在馆"_s, u"借出"_s};
        // The check digit is valid (the weighted sum is 38, which gives 2), so the row tests an
        // unknown book and not a malformed number.
        QTest::addRow("unknown book") << u"9780000000002"_s << u"没有这本书"_s << u"SZL"_s << u"nobook"_s << 0 << 0
                                      << QStringList();
    }
    void bookPageOutcomes()
    {
        QFETCH(QString, isbn);
        QFETCH(QString, title);
        QFETCH(QString, code);
        QFETCH(QString, status);
        QFETCH(int, total);
        QFETCH(int, available);
        QFETCH(QStringList, statusTexts);
        const BookPage page = run(m_backend->loadBookPage(openedBook(isbn, title), code));
        // The id and ISBN keep the form that was asked, hyphens included:
        // "local:978-7-5063-6543-7" for the first row.
        QCOMPARE(page.book.bookId, u"local:"_s + isbn);
        QCOMPARE(page.book.isbn, isbn);
        QCOMPARE(page.result.code, code);
        QVERIFY(!page.result.name.isEmpty());
        QCOMPARE(page.result.status, status);
        QCOMPARE(page.result.copiesTotal, total);
        QCOMPARE(page.result.copiesAvailable, available);
        QVERIFY(page.result.durationMs.has_value());
        QVERIFY(!page.result.source.value_or(QString()).isEmpty());
        // The available flag is compared only for "ok"; for "nobook" the test leaves its value
        // open.
        if (status == u"ok")
            QCOMPARE(page.result.available, std::optional<bool>(available > 0));
        QStringList texts;
        for (const Holding &h : page.result.holdings.value_or(QList<Holding>())) {
            texts.append(h.statusText());
            // Only an explicit false asks for a due date; a copy whose flag is unset or true
            // passes.
            if (h.available == std::optional<bool>(false))
                QVERIFY2(!h.retudate.value_or(QString()).isEmpty(), "a copy on loan without its due date");
        }
        // Both lists are sorted because the order of copies is not part of this check. QFETCH made
        // a local copy, so the table row itself stays unsorted.
        texts.sort();
        statusTexts.sort();
        QCOMPARE(texts, statusTexts);
        // This covers the "not held" row too: the edition is still described when the library has
        // no copy of it.
        if (title == u"活着") {
            QCOMPARE(page.book.publisher, u"作家出版社"_s);
            QCOMPARE(page.book.author, u"余华"_s);
        }
    }

    void bookPageByTitleAlonePrefersAHeldEdition()
    {
        // With no ISBN the server has to choose an edition by title. The "ok" shows it chose one
        // GZL holds, and the ISBN of that edition must come back filled in.
        const BookPage page = run(m_backend->loadBookPage(openedBook(QString(), u"活着"_s), u"GZL"_s));
        QCOMPARE(page.result.status, u"ok"_s);
        QVERIFY(!page.book.isbn.isEmpty());
    }

    void unknownLibraryIsTheServersOwnWords()
    {
        // A wrong library code must arrive as an error. Answered as "nobook", it would read as a
        // library that lacks the book.
        const BackendError e
            = failure<BackendError>(m_backend->loadBookPage(openedBook(u"9787506365437"_s, u"活着"_s), u"NOPE"_s));
        QCOMPARE(e.kind(), BackendError::Kind::Server);
        QVERIFY2(e.description().contains(u"未知的图书馆代码"_s), e.what());
    }

    void coverDownloadsAsTheCoverRepositoryAsksForIt()
    {
        const SearchResult result = run(m_backend->searchBooks(u"三体"_s));
        QVERIFY(!result.books.isEmpty());
        Client client(m_server);
        const Reply r
            = client.get(QUrl(*result.books[0].coverUrl), "image/avif,image/webp,image/jpeg,image/png,*/*;q=0.8");
        QCOMPARE(r.status, 200);
        QVERIFY(r.contentType.startsWith("image/"));
        QVERIFY(r.body.size() >= 257);
        // Decoding the bytes shows that the body really is an image, which the content type alone
        // does not.
        QVERIFY(!QImage::fromData(r.body).isNull());
    }

    void certificateIsNeeded()
    {
        // Without the server's certificate among the trusted ones, the client refuses it.
        QNetworkAccessManager nam;
        // This client has its own network manager, so it cannot reuse a connection that m_nam has
        // already opened with the certificate accepted.
        HttpClient strict(&nam);
        Backend backend(m_server.baseUrl(), &strict);
        failure<TransportError>(backend.libraries());
        // The same certificate serves localhost too.
        QUrl local = m_server.baseUrl();
        // Only the host changes; scheme and port stay, so the request reaches the same server
        // under the other name.
        local.setHost(u"localhost"_s);
        QCOMPARE(run(Backend(local, m_http.get()).libraries()).size(), 20);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestServiceContract)
#include "tst_service_contract.moc"

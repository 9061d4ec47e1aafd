/*
 * Checks the state an AppModel exposes through its session, shelves, libraries, recommendations
 * and update check, along with what it writes to the settings store and which requests reach the
 * fixture's server. Canned answers and stored values are prepared first, then start() builds the
 * model, and the QTRY_ macros run the event loop that brings the answers in. Checks made before
 * the first such wait therefore see only defaults and stored values. Each test function builds its
 * own ModelFixture, so no state passes from one to the next.
 */
#include "model_fixture.h"
#include "records/json.h"

#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot named
// without that ending, which then runs once per row.
class ModelStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingRunsBeforeTheConstructorReturns()
    {
        ModelFixture f;
        AppModel &m = f.start();
        // Every piece of background work is queued: no request exists yet.
        QVERIFY(f.manager.findChildren<QNetworkReply *>().isEmpty());
        // The flag goes up when the load is queued, not when its request leaves, so it is already
        // true while no reply exists.
        QVERIFY(m.recommendations()->loadingRecommendations());
        QVERIFY(m.libraries()->libraries().isEmpty());

        // The first wait runs the event loop, and only then does the queued work go out. The two
        // libraries are the fixture's own answer, as this test sets none.
        QTRY_COMPARE(m.libraries()->libraries().size(), 2);
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        // The waits above do not cover the version request, so this check has to wait for it as
        // well.
        QTRY_COMPARE(f.server.requestsTo(u"/api/app_version"_s).size(), 1);
        const auto pages = f.server.requestsTo(u"/api/recommendations"_s);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.at(0).rawQuery, "limit=5&offset=0"_ba);
        QCOMPARE(f.server.requestsTo(u"/api/libraries"_s).size(), 1);
    }

    void firstLaunchDefaults()
    {
        // The event loop is not run in this test, so every value below is a default from
        // construction and none comes from a server answer.
        ModelFixture f;
        AppModel &m = f.start();
        QCOMPARE(m.session()->title(), QString());
        QCOMPARE(m.session()->selectedSuggestionIndex(), -1);
        QVERIFY(m.session()->recentQueries().isEmpty());
        QVERIFY(m.shelves()->favoriteBooks().isEmpty());
        QVERIFY(m.shelves()->recentlyViewedBooks().isEmpty());
        QVERIFY(m.libraries()->favoriteLibraryCodes().isEmpty());
        // The filters rest on a label, not on an empty string. Setting that same label later
        // counts as no change.
        QCOMPARE(m.session()->publisherFilter(), u"全部出版社"_s);
        QCOMPARE(m.session()->yearFilter(), u"全部年份"_s);
        // With nothing stored the shelves are open, so a missing key reads as true rather than
        // false.
        QVERIFY(m.shelves()->favoriteShelfExpanded());
        QVERIFY(m.shelves()->recentShelfExpanded());
        QCOMPARE(m.libraries()->selectedCode(), std::nullopt);
        QCOMPARE(m.libraries()->currentLibraryName(), u"未选择"_s);
        QCOMPARE(m.homeRequest(), 0);
        QCOMPARE(m.appVersion(), u"2.1.0"_s);
    }

    // The stored "selectedCode" against the list the server sends.
    void libraryListChoosesTheSelection_data()
    {
        // In "stored" an empty optional means the key is absent at start-up; in "onDisk" it means
        // the key must be gone after the answer.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QList<Library>>("listed");
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::addColumn<std::optional<QString>>("onDisk");

        // The test overwrites the file with a marker after start-up, so a value that was not
        // rewritten reads as the marker.
        const std::optional<QString> marker = u"marker"_s;
        QTest::addRow("first launch takes the first library")
            << std::optional<QString>() << twoLibraries() << std::optional<QString>(u"SZ"_s)
            << std::optional<QString>(u"SZ"_s);
        // GZ is the second entry, so this row also shows that a stored choice wins over taking the
        // first library.
        QTest::addRow("still listed stays, not rewritten")
            << std::optional<QString>(u"GZ"_s) << twoLibraries() << std::optional<QString>(u"GZ"_s) << marker;
        QTest::addRow("no longer listed is replaced and rewritten")
            << std::optional<QString>(u"XX"_s) << twoLibraries() << std::optional<QString>(u"SZ"_s)
            << std::optional<QString>(u"SZ"_s);
        // The marker is on disk when the empty list arrives, so reading nothing afterwards proves
        // that the key was removed and not merely left unwritten.
        QTest::addRow("empty list removes the key") << std::optional<QString>(u"GZ"_s) << QList<Library>()
                                                    << std::optional<QString>() << std::optional<QString>();
    }

    void libraryListChoosesTheSelection()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QList<Library>, listed);
        QFETCH(std::optional<QString>, selected);
        QFETCH(std::optional<QString>, onDisk);

        ModelFixture f;
        // With no stored value the key is left out altogether; writing an empty string would test
        // a different state.
        if (stored)
            f.settings->setString(u"selectedCode"_s, *stored);
        f.server.on(u"/api/libraries"_s, CannedReply::json(librariesBody(listed)));
        AppModel &m = f.start();
        // Until the list arrives the stored code stands unchecked, even XX, which the list is
        // about to reject.
        QCOMPARE(m.libraries()->selectedCode(), stored);
        // The place of this line matters: start() has already read the real value, and the event
        // loop has not yet run, so the list cannot have rewritten the key.
        f.settings->setString(u"selectedCode"_s, u"marker"_s);

        QSignalSpy names(m.libraries(), &LibraryChoice::currentLibraryNameChanged);
        // Waiting for the finished request works for every row. Waiting for the size of the list
        // would succeed at once in the empty row, before any answer.
        QTRY_COMPARE(f.finished(u"/api/libraries"_s), 1);
        QCOMPARE(m.libraries()->libraries(), listed);
        QCOMPARE(m.libraries()->selectedCode(), selected);
        QCOMPARE(f.storedSettings()->string(u"selectedCode"_s), onDisk);
        // No exact count, because it depends on the row: a new list and a new choice can each
        // raise the signal.
        QVERIFY(names.size() >= 1);
        // An empty optional equals no string, so the empty list row falls through both comparisons
        // to the last name.
        const QString name = selected == u"SZ"_s ? u"深圳图书馆"_s
            : selected == u"GZ"_s                ? u"广州图书馆"_s
                                                 : u"未选择"_s;
        QCOMPARE(m.libraries()->currentLibraryName(), name);
    }

    void libraryListFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Both rows get the same body, which is valid JSON of the wrong shape. The status alone
        // decides whether the text speaks of a failed load or of unreadable data.
        QTest::addRow("server error status") << 500 << u"图书馆列表加载失败：无法加载图书馆列表"_s;
        QTest::addRow("bad JSON") << 200 << u"图书馆列表加载失败：服务器返回的数据无法读取"_s;
    }

    void libraryListFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        ModelFixture f;
        f.settings->setString(u"selectedCode"_s, u"GZ"_s);
        f.server.on(u"/api/libraries"_s, CannedReply::json(R"({"count":"x"})"_ba, status));
        AppModel &m = f.start();
        QTRY_VERIFY(m.errorMessage().has_value());
        // Only the beginning is compared, which leaves room for details after it.
        QVERIFY2(m.errorMessage()->startsWith(message), qPrintable(*m.errorMessage()));
        QVERIFY(m.libraries()->libraries().isEmpty());
        // A failure must not be handled like an empty list, which would drop the stored choice.
        QCOMPARE(m.libraries()->selectedCode(), std::optional<QString>(u"GZ"_s));
    }

    void allEightKeysSurviveARestart()
    {
        ModelFixture f;
        AppModel &m = f.start();
        // Wait until the automatic choice of the first library, SZ, has been made. GZ after the
        // restart can then only come from selectLibrary().
        QTRY_COMPARE(m.libraries()->libraries().size(), 2);
        const Book book = makeBook(u"b1"_s, u"活着"_s, QString()); // no ISBN: no query needed
        const Book other = makeBook(u"b2"_s, u"许三观卖血记"_s, u"9787506365437"_s);

        m.session()->setTitle(u"活着"_s);
        m.session()->search();
        m.session()->setTitle(u"百年孤独"_s);
        // A query is recorded by search() itself, without waiting for its answer. The later one
        // goes to the front, hence the reversed order after the restart.
        m.session()->search();
        // This writes two keys, the selection and the recent codes. The automatic choice of SZ is
        // not added to the recents, so GZ is expected there alone.
        m.libraries()->selectLibrary(twoLibraries().at(1));
        m.libraries()->toggleFavoriteLibrary(twoLibraries().at(0));
        m.shelves()->toggleShelf(u"favorite"_s);
        m.shelves()->toggleShelf(u"recent"_s);
        // One book is made a favourite and another is opened, so a mix-up of the two stored lists
        // would show.
        m.shelves()->toggleFavorite(other);
        m.check()->openBook(book);

        // The checks that follow do not run the event loop, so the values come from the store and
        // not from a new server answer.
        AppModel &again = f.restart();
        QCOMPARE(again.libraries()->selectedCode(), std::optional<QString>(u"GZ"_s));
        QCOMPARE(again.session()->recentQueries(), QStringList({u"百年孤独"_s, u"活着"_s}));
        QCOMPARE(again.libraries()->favoriteLibraryCodes(), QSet<QString>({u"SZ"_s}));
        QCOMPARE(again.libraries()->recentLibraryCodes(), QStringList({u"GZ"_s}));
        QCOMPARE(again.shelves()->favoriteShelfExpanded(), false);
        QCOMPARE(again.shelves()->recentShelfExpanded(), false);
        QCOMPARE(again.shelves()->favoriteBooks(), QList<Book>({other}));
        QCOMPARE(again.shelves()->recentlyViewedBooks(), QList<Book>({book}));
        QVERIFY(again.shelves()->isFavorite(other));

        // Only the eight keys are stored.
        f.settings->flush();
        // Reading the file through a plain QSettings lists every key in it, including one written
        // under an unexpected name.
        QSettings raw(f.settings->fileName(), QSettings::IniFormat);
        QStringList keys = raw.allKeys();
        // The sort is case-sensitive, so "recentShelfExpanded" comes before "recentlyViewedBooks":
        // a capital S sorts ahead of a small l. A new key has to be placed in the expected list by
        // the same order.
        keys.sort();
        QCOMPARE(keys,
                 QStringList({u"favoriteBooks"_s, u"favoriteLibraryCodes"_s, u"favoriteShelfExpanded"_s,
                              u"recentBookQueries"_s, u"recentLibraryCodes"_s, u"recentShelfExpanded"_s,
                              u"recentlyViewedBooks"_s, u"selectedCode"_s}));
    }

    void corruptOrMistypedValuesReadAsEmpty()
    {
        ModelFixture f;
        f.settings->setData(u"favoriteBooks"_s, "{not json"_ba);
        // This is valid JSON, but the entry lacks fields of a book; the list then reads as empty.
        f.settings->setData(u"recentlyViewedBooks"_s, R"([{"bookId":"1","title":"缺字段"}])"_ba);
        f.settings->setString(u"recentBookQueries"_s, u"活着"_s);
        f.settings->setBoolean(u"recentLibraryCodes"_s, true);
        // An array under a key that holds one string is no choice at all: its first element must
        // not be picked.
        f.settings->setStringArray(u"selectedCode"_s, {u"SZ"_s, u"GZ"_s});
        // A word that is no boolean gives the default, true.
        f.settings->setString(u"favoriteShelfExpanded"_s, u"maybe"_s);
        // The one well-typed value here. False differs from the default, so it proves that the
        // store is read and that bad neighbours do not spoil a good key.
        f.settings->setBoolean(u"recentShelfExpanded"_s, false);

        AppModel &m = f.restart();
        QVERIFY(m.shelves()->favoriteBooks().isEmpty());
        QVERIFY(m.shelves()->recentlyViewedBooks().isEmpty());
        QVERIFY(m.session()->recentQueries().isEmpty());
        QVERIFY(m.libraries()->recentLibraryCodes().isEmpty());
        // This holds only before the event loop runs; once the list is in, the first library would
        // be chosen.
        QCOMPARE(m.libraries()->selectedCode(), std::nullopt);
        QVERIFY(m.shelves()->favoriteShelfExpanded());
        QVERIFY(!m.shelves()->recentShelfExpanded());

        // The corrupt data stays until the first toggle overwrites it.
        QCOMPARE(f.storedSettings()->data(u"favoriteBooks"_s), std::optional<QByteArray>("{not json"_ba));
        const Book book = makeBook(u"b1"_s, u"活着"_s, u"9787506365437"_s);
        m.shelves()->toggleFavorite(book);
        // The toggle starts from the empty list that was read, so the new book alone replaces the
        // corrupt data.
        QCOMPARE(readBooks(*f.storedSettings()->data(u"favoriteBooks"_s)), QList<Book>({book}));
    }

    void favourites_data()
    {
        QTest::addColumn<QList<Book>>("toggled");
        QTest::addColumn<QList<Book>>("favourites");
        const Book a = makeBook(u"a"_s, u"活着"_s, u"978-1"_s);
        // Same ISBN as the book above under another id, as when one title arrives from two
        // sources.
        const Book aFromRecommendations = makeBook(u"recommend:978-1"_s, u"活着"_s, u"978-1"_s);
        const Book noIsbn1 = makeBook(u"n1"_s, u"无号一"_s);
        const Book noIsbn2 = makeBook(u"n2"_s, u"无号二"_s);
        const Book b = makeBook(u"b"_s, u"兄弟"_s, u"978-2"_s);
        QTest::addRow("added first") << QList<Book>{a, b} << QList<Book>{b, a};
        QTest::addRow("toggled twice is removed") << QList<Book>{a, a} << QList<Book>{};
        // After a and b the list is b, a. The third toggle matches a by its ISBN and takes it out,
        // which leaves b.
        QTest::addRow("same ISBN, other id removes") << QList<Book>{a, b, aFromRecommendations} << QList<Book>{b};
        QTest::addRow("no ISBN, different ids are two")
            << QList<Book>{noIsbn1, noIsbn2} << QList<Book>{noIsbn2, noIsbn1};
        // The titles differ, so with no ISBN it is the id alone that makes these the same book.
        QTest::addRow("no ISBN, same id removes")
            << QList<Book>{noIsbn1, makeBook(u"n1"_s, u"改名"_s)} << QList<Book>{};
    }

    void favourites()
    {
        QFETCH(QList<Book>, toggled);
        QFETCH(QList<Book>, favourites);
        ModelFixture f;
        AppModel &m = f.start();
        QSignalSpy changes(m.shelves(), &Shelves::favoriteBooksChanged);
        for (const Book &book : toggled)
            m.shelves()->toggleFavorite(book);
        QCOMPARE(m.shelves()->favoriteBooks(), favourites);
        // Adding and removing each raise the signal once, so the count equals the number of
        // toggles.
        QCOMPARE(changes.size(), toggled.size());
        // Removing the last favourite stores an empty list. The key has to remain, since the
        // optional is dereferenced here.
        QCOMPARE(readBooks(*f.storedSettings()->data(u"favoriteBooks"_s)), favourites);
    }

    void recentlyViewedKeepsTenDistinctBooks()
    {
        ModelFixture f;
        AppModel &m = f.start();
        // Eleven books into a list of ten: b11 ends up first, b1 drops out and b2 becomes the
        // last.
        for (int i = 1; i <= 11; ++i)
            m.check()->openBook(makeBook(u"b%1"_s.arg(i), u"书 %1"_s.arg(i)));
        QCOMPARE(m.shelves()->recentlyViewedBooks().size(), 10);
        QCOMPARE(m.shelves()->recentlyViewedBooks().first().bookId, u"b11"_s);
        QCOMPARE(m.shelves()->recentlyViewedBooks().last().bookId, u"b2"_s);

        m.check()->openBook(makeBook(u"b5"_s, u"书 5 新版"_s)); // same id replaces the entry
        // b5 moves from its old place to the front with its new title, so the size stays ten and
        // b2 is not pushed out.
        QCOMPARE(m.shelves()->recentlyViewedBooks().size(), 10);
        QCOMPARE(m.shelves()->recentlyViewedBooks().first().title, u"书 5 新版"_s);
        QCOMPARE(std::count_if(m.shelves()->recentlyViewedBooks().cbegin(), m.shelves()->recentlyViewedBooks().cend(),
                               [](const Book &b) { return b.bookId == u"b5"_s; }),
                 1);
        QCOMPARE(readBooks(*f.storedSettings()->data(u"recentlyViewedBooks"_s)), m.shelves()->recentlyViewedBooks());
    }

    void shelvesAndFavouriteLibraries()
    {
        ModelFixture f;
        AppModel &m = f.start();
        QSignalSpy favouriteShelf(m.shelves(), &Shelves::favoriteShelfExpandedChanged);
        QSignalSpy recentShelf(m.shelves(), &Shelves::recentShelfExpandedChanged);
        m.shelves()->toggleShelf(u"recent"_s);
        QCOMPARE(m.shelves()->recentShelfExpanded(), false);
        QCOMPARE(m.shelves()->favoriteShelfExpanded(), true);
        // Any name other than "favorite" acts on the recent shelf, so this second toggle opens it
        // again.
        m.shelves()->toggleShelf(u"anything else"_s);
        QCOMPARE(m.shelves()->recentShelfExpanded(), true);
        m.shelves()->toggleShelf(u"favorite"_s);
        QCOMPARE(m.shelves()->favoriteShelfExpanded(), false);
        QCOMPARE(favouriteShelf.size(), 1);
        QCOMPARE(recentShelf.size(), 2);
        QCOMPARE(f.storedSettings()->boolean(u"favoriteShelfExpanded"_s), std::optional<bool>(false));
        // True is also the default, yet it must be written, or the false from the first toggle
        // would stay on disk.
        QCOMPARE(f.storedSettings()->boolean(u"recentShelfExpanded"_s), std::optional<bool>(true));

        const Library sz = twoLibraries().at(0);
        m.libraries()->toggleFavoriteLibrary(sz);
        QVERIFY(m.libraries()->isFavoriteLibrary(u"SZ"_s));
        QCOMPARE(m.libraries()->favoriteLibraryCodeList(), QStringList({u"SZ"_s}));
        m.libraries()->toggleFavoriteLibrary(sz);
        QVERIFY(!m.libraries()->isFavoriteLibrary(u"SZ"_s));
        // Marked and unmarked: an empty array, not a missing key.
        QCOMPARE(f.storedSettings()->stringArray(u"favoriteLibraryCodes"_s), std::optional<QStringList>(QStringList()));
    }

    void signalsOnlyOnRealChange()
    {
        ModelFixture f;
        AppModel &m = f.start();
        QSignalSpy title(m.session(), &SearchSession::titleChanged);
        QSignalSpy publisher(m.session(), &SearchSession::publisherFilterChanged);
        QSignalSpy year(m.session(), &SearchSession::yearFilterChanged);
        QSignalSpy filters(m.session(), &SearchSession::filtersChanged);
        m.session()->setTitle(u"活着"_s);
        m.session()->setTitle(u"活着"_s);
        // The filter already holds this label, so no signal is due and the publisher count stays
        // at zero.
        m.session()->setPublisherFilter(u"全部出版社"_s);
        m.session()->setYearFilter(u"2019"_s);
        m.session()->setYearFilter(u"2019"_s);
        m.session()->resetFilters();
        m.session()->resetFilters();
        QCOMPARE(title.size(), 1);
        QCOMPARE(publisher.size(), 0);
        // One change to 2019 and one back through the first resetFilters(). The repeated set and
        // the second reset find nothing to change.
        QCOMPARE(year.size(), 2);
        QCOMPARE(filters.size(), 2);

        // These spies are in place before the event loop first runs, so they also catch the
        // automatic first choice.
        QSignalSpy selectedCode(m.libraries(), &LibraryChoice::selectedCodeChanged);
        QSignalSpy name(m.libraries(), &LibraryChoice::currentLibraryNameChanged);
        QSignalSpy recent(m.libraries(), &LibraryChoice::recentLibraryCodesChanged);
        QTRY_COMPARE(m.libraries()->libraries().size(), 2);
        QCOMPARE(selectedCode.size(), 1);
        m.libraries()->selectLibrary(twoLibraries().at(0)); // already chosen: nothing changes but the recents
        QCOMPARE(selectedCode.size(), 1);
        QCOMPARE(recent.size(), 1);
        m.libraries()->selectLibrary(twoLibraries().at(0));
        // SZ is already at the front of the recents, so choosing it again raises nothing.
        QCOMPARE(recent.size(), 1);
        m.libraries()->selectLibrary(twoLibraries().at(1));
        QCOMPARE(selectedCode.size(), 2);
        QCOMPARE(m.libraries()->currentLibraryName(), u"广州图书馆"_s);
        QCOMPARE(name.size(), 3); // libraries, first choice, second choice
    }

    // Going home from home changes nothing but the counter: every other property stays silent.
    void returnHomeAtHomeOnlyRaisesTheCounter()
    {
        ModelFixture f;
        f.server.on(u"/api/recommendations"_s,
                    CannedReply::json(recommendationsBody({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s})));
        AppModel &m = f.start();
        // Both answers must be in before the spies are attached, or their late signals would be
        // counted against returnHome().
        QTRY_COMPARE(m.recommendations()->recommendedBooks().size(), 5);
        QTRY_COMPARE(m.libraries()->libraries().size(), 2);

        // A QSignalSpy is a QObject and cannot be copied, so the vector holds pointers.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject *meta = m.metaObject();
        // Starting at propertyOffset() leaves out what QObject declares, such as objectName. A
        // property added to AppModel later is covered without touching this test.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                spies.push_back(std::make_unique<QSignalSpy>(&m, property.notifySignal()));
        }
        m.returnHome();
        m.returnHome();
        for (const auto &spy : spies) {
            const bool counter = spy->signal() == QByteArray("homeRequestChanged()");
            QVERIFY2(spy->size() == (counter ? 2 : 0), spy->signal().constData());
        }
        QCOMPARE(m.homeRequest(), 2);
        // Gives a reload queued by mistake time to reach the server; the single request counted
        // below is the one from start-up.
        QTest::qWait(50);
        QCOMPARE(f.server.requestsTo(u"/api/recommendations"_s).size(), 1);
    }

    void updateCheck_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offered");
        // The parts compare as numbers: 10 is above 9, although as text "1.10.0" would sort before
        // "1.9.3".
        QTest::addRow("newer, 10 above 9")
            << u"1.9.3"_s << R"({"version":"1.10.0","download_url":"https://x/d"})"_ba << 200 << true;
        QTest::addRow("equal") << u"1.2.0"_s << R"({"version":"1.2.0","download_url":"https://x/d"})"_ba << 200
                               << false;
        QTest::addRow("older") << u"1.2.0"_s << R"({"version":"1.1.9","download_url":"https://x/d"})"_ba << 200
                               << false;
        // The shared parts are equal, so the additional third part decides, even though it is
        // zero.
        QTest::addRow("longer is newer") << u"1.0"_s << R"({"version":"1.0.0","download_url":"https://x/d"})"_ba << 200
                                         << true;
        // The empty running version is taken as 1.0.0, so 1.0.1 is on offer.
        QTest::addRow("no running version means 1.0.0")
            << QString() << R"({"version":"1.0.1","download_url":"https://x/d","notes":"修复"})"_ba << 200 << true;
        // Holds as long as the build's version is 2.1.0 or higher; a lower one would bring up the
        // offer.
        QTest::addRow("compiled-in version")
            << QStringLiteral(LENDWISE_VERSION) << R"({"version":"2.1.0","download_url":"https://x/d"})"_ba << 200
            << false;
        QTest::addRow("server failure") << u"1.0.0"_s << R"({"error":"版本检查失败"})"_ba << 500 << false;
    }

    void updateCheck()
    {
        QFETCH(QString, running);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, offered);
        ModelFixture f;
        f.appVersion = running;
        f.server.on(u"/api/app_version"_s, CannedReply::json(answer, status));
        AppModel &m = f.start();
        QSignalSpy changes(m.updateCheck(), &UpdateCheck::updateAvailableChanged);
        // Without this wait the rows that expect no offer would pass before the answer had been
        // looked at.
        QTRY_COMPARE(f.finished(u"/api/app_version"_s), 1);
        QCOMPARE(m.updateCheck()->updateAvailable().has_value(), offered);
        QCOMPARE(changes.size(), offered ? 1 : 0);
        // A failed check stays silent: even the row with status 500 leaves no error message for
        // the user.
        QCOMPARE(m.errorMessage(), std::nullopt);
        if (offered)
            QCOMPARE(m.updateCheck()->updateAvailable()->downloadUrl, u"https://x/d"_s);
    }

    void tasksOutliveTheModelHarmlessly()
    {
        ModelFixture f;
        f.server.on(u"/api/libraries"_s, [](const RecordedRequest &) {
            CannedReply r = CannedReply::json(librariesBody(twoLibraries()));
            // The delay keeps the answer on its way long enough for the model to be stopped first.
            r.delay = std::chrono::milliseconds(150);
            return r;
        });
        f.start();
        // The request must have reached the server before stop(), otherwise no late answer would
        // exist to test.
        QTRY_COMPARE(f.server.requestsTo(u"/api/libraries"_s).size(), 1);
        f.stop();
        // The late answer finds no model and must not touch one.
        QTRY_COMPARE(f.finished(u"/api/libraries"_s), 1);
        // A living model would have answered this list by choosing SZ and storing it, so an absent
        // key shows that nothing acted on it.
        QCOMPARE(f.storedSettings()->string(u"selectedCode"_s), std::nullopt);
    }
};

// Needs no display, as it runs on a QCoreApplication. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ModelStateTest)
#include "tst_model_state.moc"

/*
 * Tests how Shelves tells books apart and what it keeps in a settings store, with no model or
 * server answer involved. The second test writes through one instance and reads through another,
 * so only the store can carry the lists and shelf states across.
 */
#include "model/shelves.h"
#include "model_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The shelves on their own, over a settings store and nothing else.
class ShelvesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameBook_data()
    {
        QTest::addColumn<Book>("stored");
        QTest::addColumn<Book>("given");
        QTest::addColumn<bool>("same");
        const Book stored = makeBook(u"douban:1"_s, u"活着"_s, u"9787506365437"_s);
        QTest::addRow("same ISBN, other id") << stored << makeBook(u"server:9"_s, u"活着"_s, u"9787506365437"_s)
                                             << true;
        QTest::addRow("same id, no ISBN given") << stored << makeBook(u"douban:1"_s, u"活着"_s) << true;
        // The id is enough by itself, even when both books have an ISBN and the two differ.
        QTest::addRow("same id, other ISBN") << stored << makeBook(u"douban:1"_s, u"活着"_s, u"9780000000000"_s)
                                             << true;
        // Without this rule all books lacking an ISBN would count as one.
        QTest::addRow("an empty ISBN matches no empty ISBN")
            << makeBook(u"a"_s, u"甲"_s) << makeBook(u"b"_s, u"乙"_s) << false;
        QTest::addRow("other book") << stored << makeBook(u"douban:2"_s, u"兄弟"_s, u"9787506365438"_s) << false;
    }
    void sameBook()
    {
        QFETCH(Book, stored);
        QFETCH(Book, given);
        QFETCH(bool, same);
        QCOMPARE(Shelves::sameBook(stored, given), same);
    }

    // What one set of shelves stores, the next reads back; without a store they still work.
    void keptAcrossInstances()
    {
        ModelFixture f;
        const Book a = makeBook(u"a"_s, u"甲"_s, u"9780000000001"_s);
        const Book b = makeBook(u"b"_s, u"乙"_s);
        {
            Shelves shelves(f.settings.get());
            QSignalSpy favourites(&shelves, &Shelves::favoriteBooksChanged);
            shelves.toggleFavorite(a);
            shelves.toggleFavorite(b);
            // Takes b out again: the list ends as a alone, yet three toggles give three signals.
            shelves.toggleFavorite(b);
            QCOMPARE(favourites.size(), 3);
            shelves.saveRecentlyViewed(b);
            // The last book saved comes first, so the order read back is a, b.
            shelves.saveRecentlyViewed(a);
            shelves.toggleShelf(u"favorite"_s);
        }
        Shelves again(f.storedSettings().get());
        QCOMPARE(again.favoriteBooks(), QList<Book>({a}));
        QCOMPARE(again.recentlyViewedBooks(), QList<Book>({a, b}));
        // Toggled once from its open default, this shelf reads back closed; the other was not
        // touched and stays open.
        QVERIFY(!again.favoriteShelfExpanded());
        QVERIFY(again.recentShelfExpanded());

        Shelves unstored(nullptr);
        unstored.toggleFavorite(a);
        QVERIFY(unstored.isFavorite(a));
    }
};

QTEST_GUILESS_MAIN(ShelvesTest)
#include "tst_shelves.moc"

/*
 * Checks which property notifications a PagePresenter sends when its model changes. Each table row
 * holds a function that alters the AppModel and the names of the properties expected to notify.
 * The test method starts a fresh fixture per row, lets start-up settle, builds the page and puts a
 * spy on each notify signal. It then runs the change and reads the spies at once, without waiting,
 * so only signals sent during the call count.
 */
#include "model_fixture.h"
#include "window/page_presenter.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

using Change = std::function<void(AppModel &)>;
Q_DECLARE_METATYPE(Change)

// Which of the page's derived values notify when one input changes: only those whose value
// the change alters, each once, and `changed` after them.
class PagePresenterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notifiesWhatChanges_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("notified");
        const Book noIsbn = makeBook(u"b1"_s, u"活着"_s);
        const auto row = [](const char *name, Change change, QStringList notified) {
            QTest::addRow("%s", name) << change << notified;
        };
        row("text typed", [](AppModel &m) { m.session()->setTitle(u"活"_s); },
            {u"canSearch"_s, u"showsClearButton"_s, u"offersHome"_s});
        // Spaces leave `canSearch` false, as an empty title does, so it must stay silent while the
        // clear button appears.
        row("spaces typed", [](AppModel &m) { m.session()->setTitle(u"  "_s); },
            {u"showsClearButton"_s, u"offersHome"_s});
        row("favourite shelf folded", [](AppModel &m) { m.shelves()->toggleShelf(u"favorite"_s); },
            {u"favoriteShelfValue"_s});
        row("recent shelf folded", [](AppModel &m) { m.shelves()->toggleShelf(u"recent"_s); },
            {u"recentShelfValue"_s});
        // The book is captured by copy because the function runs after this data method has
        // returned.
        row("favourite added", [noIsbn](AppModel &m) { m.shelves()->toggleFavorite(noIsbn); },
            {u"showsShelves"_s, u"showsFavoriteShelf"_s, u"favoriteShelfBooks"_s});
        row("book opened", [noIsbn](AppModel &m) { m.check()->openBook(noIsbn); },
            {u"showsShelves"_s, u"showsRecentShelf"_s, u"recentShelfBooks"_s, u"showsDetailSheet"_s,
             u"detailSheetKeys"_s});
        // The spinner can only go from off to on here because the test has waited for the first
        // load to end.
        row("next recommendations asked for", [](AppModel &m) { m.recommendations()->loadRecommendations(true); },
            {u"showsRecommendationSpinner"_s});
        row("book watched", [noIsbn](AppModel &m) { m.watchList()->watch(noIsbn, twoLibraries()); },
            {u"showsWatchShelf"_s});
        row("running on without the window turned off",
            [](AppModel &m) { m.watchList()->setKeepsWatchingInBackground(false); }, {});
        row("another library chosen", [](AppModel &m) { m.libraries()->selectLibrary(twoLibraries().last()); },
            {});
        row("suggestion moved with none shown",
            [](AppModel &m) { m.session()->moveSuggestion(SearchSession::MoveDirection::Down); }, {});
    }

    void notifiesWhatChanges()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, notified);
        ModelFixture f;
        AppModel &m = f.start();
        QTRY_COMPARE(m.libraries()->libraries().size(), 2);
        QTRY_VERIFY(!m.recommendations()->loadingRecommendations());
        PagePresenter page(&m, WindowOptions{});

        // One spy per property: a signal two properties share names both.
        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
        const QMetaObject *meta = page.metaObject();
        // Starting at the offset skips properties inherited from base classes, such as QObject's
        // `objectName`.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                spies.emplace_back(QString::fromLatin1(property.name()),
                                   std::make_unique<QSignalSpy>(&page, property.notifySignal()));
        }
        QSignalSpy changes(&page, &PagePresenter::changed);

        change(m);
        QStringList heard;
        for (const auto &[name, spy] : spies) {
            // A second emission fails the row even if the property was expected to notify.
            QVERIFY2(spy->size() <= 1, qPrintable(name));
            if (spy->size() == 1)
                heard.append(name);
        }
        // Spies follow the order of property declaration and rows their own order, so both lists
        // are sorted before comparing.
        heard.sort();
        notified.sort();
        if (heard != notified)
            qWarning() << "notified:" << heard;
        QCOMPARE(heard, notified);
        // `changed` must fire when a row lists properties and stay silent when the list is empty.
        QCOMPARE(changes.isEmpty(), notified.isEmpty());
    }
};

QTEST_MAIN(PagePresenterTest)
#include "test_page_presenter.moc"

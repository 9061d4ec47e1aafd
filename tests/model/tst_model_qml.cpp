/*
 * Drives the application model through QML expressions rather than C++ calls, to check that a
 * record read from one property is accepted as an argument by another object's method. The single
 * scenario goes from search to opening, favouriting and choosing a library, and each step relies
 * on the state left by the one before. Results are compared as QML sees them and, for several
 * steps, on the C++ side too.
 */
#include "model_fixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// The views hand records back to the model as the gadgets they read from it.
class ModelQmlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsRoundTripThroughQml()
    {
        ModelFixture f;
        const QList<Book> books{makeBook(u"b1"_s, u"活着"_s, u"9787506365437"_s, u"作家出版社"_s, u"2012-8"_s)};
        f.server.on(u"/api/search_book"_s, CannedReply::json(searchBody(u"活着"_s, books)));
        AppModel &m = f.start();
        QTRY_COMPARE(m.libraries()->libraries().size(), 2);

        // Declared after the fixture, so the engine is destroyed before the model its context
        // points to.
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(u"appModel"_s, &m);
        // A failing expression only logs its error and yields an invalid QVariant, so the
        // comparison at the call site is what fails the test.
        const auto run = [&](const QString &script) {
            QQmlExpression expression(engine.rootContext(), nullptr, script);
            const QVariant value = expression.evaluate();
            if (expression.hasError())
                qWarning() << expression.error().toString();
            return value;
        };

        run(u"appModel.session.title = '活着'; appModel.session.search()"_s);
        QTRY_COMPARE(m.session()->books(), books);
        QCOMPARE(run(u"appModel.check.openBook(appModel.session.filteredBooks[0]); appModel.check.selected.bookId"_s).toString(), u"b1"_s);
        QCOMPARE(m.check()->selected(), std::optional<Book>(books.first()));
        QCOMPARE(run(u"appModel.shelves.toggleFavorite(appModel.check.selected); appModel.shelves.isFavorite(appModel.session.books[0])"_s).toBool(),
                 true);
        QCOMPARE(run(u"appModel.libraries.selectLibrary(appModel.libraries.libraries[1]); appModel.libraries.currentLibraryName"_s).toString(),
                 u"广州图书馆"_s);
        QCOMPARE(m.libraries()->selectedCode(), std::optional<QString>(u"GZ"_s));
        // join() writes null and undefined as empty text, hence the empty second field when there
        // is no error message.
        QCOMPARE(run(u"[appModel.hasErrorMessage, appModel.errorMessage, !appModel.check.job, "
                     "appModel.session.publisherOptions.length, appModel.shelves.favoriteBooks[0].title].join('|')"_s)
                     .toString(),
                 u"false||true|2|活着"_s);
    }
};

QTEST_GUILESS_MAIN(ModelQmlTest)
#include "tst_model_qml.moc"

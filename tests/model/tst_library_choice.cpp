/*
 * Drives LibraryChoice with a canned server and a settings store, without the rest of the model.
 * Each test builds the object on the store, starts the list request or changes the choice, and
 * compares getters, signals and stored values. State read inside the slots shows what a listener
 * would find at the very moment of the signal.
 */
#include "model/library_choice.h"
#include "model_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The library choice on its own: the list from the server, the stored choice, the recents.
class LibraryChoiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choiceAgainstTheList_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen");
        QTest::addRow("nothing stored: the first") << QString() << u"SZ"_s;
        QTest::addRow("a listed library stays") << u"GZ"_s << u"GZ"_s;
        QTest::addRow("a library gone: the first") << u"BJ"_s << u"SZ"_s;
    }
    // The list arrives; the stored choice is checked against it before listLoaded says so.
    void choiceAgainstTheList()
    {
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        ModelFixture f;
        // The first row leaves the key absent instead of storing an empty string.
        if (!stored.isEmpty())
            f.settings->setString(u"selectedCode"_s, stored);
        LibraryChoice choice(f.backend(), f.settings.get());
        QCOMPARE(choice.currentLibraryName(), u"未选择"_s);
        // Empty until the signal comes, then the choice as it stood at that moment. If BJ were
        // corrected to SZ only after listLoaded, BJ would remain here and the comparison would
        // fail.
        std::optional<QString> codeWhenLoaded;
        connect(&choice, &LibraryChoice::listLoaded, this, [&] { codeWhenLoaded = choice.selectedCode(); });
        choice.start();
        QVERIFY(choice.libraries().isEmpty()); // queued, not sent yet
        QTRY_COMPARE(codeWhenLoaded, std::optional<QString>(chosen));
        QCOMPARE(choice.libraries(), twoLibraries());
        QCOMPARE(f.storedSettings()->string(u"selectedCode"_s), std::optional<QString>(chosen));
        QCOMPARE(choice.currentLibraryName(), chosen == u"SZ"_s ? u"深圳图书馆"_s : u"广州图书馆"_s);
    }

    void failedListIsReported()
    {
        ModelFixture f;
        f.server.on(u"/api/libraries"_s, CannedReply::json(errorBody(u"维护中"_s), 503));
        LibraryChoice choice(f.backend(), f.settings.get());
        QSignalSpy failed(&choice, &LibraryChoice::failed);
        QSignalSpy loaded(&choice, &LibraryChoice::listLoaded);
        choice.start();
        QTRY_COMPARE(failed.size(), 1);
        // Only the fixed opening of the message is compared; the reason follows it.
        QVERIFY(failed.first().first().toString().startsWith(u"图书馆列表加载失败："_s));
        QCOMPARE(loaded.size(), 0);
        QVERIFY(choice.libraries().isEmpty());
    }

    // Choosing stores the choice and the recents before libraryChosen, so that whoever
    // listens reads the new state; the recents keep five, most recent first.
    void choosingIsStoredFirst()
    {
        ModelFixture f;
        LibraryChoice choice(f.backend(), f.settings.get());
        QStringList recentWhenChosen;
        connect(&choice, &LibraryChoice::libraryChosen, this,
                [&] { recentWhenChosen = f.storedSettings()->stringArray(u"recentLibraryCodes"_s).value_or(QStringList()); });
        // After F the recents are F E D C B, A having dropped out as the sixth. Choosing B again
        // moves it to the front instead of listing it twice, which gives B F E D C.
        for (const QString &code : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"B"_s})
            choice.selectLibrary(Library{code, code});
        QCOMPARE(choice.recentLibraryCodes(), (QStringList{u"B"_s, u"F"_s, u"E"_s, u"D"_s, u"C"_s}));
        QCOMPARE(recentWhenChosen, choice.recentLibraryCodes());
        QCOMPARE(choice.selectedCode(), std::optional<QString>(u"B"_s));

        // C is switched on and off again, so only A remains a favourite.
        choice.toggleFavoriteLibrary(Library{u"C"_s, u"C"_s});
        choice.toggleFavoriteLibrary(Library{u"A"_s, u"A"_s});
        choice.toggleFavoriteLibrary(Library{u"C"_s, u"C"_s});
        QCOMPARE(choice.favoriteLibraryCodeList(), QStringList{u"A"_s});
        LibraryChoice again(f.backend(), f.storedSettings().get());
        // The second object has not been started, so the favourite and the choice come from the
        // store and not from a list.
        QVERIFY(again.isFavoriteLibrary(u"A"_s));
        QCOMPARE(again.selectedCode(), std::optional<QString>(u"B"_s));
    }
};

QTEST_GUILESS_MAIN(LibraryChoiceTest)
#include "tst_library_choice.moc"

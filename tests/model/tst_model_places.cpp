// The reader's place: the offer, the location service asked once, the district picked, and
// what survives a restart (the choice, never the position).

#include "model_fixture.h"

#include "model/nearby_check.h"
#include "model/places.h"
#include "model/settings_keys.h"
#include "platform/position_source.h"
#include "platform/settings_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using lendwise::places::ReaderPlace;

namespace {

// Answers each request as told, at once.
class ScriptedPositions : public PositionSource
{
public:
    enum class Answer { Position, Refused, Unavailable, Silent };
    Answer answer = Answer::Position;
    int requests = 0;

    // Emits before it returns, so in a test the answer is in by the time useLocation() or the
    // constructor of Places is done, and no event loop is needed.
    void request() override
    {
        ++requests;
        switch (answer) {
        case Answer::Position:
            Q_EMIT positioned(22.5431, 114.0579);
            break;
        case Answer::Refused:
            Q_EMIT failed(Failure::Refused);
            break;
        case Answer::Unavailable:
            Q_EMIT failed(Failure::Unavailable);
            break;
        case Answer::Silent:
            break;
        }
    }
};

// Uses the code as the name and puts every library in the same city, so two of them differ only in
// code, district and coordinates.
Library placed(const QString &code, const QString &district, double lat, double lon)
{
    Library l{code, code};
    l.region = LibraryRegion{u"广东省"_s, u"深圳"_s, district, std::nullopt};
    l.location = LibraryLocation{lat, lon};
    return l;
}

} // namespace

class TestModelPlaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so each begins with an empty
    // store. Within a test, several Places objects share that store and stand for successive
    // launches.
    void init()
    {
        m_dir.emplace();
        m_settings = std::make_unique<SettingsStore>(m_dir->filePath(u"settings.ini"_s));
    }

    void offerWaitsForPlacedLibrariesAndGoesOnceAnswered()
    {
        ScriptedPositions positions;
        Places places(m_settings.get(), &positions);
        QVERIFY(!places.offered());
        places.setLibraries({Library{u"A"_s, u"甲"_s}});
        QVERIFY2(!places.offered(), "libraries without places offer nothing");
        QSignalSpy offered(&places, &Places::offeredChanged);
        // One library with a region and a location is enough for the offer.
        places.setLibraries({placed(u"SZL"_s, u"福田区"_s, 22.5476, 114.0537)});
        QVERIFY(places.offered());
        places.decline();
        QVERIFY(!places.offered());
        // Once on and once off. The spy was made after the first list, which brought no offer.
        QCOMPARE(offered.size(), 2);
        // Neither making the offer nor declining it touches the location service.
        QCOMPARE(positions.requests, 0);

        Places again(m_settings.get(), &positions);
        // The same list that brought the offer before: only the stored refusal can hold it back
        // now.
        again.setLibraries({placed(u"SZL"_s, u"福田区"_s, 22.5476, 114.0537)});
        QVERIFY(!again.offered());
        QVERIFY(!again.known());
    }

    void pickedDistrictIsTheSetting()
    {
        // No position source is given, as picking a district has to work without one.
        Places places(m_settings.get(), nullptr);
        places.chooseDistrict(u"广东省"_s, u"深圳"_s, u"福田区"_s);
        QCOMPARE(places.label(), u"深圳 福田区"_s);
        // The stored form names province, city and district, though the label shows only the last
        // two; the object built next reads its place back from this string.
        QCOMPARE(m_settings->string(SettingsKeys::readerPlace), u"district:广东省/深圳/福田区"_s);
        Places again(m_settings.get(), nullptr);
        QCOMPARE(again.place().district, u"福田区"_s);
        QCOMPARE(again.place().city, u"深圳"_s);
        QVERIFY(!again.place().position);
        again.forget();
        QVERIFY(!again.known());
        // Forgetting removes the key itself and does not leave an empty value behind.
        QVERIFY(!m_settings->contains(SettingsKeys::readerPlace));
    }

    void positionIsAskedOnceAndNeverStored()
    {
        ScriptedPositions positions;
        Places places(m_settings.get(), &positions);
        places.useLocation();
        QCOMPARE(positions.requests, 1);
        QVERIFY(places.place().position);
        QCOMPARE(places.label(), u"当前位置"_s);
        // Only the word is stored: it records the reader's choice and says nothing of where the
        // reader is.
        QCOMPARE(m_settings->string(SettingsKeys::readerPlace), u"location"_s);
        // Written out first, because the file itself is read next.
        m_settings->flush();
        QFile file(m_settings->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        // Only the leading digits are searched for, so a rounded or shortened position would be
        // found as well.
        QVERIFY2(!stored.contains("22.5") && !stored.contains("114.0"), stored.constData());

        // The next launch asks the service again; the reader is not asked anew by us.
        Places again(m_settings.get(), &positions);
        // The constructor asks by itself when it finds the stored word location; no call to
        // useLocation() is needed.
        QCOMPARE(positions.requests, 2);
        QVERIFY(again.place().position);
    }

    void refusalAndAbsenceAreQuiet_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("requestsAfterRestart");
        QTest::newRow("refused: remembered, not asked again")
            << int(ScriptedPositions::Answer::Refused) << u"declined"_s << 1;
        QTest::newRow("unavailable: tried again next launch")
            << int(ScriptedPositions::Answer::Unavailable) << u"location"_s << 2;
    }
    void refusalAndAbsenceAreQuiet()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(int, requestsAfterRestart);
        ScriptedPositions positions;
        positions.answer = ScriptedPositions::Answer(answer);
        Places places(m_settings.get(), &positions);
        places.setLibraries({placed(u"SZL"_s, u"福田区"_s, 22.5476, 114.0537)});
        places.useLocation();
        QVERIFY(!places.known());
        QVERIFY(!places.locating());
        // A library with a place is in the list, so the offer is gone because the reader has
        // answered it, whatever the service replied.
        QVERIFY(!places.offered());
        QCOMPARE(m_settings->string(SettingsKeys::readerPlace), stored);
        Places again(m_settings.get(), &positions);
        // The count includes the request made by useLocation(): 1 means the second object did not
        // ask, and 2 means it asked once more.
        QCOMPARE(positions.requests, requestsAfterRestart);
    }

    void noLocationServiceIsQuiet()
    {
        Places places(m_settings.get(), nullptr);
        places.useLocation();
        QVERIFY(!places.known());
        // Nothing will ever answer without a source, so a locating state entered here would never
        // end.
        QVERIFY(!places.locating());
    }

    // The nearby check with a place: favourites, then the nearest within 30 km.
    void nearbyChoiceUsesThePlace()
    {
        // Seen from the position below, SZL is less than 1 km away, SZNS about 14 km, FAR about
        // 100 km and RECENT many hundreds.
        const QList<Library> libraries{placed(u"FAR"_s, u"x"_s, 23.1169, 113.3254),
                                       placed(u"SZNS"_s, u"南山区"_s, 22.5300, 113.9269),
                                       placed(u"SZL"_s, u"福田区"_s, 22.5476, 114.0537),
                                       placed(u"RECENT"_s, u"y"_s, 30.0, 120.0)};
        ReaderPlace here;
        here.position = lendwise::places::GeoPoint{22.5431, 114.0579};
        const auto codes = [](const QList<Library> &list) {
            QStringList out;
            for (const Library &l : list)
                out.append(l.code);
            return out;
        };
        // FAR stays although it is far beyond 30 km, because the limit does not apply to
        // favourites. The rest come by distance, and RECENT is left out: with a place known, being
        // recent is not enough.
        QCOMPARE(codes(NearbyCheck::chooseLibraries(libraries, {u"FAR"_s}, {u"RECENT"_s}, u"X"_s, here)),
                 (QStringList{u"FAR"_s, u"SZL"_s, u"SZNS"_s}));
        // Without a place, favourites and recents as before.
        QCOMPARE(codes(NearbyCheck::chooseLibraries(libraries, {u"FAR"_s}, {u"RECENT"_s}, u"X"_s, ReaderPlace{})),
                 (QStringList{u"FAR"_s, u"RECENT"_s}));
    }

    // The root joins the parts: the offer waits for a list whose libraries name places, and a
    // check asks the nearest other libraries once the reader has picked a district.
    void rootJoinsPlacesToTheListAndTheCheck()
    {
        ModelFixture f;
        const auto entry = [](const QString &code, const QString &name, const QString &district, double lat,
                              double lon) {
            return QJsonObject{{u"code"_s, code},
                               {u"name"_s, name},
                               {u"region"_s, QJsonObject{{u"province"_s, u"广东省"_s},
                                                         {u"city"_s, u"深圳"_s},
                                                         {u"district"_s, district}}},
                               {u"location"_s, QJsonObject{{u"lat"_s, lat}, {u"lon"_s, lon}}}};
        };
        const QJsonArray libraries{entry(u"SZL"_s, u"深圳图书馆"_s, u"福田区"_s, 22.5476, 114.0537),
                                   entry(u"FT"_s, u"福田区图书馆"_s, u"福田区"_s, 22.5410, 114.0600),
                                   entry(u"NS"_s, u"南山图书馆"_s, u"南山区"_s, 22.5300, 113.9269),
                                   entry(u"GZ"_s, u"广州图书馆"_s, u"天河区"_s, 23.1169, 113.3254)};
        // Registered before start(), so the model's list request gets these four libraries with
        // their regions and coordinates.
        f.server.on(u"/api/libraries"_s,
                    CannedReply::json(QJsonDocument(QJsonObject{{u"count"_s, libraries.size()},
                                                                {u"libraries"_s, libraries}})
                                          .toJson(QJsonDocument::Compact)));
        f.settings->setString(SettingsKeys::selectedCode, u"SZL"_s);
        AppModel &m = f.start();
        // The list has not arrived yet, so no library with a place is known.
        QVERIFY(!m.places()->offered());
        QTRY_VERIFY_WITH_TIMEOUT(m.places()->offered(), 20000);

        m.places()->chooseDistrict(u"广东省"_s, u"深圳"_s, u"福田区"_s);
        QVERIFY(!m.places()->offered());
        const Book book = makeBook(u"douban:1"_s, u"活着"_s, u"9787506365437"_s);
        m.check()->openBook(book);
        QStringList asked;
        // Read straight after openBook(), without waiting for an answer: the libraries are picked
        // at that moment.
        for (const Library &l : m.check()->nearby().libraries())
            asked.append(l.code);
        QVERIFY2(asked.contains(u"FT"_s), qPrintable(asked.join(u' ')));
        // GZ lies in another city, about 100 km from the others.
        QVERIFY2(!asked.contains(u"GZ"_s), qPrintable(asked.join(u' ')));
        // SZL is in the picked district too, but it is the chosen library and has its own request.
        QVERIFY(!asked.contains(u"SZL"_s));
    }

private:
    // Declared before the store, so at the end the store is destroyed first, while its directory
    // still exists.
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
};

QTEST_GUILESS_MAIN(TestModelPlaces)
#include "tst_model_places.moc"

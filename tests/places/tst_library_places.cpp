/*
 * Checks how libraries are ordered, picked and described for a reader's place, using five fixed
 * libraries and no network or settings. A place is either a position, which allows distances, or a
 * province, city and district, which allow matching by name only; most tests compare the two
 * kinds. Results are reduced to library codes so that a failure shows the order at a glance.
 */
#include "places/library_places.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace lendwise::places;

namespace {

Library library(const QString &code, const QString &name, const QString &city, const QString &district,
                std::optional<LibraryLocation> location, const QString &hours = {})
{
    Library l{code, name};
    // The region is filled in and the older flat district field is left alone; regionFilterAndGeo
    // sets that one separately.
    l.region = LibraryRegion{u"广东省"_s, city, district, std::nullopt};
    l.location = location;
    if (!hours.isEmpty())
        l.openingHours = hours;
    return l;
}

// A few libraries of the Pearl River Delta, as the sample catalogue places them.
QList<Library> delta()
{
    // The order matters: it is neither by distance nor by district, so sorting has something to
    // do, and ties are expected to keep it. Tests also pick entries by index, such as 3 for the
    // library without a location and the last for 深圳图书馆.
    return {library(u"GZL"_s, u"广州图书馆"_s, u"广州"_s, u"天河区"_s, LibraryLocation{23.1169, 113.3254}),
            library(u"DGL"_s, u"东莞图书馆"_s, u"东莞"_s, u"南城街道"_s, LibraryLocation{23.0207, 113.7517}),
            library(u"SZNS"_s, u"深圳南山图书馆"_s, u"深圳"_s, u"南山区"_s, LibraryLocation{22.5300, 113.9269}),
            library(u"FTX"_s, u"福田区图书馆"_s, u"深圳"_s, u"福田区"_s, std::nullopt),
            library(u"SZL"_s, u"深圳图书馆"_s, u"深圳"_s, u"福田区"_s, LibraryLocation{22.5476, 114.0537},
                    u"Tu-Su 09:00-21:00; Mo off"_s)};
}

QStringList codes(const QList<Library> &libraries)
{
    QStringList out;
    for (const Library &l : libraries)
        out.append(l.code);
    return out;
}

const GeoPoint kCivicCentre{22.5431, 114.0579}; // 福田, a few hundred metres from 深圳图书馆

ReaderPlace at(GeoPoint p)
{
    ReaderPlace place;
    place.position = p;
    return place;
}

ReaderPlace in(const QString &city, const QString &district)
{
    ReaderPlace place;
    place.province = u"广东省"_s;
    place.city = city;
    place.district = district;
    return place;
}

} // namespace

class TestLibraryPlaces : public QObject
{
    Q_OBJECT

private slots:
    void order_data()
    {
        QTest::addColumn<ReaderPlace>("place");
        QTest::addColumn<QStringList>("expected");
        // The distances are about 0.7, 13.5, 62 and 98 km. 福田区图书馆 has no location and goes last,
        // although it lies in the very district of this position.
        QTest::newRow("nearest first, unplaced last")
            << at(kCivicCentre) << QStringList{u"SZL"_s, u"SZNS"_s, u"DGL"_s, u"GZL"_s, u"FTX"_s};
        // Two libraries share the district, and FTX stands before SZL as it does in the input. GZL
        // and DGL match by province only and also keep their order.
        QTest::newRow("district, then city, then province")
            << in(u"深圳"_s, u"福田区"_s) << QStringList{u"FTX"_s, u"SZL"_s, u"SZNS"_s, u"GZL"_s, u"DGL"_s};
        // The district counts only together with its city. 南山区 belongs to 深圳, so SZNS gets no lead
        // over the other libraries of the province.
        QTest::newRow("a district of another city is not ours")
            << in(u"东莞"_s, u"南山区"_s) << QStringList{u"DGL"_s, u"GZL"_s, u"SZNS"_s, u"FTX"_s, u"SZL"_s};
        QTest::newRow("no place keeps the order") << ReaderPlace{} << codes(delta());
    }
    void order()
    {
        QFETCH(ReaderPlace, place);
        QFETCH(QStringList, expected);
        QList<Library> libraries = delta();
        sortByPlace(libraries, place);
        QCOMPARE(codes(libraries), expected);
    }

    void nearby_data()
    {
        QTest::addColumn<ReaderPlace>("place");
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        // Favourites are kept at any distance, here about 98 km, while the others must lie within
        // 30 km. DGL, some 62 km away, is left out.
        QTest::newRow("favourite first, then within 30 km")
            << at(kCivicCentre) << QStringList{u"GZL"_s} << u"DGL"_s << 8
            << QStringList{u"GZL"_s, u"SZL"_s, u"SZNS"_s};
        QTest::newRow("the chosen library is not nearby")
            << at(kCivicCentre) << QStringList{} << u"SZL"_s << 8 << QStringList{u"SZNS"_s};
        // Two favourites leave room for one more, and the nearest takes it; SZNS is within range
        // but would be the fourth.
        QTest::newRow("limit counts the favourites")
            << at(kCivicCentre) << QStringList{u"GZL"_s, u"DGL"_s} << QString() << 3
            << QStringList{u"GZL"_s, u"DGL"_s, u"SZL"_s};
        // Without a position the district decides: FTX is included despite having no location, and
        // SZNS, in the same city but another district, is not.
        QTest::newRow("in the district without a position")
            << in(u"深圳"_s, u"福田区"_s) << QStringList{} << QString() << 8 << QStringList{u"FTX"_s, u"SZL"_s};
        QTest::newRow("no place: favourites only") << ReaderPlace{} << QStringList{u"DGL"_s} << QString() << 8
                                                   << QStringList{u"DGL"_s};
    }
    void nearby()
    {
        QFETCH(ReaderPlace, place);
        QFETCH(QStringList, favorites);
        QFETCH(QString, chosen);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        const QList<Library> all = delta();
        QList<Library> favs;
        for (const QString &code : favorites)
            favs.append(*std::find_if(all.begin(), all.end(), [&](const Library &l) { return l.code == code; }));
        QCOMPARE(codes(nearbyLibraries(all, favs, place, chosen, limit)), expected);
    }

    void rowTexts()
    {
        const Library szl = delta().last();
        const QTimeZone shanghai("Asia/Shanghai");
        // 5 January 2027 is a Tuesday, inside the Tu-Su hours, and the day before is the Monday
        // marked off. The explicit time zone keeps the result independent of the machine's own.
        const QDateTime tuesdayEvening(QDate(2027, 1, 5), QTime(19, 0), shanghai);
        const PlaceTexts texts = placeTexts(szl, at(kCivicCentre), tuesdayEvening);
        // The offsets are roughly 500 m north and 430 m west, which gives about 660 m.
        QCOMPARE(texts.distance, u"660 米"_s);
        QCOMPARE(texts.openingState, u"开放中 · 21:00 闭馆"_s);
        QCOMPARE(texts.todayHours, u"今日 9:00–21:00"_s);
        QVERIFY(texts.openNow);
        // A place known by district alone gives no distance, so that text stays empty.
        const PlaceTexts monday = placeTexts(szl, in(u"深圳"_s, u"福田区"_s), tuesdayEvening.addDays(-1));
        QCOMPARE(monday.distance, QString());
        QCOMPARE(monday.openingState, u"今日闭馆"_s);
        QVERIFY(!monday.openNow);
        // Hours the app cannot read say nothing rather than something wrong.
        Library odd = szl;
        odd.openingHours = u"PH off"_s;
        QCOMPARE(placeTexts(odd, {}, tuesdayEvening).openingState, QString());
    }

    void regionFilterAndGeo()
    {
        const QList<Library> all = delta();
        // The filter text may be part of a name: 福田 finds 福田区, and 深圳 matches through the city.
        QVERIFY(matchesRegion(all[4], u"福田"_s));
        QVERIFY(matchesRegion(all[4], u"深圳"_s));
        QVERIFY(!matchesRegion(all[0], u"福田"_s));
        Library flat{u"X"_s, u"某馆"_s};
        flat.district = u"福田区"_s;
        QVERIFY(matchesRegion(flat, u"福田"_s));
        // Coordinates are written with six decimals, and the name follows as percent-encoded
        // UTF-8. A library without a location gives an empty string, not a link to 0,0.
        QCOMPARE(geoUri(all[4]), u"geo:22.547600,114.053700?q=22.547600,114.053700(%E6%B7%B1%E5%9C%B3%E5%9B%BE%E4%B9%A6%E9%A6%86)"_s);
        QCOMPARE(geoUri(all[3]), QString());
    }
};

QTEST_GUILESS_MAIN(TestLibraryPlaces)
#include "tst_library_places.moc"

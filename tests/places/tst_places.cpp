/*
 * Checks opening hours and distances from several angles: the parsed day spans, the reader-facing
 * Chinese texts, the instants at which a library opens or closes, and the shift between WGS-84 and
 * GCJ-02 coordinates. Where a slot has a twin ending in _data, Qt Test runs the twin first and
 * then the slot once per row, fetching the columns by name. Each instant is built from a fixed
 * date and zone, so the result doesn't depend on the day the tests run. The test object has no
 * fields, so no case leans on another.
 */
#include "places/geo.h"
#include "places/opening_hours.h"
#include "places/place_texts.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace lendwise::places;

// Qt Test pairs a slot with its rows by name: renaming distance() without distance_data() leaves
// the slot with no table, and its QFETCH calls then fail.
class TestPlaces : public QObject
{
    Q_OBJECT

private slots:
    void openingState_data();
    void openingState();
    void changeInstantsFollowTheZone();
    void refusedHours_data();
    void refusedHours();
    void daySpans_data();
    void daySpans();
    void todayHours();
    void distance_data();
    void distance();
    void distanceText_data();
    void distanceText();
    void gcj02KnownPairs_data();
    void gcj02KnownPairs();
    void gcj02RoundTrip();
};

namespace {

// Builds a wall-clock time in the named IANA zone, so 10:00 for Asia/Shanghai is the instant 02:00
// UTC. The zone's rules come from the time zone database of the machine.
QDateTime at(const char *zone, QDate day, QTime time)
{
    return QDateTime(day, time, QTimeZone(zone));
}

} // namespace

void TestPlaces::openingState_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    const QString weekdays = u"Mo-Fr 09:00-21:00"_s;
    // 2027-01-04 is a Monday.
    const QDate monday(2027, 1, 4);
    const char *sh = "Asia/Shanghai";
    // An empty zone column stands for a library that names no zone; libraryZone() then has to give
    // China's time, which the row "same instant in shanghai" pins down.
    QTest::newRow("open") << weekdays << u""_s << at(sh, monday, QTime(10, 0)) << u"开放中 · 21:00 闭馆"_s;
    // The closing time itself is outside the span: at 21:00 sharp the state is already closed and
    // the text looks ahead to Tuesday.
    QTest::newRow("closing minute is closed") << weekdays << u""_s << at(sh, monday, QTime(21, 0))
                                              << u"已闭馆 · 明天 9:00 开馆"_s;
    QTest::newRow("before opening") << weekdays << u""_s << at(sh, monday, QTime(8, 0)) << u"已闭馆 · 9:00 开馆"_s;
    // Saturday has no hours at all, so the text stops at "closed today". The next row is a Friday
    // that did have hours, and there the text names the next opening instead.
    QTest::newRow("weekend") << weekdays << u""_s << at(sh, monday.addDays(5), QTime(10, 0)) << u"今日闭馆"_s;
    QTest::newRow("friday night to monday") << weekdays << u""_s << at(sh, monday.addDays(4), QTime(22, 0))
                                            << u"已闭馆 · 周一 9:00 开馆"_s;
    // Tuesday 12:30 lies between the two spans of one day, so the next change is 14:00 the same
    // day and carries no day word.
    QTest::newRow("lunch break") << u"Tu-Su 09:00-12:00,14:00-17:30; Mo off"_s << u""_s
                                 << at(sh, monday.addDays(1), QTime(12, 30)) << u"已闭馆 · 14:00 开馆"_s;
    QTest::newRow("monday off") << u"Tu-Su 09:00-12:00,14:00-17:30; Mo off"_s << u""_s
                                << at(sh, monday, QTime(10, 0)) << u"今日闭馆"_s;

    // Midnight.
    QTest::newRow("round the clock") << u"24/7"_s << u""_s << at(sh, monday, QTime(23, 59)) << u"开放中"_s;
    // An end of 24:00 is shown as 24:00 of the same day, not as 0:00 tomorrow. At that very
    // instant, in the next row, it is Tuesday and closed, with 9:00 counted as today.
    QTest::newRow("closes at midnight") << u"Mo-Fr 09:00-24:00"_s << u""_s << at(sh, monday, QTime(23, 30))
                                        << u"开放中 · 24:00 闭馆"_s;
    QTest::newRow("at midnight") << u"Mo-Fr 09:00-24:00"_s << u""_s << at(sh, monday.addDays(1), QTime(0, 0))
                                 << u"已闭馆 · 9:00 开馆"_s;
    // Monday's span ends where Tuesday's begins, so midnight is no change of state. The two are
    // joined, and the closing time given is Tuesday 3:00.
    QTest::newRow("days run together") << u"Mo 08:00-24:00; Tu 00:00-03:00"_s << u""_s
                                       << at(sh, monday, QTime(23, 0)) << u"开放中 · 明天 3:00 闭馆"_s;

    // A range past midnight belongs to the day it starts on.
    const QString late = u"Fr,Sa 18:00-02:00"_s;
    QTest::newRow("late friday") << late << u""_s << at(sh, monday.addDays(4), QTime(23, 0))
                                 << u"开放中 · 明天 2:00 闭馆"_s;
    QTest::newRow("small hours of saturday") << late << u""_s << at(sh, monday.addDays(5), QTime(1, 0))
                                             << u"开放中 · 2:00 闭馆"_s;
    // Sunday 01:30 is covered by Saturday's span, 18:00 to 02:00 the next day, although the rule
    // doesn't list Sunday. At 03:00, in the next row, that span is over and Sunday has none of its
    // own.
    QTest::newRow("small hours of sunday") << late << u""_s << at(sh, monday.addDays(6), QTime(1, 30))
                                           << u"开放中 · 2:00 闭馆"_s;
    QTest::newRow("sunday after the spill") << late << u""_s << at(sh, monday.addDays(6), QTime(3, 0))
                                            << u"今日闭馆"_s;

    // Dated exceptions replace the weekly rule on their days only.
    const QString festival = u"Mo-Su 09:00-21:00; 2027 Feb 16-18 off; Jan 1 off"_s;
    QTest::newRow("exception day") << festival << u""_s << at(sh, QDate(2027, 2, 17), QTime(10, 0)) << u"今日闭馆"_s;
    // 15 February 2027 is a Monday. The 16th to 18th are off, so the search for the next opening
    // must pass over three days and land on Friday the 19th.
    QTest::newRow("eve of the exception") << festival << u""_s << at(sh, QDate(2027, 2, 15), QTime(22, 0))
                                          << u"已闭馆 · 周五 9:00 开馆"_s;
    QTest::newRow("exception is for one year") << festival << u""_s << at(sh, QDate(2028, 2, 17), QTime(10, 0))
                                               << u"开放中 · 21:00 闭馆"_s;
    QTest::newRow("every new year") << festival << u""_s << at(sh, QDate(2029, 1, 1), QTime(10, 0)) << u"今日闭馆"_s;
    // 2 January belongs to a range that begins in December, so the start's month and day are later
    // than the end's. A plain "start <= day <= end" test would miss it.
    QTest::newRow("range across the year") << u"Mo-Su 09:00-17:00; Dec 31-Jan 2 off"_s << u""_s
                                           << at(sh, QDate(2027, 1, 2), QTime(10, 0)) << u"今日闭馆"_s;
    QTest::newRow("months with other hours") << u"Mo-Su 09:00-17:00; Jul-Aug Mo-Su 09:00-21:00"_s << u""_s
                                             << at(sh, QDate(2027, 7, 20), QTime(18, 0)) << u"开放中 · 21:00 闭馆"_s;

    // The library's own zone decides, not the reader's.
    const QDateTime utc(monday, QTime(0, 30), Qt::UTC); // 09:30 in Tokyo, 08:30 in Shanghai
    QTest::newRow("tokyo") << u"Mo-Fr 09:00-17:00"_s << u"Asia/Tokyo"_s << utc << u"开放中 · 17:00 闭馆"_s;
    QTest::newRow("same instant in shanghai") << u"Mo-Fr 09:00-17:00"_s << u""_s << utc << u"已闭馆 · 9:00 开馆"_s;

    // Summer time outside China: 2027-03-28 and 2027-10-31 are the EU change days.
    QTest::newRow("berlin first summer day") << u"Mo-Su 09:00-18:00"_s << u"Europe/Berlin"_s
                                             << QDateTime(QDate(2027, 3, 28), QTime(7, 30), Qt::UTC)
                                             << u"开放中 · 18:00 闭馆"_s;
    QTest::newRow("berlin first winter day") << u"Mo-Su 09:00-18:00"_s << u"Europe/Berlin"_s
                                             << QDateTime(QDate(2027, 10, 31), QTime(7, 30), Qt::UTC)
                                             << u"已闭馆 · 9:00 开馆"_s;
}

void TestPlaces::openingState()
{
    QFETCH(QString, hours);
    QFETCH(QString, zone);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    OpeningHours::Fault fault;
    const auto parsed = OpeningHours::parse(hours, &fault);
    // On failure the macro returns from the slot, so the dereference of parsed below is reached
    // only with a value; fault.message tells why a row was refused.
    QVERIFY2(parsed, qPrintable(fault.message));
    QCOMPARE(openingStateText(*parsed, now, libraryZone(zone)), expected);
}

void TestPlaces::changeInstantsFollowTheZone()
{
    // Opening on the morning after the spring change is 09:00 summer time, 07:00 UTC.
    const auto hours = OpeningHours::parse(u"Mo-Su 09:00-18:00"_s);
    QVERIFY(hours);
    const QTimeZone berlin("Europe/Berlin");
    // 19:00 UTC is still 20:00 winter time in Berlin, two hours after closing. Carrying that day's
    // offset over to the next morning would give 08:00 UTC, an hour late.
    const auto state = hours->stateAt(QDateTime(QDate(2027, 3, 27), QTime(19, 0), Qt::UTC), berlin);
    QVERIFY(!state.open);
    QCOMPARE(state.changesAt.toUTC(), QDateTime(QDate(2027, 3, 28), QTime(7, 0), Qt::UTC));
    // 10:00 UTC is now 12:00 in Berlin, and closing at 18:00 summer time is 16:00 UTC.
    const auto open = hours->stateAt(QDateTime(QDate(2027, 3, 28), QTime(10, 0), Qt::UTC), berlin);
    QVERIFY(open.open);
    QCOMPARE(open.changesAt.toUTC(), QDateTime(QDate(2027, 3, 28), QTime(16, 0), Qt::UTC));
}

void TestPlaces::refusedHours_data()
{
    QTest::addColumn<QString>("hours");
    // Positions count characters from 1. In "Mo-Fr 09:00-21:00; PH off" the first rule takes 17,
    // the semicolon is 18 and the space 19, so PH stands at 20.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("says");

    QTest::newRow("public holidays") << u"PH off"_s << 1 << u"unsupported word"_s;
    QTest::newRow("second rule") << u"Mo-Fr 09:00-21:00; PH off"_s << 20 << u"unsupported word"_s;
    // When the text ends too early the position is one past its end: "Mo-Fr 09:00" has 11
    // characters, and the fault is at 12. "Mo-Fr" alone gives 6 in the same way.
    QTest::newRow("no closing time") << u"Mo-Fr 09:00"_s << 12 << u"closing time"_s;
    QTest::newRow("hour 25") << u"Mo-Fr 25:00-26:00"_s << 7 << u"no such time"_s;
    QTest::newRow("february 30") << u"Feb 30 off"_s << 5 << u"no such day"_s;
    QTest::newRow("comment") << u"Mo-Fr 09:00-21:00 \"by appointment\""_s << 19 << u"expected ';'"_s;
    QTest::newRow("sunrise") << u"sunrise-sunset"_s << 1 << u"unsupported word"_s;
    QTest::newRow("nth weekday") << u"Mo[1] 10:00-12:00"_s << 3 << u"nth weekdays"_s;
    QTest::newRow("open end") << u"Mo-Fr 09:00-21:00+"_s << 18 << u"open ends"_s;
    QTest::newRow("weekday only") << u"Mo-Fr"_s << 6 << u"expected times"_s;
    // A backwards range is reported after it has been read: "Feb 18-16" takes 9 characters, so the
    // position is 10. Weekdays, by contrast, may wrap, as in "Sa-Mo".
    QTest::newRow("backwards days") << u"Feb 18-16 off"_s << 10 << u"backwards"_s;
    QTest::newRow("fallback rule") << u"Mo-Fr 09:00-17:00 || off"_s << 19 << u"expected ';'"_s;
}

void TestPlaces::refusedHours()
{
    QFETCH(QString, hours);
    QFETCH(int, position);
    QFETCH(QString, says);
    OpeningHours::Fault fault;
    QVERIFY(!OpeningHours::parse(hours, &fault));
    QCOMPARE(fault.position, position);
    // Only a part of the message is compared, so its wording can change around the phrase; the
    // position must match exactly.
    QVERIFY2(fault.message.contains(says), qPrintable(fault.message));
}

void TestPlaces::daySpans_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QDate>("day");
    // Spans are minutes since midnight of the day: 09:00 is 9 * 60 = 540, and 17:30 is 1050.
    QTest::addColumn<QList<int>>("spans"); // from, to, from, to ...

    const QDate monday(2027, 1, 4);
    QTest::newRow("two spans") << u"Mo-Fr 09:00-12:00,14:00-17:30"_s << monday << QList<int>{540, 720, 840, 1050};
    // Sunday matches both rules, and the later one replaces the earlier instead of adding to it:
    // 600 to 1020 (10:00 to 17:00), with nothing left of 09:00 to 21:00.
    QTest::newRow("later rule wins") << u"Mo-Su 09:00-21:00; Sa,Su 10:00-17:00"_s << monday.addDays(6)
                                     << QList<int>{600, 1020};
    QTest::newRow("wrapping weekdays") << u"Sa-Mo 10:00-16:00"_s << monday << QList<int>{600, 960};
    QTest::newRow("wrapping weekdays skip") << u"Sa-Mo 10:00-16:00"_s << monday.addDays(1) << QList<int>{};
    // An end past midnight keeps counting from the starting day: 02:00 is 1440 + 120 = 1560, so an
    // end is always greater than its start here.
    QTest::newRow("past midnight") << u"Fr 22:00-02:00"_s << monday.addDays(4) << QList<int>{1320, 1560};
    QTest::newRow("date and weekday together") << u"Mo-Su 09:00-17:00; Jan Mo 12:00-13:00"_s << monday
                                               << QList<int>{720, 780};
    // "closed" works like "off", and stray spaces as well as an empty rule after the last
    // semicolon are accepted.
    QTest::newRow("spaces and closed") << u"  Mo-Fr  09:00-17:00 ;Mo closed ; "_s << monday << QList<int>{};
}

void TestPlaces::daySpans()
{
    QFETCH(QString, hours);
    QFETCH(QDate, day);
    QFETCH(QList<int>, spans);
    OpeningHours::Fault fault;
    const auto parsed = OpeningHours::parse(hours, &fault);
    QVERIFY2(parsed, qPrintable(fault.message));
    QList<int> flat;
    // The spans are flattened into from, to pairs, because a plain list of int can be a test
    // column and be compared and printed directly.
    for (const auto &s : parsed->daySpans(day))
        flat << s.from << s.to;
    QCOMPARE(flat, spans);
}

void TestPlaces::todayHours()
{
    const auto hours = OpeningHours::parse(u"Tu-Su 09:00-12:00,14:00-17:30; Mo off"_s);
    QVERIFY(hours);
    const QTimeZone zone = libraryZone(QString());
    QCOMPARE(todayHoursText(*hours, QDateTime(QDate(2027, 1, 5), QTime(8, 0), zone), zone),
             u"今日 9:00–12:00、14:00–17:30"_s);
    QCOMPARE(todayHoursText(*hours, QDateTime(QDate(2027, 1, 4), QTime(8, 0), zone), zone), u"今日闭馆"_s);
    // A blank text is refused, not read as "closed" or "always open". The fault argument may be
    // left out.
    QVERIFY(!OpeningHours::parse(u"  "_s));
}

void TestPlaces::distance_data()
{
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("km");
    // Both km and tolerance are kilometres; distanceMetres() is divided by 1000 before the
    // comparison.
    QTest::addColumn<double>("tolerance");

    QTest::newRow("same point") << 22.54 << 114.05 << 22.54 << 114.05 << 0.0 << 1e-9;
    QTest::newRow("a degree of meridian") << 10.0 << 20.0 << 11.0 << 20.0 << 111.19508 << 1e-3;
    // The two longitudes differ by 359 as numbers but by 1 degree on the globe, across the 180th
    // meridian.
    QTest::newRow("a degree of equator") << 0.0 << 179.5 << 0.0 << -179.5 << 111.19508 << 1e-3;
    // Half the circumference, pi times a radius of 6371.0088 km. The tolerance of 10 m is tight
    // enough to tell this from a radius of 6371 km, which comes out about 28 m shorter.
    QTest::newRow("antipodes") << 0.0 << 0.0 << 0.0 << 180.0 << 20015.115 << 1e-2;
    QTest::newRow("beijing to shanghai") << 39.9042 << 116.4074 << 31.2304 << 121.4737 << 1067.0 << 5.0;
}

void TestPlaces::distance()
{
    QFETCH(double, lat1);
    QFETCH(double, lon1);
    QFETCH(double, lat2);
    QFETCH(double, lon2);
    QFETCH(double, km);
    QFETCH(double, tolerance);
    const double d = distanceMetres({lat1, lon1}, {lat2, lon2}) / 1000.0;
    QVERIFY2(std::abs(d - km) <= tolerance, qPrintable(QString::number(d, 'f', 6)));
}

void TestPlaces::distanceText_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("text");
    // Metres are rounded to tens, which would make 3 into 0, so 10 is the least that is shown.
    QTest::newRow("next door") << 3.0 << u"10 米"_s;
    QTest::newRow("metres") << 846.0 << u"850 米"_s;
    // The unit is chosen after rounding: 996 becomes 1000, which must read as 1.0 kilometre and
    // not as 1000 metres. Likewise 9960 rounds to 10.0 and so loses its decimal.
    QTest::newRow("rounds up to a kilometre") << 996.0 << u"1.0 公里"_s;
    QTest::newRow("one decimal") << 1234.0 << u"1.2 公里"_s;
    QTest::newRow("ten rounds whole") << 9960.0 << u"10 公里"_s;
    QTest::newRow("whole kilometres") << 35400.0 << u"35 公里"_s;
}

void TestPlaces::distanceText()
{
    QFETCH(double, metres);
    QFETCH(QString, text);
    QCOMPARE(formatDistance(metres), text);
}

void TestPlaces::gcj02KnownPairs_data()
{
    QTest::addColumn<double>("wgsLat");
    QTest::addColumn<double>("wgsLon");
    QTest::addColumn<double>("gcjLat");
    QTest::addColumn<double>("gcjLon");
    // Published reference pairs of the transformation (to 0.1 m: published tables round
    // differently); outside China nothing moves.
    QTest::newRow("beijing") << 39.915 << 116.404 << 39.91640428150164 << 116.41024449916938;
    QTest::newRow("north of beijing") << 40.0 << 116.0 << 40.001213650174 << 116.006141221789;
    QTest::newRow("tokyo") << 35.6812 << 139.7671 << 35.6812 << 139.7671;
}

void TestPlaces::gcj02KnownPairs()
{
    QFETCH(double, wgsLat);
    QFETCH(double, wgsLon);
    QFETCH(double, gcjLat);
    QFETCH(double, gcjLon);
    const GeoPoint gcj = wgs84ToGcj02({wgsLat, wgsLon});
    // A millionth of a degree of latitude is about 0.11 m on the ground.
    QVERIFY2(std::abs(gcj.lat - gcjLat) < 1e-6 && std::abs(gcj.lon - gcjLon) < 1e-6,
             qPrintable(QString::number(gcj.lat, 'g', 17) + u',' + QString::number(gcj.lon, 'g', 17)));
    // The inverse starts from the table's value, not from gcj, so an error in the forward
    // direction can't cancel out here.
    const GeoPoint back = gcj02ToWgs84({gcjLat, gcjLon});
    // Under a centimetre from where it started.
    QVERIFY(distanceMetres(back, {wgsLat, wgsLon}) < 0.01);
}

void TestPlaces::gcj02RoundTrip()
{
    // Across the country the offset is hundreds of metres, and the inverse removes it.
    for (double lat = 18.5; lat < 53; lat += 3.7) {
        for (double lon = 75.3; lon < 134; lon += 4.9) {
            const GeoPoint wgs{lat, lon};
            const GeoPoint gcj = wgs84ToGcj02(wgs);
            // Without this check a pair of functions that both return their input unchanged would
            // pass the round trip below.
            QVERIFY(distanceMetres(wgs, gcj) > 50);
            QVERIFY2(distanceMetres(gcj02ToWgs84(gcj), wgs) < 0.01, qPrintable(QString::number(lat) + u',' + QString::number(lon)));
        }
    }
}

// A QCoreApplication is enough, as no window is shown. The moc include after it is needed because
// the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPlaces)
#include "tst_places.moc"

/*
 * Checks the rules behind the detail sheet directly in C++, with no QML and no server: how
 * libraries are filtered and ordered, how copies are sorted, folded and grouped, and which texts
 * and states result. Small builders make libraries, copies and results, which go either straight
 * into free functions or through a model's setters, after which its getters are read. Many tests
 * are table-driven, with the rows in the _data function of the same name. Time, place, locale and
 * the URL opener are passed in or set by the test, so results do not depend on the machine. The
 * clipboard is the application's own and is shared by several tests, so each writes to it before
 * reading.
 */
#include "detail/detail_content_model.h"
#include "detail/detail_sheet_model.h"
#include "detail/detail_texts.h"
#include "detail/holdings.h"
#include "detail/holdings_card_model.h"
#include "detail/library_filter.h"
#include "detail/district_picker_model.h"
#include "detail/library_place_model.h"
#include "detail/library_selector_model.h"
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

Library lib(const QString &code, const QString &name)
{
    return Library{code, name};
}

// Province and city are fixed, so tests vary only the district, position and hours. Empty hours
// leave openingHours unset instead of storing an empty text.
Library placedLib(const QString &code, const QString &name, const QString &district,
                  std::optional<LibraryLocation> location = std::nullopt, const QString &hours = {})
{
    Library l{code, name};
    l.region = LibraryRegion{u"广东省"_s, u"深圳"_s, district, std::nullopt};
    l.location = location;
    if (!hours.isEmpty())
        l.openingHours = hours;
    return l;
}

// Reduces a list to its codes, so that a failed comparison shows the order at a glance.
QStringList codes(const QList<Library> &libraries)
{
    QStringList out;
    for (const Library &library : libraries)
        out.append(library.code);
    return out;
}

// Tests for null and not for empty, so a row can tell a field the server left out from one it sent
// empty: QString() leaves callno unset, while u""_s stores an empty text. An empty retudate is
// likewise stored as present.
Holding copy(std::optional<bool> available, const QString &callno = {}, const QString &location = {},
             std::optional<QString> retudate = std::nullopt)
{
    Holding h;
    h.available = available;
    if (!callno.isNull())
        h.callno = callno;
    if (!location.isNull())
        h.location = location;
    h.retudate = retudate;
    return h;
}

// The code and name are fixed, and the name says it came from the server. A test that expects
// another name thereby proves that the card did not use this one.
LibraryResult result(const QString &status, std::optional<bool> available = std::nullopt,
                     std::optional<QString> error = std::nullopt)
{
    LibraryResult r;
    r.code = u"L1"_s;
    r.name = u"服务器给的馆名"_s;
    r.status = status;
    r.available = available;
    r.error = error;
    return r;
}

// Spells out the three states, so a copy without availability cannot pass for one that is out.
QStringList availability(const QList<Holding> &holdings)
{
    QStringList out;
    for (const Holding &h : holdings)
        out.append(h.available ? (*h.available ? u"true"_s : u"false"_s) : u"absent"_s);
    return out;
}

} // namespace

// Qt Test calls each private slot as a test, and runs a slot that has a _data partner once per row
// of that table. A slot added here without its partner runs once with no data.
class DetailLogicTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterLibraries_data();
    void filterLibraries();
    void pinyinReadingsComeFromTheTable();
    void filterUsesLocaleCaseRules();
    void selectorRows();
    void selectorGoesByPlace();
    void districtsOfTheCatalogue();
    void chosenLibraryPlace();
    void copiesByBranch();

    void bigStatus_data();
    void bigStatus();
    void sortedHoldingsIsStableByAvailability();
    void visibleHoldingsAndFold_data();
    void visibleHoldingsAndFold();
    void copyRowTexts_data();
    void copyRowTexts();
    void cardTexts();
    void cardGroupsByBranch_data();
    void cardGroupsByBranch();

    void summary_data();
    void summary();
    void copyLibraryInfoPutsSummaryOnClipboard_data();
    void copyLibraryInfoPutsSummaryOnClipboard();
    void copyTextRefusesEmpty();
    void datesAreChineseInEveryLocale_data();
    void datesAreChineseInEveryLocale();
    void copyIsbnFeedback();

    void detailTexts();
    void columns_data();
    void columns();
    void holdingsState_data();
    void holdingsState();
    void nothingText_data();
    void nothingText();
    void favoriteOfShownBook_data();
    void favoriteOfShownBook();
};

// The expected order follows three keys in turn: favourites first, then rank in the recents, then
// the name by code point. Libraries equal in all three keep the order in which they were passed.
void DetailLogicTest::filterLibraries_data()
{
    QTest::addColumn<QList<Library>>("libraries");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("favorites");
    QTest::addColumn<QStringList>("recents");
    QTest::addColumn<QStringList>("expected");

    // By first character the names run 上 (U+4E0A), 宁 (U+5B81), 杭 (U+676D), 浙 (U+6D59). That gives
    // c4, c2, c1, c3, the order seen wherever neither favourites nor recents apply.
    const QList<Library> cities{lib(u"c1"_s, u"杭州图书馆"_s), lib(u"c2"_s, u"宁波图书馆"_s),
                                lib(u"c3"_s, u"浙江图书馆"_s), lib(u"c4"_s, u"上海图书馆"_s)};

    QTest::addRow("empty list, empty query")
        << QList<Library>{} << QString() << QStringList{} << QStringList{} << QStringList{};
    // Whitespace is trimmed before matching, so a query of blanks counts as no query and filters
    // nothing out.
    QTest::addRow("spaces and newlines list everything")
        << cities << u"  \n\t "_s << QStringList{} << QStringList{} << QStringList{u"c4"_s, u"c2"_s, u"c1"_s, u"c3"_s};
    QTest::addRow("trimmed substring of the name") << cities << u" 图书馆\n"_s << QStringList{} << QStringList{}
                                                   << QStringList{u"c4"_s, u"c2"_s, u"c1"_s, u"c3"_s};
    QTest::addRow("only names match, in server order before sorting")
        << cities << u"浙江"_s << QStringList{} << QStringList{} << QStringList{u"c3"_s};
    // c2 is the code of a library in the list, yet the result is empty: codes are not searched,
    // and the digit keeps the query from being read as pinyin.
    QTest::addRow("a code matches nothing") << cities << u"c2"_s << QStringList{} << QStringList{} << QStringList{};
    QTest::addRow("lower-case query finds upper-case name")
        << QList<Library>{lib(u"x"_s, u"NLC 国家图书馆"_s), lib(u"y"_s, u"Shanghai Library"_s)} << u"nlc"_s
        << QStringList{} << QStringList{} << QStringList{u"x"_s};
    // c4 is starred but was never chosen, and c1 was chosen but is not starred. c4 still leads, so
    // the star outweighs recency.
    QTest::addRow("favourite never chosen before a recent")
        << cities << QString() << QStringList{u"c4"_s} << QStringList{u"c1"_s}
        << QStringList{u"c4"_s, u"c1"_s, u"c2"_s, u"c3"_s};
    QTest::addRow("recents by rank, the rest by code point")
        << cities << QString() << QStringList{} << QStringList{u"c2"_s, u"c1"_s}
        << QStringList{u"c2"_s, u"c1"_s, u"c4"_s, u"c3"_s};
    // Both c1 and c3 are starred. c3 has rank 0 in the recents and c1 has none, so c3 goes first;
    // c2 follows as the recent without a star, and c4 comes last.
    QTest::addRow("favourites ordered by recency among themselves")
        << cities << QString() << QStringList{u"c1"_s, u"c3"_s} << QStringList{u"c3"_s, u"c2"_s}
        << QStringList{u"c3"_s, u"c1"_s, u"c2"_s, u"c4"_s};
    // c3 stands at positions 0 and 2, and c1 at 1. Counting the first occurrence puts c3 ahead of
    // c1; counting the last would turn them round.
    QTest::addRow("first occurrence of a repeated recent code")
        << cities << QString() << QStringList{} << QStringList{u"c3"_s, u"c1"_s, u"c3"_s}
        << QStringList{u"c3"_s, u"c1"_s, u"c4"_s, u"c2"_s};
    QTest::addRow("identical names keep server order")
        << QList<Library>{lib(u"b"_s, u"同名馆"_s), lib(u"a"_s, u"同名馆"_s), lib(u"c"_s, u"同名馆"_s)} << QString()
        << QStringList{} << QStringList{} << QStringList{u"b"_s, u"a"_s, u"c"_s};
    QTest::addRow("canonically equal names keep server order")
        << QList<Library>{lib(u"decomposed"_s, u"Bibliothe\u0300que"_s), lib(u"composed"_s, u"Biblioth\u00e8que"_s)}
        << QString() << QStringList{} << QStringList{} << QStringList{u"decomposed"_s, u"composed"_s};
    // Comparing UTF-16 units would go wrong here: U+2000B is stored as a surrogate pair starting
    // with D840, which is below FF21. By code point the order is 4E00, FF21, 2000B, so the astral
    // name comes last.
    QTest::addRow("characters above U+FFFF order by code point")
        << QList<Library>{lib(u"astral"_s, u"\U0002000B馆"_s), lib(u"fullwidth"_s, u"\uFF21馆"_s),
                          lib(u"cjk"_s, u"\u4E00馆"_s)}
        << QString() << QStringList{} << QStringList{} << QStringList{u"cjk"_s, u"fullwidth"_s, u"astral"_s};
    // Two names begin with 深圳, so a pinyin query for that city must find both. Their third
    // characters decide the order: 图 (U+56FE) comes before 少 (U+5C11), hence sz before sc.
    const QList<Library> pearl{lib(u"sz"_s, u"深圳图书馆"_s), lib(u"gz"_s, u"广州图书馆"_s),
                               lib(u"sc"_s, u"深圳少年儿童图书馆"_s), lib(u"zh"_s, u"珠海市图书馆"_s)};
    QTest::addRow("pinyin initials") << pearl << u"sz"_s << QStringList{} << QStringList{}
                                     << QStringList{u"sz"_s, u"sc"_s};
    QTest::addRow("whole pinyin") << pearl << u"shenzhen"_s << QStringList{} << QStringList{}
                                  << QStringList{u"sz"_s, u"sc"_s};
    QTest::addRow("pinyin with capitals and a space")
        << pearl << u" Shen Zhen "_s << QStringList{} << QStringList{} << QStringList{u"sz"_s, u"sc"_s};
    // Read as shen for 深, z for 圳 and t as the start of tu for 图. The name sc goes on with 少
    // (shao) after 圳, so the t rules it out.
    QTest::addRow("whole and initials mixed, the last syllable cut short")
        << pearl << u"shenzt"_s << QStringList{} << QStringList{} << QStringList{u"sz"_s};
    QTest::addRow("pinyin from the middle of the name")
        << pearl << u"shaonian"_s << QStringList{} << QStringList{} << QStringList{u"sc"_s};
    // 深圳 and 广州 both occur in the list but never side by side in one name. A match has to run over
    // adjacent characters.
    QTest::addRow("syllables must be neighbours")
        << pearl << u"szgz"_s << QStringList{} << QStringList{} << QStringList{};
    QTest::addRow("a second reading counts") // 长 reads chang and zhang
        << QList<Library>{lib(u"cs"_s, u"长沙图书馆"_s)} << u"zhangsha"_s << QStringList{} << QStringList{}
        << QStringList{u"cs"_s};
    QTest::addRow("letters that spell no syllables")
        << pearl << u"qqq"_s << QStringList{} << QStringList{} << QStringList{};
    QTest::addRow("an apostrophe separates syllables")
        << pearl << u"zhu'hai"_s << QStringList{} << QStringList{} << QStringList{u"zh"_s};
    // The exclamation mark makes the query plain text, and no name contains "sz!". The row with
    // "sz" alone finds two libraries.
    QTest::addRow("other signs make it no pinyin query")
        << pearl << u"sz!"_s << QStringList{} << QStringList{} << QStringList{};
    // s4 has no region at all. It must not turn up in a search by district or city, and must not
    // disturb one either.
    const QList<Library> shenzhen{placedLib(u"s1"_s, u"深圳图书馆"_s, u"福田区"_s),
                                  placedLib(u"s2"_s, u"南山图书馆"_s, u"南山区"_s),
                                  placedLib(u"s3"_s, u"少年儿童图书馆"_s, u"福田区"_s), lib(u"s4"_s, u"某馆"_s)};
    QTest::addRow("a district's name finds its libraries")
        << shenzhen << u"福田"_s << QStringList{} << QStringList{} << QStringList{u"s3"_s, u"s1"_s};
    // The name 南山图书馆 covers nanshan but has no syllable qu after it. The match therefore comes
    // from the district 南山区.
    QTest::addRow("a district typed as pinyin") << shenzhen << u"nanshanqu"_s << QStringList{} << QStringList{}
                                                << QStringList{u"s2"_s};
    QTest::addRow("a city finds its libraries") << shenzhen << u"深圳"_s << QStringList{} << QStringList{}
                                                << QStringList{u"s2"_s, u"s3"_s, u"s1"_s};
    QTest::addRow("starred library jumps to the top of a search")
        << cities << u"图书馆"_s << QStringList{u"c3"_s} << QStringList{u"c1"_s}
        << QStringList{u"c3"_s, u"c1"_s, u"c4"_s, u"c2"_s};
}

// The leading :: is needed: inside this method the plain name would find the test slot itself.
// Favourites become a set because their order has no meaning, while the recents stay a list
// because position is rank.
void DetailLogicTest::filterLibraries()
{
    QFETCH(QList<Library>, libraries);
    QFETCH(QString, query);
    QFETCH(QStringList, favorites);
    QFETCH(QStringList, recents);
    QFETCH(QStringList, expected);
    const QSet<QString> favoriteSet(favorites.begin(), favorites.end());
    QCOMPARE(codes(::filterLibraries(libraries, query, favoriteSet, recents, QLocale::c())), expected);
}

void DetailLogicTest::pinyinReadingsComeFromTheTable()
{
    // The table is the server's: the same generator over the same Unihan readings.
    QCOMPARE(pinyinReadings(U'深'), QStringList{u"shen"_s});
    // ü is written as v, the letter typed for it on a plain keyboard. constFirst() needs a
    // non-empty list, so a missing entry for this character would trip there and not in the
    // comparison.
    QCOMPARE(pinyinReadings(U'绿').constFirst(), u"lv"_s);
    QVERIFY(pinyinReadings(U'长').contains(u"zhang"_s));
    // Characters that are not Han, such as a Latin letter or a full stop, give an empty list and
    // not an error.
    QCOMPARE(pinyinReadings(U'a'), QStringList());
    QCOMPARE(pinyinReadings(U'。'), QStringList());
}

// Under the default rules İ becomes i followed by a combining dot, so a search for "izmir" would
// miss the name. The locale therefore has to reach the lower-casing of the name. The second check
// uses a word without that letter and shows that an upper-case query is folded too.
void DetailLogicTest::filterUsesLocaleCaseRules()
{
    // Turkish lower-cases dotted capital İ to a plain i.
    const QList<Library> libraries{lib(u"izmir"_s, u"İZMİR HALK KÜTÜPHANESİ"_s)};
    QCOMPARE(codes(::filterLibraries(libraries, u"izmir"_s, {}, {}, QLocale(QLocale::Turkish, QLocale::Turkey))),
             QStringList{u"izmir"_s});
    QCOMPARE(codes(::filterLibraries(libraries, u"HALK"_s, {}, {}, QLocale::c())), QStringList{u"izmir"_s});
}

// Follows one selector through its setters and reads the rows after each step. filtered() has to
// reflect the last setter at once, without a trip through the event loop.
void DetailLogicTest::selectorRows()
{
    LibrarySelectorModel selector;
    QSignalSpy filteredChanged(&selector, &LibrarySelectorModel::filteredChanged);
    QVERIFY(selector.isEmpty());

    selector.setLibraries(
        {QVariant::fromValue(lib(u"c1"_s, u"杭州图书馆"_s)), QVariant::fromValue(lib(u"c2"_s, u"宁波图书馆"_s))});
    selector.setSelectedCode(u"c2"_s);
    // The star moves 杭州 to row 0, although 宁 sorts before 杭. That is why c1 is read from row 0 and
    // the selected c2 from row 1.
    selector.setFavoriteCodes({u"c1"_s});
    const QVariantMap first = selector.filtered().at(0).toMap();
    const QVariantMap second = selector.filtered().at(1).toMap();
    QCOMPARE(first.value(u"code"_s).toString(), u"c1"_s);
    QCOMPARE(first.value(u"favorite"_s).toBool(), true);
    QCOMPARE(first.value(u"starTooltip"_s).toString(), u"取消常用"_s);
    QCOMPARE(first.value(u"current"_s).toBool(), false);
    QCOMPARE(first.value(u"library"_s).value<Library>(), lib(u"c1"_s, u"杭州图书馆"_s));
    QCOMPARE(second.value(u"current"_s).toBool(), true);
    QCOMPARE(second.value(u"starTooltip"_s).toString(), u"设为常用"_s);
    QCOMPARE(first.value(u"accessibleName"_s).toString(), u"杭州图书馆"_s);
    QCOMPARE(second.value(u"accessibleName"_s).toString(), second.value(u"name"_s).toString() + u"，当前"_s);

    // The clear button goes by the raw text and the filter by the trimmed text. Three blanks
    // therefore show the button and still list both libraries.
    selector.setQuery(u"   "_s);
    QVERIFY(selector.showClear());
    QCOMPARE(selector.filtered().size(), 2);
    selector.setQuery(u"上海"_s);
    QVERIFY(selector.isEmpty());

    // A selected code that names no library marks no row.
    selector.setQuery({});
    selector.setSelectedCode(u"gone"_s);
    for (const QVariant &row : selector.filtered())
        QVERIFY(!row.toMap().value(u"current"_s).toBool());
    // A lower bound, so the model may signal more often than once per setter without failing the
    // test.
    QVERIFY(filteredChanged.count() >= 4);
}

// Without a place the order is favourites, then names. A position orders the rest by distance, and
// a place with just a district moves that district's libraries up. Favourites stay on top in each
// case.
void DetailLogicTest::selectorGoesByPlace()
{
    using lendwise::places::ReaderPlace;
    LibrarySelectorModel selector;
    // 2027-01-05 is a Tuesday.
    selector.setNow(QDateTime(QDate(2027, 1, 5), QTime(20, 0), QTimeZone("Asia/Shanghai")));
    selector.setLibraries({QVariant::fromValue(placedLib(u"far"_s, u"东莞图书馆"_s, u"南城街道"_s,
                                                         LibraryLocation{23.0207, 113.7517})),
                           QVariant::fromValue(placedLib(u"ns"_s, u"南山图书馆"_s, u"南山区"_s,
                                                         LibraryLocation{22.5300, 113.9269}, u"Mo-Su 09:00-21:00"_s)),
                           QVariant::fromValue(placedLib(u"sz"_s, u"深圳图书馆"_s, u"福田区"_s,
                                                         LibraryLocation{22.5476, 114.0537}, u"Tu-Su 09:00-20:00"_s)),
                           QVariant::fromValue(lib(u"none"_s, u"阿图书馆"_s))});
    selector.setFavoriteCodes({u"far"_s});
    const auto order = [&] {
        QStringList out;
        for (const QVariant &row : selector.filtered())
            out.append(row.toMap().value(u"code"_s).toString());
        return out;
    };
    // No place: favourites, then by name in code-point order.
    QCOMPARE(order(), (QStringList{u"far"_s, u"ns"_s, u"sz"_s, u"none"_s}));

    // far is the most distant library and still leads because it is starred. Among the others sz
    // is nearer than ns, and none, which has no position, goes last with an empty distance text.
    ReaderPlace here;
    here.position = lendwise::places::GeoPoint{22.5431, 114.0579};
    selector.setReaderPlace(QVariant::fromValue(here));
    QCOMPARE(order(), (QStringList{u"far"_s, u"sz"_s, u"ns"_s, u"none"_s}));
    const QVariantMap sz = selector.filtered().at(1).toMap();
    // From (22.5431, 114.0579) to sz is about 500 m north and 430 m west, roughly 660 m in a
    // straight line. ns is about 13.5 km away, shown as whole kilometres: 14.
    QCOMPARE(sz.value(u"distanceText"_s).toString(), u"660 米"_s);
    QCOMPARE(sz.value(u"openingText"_s).toString(), u"已闭馆 · 明天 9:00 开馆"_s);
    QCOMPARE(sz.value(u"district"_s).toString(), u"福田区"_s);
    QCOMPARE(sz.value(u"accessibleName"_s).toString(), u"深圳图书馆，660 米，已闭馆 · 明天 9:00 开馆"_s);
    const QVariantMap ns = selector.filtered().at(2).toMap();
    QCOMPARE(ns.value(u"distanceText"_s).toString(), u"14 公里"_s);
    QCOMPARE(ns.value(u"openingText"_s).toString(), u"开放中 · 21:00 闭馆"_s);
    QCOMPARE(selector.filtered().at(3).toMap().value(u"distanceText"_s).toString(), QString());

    // Only a district: that district first.
    ReaderPlace district;
    // This place has no position, so distances no longer apply. ns now comes before sz, the
    // reverse of the order just checked, which shows that the earlier position was replaced and
    // not merged.
    district.city = u"深圳"_s;
    district.district = u"南山区"_s;
    selector.setReaderPlace(QVariant::fromValue(district));
    QCOMPARE(order(), (QStringList{u"far"_s, u"ns"_s, u"sz"_s, u"none"_s}));
    // The filter keeps the place's order.
    selector.setQuery(u"图书馆"_s);
    QCOMPARE(order(), (QStringList{u"far"_s, u"ns"_s, u"sz"_s, u"none"_s}));
    // 福田 is not part of the name 深圳图书馆, so sz is found through its district.
    selector.setQuery(u"福田"_s);
    QCOMPARE(order(), QStringList{u"sz"_s});
}

// Counts libraries per district, sorted by city and then by district in code-point order: 东莞
// before 深圳, and 南山区 before 福田区. A library without a district, here d, adds no entry.
void DetailLogicTest::districtsOfTheCatalogue()
{
    // This library has no region, just the flat city and district fields. It must still be counted
    // under them.
    Library flat{u"old"_s, u"旧式馆"_s};
    flat.city = u"东莞"_s;
    flat.district = u"南城街道"_s;
    const QList<Library> libraries{placedLib(u"a"_s, u"深圳图书馆"_s, u"福田区"_s),
                                   placedLib(u"b"_s, u"少儿馆"_s, u"福田区"_s),
                                   placedLib(u"c"_s, u"南山馆"_s, u"南山区"_s), flat, lib(u"d"_s, u"无区馆"_s)};
    const auto labels = [](const QList<DistrictPickerModel::District> &list) {
        QStringList out;
        for (const auto &d : list)
            out.append(d.city + u'/' + d.district + u'/' + QString::number(d.libraries));
        return out;
    };
    QCOMPARE(labels(DistrictPickerModel::districts(libraries, {})),
             (QStringList{u"东莞/南城街道/1"_s, u"深圳/南山区/1"_s, u"深圳/福田区/2"_s}));
    QCOMPARE(labels(DistrictPickerModel::districts(libraries, u"futian"_s)), QStringList{u"深圳/福田区/2"_s});
    // A province matches as well, but 东莞 is missing from the answer because the flat library
    // carries no province.
    QCOMPARE(labels(DistrictPickerModel::districts(libraries, u"广东"_s)),
             (QStringList{u"深圳/南山区/1"_s, u"深圳/福田区/2"_s}));
    QCOMPARE(labels(DistrictPickerModel::districts(libraries, u"dg"_s)), QStringList{u"东莞/南城街道/1"_s});

    DistrictPickerModel model;
    model.setLibraries(toVariantList(libraries));
    QCOMPARE(model.filtered().size(), 3);
    QCOMPARE(model.filtered().at(2).toMap().value(u"label"_s).toString(), u"广东省 深圳 福田区"_s);
}

// Takes the chosen library from having an address, hours and a position to having none of them. In
// the second state each action must refuse and report false.
void DetailLogicTest::chosenLibraryPlace()
{
    Library szl = placedLib(u"SZL"_s, u"深圳图书馆"_s, u"福田区"_s, LibraryLocation{22.5476, 114.0537},
                            u"Tu-Su 09:00-21:00; Mo off"_s);
    szl.address = u"福中一路2001号"_s;
    Library bare = lib(u"B"_s, u"无址馆"_s);
    LibraryPlaceModel place;
    QList<QUrl> opened;
    // Replaces the real opener, so no map application starts. The lambda records the URL and
    // reports success, and the length of the list tells how often it was called.
    place.setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    place.setNow(QDateTime(QDate(2027, 1, 5), QTime(10, 0), QTimeZone("Asia/Shanghai")));
    place.setLibraries(toVariantList(QList<Library>{bare, szl}));
    place.setCode(u"SZL"_s);
    QVERIFY(place.shown());
    // The text is composed of city, district and street address: 深圳 + 福田区 + 福中一路2001号. Hours lose
    // their leading zero, so 09:00 is shown as 9:00.
    QCOMPARE(place.addressText(), u"深圳福田区福中一路2001号"_s);
    QCOMPARE(place.hoursText(), u"今日 9:00–21:00"_s);
    QCOMPARE(place.openingText(), u"开放中 · 21:00 闭馆"_s);
    QCOMPARE(place.accessibleName(), u"地址：深圳福田区福中一路2001号，今日 9:00–21:00，开放中 · 21:00 闭馆"_s);
    QVERIFY(place.openMap());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].scheme(), u"geo"_s);
    // Coordinates are written with six decimals, so 22.5476 becomes 22.547600. Checking just the
    // start leaves open what follows the position in the link.
    QVERIFY(opened[0].toString().startsWith(u"geo:22.547600,114.053700"_s));

    // An address that names its district is not given it twice.
    szl.address = u"福田区福中一路2001号"_s;
    // The code is not set again. Replacing the list alone must make the model look up the same
    // code and rebuild its texts.
    place.setLibraries(toVariantList(QList<Library>{szl}));
    QCOMPARE(place.addressText(), u"深圳福田区福中一路2001号"_s);
    QVERIFY(place.copyAddress());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"深圳福田区福中一路2001号"_s);

    place.setCode(u"B"_s);
    QVERIFY(!place.shown());
    QVERIFY(!place.canOpenMap());
    QVERIFY(!place.openMap());
    QVERIFY(!place.copyAddress());
    // Still one entry, so the refused openMap() did not reach the opener at all.
    QCOMPARE(opened.size(), 1);
}

// Grouping takes the branch name and the distance from callbacks, so it can be tested without a
// card or a catalogue. The local copy lambda hides the file-level function of that name within
// this test.
void DetailLogicTest::copiesByBranch()
{
    // Until answers carry a branch, the shelf location stands in for its name here.
    const auto copy = [](const QString &branch, bool available) {
        Holding h;
        h.location = branch;
        h.available = available;
        h.callno = branch + (available ? u"-in"_s : u"-out"_s);
        return h;
    };
    const QList<Holding> holdings{copy(u"福田分馆"_s, false), copy(u"南山分馆"_s, true), copy(u"总馆"_s, false),
                                  copy(u"福田分馆"_s, true), copy(u"罗湖分馆"_s, true)};
    const auto branchOf = [](const Holding &h) { return h.locationText(); };
    const auto names = [](const QList<Holdings::BranchGroup> &groups) {
        QStringList out;
        for (const auto &g : groups)
            out.append(g.branch + u':' + QString::number(g.holdings.size()));
        return out;
    };
    // Branches with a copy to lend first, then by name.
    QCOMPARE(names(Holdings::groupByBranch(holdings, branchOf)),
             (QStringList{u"南山分馆:1"_s, u"福田分馆:2"_s, u"罗湖分馆:1"_s, u"总馆:1"_s}));
    // With places, the nearest branch with a copy first.
    const QHash<QString, double> metres{{u"福田分馆"_s, 800}, {u"南山分馆"_s, 12000}, {u"罗湖分馆"_s, 4000}};
    const auto distanceOf = [&](const QString &branch) -> std::optional<double> {
        return metres.contains(branch) ? std::optional(metres.value(branch)) : std::nullopt;
    };
    const auto near = Holdings::groupByBranch(holdings, branchOf, distanceOf);
    QCOMPARE(names(near), (QStringList{u"福田分馆:2"_s, u"罗湖分馆:1"_s, u"南山分馆:1"_s, u"总馆:1"_s}));
    // Grouping does not sort within a branch: the copy that is out came first in the input and
    // stays first, ahead of the one that can be lent.
    QCOMPARE(near[0].holdings[0].callnoText(), u"福田分馆-out"_s); // copies keep their order
    // An answer naming no branch is one unnamed group.
    QCOMPARE(names(Holdings::groupByBranch(holdings, {})), QStringList{u":5"_s});
}

// Covers word and tone together, because they can differ in step: an error with empty text changes
// its word to 未知 but stays red. Tones are passed as int and cast back on both sides of the
// comparison.
void DetailLogicTest::bigStatus_data()
{
    QTest::addColumn<LibraryResult>("lib");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("tone");

    using Holdings::Tone;
    QTest::addRow("ok and available") << result(u"ok"_s, true) << u"在馆"_s << int(Tone::Green);
    QTest::addRow("ok and out") << result(u"ok"_s, false) << u"不在馆"_s << int(Tone::Orange);
    // Copies without any circulation state are not "not in the library".
    QTest::addRow("ok, availability absent") << result(u"ok"_s) << u"馆藏状态未知"_s << int(Tone::Gray);
    QTest::addRow("nobook") << result(u"nobook"_s) << u"无此书"_s << int(Tone::Gray);
    QTest::addRow("nobook ignores an error")
        << result(u"nobook"_s, std::nullopt, u"x"_s) << u"无此书"_s << int(Tone::Gray);
    QTest::addRow("error with text") << result(u"error"_s, std::nullopt, u"超时"_s) << u"出错"_s << int(Tone::Red);
    QTest::addRow("error with empty text")
        << result(u"error"_s, std::nullopt, QString()) << u"未知"_s << int(Tone::Red);
    // An unrecognised status overrides the availability: the result says available, yet the word
    // is 未知 in red and not 在馆 in green.
    QTest::addRow("status compared case-sensitively") << result(u"OK"_s, true) << u"未知"_s << int(Tone::Red);
}

void DetailLogicTest::bigStatus()
{
    QFETCH(LibraryResult, lib);
    QFETCH(QString, word);
    QFETCH(int, tone);
    QCOMPARE(Holdings::bigStatus(lib), word);
    QCOMPARE(int(Holdings::statusTone(lib)), tone);
}

// The input is A out, B in, C unknown, D in, and the result B, D, A, C: available, then out, then
// unknown, with B and D in their original order.
void DetailLogicTest::sortedHoldingsIsStableByAvailability()
{
    LibraryResult lib = result(u"ok"_s, true);
    // A result on which no holdings were set must sort to an empty list.
    QCOMPARE(Holdings::sortedHoldings(lib).size(), 0);
    lib.holdings
        = QList<Holding>{copy(false, u"A"_s), copy(true, u"B"_s), copy(std::nullopt, u"C"_s), copy(true, u"D"_s)};
    const QList<Holding> sorted = Holdings::sortedHoldings(lib);
    QCOMPARE(availability(sorted), (QStringList{u"true"_s, u"true"_s, u"false"_s, u"absent"_s}));
    QStringList calls;
    for (const Holding &h : sorted)
        calls.append(h.callnoText());
    QCOMPARE(calls, (QStringList{u"B"_s, u"D"_s, u"A"_s, u"C"_s}));
    // Asking for available copies drops the unknown one as well as the one that is out, leaving
    // two of four.
    QCOMPARE(availability(Holdings::visibleHoldings(lib, true)), (QStringList{u"true"_s, u"true"_s}));
}

// The limit is 20 rows: 20 copies are shown in full, 25 are cut to 20. Once unfolded, the control
// stays so that the list can be closed again.
void DetailLogicTest::visibleHoldingsAndFold_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("availableCopies");
    QTest::addColumn<bool>("onlyAvailable");
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("fold");
    QTest::addColumn<QString>("foldText");

    QTest::addRow("20 copies do not fold") << 20 << 0 << false << false << 20 << false << u"显示全部 20 条馆藏"_s;
    QTest::addRow("25 copies folded") << 25 << 3 << false << false << 20 << true << u"显示全部 25 条馆藏"_s;
    QTest::addRow("25 copies unfolded") << 25 << 3 << false << true << 25 << true << u"收起馆藏明细"_s;
    QTest::addRow("filter leaves 3") << 25 << 3 << true << false << 3 << false << u"显示全部 3 条馆藏"_s;
    // The filter works before the fold. Of 30 copies 22 are available, which is still above 20, so
    // 20 rows are shown and the text offers 22, not 30.
    QTest::addRow("filter leaves 22, folded") << 30 << 22 << true << false << 20 << true << u"显示全部 22 条馆藏"_s;
}

void DetailLogicTest::visibleHoldingsAndFold()
{
    QFETCH(int, copies);
    QFETCH(int, availableCopies);
    QFETCH(bool, onlyAvailable);
    QFETCH(bool, showAll);
    QFETCH(int, rows);
    QFETCH(bool, fold);
    QFETCH(QString, foldText);

    LibraryResult lib = result(u"ok"_s, availableCopies > 0);
    // The available copies come last from the server, so the sort has to lift them.
    QList<Holding> holdings;
    // With 25 copies of which 3 are available, indices 22 to 24 get true and the rest false.
    for (int i = 0; i < copies; ++i)
        holdings.append(copy(i >= copies - availableCopies));
    lib.holdings = holdings;
    lib.copiesTotal = copies;
    lib.copiesAvailable = availableCopies;

    HoldingsCardModel card;
    card.setLib(lib);
    card.setOnlyAvailableCopies(onlyAvailable);
    card.setShowAllHoldings(showAll);
    QCOMPARE(card.rows().size(), rows);
    QCOMPARE(card.showFold(), fold);
    QCOMPARE(card.foldText(), foldText);
    // The filter is offered as soon as one copy is available, whatever the number of rows.
    QCOMPARE(card.showFilter(), availableCopies >= 1);
    if (availableCopies > 0)
        QVERIFY(card.rows().first().toMap().value(u"available"_s).toBool());
}

// Headings appear when the copies name at least two branches. With fewer, the copies stay in one
// list, and an empty heading list in a row stands for that.
void DetailLogicTest::cardGroupsByBranch_data()
{
    QTest::addColumn<QList<Holding>>("holdings");
    QTest::addColumn<bool>("readerNearXiling");
    QTest::addColumn<QStringList>("headings"); // empty: shown as one list, as before
    QTest::addColumn<QString>("firstLocation");

    // An empty branch leaves the field unset, which stands for a copy that names no branch.
    const auto at = [](const QString &branch, bool available) {
        Holding h = copy(available, u"K1"_s, u"借阅室"_s);
        if (!branch.isEmpty())
            h.branch = branch;
        return h;
    };
    const QString east = u"东湖分馆"_s;
    const QString west = u"西岭分馆"_s;
    const QList<Holding> two{at(east, false), at(west, true), at(east, true)};
    // 东 (U+4E1C) comes before 西 (U+897F), so without a place east leads. The next row uses the
    // same copies with a reader near west, and the order turns round.
    QTest::addRow("two branches, no place: by name")
        << two << false << QStringList{east, west} << u"借阅室"_s;
    QTest::addRow("two branches, nearest first") << two << true << QStringList{west, east} << u"借阅室"_s;
    // Having a copy to lend outweighs distance: west is nearer, but its one copy is out.
    QTest::addRow("nearest branch without a copy to lend comes after")
        << QList<Holding>{at(west, false), at(east, true)} << true << QStringList{east, west} << u"借阅室"_s;
    // Copies without a branch get a heading of their own. They can be lent but have no distance,
    // so they come after the near branch with a copy and before the branch without one.
    QTest::addRow("copies naming no branch among branches")
        << QList<Holding>{at(QString(), true), at(west, true), at(east, false)} << true
        << QStringList{west, u"未注明分馆"_s, east} << u"借阅室"_s;
    QTest::addRow("one branch and copies naming none")
        << QList<Holding>{at(QString(), true), at(west, true)} << true << QStringList{} << u"借阅室"_s;
    // With a single branch there is no heading to name it, so the branch moves into the location
    // text of the row.
    QTest::addRow("one branch") << QList<Holding>{at(east, true), at(east, false)} << true << QStringList{}
                                << u"东湖分馆 · 借阅室"_s;
    QTest::addRow("no branch named") << QList<Holding>{at(QString(), true), at(QString(), false)} << true
                                     << QStringList{} << u"借阅室"_s;
}

// The two catalogue libraries carry the same names as the copies' branches and supply their
// positions. The reader stands about 150 m from west and about 17 km from east.
void DetailLogicTest::cardGroupsByBranch()
{
    QFETCH(QList<Holding>, holdings);
    QFETCH(bool, readerNearXiling);
    QFETCH(QStringList, headings);
    QFETCH(QString, firstLocation);

    LibraryResult lib = result(u"ok"_s, true);
    lib.code = u"XL"_s;
    lib.holdings = holdings;
    lib.copiesTotal = holdings.size();
    Library eastLib{.code = u"XL-DH"_s, .name = u"东湖分馆"_s};
    eastLib.location = LibraryLocation{22.60, 114.20};
    Library westLib{.code = u"XL-XL"_s, .name = u"西岭分馆"_s};
    westLib.location = LibraryLocation{22.54, 114.05};

    HoldingsCardModel card;
    card.setLibraryName(u"溪岭市图书馆"_s);
    card.setLibraryCode(u"XL"_s);
    card.setLib(lib);
    card.setLibraries(QList<Library>{eastLib, westLib});
    if (readerNearXiling)
        card.setReaderPlace(lendwise::places::ReaderPlace{.position = lendwise::places::GeoPoint{22.541, 114.051}});

    QCOMPARE(card.grouped(), !headings.isEmpty());
    QStringList shown;
    qsizetype groupedRows = 0;
    for (const QVariant &value : card.groups()) {
        const QVariantMap group = value.toMap();
        shown.append(group.value(u"heading"_s).toString());
        // The spoken name of a group has to begin with its heading but may go on to say more.
        QVERIFY(group.value(u"accessibleName"_s).toString().startsWith(shown.last()));
        groupedRows += group.value(u"rows"_s).toList().size();
    }
    QCOMPARE(shown, headings);
    // The first row is read from wherever the card shows it: the plain list when ungrouped, the
    // first group otherwise.
    const QVariantList firstRows = headings.isEmpty() ? card.rows()
                                                      : card.groups().first().toMap().value(u"rows"_s).toList();
    QCOMPARE(firstRows.first().toMap().value(u"location"_s).toString(), firstLocation);
    if (!headings.isEmpty())
        QCOMPARE(groupedRows, holdings.size()); // every copy is under one heading
}

// A due date is shown for a copy that is out and has a non-empty date. When the availability is
// unknown, the date is held back even though the server sent one.
void DetailLogicTest::copyRowTexts_data()
{
    QTest::addColumn<Holding>("holding");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("callno");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("due");

    QTest::addRow("available copy") << copy(true, u"I247.5/123"_s, u"二楼借阅区"_s) << u"在馆"_s << u"I247.5/123"_s
                                    << u"二楼借阅区"_s << QString();
    QTest::addRow("out with due date") << copy(false, u"K1"_s, u"三楼"_s, u"2026-01-05"_s) << u"借出"_s << u"K1"_s
                                       << u"三楼"_s << u"应还 2026-01-05"_s;
    QTest::addRow("out with empty due date")
        << copy(false, u"K1"_s, u"三楼"_s, QString()) << u"借出"_s << u"K1"_s << u"三楼"_s << QString();
    QTest::addRow("availability absent with due date")
        << copy(std::nullopt, u"K1"_s, u"三楼"_s, u"2026-01-05"_s) << u"—"_s << u"K1"_s << u"三楼"_s << QString();
    // The call number is present but empty and the location is not set at all. Both must end up as
    // the same dash.
    QTest::addRow("empty call number and absent location")
        << copy(true, u""_s) << u"在馆"_s << u"—"_s << u"—"_s << QString();
    // A city network's copies name their branch, unless it is the library chosen.
    Holding atBranch = copy(true, u"K1"_s, u"借阅室"_s);
    atBranch.branch = u"东湖分馆"_s;
    QTest::addRow("another branch") << atBranch << u"在馆"_s << u"K1"_s << u"东湖分馆 · 借阅室"_s << QString();
    // The same name is given to the card in copyRowTexts(), so the branch would merely repeat the
    // library and is left out of the location.
    Holding atHome = atBranch;
    atHome.branch = u"溪岭市图书馆"_s;
    QTest::addRow("the library itself") << atHome << u"在馆"_s << u"K1"_s << u"借阅室"_s << QString();
    Holding branchOnly = copy(true, u"K1"_s);
    branchOnly.branch = u"东湖分馆"_s;
    QTest::addRow("branch without shelf") << branchOnly << u"在馆"_s << u"K1"_s << u"东湖分馆"_s << QString();
}

void DetailLogicTest::copyRowTexts()
{
    QFETCH(Holding, holding);
    QFETCH(QString, status);
    QFETCH(QString, callno);
    QFETCH(QString, location);
    QFETCH(QString, due);

    LibraryResult lib = result(u"ok"_s, true);
    lib.holdings = QList<Holding>{holding};
    HoldingsCardModel card;
    card.setLib(lib);
    // Set after the result, so the rows must be worked out from the current library name and not
    // fixed when setLib() is called.
    card.setLibraryName(u"溪岭市图书馆"_s);
    const QVariantMap row = card.rows().value(0).toMap();
    QCOMPARE(row.value(u"statusText"_s).toString(), status);
    QCOMPARE(row.value(u"callno"_s).toString(), callno);
    QCOMPARE(row.value(u"location"_s).toString(), location);
    QCOMPARE(row.value(u"due"_s).toString(), due);
}

// Moves one card through three results, so texts left over from an earlier result would show up.
// No library code is set on the card, and in that case the answer goes under the chosen name.
void DetailLogicTest::cardTexts()
{
    HoldingsCardModel card;
    LibraryResult lib = result(u"ok"_s, false);
    lib.copiesAvailable = 0;
    lib.copiesTotal = 2;
    card.setLib(lib);
    card.setLibraryName(u"杭州图书馆"_s);
    // The card speaks of the library chosen in the model, not the server's name for it.
    QCOMPARE(card.accessibleName(), u"杭州图书馆，不在馆，可借 0 本，共 2 本"_s);
    QVERIFY(card.showCounts());
    QCOMPARE(card.countsText(), u"可借 0/2"_s);
    QVERIFY(!card.showFilter());
    // The counts say two copies but no holdings are listed, and the card has to say so. The nobook
    // and error results below must not show that note, since they have no copies to detail.
    QVERIFY(card.showNoDetail());
    QCOMPARE(card.errorText(), QString());

    card.setLib(result(u"nobook"_s));
    QVERIFY(!card.showCounts());
    QVERIFY(!card.showNoDetail());
    QCOMPARE(card.statusColor(), Holdings::toneColor(Holdings::Tone::Gray));

    card.setLib(result(u"error"_s, std::nullopt, u"连接超时"_s));
    QCOMPARE(card.errorText(), u"错误：连接超时"_s);
    QVERIFY(!card.showNoDetail());
}

// The expected texts are written out whole, since line breaks, separators and the order of fields
// are what a reader pastes elsewhere.
void DetailLogicTest::summary_data()
{
    QTest::addColumn<Book>("book");
    QTest::addColumn<LibraryResult>("lib");
    QTest::addColumn<QString>("expected");

    Book full;
    full.bookId = u"b1"_s;
    full.title = u"活着"_s;
    full.author = u"余华"_s;
    full.publisher = u"作家出版社"_s;
    full.pubdate = u"2012-08"_s;
    full.isbn = u"9787506365437"_s;

    LibraryResult twoCopies = result(u"ok"_s, true);
    twoCopies.copiesAvailable = 1;
    twoCopies.copiesTotal = 2;
    twoCopies.holdings = QList<Holding>{copy(true, u"I247.57/1"_s, u"文学借阅室"_s),
                                        copy(false, u"I247.57/2"_s, u"二楼书库"_s, u"2026-01-20"_s)};
    QTest::addRow("two copies, one available")
        << full << twoCopies
        << u"杭州图书馆\n书名：活着\n作者：余华\n出版信息：作家出版社 / 2012-08\nISBN：9787506365437\n"
           u"可借：1/2 在馆\n在馆 索书号：I247.57/1 位置：文学借阅室\n借出 索书号：I247.57/2 位置：二楼书库 应还 2026-01-20"_s;

    // A dash counts as missing, just like an empty field. The title, author, publisher and ISBN
    // lines vanish, and the publishing line shrinks to 1999 without its separator.
    Book sparse;
    sparse.bookId = u"b2"_s;
    sparse.author = u"—"_s;
    sparse.publisher = u"—"_s;
    sparse.pubdate = u"1999"_s;
    LibraryResult unsorted = result(u"ok"_s, true);
    unsorted.copiesAvailable = 1;
    unsorted.copiesTotal = 3;
    // The copies come out as 借出, — and 在馆, the order they were given in; the card would put the
    // available one first. A copy without usable details is reduced to its status word.
    unsorted.holdings
        = QList<Holding>{copy(false, u"—"_s, u""_s, QString()), copy(std::nullopt), copy(true, QString(), u"一楼"_s)};
    QTest::addRow("dashes and empty fields left out, copies in server order")
        << sparse << unsorted << u"杭州图书馆\n出版信息：1999\n可借：1/3 在馆\n借出\n—\n在馆 位置：一楼"_s;

    // A result other than ok has no copies to count, so a status line takes the place of the
    // counts. The empty book adds no lines at all.
    QTest::addRow("status line for other results") << Book{} << result(u"nobook"_s) << u"杭州图书馆\n状态：无此书"_s;
}

void DetailLogicTest::summary()
{
    QFETCH(Book, book);
    QFETCH(LibraryResult, lib);
    QFETCH(QString, expected);
    QCOMPARE(Holdings::librarySummary(u"杭州图书馆"_s, book, lib), expected);
}

// The answer is shown and copied under the library it came from: the chosen library's answer
// under our name for it, another library's under its own, never as the chosen library's.
void DetailLogicTest::copyLibraryInfoPutsSummaryOnClipboard_data()
{
    QTest::addColumn<QString>("answerCode");
    QTest::addColumn<QString>("answerName");
    QTest::addColumn<QString>("expected");
    QTest::addRow("the chosen library's answer") << u"NB"_s << u"服务器给的馆名"_s << u"宁波图书馆"_s;
    QTest::addRow("another library's answer") << u"HZ"_s << u"杭州图书馆"_s << u"杭州图书馆"_s;
    // With no name in the answer the code is shown. Falling back to the chosen library's name
    // would credit it with another library's answer.
    QTest::addRow("another library's answer, unnamed") << u"HZ"_s << QString() << u"HZ"_s;
}

void DetailLogicTest::copyLibraryInfoPutsSummaryOnClipboard()
{
    QFETCH(QString, answerCode);
    QFETCH(QString, answerName);
    QFETCH(QString, expected);
    HoldingsCardModel card;
    card.setLibraryName(u"宁波图书馆"_s);
    card.setLibraryCode(u"NB"_s);
    // A nobook result keeps the summary down to a name and a status line, so the clipboard text
    // can be built from the expected name alone.
    LibraryResult answer = result(u"nobook"_s);
    answer.code = answerCode;
    answer.name = answerName;
    card.setLib(answer);
    card.setCopyFeedback(30);
    QSignalSpy copied(&card, &HoldingsCardModel::copiedChanged);

    QCOMPARE(card.shownLibraryName(), expected);
    QVERIFY(card.accessibleName().startsWith(expected + u"，"_s));
    QVERIFY(card.copyLibraryInfo());
    QCOMPARE(QGuiApplication::clipboard()->text(), expected + u"\n状态：无此书"_s);
    QVERIFY(card.copied());
    QCOMPARE(card.copyLabel(), u"已复制"_s);
    QTRY_VERIFY(!card.copied());
    QCOMPARE(card.copyLabel(), u"复制"_s);
    // Two changes: copied turns true on the copy and false again when the 30 ms have run out.
    QCOMPARE(copied.count(), 2);
}

// Runs under process locales that would write the date differently. A date formatted with the
// default locale would fail in at least one of them.
void DetailLogicTest::datesAreChineseInEveryLocale_data()
{
    QTest::addColumn<QLocale>("processLocale");
    QTest::addRow("C") << QLocale::c();
    QTest::addRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::addRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

void DetailLogicTest::datesAreChineseInEveryLocale()
{
    QFETCH(QLocale, processLocale);
    // A default-constructed QLocale takes on the current default, so this saves it. The guard puts
    // it back even when a failed comparison returns early, and later tests are not affected.
    const QLocale before;
    QLocale::setDefault(processLocale);
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });

    const QDateTime moment(QDate(2026, 12, 22), QTime(5, 16, 7));
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Built with Qt's own Chinese short formats and not typed out, because those patterns come
    // from locale data that can change between Qt releases.
    const QString expected = u"更新时间："_s + chinese.toString(moment.date(), QLocale::ShortFormat) + u" "_s
        + chinese.toString(moment.time(), QLocale::ShortFormat);
    QCOMPARE(DetailTexts::updatedAtText(moment), expected);

    DetailContentModel content;
    content.setHoldingUpdatedAt(moment);
    QCOMPARE(content.updatedText(), expected);
    // Checks the expectation itself: if the Chinese locale data were not in effect, both sides
    // could agree on an English month.
    QVERIFY2(!expected.contains(u"Dec"_s), qPrintable(expected));
}

// An empty text is refused and leaves the clipboard as it was, so a useless copy does not wipe out
// what the user had there.
void DetailLogicTest::copyTextRefusesEmpty()
{
    QVERIFY(copyText(u"9787506365437"_s));
    QCOMPARE(QGuiApplication::clipboard()->text(), u"9787506365437"_s);
    QVERIFY(!copyText(QString()));
    QCOMPARE(QGuiApplication::clipboard()->text(), u"9787506365437"_s);
}

// Without an ISBN a dash is shown, but it must not be copied. With one, the symbol switches to a
// checkmark and returns by itself after the 30 ms set here.
void DetailLogicTest::copyIsbnFeedback()
{
    DetailContentModel content;
    content.setCopyFeedback(30);
    Book book;
    book.bookId = u"b"_s;
    content.setBook(book);
    QVERIFY(!content.canCopyIsbn());
    QCOMPARE(content.isbnText(), u"—"_s);
    QVERIFY(!content.copyIsbn());
    QVERIFY(!content.isbnCopied());

    book.isbn = u"9787532761289"_s;
    content.setBook(book);
    QVERIFY(content.canCopyIsbn());
    QVERIFY(content.copyIsbn());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"9787532761289"_s);
    QCOMPARE(content.isbnCopySymbol(), u"checkmark"_s);
    QTRY_VERIFY(!content.isbnCopied());
    QCOMPARE(content.isbnCopySymbol(), u"doc.on.doc"_s);
}

void DetailLogicTest::detailTexts()
{
    Book book;
    book.title = u"三体"_s;
    // A missing rating and a rating of 0.0 both give no line. Otherwise the value is rounded to
    // one decimal, 8.46 to 8.5 and 9.0 with its zero kept, and a missing count reads as 0.
    QVERIFY(!DetailTexts::ratingLine(book));
    book.rating = 0.0;
    QVERIFY(!DetailTexts::ratingLine(book));
    book.rating = 8.46;
    QCOMPARE(DetailTexts::ratingLine(book).value_or(QString()), u"8.5 · 0 人评价"_s);
    book.rating = 9.0;
    book.ratingCount = 12034;
    QCOMPARE(DetailTexts::ratingLine(book).value_or(QString()), u"9.0 · 12034 人评价"_s);

    // Blank space is cut at both ends, but the line break between the two paragraphs stays. An
    // intro of nothing but blanks becomes empty.
    book.intro = u"\n\n  一部小说。\n第二段。 \n\n"_s;
    QCOMPARE(DetailTexts::trimmedIntro(book), u"一部小说。\n第二段。"_s);
    book.intro = u" \n \t"_s;
    QCOMPARE(DetailTexts::trimmedIntro(book), QString());
    QCOMPARE(DetailTexts::coverAccessibleName(book), u"放大《三体》封面"_s);

    // The header is taken from a result, so a job without any gives an empty text. A result
    // without a source falls back to a general word and 0ms.
    JobStatus job;
    QCOMPARE(DetailTexts::holdingsHeaderDetail(job), QString());
    job.results.append(result(u"ok"_s, true));
    QCOMPARE(DetailTexts::holdingsHeaderDetail(job), u"馆藏接口 · 0ms"_s);
    job.results.first().source = u"opac"_s;
    job.results.first().durationMs = 1234;
    QCOMPARE(DetailTexts::holdingsHeaderDetail(job), u"opac · 1234ms"_s);

    // Looks for parts of the text and not the whole, because the separators in the short date
    // format belong to Qt's locale data.
    const QDateTime moment(QDate(2026, 12, 22), QTime(9, 5));
    const QString text = DetailTexts::updatedAtText(moment, QLocale(QLocale::Chinese, QLocale::China));
    QVERIFY2(text.startsWith(u"更新时间："_s), qPrintable(text));
    QVERIFY2(text.contains(u"2026"_s) && text.contains(u"9:05"_s), qPrintable(text));
}

// The switch lies at 820 times the text scale, and the left column is 40 percent of the width,
// capped at 390 times the scale. A scale below 1 counts as 1. At 1.5 the switch is 1230 and the
// cap 585, so a width of 1600 gives 585 and not 640.
void DetailLogicTest::columns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("textScale");
    QTest::addColumn<bool>("twoColumns");
    QTest::addColumn<double>("left");

    // The left width is computed even when there is one column: 819 times 0.4 is 327.6. Callers
    // have to ask twoColumns() separately.
    QTest::addRow("819 is one column") << 819.0 << 1.0 << false << 327.6;
    QTest::addRow("820 is two columns") << 820.0 << 1.0 << true << 328.0;
    QTest::addRow("900 gives 360") << 900.0 << 1.0 << true << 360.0;
    QTest::addRow("1040 caps at 390") << 1040.0 << 1.0 << true << 390.0;
    QTest::addRow("smaller text keeps the design's switch") << 819.0 << 0.85 << false << 327.6;
    QTest::addRow("smaller text keeps the design's cap") << 1040.0 << 0.85 << true << 390.0;
    QTest::addRow("larger text needs a wider body") << 1000.0 << 1.5 << false << 400.0;
    QTest::addRow("larger text: two columns from 1230") << 1230.0 << 1.5 << true << 492.0;
    QTest::addRow("larger text widens the cap") << 1600.0 << 1.5 << true << 585.0;
}

void DetailLogicTest::columns()
{
    QFETCH(double, width);
    QFETCH(double, textScale);
    QFETCH(bool, twoColumns);
    QFETCH(double, left);
    QCOMPARE(DetailTexts::twoColumns(width, textScale), twoColumns);
    QCOMPARE(DetailTexts::leftColumnWidth(width, textScale), left);
}

// The states are tried in a fixed order: a running check, a job with results, an error, then
// nothing. A job without results counts as no job.
void DetailLogicTest::holdingsState_data()
{
    QTest::addColumn<bool>("polling");
    QTest::addColumn<int>("results");
    QTest::addColumn<bool>("hasJob");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<int>("state");

    using S = DetailTexts::HoldingsState;
    QTest::addRow("polling wins over an old job") << true << 1 << true << true << int(S::Progress);
    QTest::addRow("job with results wins over an error") << false << 1 << true << true << int(S::Card);
    QTest::addRow("job without results falls to the error") << false << 0 << true << true << int(S::Error);
    QTest::addRow("error alone") << false << 0 << false << true << int(S::Error);
    QTest::addRow("nothing yet") << false << 0 << false << false << int(S::Nothing);
    QTest::addRow("empty job and no error") << false << 0 << true << false << int(S::Nothing);
}

void DetailLogicTest::holdingsState()
{
    QFETCH(bool, polling);
    QFETCH(int, results);
    QFETCH(bool, hasJob);
    QFETCH(bool, hasError);
    QFETCH(int, state);
    std::optional<JobStatus> job;
    // hasJob with zero results gives a job that exists but is empty, which differs from having no
    // job at all.
    if (hasJob) {
        job = JobStatus{};
        for (int i = 0; i < results; ++i)
            job->results.append(result(u"ok"_s, true));
    }
    QCOMPARE(int(DetailTexts::holdingsState(polling, job, hasError)), state);
}

// A book is a favourite if the id or a non-empty ISBN agrees. Without the second condition, two
// books lacking an ISBN would be taken for the same one.
void DetailLogicTest::favoriteOfShownBook_data()
{
    QTest::addColumn<QString>("shownId");
    QTest::addColumn<QString>("shownIsbn");
    QTest::addColumn<QString>("storedId");
    QTest::addColumn<QString>("storedIsbn");
    QTest::addColumn<bool>("favorite");

    QTest::addRow("same id, empty isbn") << u"b1"_s << QString() << u"b1"_s << u"978"_s << true;
    QTest::addRow("empty isbns do not match") << u"b1"_s << QString() << u"b2"_s << QString() << false;
    QTest::addRow("same isbn, other id") << u"b1"_s << u"978"_s << u"b2"_s << u"978"_s << true;
    QTest::addRow("different both") << u"b1"_s << u"978"_s << u"b2"_s << u"979"_s << false;
}

void DetailLogicTest::favoriteOfShownBook()
{
    QFETCH(QString, shownId);
    QFETCH(QString, shownIsbn);
    QFETCH(QString, storedId);
    QFETCH(QString, storedIsbn);
    QFETCH(bool, favorite);

    Book opened;
    opened.bookId = u"opened"_s;
    Book shown;
    shown.bookId = shownId;
    shown.isbn = shownIsbn;
    Book stored;
    stored.bookId = storedId;
    stored.isbn = storedIsbn;

    DetailSheetModel sheet;
    sheet.setBook(QVariant::fromValue(opened));
    sheet.setFavoriteBooks({QVariant::fromValue(stored)});
    // No stored id in the table is "opened", so before a book is selected the sheet must report no
    // favourite. That also covers the row where both ISBNs are empty.
    QVERIFY(!sheet.isFavorite() || storedId == u"opened"_s);
    // The model's selected book replaces the opened one.
    sheet.setSelected(QVariant::fromValue(shown));
    QCOMPARE(sheet.shownBook(), shown);
    QCOMPARE(sheet.isFavorite(), favorite);
    QCOMPARE(sheet.favoriteText(), favorite ? u"取消收藏"_s : u"收藏"_s);
    QCOMPARE(sheet.favoriteTooltip(), favorite ? u"从收藏中移除"_s : u"加入我的收藏"_s);
    // A null variant means that the model has no selected book, and the sheet falls back to the
    // one it was opened with.
    sheet.setSelected(QVariant());
    QCOMPARE(sheet.shownBook(), opened);
}

// The holdings area with nothing to show says why, and offers a check only when one can be made.
void DetailLogicTest::nothingText_data()
{
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offers");
    QTest::addRow("not yet checked") << u"9787506365437"_s << u"杭州图书馆"_s << u"尚未查询杭州图书馆的馆藏"_s << true;
    QTest::addRow("no library chosen") << u"9787506365437"_s << QString() << u"请先选择一家图书馆，再查询馆藏"_s << false;
    QTest::addRow("no isbn") << QString() << u"杭州图书馆"_s << u"这本书没有 ISBN，无法查询馆藏"_s << false;
}

void DetailLogicTest::nothingText()
{
    QFETCH(QString, isbn);
    QFETCH(QString, library);
    Book book;
    book.title = u"活着"_s;
    book.isbn = isbn;
    // QTEST compares with the named column of the current row, so text and offers need no QFETCH
    // of their own.
    QTEST(DetailTexts::nothingText(book, library), "text");
    QTEST(DetailTexts::offersCheck(book, library), "offers");
}

// The clipboard tests need a GUI application object, which this macro creates before running the
// slots. The moc file is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(DetailLogicTest)
#include "tst_detail_logic.moc"

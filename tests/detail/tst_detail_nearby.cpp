/*
 * Checks the model behind a book's list of other libraries: the wording of one library's answer,
 * the order of the rows, the summary line and the section's state. The table-driven tests call the
 * static functions outcomeText, rows and summary with hand-built answers, so a failure points at a
 * single rule. withAPlace and states also drive a NearbySectionModel through its setters and read
 * the finished texts back from its row maps. Libraries and answers are separate inputs joined by
 * library code, and a library without an answer counts as still being checked.
 */
#include "detail/nearby_section_model.h"
#include "i18n/translations.h"
#include "record_builders.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>
#include <QTimeZone>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

// The name given to the answer is deliberately unlike any library's name. The row tests expect the
// names from the library list, so a row that took its name from the answer would show "Server name
// A" and fail.
LibraryResult result(const QString &code, const QString &status, std::optional<bool> available = std::nullopt,
                     qint64 total = 0, qint64 availableCopies = 0)
{
    return RecordBuilders::libraryResult(code, u"Server name "_s + code, status, available, total, availableCopies);
}

// The total is the number of libraries asked, not the number of answers: a total above
// results.size() describes a check that is still running.
JobStatus job(qint64 total, const QList<LibraryResult> &results)
{
    return RecordBuilders::job(u"J"_s, total, results);
}

// Reduces the rows to their names, top to bottom, so that one comparison covers both the order and
// which libraries are shown.
QStringList namesOf(const QList<NearbyRow> &rows)
{
    QStringList out;
    for (const NearbyRow &row : rows)
        out.append(row.library.name);
    return out;
}

} // namespace

class DetailNearbyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcomeText_data()
    {
        QTest::addColumn<LibraryResult>("lib");
        QTest::addColumn<QString>("text");
        QTest::addRow("available") << result(u"A"_s, u"ok"_s, true, 5, 2) << u"可借 2 / 共 5 册"_s;
        QTest::addRow("held, none available") << result(u"A"_s, u"ok"_s, false, 3, 0) << u"暂无可借馆藏"_s;
        // One copy is reported available here, but the availability flag is unset. The text must
        // follow the flag, not the number, so it matches the row above.
        QTest::addRow("held, availability unknown") << result(u"A"_s, u"ok"_s, std::nullopt, 3, 1) << u"暂无可借馆藏"_s;
        QTest::addRow("not held") << result(u"A"_s, u"nobook"_s) << u"未找到这本书"_s;
        QTest::addRow("failed") << result(u"A"_s, u"error"_s) << u"查询失败"_s;
        // "available" on a failed answer is not believed.
        QTest::addRow("unknown status") << result(u"A"_s, u"timeout"_s, true, 1, 1) << u"查询失败"_s;
    }

    void outcomeText()
    {
        QFETCH(LibraryResult, lib);
        QFETCH(QString, text);
        QCOMPARE(NearbySectionModel::outcomeText(lib), text);
    }

    void rowsOrder_data()
    {
        QTest::addColumn<QList<Library>>("libraries");
        QTest::addColumn<QList<LibraryResult>>("results");
        QTest::addColumn<QStringList>("names");

        // By code point the four names sort 丁, 丙, 乙, 甲, which is also the order of this list. The
        // first case expects exactly the reverse, so neither the list order nor the name order
        // alone can pass it.
        const QList<Library> four{{u"A"_s, u"丁馆"_s}, {u"B"_s, u"丙馆"_s}, {u"C"_s, u"乙馆"_s}, {u"D"_s, u"甲馆"_s}};
        QTest::addRow("by outcome, whatever the arrival order")
            << four
            << QList<LibraryResult>{result(u"A"_s, u"error"_s), result(u"B"_s, u"nobook"_s),
                                    result(u"C"_s, u"ok"_s, false, 1), result(u"D"_s, u"ok"_s, true, 1, 1)}
            << QStringList{u"甲馆"_s, u"乙馆"_s, u"丙馆"_s, u"丁馆"_s};
        // Only B has answered. It leads although 丁馆 sorts before it by name, and the three waiting
        // libraries follow in name order.
        QTest::addRow("running rows last, by name") << four << QList<LibraryResult>{result(u"B"_s, u"nobook"_s)}
                                                    << QStringList{u"丙馆"_s, u"丁馆"_s, u"乙馆"_s, u"甲馆"_s};
        // U+FF21 before U+20000 by code point, though UTF-16 units say otherwise.
        QTest::addRow("names in code-point order within a group")
            << QList<Library>{{u"A"_s, u"𠀀图书馆"_s}, {u"B"_s, u"Ａ图书馆"_s}, {u"C"_s, u"A图书馆"_s}}
            << QList<LibraryResult>{result(u"A"_s, u"ok"_s, true, 1, 1), result(u"B"_s, u"ok"_s, true, 1, 1),
                                    result(u"C"_s, u"ok"_s, true, 1, 1)}
            << QStringList{u"A图书馆"_s, u"Ａ图书馆"_s, u"𠀀图书馆"_s};
        // The answer for Z has no library to join, so it adds no row, even though it is the only
        // one with a copy.
        QTest::addRow("a result for a library not in the check is not shown")
            << QList<Library>{{u"A"_s, u"甲馆"_s}}
            << QList<LibraryResult>{result(u"Z"_s, u"ok"_s, true, 1, 1), result(u"A"_s, u"nobook"_s)}
            << QStringList{u"甲馆"_s};
    }

    void rowsOrder()
    {
        QFETCH(QList<Library>, libraries);
        QFETCH(QList<LibraryResult>, results);
        QFETCH(QStringList, names);
        QCOMPARE(namesOf(NearbySectionModel::rows(libraries, results)), names);
    }

    void summary_data()
    {
        QTest::addColumn<JobStatus>("nearby");
        QTest::addColumn<QString>("text");
        // The total of 3 includes B, with no copy free, and C, whose query failed; only A counts
        // as available.
        QTest::addRow("finished") << job(
            3, {result(u"A"_s, u"ok"_s, true, 2, 1), result(u"B"_s, u"ok"_s, false, 2), result(u"C"_s, u"error"_s)})
                                  << u"3 家图书馆中 1 家可借"_s;
        QTest::addRow("none available") << job(2, {result(u"A"_s, u"nobook"_s), result(u"B"_s, u"nobook"_s)})
                                        << u"2 家图书馆中 0 家可借"_s;
        // One answer out of a total of 3 leaves 3 - 1 = 2 libraries still being checked.
        QTest::addRow("running") << job(3, {result(u"A"_s, u"ok"_s, true, 2, 1)})
                                 << u"3 家图书馆中 1 家可借，还有 2 家正在查询"_s;
    }

    void summary()
    {
        QFETCH(JobStatus, nearby);
        QFETCH(QString, text);
        QCOMPARE(NearbySectionModel::summary(nearby), text);
    }

    // In English the libraries' noun agrees with their count, and the count of those with a copy
    // reads right beside it whatever it is.
    void summaryInEnglish_data()
    {
        QTest::addColumn<JobStatus>("nearby");
        QTest::addColumn<QString>("text");
        const LibraryResult copy = result(u"A"_s, u"ok"_s, true, 2, 1);
        const LibraryResult none = result(u"B"_s, u"nobook"_s);
        QTest::addRow("one library, no copy") << job(1, {none}) << u"Available at 0 of 1 nearby library"_s;
        QTest::addRow("one library with a copy") << job(1, {copy}) << u"Available at 1 of 1 nearby library"_s;
        QTest::addRow("one library, still checking")
            << job(1, {}) << u"Available at 0 of 1 nearby library, 1 still checking"_s;
        QTest::addRow("many libraries, no copy")
            << job(3, {none, none, none}) << u"Available at 0 of 3 nearby libraries"_s;
        QTest::addRow("many libraries, one copy")
            << job(3, {none, copy, none}) << u"Available at 1 of 3 nearby libraries"_s;
        // Three answers out of 8 leave 5 still checking, and two of the three have a copy. The
        // repeated codes do not matter, because the summary counts answers.
        QTest::addRow("many libraries, many copies, still checking")
            << job(8, {copy, copy, none}) << u"Available at 2 of 8 nearby libraries, 5 still checking"_s;
    }

    void summaryInEnglish()
    {
        QFETCH(JobStatus, nearby);
        QFETCH(QString, text);
        // The other tests expect the Chinese source texts, so the English translator must go even
        // when a check below returns early. Destroying a QTranslator also removes it from the
        // application.
        const auto uninstall = qScopeGuard([] { qDeleteAll(qApp->findChildren<QTranslator *>()); });
        QVERIFY(Translations::install(qApp, UiLanguage::English));
        QCOMPARE(NearbySectionModel::summary(nearby, {}, {}, QDateTime::currentDateTime()), text);
    }

    // With the reader's place: nearer first within a group, distance and opening state on each
    // row, and how many of those with a copy are open now.
    void withAPlace()
    {
        const auto placed = [](const QString &code, const QString &name, double lat, double lon, const QString &hours) {
            Library l{code, name};
            l.location = LibraryLocation{lat, lon};
            l.openingHours = hours;
            return l;
        };
        // By name 南山馆 comes before 深圳馆, but it lies some 13 km from the reader and 深圳馆 about 660
        // m, so distance has to turn the two round. 东莞馆 stays last because it does not hold the
        // book.
        const QList<Library> libraries{placed(u"NS"_s, u"南山馆"_s, 22.5300, 113.9269, u"Mo-Su 09:00-21:00"_s),
                                       placed(u"SZ"_s, u"深圳馆"_s, 22.5476, 114.0537, u"Tu-Su 09:00-20:00"_s),
                                       placed(u"DG"_s, u"东莞馆"_s, 23.0207, 113.7517, u"Mo-Su 09:00-21:00"_s)};
        lendwise::places::ReaderPlace here;
        here.position = lendwise::places::GeoPoint{22.5431, 114.0579};
        const JobStatus nearby = job(3, {result(u"NS"_s, u"ok"_s, true, 2, 1), result(u"SZ"_s, u"ok"_s, true, 1, 1),
                                         result(u"DG"_s, u"nobook"_s)});
        // Tuesday 20:30: 深圳馆 has closed, 南山馆 is open.
        const QDateTime evening(QDate(2027, 1, 5), QTime(20, 30), QTimeZone("Asia/Shanghai"));
        QCOMPARE(NearbySectionModel::summary(nearby, libraries, here, evening),
                 u"附近 3 家图书馆中 2 家可借，1 家现在开放"_s);
        QCOMPARE(namesOf(NearbySectionModel::rows(libraries, nearby.results, here)),
                 (QStringList{u"深圳馆"_s, u"南山馆"_s, u"东莞馆"_s}));

        NearbySectionModel model;
        // The model gets the same fixed evening, so its opening texts do not depend on when the
        // test runs.
        model.setNow(evening);
        model.setLibraries(toVariantList(libraries));
        model.setReaderPlace(QVariant::fromValue(here));
        model.setJob(nearby);
        QCOMPARE(model.summaryText(), u"附近 3 家图书馆中 2 家可借，1 家现在开放"_s);
        const QVariantMap first = model.rowValues().at(0).toMap();
        // At 20:30 深圳馆 has been closed for half an hour, and its hours cover Wednesday, so the
        // next opening is tomorrow at 9:00.
        QCOMPARE(first.value(u"placeText"_s).toString(), u"660 米 · 已闭馆 · 明天 9:00 开馆"_s);
        QCOMPARE(first.value(u"accessibleName"_s).toString(),
                 u"深圳馆，可借 1 / 共 1 册，660 米，已闭馆 · 明天 9:00 开馆"_s);
        // A district alone: no distances, hours still.
        lendwise::places::ReaderPlace district;
        district.city = u"深圳"_s;
        model.setReaderPlace(QVariant::fromValue(district));
        // Without a position the two libraries with a copy fall back to name order. The first row
        // is now 南山馆, which is open until 21:00.
        QCOMPARE(model.rowValues().at(0).toMap().value(u"placeText"_s).toString(), u"开放中 · 21:00 闭馆"_s);
    }

    void states()
    {
        NearbySectionModel model;
        QSignalSpy changes(&model, &NearbySectionModel::changed);
        QCOMPARE(model.state(), NearbySectionModel::State::Hidden);
        QVERIFY(model.rowValues().isEmpty());

        // A check over zero libraries differs from no check at all: the section shows a hint
        // instead of hiding.
        model.setJob(job(0, {}));
        QCOMPARE(model.state(), NearbySectionModel::State::Empty);
        QCOMPARE(model.emptyText(), u"收藏图书馆后，这里会同时显示它们的馆藏"_s);
        QCOMPARE(model.summaryText(), QString());

        model.setLibraries(QVariantList{QVariant::fromValue(Library{u"A"_s, u"甲馆"_s}),
                                        QVariant::fromValue(Library{u"B"_s, u"乙馆"_s})});
        // The job arrives wrapped in a QVariant here and as a plain JobStatus above; the model
        // accepts both.
        model.setJob(QVariant::fromValue(job(2, {result(u"B"_s, u"ok"_s, true, 5, 2)})));
        QCOMPARE(model.state(), NearbySectionModel::State::List);
        const QVariantList rows = model.rowValues();
        // Two rows from one answer: 甲馆 has none yet and still gets a row, marked as running.
        QCOMPARE(rows.size(), 2);
        const QVariantMap first = rows.at(0).toMap();
        QCOMPARE(first.value(u"name"_s).toString(), u"乙馆"_s);
        QCOMPARE(first.value(u"running"_s).toBool(), false);
        QCOMPARE(first.value(u"accessibleName"_s).toString(), u"乙馆，可借 2 / 共 5 册"_s);
        QCOMPARE(first.value(u"library"_s).value<Library>(), (Library{u"B"_s, u"乙馆"_s}));
        const QVariantMap second = rows.at(1).toMap();
        QCOMPARE(second.value(u"running"_s).toBool(), true);
        QCOMPARE(second.value(u"accessibleName"_s).toString(), u"甲馆，正在查询"_s);

        // An invalid QVariant stands for no job and hides the section again, although the
        // libraries are still set.
        model.setJob(QVariant());
        QCOMPARE(model.state(), NearbySectionModel::State::Hidden);
        // One setLibraries and three setJob calls changed the model. The lower bound lets a single
        // call announce itself more than once.
        QVERIFY(changes.size() >= 4);
    }
};

QTEST_MAIN(DetailNearbyTest)
#include "tst_detail_nearby.moc"

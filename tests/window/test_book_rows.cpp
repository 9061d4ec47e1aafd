/*
 * Checks how the book list model moves from one list to the next. Each data row names the ids
 * before and after and the row ranges expected to be removed, changed and inserted. The test fills
 * the model with the first list, attaches signal spies, sets the second list, and compares the
 * recorded signals and the final contents with the data row.
 */
#include "window/book_rows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The title follows from the id, so books with equal ids are equal here in every member and books
// with different ids differ in two.
Book book(const QString &id)
{
    Book result;
    result.bookId = id;
    result.title = u"书"_s + id;
    return result;
}

QList<Book> books(const QStringList &ids)
{
    QList<Book> result;
    for (const QString &id : ids)
        result.append(book(id));
    return result;
}

// "first-last" of each signal's rows, or "" when it did not come.
QString span(const QSignalSpy &spy, int firstArgument)
{
    // dataChanged carries its first and last index as arguments 0 and 1, while rowsRemoved and
    // rowsInserted carry a parent first and then two integers. Several signals are joined with
    // commas, so a range announced in pieces, such as "0-0,2-2", does not pass for "0-2".
    QStringList spans;
    for (const QList<QVariant> &arguments : spy) {
        if (firstArgument == 0)
            spans.append(u"%1-%2"_s.arg(arguments.at(0).toModelIndex().row()).arg(arguments.at(1).toModelIndex().row()));
        else
            spans.append(u"%1-%2"_s.arg(arguments.at(1).toInt()).arg(arguments.at(2).toInt()));
    }
    return spans.join(u',');
}

} // namespace

class TestBookRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A new list changes the rows it shares by position in place and adds or removes only the
    // rest; a view keeps its row items for the rows that stay.
    void changesInPlace_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("first rows") << QStringList{} << QStringList{u"a"_s, u"b"_s} << "" << "" << "0-1";
        // Row 1 keeps its book, yet one signal is expected to span all from the first changed row
        // to the last.
        QTest::newRow("same length") << QStringList{u"a"_s, u"b"_s, u"c"_s} << QStringList{u"x"_s, u"b"_s, u"y"_s}
                                     << "" << "0-2" << "";
        // Only row 0 is shared by position, so it is changed, and the two rows after it go.
        QTest::newRow("shorter") << QStringList{u"a"_s, u"b"_s, u"c"_s} << QStringList{u"x"_s} << "1-2" << "0-0" << "";
        QTest::newRow("longer") << QStringList{u"a"_s} << QStringList{u"a"_s, u"b"_s, u"c"_s} << "" << "" << "1-2";
        QTest::newRow("emptied") << QStringList{u"a"_s, u"b"_s} << QStringList{} << "0-1" << "" << "";
        QTest::newRow("unchanged") << QStringList{u"a"_s} << QStringList{u"a"_s} << "" << "" << "";
    }

    void changesInPlace()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, removed);
        QFETCH(QString, changed);
        QFETCH(QString, inserted);

        BookRows rows;
        // The first fill happens before the spies exist, so they count only what the second
        // setBooks() emits.
        rows.setBooks(books(before));
        // Watches the model's signals and answers during the update and reports a broken model
        // contract as a test failure.
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy removals(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
        QSignalSpy insertions(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy replaced(&rows, &BookRows::replaced);

        rows.setBooks(books(after));

        QCOMPARE(span(removals, 1), removed);
        QCOMPARE(span(changes, 0), changed);
        QCOMPARE(span(insertions, 1), inserted);
        QCOMPARE(resets.size(), 0);
        // Comparing the ids is enough to tell whether the lists differ, since book() derives
        // everything from the id. Setting an equal list must stay silent.
        QCOMPARE(replaced.size(), before == after ? 0 : 1);
        QCOMPARE(rows.rowCount(), after.size());
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(rows.data(rows.index(row), BookRows::BookRole).value<Book>().bookId, after.at(row));
        QCOMPARE(rows.roleNames().value(BookRows::BookRole), "book");
    }
};

QTEST_GUILESS_MAIN(TestBookRows)
#include "test_book_rows.moc"

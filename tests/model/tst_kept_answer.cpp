/*
 * Checks the text that marks a kept answer with its age, computed from the moment it was saved and
 * the moment it is read. Each data row adds one age to a fixed UTC moment, so the real clock plays
 * no part. A very old answer is checked apart, because its text carries a date instead of an age.
 */
#include "model/kept_answer.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The mark of a kept answer: its age in the largest whole unit, never a moment to come.
class TestKeptAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void note_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<QString>("expected");
        QTest::addRow("just now") << qint64(20) << u"离线 · 刚才的结果"_s;
        QTest::addRow("one minute") << qint64(60) << u"离线 · 1 分钟前的结果"_s;
        // 3599 seconds is one second short of an hour and must not round up.
        QTest::addRow("59 minutes") << qint64(59 * 60 + 59) << u"离线 · 59 分钟前的结果"_s;
        QTest::addRow("three hours") << qint64(3 * 3600 + 1700) << u"离线 · 3 小时前的结果"_s;
        QTest::addRow("23 hours") << qint64(24 * 3600 - 1) << u"离线 · 23 小时前的结果"_s;
        QTest::addRow("two days") << qint64(2 * 86400 + 5) << u"离线 · 2 天前的结果"_s;
        QTest::addRow("30 days") << qint64(30 * 86400) << u"离线 · 30 天前的结果"_s;
        QTest::addRow("a clock set back") << qint64(-7200) << u"离线 · 刚才的结果"_s;
    }
    void note()
    {
        QFETCH(qint64, ageSeconds);
        const QDateTime savedAt(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
        QTEST(KeptAnswer::note(savedAt, savedAt.addSecs(ageSeconds)), "expected");
    }

    void anOldAnswerNamesItsDate()
    {
        const QDateTime savedAt(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);
        const QString note = KeptAnswer::note(savedAt, savedAt.addDays(90));
        // Noon UTC falls on the 15th or 16th in every time zone, so comparing only the first digit
        // of the day holds wherever the test runs.
        QVERIFY2(note.startsWith(u"离线 · 2026年3月1"_s) && note.endsWith(u"的结果"_s), qPrintable(note));
    }
};

QTEST_GUILESS_MAIN(TestKeptAnswer)
#include "tst_kept_answer.moc"

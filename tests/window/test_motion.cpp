/*
 * Checks how an environment variable and the desktop's animation setting combine into one "reduce
 * motion" answer. Both are passed in by the test, so the result depends on neither the real
 * environment nor the real desktop.
 */
#include "platform/motion.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Reading = std::optional<bool>;
// Lets the optional be used as the type of a test data column.
Q_DECLARE_METATYPE(Reading)

class TestMotion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reduceMotion_data()
    {
        QTest::addColumn<QString>("variable"); // "-" leaves LENDWISE_REDUCE_MOTION unset
        QTest::addColumn<Reading>("animationsEnabled");
        QTest::addColumn<bool>("expected");

        QTest::addRow("variable 1 wins over a desktop with animations") << u"1"_s << Reading(true) << true;
        QTest::addRow("variable 0 wins over a desktop without animations") << u"0"_s << Reading(false) << false;
        QTest::addRow("unset, GNOME animations off") << u"-"_s << Reading(false) << true;
        QTest::addRow("unset, GNOME animations on") << u"-"_s << Reading(true) << false;
        // An empty reading means the desktop gave no answer, and motion then stays on.
        QTest::addRow("unset, no readable desktop setting") << u"-"_s << Reading() << false;
        QTest::addRow("other values ask the desktop") << u"yes"_s << Reading(false) << true;
    }

    void reduceMotion()
    {
        QFETCH(QString, variable);
        QFETCH(Reading, animationsEnabled);
        QFETCH(bool, expected);

        // Starts empty rather than as a copy of the process environment, so a variable set in the
        // shell has no effect.
        QProcessEnvironment environment;
        if (variable != u"-"_s)
            environment.insert(u"LENDWISE_REDUCE_MOTION"_s, variable);
        int reads = 0;
        const auto reader = [&] {
            ++reads;
            return animationsEnabled;
        };
        // The leading :: is needed because this slot has the same name and would hide the function
        // under test.
        QCOMPARE(::reduceMotion(environment, reader), expected);
        // The desktop is not asked when the variable decides.
        QCOMPARE(reads, variable == u"1"_s || variable == u"0"_s ? 0 : 1);
    }
};

QTEST_MAIN(TestMotion)
#include "test_motion.moc"

#include "server/answer_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The kept answers on disk: what survives a restart, what the bounds let go, and what a
// damaged folder gives back.
class TestAnswerStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QDateTime m_now = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);

    AnswerStore::Clock clock()
    {
        return [this] { return m_now; };
    }
    // Each save and load one second after the one before, so that the use order is plain.
    void tick() { m_now = m_now.addSecs(1); }
    QString path() const { return m_dir.path() + u"/answers"_s; }
    QStringList files() const { return QDir(path()).entryList(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    void init()
    {
        QDir(path()).removeRecursively();
    }

    void keepsAnswersAcrossARestart()
    {
        const QDateTime savedAt = m_now;
        {
            AnswerStore store(path(), {}, clock());
            store.save(u"https://a\nsearch_book\n活着"_s, R"({"books":[]})"_ba);
            tick();
            store.save(u"https://a\nlibraries\n"_s, "[1]"_ba);
        }
        AnswerStore store(path(), {}, clock());
        QCOMPARE(store.count(), 2);
        const auto answer = store.load(u"https://a\nsearch_book\n活着"_s);
        QVERIFY(answer);
        QCOMPARE(answer->body, R"({"books":[]})"_ba);
        QCOMPARE(answer->savedAt, savedAt);
        QVERIFY(!store.load(u"https://b\nsearch_book\n活着"_s));
        // Written whole: no temporary file is left beside the answers.
        for (const QString &file : files())
            QVERIFY2(file.endsWith(u".answer"_s), qPrintable(file));
    }

    void aNewAnswerReplacesTheOld()
    {
        AnswerStore store(path(), {}, clock());
        store.save(u"k"_s, "old"_ba);
        tick();
        store.save(u"k"_s, "new"_ba);
        QCOMPARE(store.count(), 1);
        QCOMPARE(store.load(u"k"_s)->body, "new"_ba);
        QCOMPARE(store.load(u"k"_s)->savedAt, m_now);
        QCOMPARE(files().size(), 1);
    }

    // The least recently used answer goes first, a load counting as a use; the limits hold
    // whichever of count and bytes is reached first.
    void boundsLetTheLeastRecentlyUsedGo_data()
    {
        QTest::addColumn<qsizetype>("maxAnswers");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QStringList>("kept");
        // Saved a, b, c; a loaded; d saved.
        QTest::addRow("count") << qsizetype(3) << qint64(1 << 20) << QStringList{u"a"_s, u"c"_s, u"d"_s};
        QTest::addRow("bytes") << qsizetype(200) << qint64(3 * 1100) << QStringList{u"a"_s, u"c"_s, u"d"_s};
        QTest::addRow("room for all") << qsizetype(200) << qint64(5 << 20)
                                      << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    }
    void boundsLetTheLeastRecentlyUsedGo()
    {
        QFETCH(qsizetype, maxAnswers);
        QFETCH(qint64, maxBytes);
        QFETCH(QStringList, kept);
        const QByteArray body(1000, 'x');
        {
            AnswerStore store(path(), {maxAnswers, maxBytes}, clock());
            for (const QString &key : {u"a"_s, u"b"_s, u"c"_s}) {
                store.save(key, body);
                tick();
            }
            QVERIFY(store.load(u"a"_s));
            tick();
            store.save(u"d"_s, body);
            QVERIFY(store.count() <= maxAnswers);
            QVERIFY(store.bytes() <= maxBytes);
        }
        // The order of use is on disk: a restart keeps the same answers.
        AnswerStore store(path(), {maxAnswers, maxBytes}, clock());
        QStringList found;
        for (const QString &key : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
            if (store.load(key))
                found.append(key);
        }
        QCOMPARE(found, kept);
        QCOMPARE(files().size(), kept.size());
    }

    // Saves come faster than the clock's milliseconds: the order of use still decides.
    void usesWithinOneClockTickKeepTheirOrder()
    {
        AnswerStore store(path(), {5, 1 << 20}, clock());
        for (int i = 0; i < 10; ++i)
            store.save(u"key-%1"_s.arg(i), "x"_ba);
        QVERIFY(store.load(u"key-5"_s));
        store.save(u"key-10"_s, "x"_ba);
        QStringList found;
        for (int i = 0; i <= 10; ++i) {
            if (store.load(u"key-%1"_s.arg(i)))
                found.append(QString::number(i));
        }
        QCOMPARE(found, (QStringList{u"5"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s}));
    }

    void theProductsLimitsAre200AnswersAnd5MB()
    {
        const AnswerStore::Limits limits;
        QCOMPARE(limits.maxAnswers, 200);
        QCOMPARE(limits.maxBytes, 5 * 1024 * 1024);
        QVERIFY(AnswerStore::defaultDirectory().endsWith(u"/Lendwise/Answers"_s));
    }

    void smallerLimitsTrimTheFolderAtStart()
    {
        {
            AnswerStore store(path(), {}, clock());
            for (int i = 0; i < 5; ++i) {
                store.save(QString::number(i), "x"_ba);
                tick();
            }
        }
        AnswerStore store(path(), {2, 1 << 20}, clock());
        QCOMPARE(store.count(), 2);
        QVERIFY(store.load(u"4"_s));
        QVERIFY(store.load(u"3"_s));
        QVERIFY(!store.load(u"0"_s));
    }

    // An answer larger than the whole store is not kept, and the older one for its key goes:
    // it would be the wrong answer to show.
    void anOversizedAnswerIsNotKept()
    {
        AnswerStore store(path(), {200, 100}, clock());
        store.save(u"k"_s, "small"_ba);
        store.save(u"k"_s, QByteArray(200, 'x'));
        QVERIFY(!store.load(u"k"_s));
        QCOMPARE(store.count(), 0);
        QCOMPARE(store.bytes(), 0);
    }

    // A damaged or foreign file is never handed out as an answer, and it goes.
    void damagedFilesAreForgotten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("no header") << "{\"books\":[]}"_ba;
        QTest::addRow("bad time") << "LWA1 soon k\nbody"_ba;
        QTest::addRow("another key") << "LWA1 1 other\nbody"_ba;
        QTest::addRow("no line end") << "LWA1 1 k"_ba;
    }
    void damagedFilesAreForgotten()
    {
        QFETCH(QByteArray, content);
        {
            AnswerStore store(path(), {}, clock());
            store.save(u"k"_s, "body"_ba);
        }
        QCOMPARE(files().size(), 1);
        {
            QFile file(path() + u'/' + files().constFirst());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        AnswerStore store(path(), {}, clock());
        QVERIFY(!store.load(u"k"_s));
        QCOMPARE(store.count(), 0);
        QVERIFY(files().isEmpty());
    }

    void anUnwritableFolderKeepsNothing()
    {
        // A file where the folder should be: nothing is kept, nothing throws.
        QFile blocker(path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AnswerStore store(path(), {}, clock());
        store.save(u"k"_s, "body"_ba);
        QVERIFY(!store.load(u"k"_s));
        QCOMPARE(store.count(), 0);
        QFile::remove(path());
    }
};

QTEST_GUILESS_MAIN(TestAnswerStore)
#include "tst_answer_store.moc"

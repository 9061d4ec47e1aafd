/*
 * Checks that SettingsStore brings typed values back after a restart and that a value of another
 * kind reads as absent. Reads are answered from memory, while a worker writes the file; flush() or
 * the end of the store makes sure that the writes are on disk. Each test therefore ends or flushes
 * its store before restarted() copies the file and opens the copy. The files lie in one temporary
 * directory, to which the user's configuration path is also redirected before the first store is
 * created.
 */
#include "platform/settings_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private:
    // Removes the directory and the files in it when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;

    // The counter goes up with each call, so no path is used twice: settings-1.conf, then
    // settings-2.conf. QFile::copy() relies on this, as it does not overwrite a file.
    QString freshPath() { return m_dir.filePath(u"settings-%1.conf"_s.arg(++m_files)); }

    // QSettings shares one parsed copy of a file within the process; a copy under another
    // name is read from disk, as after a restart.
    std::unique_ptr<SettingsStore> restarted(const QString &path)
    {
        const QString copy = freshPath();
        // The copy fails, for one, when the store never wrote its file; the caller then gets null.
        if (!QFile::copy(path, copy))
            return nullptr;
        return std::make_unique<SettingsStore>(copy);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Before any QSettings exists: the store of the user must land here, not in ~/.config.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(u"config"_s).toUtf8());
    }

    void userStoreHonoursXdgConfigHome()
    {
        {
            // The store without a path is the user's own, and the inner scope ends it so that its
            // file is written before the checks below.
            SettingsStore store;
            store.setString(u"selectedCode"_s, u"SZLIB"_s);
            QCOMPARE(store.fileName(), m_dir.filePath(u"config/Lendwise/Lendwise.conf"_s));
        }
        QVERIFY(QFile::exists(m_dir.filePath(u"config/Lendwise/Lendwise.conf"_s)));
        const auto again = restarted(m_dir.filePath(u"config/Lendwise/Lendwise.conf"_s));
        QCOMPARE(again->string(u"selectedCode"_s), std::optional<QString>(u"SZLIB"_s));
    }

    void stringArrayRoundTrip_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addRow("empty") << QStringList();
        // In its INI files QSettings writes a list of one text just like a plain text, so this row
        // and the next three need more than a plain QSettings round trip.
        QTest::addRow("one") << QStringList{u"活着"_s};
        QTest::addRow("one empty text") << QStringList{QString()};
        QTest::addRow("one with comma") << QStringList{u"a, b"_s};
        // QSettings uses this very text in its files for an invalid value; here it must come back
        // as ordinary text.
        QTest::addRow("one with at sign") << QStringList{u"@Invalid()"_s};
        QTest::addRow("two") << QStringList{u"Abc"_s, u"三体"_s};
        QTest::addRow("many with tricky texts")
            << QStringList{u"a,b"_s, u" lead"_s,       u"trail "_s,     u"semi;colon"_s, u"eq=ual"_s,
                           u"@at"_s, u"line\nbreak"_s, u"\"quoted\""_s, u"𠀀 astral"_s};
    }

    void stringArrayRoundTrip()
    {
        QFETCH(QStringList, values);
        const QString path = freshPath();
        {
            SettingsStore store(path);
            store.setStringArray(u"recentBookQueries"_s, values);
            QCOMPARE(store.stringArray(u"recentBookQueries"_s), std::optional<QStringList>(values));
        }
        // A fresh store reads the file, as after a restart.
        const auto store = restarted(path);
        QVERIFY(store);
        QVERIFY(store->contains(u"recentBookQueries"_s));
        QCOMPARE(store->stringArray(u"recentBookQueries"_s), std::optional<QStringList>(values));
        // A list must not read as a string either, even when it holds a single text.
        QCOMPARE(store->string(u"recentBookQueries"_s), std::nullopt);
    }

    void scalarRoundTrip()
    {
        const QString path = freshPath();
        // The length is given because the literal starts with a zero byte, where a QByteArray made
        // without it would end. The last three bytes are not valid text, so data must survive as
        // raw bytes.
        const QByteArray bytes = R"([{"bookId":"1","title":"活着"}])"_ba + QByteArray("\0\xff\x01", 3);
        {
            SettingsStore store(path);
            store.setString(u"selectedCode"_s, u"@SZ, LIB"_s);
            // A stored false must come back as false and not as absent.
            store.setBoolean(u"favoriteShelfExpanded"_s, false);
            store.setBoolean(u"recentShelfExpanded"_s, true);
            store.setData(u"favoriteBooks"_s, bytes);
        }
        const auto store = restarted(path);
        QVERIFY(store);
        QCOMPARE(store->string(u"selectedCode"_s), std::optional<QString>(u"@SZ, LIB"_s));
        QCOMPARE(store->boolean(u"favoriteShelfExpanded"_s), std::optional<bool>(false));
        QCOMPARE(store->boolean(u"recentShelfExpanded"_s), std::optional<bool>(true));
        QCOMPARE(store->data(u"favoriteBooks"_s), std::optional<QByteArray>(bytes));

        store->remove(u"selectedCode"_s);
        QVERIFY(!store->contains(u"selectedCode"_s));
        // The store stays open here, so only the flush brings the removal to the file that is
        // copied next.
        store->flush();
        QVERIFY(!restarted(store->fileName())->contains(u"selectedCode"_s));
    }

    // What the file holds decides; a value of another kind reads as absent.
    void wrongTypeReadsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("isString");
        QTest::addColumn<bool>("isArray");
        QTest::addColumn<bool>("isData");
        QTest::addColumn<bool>("isBoolean");

        QTest::addRow("plain text") << "key=hello"_ba << true << false << false << false;
        // The quotes make the comma part of the text; without them, as in the next row, it
        // separates two list entries.
        QTest::addRow("text with comma, quoted") << "key=\"a, b\""_ba << true << false << false << false;
        QTest::addRow("bare list") << "key=a, b"_ba << false << true << false << false;
        QTest::addRow("byte array") << "key=@ByteArray(abc)"_ba << false << false << true << false;
        // The file holds the bare word true for both a text and a boolean, so it reads as either
        // one.
        QTest::addRow("boolean") << "key=true"_ba << true << false << false << true;
        // The key is there, but its value is none of the four kinds.
        QTest::addRow("point") << "key=@Point(1 2)"_ba << false << false << false << false;
    }

    void wrongTypeReadsAsAbsent()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, isString);
        QFETCH(bool, isArray);
        QFETCH(bool, isData);
        QFETCH(bool, isBoolean);

        const QString path = freshPath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // QSettings reads keys of the General section without a group prefix, so this line is
        // found as plain "key".
        file.write("[General]\n" + line + "\n");
        file.close();

        const SettingsStore store(path);
        // contains() tells only that the key exists; it holds in each row, whatever the typed
        // reads return.
        QVERIFY(store.contains(u"key"_s));
        QCOMPARE(store.string(u"key"_s).has_value(), isString);
        QCOMPARE(store.stringArray(u"key"_s).has_value(), isArray);
        QCOMPARE(store.data(u"key"_s).has_value(), isData);
        QCOMPARE(store.boolean(u"key"_s).has_value(), isBoolean);
    }

    // Writes are answered from memory at once and reach the disk in order, the last one winning,
    // whatever the worker coalesced; a store that goes away takes nothing with it.
    void manyWritesLandInOrder()
    {
        const QString path = freshPath();
        {
            SettingsStore store(path);
            // The last round has i = 499, which is odd: the text ends as 499 and the list is
            // removed. In even rounds the list is written again, so a swapped order would leave it
            // in the file.
            for (int i = 0; i < 500; ++i) {
                store.setString(u"selectedCode"_s, QString::number(i));
                QCOMPARE(store.string(u"selectedCode"_s), std::optional<QString>(QString::number(i)));
                if (i % 2)
                    store.remove(u"recentBookQueries"_s);
                else
                    store.setStringArray(u"recentBookQueries"_s, {QString::number(i)});
            }
            // Written just before the store goes away, so it is lost if the destructor does not
            // wait for the worker.
            store.setBoolean(u"favoriteShelfExpanded"_s, true);
            QVERIFY(!store.contains(u"recentBookQueries"_s));
        }
        const auto store = restarted(path);
        QCOMPARE(store->string(u"selectedCode"_s), std::optional<QString>(u"499"_s));
        QVERIFY(!store->contains(u"recentBookQueries"_s));
        QCOMPARE(store->boolean(u"favoriteShelfExpanded"_s), std::optional<bool>(true));
    }

    void randomBytesReadAsNothingUseful()
    {
        const QString path = freshPath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray junk;
        // The bytes follow a fixed formula, 13 and then 151 for the first two, so each run reads
        // the same junk.
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919 + 13) % 251));
        file.write(junk);
        file.close();

        SettingsStore store(path);
        for (const QString &key : {u"selectedCode"_s, u"recentBookQueries"_s, u"favoriteBooks"_s})
            QVERIFY(!store.contains(key));
        // Writing over the junk leaves a store that reads back what was written.
        store.setStringArray(u"recentLibraryCodes"_s, {u"A"_s});
        // The store is still alive when its file is copied, so the write has to be forced out
        // first.
        store.flush();
        QCOMPARE(restarted(path)->stringArray(u"recentLibraryCodes"_s),
                 std::optional<QStringList>(QStringList{u"A"_s}));
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settings_store.moc"

// `lendwise-server import` of MARC files: ISO2709 and MARCXML, MARC21 and CNMARC (in
// GB18030 too), editions from the bibliographic fields and local copies from the item
// fields, with the JSON import's checks and reports.

#include "server_process.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(LENDWISE_MARC_FIXTURES "/") + QLatin1StringView(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// MARC21 with 952 items (every circulation state), an ISBN-10 and an 880-only title.
const QByteArray kMarc21 = fixture("marc21.xml");
// A record without an ISBN, to be put after those.
const QByteArray kBadMarc21Record = fixture("marc21-no-isbn.xml");
// CNMARC with 905 holdings, 䶮 outside GBK.
const QByteArray kCnmarc = fixture("cnmarc.xml");
// The libraries the copies belong to: one answering from imported copies, one from its own system.
const QByteArray kLibraries = fixture("libraries.json");

// Writes `xml` into `dir` as MARCXML, or as ISO2709 in `charset` made by yaz-marcdump.
QString marcFile(const QString &dir, const QByteArray &xml, bool iso2709, const QString &charset, QString *error)
{
    static int n = 0;
    const QString base = dir + u"/records-"_s + QString::number(++n);
    QFile f(base + u".xml"_s);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(xml);
    f.close();
    if (!iso2709)
        return f.fileName();
    QProcess p;
    QStringList args{u"-i"_s, u"marcxml"_s, u"-o"_s, u"marc"_s};
    if (!charset.isEmpty())
        args += {u"-f"_s, u"utf-8"_s, u"-t"_s, charset};
    p.setStandardOutputFile(base + u".mrc"_s);
    p.start(u"yaz-marcdump"_s, args + QStringList{f.fileName()});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *error = u"yaz-marcdump: "_s + p.errorString() + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return base + u".mrc"_s;
}

QStringList rows(const ServerProcess &server, const QString &sql)
{
    QStringList out;
    for (const QStringList &row : server.rows(sql))
        out.append(row.join(u'|'));
    return out;
}

const QString kEditions = u"SELECT isbn13, title, author, publisher, pubdate, callno FROM editions ORDER BY isbn13"_s;
const QString kCopies = u"SELECT barcode, e.isbn13, status, status_text, due_date, c.callno, location"
                        " FROM copies c JOIN editions e ON e.id = c.edition_id ORDER BY barcode"_s;

} // namespace

class TestServiceMarc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("iso2709");
        QTest::addColumn<QString>("charset"); // of the ISO2709 file, also given as --marc-charset
        QTest::addColumn<QStringList>("editions");
        QTest::addColumn<QStringList>("copies");
        const QStringList marc21Editions{
            u"9787020002207|红楼梦|曹雪芹|||"_s, // ISBN-10 with X
            u"9787020192632|呐喊|鲁迅|||"_s, // vernacular only in 880
            u"9787506365437|活着|余华|作家出版社|2012|I247.57 Y794"_s,
        };
        // The lost copy (39000004) is not imported; the loan keeps its due date.
        const QStringList marc21Copies{
            u"39000001|9787506365437|on_shelf|在架||I247.57/Y794|CPL STACKS"_s,
            u"39000002|9787506365437|on_loan|借出|2027-07-15|I247.57/Y794|CPL STACKS"_s,
            u"39000003|9787506365437|library_use|仅供馆内阅览||I247.57/Y794|CPL REF"_s,
            u"39000010|9787020002207|on_shelf|在架|||STACKS"_s,
        };
        QTest::addRow("MARC21 MARCXML") << kMarc21 << false << QString() << marc21Editions << marc21Copies;
        QTest::addRow("MARC21 ISO2709 UTF-8") << kMarc21 << true << QString() << marc21Editions << marc21Copies;
        const QStringList cnEditions{
            u"9787020156580|朱镕基答记者问|刘䶮|人民出版社|2009|"_s,
            u"9787506365437|活着|余华|作家出版社|2012|I247.57"_s,
        };
        // 905 $f 2 makes two copies of one barcode; with no circulation data they are
        // held but not known to be on the shelf.
        const QStringList cnCopies{
            u"0012345|9787506365437|unavailable|馆藏（状态未知）||I247.57/Y794|中文借阅室"_s,
            u"0012345#2|9787506365437|unavailable|馆藏（状态未知）||I247.57/Y794|中文借阅室"_s,
            u"0012348|9787020156580|unavailable|馆藏（状态未知）||D61/Z874|社科阅览室"_s,
        };
        QTest::addRow("CNMARC MARCXML") << kCnmarc << false << QString() << cnEditions << cnCopies;
        // 䶮 is outside GBK: only a real GB18030 conversion keeps it.
        QTest::addRow("CNMARC ISO2709 GB18030") << kCnmarc << true << u"gb18030"_s << cnEditions << cnCopies;
    }
    void formats()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, iso2709);
        QFETCH(QString, charset);
        QFETCH(QStringList, editions);
        QFETCH(QStringList, copies);
        ServerProcess server;
        QCOMPARE(server.importJson(kLibraries).exitCode, 0);
        QString error;
        const QString file = marcFile(server.dataDir(), xml, iso2709, charset, &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        QStringList args{u"--no-covers"_s, u"--library"_s, u"LOCAL"_s};
        if (!charset.isEmpty())
            args += {u"--marc-charset"_s, charset};
        const auto result = server.import(file, args);
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QVERIFY2(result.output.contains(QString::number(editions.size()) + u" editions, "_s
                                        + QString::number(copies.size()) + u" copies"_s),
                 qPrintable(result.output));
        QCOMPARE(rows(server, kEditions), editions);
        QCOMPARE(rows(server, kCopies), copies);
        // A second import of the same file changes nothing.
        QCOMPARE(server.import(file, args).exitCode, 0);
        QCOMPARE(rows(server, kCopies), copies);
    }

    void editionsOnlyWithoutALibrary()
    {
        ServerProcess server;
        QString error;
        const QString file = marcFile(server.dataDir(), kMarc21, true, {}, &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        const auto result = server.import(file, {u"--no-covers"_s});
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QCOMPARE(rows(server, u"SELECT count(*) FROM editions"_s), QStringList{u"3"_s});
        QCOMPARE(rows(server, u"SELECT count(*) FROM copies"_s), QStringList{u"0"_s});
    }

    // A record without an ISBN is rejected with its number and 001, the rest only with
    // --skip-invalid, as for JSON.
    void invalidRecordsAreReported_data()
    {
        QTest::addColumn<bool>("iso2709");
        QTest::addRow("MARCXML") << false;
        QTest::addRow("ISO2709") << true;
    }
    void invalidRecordsAreReported()
    {
        QFETCH(bool, iso2709);
        ServerProcess server;
        QByteArray xml = kMarc21;
        xml.replace("</collection>", QByteArray(kBadMarc21Record + "</collection>"));
        QString error;
        const QString file = marcFile(server.dataDir(), xml, iso2709, {}, &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        const auto refused = server.import(file, {u"--no-covers"_s});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.errors.contains(u"record 4 (001 m4): no ISBN in 020 or 010"_s), qPrintable(refused.errors));
        QVERIFY2(refused.errors.contains(u"nothing was imported"_s), qPrintable(refused.errors));
        QCOMPARE(rows(server, u"SELECT count(*) FROM editions"_s), QStringList{u"0"_s});
        const auto skipping = server.import(file, {u"--no-covers"_s, u"--skip-invalid"_s});
        QVERIFY2(skipping.exitCode == 0, qPrintable(skipping.errors));
        QVERIFY(skipping.output.contains(u"skipped 1 invalid record(s)"_s));
        QCOMPARE(rows(server, u"SELECT count(*) FROM editions"_s), QStringList{u"3"_s});
    }

    void unreadableFiles()
    {
        ServerProcess server;
        QString error;
        const QString file = marcFile(server.dataDir(), kMarc21, true, {}, &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        // A record cut short: its length says more than the file holds.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray whole = f.readAll();
        f.resize(whole.size() - 40);
        f.close();
        const auto cut = server.import(file, {u"--no-covers"_s, u"--skip-invalid"_s});
        QCOMPARE(cut.exitCode, 0);
        QVERIFY2(cut.errors.contains(u"record 3: bad record length"_s), qPrintable(cut.errors));
        QCOMPARE(rows(server, u"SELECT count(*) FROM editions"_s), QStringList{u"2"_s});

        const QString broken = marcFile(server.dataDir(), kMarc21.left(kMarc21.size() - 30), false, {}, &error);
        const auto xml = server.import(broken, {u"--no-covers"_s});
        QCOMPARE(xml.exitCode, 1);
        QVERIFY2(xml.errors.contains(u"not readable MARCXML"_s), qPrintable(xml.errors));

        const auto charset = server.import(file, {u"--marc-charset"_s, u"no-such-charset"_s});
        QCOMPARE(charset.exitCode, 1);
        QVERIFY2(charset.errors.contains(u"cannot convert from the charset no-such-charset"_s),
                 qPrintable(charset.errors));
    }

    void copiesOnlyForALibraryWithImportedCopies_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("why");
        QTest::addRow("own system") << u"REMOTE"_s << u"library REMOTE answers from its own system"_s;
        QTest::addRow("unknown") << u"NOPE"_s << u"no library NOPE"_s;
    }
    void copiesOnlyForALibraryWithImportedCopies()
    {
        QFETCH(QString, library);
        QFETCH(QString, why);
        ServerProcess server;
        QCOMPARE(server.importJson(kLibraries).exitCode, 0);
        QString error;
        const QString file = marcFile(server.dataDir(), kMarc21, false, {}, &error);
        const auto result = server.import(file, {u"--no-covers"_s, u"--library"_s, library});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(why), qPrintable(result.errors));
        QCOMPARE(rows(server, u"SELECT count(*) FROM editions"_s), QStringList{u"0"_s});
    }
};

QTEST_GUILESS_MAIN(TestServiceMarc)
#include "tst_service_marc.moc"

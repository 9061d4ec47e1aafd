// The PostgreSQL store against a real PostgreSQL 15: schema versions and migrations, the
// import write, lookup batches, the trigram index, the answer leases and the password rules.

#include "postgres_cluster.h"
#include "search/text.h"
#include "server_process.h"
#include "store/postgresstore.h"
#include "store/upstreamslots.h"

#include <QRegularExpression>
#include <QTest>
#include <QtConcurrent>

using namespace Qt::StringLiterals;
using namespace lendwise::service;

namespace {

ImportBatch::Edition edition(const QString &isbn, const QString &title, const TextNormaliser &normaliser)
{
    ImportBatch::Edition e;
    e.isbn = isbn;
    e.title = title;
    e.titleKey = normaliser.normalise(title);
    return e;
}

} // namespace

class TestServicePostgres : public QObject
{
    Q_OBJECT

    PostgresCluster *m_cluster = nullptr;
    int m_databases = 0;
    TextNormaliser m_normaliser;

    QString freshDatabase()
    {
        const QString name = u"store_"_s + QString::number(++m_databases);
        if (!m_cluster->createDatabase(name))
            qFatal("%s", qPrintable(m_cluster->error()));
        return name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (PostgresCluster::binDir().isEmpty())
            QSKIP("PostgreSQL 15 binaries not installed (postgresql-15); the PostgreSQL store is not tested");
        m_cluster = PostgresCluster::shared();
        QVERIFY2(m_cluster, "the PostgreSQL cluster did not start");
    }

    void schemaIsCreatedOnceWithItsVersion()
    {
        const QString db = freshDatabase();
        {
            PostgresStore store(m_cluster->uri(db));
            QCOMPARE(store.generation(), 0);
        }
        PostgresStore again(m_cluster->uri(db));
        QCOMPARE(m_cluster->rows(db, u"SELECT version FROM schema_version"_s),
                 (QList<QStringList>{{QString::number(PostgresStore::kSchemaVersion)}}));
        QCOMPARE(m_cluster->rows(db, u"SELECT extname FROM pg_extension WHERE extname = 'pg_trgm'"_s).size(), 1);
    }

    void processesStartingTogetherMigrateOnce()
    {
        const QString db = freshDatabase();
        const QString uri = m_cluster->uri(db);
        // Without the advisory lock, concurrent CREATE TABLE would fail in all but one.
        QList<QFuture<QString>> starts;
        for (int i = 0; i < 6; ++i) {
            starts.append(QtConcurrent::run([uri]() -> QString {
                try {
                    PostgresStore store(uri);
                    return {};
                } catch (const SqlError &e) {
                    return QString::fromStdString(e.what());
                }
            }));
        }
        for (QFuture<QString> &f : starts)
            QCOMPARE(f.result(), QString());
        QCOMPARE(m_cluster->rows(db, u"SELECT count(*) FROM schema_version"_s), (QList<QStringList>{{u"1"_s}}));
    }

    void newerSchemaIsRefused()
    {
        const QString db = freshDatabase();
        {
            PostgresStore store(m_cluster->uri(db));
        }
        QVERIFY(m_cluster->exec(db, u"UPDATE schema_version SET version = version + 1"_s));
        try {
            PostgresStore store(m_cluster->uri(db));
            QFAIL("a newer schema was accepted");
        } catch (const SqlError &e) {
            QVERIFY2(QByteArray(e.what()).contains("newer"), e.what());
        }
    }

    void failedMigrationLeavesNothingBehind()
    {
        // A table in the way makes the first step fail halfway; the whole step rolls back.
        const QString db = freshDatabase();
        QVERIFY(m_cluster->exec(db, u"CREATE TABLE releases(x integer)"_s));
        QVERIFY_THROWS_EXCEPTION(SqlError, PostgresStore(m_cluster->uri(db)));
        QCOMPARE(
            m_cluster->rows(db, u"SELECT to_regclass('editions') IS NULL, to_regclass('schema_version') IS NULL"_s),
            (QList<QStringList>{{u"t"_s, u"t"_s}}));
    }

    void olderSchemaIsMigratedKeepingItsRows()
    {
        const QString db = freshDatabase();
        {
            pg::Connection c(m_cluster->uri(db));
            PostgresStore::prepareSchema(c, PostgresStore::kSchemaVersion - 1);
        }
        QVERIFY(m_cluster->exec(db, u"INSERT INTO answer_cache VALUES ('SZL', '9787506365437', 5, false, '{}')"_s));
        PostgresStore store(m_cluster->uri(db));
        QCOMPARE(m_cluster->rows(db, u"SELECT version FROM schema_version"_s),
                 (QList<QStringList>{{QString::number(PostgresStore::kSchemaVersion)}}));
        const auto kept = store.cachedAnswer(u"SZL"_s, u"9787506365437"_s);
        QVERIFY(kept);
        QCOMPARE(kept->fetchedAtMs, 5);
        QVERIFY(store.claimAnswer(u"SZL"_s, u"9787506365437"_s));
    }

    void failedUpgradeKeepsTheOlderSchema()
    {
        // The last step cannot create its table: the version and the rows stay as they were.
        const QString db = freshDatabase();
        {
            pg::Connection c(m_cluster->uri(db));
            PostgresStore::prepareSchema(c, PostgresStore::kSchemaVersion - 1);
        }
        QVERIFY(m_cluster->exec(db, u"CREATE TABLE library_places(x integer);"
                                    " INSERT INTO answer_cache VALUES ('SZL', '9787506365437', 5, false, '{}')"_s));
        QVERIFY_THROWS_EXCEPTION(SqlError, PostgresStore(m_cluster->uri(db)));
        QCOMPARE(m_cluster->rows(db, u"SELECT version FROM schema_version"_s),
                 (QList<QStringList>{{QString::number(PostgresStore::kSchemaVersion - 1)}}));
        QCOMPARE(m_cluster->rows(db, u"SELECT count(*) FROM answer_cache"_s), (QList<QStringList>{{u"1"_s}}));
    }

    void answerClaimIsOneHolderAtATime()
    {
        // Two stores are two sessions, as two processes have.
        const QString uri = m_cluster->uri(freshDatabase());
        auto a = std::make_unique<PostgresStore>(uri);
        PostgresStore b(uri);
        const QString lib = u"SZL"_s, book = u"9787506365437"_s;
        QVERIFY(a->claimAnswer(lib, book));
        QVERIFY(!b.claimAnswer(lib, book));
        QVERIFY(b.claimAnswer(lib, u"9787536692930"_s)); // another edition
        QVERIFY(b.claimAnswer(u"GZL"_s, book)); // another library
        a->releaseAnswer(lib, book);
        QVERIFY(b.claimAnswer(lib, book));
        QVERIFY(!a->claimAnswer(lib, book));
        b.releaseAnswer(lib, book);
        // A holder that goes away takes its claim with it, at once: nothing is left to time out.
        QVERIFY(a->claimAnswer(lib, book));
        a.reset();
        QTRY_VERIFY_WITH_TIMEOUT(b.claimAnswer(lib, book), 2000);
    }

    // Ages are reckoned on the database server's clock, whatever this process's says:
    // stamped with its now(), read back against it, a row from the future negative.
    void answerAgesFollowTheDatabaseClock()
    {
        const QString db = freshDatabase();
        PostgresStore store(m_cluster->uri(db));
        store.putCachedAnswer(u"SZL"_s, u"9787506365437"_s, false, "{}");
        QCOMPARE(m_cluster->rows(db, u"SELECT abs(fetched_at - (extract(epoch from now()) * 1000)::bigint) < 5000"
                                     " FROM answer_cache"_s),
                 (QList<QStringList>{{u"t"_s}}));
        QVERIFY(m_cluster->exec(db, u"UPDATE answer_cache SET fetched_at = (extract(epoch from now()) * 1000)::bigint"
                                    " - 120000"_s));
        const auto aged = store.cachedAnswer(u"SZL"_s, u"9787506365437"_s);
        QVERIFY(aged);
        QVERIFY2(aged->ageMs >= 120000 && aged->ageMs < 125000, qPrintable(QString::number(aged->ageMs)));
        QVERIFY(m_cluster->exec(db, u"UPDATE answer_cache SET fetched_at = (extract(epoch from now()) * 1000)::bigint"
                                    " + 86400000"_s));
        QVERIFY(store.cachedAnswer(u"SZL"_s, u"9787506365437"_s)->ageMs < -86000000);
    }

    void passwordInTheAddressIsRefused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addRow("user:password@") << u"postgresql://lendwise:secret@localhost/lendwise"_s;
        QTest::addRow("password parameter") << u"postgresql:///lendwise?password=secret"_s;
        QTest::addRow("key=value form") << u"dbname=lendwise password=secret"_s;
    }
    void passwordInTheAddressIsRefused()
    {
        QFETCH(QString, uri);
        try {
            pg::Connection c(uri);
            QFAIL("connected with a password in the address");
        } catch (const SqlError &e) {
            QVERIFY2(QByteArray(e.what()).contains("passfile"), e.what());
            QVERIFY2(!QByteArray(e.what()).contains("secret"), e.what());
        }
        QVERIFY(!pg::Connection::describe(uri).contains(u"secret"_s));
    }

    void wrongPasswordFailsWithoutSayingIt()
    {
        const QString passfile = m_cluster->socketDir() + u"/wrong-passfile"_s;
        QFile f(passfile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write("*:*:*:lendwise:not-the-password\n");
        f.close();
        const QString uri
            = u"postgresql:///postgres?host="_s + m_cluster->socketDir() + u"&user=lendwise&passfile="_s + passfile;
        try {
            pg::Connection c(uri);
            QFAIL("connected with a wrong password");
        } catch (const SqlError &e) {
            QVERIFY2(QByteArray(e.what()).contains("password authentication failed"), e.what());
            QVERIFY(!QByteArray(e.what()).contains("not-the-password"));
        }
    }

    // The server and its import take the password from a passfile only, and write it nowhere.
    void serverReadsThePasswordFromAPassfileOnly_data()
    {
        QTest::addColumn<bool>("inUri"); // the password spliced into the URI, else PGPASSFILE
        QTest::addRow("PGPASSFILE") << false;
        QTest::addRow("password in the URI") << true;
    }
    void serverReadsThePasswordFromAPassfileOnly()
    {
        QFETCH(bool, inUri);
        ServerProcess server(ServerProcess::Store::Postgres);
        // The same database, without passfile= in its address.
        QString uri = server.database();
        uri.replace(QRegularExpression(u"&passfile=[^&]*"_s), QString());
        if (inUri)
            uri.replace(u"postgresql:///"_s, u"postgresql://lendwise:"_s + m_cluster->password() + u"@/"_s);
        else
            server.setEnvironmentVariable(u"PGPASSFILE"_s, m_cluster->passfile());
        server.setDatabase(uri);
        const auto imported = server.importJson(R"({"editions": [{"isbn": "9787506365437", "title": "活着"}]})",
                                                {u"--no-covers"_s});
        QVERIFY(!imported.output.contains(m_cluster->password()));
        QVERIFY(!imported.errors.contains(m_cluster->password()));
        if (inUri) {
            QVERIFY(imported.exitCode != 0);
            QVERIFY2(imported.errors.contains(u"passfile"_s), qPrintable(imported.errors));
            QVERIFY(!server.start());
            QVERIFY2(server.output().contains(u"passfile"_s), qPrintable(server.output()));
        } else {
            QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
            QVERIFY2(server.start(), qPrintable(server.error()));
            Client client(server);
            QCOMPARE(client.post(u"/api/search_book"_s, R"({"title":"活着"})").json().value(u"count"_s).toInt(), 1);
        }
        QVERIFY(!server.output().contains(m_cluster->password()));
    }

    void writeIsOneTransactionAndMovesTheGeneration()
    {
        const QString db = freshDatabase();
        PostgresStore store(m_cluster->uri(db));
        ImportBatch batch;
        batch.libraries.append({u"SZL"_s, u"深圳图书馆"_s, u"深圳"_s, u"福田区"_s, u"福中一路2001号"_s, 0, {}});
        ImportBatch::Edition alive = edition(u"9787506365437"_s, u"活着"_s, m_normaliser);
        alive.rating = 9.4;
        alive.ratingCount = 1200;
        alive.cover = QByteArray("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
        alive.coverMime = "image/png";
        batch.editions.append(alive);
        batch.editions.append(edition(u"9787536692930"_s, u"三体"_s, m_normaliser));
        ImportBatch::Copy copy;
        copy.library = u"SZL"_s;
        copy.isbn = u"9787506365437"_s;
        copy.barcode = u"B1"_s;
        copy.status = CopyStatus::OnLoan;
        copy.statusText = u"已借出"_s;
        copy.dueDate = u"2026-01-05"_s;
        batch.copies.append(copy);
        store.write(batch);
        QCOMPARE(store.generation(), 1);

        const auto found = store.editionByIsbn(u"9787506365437"_s);
        QVERIFY(found);
        QCOMPARE(found->title, u"活着"_s);
        QCOMPARE(found->rating, std::optional<double>(9.4));
        QCOMPARE(found->ratingCount, std::optional<qint64>(1200));
        QCOMPARE(store.cover(u"9787506365437"_s)->data, alive.cover);
        const QList<CopyRecord> copies = store.copies(found->id, u"SZL"_s);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].status, CopyStatus::OnLoan);
        QCOMPARE(copies[0].dueDate, u"2026-01-05"_s);

        // The same batch again changes nothing but the generation; dropping the rating removes it.
        batch.editions[0].rating.reset();
        store.write(batch);
        QCOMPARE(store.generation(), 2);
        QCOMPARE(store.titles().size(), std::size_t(2));
        QVERIFY(!store.editionByIsbn(u"9787506365437"_s)->rating);

        // A copy of an unknown library fails the whole batch: nothing of it stays.
        ImportBatch bad;
        bad.editions.append(edition(u"9787020024759"_s, u"围城"_s, m_normaliser));
        copy.library = u"NOPE"_s;
        bad.copies.append(copy);
        QVERIFY_THROWS_EXCEPTION(SqlError, store.write(bad));
        QVERIFY(!store.hasEdition(u"9787020024759"_s));
        QCOMPARE(store.generation(), 2);
    }

    // Batches from several processes add up; a count for an edition that is gone (deleted
    // since it was counted) is dropped instead of failing the batch, which would be tried
    // again for ever.
    void lookupBatchesAddUp()
    {
        const QString db = freshDatabase();
        PostgresStore first(m_cluster->uri(db));
        PostgresStore second(m_cluster->uri(db));
        ImportBatch batch;
        batch.editions.append(edition(u"9787506365437"_s, u"活着"_s, m_normaliser));
        batch.editions.append(edition(u"9787536692930"_s, u"三体"_s, m_normaliser));
        first.write(batch);
        const qint64 alive = first.editionByIsbn(u"9787506365437"_s)->id;
        const qint64 three = first.editionByIsbn(u"9787536692930"_s)->id;
        first.addLookups({{alive, 100, 2}, {three, 100, 1}, {alive, 101, 1}});
        second.addLookups({{alive, 100, 3}, {three + 1000, 100, 7}});
        QHash<std::pair<qint64, qint64>, qint64> counts;
        for (const Store::LookupRow &row : second.lookupsAfter(0))
            counts.insert({row.edition, row.day}, row.count);
        const QHash<std::pair<qint64, qint64>, qint64> expected{
            {{alive, 100}, 5}, {{three, 100}, 1}, {{alive, 101}, 1}};
        QCOMPARE(counts, expected);
    }

    // Each row: a title in the store, a key searched for, whether it matches.
    void trigramSearchIsASubstringMatch_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("matches");
        QTest::addRow("inside") << u"长安的荔枝"_s << u"的荔枝"_s << true;
        QTest::addRow("prefix") << u"长安的荔枝"_s << u"长安的"_s << true;
        QTest::addRow("whole") << u"长安的荔枝"_s << u"长安的荔枝"_s << true;
        QTest::addRow("not there") << u"长安的荔枝"_s << u"的荔子"_s << false;
        QTest::addRow("latin and digits") << u"嫌疑人x的献身"_s << u"x的献"_s << true;
        QTest::addRow("percent is literal") << u"百分之百"_s << u"百%百"_s << false;
        QTest::addRow("underscore is literal") << u"百分之百"_s << u"百_之"_s << false;
        QTest::addRow("percent in a title") << u"100%的人"_s << u"0%的"_s << true;
        QTest::addRow("backslash") << u"a\\b的书"_s << u"a\\b"_s << true;
        QTest::addRow("space inside") << u"哈利 波特与"_s << u"利 波"_s << true;
    }
    void trigramSearchIsASubstringMatch()
    {
        QFETCH(QString, title);
        QFETCH(QString, key);
        QFETCH(bool, matches);
        const QString db = freshDatabase();
        PostgresStore store(m_cluster->uri(db));
        ImportBatch batch;
        ImportBatch::Edition e = edition(u"9787506365437"_s, title, m_normaliser);
        e.titleKey = title;
        batch.editions.append(e);
        store.write(batch);
        // Forced onto the index, to show it answers such patterns and not only a scan does.
        store.connection().execScript("SET enable_seqscan = off");
        QCOMPARE(store.editionsContaining(key).size(), matches ? std::size_t(1) : std::size_t(0));
    }

    void upstreamLimitHoldsAcrossProcesses()
    {
        // Each object has a session of its own, as each server process has.
        const QString uri = m_cluster->uri(freshDatabase());
        auto a = openUpstreamSlots(uri);
        auto b = openUpstreamSlots(uri);
        QCOMPARE(a->take(u"SZL"_s, 2), std::optional<int>(0));
        QCOMPARE(b->take(u"SZL"_s, 2), std::optional<int>(1));
        QCOMPARE(a->take(u"SZL"_s, 2), std::nullopt);
        QCOMPARE(b->take(u"SZL"_s, 2), std::nullopt);
        // Another library has slots of its own.
        QCOMPARE(b->take(u"GZL"_s, 2), std::optional<int>(0));
        b->release(u"SZL"_s, 1);
        QCOMPARE(a->take(u"SZL"_s, 2), std::optional<int>(1));
        // A process that goes away gives its slots back with its session.
        auto c = openUpstreamSlots(uri);
        QCOMPARE(c->take(u"GZL"_s, 1), std::nullopt);
        b.reset();
        std::optional<int> slot;
        QTRY_VERIFY(slot || (slot = c->take(u"GZL"_s, 1))); // takes once, however often it is checked
        QCOMPARE(slot, std::optional<int>(0));
    }

    void trigramIndexServesChineseKeys()
    {
        const QString db = freshDatabase();
        PostgresStore store(m_cluster->uri(db));
        ImportBatch batch;
        for (int i = 0; i < 3000; ++i) {
            QString twelve = u"97870"_s + QString::number(1000000 + i).right(7);
            batch.editions.append(edition(twelve + isbn13CheckDigit(twelve),
                                          (i % 3 ? u"春天的故事"_s : u"城市河流"_s) + QString::number(i),
                                          m_normaliser));
        }
        store.write(batch);
        // Chinese characters count as word characters only in a UTF-8 locale; elsewhere
        // pg_trgm finds no trigrams in them and the index can only be read whole.
        QCOMPARE(m_cluster->rows(db, u"SELECT array_length(show_trgm('城市河流'), 1)"_s),
                 (QList<QStringList>{{u"5"_s}}));
        const QList<QStringList> plan = m_cluster->rows(
            db, u"SET enable_seqscan = off; EXPLAIN SELECT id FROM editions WHERE title_key LIKE '%城市河流2997%'"_s);
        QStringList lines;
        for (const QStringList &row : plan)
            lines.append(row.join(u' '));
        QVERIFY2(lines.join(u'\n').contains(u"editions_title_trigrams"_s), qPrintable(lines.join(u'\n')));
        QCOMPARE(store.editionsContaining(u"城市河流2997"_s).size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestServicePostgres)
#include "tst_service_postgres.moc"

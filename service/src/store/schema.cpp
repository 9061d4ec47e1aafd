/*
 * Keeps a database at the table layout this build works with. Each version has an SQL script, and
 * prepareSchema() runs the ones a database still lacks inside one transaction, together with the
 * new version number; checkSchema() only compares. Both turn away a database that is too new
 * through the same helper. The other functions serve an import: one pair reads and advances the
 * row that marks a catalogue change, the other takes a trigger away and puts it back.
 */
#include "store/schema.h"

#include <string>

namespace lendwise::service {

namespace {

// The tables as the first versioned database had them.
constexpr const char *kVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS libraries(
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  city TEXT NOT NULL DEFAULT '',
  district TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS editions(
  id INTEGER PRIMARY KEY,
  isbn13 TEXT NOT NULL UNIQUE CHECK(length(isbn13) = 13 AND isbn13 GLOB '97[89]*' AND isbn13 NOT GLOB '*[^0-9]*'),
  title TEXT NOT NULL,
  subtitle TEXT NOT NULL DEFAULT '',
  author TEXT NOT NULL DEFAULT '',
  publisher TEXT NOT NULL DEFAULT '',
  pubdate TEXT NOT NULL DEFAULT '',
  callno TEXT NOT NULL DEFAULT '',
  intro TEXT NOT NULL DEFAULT '',
  douban_id TEXT NOT NULL DEFAULT '',
  title_key TEXT NOT NULL
);
CREATE VIRTUAL TABLE IF NOT EXISTS editions_fts USING fts5(
  title_key, content='editions', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS editions_fts_insert AFTER INSERT ON editions BEGIN
  INSERT INTO editions_fts(rowid, title_key) VALUES (new.id, new.title_key);
END;
CREATE TRIGGER IF NOT EXISTS editions_fts_delete AFTER DELETE ON editions BEGIN
  INSERT INTO editions_fts(editions_fts, rowid, title_key) VALUES ('delete', old.id, old.title_key);
END;
CREATE TRIGGER IF NOT EXISTS editions_fts_update AFTER UPDATE OF title_key ON editions BEGIN
  INSERT INTO editions_fts(editions_fts, rowid, title_key) VALUES ('delete', old.id, old.title_key);
  INSERT INTO editions_fts(rowid, title_key) VALUES (new.id, new.title_key);
END;
CREATE TABLE IF NOT EXISTS covers(
  edition_id INTEGER PRIMARY KEY REFERENCES editions(id) ON DELETE CASCADE,
  mime TEXT NOT NULL,
  data BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS copies(
  library_code TEXT NOT NULL REFERENCES libraries(code) ON DELETE CASCADE,
  barcode TEXT NOT NULL,
  edition_id INTEGER NOT NULL REFERENCES editions(id) ON DELETE CASCADE,
  callno TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK(status IN ('on_shelf', 'on_loan', 'library_use', 'unavailable')),
  status_text TEXT NOT NULL,
  due_date TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(library_code, barcode)
);
CREATE INDEX IF NOT EXISTS copies_by_edition ON copies(edition_id, library_code);
CREATE TABLE IF NOT EXISTS lookups(
  edition_id INTEGER NOT NULL REFERENCES editions(id) ON DELETE CASCADE,
  day INTEGER NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY(edition_id, day)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ratings(
  edition_id INTEGER PRIMARY KEY REFERENCES editions(id) ON DELETE CASCADE,
  average REAL NOT NULL,
  count INTEGER NOT NULL
);
-- Where a library's holdings come from when not from its imported copies (JSON,
-- validated at import; never credentials).
CREATE TABLE IF NOT EXISTS library_sources(
  library_code TEXT PRIMARY KEY REFERENCES libraries(code) ON DELETE CASCADE,
  config TEXT NOT NULL
);
-- Answers of remote library systems, per library and edition.
CREATE TABLE IF NOT EXISTS answer_cache(
  library_code TEXT NOT NULL,
  edition_key TEXT NOT NULL,
  fetched_at INTEGER NOT NULL,
  nobook INTEGER NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY(library_code, edition_key)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS releases(
  version TEXT PRIMARY KEY,
  download_url TEXT NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  published TEXT NOT NULL DEFAULT ''
);
)sql";

// A generation only the importer bumps, so that lookup writes do not look like a new
// catalogue; the copies index also covers the order of a library's copies, and titles
// are found by their key without a scan.
constexpr const char *kVersion2 = R"sql(
CREATE TABLE catalogue_state(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  generation INTEGER NOT NULL
);
INSERT INTO catalogue_state(id, generation) VALUES (1, 1);
DROP INDEX IF EXISTS copies_by_edition;
CREATE INDEX copies_by_edition ON copies(edition_id, library_code, barcode);
CREATE INDEX editions_by_title_key ON editions(title_key);
ANALYZE;
)sql";

// Where a library is and when it opens (JSON, checked at import).
constexpr const char *kVersion3 = R"sql(
CREATE TABLE IF NOT EXISTS library_places(
  library_code TEXT PRIMARY KEY REFERENCES libraries(code) ON DELETE CASCADE,
  place TEXT NOT NULL
);
)sql";

// Entry n takes a database from version n to n + 1, so the array needs kSchemaVersion entries, in
// order. A new version is appended and the constant raised with it; an edited entry would not
// reach databases that have already run it.
const char *const kMigrations[] = {kVersion1, kVersion2, kVersion3};

// A new database reports 0, and so does one made before versions were recorded; prepareSchema()
// tells the two apart by looking for a table.
int userVersion(Database &db)
{
    Statement s(db.handle(), "PRAGMA user_version");
    return s.step() ? int(s.integer(0)) : 0;
}

bool hasTable(Database &db, const char *name)
{
    Statement s(db.handle(), "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    s.bind(1, QByteArray(name));
    return s.step();
}

void refuseNewer(Database &db, int version)
{
    if (version > kSchemaVersion)
        throw SchemaError("the database " + db.path().toStdString() + " has schema version " + std::to_string(version)
                          + ", newer than this lendwise-server understands (" + std::to_string(kSchemaVersion)
                          + "); use a newer lendwise-server or another database");
}

} // namespace

void prepareSchema(Database &db)
{
    int version = userVersion(db);
    refuseNewer(db, version);
    if (version < kSchemaVersion) {
        // SQLite cannot switch to WAL inside a transaction, so this comes first. The mode is
        // stored in the file and lasts beyond this connection.
        db.execScript("PRAGMA journal_mode=WAL");
        Transaction tx(db);
        // Read again inside the transaction: another process may have migrated the database since
        // the first read, and running the second script twice would fail on its plain CREATE
        // TABLE.
        version = userVersion(db);
        refuseNewer(db, version);
        // Databases from before the schema carried a version hold the first version's tables.
        if (version == 0 && hasTable(db, "editions"))
            version = 1;
        // The version is also the index of the first script to run: an empty database runs 0, 1
        // and 2, an unversioned one with editions 1 and 2, one already at 3 none.
        for (int step = version; step < kSchemaVersion; ++step)
            db.execScript(kMigrations[step]);
        db.execScript(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        tx.commit();
    }
    // A setting of the connection, not of the file, and without effect inside a transaction. The
    // ON DELETE CASCADE clauses and the refusal of rows for unknown editions depend on it.
    db.execScript("PRAGMA foreign_keys=ON");
    // With WAL this keeps the file consistent after a power cut, though the latest commits may be
    // lost.
    db.execScript("PRAGMA synchronous=NORMAL");
}

void checkSchema(Database &db)
{
    const int version = userVersion(db);
    refuseNewer(db, version);
    if (version < kSchemaVersion)
        throw SchemaError("the database " + db.path().toStdString() + " has schema version " + std::to_string(version)
                          + " and could not be brought up to date");
}

// 0 stands for a missing row; the stored count starts at 1.
qint64 catalogueGeneration(Database &db)
{
    Statement s(db, "SELECT generation FROM catalogue_state WHERE id = 1");
    return s.step() ? s.integer(0) : 0;
}

// Adding within the SQL leaves no gap between a read and a write in which another bump could get
// lost.
void bumpCatalogueGeneration(Database &db)
{
    Statement s(db.handle(), "UPDATE catalogue_state SET generation = generation + 1 WHERE id = 1");
    s.exec();
}

// The update and delete triggers stay. They remove a row's old key from the index first, which
// damages the index if that key was never in it, so rows added meanwhile must not be changed or
// deleted before they are indexed.
void suspendTitleIndexTrigger(Database &db)
{
    db.execScript("DROP TRIGGER IF EXISTS editions_fts_insert");
}

// Does not index the rows added meanwhile; the caller does. The text must match the trigger in the
// first script, which it replaces for good.
void restoreTitleIndexTrigger(Database &db)
{
    db.execScript(R"sql(
CREATE TRIGGER IF NOT EXISTS editions_fts_insert AFTER INSERT ON editions BEGIN
  INSERT INTO editions_fts(rowid, title_key) VALUES (new.id, new.title_key);
END;
)sql");
}

} // namespace lendwise::service

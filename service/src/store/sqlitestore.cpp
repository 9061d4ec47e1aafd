/*
 * Answers catalogue queries and applies imports over a single SQLite connection, whose schema is
 * brought up to date before anything else uses it. A read binds its values, steps through the rows
 * and copies them into plain records, so nothing returned depends on the statement. An import goes
 * through one transaction that also advances the catalogue generation, which callers can poll to
 * notice new data; lookup counts and cached answers are written without touching it. Statements
 * built from the database object come from its cache of prepared ones, those built from the raw
 * handle are prepared anew.
 */
#include "store/sqlitestore.h"

#include "store/schema.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// The size from which write() considers its bulk path: 1000 editions qualify, 999 go row by row.
constexpr qsizetype kBulkEditions = 1000;

// The page cache of a connection for a while (KiB when negative, as PRAGMA cache_size);
// 0 leaves it alone.
class CacheSize
{
public:
    // With size 0 m_previous stays empty, which tells the destructor that there is nothing to put
    // back.
    CacheSize(Database &db, int size)
        : m_db(db)
    {
        if (size == 0)
            return;
        Statement current(db.handle(), "PRAGMA cache_size");
        m_previous = current.step() ? int(current.integer(0)) : -2000;
        set(size);
    }
    ~CacheSize()
    {
        // An exception must not leave a destructor: during the unwinding of another one it would
        // end the process.
        if (m_previous) {
            try {
                set(*m_previous);
            } catch (const std::exception &) {
                // The connection is going bad anyway; its cache size no longer matters.
            }
        }
    }
    CacheSize(const CacheSize &) = delete;
    CacheSize &operator=(const CacheSize &) = delete;

private:
    void set(int size) { m_db.execScript(("PRAGMA cache_size = " + std::to_string(size)).c_str()); }

    Database &m_db;
    std::optional<int> m_previous;
};

// The column order is a contract with readEdition(), which reads by position. The left joins keep
// editions that have no cover or rating, and only the cover's type is read, not its bytes. The
// trailing space lets a WHERE clause follow directly.
#define EDITION_COLUMNS                                                                                                \
    "SELECT e.id, e.isbn13, e.title, e.subtitle, e.author, e.publisher, e.pubdate, e.callno, e.intro,"                 \
    " e.douban_id, c.mime, r.average, r.count"                                                                         \
    " FROM editions e LEFT JOIN covers c ON c.edition_id = e.id LEFT JOIN ratings r ON r.edition_id = e.id "

// The statement must be standing on a row, with the columns of EDITION_COLUMNS first; further
// columns may follow from index 13.
EditionRecord readEdition(const Statement &s)
{
    EditionRecord e;
    e.id = s.integer(0);
    e.isbn13 = s.text(1);
    e.title = s.text(2);
    e.subtitle = s.text(3);
    e.author = s.text(4);
    e.publisher = s.text(5);
    e.pubdate = s.text(6);
    e.callno = s.text(7);
    e.intro = s.text(8);
    e.doubanId = s.text(9);
    e.coverMime = s.text(10);
    // The average is NULL when the edition has no ratings row. That case and a count of 0 both
    // leave the record's rating fields as they were constructed.
    if (!s.isNull(11) && s.integer(12) > 0) {
        e.rating = s.real(11);
        e.ratingCount = s.integer(12);
    }
    return e;
}

// Passes a whole list as one bound value: 3 and 7 become [3,7], which json_each() unfolds in the
// query. The SQL text is thus the same for every list length, so its cached statement can be
// reused. An empty list becomes [] and matches nothing.
QByteArray idList(const QList<qint64> &ids)
{
    QJsonArray a;
    for (qint64 id : ids)
        a.append(id);
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

bool exists(Database &db, const char *sql, const QString &value)
{
    Statement s(db.handle(), sql);
    s.bind(1, value);
    return s.step();
}

} // namespace

SqliteStore::SqliteStore(const QString &path)
    : m_db(path)
{
    prepareSchema(m_db);
}

qint64 SqliteStore::generation()
{
    // data_version moves with every commit of another connection, lookup counts included,
    // so it only says when to read the generation, which only an import moves on.
    if (const qint64 version = m_db.dataVersion(); version != m_dataVersion) {
        // The version is taken before the generation is read. A commit between the two changes the
        // version again, so the next call reads the generation once more instead of missing it.
        m_dataVersion = version;
        m_generation = catalogueGeneration(m_db);
    }
    return m_generation;
}

// Counts are added to what is stored: 4 lookups on a day and a row with 3 more make 7. One
// transaction for all rows saves a commit for each.
void SqliteStore::addLookups(const std::vector<LookupRow> &rows)
{
    Transaction tx(m_db);
    Statement put(m_db.handle(),
                  "INSERT INTO lookups(edition_id, day, count) VALUES (?1, ?2, ?3)"
                  " ON CONFLICT(edition_id, day) DO UPDATE SET count = count + excluded.count");
    for (const LookupRow &row : rows) {
        put.bind(1, row.edition).bind(2, row.day).bind(3, row.count);
        try {
            put.exec();
        } catch (const SqlError &e) {
            // SQLite refuses new values on a statement that has not been reset, so the next row
            // needs this. The failed insert undoes only itself; the rows before it stay in the
            // transaction.
            put.reset();
            // An edition that is gone: its count has nowhere to go.
            if (e.code() != SQLITE_CONSTRAINT)
                throw;
        }
    }
    tx.commit();
}

// One statement for the three counts, so that they describe the same state even while another
// connection commits an import.
CatalogueCounts SqliteStore::counts()
{
    CatalogueCounts c;
    Statement s(m_db.handle(),
                "SELECT (SELECT count(*) FROM libraries), (SELECT count(*) FROM editions),"
                " (SELECT count(*) FROM copies)");
    if (s.step()) {
        c.libraries = s.integer(0);
        c.editions = s.integer(1);
        c.copies = s.integer(2);
    }
    return c;
}

std::vector<Store::TitleRow> SqliteStore::titles()
{
    std::vector<TitleRow> out;
    Statement s(m_db.handle(), "SELECT id, title, title_key FROM editions ORDER BY id");
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2)});
    return out;
}

// The given day itself is left out: 100 returns rows from day 101 on.
std::vector<Store::LookupRow> SqliteStore::lookupsAfter(qint64 day)
{
    std::vector<LookupRow> out;
    Statement s(m_db.handle(), "SELECT edition_id, day, count FROM lookups WHERE day > ?1");
    s.bind(1, day);
    while (s.step())
        out.push_back({s.integer(0), s.integer(1), s.integer(2)});
    return out;
}

// Finds editions whose title key contains the key as one piece. The index is made of
// three-character pieces, so a key shorter than that matches nothing. The ids come in no promised
// order.
std::vector<qint64> SqliteStore::editionsContaining(const QString &key)
{
    std::vector<qint64> out;
    Statement fts(m_db, "SELECT rowid FROM editions_fts WHERE editions_fts MATCH ?1");
    // In quotes the key is one phrase, and characters of the FTS5 query language lose their
    // meaning. Quotes inside it are doubled: a"b is sent as "a""b".
    QString phrase = key;
    phrase.replace(u'"', u"\"\""_s);
    fts.bind(1, QString(u'"' + phrase + u'"'));
    while (fts.step())
        out.push_back(fts.integer(0));
    return out;
}

// The source configuration is left empty in these records; library() fills it, and leaves out the
// place instead. A library without a place gets an empty one through coalesce().
QList<LibraryRecord> SqliteStore::libraries()
{
    QList<LibraryRecord> out;
    Statement s(m_db,
                "SELECT code, name, city, district, address, coalesce(place, '') FROM libraries"
                " LEFT JOIN library_places ON library_code = code ORDER BY position, city, code");
    while (s.step())
        out.append({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), {}, s.text(5).toUtf8()});
    return out;
}

std::optional<LibraryRecord> SqliteStore::library(const QString &code)
{
    Statement s(m_db,
                "SELECT code, name, city, district, address, coalesce(config, '') FROM libraries"
                " LEFT JOIN library_sources ON library_code = code WHERE code = ?1");
    s.bind(1, code);
    if (!s.step())
        return std::nullopt;
    return LibraryRecord{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5).toUtf8()};
}

// Rows come in no promised order, an id given twice yields one record and an unknown id none, so
// callers must match the results by id and not by position.
QList<EditionRecord> SqliteStore::editions(const QList<qint64> &ids)
{
    QList<EditionRecord> out;
    Statement s(m_db, EDITION_COLUMNS "WHERE e.id IN (SELECT value FROM json_each(?1))");
    s.bind(1, idList(ids));
    while (s.step())
        out.append(readEdition(s));
    return out;
}

std::optional<EditionRecord> SqliteStore::editionByIsbn(const QString &isbn13)
{
    Statement s(m_db, EDITION_COLUMNS "WHERE e.isbn13 = ?1");
    s.bind(1, isbn13);
    if (!s.step())
        return std::nullopt;
    return readEdition(s);
}

// Editions the library holds come first, then those with more copies on the shelf, then lower ids.
// With held and free counts of 5/0, 1/1 and 0/0, the second edition leads, the first follows and
// the third is last.
QList<Store::HeldEdition> SqliteStore::editionsByTitleKey(const QString &key, const QString &libraryCode)
{
    Statement s(m_db,
                "SELECT e.id, e.isbn13, e.title, e.subtitle, e.author, e.publisher, e.pubdate, e.callno, e.intro,"
                " e.douban_id, c.mime, r.average, r.count,"
                // Per edition through the copies index, not over every copy the library has.
                " (SELECT count(*) FROM copies h WHERE h.edition_id = e.id AND h.library_code = ?2) AS held,"
                " (SELECT count(*) FROM copies h WHERE h.edition_id = e.id AND h.library_code = ?2"
                "   AND h.status = 'on_shelf') AS free"
                " FROM editions e LEFT JOIN covers c ON c.edition_id = e.id"
                " LEFT JOIN ratings r ON r.edition_id = e.id"
                " WHERE e.title_key = ?1 ORDER BY held > 0 DESC, free DESC, e.id");
    s.bind(1, key).bind(2, libraryCode);
    QList<HeldEdition> out;
    // Column 13 is the held count, the first one after the columns readEdition() takes. The free
    // count serves only the sorting.
    while (s.step())
        out.append({readEdition(s), s.integer(13)});
    return out;
}

QList<CopyRecord> SqliteStore::copies(qint64 editionId, const QString &libraryCode)
{
    QList<CopyRecord> out;
    Statement s(m_db,
                "SELECT barcode, callno, location, status, status_text, due_date FROM copies"
                " WHERE edition_id = ?1 AND library_code = ?2 ORDER BY barcode");
    s.bind(1, editionId).bind(2, libraryCode);
    while (s.step()) {
        CopyRecord c;
        c.barcode = s.text(0);
        c.callno = s.text(1);
        c.location = s.text(2);
        // A status name this build does not know counts as unavailable, so such a copy is not
        // shown as one that can be borrowed.
        c.status = copyStatusFromName(s.text(3)).value_or(CopyStatus::Unavailable);
        c.statusText = s.text(4);
        c.dueDate = s.text(5);
        out.append(std::move(c));
    }
    return out;
}

// Starts a day's count at 1 or adds 1 to it. Unlike addLookups(), it lets the error for an edition
// that is gone reach the caller.
void SqliteStore::addLookup(qint64 editionId, qint64 day)
{
    Statement s(m_db.handle(),
                "INSERT INTO lookups(edition_id, day, count) VALUES (?1, ?2, 1)"
                " ON CONFLICT(edition_id, day) DO UPDATE SET count = count + 1");
    s.bind(1, editionId).bind(2, day);
    s.exec();
}

// Each average weighs as much as its number of ratings: 8.0 from 10 and 6.0 from 30 give (80 +
// 180) / 40 = 6.5. Without rated editions the sums are NULL, and the result is empty rather than
// 0.
std::optional<double> SqliteStore::meanRating()
{
    Statement s(m_db, "SELECT sum(average * count) / sum(count) FROM ratings WHERE count > 0");
    if (!s.step() || s.isNull(0))
        return std::nullopt;
    return s.real(0);
}

// Editions without lookups after that day are absent from the result, not present with 0.
QHash<qint64, qint64> SqliteStore::lookupTotalsAfter(qint64 day)
{
    QHash<qint64, qint64> out;
    Statement s(m_db.handle(), "SELECT edition_id, sum(count) FROM lookups WHERE day > ?1 GROUP BY edition_id");
    s.bind(1, day);
    while (s.step())
        out.insert(s.integer(0), s.integer(1));
    return out;
}

QList<EditionRecord> SqliteStore::ratedEditions()
{
    QList<EditionRecord> out;
    Statement s(m_db.handle(), EDITION_COLUMNS "WHERE r.count > 0 ORDER BY e.id");
    while (s.step())
        out.append(readEdition(s));
    return out;
}

QList<ReleaseRecord> SqliteStore::releases()
{
    QList<ReleaseRecord> out;
    Statement s(m_db, "SELECT version, download_url, notes FROM releases ORDER BY version");
    while (s.step())
        out.append({s.text(0), s.text(1), s.text(2)});
    return out;
}

// An unknown ISBN and an edition without a cover give the same empty result.
std::optional<CoverImage> SqliteStore::cover(const QString &isbn13)
{
    Statement s(m_db,
                "SELECT c.mime, c.data FROM covers c JOIN editions e ON e.id = c.edition_id WHERE e.isbn13 = ?1");
    s.bind(1, isbn13);
    if (!s.step())
        return std::nullopt;
    return CoverImage{s.text(0).toLatin1(), s.blob(1)};
}

bool SqliteStore::hasLibrary(const QString &code)
{
    return exists(m_db, "SELECT 1 FROM libraries WHERE code = ?1", code);
}

bool SqliteStore::hasEdition(const QString &isbn13)
{
    return exists(m_db, "SELECT 1 FROM editions WHERE isbn13 = ?1", isbn13);
}

QSet<QString> SqliteStore::isbnsWithCover()
{
    QSet<QString> out;
    Statement s(m_db.handle(), "SELECT e.isbn13 FROM covers c JOIN editions e ON e.id = c.edition_id");
    while (s.step())
        out.insert(s.text(0));
    return out;
}

void SqliteStore::write(const ImportBatch &batch)
{
    // Everything up to the commit is one transaction, so other connections go on reading the
    // previous catalogue meanwhile. Libraries and editions must be written before the copies,
    // whose foreign keys refer to both.
    Transaction tx(m_db);
    Statement putLibrary(m_db.handle(),
                         "INSERT INTO libraries(code, name, city, district, address, position)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(code) DO UPDATE SET"
                         " name = excluded.name, city = excluded.city, district = excluded.district,"
                         " address = excluded.address, position = excluded.position");
    Statement putSource(m_db.handle(),
                        "INSERT INTO library_sources(library_code, config) VALUES (?1, ?2)"
                        " ON CONFLICT(library_code) DO UPDATE SET config = excluded.config");
    Statement dropSource(m_db.handle(), "DELETE FROM library_sources WHERE library_code = ?1");
    Statement putPlace(m_db.handle(),
                       "INSERT INTO library_places(library_code, place) VALUES (?1, ?2)"
                       " ON CONFLICT(library_code) DO UPDATE SET place = excluded.place");
    Statement dropPlace(m_db.handle(), "DELETE FROM library_places WHERE library_code = ?1");
    for (const ImportBatch::Library &l : batch.libraries) {
        putLibrary.bind(1, l.code).bind(2, l.name).bind(3, l.city).bind(4, l.district).bind(5, l.address);
        putLibrary.bind(6, l.position);
        putLibrary.exec();
        // An empty source or place removes the stored one, so an import describes these in full;
        // skipping the row would leave the old setting in force.
        if (l.holdingsSource.isEmpty())
            dropSource.bind(1, l.code).exec();
        else
            putSource.bind(1, l.code).bind(2, l.holdingsSource).exec();
        if (l.place.isEmpty())
            dropPlace.bind(1, l.code).exec();
        else
            putPlace.bind(1, l.code).bind(2, l.place).exec();
    }

    // A large batch skips the per-row trigger of the trigram index and indexes its new
    // rows in one statement afterwards: the trigger flushes the index on every row. An ISBN
    // twice in the batch would update a row not yet indexed, so such a batch goes row by row.
    bool bulk = batch.editions.size() >= kBulkEditions;
    if (bulk) {
        // The set fails to grow on a repeated ISBN: for A, B, A it stays at 2 on the third, bulk
        // turns false and the loop ends.
        QSet<QString> seen;
        seen.reserve(batch.editions.size());
        for (qsizetype i = 0; bulk && i < batch.editions.size(); ++i) {
            const qsizetype before = seen.size();
            seen.insert(batch.editions[i].isbn);
            bulk = seen.size() > before;
        }
    }
    qint64 lastId = 0;
    if (bulk) {
        // The dividing line between old and new editions: SQLite numbers a new row one above the
        // highest id, so ids above this belong to the batch. An empty table gives 0.
        Statement last(m_db.handle(), "SELECT coalesce(max(id), 0) FROM editions");
        last.step();
        lastId = last.integer(0);
        suspendTitleIndexTrigger(m_db);
    }
    // Room for every page a large batch touches (up to 1 GiB): with the default cache, pages
    // of the indexes spill to the WAL and are written again and again.
    const CacheSize cache(m_db, bulk ? -1048576 : 0);
    // A batch at least as large as the catalogue so far sorts its title keys into a new
    // index faster than it inserts them one by one.
    const bool reindexTitles = bulk && qint64(batch.editions.size()) >= lastId;
    // lastId serves as an upper estimate of the editions stored so far. With 1000 in the batch,
    // the index is rebuilt when lastId is 600 and kept when it is 50000.
    if (reindexTitles)
        m_db.execScript("DROP INDEX IF EXISTS editions_by_title_key");
    // The update on conflict keeps the id of a stored edition, and with it its copies, cover and
    // lookups. INSERT OR REPLACE would delete the row first and take those along through the
    // cascades.
    Statement putEdition(m_db.handle(),
                         "INSERT INTO editions(isbn13, title, subtitle, author, publisher, pubdate, callno, intro,"
                         " douban_id, title_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
                         " ON CONFLICT(isbn13) DO UPDATE SET title = excluded.title, subtitle = excluded.subtitle,"
                         " author = excluded.author, publisher = excluded.publisher, pubdate = excluded.pubdate,"
                         " callno = excluded.callno, intro = excluded.intro, douban_id = excluded.douban_id,"
                         " title_key = excluded.title_key RETURNING id");
    Statement putRating(m_db.handle(),
                        "INSERT INTO ratings(edition_id, average, count) VALUES (?1, ?2, ?3)"
                        " ON CONFLICT(edition_id) DO UPDATE SET average = excluded.average, count = excluded.count");
    Statement dropRating(m_db.handle(), "DELETE FROM ratings WHERE edition_id = ?1");
    Statement putCover(m_db.handle(),
                       "INSERT INTO covers(edition_id, mime, data) VALUES (?1, ?2, ?3)"
                       " ON CONFLICT(edition_id) DO UPDATE SET mime = excluded.mime, data = excluded.data");
    for (const ImportBatch::Edition &e : batch.editions) {
        putEdition.bind(1, e.isbn).bind(2, e.title).bind(3, e.subtitle).bind(4, e.author).bind(5, e.publisher);
        putEdition.bind(6, e.pubdate).bind(7, e.callno).bind(8, e.intro).bind(9, e.doubanId);
        putEdition.bind(10, e.titleKey);
        // The step writes the row and yields its id through RETURNING, whether inserted or
        // updated. The id has to be read before exec() runs the statement to its end.
        putEdition.step();
        const qint64 id = putEdition.integer(0);
        putEdition.exec();
        if (e.rating) {
            putRating.bind(1, id).bind(2, *e.rating).bind(3, e.ratingCount);
            putRating.exec();
        } else if (!bulk || id <= lastId) {
            // Only an edition stored before may have a rating to drop.
            dropRating.bind(1, id);
            dropRating.exec();
        }
        // An edition without a cover in the batch keeps the cover it has, whereas a missing rating
        // removes the stored one.
        if (!e.cover.isEmpty()) {
            putCover.bind(1, id).bind(2, QString::fromLatin1(e.coverMime)).bindBlob(3, e.cover);
            putCover.exec();
        }
    }
    if (bulk) {
        // Takes in just the rows added by this batch. Stored editions whose title key was written
        // again are already handled by the update trigger, which stayed in place.
        Statement index(m_db.handle(),
                        "INSERT INTO editions_fts(rowid, title_key) SELECT id, title_key FROM editions WHERE id > ?1");
        index.bind(1, lastId).exec();
        restoreTitleIndexTrigger(m_db);
    }
    if (reindexTitles)
        m_db.execScript("CREATE INDEX editions_by_title_key ON editions(title_key)");

    // The edition is found by ISBN, including those written just above. An unknown ISBN gives
    // NULL, which the NOT NULL column refuses. Copies that the batch does not mention stay as they
    // are.
    Statement putCopy(m_db.handle(),
                      "INSERT INTO copies(library_code, barcode, edition_id, callno, location, status, status_text,"
                      " due_date) VALUES (?1, ?2, (SELECT id FROM editions WHERE isbn13 = ?3), ?4, ?5, ?6, ?7, ?8)"
                      " ON CONFLICT(library_code, barcode) DO UPDATE SET edition_id = excluded.edition_id,"
                      " callno = excluded.callno, location = excluded.location, status = excluded.status,"
                      " status_text = excluded.status_text, due_date = excluded.due_date");
    for (const ImportBatch::Copy &c : batch.copies) {
        putCopy.bind(1, c.library).bind(2, c.barcode).bind(3, c.isbn).bind(4, c.callno).bind(5, c.location);
        // The name must be one the table's CHECK lists, and one that copyStatusFromName() can turn
        // back when copies() reads it.
        putCopy.bind(6, copyStatusName(c.status)).bind(7, c.statusText).bind(8, c.dueDate);
        putCopy.exec();
    }

    Statement putRelease(m_db.handle(),
                         "INSERT INTO releases(version, download_url, notes, published) VALUES (?1, ?2, ?3, ?4)"
                         " ON CONFLICT(version) DO UPDATE SET download_url = excluded.download_url,"
                         " notes = excluded.notes, published = excluded.published");
    for (const ImportBatch::Release &r : batch.releases) {
        putRelease.bind(1, r.version).bind(2, r.downloadUrl).bind(3, r.notes).bind(4, r.published);
        putRelease.exec();
    }
    // In the same transaction as the data, so whoever sees the new generation also sees the
    // catalogue it stands for.
    bumpCatalogueGeneration(m_db);
    // Fresh statistics, so that the planner keeps choosing the edition and title indexes.
    m_db.execScript("ANALYZE");
    tx.commit();
}

// Milliseconds since the epoch, on the clock SQLite reads for every connection of the file.
#define SQLITE_NOW_MS "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)"

// The age is worked out in the query, by the same clock that stamped the row: fetched at 1000000
// and read at 1000500, it is 500 ms. An answer of any age is returned; whether it is still fresh
// is the caller's decision.
std::optional<Store::CachedAnswer> SqliteStore::cachedAnswer(const QString &library, const QString &edition)
{
    Statement s(m_db.handle(), "SELECT fetched_at, " SQLITE_NOW_MS " - fetched_at, nobook, payload FROM answer_cache"
                               " WHERE library_code = ?1 AND edition_key = ?2");
    s.bind(1, library).bind(2, edition);
    if (!s.step())
        return std::nullopt;
    return CachedAnswer{s.integer(0), s.integer(1), s.integer(2) != 0, s.blob(3)};
}

// A newer answer replaces the older one and restarts its age. The table has no foreign keys, so
// the library and edition need not be in the catalogue.
void SqliteStore::putCachedAnswer(const QString &library, const QString &edition, bool nobook,
                                  const QByteArray &payload)
{
    Statement s(m_db.handle(),
                "INSERT INTO answer_cache(library_code, edition_key, fetched_at, nobook, payload)"
                " VALUES (?1, ?2, " SQLITE_NOW_MS ", ?3, ?4) ON CONFLICT(library_code, edition_key) DO UPDATE SET"
                " fetched_at = excluded.fetched_at, nobook = excluded.nobook, payload = excluded.payload");
    s.bind(1, library).bind(2, edition).bind(3, qint64(nobook)).bind(4, payload);
    s.exec();
}

} // namespace lendwise::service

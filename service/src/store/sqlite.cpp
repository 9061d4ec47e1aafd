/*
 * Wraps the SQLite C interface so that failures become SqlError and handles are released by
 * destructors. A Database owns the connection and a cache of prepared statements keyed by SQL
 * text; a Statement borrows one from it, or prepares its own, and is bound, stepped and read.
 * Statements must be destroyed before their Database, which finalizes the cache and closes the
 * connection.
 */
#include "store/sqlite.h"

namespace lendwise::service {

namespace {
// Call it straight after the failing call, since SQLite keeps just the latest error. The mask
// reduces an extended code to its primary one: 517 (SQLITE_BUSY_SNAPSHOT) becomes 5 (SQLITE_BUSY).
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw SqlError(std::string(what) + ": " + sqlite3_errmsg(db), sqlite3_errcode(db) & 0xff);
}
} // namespace

Statement::Statement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Statement::Statement(Database &db, const char *sql)
    : m_db(db.handle())
{
    CachedStatement &cached = db.m_statements[sql];
    if (cached.inUse) {
        // m_cached stays null here, which tells the destructor to finalize this statement instead
        // of giving it back.
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(m_db, "prepare");
        return;
    }
    if (!cached.statement
        && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached.statement, nullptr) != SQLITE_OK)
        fail(m_db, "prepare");
    // Marked only after preparing has succeeded: a constructor that throws gets no destructor call
    // to clear the flag.
    cached.inUse = true;
    m_stmt = cached.statement;
    m_cached = &cached;
}

Statement::~Statement()
{
    if (!m_cached) {
        sqlite3_finalize(m_stmt);
        return;
    }
    // Reset at once: a statement left stepping would hold its read transaction open.
    sqlite3_reset(m_stmt);
    // A reset keeps the bound values, which would otherwise carry over to the next user.
    sqlite3_clear_bindings(m_stmt);
    m_cached->inUse = false;
}

Statement &Statement::bind(int index, const QString &value)
{
    return bind(index, value.toUtf8());
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, as the QString overload passes a temporary. A null
// string is stored as empty text; SQL NULL needs bindNull. Indexes start at 1.
Statement &Statement::bind(int index, const QByteArray &utf8)
{
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bindBlob(int index, const QByteArray &bytes)
{
    if (sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

bool Statement::step()
{
    // Stepping a finished statement again would make SQLite run it from the start.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        m_done = true;
        return false;
    }
    fail(m_db, "step");
}

void Statement::exec()
{
    // Afterwards the statement can be run again, but reset also clears the bindings, so each value
    // must be bound anew.
    while (step()) { }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_done = false;
}

QString Statement::text(int column) const
{
    // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
    // NULL gives a null QString.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray Statement::blob(int column) const
{
    // SQLite returns a null pointer for an empty blob as well as for NULL; isNull tells them
    // apart.
    const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Database::Database(const QString &path, Open mode)
    : m_path(path)
{
    const QByteArray p = path.toUtf8();
    const int flags = mode == Open::ReadOnly ? SQLITE_OPEN_READONLY
        : mode == Open::ReadWrite            ? SQLITE_OPEN_READWRITE
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // NOMUTEX leaves out SQLite's own locking, so two threads must not use one connection at the
    // same time.
    if (sqlite3_open_v2(p.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        const int code = m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_NOMEM;
        // A failed open can still leave a handle to close, and the message is copied first because
        // it belongs to that handle.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqlError("cannot open " + p.toStdString() + ": " + message, code);
    }
    // The server reads while an import may be writing from another process.
    sqlite3_busy_timeout(m_db, 5000);
}

void Database::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

Database::~Database()
{
    // The connection closes only once none of its statements is left.
    for (auto &[sql, cached] : m_statements)
        sqlite3_finalize(cached.statement);
    sqlite3_close(m_db);
}

// Stops at the first failing statement; earlier ones keep their effect unless a transaction is
// rolled back.
void Database::execScript(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw SqlError(message, sqlite3_errcode(m_db) & 0xff);
    }
}

// Commits made through this connection do not change the number, and it can be compared only with
// earlier values from the same connection.
qint64 Database::dataVersion()
{
    Statement s(*this, "PRAGMA data_version");
    return s.step() ? s.integer(0) : 0;
}

Transaction::Transaction(Database &db)
    : m_db(db)
{
    // Takes the write lock at once, so waiting for another writer happens here and not halfway
    // through the work.
    m_db.execScript("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_open) {
        try {
            // An error is swallowed because throwing from a destructor would end the process, and
            // SQLite may already have rolled back by itself.
            m_db.execScript("ROLLBACK");
        } catch (const SqlError &) {
        }
    }
}

void Transaction::commit()
{
    // If COMMIT throws, m_open is still true and the destructor rolls back.
    m_db.execScript("COMMIT");
    m_open = false;
}

} // namespace lendwise::service

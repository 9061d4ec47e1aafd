#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <unordered_map>

namespace lendwise::service {

class Database;

// A statement kept prepared by its connection.
struct CachedStatement
{
    sqlite3_stmt *statement = nullptr;
    bool inUse = false; // a second use while the first is open prepares its own
};

class SqlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    SqlError(const std::string &what, int code)
        : std::runtime_error(what)
        , m_code(code)
    {
    }
    // SQLite's primary result code, or 0 when the error is our own.
    int code() const { return m_code; }

private:
    int m_code = 0;
};

// A prepared statement. Values only ever enter SQL through bind(), never through the text.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql);
    // Taken from the connection's cache of prepared statements, and given back reset: for
    // the statements run on every request, whose parsing would cost more than the query.
    Statement(Database &db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const QByteArray &utf8);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, qint64(value)); }
    Statement &bind(int index, double value);
    Statement &bindBlob(int index, const QByteArray &bytes);
    Statement &bindNull(int index);

    // True while a row is available.
    bool step();
    // Runs to completion, for statements that return no rows.
    void exec();
    void reset();

    QString text(int column) const;
    QByteArray blob(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    CachedStatement *m_cached = nullptr; // where m_stmt goes back to, when it came from the cache
    bool m_done = false;
};

class Database
{
public:
    enum class Open { ReadWrite, ReadOnly, Create };
    explicit Database(const QString &path, Open mode = Open::Create);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }
    // How long a statement waits for another connection's lock before failing (SQLITE_BUSY).
    void setBusyTimeout(int milliseconds);
    // For fixed SQL without values (schema, pragmas, transactions).
    void execScript(const char *sql);
    // Changes whenever another connection commits; cheap enough to ask per request.
    qint64 dataVersion();

private:
    friend class Statement;

    sqlite3 *m_db = nullptr;
    QString m_path;
    std::unordered_map<std::string, CachedStatement> m_statements; // nodes: stable addresses
};

class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();

private:
    Database &m_db;
    bool m_open = true;
};

} // namespace lendwise::service

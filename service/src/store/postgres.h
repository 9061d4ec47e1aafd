#pragma once

#include "store/sqlite.h" // SqlError, which callers already catch

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace lendwise::service::pg {

// One statement parameter. Values only ever reach SQL as parameters, never through the text.
class Param
{
public:
    Param(const QString &text);
    Param(const char *text) = delete; // a literal belongs in the SQL, or is a QString
    Param(qint64 number);
    Param(int number)
        : Param(qint64(number))
    {
    }
    Param(double number);
    static Param utf8(const QByteArray &text);
    static Param bytes(const QByteArray &data); // sent as binary, for bytea
    static Param null();

    const QByteArray &value() const { return m_value; }
    bool isNull() const { return m_null; }
    bool isBinary() const { return m_binary; }

private:
    Param() = default;
    QByteArray m_value;
    bool m_null = false;
    bool m_binary = false;
};

class Result
{
public:
    explicit Result(pg_result *result);
    ~Result();
    Result(Result &&other) noexcept;
    Result &operator=(Result &&) = delete;
    Result(const Result &) = delete;

    int rows() const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    qint64 integer(int row, int column) const;
    double real(int row, int column) const;
    bool isNull(int row, int column) const;

private:
    friend class Connection;
    pg_result *m_result;
};

// A libpq connection that prepares each distinct statement once and then runs it by name.
class Connection
{
public:
    // `uri` is a postgresql:// URI or key=value string. A password written into it is
    // refused: it would sit on the command line and in the process list.
    explicit Connection(const QString &uri);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Result query(const char *sql, std::initializer_list<Param> params = {});
    // Planned afresh for its values each time, for statements whose best plan depends on
    // them (a LIKE pattern: a generic plan cannot know how selective it is).
    Result queryPlanned(const char *sql, std::initializer_list<Param> params = {});
    // Binary results: bytea columns arrive as their bytes, text as UTF-8.
    Result queryBinary(const char *sql, std::initializer_list<Param> params = {});
    // Fixed SQL without values, possibly several statements (schema, transactions).
    void execScript(const char *sql);

    pg_conn *handle() const { return m_conn; }
    // Counts the sessions this connection has had: it moves on with every reconnect, after
    // which whatever belonged to the old session (advisory locks) is gone.
    int session() const { return m_session; }

    // True for anything --db names that is not a plain file path: a URI (postgresql://,
    // postgres://, any case; any other scheme is refused when connecting) or a key=value string.
    static bool isUri(const QString &text);
    // The connection string as libpq reads it (the scheme in lower case); empty for a URI
    // of another scheme.
    static QString normalised(const QString &uri);
    // The connection string with any password removed, for messages.
    static QString describe(const QString &uri);

private:
    friend class Transaction;
    Result run(const char *sql, std::initializer_list<Param> params, int resultFormat, bool prepare);
    // A connection the server dropped (a restart) is opened again, no sooner than the
    // back-off after a failed attempt; throws while it cannot be.
    void reconnectIfBroken();

    pg_conn *m_conn = nullptr;
    QHash<QByteArray, QByteArray> m_prepared; // SQL text to statement name
    bool m_inTransaction = false;
    int m_session = 1;
    int m_backoffMs = 0;
    QDeadlineTimer m_retryAt; // expired: a reconnect may be tried
};

class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    void commit();

private:
    Connection &m_connection;
    bool m_open = true;
};

// A text[] (or other array) literal of `values`, for unnest()-based bulk statements.
QByteArray arrayLiteral(const QList<QByteArray> &values);
// A LIKE pattern that matches `text` anywhere, with its wildcards escaped.
QString containsPattern(const QString &text);

} // namespace lendwise::service::pg

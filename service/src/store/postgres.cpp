#include "store/postgres.h"

#include <libpq-fe.h>

#include <QList>
#include <QRegularExpression>

#include <algorithm>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace lendwise::service::pg {

namespace {

// libpq ends its messages with a line feed, which is cut off so that the text fits into a log
// line.
[[noreturn]] void fail(const char *what, const char *message)
{
    QByteArray text(message ? message : "");
    while (text.endsWith('\n'))
        text.chop(1);
    throw SqlError(std::string(what) + ": " + text.toStdString());
}

// PQconninfoParse's options of a connection string, or nothing when it does not parse.
std::optional<QHash<QByteArray, QByteArray>> options(const QString &given)
{
    const QString uri = Connection::normalised(given);
    if (uri.isEmpty())
        return std::nullopt;
    char *error = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (!parsed) {
        PQfreemem(error);
        return std::nullopt;
    }
    QHash<QByteArray, QByteArray> out;
    for (PQconninfoOption *o = parsed; o->keyword; ++o) {
        if (o->val)
            out.insert(o->keyword, o->val);
    }
    PQconninfoFree(parsed);
    return out;
}

// Every text is UTF-8 and every statement sees the same names, whatever the server's defaults.
constexpr const char *kSessionSettings = "SET client_encoding = 'UTF8'; SET search_path = public;"
                                         " SET standard_conforming_strings = on; SET client_min_messages = warning";
// After a failed reconnect the next try waits this long, doubling up to the longest, so
// that a stopped server is not hammered by every request.
constexpr int kFirstBackoffMs = 100;
constexpr const char *kConnectTimeoutSeconds = "5";
constexpr int kLongestBackoffMs = 2000;

// The server's answer when all of max_connections are taken ("sorry, too many clients
// already", or "remaining connection slots are reserved …"). Said once per process, and
// plainly: the remedy is in the operator's hands, not in any single request.
void noteRefusal(const std::string &message)
{
    static std::atomic_flag said = ATOMIC_FLAG_INIT;
    if (message.find("too many clients") == std::string::npos
        && message.find("remaining connection slots are reserved") == std::string::npos)
        return;
    if (said.test_and_set())
        return;
    std::fprintf(stderr,
                 "lendwise-server: PostgreSQL refuses more connections: its max_connections are all in use."
                 " Every server process holds up to --db-connections plus 5 connections; keep processes x"
                 " (--db-connections + 5) below max_connections (see service/README.md). Requests meanwhile get"
                 " 503.\n");
}

} // namespace

Param::Param(const QString &text)
    : m_value(text.toUtf8())
{
}

Param::Param(qint64 number)
    : m_value(QByteArray::number(number))
{
}

// 17 significant digits bring back exactly the same double.
Param::Param(double number)
    : m_value(QByteArray::number(number, 'g', 17))
{
}

// For text that is UTF-8 already; it is sent as text like a QString, without converting it twice.
Param Param::utf8(const QByteArray &text)
{
    Param p;
    p.m_value = text;
    return p;
}

// Marked binary, so the server takes the bytes as they are, zero bytes included.
Param Param::bytes(const QByteArray &data)
{
    Param p;
    p.m_value = data;
    p.m_binary = true;
    return p;
}

Param Param::null()
{
    Param p;
    p.m_null = true;
    return p;
}

// Takes ownership of the libpq result and clears it in the destructor.
Result::Result(pg_result *result)
    : m_result(result)
{
}

Result::~Result()
{
    PQclear(m_result);
}

Result::Result(Result &&other) noexcept
    : m_result(other.m_result)
{
    // Leaves the source with null, which PQclear ignores, so the rows are freed once.
    other.m_result = nullptr;
}

int Result::rows() const
{
    return PQntuples(m_result);
}

// SQL NULL reads as an empty string here and as zero in integer(); isNull() tells them apart.
QString Result::text(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

QByteArray Result::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qint64 Result::integer(int row, int column) const
{
    return std::strtoll(PQgetvalue(m_result, row, column), nullptr, 10);
}

double Result::real(int row, int column) const
{
    return std::strtod(PQgetvalue(m_result, row, column), nullptr);
}

bool Result::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

Connection::Connection(const QString &uri)
{
    const auto parsed = options(uri);
    if (!parsed)
        throw SqlError("the database address is neither a file path nor a PostgreSQL connection string"
                       " (postgresql://… or key=value) that parses");
    if (!parsed->value("password").isEmpty())
        throw SqlError("the PostgreSQL connection string holds a password; put it in a passfile"
                       " (PGPASSFILE or passfile=) instead");
    // A server that does not answer at all (a host gone from the network) would hold a
    // connect, and a reconnect on the event loop, for the system's TCP time-out: a few
    // seconds are enough. A connect_timeout in the address is read after this, and wins.
    const QByteArray conninfo = normalised(uri).toUtf8();
    const char *const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char *const values[] = {kConnectTimeoutSeconds, conninfo.constData(), nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(m_conn);
        noteRefusal(message);
        PQfinish(m_conn);
        m_conn = nullptr;
        fail("connect", message.c_str());
    }
    // The server's notices (an advisory lock already gone with a reset session, say) are
    // for its own log; libpq would print each on our standard error.
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    execScript(kSessionSettings);
}

Connection::~Connection()
{
    PQfinish(m_conn);
}

bool Connection::isUri(const QString &text)
{
    // Anything that is not a plain file path: a URI of any scheme in any case, or a
    // key=value string. It goes to libpq, which refuses what it cannot read, so that no
    // connection string (and no password in one) is ever taken for a file name.
    static const QRegularExpression scheme(u"^\\s*[A-Za-z][A-Za-z0-9+.-]*://"_s);
    static const QRegularExpression keyword(u"^\\s*[A-Za-z_]+\\s*="_s);
    return scheme.match(text).hasMatch() || keyword.match(text).hasMatch();
}

QString Connection::normalised(const QString &uri)
{
    // libpq knows its two schemes in lower case only; any other is not a PostgreSQL address.
    static const QRegularExpression scheme(u"^\\s*([A-Za-z][A-Za-z0-9+.-]*)://"_s);
    const QRegularExpressionMatch m = scheme.match(uri);
    if (!m.hasMatch())
        return uri.trimmed();
    const QString name = m.captured(1).toLower();
    if (name != u"postgresql" && name != u"postgres")
        return {};
    return name + uri.mid(m.capturedEnd(1));
}

// For messages: names the database, host and user and leaves out all other options, a password
// among them.
QString Connection::describe(const QString &uri)
{
    const auto parsed = options(uri);
    if (!parsed)
        return u"(unreadable PostgreSQL address)"_s;
    QString out = u"postgresql: dbname="_s + QString::fromUtf8(parsed->value("dbname"));
    if (const QByteArray host = parsed->value("host"); !host.isEmpty())
        out += u" host="_s + QString::fromUtf8(host);
    if (const QByteArray user = parsed->value("user"); !user.isEmpty())
        out += u" user="_s + QString::fromUtf8(user);
    return out;
}

Result Connection::query(const char *sql, std::initializer_list<Param> params)
{
    return run(sql, params, 0, true);
}

// Not prepared: the server plans the statement for the actual values each time, which pays off
// where the best plan depends on them.
Result Connection::queryPlanned(const char *sql, std::initializer_list<Param> params)
{
    return run(sql, params, 0, false);
}

// Results come in binary format, to be read with bytes(); integer() and real() parse text.
Result Connection::queryBinary(const char *sql, std::initializer_list<Param> params)
{
    return run(sql, params, 1, true);
}

void Connection::reconnectIfBroken()
{
    if (PQstatus(m_conn) != CONNECTION_BAD)
        return;
    // Within a transaction its earlier statements are gone with the link: carrying on over a
    // new connection would commit half of it. The transaction fails; the next one reconnects.
    if (m_inTransaction)
        throw SqlError("query: the connection to the database was lost during a transaction");
    if (!m_retryAt.hasExpired())
        throw SqlError("reconnect: the database did not answer; trying again shortly");
    // The server restarted or the link broke: start again, prepared statements and all.
    PQreset(m_conn);
    m_prepared.clear();
    if (PQstatus(m_conn) != CONNECTION_OK) {
        noteRefusal(PQerrorMessage(m_conn));
        m_backoffMs = std::clamp(m_backoffMs * 2, kFirstBackoffMs, kLongestBackoffMs);
        m_retryAt.setRemainingTime(m_backoffMs);
        fail("reconnect", PQerrorMessage(m_conn));
    }
    m_backoffMs = 0;
    m_retryAt = QDeadlineTimer();
    ++m_session;
    execScript(kSessionSettings);
}

Result Connection::run(const char *sql, std::initializer_list<Param> params, int resultFormat, bool prepare)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Param &p : params) {
        values.push_back(p.isNull() ? nullptr : p.value().constData());
        lengths.push_back(int(p.value().size()));
        formats.push_back(p.isBinary() ? 1 : 0);
    }
    for (int attempt = 0;; ++attempt) {
        reconnectIfBroken();
        // A statement of its own (no transaction open) that failed because the link broke
        // is sent once more over a new connection: a restarted server costs no request.
        const bool retriable = attempt == 0 && !m_inTransaction;
        auto broken = [&] { return retriable && PQstatus(m_conn) == CONNECTION_BAD; };
        if (!prepare) {
            Result result(PQexecParams(m_conn, sql, int(params.size()), nullptr, values.data(), lengths.data(),
                                       formats.data(), resultFormat));
            const ExecStatusType status = PQresultStatus(result.m_result);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
                return result;
            if (broken())
                continue;
            fail("query", PQerrorMessage(m_conn));
        }
        const QByteArray text(sql);
        auto it = m_prepared.constFind(text);
        if (it == m_prepared.constEnd()) {
            const QByteArray name = "lw" + QByteArray::number(m_prepared.size());
            Result prepared(PQprepare(m_conn, name.constData(), sql, int(params.size()), nullptr));
            if (PQresultStatus(prepared.m_result) != PGRES_COMMAND_OK) {
                if (broken())
                    continue;
                fail("prepare", PQerrorMessage(m_conn));
            }
            it = m_prepared.insert(text, name);
        }
        Result result(PQexecPrepared(m_conn, it.value().constData(), int(params.size()), values.data(),
                                     lengths.data(), formats.data(), resultFormat));
        const ExecStatusType status = PQresultStatus(result.m_result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return result;
        if (broken())
            continue;
        fail("query", PQerrorMessage(m_conn));
    }
}

// Without parameters PQexec accepts several statements separated by semicolons, which the session
// settings rely on.
void Connection::execScript(const char *sql)
{
    Result result(PQexec(m_conn, sql));
    const ExecStatusType status = PQresultStatus(result.m_result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail("exec", PQerrorMessage(m_conn));
}

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
{
    m_connection.reconnectIfBroken();
    m_connection.execScript("BEGIN");
    m_connection.m_inTransaction = true;
}

Transaction::~Transaction()
{
    if (m_open) {
        try {
            m_connection.execScript("ROLLBACK");
        } catch (const SqlError &) {
            // The connection is gone; the server has rolled back already.
        }
    }
    m_connection.m_inTransaction = false;
}

void Transaction::commit()
{
    m_connection.execScript("COMMIT");
    m_open = false;
    m_connection.m_inTransaction = false;
}

// Builds a PostgreSQL array literal: a"b and c become {"a\"b","c"}, an empty list becomes {}.
// Since each element is quoted, commas, braces, empty strings and the word NULL stay plain text.
QByteArray arrayLiteral(const QList<QByteArray> &values)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        for (const char c : values[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

// Builds a LIKE pattern that finds the text anywhere, with its wildcards taken literally: 50%
// becomes %50\%%. It relies on the backslash being LIKE's default escape. Empty text gives %%,
// which matches any string.
QString containsPattern(const QString &text)
{
    QString out = u"%"_s;
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'%';
    return out;
}

} // namespace lendwise::service::pg

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A throw-away PostgreSQL 15 cluster: initdb into a temporary folder, listening only on
// a Unix socket in that folder, password authentication through a passfile, stopped
// and removed with this object. PostgreSQL refuses to run as root, so under root the
// cluster runs as "nobody" in a folder that user owns.
class PostgresCluster
{
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // The folder holding initdb and pg_ctl (LENDWISE_PG_BINDIR, else Debian's), or
    // empty when they are not installed.
    static QString binDir();

    // For the next start(): how many connections the cluster takes (200 unless set).
    void setMaxConnections(int n) { m_maxConnections = n; }
    bool start();
    void stop();
    // What an operator does to a running cluster: `pg_ctl restart -m fast`, or a fast stop
    // that keeps the data for a later resume().
    bool restart();
    bool pause();
    bool resume();
    QString error() const { return m_error; }

    // A new, empty database; false with the reason in error().
    bool createDatabase(const QString &name);
    // postgresql:// address of a database, the password coming from the passfile.
    QString uri(const QString &database) const;
    QString socketDir() const { return m_dir.path(); }
    QString passfile() const { return m_dir.path() + QStringLiteral("/passfile"); }
    // The password in the passfile, to show it appears nowhere else.
    QString password() const { return m_password; }

    // Every row of a query as text, NULL as "NULL"; empty with error() set on failure.
    QList<QStringList> rows(const QString &database, const QString &sql);
    bool exec(const QString &database, const QString &sql);

    // The one cluster of this test process, started on first use; null (with the
    // reason printed) when it cannot start.
    static PostgresCluster *shared();

private:
    // Runs a PostgreSQL program, as "nobody" when we are root.
    bool run(const QString &program, const QStringList &arguments, int timeoutMs);

    QTemporaryDir m_dir;
    QString m_password;
    bool m_asNobody = false;
    bool m_running = false;
    int m_maxConnections = 200;
    QString m_error;
};

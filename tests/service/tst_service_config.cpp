// The server's settings: read from the command line, the environment and a settings
// file, checked in one place, printed with secrets masked.

#include "config/serverconfig.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lendwise::service;

class TestServiceConfig : public QObject
{
    Q_OBJECT

private slots:
    void settings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment"); // NAME=VALUE
        QTest::addColumn<QByteArray>("file"); // the --config file; empty: none
        // Good settings: a line --print-config shows. Bad ones: part of the complaint.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("problem");

        const QStringList none;
        QTest::addRow("defaults") << none << none << QByteArray() << u"listen = 127.0.0.1:8443  (default)"_s
                                  << QString();
        QTest::addRow("access log off by default")
            << none << none << QByteArray() << u"access-log = off  (default)"_s << QString();
        QTest::addRow("access log to standard error") << QStringList{u"--access-log"_s, u"-"_s} << none << QByteArray()
                                                      << u"access-log = -  (command line)"_s << QString();
        QTest::addRow("IPv6 listen") << QStringList{u"--listen"_s, u"[::1]:0"_s} << none << QByteArray()
                                     << u"listen = [::1]:0  (command line)"_s << QString();
        QTest::addRow("from the environment") << none << QStringList{u"LENDWISE_SERVER_MAX_CONNECTIONS=7"_s}
                                              << QByteArray() << u"max-connections = 7  (environment)"_s << QString();
        QTest::addRow("command line before environment")
            << QStringList{u"--max-connections"_s, u"9"_s} << QStringList{u"LENDWISE_SERVER_MAX_CONNECTIONS=7"_s}
            << QByteArray() << u"max-connections = 9  (command line)"_s << QString();
        QTest::addRow("environment before file")
            << none << QStringList{u"LENDWISE_SERVER_MAX_CONNECTIONS=7"_s} << QByteArray("max-connections = 5\n")
            << u"max-connections = 7  (environment)"_s << QString();
        QTest::addRow("file with comments and a switch")
            << none << none << QByteArray("# the shared box\n\nreuse-port\nworkers = \"3\"\n")
            << u"workers = 3  (settings file)"_s << QString();
        QTest::addRow("switch off in a file") << none << none << QByteArray("insecure-http = no\n")
                                              << u"insecure-http = no  (settings file)"_s << QString();
        QTest::addRow("switch from the environment")
            << none << QStringList{u"LENDWISE_SERVER_REUSE_PORT=yes"_s} << QByteArray()
            << u"reuse-port = yes  (environment)"_s << QString();
        QTest::addRow("blank environment line is not a setting")
            << none << QStringList{u"LENDWISE_SERVER_LISTEN="_s} << QByteArray()
            << u"listen = 127.0.0.1:8443  (default)"_s << QString();
        QTest::addRow("password masked")
            << QStringList{u"--db"_s, u"postgresql://lend:hunter2@db.example/lendwise?password=hunter3"_s} << none
            << QByteArray() << u"db = postgresql://lend:***@db.example/lendwise?password=***  (command line)"_s
            << QString();
        QTest::addRow("SQLite path as given") << QStringList{u"--db"_s, u"/srv/lendwise.db"_s} << none << QByteArray()
                                              << u"db = /srv/lendwise.db  (command line)"_s << QString();

        QTest::addRow("listen without port") << QStringList{u"--listen"_s, u"127.0.0.1"_s} << none << QByteArray()
                                             << QString() << u"--listen wants HOST:PORT"_s;
        QTest::addRow("listen port too large") << QStringList{u"--listen"_s, u"127.0.0.1:70000"_s} << none
                                               << QByteArray() << QString() << u"--listen wants HOST:PORT"_s;
        QTest::addRow("listen by name") << QStringList{u"--listen"_s, u"books.example:8443"_s} << none << QByteArray()
                                        << QString() << u"--listen wants HOST:PORT"_s;
        QTest::addRow("zero connections in the environment")
            << none << QStringList{u"LENDWISE_SERVER_MAX_CONNECTIONS=0"_s} << QByteArray() << QString()
            << u"LENDWISE_SERVER_MAX_CONNECTIONS wants a positive number"_s;
        QTest::addRow("bad number on line 2") << none << none << QByteArray("# x\nworkers = many\n") << QString()
                                              << u":2: workers wants a positive number"_s;
        QTest::addRow("unknown setting in the file")
            << none << none << QByteArray("colour = red\n") << QString() << u":1: unknown setting colour"_s;
        QTest::addRow("a file names no other file")
            << none << none << QByteArray("config = /etc/other\n") << QString() << u"unknown setting config"_s;
        QTest::addRow("value missing in the file")
            << none << none << QByteArray("listen\n") << QString() << u"listen wants a value"_s;
        QTest::addRow("cert without key") << QStringList{u"--cert"_s, u"/x.pem"_s} << none << QByteArray() << QString()
                                          << u"--cert and --key go together"_s;
        QTest::addRow("version without download")
            << none << QStringList{u"LENDWISE_SERVER_LATEST_VERSION=2.0"_s} << QByteArray() << QString()
            << u"--latest-version and --download-url go together"_s;
        QTest::addRow("public URL not http") << QStringList{u"--public-url"_s, u"ftp://books.example"_s} << none
                                             << QByteArray() << QString() << u"--public-url wants an absolute"_s;
        QTest::addRow("public URL with a query")
            << QStringList{u"--public-url"_s, u"https://books.example/?a=1"_s} << none << QByteArray() << QString()
            << u"--public-url wants an absolute"_s;
        QTest::addRow("negative cache time") << QStringList{u"--cache-fresh"_s, u"-1"_s} << none << QByteArray()
                                             << QString() << u"--cache-fresh wants a number of seconds"_s;
        QTest::addRow("switch neither yes nor no")
            << none << QStringList{u"LENDWISE_SERVER_REUSE_PORT=maybe"_s} << QByteArray() << QString()
            << u"LENDWISE_SERVER_REUSE_PORT wants yes or no"_s;
        QTest::addRow("empty access log") << QStringList{u"--access-log"_s, u""_s} << none << QByteArray() << QString()
                                          << u"--access-log wants a file"_s;
        QTest::addRow("unknown option") << QStringList{u"--colour"_s} << none << QByteArray() << QString()
                                        << u"colour"_s;
        QTest::addRow("unknown command") << QStringList{u"serve"_s} << none << QByteArray() << QString()
                                         << u"unknown command serve"_s;
        QTest::addRow("settings file missing")
            << QStringList{u"--config"_s, u"/nonexistent/server.conf"_s} << none << QByteArray() << QString()
            << u"cannot read the settings file /nonexistent/server.conf"_s;
    }
    void settings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QStringList args = QStringList{u"lendwise-server"_s} + arguments;
        if (!file.isEmpty()) {
            QFile f(dir.filePath(u"server.conf"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
            args += {u"--config"_s, f.fileName()};
        }
        QProcessEnvironment env;
        for (const QString &entry : std::as_const(environment))
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        const ServerConfigResult result = readServerConfig(args, env);
        if (!problem.isEmpty()) {
            QVERIFY2(!result.config, qPrintable(describeServerConfig(*result.config)));
            QVERIFY2(result.problem.contains(problem), qPrintable(result.problem));
            return;
        }
        QVERIFY2(result.config, qPrintable(result.problem));
        const QString printed = describeServerConfig(*result.config);
        QVERIFY2(printed.split(u'\n').contains(shown), qPrintable(printed));
        QVERIFY(!printed.contains(u"hunter"_s));
    }

    void settingsFileNamedByTheEnvironment()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(u"server.env.conf"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("listen = 127.0.0.1:9000\n");
        f.close();
        QProcessEnvironment env;
        env.insert(u"LENDWISE_SERVER_CONFIG"_s, f.fileName());
        const ServerConfigResult result = readServerConfig({u"lendwise-server"_s}, env);
        QVERIFY2(result.config, qPrintable(result.problem));
        QCOMPARE(result.config->port, quint16(9000));
        QCOMPARE(result.config->address, QHostAddress(QHostAddress::LocalHost));
    }

    void plainHttpElsewhereIsOnlyAWarning()
    {
        const ServerConfigResult result = readServerConfig(
            {u"lendwise-server"_s, u"--insecure-http"_s, u"--listen"_s, u"0.0.0.0:0"_s}, QProcessEnvironment());
        QVERIFY2(result.config, qPrintable(result.problem));
        QCOMPARE(result.config->warnings, QStringList{u"plain HTTP on a non-loopback address"_s});
    }

    // The executable prints and stops before touching any database; a bad setting exits 2.
    void printConfigExitsWithoutServing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addRow("printed") << QStringList{u"--print-config"_s, u"--db"_s,
                                                u"postgresql://lend:hunter2@127.0.0.1:1/none"_s}
                                 << u"LENDWISE_SERVER_ACCESS_LOG=-"_s << 0
                                 << u"db = postgresql://lend:***@127.0.0.1:1/none  (command line)"_s;
        QTest::addRow("bad environment") << QStringList{u"--print-config"_s} << u"LENDWISE_SERVER_WORKERS=none"_s << 2
                                         << u"LENDWISE_SERVER_WORKERS wants a positive number"_s;
    }
    void printConfigExitsWithoutServing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(environment.section(u'=', 0, 0), environment.section(u'=', 1));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LENDWISE_SERVER_EXECUTABLE), arguments);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString all = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(all.contains(output), qPrintable(all));
        QVERIFY(!all.contains(u"hunter2"_s));
        if (exitCode == 0)
            QVERIFY2(all.contains(u"access-log = -  (environment)"_s), qPrintable(all));
    }
};

QTEST_GUILESS_MAIN(TestServiceConfig)
#include "tst_service_config.moc"

// lendwise-server: the catalogue and holdings server of Lendwise.
//   lendwise-server [--listen HOST:PORT] [--db PATH-OR-URI] [--data-dir DIR] [--cert FILE --key FILE]
//                   [--insecure-http] [--reuse-port] [--latest-version V --download-url URL [--release-notes TEXT]]
//   lendwise-server import FILE [--db PATH-OR-URI] [--data-dir DIR] [--skip-invalid] [--no-covers]

#include "cache/answercache.h"
#include "http/apiserver.h"
#include "http/remoteholdings.h"
#include "http/tls.h"
#include "import/importer.h"
#include "providers/providerregistry.h"
#include "store/catalogue.h"
#include "store/store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lendwise::service;

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

QString defaultDataDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + u"/.local/share"_s;
    return base + u"/lendwise-server"_s;
}

void addStorageOptions(QCommandLineParser &parser)
{
    parser.addOption({u"db"_s,
                      u"SQLite database file (default: DATA-DIR/lendwise.db), or a postgresql:// URI; a"
                      " PostgreSQL password comes from PGPASSFILE or the URI's passfile= only."_s,
                      u"path-or-uri"_s});
    parser.addOption({u"data-dir"_s,
                      u"Folder for the database and the certificate (default: "_s + defaultDataDir() + u")."_s,
                      u"dir"_s});
}

struct Storage
{
    QString dataDir, database;
};

std::optional<Storage> storage(const QCommandLineParser &parser)
{
    Storage s;
    s.dataDir = parser.isSet(u"data-dir"_s) ? parser.value(u"data-dir"_s) : defaultDataDir();
    s.database = parser.isSet(u"db"_s) ? parser.value(u"db"_s) : s.dataDir + u"/lendwise.db"_s;
    const bool file = !isStoreUri(s.database);
    if (!QDir().mkpath(s.dataDir) || (file && !QDir().mkpath(QFileInfo(s.database).absolutePath()))) {
        err() << "lendwise-server: cannot create " << s.dataDir << Qt::endl;
        return std::nullopt;
    }
    return s;
}

int runImport(int argc, char **argv)
{
    // Stand-in covers are drawn with QPainter, which needs a GUI application but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session (cron, CI) Qt falls back to this same folder, but warns on every run.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::tempPath() + u"/runtime-lendwise-server-"_s + QString::number(getuid());
        if (QDir().mkpath(runtime)) {
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        }
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Loads a JSON catalogue of libraries, editions, copies and releases."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"import"_s, u"The import command."_s);
    parser.addPositionalArgument(u"file"_s, u"The catalogue, a JSON file."_s);
    addStorageOptions(parser);
    parser.addOption({u"skip-invalid"_s, u"Load the valid records even when others are rejected."_s});
    parser.addOption({u"no-covers"_s, u"Do not draw stand-in covers for editions without one."_s});
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        err() << "usage: lendwise-server import FILE [--db PATH] [--skip-invalid] [--no-covers]" << Qt::endl;
        return 2;
    }
    if (!QFileInfo(args[1]).isReadable()) {
        err() << "lendwise-server: cannot read " << args[1] << Qt::endl;
        return 1;
    }
    const auto where = storage(parser);
    if (!where)
        return 1;
    try {
        const std::unique_ptr<Store> store = openStore(where->database);
        TextNormaliser normaliser;
        ImportOptions options;
        options.skipInvalid = parser.isSet(u"skip-invalid"_s);
        options.generateCovers = !parser.isSet(u"no-covers"_s);
        const ImportReport report = importCatalogue(*store, normaliser, args[1], options);
        if (!report.fatal.isEmpty()) {
            err() << "lendwise-server: " << report.fatal << Qt::endl;
            return 1;
        }
        for (const QString &problem : report.problems)
            err() << args[1] << ": " << problem << Qt::endl;
        if (!report.loaded) {
            err() << "lendwise-server: " << report.problems.size()
                  << " invalid record(s); nothing was imported (use --skip-invalid to load the rest)" << Qt::endl;
            return 1;
        }
        out() << "imported " << report.libraries << " libraries, " << report.editions << " editions, " << report.copies
              << " copies, " << report.releases << " releases into " << describeStore(where->database);
        if (!report.problems.isEmpty())
            out() << "; skipped " << report.problems.size() << " invalid record(s)";
        out() << Qt::endl;
        return 0;
    } catch (const SqlError &e) {
        err() << "lendwise-server: " << e.what() << Qt::endl;
        return 1;
    }
}

void addHoldingsOptions(QCommandLineParser &parser)
{
    parser.addOption({u"credentials"_s,
                      u"JSON file with the user and password of each library system that needs them."_s, u"file"_s});
    parser.addOption({u"cache-fresh"_s, u"Seconds a library system's answer is used without asking again (600)."_s,
                      u"seconds"_s, u"600"_s});
    parser.addOption({u"cache-stale"_s,
                      u"Seconds after that an answer is still given at once while it is refreshed (86400)."_s,
                      u"seconds"_s, u"86400"_s});
}

struct HoldingsSettings
{
    QHash<QString, Credentials> credentials;
    CacheTimes times;
};

std::optional<HoldingsSettings> holdingsSettings(const QCommandLineParser &parser)
{
    HoldingsSettings settings;
    if (parser.isSet(u"credentials"_s)) {
        QString problem;
        const auto read = readCredentialsFile(parser.value(u"credentials"_s), &problem);
        if (!read) {
            err() << "lendwise-server: " << problem << Qt::endl;
            return std::nullopt;
        }
        settings.credentials = *read;
    }
    for (const auto &[name, target] :
         {std::pair{u"cache-fresh"_s, &settings.times.fresh}, std::pair{u"cache-stale"_s, &settings.times.stale}}) {
        bool ok = false;
        const qint64 seconds = parser.value(name).toLongLong(&ok);
        if (!ok || seconds < 0 || seconds > 365LL * 86400) {
            err() << "lendwise-server: --" << name << " wants a number of seconds" << Qt::endl;
            return std::nullopt;
        }
        *target = std::chrono::seconds(seconds);
    }
    return settings;
}

std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host == u"localhost")
        host = u"127.0.0.1"_s;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    const QHostAddress address(host);
    if (!ok || port > 65535 || address.isNull())
        return std::nullopt;
    return std::pair{address, quint16(port)};
}

int runServer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"The catalogue and holdings server of Lendwise."_s);
    parser.addHelpOption();
    parser.addOption({u"listen"_s, u"Address and port (default 127.0.0.1:8443; port 0 picks a free one)."_s,
                      u"host:port"_s, u"127.0.0.1:8443"_s});
    addStorageOptions(parser);
    parser.addOption({u"cert"_s, u"PEM certificate (chain) to serve instead of the self-signed one."_s, u"file"_s});
    parser.addOption({u"key"_s, u"PEM private key of --cert."_s, u"file"_s});
    parser.addOption({u"insecure-http"_s, u"Serve plain HTTP, for local experiments only."_s});
    parser.addOption({u"reuse-port"_s,
                      u"Share the address with other lendwise-server processes (SO_REUSEPORT); give them"
                      " one PostgreSQL database with --db."_s});
    parser.addOption({u"latest-version"_s, u"Version offered by /api/app_version."_s, u"version"_s});
    parser.addOption({u"download-url"_s, u"Download address offered with --latest-version."_s, u"url"_s});
    parser.addOption({u"release-notes"_s, u"Release notes offered with --latest-version."_s, u"text"_s});
    addHoldingsOptions(parser);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        err() << "lendwise-server: unknown command " << parser.positionalArguments().constFirst() << Qt::endl;
        return 2;
    }

    ServerOptions options;
    const auto listen = parseListen(parser.value(u"listen"_s));
    if (!listen) {
        err() << "lendwise-server: --listen wants HOST:PORT with a numeric address, e.g. 127.0.0.1:8443" << Qt::endl;
        return 2;
    }
    options.address = listen->first;
    if (parser.isSet(u"insecure-http"_s) && !options.address.isLoopback())
        err() << "lendwise-server: warning: plain HTTP on a non-loopback address" << Qt::endl;
    options.port = listen->second;
    options.reusePort = parser.isSet(u"reuse-port"_s);
    if (parser.isSet(u"latest-version"_s) != parser.isSet(u"download-url"_s)) {
        err() << "lendwise-server: --latest-version and --download-url go together" << Qt::endl;
        return 2;
    }
    if (parser.isSet(u"latest-version"_s))
        options.release = ReleaseRecord{parser.value(u"latest-version"_s), parser.value(u"download-url"_s),
                                        parser.value(u"release-notes"_s)};
    const auto where = storage(parser);
    if (!where)
        return 1;

    if (!parser.isSet(u"insecure-http"_s)) {
        if (parser.isSet(u"cert"_s) != parser.isSet(u"key"_s)) {
            err() << "lendwise-server: --cert and --key go together" << Qt::endl;
            return 2;
        }
        QString problem;
        std::optional<TlsFiles> files;
        const bool selfSigned = !parser.isSet(u"cert"_s);
        if (selfSigned)
            files = ensureSelfSignedCertificate(where->dataDir, &problem);
        else
            files = TlsFiles{parser.value(u"cert"_s), parser.value(u"key"_s)};
        if (files)
            options.tls = serverConfiguration(*files, &problem);
        if (!options.tls) {
            err() << "lendwise-server: " << problem << Qt::endl;
            return 1;
        }
        const QString certificate = QFileInfo(files->certificate).absoluteFilePath();
        out() << "certificate: " << certificate << Qt::endl;
        if (selfSigned)
            out() << "  self-signed; start Lendwise with --ca-file " << certificate << Qt::endl;
    }

    const auto holdings = holdingsSettings(parser);
    if (!holdings)
        return 2;

    try {
        Catalogue catalogue(openStore(where->database));
        ApiServer server(catalogue, options);
        ProviderRegistry registry(holdings->credentials);
        StoreAnswers answers(catalogue.store());
        AnswerCache cache(answers, holdings->times);
        RemoteHoldings remote(registry, cache);
        server.setRemoteHoldings(&remote);
        QString problem;
        if (!server.listen(&problem)) {
            err() << "lendwise-server: " << problem << Qt::endl;
            return 1;
        }
        out() << "database: " << describeStore(where->database) << Qt::endl;
        out() << "listening on " << server.baseUrl() << Qt::endl;
        return app.exec();
    } catch (const SqlError &e) {
        err() << "lendwise-server: " << e.what() << Qt::endl;
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(u"lendwise-server"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LENDWISE_VERSION));
    if (argc > 1 && qstrcmp(argv[1], "import") == 0)
        return runImport(argc, argv);
    return runServer(argc, argv);
}

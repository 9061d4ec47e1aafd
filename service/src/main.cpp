// lendwise-server: the catalogue and holdings server of Lendwise.
//   lendwise-server [--listen HOST:PORT] [--db PATH-OR-URI] [--data-dir DIR] [--cert FILE --key FILE]
//                   [--insecure-http] [--reuse-port] [--latest-version V --download-url URL [--release-notes TEXT]]
//                   [--public-url URL] [--max-connections N] [--max-connections-per-peer N] [--workers N]
//   lendwise-server import FILE [--db PATH-OR-URI] [--data-dir DIR] [--skip-invalid] [--no-covers]
//                   [--marc-charset CHARSET] [--library CODE [--items 952|852|905]]
//   lendwise-server probe LIBRARY-CODE ISBN [--db PATH-OR-URI] [--data-dir DIR] [--credentials FILE]
// Exit status: 0 done, 1 failed while running, 2 wrong usage (probe: 3 when the library system fails).

#include "cache/answercache.h"
#include "http/apiserver.h"
#include "http/probe.h"
#include "http/remoteholdings.h"
#include "http/tls.h"
#include "import/importer.h"
#include "import/marcimport.h"
#include "providers/providerregistry.h"
#include "store/catalogue.h"
#include "store/schema.h"
#include "store/store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTextStream>

#include <QSocketNotifier>

#include <sqlite3.h>
#include <systemd/sd-daemon.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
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

// Parses like QCommandLineParser::process(), but a usage error exits with 2.
bool parseArguments(QCommandLineParser &parser, const QCoreApplication &app, int *exitCode)
{
    if (!parser.parse(app.arguments())) {
        err() << "lendwise-server: " << parser.errorText() << Qt::endl;
        *exitCode = 2;
        return false;
    }
    if (parser.isSet(u"version"_s)) {
        out() << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << Qt::endl;
        *exitCode = 0;
        return false;
    }
    if (parser.isSet(u"help"_s)) {
        out() << parser.helpText();
        out().flush();
        *exitCode = 0;
        return false;
    }
    return true;
}

struct Storage
{
    QString dataDir, database;
};

// `create`: the database may be new (import); otherwise it must exist.
std::optional<Storage> storage(const QCommandLineParser &parser, bool create)
{
    Storage s;
    s.dataDir = parser.isSet(u"data-dir"_s) ? parser.value(u"data-dir"_s) : defaultDataDir();
    s.database = parser.isSet(u"db"_s) ? parser.value(u"db"_s) : s.dataDir + u"/lendwise.db"_s;
    const bool file = !isStoreUri(s.database);
    if (file && !create && !QFileInfo::exists(s.database)) {
        err() << "lendwise-server: no database at " << QFileInfo(s.database).absoluteFilePath()
              << "; load a catalogue first with: lendwise-server import FILE" << Qt::endl;
        return std::nullopt;
    }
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
    parser.setApplicationDescription(u"Loads a JSON catalogue of libraries, editions, copies and releases, or the"
                                      " bibliographic records of a MARC file (ISO2709 or MARCXML) as editions."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(u"import"_s, u"The import command."_s);
    parser.addPositionalArgument(u"file"_s, u"The catalogue: a JSON file, or MARC records (ISO2709 or MARCXML)."_s);
    addStorageOptions(parser);
    parser.addOption({u"skip-invalid"_s, u"Load the valid records even when others are rejected."_s});
    parser.addOption({u"no-covers"_s, u"Do not draw stand-in covers for editions without one."_s});
    parser.addOption({u"marc-charset"_s,
                      u"Charset of ISO2709 records whose leader does not say UTF-8 (e.g. gb18030; default marc8)."_s,
                      u"charset"_s});
    parser.addOption({u"library"_s,
                      u"MARC only: the library (answering from imported copies) whose copies the item fields are."_s,
                      u"code"_s});
    parser.addOption({u"items"_s, u"MARC only: the item fields, 952 (Koha), 852 or 905 (CNMARC); default 952 for"
                                  " MARC21 and 905 for UNIMARC records."_s,
                      u"field"_s});
    int exitCode = 0;
    if (!parseArguments(parser, app, &exitCode))
        return exitCode;
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        err() << "usage: lendwise-server import FILE [--db PATH] [--skip-invalid] [--no-covers] [--marc-charset CHARSET]"
                 " [--library CODE [--items 952|852|905]]"
              << Qt::endl;
        return 2;
    }
    MarcImportOptions marc;
    marc.charset = parser.value(u"marc-charset"_s);
    marc.library = parser.value(u"library"_s);
    if (parser.isSet(u"items"_s)) {
        marc.mapping = holdingsMappingFromName(parser.value(u"items"_s));
        if (!marc.mapping || *marc.mapping == HoldingsMapping::Opac) {
            err() << "lendwise-server: --items wants 952, 852 or 905" << Qt::endl;
            return 2;
        }
    }
    if (!QFileInfo(args[1]).isReadable()) {
        err() << "lendwise-server: cannot read " << args[1] << Qt::endl;
        return 1;
    }
    const auto where = storage(parser, true);
    if (!where)
        return 1;
    try {
        const std::unique_ptr<Store> store = openStore(where->database);
        TextNormaliser normaliser;
        ImportOptions options;
        options.skipInvalid = parser.isSet(u"skip-invalid"_s);
        options.generateCovers = !parser.isSet(u"no-covers"_s);
        QFile file(args[1]);
        const bool isMarc = file.open(QIODevice::ReadOnly) && sniffMarc(file.read(4096)) != MarcFileFormat::NotMarc;
        if (!isMarc && (parser.isSet(u"library"_s) || parser.isSet(u"items"_s) || parser.isSet(u"marc-charset"_s))) {
            err() << "lendwise-server: --marc-charset, --library and --items are for MARC files" << Qt::endl;
            return 2;
        }
        const ImportReport report = isMarc ? importMarc(*store, normaliser, args[1], options, marc)
                                           : importCatalogue(*store, normaliser, args[1], options);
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
    } catch (const SchemaError &e) {
        err() << "lendwise-server: " << e.what() << Qt::endl;
        return 1;
    } catch (const SqlError &e) {
        err() << "lendwise-server: " << describeStore(where->database) << ": " << e.what() << Qt::endl;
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

int runProbe(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Asks one library's own system for one ISBN, past the answer cache, and prints"
                                      " what the server would answer and the record it chose."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(u"probe"_s, u"The probe command."_s);
    parser.addPositionalArgument(u"library"_s, u"The library's code."_s);
    parser.addPositionalArgument(u"isbn"_s, u"The ISBN to look up (any form)."_s);
    addStorageOptions(parser);
    addHoldingsOptions(parser);
    int exitCode = 0;
    if (!parseArguments(parser, app, &exitCode))
        return exitCode;
    const QStringList args = parser.positionalArguments();
    if (args.size() != 3) {
        err() << "usage: lendwise-server probe LIBRARY-CODE ISBN [--db PATH] [--credentials FILE]" << Qt::endl;
        return 2;
    }
    const auto where = storage(parser, false);
    const auto holdings = holdingsSettings(parser);
    if (!where || !holdings)
        return 2;
    try {
        CatalogueState state(where->database);
        Catalogue catalogue(state);
        ProviderRegistry registry(holdings->credentials);
        int status = 1;
        probeLibrary(catalogue, registry, args[1], args[2], [&](const ProbeReport &report) {
            if (!report.problem.isEmpty()) {
                err() << "lendwise-server: " << report.problem << Qt::endl;
            } else if (report.local) {
                out() << report.description << "; there is no library system to ask" << Qt::endl;
                status = 0;
            } else {
                out() << "library: " << report.description << Qt::endl;
                out() << "answer:" << Qt::endl
                      << QString::fromUtf8(QJsonDocument(report.answer).toJson(QJsonDocument::Indented));
                if (!report.detail.isEmpty())
                    out() << "diagnostic: " << report.detail << Qt::endl;
                if (!report.rawRecord.isEmpty())
                    out() << "record:" << Qt::endl << QString::fromUtf8(report.rawRecord) << Qt::endl;
                const QString result = report.answer.value(u"library_result"_s).toObject().value(u"status"_s).toString();
                status = result == u"ok" || result == u"nobook" ? 0 : 3;
            }
            app.exit(status);
        });
        app.exec();
        return status;
    } catch (const SqlError &e) {
        err() << "lendwise-server: " << e.what() << Qt::endl;
        return 1;
    }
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

// SIGTERM and SIGINT arrive on a pipe, so that the event loop handles them like any input.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

bool positiveInt(const QCommandLineParser &parser, const QString &name, int *value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int n = parser.value(name).toInt(&ok);
    if (!ok || n < 1) {
        err() << "lendwise-server: --" << name << " wants a positive number" << Qt::endl;
        return false;
    }
    *value = n;
    return true;
}

// The one listening socket systemd hands over, if it does.
std::optional<int> activatedSocket(QString *problem)
{
    const int n = sd_listen_fds(1);
    if (n <= 0)
        return std::nullopt;
    if (n > 1)
        *problem = u"systemd passed "_s + QString::number(n) + u" sockets; the unit should pass one"_s;
    else if (sd_is_socket(SD_LISTEN_FDS_START, AF_UNSPEC, SOCK_STREAM, 1) <= 0)
        *problem = u"the socket passed by systemd is not a listening stream socket"_s;
    return SD_LISTEN_FDS_START;
}

// Tests shorten the HTTP deadlines through this one table, "head=500,body=800,handshake=500,idle=2000"
// (milliseconds); the product runs with the defaults in HttpLimits.
void applyTestTiming(HttpLimits &limits)
{
    const QByteArray table = qgetenv("LENDWISE_SERVER_TEST_TIMING");
    for (const QByteArray &entry : table.split(',')) {
        const QList<QByteArray> pair = entry.split('=');
        if (pair.size() != 2)
            continue;
        const std::chrono::milliseconds value(pair[1].toLongLong());
        if (pair[0] == "head")
            limits.head = value;
        else if (pair[0] == "body")
            limits.body = value;
        else if (pair[0] == "handshake")
            limits.handshake = value;
        else if (pair[0] == "idle")
            limits.idle = value;
    }
}

void raiseFileLimit()
{
    // Each connection is a descriptor; the soft limit is often far below what is allowed.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int runServer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The catalogue and holdings server of Lendwise.\n\n"
        "Commands:\n"
        "  (none)       Serve the catalogue over HTTPS.\n"
        "  import FILE  Load a JSON catalogue into the database (see lendwise-server import --help)."_s);
    parser.addHelpOption();
    parser.addVersionOption();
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
    parser.addOption(
        {u"public-url"_s, u"Address clients reach us at, for cover links (default: the listen address)."_s, u"url"_s});
    parser.addOption({u"max-connections"_s, u"Connections at once, in total (default 4096)."_s, u"n"_s});
    parser.addOption({u"max-connections-per-peer"_s, u"Connections at once from one address (default 512)."_s, u"n"_s});
    parser.addOption({u"workers"_s, u"Threads for database work (default: one per core)."_s, u"n"_s});
    parser.addOption({u"access-log"_s, u"Log every request to FILE, or to standard error with -."_s, u"file"_s});
    addHoldingsOptions(parser);
    int exitCode = 0;
    if (!parseArguments(parser, app, &exitCode))
        return exitCode;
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
    if (parser.isSet(u"public-url"_s)) {
        const QUrl url(parser.value(u"public-url"_s), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()
            || url.hasQuery() || url.hasFragment()) {
            err() << "lendwise-server: --public-url wants an absolute http(s) address, e.g. https://books.example.org"
                  << Qt::endl;
            return 2;
        }
        options.publicUrl = url.toString(QUrl::FullyEncoded);
    }
    if (!positiveInt(parser, u"max-connections"_s, &options.limits.maxConnections)
        || !positiveInt(parser, u"max-connections-per-peer"_s, &options.limits.maxConnectionsPerPeer)
        || !positiveInt(parser, u"workers"_s, &options.workers))
        return 2;
    options.accessLog = parser.value(u"access-log"_s);
    applyTestTiming(options.limits);
    if (parser.isSet(u"cert"_s) != parser.isSet(u"key"_s)) {
        err() << "lendwise-server: --cert and --key go together" << Qt::endl;
        return 2;
    }
    const auto where = storage(parser, false);
    if (!where)
        return 1;

    if (!parser.isSet(u"insecure-http"_s)) {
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

    QString activationProblem;
    if (const auto fd = activatedSocket(&activationProblem))
        options.listenDescriptor = *fd;
    if (!activationProblem.isEmpty()) {
        err() << "lendwise-server: " << activationProblem << Qt::endl;
        return 1;
    }
    raiseFileLimit();

    const QString database
        = isStoreUri(where->database) ? where->database : QFileInfo(where->database).absoluteFilePath();
    const QString named = describeStore(database);
    try {
        // Opened first, it brings an older database up to date before any reader opens it.
        // The answer cache uses it on the event loop; its writes do not move the
        // catalogue generation.
        const std::unique_ptr<Store> answerRows = openStore(database);
        CatalogueState catalogue(database);
        ProviderRegistry registry(holdings->credentials);
        StoreAnswers answers(*answerRows);
        AnswerCache cache(answers, holdings->times);
        RemoteHoldings remote(registry, cache);
        ApiServer server(catalogue, options);
        server.setRemoteHoldings(&remote);
        QString problem;
        if (!server.listen(&problem)) {
            err() << "lendwise-server: " << problem << Qt::endl;
            return 1;
        }

        if (::pipe(g_signalPipe) != 0) {
            err() << "lendwise-server: cannot set up signal handling" << Qt::endl;
            return 1;
        }
        QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
        bool stopping = false;
        QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
            char byte;
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
            if (std::exchange(stopping, true))
                return;
            sd_notify(0, "STOPPING=1");
            // Answers in flight go out; then the counts are saved and the WAL folded in.
            server.shutdown([&app] { app.exit(0); });
        });
        struct sigaction action
        {
        };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);

        out() << "database: " << named << Qt::endl;
        out() << "listening on " << server.baseUrl() << Qt::endl;
        sd_notify(0, "READY=1");
        const int code = app.exec();
        catalogue.flushLookups();
        if (!isStoreUri(database)) {
            try {
                Database db(database, Database::Open::ReadWrite);
                db.execScript("PRAGMA wal_checkpoint(TRUNCATE)");
            } catch (const SqlError &e) {
                err() << "lendwise-server: " << named << ": checkpoint failed: " << e.what() << Qt::endl;
            }
        }
        return code;
    } catch (const SchemaError &e) {
        err() << "lendwise-server: " << e.what() << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        err() << "lendwise-server: cannot use the database " << named << ": " << e.what() << Qt::endl;
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(u"lendwise-server"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LENDWISE_VERSION));
    // SQLite's memory statistics take one process-wide mutex on every allocation, which
    // the reader threads then queue on; nothing here reads those statistics.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (argc > 1 && qstrcmp(argv[1], "import") == 0)
        return runImport(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "probe") == 0)
        return runProbe(argc, argv);
    return runServer(argc, argv);
}

// lendwise-server: the catalogue and holdings server of Lendwise.
//   lendwise-server [--config FILE] [--print-config] [--listen HOST:PORT] [--db PATH-OR-URI] [--data-dir DIR]
//                   [--cert FILE --key FILE] [--public-certificate FILE] [--insecure-http] [--reuse-port]
//                   [--latest-version V --download-url URL [--release-notes TEXT]] [--public-url URL]
//                   [--max-connections N] [--max-connections-per-peer N] [--workers N] [--db-connections N]
//                   [--access-log FILE|-] [--operator-contact CONTACT]
//                   (every option also as LENDWISE_SERVER_NAME in the environment; see serverconfig.h)
//   lendwise-server import FILE [--db PATH-OR-URI] [--data-dir DIR] [--skip-invalid] [--no-covers]
//                   [--marc-charset CHARSET] [--library CODE [--items 952|852|905]]
//   lendwise-server probe LIBRARY-CODE ISBN [--db PATH-OR-URI] [--data-dir DIR] [--credentials FILE]
//                   [--operator-contact CONTACT]
// Exit status: 0 done, 1 failed while running, 2 wrong usage or no database (probe: 3 when the library
// system fails).

#include "cache/answercache.h"
#include "config/serverconfig.h"
#include "http/apiserver.h"
#include "http/probe.h"
#include "http/publiccertificate.h"
#include "http/remoteholdings.h"
#include "http/tls.h"
#include "import/importer.h"
#include "import/marcimport.h"
#include "logging/journal.h"
#include "providers/providerregistry.h"
#include "store/catalogue.h"
#include "store/schema.h"
#include "store/secretfile.h"
#include "store/store.h"
#include "store/upstreamslots.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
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

// Reports on standard output are information, on standard error errors, each line tagged
// with its priority when the journal reads it.
QTextStream &out()
{
    // The device is built before the stream that points to it. Function statics are destroyed in
    // reverse order, so at exit the stream goes first, while its device still exists.
    static JournalStream device(STDOUT_FILENO, QtInfoMsg);
    static QTextStream s(&device);
    return s;
}

QTextStream &err()
{
    // Standard error is tested for the journal separately from standard output, since either one
    // can be redirected alone.
    static JournalStream device(STDERR_FILENO, QtCriticalMsg);
    static QTextStream s(&device);
    return s;
}

QString defaultDataDir()
{
    // The result is empty when Qt cannot determine the location; the usual path below the home
    // folder then takes its place.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + u"/.local/share"_s;
    return base + u"/lendwise-server"_s;
}

// Serves the import and probe commands; the server gets the same two settings from
// readServerConfig. An option left out reads as an empty text, which storage() replaces with the
// default.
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
    // Unlike process(), parse() only records the help and version options, so they are answered
    // below. A false return means the command must stop with exitCode, which is 0 for those two
    // and 2 for a usage error.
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
        // The other reports end with Qt::endl, which flushes; the help text does not, so it is
        // flushed by hand.
        out().flush();
        *exitCode = 0;
        return false;
    }
    return true;
}

// The places a command works with after the defaults are filled in; database is either a file path
// or a store URI.
struct Storage
{
    QString dataDir, database;
};

// `create`: the database may be new (import); otherwise it must exist. Empty texts: the defaults.
// A missing database is a configuration fault (`missing`), which restarting does not mend.
std::optional<Storage> storage(const QString &dataDir, const QString &database, bool create, bool *missing = nullptr)
{
    Storage s;
    // With --data-dir /srv/lw and no --db, the database becomes /srv/lw/lendwise.db. A --db path
    // is used as given and does not move the data folder.
    s.dataDir = dataDir.isEmpty() ? defaultDataDir() : dataDir;
    s.database = database.isEmpty() ? s.dataDir + u"/lendwise.db"_s : database;
    // A URI names no local file, so neither the existence test nor the creation of a parent folder
    // applies to it.
    const bool file = !isStoreUri(s.database);
    if (file && !create && !QFileInfo::exists(s.database)) {
        err() << "lendwise-server: no database at " << QFileInfo(s.database).absoluteFilePath()
              << "; load a catalogue first with: lendwise-server import FILE" << Qt::endl;
        if (missing)
            *missing = true;
        return std::nullopt;
    }
    // The data folder is created even for a database URI, because the server keeps its self-signed
    // certificate there. mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(s.dataDir) || (file && !QDir().mkpath(QFileInfo(s.database).absolutePath()))) {
        err() << "lendwise-server: cannot create " << s.dataDir << Qt::endl;
        return std::nullopt;
    }
    return s;
}

int runImport(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    // The command word is itself a positional argument, so import FILE counts as two.
    if (args.size() != 2) {
        err() << "usage: lendwise-server import FILE [--db PATH] [--skip-invalid] [--no-covers] [--marc-charset CHARSET]"
                 " [--library CODE [--items 952|852|905]]"
              << Qt::endl;
        return 2;
    }
    MarcImportOptions marc;
    marc.charset = parser.value(u"marc-charset"_s);
    marc.library = parser.value(u"library"_s);
    // Without --items the mapping stays empty, which leaves the choice of item field to the MARC
    // import. Opac is a value of the mapping type but not one that this option accepts.
    if (parser.isSet(u"items"_s)) {
        marc.mapping = holdingsMappingFromName(parser.value(u"items"_s));
        if (!marc.mapping || *marc.mapping == HoldingsMapping::Opac) {
            err() << "lendwise-server: --items wants 952, 852 or 905" << Qt::endl;
            return 2;
        }
    }
    // Tested before storage() and openStore(), so a mistyped file name does not leave a new folder
    // or database behind.
    if (!QFileInfo(args[1]).isReadable()) {
        err() << "lendwise-server: cannot read " << args[1] << Qt::endl;
        return 1;
    }
    const auto where = storage(parser.value(u"data-dir"_s), parser.value(u"db"_s), true);
    if (!where)
        return 1;
    try {
        const std::unique_ptr<Store> store = openStore(where->database);
        TextNormaliser normaliser;
        ImportOptions options;
        options.skipInvalid = parser.isSet(u"skip-invalid"_s);
        options.generateCovers = !parser.isSet(u"no-covers"_s);
        QFile file(args[1]);
        // The first 4096 bytes decide between MARC and JSON. This handle serves only for that
        // look; the importers are given the path. A file that does not open here counts as not
        // MARC.
        const bool isMarc = file.open(QIODevice::ReadOnly) && sniffMarc(file.read(4096)) != MarcFileFormat::NotMarc;
        // MARC options together with another kind of file are a usage error, so the user learns
        // that they would have had no effect.
        if (!isMarc && (parser.isSet(u"library"_s) || parser.isSet(u"items"_s) || parser.isSet(u"marc-charset"_s))) {
            err() << "lendwise-server: --marc-charset, --library and --items are for MARC files" << Qt::endl;
            return 2;
        }
        const ImportReport report = isMarc ? importMarc(*store, normaliser, args[1], options, marc)
                                           : importCatalogue(*store, normaliser, args[1], options);
        // A report has three outcomes. A fatal text means that the file could not be read, and the
        // exit status is 1. Problems with loaded false mean that nothing was written, also 1.
        // Problems with loaded true mean that the other records went in, and the status is 0 with
        // the number skipped in the summary.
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

// The probe declares these for itself; the server takes the same settings from its own
// configuration. The two cache times have text defaults, so a value left out goes through the same
// number check as one given.
void addHoldingsOptions(QCommandLineParser &parser)
{
    parser.addOption({u"credentials"_s,
                      u"JSON file with the user and password of each library system that needs them."_s, u"file"_s});
    parser.addOption({u"operator-contact"_s,
                      u"How the people running a library's web catalogue can reach this server's operator (an"
                      " e-mail or web address); named in the User-Agent of every request to them."_s,
                      u"contact"_s});
    parser.addOption({u"cache-fresh"_s, u"Seconds a library system's answer is used without asking again (600)."_s,
                      u"seconds"_s, u"600"_s});
    parser.addOption({u"cache-stale"_s,
                      u"Seconds after that an answer is still given at once while it is refreshed (86400)."_s,
                      u"seconds"_s, u"86400"_s});
}

// What the holdings side is built from: credentials are keyed by library code, the contact goes to
// the provider registry, and the times go to the server's answer cache.
struct HoldingsSettings
{
    QHash<QString, Credentials> credentials;
    QString operatorContact;
    CacheTimes times;
};

// The probe and the server both end up here, so a credentials file meets the same checks in
// either. No file is a valid setting and leaves the table empty, while a file that fails a check
// gives nullopt after its error has been printed.
std::optional<HoldingsSettings> holdingsSettings(const QString &credentials, const QString &operatorContact,
                                                 qint64 fresh, qint64 stale)
{
    HoldingsSettings settings;
    if (!credentials.isEmpty()) {
        // Any objection to the secret file itself stops the command before readCredentialsFile is
        // called.
        if (const auto exposed = exposedSecretFile(credentials)) {
            err() << "lendwise-server: " << *exposed << Qt::endl;
            return std::nullopt;
        }
        QString problem;
        const auto read = readCredentialsFile(credentials, &problem);
        if (!read) {
            err() << "lendwise-server: " << problem << Qt::endl;
            return std::nullopt;
        }
        settings.credentials = *read;
    }
    settings.operatorContact = operatorContact;
    settings.times.fresh = std::chrono::seconds(fresh);
    settings.times.stale = std::chrono::seconds(stale);
    return settings;
}

std::optional<HoldingsSettings> holdingsSettings(const QCommandLineParser &parser)
{
    // Index 0 holds the fresh time and index 1 the stale time. Text that is no whole number clears
    // ok; negative values and those above 365 days, 31536000 seconds, are refused too.
    qint64 seconds[2] = {};
    for (int i = 0; i < 2; ++i) {
        const QString name = i == 0 ? u"cache-fresh"_s : u"cache-stale"_s;
        bool ok = false;
        seconds[i] = parser.value(name).toLongLong(&ok);
        if (!ok || seconds[i] < 0 || seconds[i] > 365LL * 86400) {
            err() << "lendwise-server: --" << name << " wants a number of seconds" << Qt::endl;
            return std::nullopt;
        }
    }
    return holdingsSettings(parser.value(u"credentials"_s), parser.value(u"operator-contact"_s), seconds[0],
                            seconds[1]);
}

// Asks through a catalogue and a provider registry alone. No AnswerCache is created, which is how
// the probe gets past stored answers. The answer arrives in a callback on the event loop, which
// prints it and chooses the exit status.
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
    parser.addOption({u"title"_s, u"The title the fallback asks for when the ISBN finds nothing (default: our record's)."_s,
                      u"title"_s});
    parser.addOption({u"author"_s, u"The author the fallback asks for with the title."_s, u"author"_s});
    addStorageOptions(parser);
    addHoldingsOptions(parser);
    int exitCode = 0;
    if (!parseArguments(parser, app, &exitCode))
        return exitCode;
    const QStringList args = parser.positionalArguments();
    // The command word, the library code and the ISBN make three.
    if (args.size() != 3) {
        err() << "usage: lendwise-server probe LIBRARY-CODE ISBN [--db PATH] [--credentials FILE]" << Qt::endl;
        return 2;
    }
    // Both settings are worked out before either is tested, so one run prints the faults of both.
    // The false means that a probe never starts a new database file.
    const auto where = storage(parser.value(u"data-dir"_s), parser.value(u"db"_s), false);
    const auto holdings = holdingsSettings(parser);
    if (!where || !holdings)
        return 2;
    try {
        CatalogueState state(where->database);
        Catalogue catalogue(state);
        ProviderRegistry registry(holdings->credentials);
        registry.setOperatorContact(holdings->operatorContact);
        // Stays 1 when the report names a problem. A library without a system to ask sets 0, and
        // otherwise the answer decides.
        int status = 1;
        probeLibrary(
            catalogue, registry, args[1], args[2],
            [&](const ProbeReport &report) {
            if (!report.problem.isEmpty()) {
                err() << "lendwise-server: " << report.problem << Qt::endl;
            } else if (report.local) {
                out() << report.description << "; there is no library system to ask" << Qt::endl;
                status = 0;
            } else {
                out() << "library: " << report.description << Qt::endl;
                out() << "query: " << report.query << Qt::endl;
                out() << "answer:" << Qt::endl
                      << QString::fromUtf8(QJsonDocument(report.answer).toJson(QJsonDocument::Indented));
                if (!report.detail.isEmpty())
                    out() << "diagnostic: " << report.detail << Qt::endl;
                if (!report.hint.isEmpty())
                    out() << "hint: " << report.hint << Qt::endl;
                if (!report.rawRecord.isEmpty())
                    out() << "record:" << Qt::endl << QString::fromUtf8(report.rawRecord) << Qt::endl;
                // Both ok and nobook mean that the library system replied, so a book it does not
                // have still exits with 0. Any other status, or a missing one, which reads as an
                // empty text, gives 3.
                const QString result = report.answer.value(u"library_result"_s).toObject().value(u"status"_s).toString();
                status = result == u"ok" || result == u"nobook" ? 0 : 3;
            }
            app.exit(status);
            },
            parser.value(u"title"_s), parser.value(u"author"_s));
        // The loop keeps this frame alive until the callback has run; the callback refers to
        // status and app, and the lookup to the catalogue and the registry above.
        app.exec();
        return status;
    } catch (const SqlError &e) {
        err() << "lendwise-server: " << e.what() << Qt::endl;
        return 1;
    }
}

// SIGTERM and SIGINT arrive on a pipe, so that the event loop handles them like any input.
int g_signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions, and write is one of them. So it does
// nothing but put a byte into the pipe; the shutdown itself runs in the notifier set up in
// runServer.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// The one listening socket systemd hands over, if it does.
std::optional<int> activatedSocket(QString *problem)
{
    // The argument 1 makes systemd's library remove its variables from the environment, so that a
    // child process does not take the socket for its own. With zero or less there is no socket to
    // take over, and the server opens its own.
    const int n = sd_listen_fds(1);
    if (n <= 0)
        return std::nullopt;
    // The descriptor is returned even when a problem was found, so the caller must look at the
    // problem text before using it. sd_is_socket gives 0 for no and a negative number for an
    // error; both count as a wrong socket. AF_UNSPEC leaves the address family open.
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
    // An unset variable splits into one empty entry, which has no two halves and is skipped. The
    // entry head=500 splits into a name and a number and sets that limit to 500 ms; unknown names
    // change nothing.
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
    // A process may raise its soft limit up to the hard one without privileges, for example from
    // 1024 to 524288. If that fails, the server carries on with the old limit.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Starts in a fixed order: configuration, folders, certificate, holdings settings, systemd's
// socket, database, listening, signals. A step that fails prints its reason and returns before the
// next begins. Status 2 is returned when the configuration cannot be read, the database is missing
// or the holdings settings fail; the other failures return 1.
int runServer(int argc, char **argv)
{
    // Qt's own event dispatcher rather than GLib's: registering and dropping a socket's
    // write notifier, which every answer does, costs a fraction of GLib's.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Qt picks its event dispatcher when the application object is created, so the variable must
    // be set before this line. A value already in the environment is left alone.
    QCoreApplication app(argc, argv);
    QString help;
    ServerConfigResult read = readServerConfig(app.arguments(), QProcessEnvironment::systemEnvironment(), &help);
    if (read.helpShown) {
        out() << help;
        out().flush();
        return 0;
    }
    if (!read.config) {
        err() << "lendwise-server: " << read.problem << Qt::endl;
        return 2;
    }
    // Refers into read, which therefore has to live as long as the function does.
    const ServerConfig &config = *read.config;
    // Like the help above, this returns before storage() runs, so printing the configuration needs
    // no database and creates no folder.
    if (config.printConfig) {
        out() << describeServerConfig(config);
        out().flush();
        return 0;
    }
    // Warnings, not errors, to the journal.
    for (const QString &warning : config.warnings)
        qWarning("lendwise-server: warning: %s", qUtf8Printable(warning));

    ServerOptions options;
    options.address = config.address;
    options.port = config.port;
    options.reusePort = config.reusePort;
    if (!config.latestVersion.isEmpty())
        options.release = ReleaseRecord{config.latestVersion, config.downloadUrl, config.releaseNotes};
    options.publicUrl = config.publicUrl;
    options.limits.maxConnections = config.maxConnections;
    options.limits.maxConnectionsPerPeer = config.maxConnectionsPerPeer;
    options.workers = config.workers;
    options.dbConnections = config.dbConnections;
    options.accessLog = config.accessLog;
    applyTestTiming(options.limits);
    bool missingDatabase = false;
    // The server never starts a new database file: a missing one ends with 2, while a folder that
    // cannot be created ends with 1.
    const auto where = storage(config.dataDir, config.database, false, &missingDatabase);
    if (!where)
        return missingDatabase ? 2 : 1;

    if (!config.insecureHttp) {
        QString problem;
        std::optional<TlsFiles> files;
        // Without a configured certificate, the server uses a self-signed one kept in the data
        // folder.
        const bool selfSigned = config.certificate.isEmpty();
        if (selfSigned)
            files = ensureSelfSignedCertificate(where->dataDir, &problem);
        else
            files = TlsFiles{config.certificate, config.key};
        // Whichever step fails leaves its reason in problem. Without files there is no TLS
        // configuration either, so the one test below covers both failures.
        if (files)
            options.tls = serverConfiguration(*files, &problem);
        if (!options.tls) {
            err() << "lendwise-server: " << problem << Qt::endl;
            return 1;
        }
        // Made absolute so that the printed path can be given to --ca-file from any working
        // folder.
        const QString certificate = QFileInfo(files->certificate).absoluteFilePath();
        out() << "certificate: " << certificate << Qt::endl;
        if (!config.publicCertificate.isEmpty()) {
            // Only the certificate's path is handed over; the key's path is not passed on.
            if (!publishCertificate(certificate, config.publicCertificate, &problem)) {
                err() << "lendwise-server: " << problem << Qt::endl;
                return 1;
            }
            out() << "  published as " << config.publicCertificate << Qt::endl;
        }
        // A client does not accept a self-signed certificate until it is told to, hence the hint.
        // It is left out when a published copy has just been named.
        if (selfSigned && config.publicCertificate.isEmpty())
            out() << "  self-signed; start Lendwise with --ca-file " << certificate << Qt::endl;
    }

    const auto holdings = holdingsSettings(config.credentials, config.operatorContact, config.cacheFreshSeconds,
                                           config.cacheStaleSeconds);
    if (!holdings)
        return 2;

    QString activationProblem;
    if (const auto fd = activatedSocket(&activationProblem))
        options.listenDescriptor = *fd;
    if (!activationProblem.isEmpty()) {
        err() << "lendwise-server: " << activationProblem << Qt::endl;
        return 1;
    }
    // Done before the server listens, so the raised limit already holds for the first connection.
    raiseFileLimit();

    // The database is opened several times below, the last time after the event loop has ended. An
    // absolute path names the same file each time, whatever the working folder; a URI is passed on
    // unchanged.
    const QString database
        = isStoreUri(where->database) ? where->database : QFileInfo(where->database).absoluteFilePath();
    const QString named = describeStore(database);
    try {
        // Opened first, it brings an older database up to date before any reader opens it.
        // The answer cache uses it on the event loop; its writes do not move the
        // catalogue generation.
        const std::unique_ptr<Store> answerRows = openStore(database);
        // Its writes run on the loop that accepts connections: behind an import's write lock
        // one gives up in a moment (the answer still goes out, uncached) instead of stalling it.
        limitLockWaits(*answerRows, 250);
        CatalogueState catalogue(database);
        {
            // Credentials never travel over plain http: such a library stops the start.
            Catalogue reader(catalogue);
            for (auto it = holdings->credentials.cbegin(); it != holdings->credentials.cend(); ++it) {
                const auto library = reader.library(it.key());
                QString unused;
                const auto source = !library || library->holdingsSource.isEmpty()
                    ? std::nullopt
                    : readHoldingsSource(QJsonDocument::fromJson(library->holdingsSource).object(), &unused);
                if (source && source->web() && source->baseUrl.scheme() == u"http") {
                    err() << "lendwise-server: library " << library->code << " has credentials but a plain-http"
                          << " base_url; credentials are never sent over plain http: use https or remove them"
                          << Qt::endl;
                    return 1;
                }
            }
        }
        // The per-library limit on requests in flight, held across every process of the store.
        const std::unique_ptr<UpstreamSlots> upstream = openUpstreamSlots(database);
        // Each object from here to the server is built from ones above it. Locals are destroyed in
        // reverse order, so the server goes first, then the remote holdings, the cache and its
        // answers, and the registry before the slots it points to. Keep this order when adding
        // another.
        ProviderRegistry registry(holdings->credentials, upstream.get());
        registry.setOperatorContact(holdings->operatorContact);
        StoreAnswers answers(*answerRows);
        AnswerCache cache(answers, holdings->times);
        RemoteHoldings remote(registry, cache);
        ApiServer server(catalogue, options);
        server.setRemoteHoldings(&remote);
        QString problem;
        // An address that cannot be used ends the start here, before the ready message is sent to
        // systemd.
        if (!server.listen(&problem)) {
            err() << "lendwise-server: " << problem << Qt::endl;
            return 1;
        }

        // The pipe must exist before the handlers are installed below; until then its ends are -1
        // and the byte of a signal would be lost.
        if (::pipe(g_signalPipe) != 0) {
            err() << "lendwise-server: cannot set up signal handling" << Qt::endl;
            return 1;
        }
        QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
        bool stopping = false;
        QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
            // Taking the byte out of the pipe matters: while it stays there the descriptor remains
            // readable and the notifier would fire again and again.
            char byte;
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
            // The exchange returns false for the first signal and true for later ones, so a second
            // Ctrl-C while answers are still going out does not start another shutdown.
            if (std::exchange(stopping, true))
                return;
            sd_notify(0, "STOPPING=1");
            // Answers in flight go out; then the counts are saved and the WAL folded in.
            server.shutdown([&app] { app.exit(0); });
        });
        // Until the handlers are in place, either signal ends the process at once by its default
        // action. From then on, both lead to the orderly stop above.
        struct sigaction action
        {
        };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // System calls that a signal interrupts are restarted where the system allows it, so that
        // other code meets fewer EINTR failures.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);

        out() << "database: " << named << Qt::endl;
        out() << "listening on " << server.baseUrl() << Qt::endl;
        // Sent once the socket is listening, so units that systemd orders after this one can
        // connect straight away. Without systemd's notification socket the call does nothing.
        sd_notify(0, "READY=1");
        const int code = app.exec();
        // Runs after the loop has ended and before the checkpoint, so that the saved counts are
        // already written when the log is folded in.
        catalogue.flushLookups();
        // Only a file database has SQLite's write-ahead log; a URI store skips this step.
        if (!isStoreUri(database)) {
            try {
                Database db(database, Database::Open::ReadWrite);
                // TRUNCATE copies the log into the database file and then cuts the log to zero
                // length, so a stopped server leaves its data in one file.
                db.execScript("PRAGMA wal_checkpoint(TRUNCATE)");
            } catch (const SqlError &e) {
                // A failed checkpoint is reported but does not change the exit status: the
                // committed data is still in the log, and SQLite reads it at the next opening.
                err() << "lendwise-server: " << named << ": checkpoint failed: " << e.what() << Qt::endl;
            }
        }
        return code;
    } catch (const SchemaError &e) {
        err() << "lendwise-server: " << e.what() << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        // Catches what else is thrown while the server starts or runs and names the database with
        // it. Clauses are tried in order, so this general one has to stay last.
        err() << "lendwise-server: cannot use the database " << named << ": " << e.what() << Qt::endl;
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Comes first so that Qt's messages from here on, also those from creating the application
    // object, get their priority.
    installJournalMessageHandler();
    // Name and version are static settings, so they can be given before any application object
    // exists; each command creates its own. The --version answer prints both.
    QCoreApplication::setApplicationName(u"lendwise-server"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LENDWISE_VERSION));
    // SQLite's memory statistics take one process-wide mutex on every allocation, which
    // the reader threads then queue on; nothing here reads those statistics.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // A command is recognised only as the very first argument; anything else goes to the server's
    // own option reading. The commands must stay below sqlite3_config, which SQLite accepts only
    // before it is initialised, and each of them may open a database.
    if (argc > 1 && qstrcmp(argv[1], "import") == 0)
        return runImport(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "probe") == 0)
        return runProbe(argc, argv);
    return runServer(argc, argv);
}

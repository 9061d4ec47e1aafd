/*
 * Builds the server's configuration from a settings file, the environment and the command line,
 * all driven by one table of settings. Each table entry carries a function that checks and stores
 * a value and one that shows it. readServerConfig applies the sources from weakest to strongest,
 * so a later one overwrites an earlier one, and then checks settings against each other. Each
 * applied value also records its source, which describeServerConfig prints beside it. The first
 * problem ends the reading, and the half-filled configuration is dropped.
 */
#include "config/serverconfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Reads a value into the config: nothing when fine, else what the setting wants
// ("wants a positive number").
using Reader = std::function<QString(ServerConfig &, const QString &)>;
using Shower = std::function<QString(const ServerConfig &)>;

// One entry serves the option parser, the settings file, the environment and the printed listing.
// The helpers below fill it by position, so the order of the fields matters, and fields they leave
// out keep the defaults given here.
struct Setting
{
    QString name; // --name, "name = ..." in the file, LENDWISE_SERVER_NAME
    QString valueName; // empty: a switch
    QString help;
    Reader read;
    Shower show;
    bool secret = false; // printed as *** when set
    bool fromFile = true; // may be given in --config FILE
    bool fromEnvironment = true;
};

// Takes any text as it is, even an empty one, and does not look whether a named file exists. The
// lambdas hold a pointer to the member, not to an object, so the one shared entry works on
// whichever ServerConfig it is handed.
Setting text(QString name, QString valueName, QString help, QString ServerConfig::*member)
{
    return {std::move(name), std::move(valueName), std::move(help),
            [member](ServerConfig &c, const QString &v) {
                c.*member = v;
                return QString();
            },
            [member](const ServerConfig &c) { return c.*member; }};
}

// An empty value means yes, because a switch given without a value arrives here as an empty
// string. Case and outer spaces do not matter: " ON " becomes "on" and is true. Any other word
// gives nullopt, so that a typing error is reported and not taken for no.
std::optional<bool> truth(const QString &value)
{
    const QString v = value.trimmed().toLower();
    if (v.isEmpty() || v == u"1" || v == u"yes" || v == u"true" || v == u"on")
        return true;
    if (v == u"0" || v == u"no" || v == u"false" || v == u"off")
        return false;
    return std::nullopt;
}

// The empty value name is what makes this a switch. On the command line it can only turn the
// setting on; to undo a yes from the settings file, the environment variable has to say no.
Setting toggle(QString name, QString help, bool ServerConfig::*member)
{
    return {std::move(name), QString(), std::move(help),
            [member](ServerConfig &c, const QString &v) {
                const auto on = truth(v);
                if (!on)
                    return u"wants yes or no"_s;
                c.*member = *on;
                return QString();
            },
            [member](const ServerConfig &c) { return c.*member ? u"yes"_s : u"no"_s; }};
}

// Refuses 0 as well as text and numbers too large for an int, and leaves the member alone then.
// For settings where 0 in the config stands for a computed default, that default is had by not
// giving the setting, not by writing 0.
Setting positive(QString name, QString help, int ServerConfig::*member)
{
    return {std::move(name), u"n"_s, std::move(help),
            [member](ServerConfig &c, const QString &v) {
                bool ok = false;
                const int n = v.trimmed().toInt(&ok);
                if (!ok || n < 1)
                    return u"wants a positive number"_s;
                c.*member = n;
                return QString();
            },
            [member](const ServerConfig &c) { return QString::number(c.*member); }};
}

// Here 0 is allowed, and switches that period off. The upper bound is 365 * 86400 = 31536000
// seconds, inclusive, which leaves ample room in 64 bits when the seconds are later turned into
// milliseconds.
Setting seconds(QString name, QString help, qint64 ServerConfig::*member)
{
    return {std::move(name), u"seconds"_s, std::move(help),
            [member](ServerConfig &c, const QString &v) {
                bool ok = false;
                const qint64 n = v.trimmed().toLongLong(&ok);
                if (!ok || n < 0 || n > 365LL * 86400)
                    return u"wants a number of seconds"_s;
                c.*member = n;
                return QString();
            },
            [member](const ServerConfig &c) { return QString::number(c.*member); }};
}

std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString &text)
{
    // The last colon divides host and port, as an IPv6 address has colons of its own: "[::1]:8443"
    // gives the host "[::1]", then "::1" without its brackets, and the port 8443. A text without a
    // colon, or with nothing before it such as ":8443", is refused.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    // Names are not looked up, since QHostAddress parses only numeric addresses. localhost is the
    // one name accepted, and it means the IPv4 loopback address.
    if (host == u"localhost")
        host = u"127.0.0.1"_s;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    const QHostAddress address(host);
    // The range is checked before the cast to 16 bits: 65536 would otherwise wrap to 0, which asks
    // for any free port.
    if (!ok || port > 65535 || address.isNull())
        return std::nullopt;
    return std::pair{address, quint16(port)};
}

// The settings of the server, in the order --help and --print-config list them.
const std::vector<Setting> &settings()
{
    // Built once, on the first call, and not changed afterwards, so the pointers findSetting
    // returns into it stay valid.
    static const std::vector<Setting> table = [] {
        std::vector<Setting> t;
        t.push_back({u"listen"_s, u"host:port"_s,
                     u"Address and port (default 127.0.0.1:8443; port 0 picks a free one)."_s,
                     [](ServerConfig &c, const QString &v) {
                         // The text and its parsed address and port are stored together, so that
                         // the printed setting and the one in use cannot differ. A refused value
                         // changes none of the three.
                         const auto parsed = parseListen(v.trimmed());
                         if (!parsed)
                             return u"wants HOST:PORT with a numeric address, e.g. 127.0.0.1:8443"_s;
                         c.listen = v.trimmed();
                         c.address = parsed->first;
                         c.port = parsed->second;
                         return QString();
                     },
                     [](const ServerConfig &c) { return c.listen; }});
        Setting db = text(u"db"_s, u"path-or-uri"_s,
                          u"SQLite database file (default: DATA-DIR/lendwise.db), or a postgresql:// URI; a"
                          " PostgreSQL password comes from PGPASSFILE or the URI's passfile= only."_s,
                          &ServerConfig::database);
        // The entry's own display function masks the password of a PostgreSQL URI while the rest
        // stays readable; the secret flag would hide the whole value.
        db.show = [](const ServerConfig &c) {
            return c.database.isEmpty() ? u"DATA-DIR/lendwise.db"_s : maskedDatabase(c.database);
        };
        t.push_back(db);
        Setting dataDir = text(u"data-dir"_s, u"dir"_s,
                               u"Folder for the database and the certificate (default: the user's data folder)."_s,
                               &ServerConfig::dataDir);
        dataDir.show
            = [](const ServerConfig &c) { return c.dataDir.isEmpty() ? u"the user's data folder"_s : c.dataDir; };
        t.push_back(dataDir);
        t.push_back(text(u"cert"_s, u"file"_s, u"PEM certificate (chain) to serve instead of the self-signed one."_s,
                         &ServerConfig::certificate));
        t.push_back(text(u"key"_s, u"file"_s, u"PEM private key of --cert."_s, &ServerConfig::key));
        t.push_back(text(u"public-certificate"_s, u"file"_s,
                         u"Also write the certificate (never its key) to FILE, readable by all, for the"
                         " application on this machine."_s,
                         &ServerConfig::publicCertificate));
        t.push_back(toggle(u"insecure-http"_s, u"Serve plain HTTP, for local experiments only."_s,
                           &ServerConfig::insecureHttp));
        t.push_back(toggle(u"reuse-port"_s,
                           u"Share the address with other lendwise-server processes (SO_REUSEPORT); give them"
                           " one PostgreSQL database with --db."_s,
                           &ServerConfig::reusePort));
        t.push_back(text(u"latest-version"_s, u"version"_s, u"Version offered by /api/app_version."_s,
                         &ServerConfig::latestVersion));
        t.push_back(text(u"download-url"_s, u"url"_s, u"Download address offered with --latest-version."_s,
                         &ServerConfig::downloadUrl));
        t.push_back(text(u"release-notes"_s, u"text"_s, u"Release notes offered with --latest-version."_s,
                         &ServerConfig::releaseNotes));
        t.push_back({u"public-url"_s, u"url"_s,
                     u"Address clients reach us at, for cover links (default: the listen address)."_s,
                     [](ServerConfig &c, const QString &v) {
                         // A path is accepted, a query or fragment is not. The address is kept in
                         // its encoded form, so what is printed may differ in spelling from what
                         // was typed.
                         const QUrl url(v.trimmed(), QUrl::StrictMode);
                         if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")
                             || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
                             return u"wants an absolute http(s) address, e.g. https://books.example.org"_s;
                         c.publicUrl = url.toString(QUrl::FullyEncoded);
                         return QString();
                     },
                     [](const ServerConfig &c) { return c.publicUrl; }});
        t.push_back(positive(u"max-connections"_s, u"Connections at once, in total (default 4096)."_s,
                             &ServerConfig::maxConnections));
        t.push_back(positive(u"max-connections-per-peer"_s, u"Connections at once from one address (default 512)."_s,
                             &ServerConfig::maxConnectionsPerPeer));
        Setting workers = positive(
            u"workers"_s,
            u"Threads for work that waits on the database: PostgreSQL's round trips (default: one per core)."_s,
            &ServerConfig::workers);
        // Values below 1 cannot be entered, so a 0 here means that nobody set it, and the listing
        // says what is used instead of showing a bare 0.
        workers.show
            = [](const ServerConfig &c) { return c.workers > 0 ? QString::number(c.workers) : u"one per core"_s; };
        t.push_back(workers);
        Setting dbConnections = positive(u"db-connections"_s,
                                         u"PostgreSQL connections the database threads share (default 4 + workers/2);"
                                         " a few more serve the answer cache, the event loops and the catalogue's"
                                         " bookkeeping."_s,
                                         &ServerConfig::dbConnections);
        dbConnections.show = [](const ServerConfig &c) {
            return c.dbConnections > 0 ? QString::number(c.dbConnections) : u"4 + workers/2"_s;
        };
        t.push_back(dbConnections);
        Setting log = text(u"access-log"_s, u"file"_s,
                           u"Log every request to FILE, or to standard error with - (default: no such log)."_s,
                           &ServerConfig::accessLog);
        // Unlike the other text settings this one refuses an empty value, because an empty member
        // means that there is no log. A line "access-log =" in the settings file is therefore an
        // error.
        log.read = [](ServerConfig &c, const QString &v) {
            if (v.trimmed().isEmpty())
                return u"wants a file, or - for standard error"_s;
            c.accessLog = v.trimmed();
            return QString();
        };
        log.show = [](const ServerConfig &c) { return c.accessLog.isEmpty() ? u"off"_s : c.accessLog; };
        t.push_back(log);
        t.push_back(text(u"credentials"_s, u"file"_s,
                         u"JSON file with the user and password of each library system that needs them."_s,
                         &ServerConfig::credentials));
        t.push_back(text(u"operator-contact"_s, u"contact"_s,
                         u"How the people running a library's web catalogue can reach this server's operator (an"
                         " e-mail or web address); named in the User-Agent of every request to them."_s,
                         &ServerConfig::operatorContact));
        t.push_back(seconds(u"cache-fresh"_s,
                            u"Seconds a library system's answer is used without asking again (600)."_s,
                            &ServerConfig::cacheFreshSeconds));
        t.push_back(seconds(u"cache-stale"_s,
                            u"Seconds after that an answer is still given at once while it is refreshed (86400)."_s,
                            &ServerConfig::cacheStaleSeconds));
        Setting config = text(u"config"_s, u"file"_s,
                              u"Read settings from FILE, \"name = value\" lines; the environment"
                              " (LENDWISE_SERVER_NAME) and the command line go before it."_s,
                              &ServerConfig::configFile);
        // A settings file cannot name another one: readFile reports config as an unknown setting.
        config.fromFile = false;
        t.push_back(config);
        Setting print = toggle(u"print-config"_s, u"Print the settings in force, secrets masked, and exit."_s,
                               &ServerConfig::printConfig);
        // Left to the command line alone, so that no lasting setting can make the server print and
        // exit at each start.
        print.fromFile = false;
        print.fromEnvironment = false;
        t.push_back(print);
        return t;
    }();
    return table;
}

// For example cache-fresh becomes LENDWISE_SERVER_CACHE_FRESH. The copy is needed because replace
// changes the string it is called on.
QString environmentName(const QString &name)
{
    return u"LENDWISE_SERVER_"_s + QString(name).replace(u'-', u'_').toUpper();
}

// The name must match exactly, in lower case and with hyphens; nullptr when there is none.
const Setting *findSetting(const QString &name)
{
    for (const Setting &s : settings()) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// Applies one value; false with `problem` saying where it came from.
bool apply(ServerConfig &config, const Setting &setting, const QString &value, SettingSource source,
           const QString &where, QString *problem)
{
    // The reader stores the value itself when it accepts it, and its complaint completes the
    // sentence begun by where: "--workers" and "wants a positive number". The source is noted only
    // after success, replacing that of a weaker source.
    const QString wanted = setting.read(config, value);
    if (!wanted.isEmpty()) {
        *problem = where + u" "_s + wanted;
        return false;
    }
    config.sources.insert(setting.name, source);
    return true;
}

// Applies the lines in order and stops at the first bad one, so after a failure the config holds
// the lines before it and must not be used. When a name occurs twice, the later line wins.
bool readFile(ServerConfig &config, const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = u"cannot read the settings file "_s + path + u": "_s + file.errorString();
        return false;
    }
    int number = 0;
    while (!file.atEnd()) {
        // Blank lines and comments are counted too, so that the number in a message is the one an
        // editor shows.
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const QString name = (equals < 0 ? line : line.left(equals)).trimmed();
        QString value = equals < 0 ? QString() : line.mid(equals + 1).trimmed();
        // Removes one pair of quotes, which lets a text value keep outer spaces; there are no
        // escapes inside. The size test keeps a single quote character from counting as both ends.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        const QString where = path + u':' + QString::number(number) + u": "_s + name;
        const Setting *setting = findSetting(name);
        if (!setting || !setting->fromFile) {
            *problem = path + u':' + QString::number(number) + u": unknown setting "_s + name;
            return false;
        }
        // A bare name is enough for a switch, where the empty value then means yes, but not for a
        // setting that takes a value.
        if (equals < 0 && !setting->valueName.isEmpty()) {
            *problem = where + u" wants a value (name = value)"_s;
            return false;
        }
        if (!apply(config, *setting, value, SettingSource::File, where, problem))
            return false;
    }
    return true;
}

// Checks between settings, after every source has been read.
bool crossCheck(ServerConfig &config, QString *problem)
{
    // True when exactly one of the two is given. As all sources have been applied by now, the
    // certificate may come from the file and the key from the environment.
    if (config.certificate.isEmpty() != config.key.isEmpty()) {
        *problem = u"--cert and --key go together"_s;
        return false;
    }
    if (config.latestVersion.isEmpty() != config.downloadUrl.isEmpty()) {
        *problem = u"--latest-version and --download-url go together"_s;
        return false;
    }
    // Only a warning: the configuration is still returned, with the text in its warnings for the
    // caller.
    if (config.insecureHttp && !config.address.isLoopback())
        config.warnings.append(u"plain HTTP on a non-loopback address"_s);
    return true;
}

QString sourceName(SettingSource source)
{
    switch (source) {
    case SettingSource::Default:
        return u"default"_s;
    case SettingSource::File:
        return u"settings file"_s;
    case SettingSource::Environment:
        return u"environment"_s;
    case SettingSource::CommandLine:
        return u"command line"_s;
    }
    return {};
}

} // namespace

// Ends in one of three ways: problem is set, helpShown is set, or config is filled. Nothing is
// printed here and the process is not ended, both are left to the caller; helpText may be null.
ServerConfigResult readServerConfig(const QStringList &arguments, const QProcessEnvironment &environment,
                                    QString *helpText)
{
    ServerConfigResult result;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The catalogue and holdings server of Lendwise.\n\n"
        "Commands:\n"
        "  (none)       Serve the catalogue over HTTPS.\n"
        "  import FILE  Load a JSON catalogue into the database (see lendwise-server import --help).\n"
        "  probe LIBRARY-CODE ISBN  Ask one library's own system (see lendwise-server probe --help).\n\n"
        "Every option may also be set as LENDWISE_SERVER_NAME in the environment (--max-connections:"
        " LENDWISE_SERVER_MAX_CONNECTIONS) or as \"name = value\" in the --config file."_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const Setting &s : settings()) {
        // Without a value name the parser takes the option as a switch and does not swallow the
        // next argument.
        if (s.valueName.isEmpty())
            parser.addOption({s.name, s.help});
        else
            parser.addOption({s.name, s.help, s.valueName});
    }
    if (!parser.parse(arguments)) {
        result.problem = parser.errorText();
        return result;
    }
    // Comes before any file or variable is read, so help and version work even when those hold
    // mistakes. With both given, the version is what is returned.
    if (parser.isSet(help) || parser.isSet(version)) {
        if (helpText)
            *helpText = parser.isSet(version)
                ? QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n'
                : parser.helpText();
        result.helpShown = true;
        return result;
    }
    // The commands named in the help text are not handled here, so the caller has to deal with
    // them first; any word left over is refused.
    if (!parser.positionalArguments().isEmpty()) {
        result.problem = u"unknown command "_s + parser.positionalArguments().constFirst();
        return result;
    }

    ServerConfig config;
    QString problem;
    // The file first, as everything else goes before it; named on the command line or in the environment.
    QString file = parser.value(u"config"_s);
    SettingSource fileNamedBy = SettingSource::CommandLine;
    // Just one file is read: one named on the command line takes the place of the environment's,
    // and the two are not merged.
    if (file.isEmpty()) {
        file = environment.value(environmentName(u"config"_s));
        fileNamedBy = SettingSource::Environment;
    }
    if (!file.isEmpty()) {
        config.configFile = file;
        // Stored here by hand, and both loops below skip config, because the file has been read by
        // then and a second value could no longer have an effect.
        config.sources.insert(u"config"_s, fileNamedBy);
        if (!readFile(config, file, &problem)) {
            result.problem = problem;
            return result;
        }
    }
    for (const Setting &s : settings()) {
        if (!s.fromEnvironment || s.name == u"config")
            continue;
        const QString name = environmentName(s.name);
        // Set but empty, as an EnvironmentFile line left blank: not given.
        const QString value = environment.value(name);
        // For a switch this matters most: passed on, the empty value would be read as yes.
        if (value.isEmpty())
            continue;
        if (!apply(config, s, value, SettingSource::Environment, name, &problem)) {
            result.problem = problem;
            return result;
        }
    }
    for (const Setting &s : settings()) {
        if (s.name == u"config" || !parser.isSet(s.name))
            continue;
        // A switch has no value to fetch, and the empty string stands for yes. For a text setting
        // an empty value given here is applied, unlike one in the environment, and so clears what
        // a weaker source had set.
        const QString value = s.valueName.isEmpty() ? QString() : parser.value(s.name);
        if (!apply(config, s, value, SettingSource::CommandLine, u"--"_s + s.name, &problem)) {
            result.problem = problem;
            return result;
        }
    }
    if (!crossCheck(config, &problem)) {
        result.problem = problem;
        return result;
    }
    // Reached only when everything was accepted; each earlier return leaves the result's config as
    // it was constructed.
    result.config = std::move(config);
    return result;
}

QString maskedDatabase(const QString &database)
{
    QUrl url(database);
    if (url.scheme() != u"postgresql" && url.scheme() != u"postgres")
        return database;
    if (!url.password().isEmpty())
        url.setPassword(u"***"_s);
    if (url.hasQuery()) {
        QUrlQuery query(url);
        // The loop runs over a copy of the items, as it changes the query itself. A password given
        // twice ends as a single masked item, since each pass removes all of them before adding
        // one, which also moves it to the end.
        const auto items = query.queryItems(QUrl::FullyDecoded);
        for (const auto &[key, value] : items) {
            if (key == u"password") {
                query.removeAllQueryItems(key);
                query.addQueryItem(key, u"***"_s);
            }
        }
        url.setQuery(query);
    }
    return url.toString();
}

// Writes one line per setting in table order, such as "workers = 8  (environment)". A setting
// without a recorded source was not given anywhere and is listed as default.
QString describeServerConfig(const ServerConfig &config)
{
    QString out;
    for (const Setting &s : settings()) {
        if (s.name == u"print-config")
            continue;
        QString value = s.show(config);
        if (s.secret && !value.isEmpty())
            value = u"***"_s;
        out += s.name + u" = "_s + value + u"  ("_s + sourceName(config.sources.value(s.name, SettingSource::Default))
            + u")\n"_s;
    }
    return out;
}

} // namespace lendwise::service

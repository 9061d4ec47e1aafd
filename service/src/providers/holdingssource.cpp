/*
 * Converts a library's stored source settings between JSON and HoldingsSource, and reads the
 * separate credentials file. readHoldingsSource looks at "type" first: local ends there, the
 * website kinds go to readWebSource, and z3950 and sru share the mapping, charset, branch and
 * timeout steps before their own members. Values pass through Reader, whose checks write a message
 * to `problem` and return false, so reading stops at the first fault. Defaults are whatever the
 * struct holds before a member is read. holdingsSourceJson writes the same member names back.
 */
#include "providers/holdingssource.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {

// Both limits are inclusive and apply to timeout_ms of the website kinds as well as z3950 and sru.
constexpr int kMinTimeoutMs = 100;
constexpr int kMaxTimeoutMs = 120000;

// Accepts an IPv4 or IPv6 literal, or a DNS-style name: at most 253 characters in all, labels of 1
// to 63 characters, and no hyphen at either end of a label. An underscore or a trailing dot is
// refused.
bool validHost(const QString &host)
{
    if (!QHostAddress(host).isNull())
        return true;
    static const QRegularExpression name(
        u"^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"_s);
    return name.match(host).hasMatch();
}

// Database names, index names, charsets and schema names go into protocol messages
// and YAZ option strings: plain tokens only.
bool plainToken(const QString &text)
{
    // The first character must be a letter or digit and the whole is at most 100 characters.
    // Spaces, quotes, commas and equals signs are refused, so a value cannot run into a
    // neighbouring option or query term.
    static const QRegularExpression token(u"^[A-Za-z0-9][A-Za-z0-9._:/-]{0,99}$"_s);
    return token.match(text).hasMatch();
}

// Checks one member at a time and leaves the reason for a failure in `problem`. It holds a
// reference and a pointer, so the JSON object and the string must outlive it, and `problem` must
// not be null. The out parameters carry the default in and the value out.
struct Reader
{
    const QJsonObject &object;
    QString *problem;

    // Always returns false, so a check can record its message and fail in one return statement.
    bool fail(const QString &why)
    {
        *problem = why;
        return false;
    }
    // A text member: absent leaves `out` as it is; anything but a string fails.
    bool text(const QString &key, QString &out, bool required = false)
    {
        const QJsonValue v = object.value(key);
        if (v.isUndefined() || v.isNull())
            return required ? fail(u"holdings_source."_s + key + u" is required"_s) : true;
        if (!v.isString())
            return fail(u"holdings_source."_s + key + u" must be a string"_s);
        out = v.toString().trimmed();
        if (required && out.isEmpty())
            return fail(u"holdings_source."_s + key + u" must not be empty"_s);
        return true;
    }
    // An optional member given as "" passes and overwrites the default with an empty text. Callers
    // that need a value must ask for it with `required` or test for emptiness afterwards.
    bool token(const QString &key, QString &out, bool required = false)
    {
        if (!text(key, out, required))
            return false;
        if (!out.isEmpty() && !plainToken(out))
            return fail(u"holdings_source."_s + key + u" has characters that are not allowed"_s);
        return true;
    }
    // An absent or null member keeps the default, which is not range-checked here.
    bool integer(const QString &key, int &out, int min, int max)
    {
        const QJsonValue v = object.value(key);
        if (v.isUndefined() || v.isNull())
            return true;
        const double d = v.toDouble(-1);
        // JSON numbers are read as doubles, so the round trip through qint64 is what rejects
        // fractions: 8000.5 becomes 8000 and no longer equals itself. A number inside a string
        // fails isDouble.
        if (!v.isDouble() || d != double(qint64(d)) || d < min || d > max)
            return fail(u"holdings_source."_s + key + u" must be a whole number from "_s + QString::number(min)
                        + u" to "_s + QString::number(max));
        out = int(d);
        return true;
    }
    // The default already in `out` is tested too when the member is absent, so it has to be one of
    // `allowed`. The comparison is case sensitive, and "" fails unless it is listed.
    bool oneOf(const QString &key, QString &out, const QStringList &allowed)
    {
        if (!text(key, out))
            return false;
        if (!allowed.contains(out))
            return fail(u"holdings_source."_s + key + u" must be one of "_s + allowed.join(u", "_s));
        return true;
    }
};

// Read in both directions: webKind finds the kind for a type text, and holdingsSourceTypeName
// finds the text for a kind. A new website kind needs a row here and a larger array size, plus a
// case in holdingsSourceJson.
constexpr std::array<std::pair<HoldingsSource::Kind, const char16_t *>, 5> kWebKinds{{
    {HoldingsSource::Kind::Interlib, u"interlib"},
    {HoldingsSource::Kind::Libsys, u"libsys"},
    {HoldingsSource::Kind::Ilas, u"ilas"},
    {HoldingsSource::Kind::LibStar, u"libstar"},
    {HoldingsSource::Kind::TccOpac, u"tcc-opac"},
}};

std::optional<HoldingsSource::Kind> webKind(const QString &type)
{
    for (const auto &[kind, name] : kWebKinds) {
        if (type == QStringView(name))
            return kind;
    }
    return std::nullopt;
}

// Leaves `out` untouched when an optional address is absent or empty. `required` makes either of
// those a failure.
bool readBaseUrl(Reader &r, const QString &key, QUrl &out, bool required)
{
    QString url;
    if (!r.text(key, url, required))
        return false;
    if (url.isEmpty())
        return true;
    out = QUrl(url, QUrl::StrictMode);
    // An address with a user part is refused, which keeps passwords out of the stored settings.
    // The 300 limit counts the text as given, after trimming.
    if (!out.isValid() || (out.scheme() != u"http" && out.scheme() != u"https") || !validHost(out.host())
        || !out.userInfo().isEmpty() || out.hasQuery() || out.hasFragment() || url.size() > 300)
        return r.fail(u"holdings_source."_s + key
                      + u" must be an http or https address without user, query or fragment"_s);
    return true;
}

// A shown name or code from the import file: no control characters, not too long.
bool plainText(Reader &r, const QString &key, QString &out, bool required = false)
{
    if (!r.text(key, out, required))
        return false;
    for (QChar c : std::as_const(out)) {
        // Format characters include zero-width marks and direction overrides, which are invisible
        // but can change how a name is shown or compared.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return r.fail(u"holdings_source."_s + key + u" has characters that are not allowed"_s);
    }
    if (out.size() > 100)
        return r.fail(u"holdings_source."_s + key + u" is too long"_s);
    return true;
}

// Reads the members the website kinds share, then those belonging to one kind. It starts from a
// timeout of 8000 ms in place of the struct's own default.
std::optional<HoldingsSource> readWebSource(Reader &r, HoldingsSource::Kind kind)
{
    HoldingsSource s;
    s.kind = kind;
    s.timeoutMs = 8000;
    if (!readBaseUrl(r, u"base_url"_s, s.baseUrl, true))
        return std::nullopt;
    // The base keeps its path (the context path of the site) but never a closing slash,
    // so that the family's paths append to it the same way.
    QString path = s.baseUrl.path();
    // A loop, because several slashes may close the path: "/opac//" becomes "/opac", and a bare
    // "/" becomes empty.
    while (path.endsWith(u'/'))
        path.chop(1);
    s.baseUrl.setPath(path);
    // The locals start from the current settings, so a member that is absent writes the same value
    // back.
    int timeout = s.timeoutMs, interval = s.minIntervalMs;
    if (!r.integer(u"timeout_ms"_s, timeout, kMinTimeoutMs, kMaxTimeoutMs)
        || !r.integer(u"min_interval_ms"_s, interval, 0, 600000))
        return std::nullopt;
    s.timeoutMs = timeout;
    s.minIntervalMs = interval;
    if (const QJsonValue legacy = r.object.value(u"tls_legacy"_s); !legacy.isUndefined() && !legacy.isNull()) {
        if (!legacy.isBool()) {
            r.fail(u"holdings_source.tls_legacy must be true or false"_s);
            return std::nullopt;
        }
        s.tlsLegacy = legacy.toBool();
    }

    // "branch": one code or a list of them.
    const QJsonValue branch = r.object.value(u"branch"_s);
    if (branch.isString() || branch.isArray()) {
        // A single code is wrapped in an array so that both forms go through the same checks. An
        // empty array passes and leaves `branches` empty.
        const QJsonArray list = branch.isArray() ? branch.toArray() : QJsonArray{branch};
        for (const QJsonValue v : list) {
            const QString b = v.toString().trimmed();
            // The limit of 300 codes is tested inside the loop, so an overlong list already fails
            // at its first element. One bad code rejects the whole source.
            if (!v.isString() || b.isEmpty() || b.size() > 100 || list.size() > 300) {
                r.fail(u"holdings_source.branch must be a code or a list of codes"_s);
                return std::nullopt;
            }
            s.branches.append(b);
        }
    } else if (!branch.isUndefined() && !branch.isNull()) {
        r.fail(u"holdings_source.branch must be a code or a list of codes"_s);
        return std::nullopt;
    }

    // Parsed as an address for the sake of the checks, but stored as text.
    QUrl referer;
    switch (kind) {
    case HoldingsSource::Kind::Interlib:
        if (!r.oneOf(u"search"_s, s.search, {u"solr"_s, u"html"_s}))
            return std::nullopt;
        break;
    case HoldingsSource::Kind::Libsys:
        if (!r.token(u"library"_s, s.memberLibrary))
            return std::nullopt;
        break;
    case HoldingsSource::Kind::Ilas:
    case HoldingsSource::Kind::LibStar:
        if (!readBaseUrl(r, u"referer"_s, referer, true))
            return std::nullopt;
        // FullyEncoded percent-encodes non-ASCII characters, so the stored text is plain ASCII.
        s.referer = referer.toString(QUrl::FullyEncoded);
        // The group code is required for LibStar alone; Ilas shares the case only for its referer.
        if (kind == HoldingsSource::Kind::LibStar && !plainText(r, u"group_code"_s, s.groupCode, true))
            return std::nullopt;
        break;
    default:
        break;
    }
    return s;
}

} // namespace

QString holdingsSourceTypeName(HoldingsSource::Kind kind)
{
    switch (kind) {
    case HoldingsSource::Kind::Local:
        return u"local"_s;
    case HoldingsSource::Kind::Z3950:
        return u"z3950"_s;
    case HoldingsSource::Kind::Sru:
        return u"sru"_s;
    // The website kinds fall through to the table below, which keeps their names in one place.
    default:
        break;
    }
    for (const auto &[k, name] : kWebKinds) {
        if (k == kind)
            return QString::fromUtf16(name);
    }
    return {};
}

// Builds a text naming the system that is queried. For z3950 it has the form host:port/database;
// otherwise it is the base address with any user part removed.
QString HoldingsSource::target() const
{
    if (kind != Kind::Z3950)
        return baseUrl.toString(QUrl::RemoveUserInfo);
    QString h = host;
    // An IPv6 address needs brackets, or its colons would merge with the one before the port: ::1
    // with port 210 and database Default gives [::1]:210/Default.
    if (QHostAddress(h).protocol() == QAbstractSocket::IPv6Protocol)
        h = u'[' + h + u']';
    return h + u':' + QString::number(port) + u'/' + database;
}

// On failure the result is empty and `problem` says why; on success `problem` is left as it was,
// so callers should test the result and not the text.
std::optional<HoldingsSource> readHoldingsSource(const QJsonObject &object, QString *problem)
{
    Reader r{object, problem};
    HoldingsSource s;
    QString type;
    if (!r.text(u"type"_s, type, true))
        return std::nullopt;
    // A local source returns before any other member is looked at, so extra members are ignored.
    if (type == u"local") {
        s.kind = HoldingsSource::Kind::Local;
        return s;
    }
    if (type == u"z3950")
        s.kind = HoldingsSource::Kind::Z3950;
    else if (type == u"sru")
        s.kind = HoldingsSource::Kind::Sru;
    else if (const auto web = webKind(type))
        return readWebSource(r, *web);
    else {
        *problem = u"holdings_source.type must be local, z3950, sru, interlib, libsys, ilas, libstar or tcc-opac"_s;
        return std::nullopt;
    }

    QString mapping = u"952"_s;
    if (!r.oneOf(u"mapping"_s, mapping, {u"952"_s, u"852"_s, u"905"_s, u"opac"_s}))
        return std::nullopt;
    // Dereferenced without a test because oneOf has just limited the text to four names.
    // holdingsMappingFromName must know each of them, so a name added to that list has to be added
    // there as well.
    s.mapping = *holdingsMappingFromName(mapping);
    if (!r.token(u"record_charset"_s, s.recordCharset) || !r.text(u"branch"_s, s.branch))
        return std::nullopt;
    int timeout = s.timeoutMs;
    if (!r.integer(u"timeout_ms"_s, timeout, kMinTimeoutMs, kMaxTimeoutMs))
        return std::nullopt;
    s.timeoutMs = timeout;
    if (s.branch.size() > 100) {
        *problem = u"holdings_source.branch is too long"_s;
        return std::nullopt;
    }

    if (s.kind == HoldingsSource::Kind::Z3950) {
        if (!r.text(u"host"_s, s.host, true))
            return std::nullopt;
        if (!validHost(s.host)) {
            *problem = u"holdings_source.host is not a host name or address: "_s + s.host.left(60);
            return std::nullopt;
        }
        // The database is read with text() and not token(), because the options it may carry use
        // "?", "=" and "&", which a plain token refuses. Its own pattern is applied below.
        if (!r.integer(u"port"_s, s.port, 1, 65535) || !r.text(u"database"_s, s.database, true)
            || !r.oneOf(u"syntax"_s, s.syntax, {u"usmarc"_s, u"unimarc"_s, u"opac"_s, u"xml"_s})
            || !r.token(u"element_set"_s, s.elementSet) || !r.token(u"query_charset"_s, s.queryCharset))
            return std::nullopt;
        // Some targets take options after the name ("Default?search-delay=1").
        static const QRegularExpression database(u"^[A-Za-z0-9][A-Za-z0-9._-]{0,99}(\\?[A-Za-z0-9._=&-]{1,100})?$"_s);
        if (!database.match(s.database).hasMatch()) {
            *problem = u"holdings_source.database has characters that are not allowed"_s;
            return std::nullopt;
        }
        // Comparing the two tests with != catches a mismatch either way: syntax "usmarc" with
        // mapping "opac" fails, and so does syntax "opac" with mapping "952". An sru source has no
        // syntax member and skips this rule.
        if ((s.syntax == u"opac") != (s.mapping == HoldingsMapping::Opac)) {
            *problem = u"holdings_source: the opac mapping goes with the opac syntax and only with it"_s;
            return std::nullopt;
        }
        return s;
    }

    QString url;
    if (!r.text(u"base_url"_s, url, true))
        return std::nullopt;
    // Unlike the website kinds, an sru address keeps a closing slash.
    s.baseUrl = QUrl(url, QUrl::StrictMode);
    if (!s.baseUrl.isValid() || (s.baseUrl.scheme() != u"http" && s.baseUrl.scheme() != u"https")
        || !validHost(s.baseUrl.host()) || !s.baseUrl.userInfo().isEmpty() || s.baseUrl.hasQuery()
        || s.baseUrl.hasFragment()) {
        *problem = u"holdings_source.base_url must be an http or https address without user, query or fragment"_s;
        return std::nullopt;
    }
    if (!r.oneOf(u"version"_s, s.sruVersion, {u"1.1"_s, u"1.2"_s, u"2.0"_s})
        || !r.token(u"record_schema"_s, s.recordSchema) || !r.token(u"isbn_index"_s, s.isbnIndex)
        || !r.token(u"title_index"_s, s.titleIndex) || !r.token(u"author_index"_s, s.authorIndex))
        return std::nullopt;
    // token() lets an explicit "" replace a default, so emptiness is tested here. author_index is
    // left out of the test and may be empty.
    if (s.recordSchema.isEmpty() || s.isbnIndex.isEmpty() || s.titleIndex.isEmpty()) {
        *problem = u"holdings_source: record_schema, isbn_index and title_index must not be empty"_s;
        return std::nullopt;
    }
    return s;
}

// Uses the member names the readers expect, so a name changed here must change there too. Optional
// texts are written only when they hold something.
QJsonObject holdingsSourceJson(const HoldingsSource &s)
{
    switch (s.kind) {
    case HoldingsSource::Kind::Local:
        return {{u"type"_s, u"local"_s}};
    case HoldingsSource::Kind::Z3950: {
        QJsonObject o{{u"type"_s, u"z3950"_s},       {u"host"_s, s.host},
                      {u"port"_s, s.port},           {u"database"_s, s.database},
                      {u"syntax"_s, s.syntax},       {u"mapping"_s, holdingsMappingName(s.mapping)},
                      {u"timeout_ms"_s, s.timeoutMs}};
        // The first element spells out std::pair because the list's element type is deduced from
        // it; the braced elements after it convert to that type.
        for (const auto &[key, value] : {std::pair{u"element_set"_s, s.elementSet},
                                         {u"query_charset"_s, s.queryCharset},
                                         {u"record_charset"_s, s.recordCharset},
                                         {u"branch"_s, s.branch}}) {
            if (!value.isEmpty())
                o.insert(key, value);
        }
        return o;
    }
    case HoldingsSource::Kind::Interlib:
    case HoldingsSource::Kind::Libsys:
    case HoldingsSource::Kind::Ilas:
    case HoldingsSource::Kind::LibStar:
    case HoldingsSource::Kind::TccOpac: {
        QJsonObject o{{u"type"_s, holdingsSourceTypeName(s.kind)},
                      {u"base_url"_s, s.baseUrl.toString()},
                      {u"timeout_ms"_s, s.timeoutMs},
                      {u"min_interval_ms"_s, s.minIntervalMs}};
        if (s.kind == HoldingsSource::Kind::Interlib)
            o.insert(u"search"_s, s.search);
        if (s.tlsLegacy)
            o.insert(u"tls_legacy"_s, true);
        // One code is written as a plain string and several as an array; readWebSource accepts
        // both. These kinds use `branches`, while z3950 and sru use the single text `branch`.
        if (s.branches.size() == 1)
            o.insert(u"branch"_s, s.branches.constFirst());
        else if (!s.branches.isEmpty())
            o.insert(u"branch"_s, QJsonArray::fromStringList(s.branches));
        // The kind is not tested here: readWebSource fills these fields only for the kinds that
        // use them, and the others are skipped as empty.
        for (const auto &[key, value] : {std::pair{u"library"_s, s.memberLibrary}, {u"referer"_s, s.referer},
                                         {u"group_code"_s, s.groupCode}}) {
            if (!value.isEmpty())
                o.insert(key, value);
        }
        return o;
    }
    case HoldingsSource::Kind::Sru: {
        QJsonObject o{{u"type"_s, u"sru"_s},
                      {u"base_url"_s, s.baseUrl.toString()},
                      {u"version"_s, s.sruVersion},
                      {u"record_schema"_s, s.recordSchema},
                      {u"isbn_index"_s, s.isbnIndex},
                      {u"title_index"_s, s.titleIndex},
                      {u"author_index"_s, s.authorIndex},
                      {u"mapping"_s, holdingsMappingName(s.mapping)},
                      {u"timeout_ms"_s, s.timeoutMs}};
        for (const auto &[key, value] : {std::pair{u"record_charset"_s, s.recordCharset}, {u"branch"_s, s.branch}}) {
            if (!value.isEmpty())
                o.insert(key, value);
        }
        return o;
    }
    }
    return {};
}

// Returns the entries keyed by their member name in the file. It is all or nothing: one malformed
// entry discards the entries read before it.
std::optional<QHash<QString, Credentials>> readCredentialsFile(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = u"cannot read the credentials file "_s + path;
        return std::nullopt;
    }
    QJsonParseError parseError;
    // At most 1 MiB is read, which bounds memory use. A longer file is cut there and will normally
    // fail to parse.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1024 * 1024), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // The parser's message could quote the file's text, and with it a password.
        *problem = u"the credentials file "_s + path + u" is not a JSON object"_s;
        return std::nullopt;
    }
    QHash<QString, Credentials> all;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // toObject gives an empty object for a value of another type, so `entry` can be queried
        // before isObject is tested.
        const QJsonObject entry = it.value().toObject();
        // A missing password is accepted and becomes an empty text, but an explicit null is not
        // undefined and fails. The message names the entry's key, cut to 40 characters, and none
        // of its values.
        if (!it.value().isObject() || !entry.value(u"user"_s).isString()
            || !(entry.value(u"password"_s).isString() || entry.value(u"password"_s).isUndefined())) {
            *problem = u"the credentials file "_s + path + u": the entry for "_s + it.key().left(40)
                + u" needs a user text and an optional password text"_s;
            return std::nullopt;
        }
        all.insert(it.key(), {entry.value(u"user"_s).toString(), entry.value(u"password"_s).toString()});
    }
    return all;
}

} // namespace lendwise::service

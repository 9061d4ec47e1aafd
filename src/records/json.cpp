/*
 * Turns parsed JSON into library records and back, throwing JsonReadError with the member's path
 * at the first rule a document breaks. An object reader is built over one JSON object, settles at
 * construction how its keys are matched to camelCase names, and then serves typed look-ups. The
 * record readers build one per object and hand their key style and path down to nested objects.
 * Lists of books are tried through the fast reader first, and the same bytes take the
 * QJsonDocument route when it refuses. Writing emits camelCase keys, which the list reader takes
 * back with exact matching.
 */
#include "json.h"

#include "fast_json.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

// The base class is initialised before m_detail, so the message is built from `detail` before it
// is moved away.
JsonReadError::JsonReadError(QString detail)
    : LendwiseError(QCoreApplication::translate("Json", "服务器返回的数据无法读取（%1）").arg(detail))
    , m_detail(std::move(detail))
{
}

// Leading and trailing underscores are kept, and what lies between becomes camelCase: "_book_ID_"
// gives "_bookId_". A run of inner underscores counts as one, so "a__b" gives "aB". A key with no
// inner underscore comes back unchanged, capitals included: "BookID" stays, while "Book_ID"
// becomes "bookId". hasInnerUnderscore and convertsTo follow the same rules, so the three must
// change together.
QString convertFromSnakeCase(const QString &key)
{
    const qsizetype first = [&] {
        for (qsizetype i = 0; i < key.size(); ++i)
            if (key[i] != u'_')
                return i;
        return qsizetype(-1);
    }();
    // An empty key, or one of underscores alone, has nothing to convert. Past this point another
    // character exists, so the unchecked backward loop below is sure to stop on it.
    if (first < 0)
        return key;
    qsizetype last = key.size() - 1;
    while (key[last] == u'_')
        --last;

    const QStringView middle = QStringView(key).sliced(first, last - first + 1);
    if (!middle.contains(u'_'))
        return key;

    // Server keys are ASCII: one pass, one allocation.
    if (std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString out;
        out.reserve(key.size());
        out += QStringView(key).first(first);
        bool pieceStart = false;
        bool firstPiece = true;
        for (QChar c : middle) {
            if (c == u'_') {
                // `middle` begins with a non-underscore, so a first piece exists by now and the
                // next character is marked as starting a piece. A second underscore in a row
                // leaves the mark set.
                pieceStart = !firstPiece || pieceStart;
                continue;
            }
            const char16_t u = c.unicode();
            const bool upper = pieceStart && !firstPiece;
            // A character that is not a letter passes through but still uses up the piece start:
            // in "top_10x" the 1 takes it, so x stays lower case and the result is "top10x".
            if (upper)
                out += QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
            else
                out += QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
            firstPiece = false;
            pieceStart = false;
        }
        out += QStringView(key).sliced(last + 1);
        return out;
    }

    // Beyond ASCII, case mapping can change the length of the text, so whole pieces go through
    // QString's own mapping instead of one character at a time.
    QString joined;
    joined.reserve(key.size());
    bool firstPiece = true;
    for (QStringView piece : middle.split(u'_', Qt::SkipEmptyParts)) {
        if (firstPiece) {
            joined += piece.toString().toLower();
            firstPiece = false;
            continue;
        }
        // Upper-case the first character (a whole code point), lower-case the rest.
        const qsizetype headLength = piece.front().isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        joined += piece.first(headLength).toString().toUpper();
        joined += piece.sliced(headLength).toString().toLower();
    }
    return QStringView(key).first(first) + joined + QStringView(key).sliced(last + 1);
}

namespace {

// False for an empty key and for one of underscores alone. convertFromSnakeCase would return the
// key unchanged wherever this is false, which lets callers compare the key as it stands.
bool hasInnerUnderscore(const QString &key)
{
    // Only an underscore with a non-underscore on both sides somewhere changes the key.
    qsizetype first = 0;
    while (first < key.size() && key[first] == u'_')
        ++first;
    qsizetype last = key.size() - 1;
    while (last > first && key[last] == u'_')
        --last;
    return first < last && QStringView(key).sliced(first, last - first + 1).contains(u'_');
}

QString describeType(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return u"null"_s;
    case QJsonValue::Bool:
        return QCoreApplication::translate("Json", "布尔值");
    case QJsonValue::Double:
        return QCoreApplication::translate("Json", "数字");
    case QJsonValue::String:
        return QCoreApplication::translate("Json", "字符串");
    case QJsonValue::Array:
        return QCoreApplication::translate("Json", "数组");
    case QJsonValue::Object:
        return QCoreApplication::translate("Json", "对象");
    case QJsonValue::Undefined:
        break;
    }
    return QCoreApplication::translate("Json", "缺失");
}

[[noreturn]] void wrongType(const QString &path, QStringView expected, const QJsonValue &value)
{
    // One arg() call with three strings substitutes them in a single pass, so a "%2" inside `path`
    // is not mistaken for a placeholder.
    throw JsonReadError(
        QCoreApplication::translate("Json", "%1：应为%2，实为%3").arg(path, expected, describeType(value)));
}

} // namespace

// With exact keys the object is searched directly. With snake_case keys a member list leads to an
// index of just those members. Without a list the keys are scanned, and the first one that
// conversion would change causes the whole object to be converted; if there is none, direct search
// still works.
JsonObjectReader::JsonObjectReader(const QJsonValue &value, KeyStyle style, QString path,
                                   std::initializer_list<QLatin1StringView> members)
    : m_style(style)
    , m_path(std::move(path))
{
    if (!value.isObject())
        wrongType(m_path, QCoreApplication::translate("Json", "对象"), value);
    m_object = value.toObject();
    if (style != KeyStyle::FromSnakeCase)
        return;
    if (members.size() > 0) {
        indexMembers(members);
        return;
    }
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        if (hasInnerUnderscore(it.key())) {
            convertAllKeys();
            return;
        }
    }
}

namespace {

// Guards convertsTo, whose case mapping covers a-z and A-Z alone; other keys go through
// convertFromSnakeCase.
bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether converting the ASCII key `key`, which has an underscore between two other
// characters, gives `member`; walks both instead of building the converted key.
bool convertsTo(QStringView key, QLatin1StringView member)
{
    // Neither loop checks bounds: both rely on the key holding a character other than an
    // underscore, which the caller establishes with hasInnerUnderscore.
    qsizetype first = 0;
    while (key[first] == u'_')
        ++first;
    qsizetype last = key.size() - 1;
    while (key[last] == u'_')
        --last;
    qsizetype m = 0;
    // Consumes one character of `member` if it equals `wanted`, and fails once `member` has run
    // out. The cast through uchar keeps a Latin-1 character above 0x7F from turning negative
    // before the comparison.
    const auto take = [&](char16_t wanted) {
        if (m >= member.size() || char16_t(uchar(member[m].toLatin1())) != wanted)
            return false;
        ++m;
        return true;
    };
    for (qsizetype i = 0; i < first; ++i)
        if (!take(u'_'))
            return false;
    bool firstPiece = true;
    bool pieceStart = false;
    // For "book_id" against "bookId": b, o, o, k match as they are, the underscore consumes
    // nothing and sets pieceStart, i is then wanted as I, and d matches, leaving m at 6.
    for (qsizetype i = first; i <= last; ++i) {
        const char16_t c = key[i].unicode();
        if (c == u'_') {
            pieceStart = !firstPiece;
            continue;
        }
        const char16_t wanted = pieceStart ? (c >= u'a' && c <= u'z' ? char16_t(c - 32) : c)
                                           : (c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        if (!take(wanted))
            return false;
        firstPiece = false;
        pieceStart = false;
    }
    for (qsizetype i = last + 1; i < key.size(); ++i)
        if (!take(u'_'))
            return false;
    // A member longer than the converted key must fail too: "book_id" matches the first six
    // characters of "bookIdx", but m stops at 6 of 7.
    return m == member.size();
}

} // namespace

void JsonObjectReader::indexMembers(std::initializer_list<QLatin1StringView> members)
{
    // One pass over the keys, converting only those with an underscore, is far cheaper than a
    // look-up per member (QJsonObject searches linearly). A key already in camelCase wins
    // over one that converts to the same name.
    m_mode = Mode::Members;
    // The index stores iterators into m_object, so the object must not be modified once this has
    // run. constEnd() marks a member for which no key has been found.
    m_members.resize(qsizetype(members.size()));
    qsizetype index = 0;
    for (QLatin1StringView member : members)
        m_members[index++] = {member, m_object.constEnd()};
    // Records whether the key held for each member was spelled exactly, so that a later exact key
    // can replace a converted one but not the reverse.
    QVarLengthArray<bool, 16> exact(qsizetype(members.size()), false);
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        const QString key = it.key();
        const bool unchanged = !hasInnerUnderscore(key);
        const bool fast = unchanged || isAscii(key);
        const QString converted = fast ? QString() : convertFromSnakeCase(key);
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            const QLatin1StringView member = m_members[i].first;
            // Three comparisons by rising cost: a key that needs no conversion is compared
            // directly, an ASCII one is walked against the member without building a string, and
            // any other uses the string converted once above.
            const bool matches = unchanged ? key == member : fast ? convertsTo(key, member) : converted == member;
            if (!matches)
                continue;
            const bool isExact = unchanged;
            // The object's keys come in sorted order, so "Book_id" is met before "bookId" and
            // fills the slot first; the exact key then replaces it. A "book_id" that follows is
            // ignored. Between two converted spellings the earlier one stays. MemberChoice in the
            // fast reader keeps the same precedence.
            if (m_members[i].second == m_object.constEnd() || (isExact && !exact[i])) {
                m_members[i].second = it;
                exact[i] = isExact;
            }
            break;
        }
    }
}

// Converts the keys of this object alone: nested objects keep theirs until a reader is built over
// them with the same style. When two keys convert to the same name, the first stays unless a later
// one already had that spelling.
void JsonObjectReader::convertAllKeys()
{
    m_mode = Mode::Converted;
    m_converted.reserve(m_object.size());
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        const QString original = it.key();
        const QString converted = convertFromSnakeCase(original);
        auto existing = std::find_if(m_converted.begin(), m_converted.end(),
                                     [&](const auto &entry) { return entry.first == converted; });
        if (existing == m_converted.end())
            m_converted.append({converted, it.value()});
        else if (converted == original)
            existing->second = it.value(); // a key already in camelCase wins over a converted one
    }
}

// Extends the reader's own path, so "title" under "books" is reported as "books.title".
QString JsonObjectReader::path(QLatin1StringView key) const
{
    return m_path + u'.' + key;
}

// Gives Undefined for a missing key, while a JSON null comes back as null; required() and
// optional() depend on that difference.
QJsonValue JsonObjectReader::lookup(QLatin1StringView key) const
{
    switch (m_mode) {
    case Mode::Direct:
        return m_object.value(key);
    case Mode::Members:
        // A name left out of the constructor's member list is not found here even if the object
        // has it. With exact keys the same name would be found, so an incomplete list shows up
        // only with snake_case input.
        if (const auto it = member(key); it != m_object.constEnd())
            return QJsonValue(it.value());
        break;
    case Mode::Converted:
        for (const auto &[name, value] : m_converted)
            if (name == key)
                return value;
        break;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Absent and null are both refused, with separate messages; checking here first means the type
// checks that follow see a real value.
QJsonValue JsonObjectReader::required(QLatin1StringView key) const
{
    QJsonValue v = lookup(key);
    if (v.isUndefined())
        throw JsonReadError(QCoreApplication::translate("Json", "%1：缺少必需字段").arg(path(key)));
    if (v.isNull())
        throw JsonReadError(QCoreApplication::translate("Json", "%1：必需字段为 null").arg(path(key)));
    return v;
}

// Folds null into Undefined, so callers have a single test for "not given".
QJsonValue JsonObjectReader::optional(QLatin1StringView key) const
{
    QJsonValue v = lookup(key);
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

namespace {

// `path` builds the member's path for an error message; it runs only when the read fails.
template<typename Path>
QString asText(const QJsonValue &v, const Path &path)
{
    if (!v.isString())
        wrongType(path(), QCoreApplication::translate("Json", "字符串"), v);
    return v.toString();
}

template<typename Path>
qint64 asInteger(const QJsonValue &v, const Path &path)
{
    if (!v.isDouble())
        wrongType(path(), QCoreApplication::translate("Json", "整数"), v);
    // Qt keeps integral literals that fit 64 bits as exact integers; toInteger() also
    // accepts a double with an integral value in range, and refuses everything else.
    const qint64 a = v.toInteger(0);
    // toInteger() returns its default when the number is no 64-bit integer, so two different
    // defaults tell failure from a real zero. For 2.5 the calls give 0 and 1, and it is refused;
    // for 0 both give 0, and it is accepted; 2.0 gives 2 at once.
    if (a == 0 && v.toInteger(1) == 1)
        throw JsonReadError(QCoreApplication::translate("Json", "%1：应为 64 位整数，实为 %2")
                                .arg(path(), QString::number(v.toDouble(), 'g', 17)));
    return a;
}

template<typename Path>
double asFloating(const QJsonValue &v, const Path &path)
{
    // Integers have the type Double in Qt as well, so a rating written as 8 is read as 8.0.
    if (!v.isDouble())
        wrongType(path(), QCoreApplication::translate("Json", "数字"), v);
    return v.toDouble();
}

template<typename Path>
bool asFlag(const QJsonValue &v, const Path &path)
{
    if (!v.isBool())
        wrongType(path(), QCoreApplication::translate("Json", "布尔值"), v);
    return v.toBool();
}

} // namespace

// Returns constEnd() both for a member the object lacks and for a name that was not in the list;
// callers must test for it before dereferencing.
QJsonObject::const_iterator JsonObjectReader::member(QLatin1StringView key) const
{
    for (const auto &[name, it] : m_members)
        if (name == key)
            return it;
    return m_object.constEnd();
}

QString JsonObjectReader::text(QLatin1StringView key) const
{
    // Shortcut for the common case of a string that is present. Anything else falls through to
    // required() and asText(), which produce the error.
    if (m_mode == Mode::Members)
        if (const auto it = member(key); it != m_object.constEnd() && it.value().isString())
            return it.value().toString();
    return asText(required(key), [&] { return path(key); });
}
qint64 JsonObjectReader::integer(QLatin1StringView key) const
{
    return asInteger(required(key), [&] { return path(key); });
}
double JsonObjectReader::floating(QLatin1StringView key) const
{
    return asFloating(required(key), [&] { return path(key); });
}
bool JsonObjectReader::flag(QLatin1StringView key) const
{
    return asFlag(required(key), [&] { return path(key); });
}

std::optional<QString> JsonObjectReader::optionalText(QLatin1StringView key) const
{
    if (m_mode == Mode::Members)
        if (const auto it = member(key); it != m_object.constEnd() && it.value().isString())
            return it.value().toString();
    // Absent or null gives an empty optional, but a value of another type still throws: being
    // optional does not excuse a wrong type. The other optional readers below do the same.
    const QJsonValue v = optional(key);
    return v.isUndefined() ? std::nullopt : std::optional(asText(v, [&] { return path(key); }));
}
std::optional<qint64> JsonObjectReader::optionalInteger(QLatin1StringView key) const
{
    const QJsonValue v = optional(key);
    return v.isUndefined() ? std::nullopt : std::optional(asInteger(v, [&] { return path(key); }));
}
std::optional<double> JsonObjectReader::optionalFloating(QLatin1StringView key) const
{
    const QJsonValue v = optional(key);
    return v.isUndefined() ? std::nullopt : std::optional(asFloating(v, [&] { return path(key); }));
}
std::optional<bool> JsonObjectReader::optionalFlag(QLatin1StringView key) const
{
    const QJsonValue v = optional(key);
    return v.isUndefined() ? std::nullopt : std::optional(asFlag(v, [&] { return path(key); }));
}

QStringList JsonObjectReader::textList(QLatin1StringView key) const
{
    // asText() expects a callable for the path, so the element path that list() supplies is
    // wrapped in one.
    return list(key, [](const QJsonValue &v, const QString &p) { return asText(v, [&] { return p; }); });
}

Book readBook(const QJsonValue &value, KeyStyle style, const QString &path)
{
    // The list must name every key read below, or snake_case input would report it as missing.
    // Which members are required must also agree with the fast reader, which may accept only what
    // is accepted here, with the same record.
    const JsonObjectReader r(value, style, path,
                             {"bookId"_L1, "title"_L1, "subtitle"_L1, "author"_L1, "publisher"_L1, "pubdate"_L1,
                              "isbn"_L1, "callno"_L1, "intro"_L1, "coverUrl"_L1, "rating"_L1, "ratingCount"_L1});
    Book b;
    // The first read that fails throws, so the order of these lines decides which fault is
    // reported when a book has several.
    b.bookId = r.text("bookId"_L1);
    b.title = r.text("title"_L1);
    b.subtitle = r.optionalText("subtitle"_L1);
    b.author = r.text("author"_L1);
    b.publisher = r.text("publisher"_L1);
    b.pubdate = r.text("pubdate"_L1);
    b.isbn = r.text("isbn"_L1);
    b.callno = r.optionalText("callno"_L1);
    b.intro = r.optionalText("intro"_L1);
    b.coverUrl = r.optionalText("coverUrl"_L1);
    b.rating = r.optionalFloating("rating"_L1);
    b.ratingCount = r.optionalInteger("ratingCount"_L1);
    return b;
}

Library readLibrary(const QJsonValue &value, KeyStyle style, const QString &path)
{
    const JsonObjectReader r(value, style, path,
                             {"code"_L1, "name"_L1, "city"_L1, "district"_L1, "address"_L1, "region"_L1, "location"_L1,
                              "openingHours"_L1, "phone"_L1, "website"_L1, "timeZone"_L1});
    // Braced initialisers are evaluated from left to right, so a missing code is reported before a
    // missing name.
    Library l{r.text("code"_L1), r.text("name"_L1)};
    l.city = r.optionalText("city"_L1);
    l.district = r.optionalText("district"_L1);
    l.address = r.optionalText("address"_L1);
    if (const QJsonValue region = r.optional("region"_L1); !region.isUndefined()) {
        const JsonObjectReader g(region, style, r.path("region"_L1),
                                 {"province"_L1, "city"_L1, "district"_L1, "code"_L1});
        // The four values fill the struct by position and share one type, so a change in its
        // member order would compile and mix them up. An empty region object still yields a
        // region, with its four members unset.
        l.region = LibraryRegion{g.optionalText("province"_L1), g.optionalText("city"_L1),
                                 g.optionalText("district"_L1), g.optionalText("code"_L1)};
    }
    if (const QJsonValue location = r.optional("location"_L1); !location.isUndefined()) {
        const JsonObjectReader g(location, style, r.path("location"_L1), {"lat"_L1, "lon"_L1});
        // The location may be left out or null, but once present it needs both coordinates:
        // without "lon" the read fails with a path ending in ".location.lon".
        l.location = LibraryLocation{g.floating("lat"_L1), g.floating("lon"_L1)};
    }
    l.openingHours = r.optionalText("openingHours"_L1);
    l.phone = r.optionalText("phone"_L1);
    l.website = r.optionalText("website"_L1);
    l.timeZone = r.optionalText("timeZone"_L1);
    return l;
}

Holding readHolding(const QJsonValue &value, KeyStyle style, const QString &path)
{
    // With all six members optional, an empty object is a valid holding; what still throws is a
    // value that is not an object, or a member of the wrong type.
    const JsonObjectReader r(value, style, path,
                             {"callno"_L1, "location"_L1, "branch"_L1, "status"_L1, "available"_L1, "retudate"_L1});
    Holding h;
    h.callno = r.optionalText("callno"_L1);
    h.location = r.optionalText("location"_L1);
    h.branch = r.optionalText("branch"_L1);
    h.status = r.optionalText("status"_L1);
    h.available = r.optionalFlag("available"_L1);
    h.retudate = r.optionalText("retudate"_L1);
    return h;
}

LibraryResult readLibraryResult(const QJsonValue &value, KeyStyle style, const QString &path)
{
    const JsonObjectReader r(value, style, path,
                             {"code"_L1, "name"_L1, "status"_L1, "available"_L1, "copiesTotal"_L1, "copiesAvailable"_L1,
                              "holdings"_L1, "error"_L1, "durationMs"_L1, "source"_L1});
    LibraryResult l;
    l.code = r.text("code"_L1);
    l.name = r.text("name"_L1);
    l.status = r.text("status"_L1);
    l.available = r.optionalFlag("available"_L1);
    l.copiesTotal = r.integer("copiesTotal"_L1);
    l.copiesAvailable = r.integer("copiesAvailable"_L1);
    // The lambda carries the style along, since each holding gets an object reader that matches
    // its own keys.
    l.holdings = r.optionalList("holdings"_L1,
                                [style](const QJsonValue &v, const QString &p) { return readHolding(v, style, p); });
    l.error = r.optionalText("error"_L1);
    l.durationMs = r.optionalInteger("durationMs"_L1);
    l.source = r.optionalText("source"_L1);
    return l;
}

JobStats readJobStats(const QJsonValue &value, KeyStyle style, const QString &path)
{
    // No member list is given, so snake_case input is scanned and "in_library" triggers conversion
    // of the whole object, after which "inLibrary" is found.
    const JsonObjectReader r(value, style, path);
    JobStats s;
    s.total = r.integer("total"_L1);
    s.inLibrary = r.integer("inLibrary"_L1);
    s.out = r.integer("out"_L1);
    s.unknown = r.integer("unknown"_L1);
    s.nobook = r.integer("nobook"_L1);
    s.error = r.integer("error"_L1);
    return s;
}

JobStatus readJobStatus(const QJsonValue &value, KeyStyle style, const QString &path)
{
    const JsonObjectReader r(value, style, path);
    JobStatus j;
    j.id = r.text("id"_L1);
    j.status = r.text("status"_L1);
    j.total = r.integer("total"_L1);
    j.done = r.integer("done"_L1);
    // An absent or null book leaves j.book as it was constructed. A book that is present but
    // faulty fails the whole status, with the path of the faulty member; stats below behave the
    // same way.
    if (const QJsonValue book = r.optional("book"_L1); !book.isUndefined())
        j.book = readBook(book, style, r.path("book"_L1));
    j.results = r.list("results"_L1,
                       [style](const QJsonValue &v, const QString &p) { return readLibraryResult(v, style, p); });
    if (const QJsonValue stats = r.optional("stats"_L1); !stats.isUndefined())
        j.stats = readJobStats(stats, style, r.path("stats"_L1));
    return j;
}

QJsonValue parseJson(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonReadError(QCoreApplication::translate("Json", "不是有效的 JSON，位置 %1").arg(error.offset));
    // A QJsonDocument holds an array or an object, and parse errors have already thrown, so what
    // is not an array here is an object.
    if (document.isArray())
        return document.array();
    return document.object();
}

// Unset optional members are left out instead of written as null. The keys must match the names in
// readBook letter for letter, because stored lists are read back with exact keys.
QJsonObject writeBook(const Book &book)
{
    QJsonObject o;
    o.insert("bookId"_L1, book.bookId);
    o.insert("title"_L1, book.title);
    if (book.subtitle)
        o.insert("subtitle"_L1, *book.subtitle);
    o.insert("author"_L1, book.author);
    o.insert("publisher"_L1, book.publisher);
    o.insert("pubdate"_L1, book.pubdate);
    o.insert("isbn"_L1, book.isbn);
    if (book.callno)
        o.insert("callno"_L1, *book.callno);
    if (book.intro)
        o.insert("intro"_L1, *book.intro);
    if (book.coverUrl)
        o.insert("coverUrl"_L1, *book.coverUrl);
    if (book.rating)
        o.insert("rating"_L1, *book.rating);
    if (book.ratingCount)
        o.insert("ratingCount"_L1, *book.ratingCount);
    return o;
}

QByteArray writeBooks(const QList<Book> &books)
{
    QJsonArray array;
    for (const Book &book : books)
        array.append(writeBook(book));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<Book> readBooks(const QByteArray &bytes)
{
    // The test is on the optional and not on the list, so a document with no books counts as read
    // and does not go to the slower reader.
    if (std::optional<QList<Book>> books = fastjson::tryReadBooks(bytes))
        return std::move(*books);
    return readBooksReference(bytes);
}

// "books" is the root of the member paths in error messages; the document itself has no such key,
// its top-level value being the list.
QList<Book> readBooksReference(const QByteArray &bytes)
{
    return JsonObjectReader::readList(parseJson(bytes), u"books"_s, [](const QJsonValue &v, const QString &p) {
        return readBook(v, KeyStyle::Exact, p);
    });
}

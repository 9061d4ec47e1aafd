/*
 * Reads UTF-8 JSON into the record types through simdjson, accepting no document that Qt's parser
 * would judge differently as far as the checks here can tell. A tryRead function hands
 * readDocument a record reader, which sends each member by its index to a typed reader. simdjson
 * checks values only as they are read, and moves forward through the input, so unsuitable values
 * are walked by skip rather than passed over. A wrong type is reported as a Found value, while
 * malformed or doubtful input throws and ends the whole read in readDocument. Parser and input
 * buffer are kept per thread.
 */
#include "fast_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace fastjson {

namespace {

// Holds the value in i when integer is set and in d otherwise; the field not in use stays 0, so
// integer has to be looked at first.
struct Number
{
    // Qt keeps every number with an integral value that fits 64 bits as an exact integer.
    bool integer = false;
    qint64 i = 0;
    double d = 0;
};

// Whether a literal that parsed to zero had a non-zero digit before its exponent: Qt's
// parser refuses such an underflow as an illegal number.
bool underflows(std::string_view literal)
{
    // Digits of the exponent must not count: 0e5 is a true zero and gives false at the e, while
    // 1e-400 gives true at its first digit.
    for (const char c : literal) {
        if (c == 'e' || c == 'E')
            return false;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}

// Sorts a number into exact integer or double by value, not by spelling: 100, 100.0 and 1e2 all
// become the integer 100, and 1.5 stays a double. Numbers beyond the range of a double are
// refused.
Number readNumber(od::value value)
{
    const std::string_view literal = value.raw_json_token();
    od::number n = value.get_number();
    switch (n.get_number_type()) {
    case od::number_type::signed_integer:
        return {true, n.get_int64(), 0};
    case od::number_type::unsigned_integer:
        return {false, 0, double(n.get_uint64())}; // at least 2^63: never an integer to Qt
    case od::number_type::floating_point_number:
        break;
    }
    // simdjson's number reader gives 0 for a fraction with 20 or more significant digits
    // (9444444444444444444.4); the literal, already checked as JSON, is read again instead.
    const std::string_view digits = literal.substr(0, literal.find_last_not_of(" \t\r\n") + 1);
    // The token may carry trailing blanks, which were cut off above because from_chars has to stop
    // exactly at the end of the digits for the literal to be accepted.
    double d = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (error != std::errc() || end != digits.data() + digits.size())
        throw Refused();
    if (d == 0 && underflows(literal))
        throw Refused();
    // [-2^63, 2^63): the range in which Qt turns an integral double into an integer.
    if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return {true, qint64(d), 0};
    return {false, 0, d};
}

// type() judges by the first character only, so a misspelt null can get this far. It throws
// instead of returning false; callers that ignore the result still get the check.
bool isNull(od::value value)
{
    if (!value.is_null())
        throw Refused();
    return true;
}

} // namespace

// Reads a value to its end and drops it, so that an error inside a member nobody wants still
// refuses the document. Keys and strings are unescaped for the same reason. The depth test also
// bounds the recursion; it applies to objects and arrays, since scalars open no further level.
void skip(od::value value, int depth)
{
    switch (od::json_type(value.type())) {
    case od::json_type::object:
        if (depth > kMaxDepth)
            throw Refused();
        for (od::field field : value.get_object()) {
            [[maybe_unused]] const std::string_view key = keyOf(field);
            skip(field.value(), depth + 1);
        }
        return;
    case od::json_type::array:
        if (depth > kMaxDepth)
            throw Refused();
        for (od::value element : value.get_array())
            skip(element, depth + 1);
        return;
    case od::json_type::string: {
        [[maybe_unused]] const std::string_view text = value.get_string();
        return;
    }
    case od::json_type::number:
        readNumber(value);
        return;
    case od::json_type::boolean: {
        [[maybe_unused]] const bool flag = value.get_bool();
        return;
    }
    case od::json_type::null:
        isNull(value);
        return;
    }
}

namespace {

// Qt drops a byte order mark opening a text or key, but matches such a key as another one
// than its plain spelling in some look-ups and not in others; such a document is left to the
// reference reader.
void refuseOpeningBom(const char *raw)
{
    // Three bytes can be looked at even when the text is shorter, because PaddedCopy puts spare
    // bytes after the document.
    if (std::string_view(raw, 3) == "\xEF\xBB\xBF")
        throw Refused();
}

} // namespace

// Returns the key without copying it. The view points into the padded input or, for a key with
// escapes, into the parser's string buffer, so it must not be kept once the next document is read.
std::string_view keyOf(od::field &field)
{
    // The input is valid JSON: a closing quote follows, and a backslash before it means escapes.
    const char *const start = field.key().raw();
    refuseOpeningBom(start);
    const char *end = start;
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end == '"')
        return {start, size_t(end - start)};
    return field.unescaped_key();
}

namespace {

// UTF-16 units of valid UTF-8: one per lead byte, two for a four-byte sequence.
qsizetype utf16Length(const uchar *in, const uchar *end)
{
    constexpr quint64 high = 0x8080'8080'8080'8080ull;
    constexpr quint64 ones = 0x0101'0101'0101'0101ull;
    qsizetype units = end - in;
    // Eight bytes at a time: minus the continuation bytes (10xxxxxx), plus the four-byte leads
    // (11110xxx); each is a top bit per byte, summed by the multiplication.
    for (; end - in >= 8; in += 8) {
        quint64 w;
        std::memcpy(&w, in, 8);
        // Shifting left by one brings each byte's bit 6 under its bit 7, so this keeps the bytes
        // with the top bit set and the next one clear. Byte order does not matter, since the marks
        // are only counted.
        const quint64 continuation = w & ~(w << 1) & high;
        const quint64 four = w & (w << 1) & (w << 2) & (w << 3) & high;
        // The shift leaves 0 or 1 in each byte, and the multiplication adds them up in the top
        // byte. The sum is at most 8, so it cannot overflow that byte.
        units -= qsizetype(((continuation >> 7) * ones) >> 56);
        units += qsizetype(((four >> 7) * ones) >> 56);
    }
    for (; in < end; ++in)
        units += -((*in & 0xC0) == 0x80) + (*in >= 0xF0);
    return units;
}

// UTF-8 that simdjson has validated (it checks the whole document before anything is read),
// to UTF-16, without Qt's second validation, into a string of the exact size (Qt's
// conversion allocates a unit per byte: three times the need for Chinese text).
QString toQString(std::string_view text)
{
    // A length of 0 with a non-null pointer gives an empty QString that is not null, which keeps
    // an empty text distinct from an absent one.
    if (text.empty())
        return QString::fromUtf8(text.data(), 0);
    QString out(utf16Length(reinterpret_cast<const uchar *>(text.data()),
                            reinterpret_cast<const uchar *>(text.data()) + text.size()),
                Qt::Uninitialized);
    auto *dst = reinterpret_cast<char16_t *>(out.data());
    auto *const first = dst;
    auto *in = reinterpret_cast<const uchar *>(text.data());
    const auto *const end = in + text.size();
    while (in < end) {
        if (end - in >= 8) {
            quint64 word;
            std::memcpy(&word, in, 8);
            // No top bit set means eight ASCII characters, each widened to one unit. A single
            // non-ASCII byte sends the loop to the one-character path below, after which the
            // eight-byte test is tried again.
            if ((word & 0x8080'8080'8080'8080ull) == 0) {
                for (int i = 0; i < 8; ++i)
                    dst[i] = in[i];
                in += 8;
                dst += 8;
                continue;
            }
        }
        // The lead byte alone tells the length, and the bytes after it are read without a bounds
        // check, which relies on validated input. For 中, E4 B8 AD gives 0x4000 | 0xE00 | 0x2D =
        // 0x4E2D.
        const uchar lead = *in;
        if (lead < 0x80) {
            *dst++ = lead;
            in += 1;
        } else if (lead < 0xE0) {
            *dst++ = char16_t(((lead & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
        } else if (lead < 0xF0) {
            *dst++ = char16_t(((lead & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F));
            in += 3;
        } else {
            // Code points of four bytes lie above U+FFFF and need two units: F0 9F 98 80 is
            // U+1F600, written as D83D DE00.
            const char32_t c = char32_t(((lead & 0x07) << 18) | ((in[1] & 0x3F) << 12) | ((in[2] & 0x3F) << 6)
                                        | (in[3] & 0x3F));
            *dst++ = QChar::highSurrogate(c);
            *dst++ = QChar::lowSurrogate(c);
            in += 4;
        }
    }
    // The length was computed separately from the conversion. If the two ever disagreed, the loop
    // would write past the buffer or leave uninitialised units at the end, so a change to one has
    // to be matched in the other.
    Q_ASSERT(dst - first == out.size());
    return out;
}

// Most strings have no escape: those are converted straight from the input, and only the
// others go through simdjson's unescaping.
QString readString(od::value value)
{
    const std::string_view token = value.raw_json_token(); // the quoted string, maybe with trailing blanks
    // The last quote in the token is the closing one, as only blanks can follow it. For "ab" with
    // blanks behind, it stands at index 3, so the text is 2 characters from index 1.
    const std::string_view inner = token.substr(1, token.find_last_of('"') - 1);
    refuseOpeningBom(inner.data());
    if (inner.find('\\') != std::string_view::npos)
        return toQString(value.get_string());
    // Read all the same: simdjson skips a value left unread without checking what follows it
    // (a colon after a text would pass as a key).
    [[maybe_unused]] const od::raw_json_string read = value.get_raw_json_string();
    return toQString(inner);
}

} // namespace

// A null leaves out as it was and is reported as Found::Null, so the caller decides whether that
// is acceptable. Any other type is skipped, which moves the parser on to the next member.
Found readText(od::value value, QString &out, int depth)
{
    switch (od::json_type(value.type())) {
    case od::json_type::string:
        out = readString(value);
        return Found::Value;
    case od::json_type::null:
        return isNull(value) ? Found::Null : Found::Wrong;
    default:
        skip(value, depth);
        return Found::Wrong;
    }
}

// Unlike the plain overload, an explicit null empties out here. A value of the wrong type leaves
// it untouched.
Found readText(od::value value, std::optional<QString> &out, int depth)
{
    switch (od::json_type(value.type())) {
    case od::json_type::string:
        out = readString(value);
        return Found::Value;
    case od::json_type::null:
        isNull(value);
        out.reset();
        return Found::Null;
    default:
        skip(value, depth);
        return Found::Wrong;
    }
}

namespace {

// Reads a number member through `take`, which says whether the number suits the member.
template<typename Take>
Found readNumberMember(od::value value, int depth, Take &&take)
{
    // take runs after the number has been read in full, so a number it turns down is Wrong without
    // needing skip.
    switch (od::json_type(value.type())) {
    case od::json_type::number:
        return take(readNumber(value)) ? Found::Value : Found::Wrong;
    case od::json_type::null:
        isNull(value);
        return Found::Null;
    default:
        skip(value, depth);
        return Found::Wrong;
    }
}

// Builds the optional overloads from the plain readers. The value goes to a local first because a
// plain reader may write to its target and still answer Wrong, as readInteger does for 1.5; out
// changes only on Value or Null.
template<typename T, typename Read>
Found readOptional(od::value value, std::optional<T> &out, int depth, Read &&read)
{
    T v{};
    const Found found = read(value, v, depth);
    if (found == Found::Value)
        out = v;
    else if (found == Found::Null)
        out.reset();
    return found;
}

} // namespace

// Accepts whatever readNumber made an integer, so 2.0 is read as 2 and 2.5 is Wrong. In the second
// case out has been set to 0, so callers must go by the result and not by out.
Found readInteger(od::value value, qint64 &out, int depth)
{
    return readNumberMember(value, depth, [&](const Number &n) {
        out = n.i;
        return n.integer;
    });
}

Found readFloating(od::value value, double &out, int depth)
{
    return readNumberMember(value, depth, [&](const Number &n) {
        // Integers are accepted too, so 4 is read as 4.0; beyond 2^53 the conversion may round.
        out = n.integer ? double(n.i) : n.d;
        return true;
    });
}

Found readFlag(od::value value, bool &out, int depth)
{
    switch (od::json_type(value.type())) {
    case od::json_type::boolean:
        // get_bool checks the full spelling, which type() has not done. The numbers 0 and 1 are
        // not taken as flags.
        out = value.get_bool();
        return Found::Value;
    case od::json_type::null:
        isNull(value);
        return Found::Null;
    default:
        skip(value, depth);
        return Found::Wrong;
    }
}

Found readInteger(od::value value, std::optional<qint64> &out, int depth)
{
    // The lambda picks the plain overload through its parameter type; the overloaded name on its
    // own could not be passed to the template.
    return readOptional(value, out, depth, [](od::value v, qint64 &x, int d) { return readInteger(v, x, d); });
}
Found readFloating(od::value value, std::optional<double> &out, int depth)
{
    return readOptional(value, out, depth, [](od::value v, double &x, int d) { return readFloating(v, x, d); });
}
Found readFlag(od::value value, std::optional<bool> &out, int depth)
{
    return readOptional(value, out, depth, [](od::value v, bool &x, int d) { return readFlag(v, x, d); });
}

Found readTextList(od::value value, QStringList &out, int depth)
{
    // Only a string makes the callback true: a null element reports false just as a number does.
    return readList(value, out, depth,
                    [](od::value v, QString &s, int d) { return readText(v, s, d) == Found::Value; });
}

namespace {

// Underscores at either end do not count: book_id has an inner one, _id_ and __ have none.
bool hasInnerUnderscore(std::string_view key)
{
    const size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos)
        return false;
    const size_t last = key.find_last_not_of('_');
    return key.substr(first, last - first + 1).find('_') != std::string_view::npos;
}

bool isAscii(std::string_view key)
{
    return std::all_of(key.begin(), key.end(), [](char c) { return uchar(c) < 0x80; });
}

// The snake_case conversion of an ASCII key with an inner underscore.
std::string convertAscii(std::string_view key)
{
    // The caller must have checked for an inner underscore, otherwise both searches could find
    // nothing and the positions would be meaningless.
    const size_t first = key.find_first_not_of('_');
    const size_t last = key.find_last_not_of('_');
    std::string out;
    out.reserve(key.size());
    out.append(key.substr(0, first));
    bool firstPiece = true;
    bool pieceStart = false;
    for (size_t i = first; i <= last; ++i) {
        const char c = key[i];
        // A run of underscores acts as one separator, and outer underscores are kept:
        // _COPIES__total_ becomes _copiesTotal_. A digit that opens a piece uses up the capital,
        // so a_1b becomes a1b.
        if (c == '_') {
            pieceStart = !firstPiece;
            continue;
        }
        if (pieceStart)
            out.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : c);
        else
            out.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
        firstPiece = false;
        pieceStart = false;
    }
    out.append(key.substr(last + 1));
    return out;
}

} // namespace

// Finds the index of a key among a record's names. The flag in the result is true for a key that
// matched as written and false for a converted one, so bookId and book_id give the same index but
// can be told apart.
KeyMatch matchKey(std::string_view key, KeyStyle style, const std::string_view *names, int count)
{
    // A key without an inner underscore would come out of the conversion unchanged, so in either
    // style it is compared directly.
    if (style == KeyStyle::Exact || !hasInnerUnderscore(key)) {
        for (int i = 0; i < count; ++i)
            if (names[i] == key)
                return {i, true};
        return {};
    }
    if (isAscii(key)) {
        const std::string converted = convertAscii(key);
        for (int i = 0; i < count; ++i)
            if (names[i] == converted)
                return {i, false};
        return {};
    }
    // Unicode case mapping can turn a non-ASCII letter into an ASCII one (ı to I, K to k).
    const QString converted = convertFromSnakeCase(toQString(key));
    for (int i = 0; i < count; ++i)
        if (converted == QLatin1StringView(names[i].data(), qsizetype(names[i].size())))
            return {i, false};
    return {};
}

namespace {

using namespace std::string_view_literals;

// The position of a name is its contract: matchKey returns it, and the readers below use it as
// switch case or array index. Moving or inserting a name means changing the reader's cases, its
// mask and its member count together.
constexpr std::array kBookMembers{"bookId"sv, "title"sv,  "subtitle"sv, "author"sv,   "publisher"sv, "pubdate"sv,
                                  "isbn"sv,   "callno"sv, "intro"sv,    "coverUrl"sv, "rating"sv,    "ratingCount"sv};
constexpr std::array kLibraryMembers{"code"sv,     "name"sv,         "city"sv,  "district"sv, "address"sv, "region"sv,
                                     "location"sv, "openingHours"sv, "phone"sv, "website"sv,  "timeZone"sv};
constexpr std::array kRegionMembers{"province"sv, "city"sv, "district"sv, "code"sv};
constexpr std::array kLocationMembers{"lat"sv, "lon"sv};
constexpr std::array kHoldingMembers{"callno"sv, "location"sv, "status"sv, "available"sv, "retudate"sv, "branch"sv};
constexpr std::array kLibraryResultMembers{
    "code"sv,     "name"sv,  "status"sv,     "available"sv, "copiesTotal"sv, "copiesAvailable"sv,
    "holdings"sv, "error"sv, "durationMs"sv, "source"sv};
constexpr std::array kJobStatsMembers{"total"sv, "inLibrary"sv, "out"sv, "unknown"sv, "nobook"sv, "error"sv};
constexpr std::array kJobStatusMembers{"id"sv, "status"sv, "total"sv, "done"sv, "book"sv, "results"sv, "stats"sv};

} // namespace

bool readBook(od::value value, KeyStyle style, Book &b, int depth)
{
    // Bit n of the mask, from the right, goes with name n: bits 0, 1 and 3 to 6 are bookId, title,
    // author, publisher, pubdate and isbn. The default case stands for the last index, 11, so a
    // name added at the end needs a case of its own for ratingCount first.
    return readObject<12>(value, style, depth, kBookMembers, 0b0000'0111'1011, [&](int i, od::value v, int d) {
        switch (i) {
        case 0:
            return readText(v, b.bookId, d);
        case 1:
            return readText(v, b.title, d);
        case 2:
            return readText(v, b.subtitle, d);
        case 3:
            return readText(v, b.author, d);
        case 4:
            return readText(v, b.publisher, d);
        case 5:
            return readText(v, b.pubdate, d);
        case 6:
            return readText(v, b.isbn, d);
        case 7:
            return readText(v, b.callno, d);
        case 8:
            return readText(v, b.intro, d);
        case 9:
            return readText(v, b.coverUrl, d);
        case 10:
            return readFloating(v, b.rating, d);
        default:
            return readInteger(v, b.ratingCount, d);
        }
    });
}

bool readLibrary(od::value value, KeyStyle style, Library &l, int depth)
{
    return readObject<11>(value, style, depth, kLibraryMembers, 0b11, [&](int i, od::value v, int d) {
        switch (i) {
        case 0:
            return readText(v, l.code, d);
        case 1:
            return readText(v, l.name, d);
        case 2:
            return readText(v, l.city, d);
        case 3:
            return readText(v, l.district, d);
        case 4:
            return readText(v, l.address, d);
        case 5:
            return readRecord(v, l.region, d, [style](od::value rv, LibraryRegion &g, int rd) {
                return readObject<4>(rv, style, rd, kRegionMembers, 0, [&](int k, od::value m, int md) {
                    // The four region members share one type, so a table of pointers replaces the
                    // switch; it has to keep the order of kRegionMembers.
                    std::optional<QString> *const members[] = {&g.province, &g.city, &g.district, &g.code};
                    return readText(m, *members[k], md);
                });
            });
        case 6:
            return readRecord(v, l.location, d, [style](od::value lv, LibraryLocation &g, int ld) {
                // Both bits are set here, for lat and lon, whereas the region's mask is 0.
                return readObject<2>(lv, style, ld, kLocationMembers, 0b11, [&](int k, od::value m, int md) {
                    return readFloating(m, k == 0 ? g.lat : g.lon, md);
                });
            });
        case 7:
            return readText(v, l.openingHours, d);
        case 8:
            return readText(v, l.phone, d);
        case 9:
            return readText(v, l.website, d);
        default:
            return readText(v, l.timeZone, d);
        }
    });
}

bool readHolding(od::value value, KeyStyle style, Holding &h, int depth)
{
    return readObject<6>(value, style, depth, kHoldingMembers, 0, [&](int i, od::value v, int d) {
        switch (i) {
        case 0:
            return readText(v, h.callno, d);
        case 1:
            return readText(v, h.location, d);
        case 2:
            return readText(v, h.status, d);
        case 3:
            return readFlag(v, h.available, d);
        case 4:
            return readText(v, h.retudate, d);
        default:
            return readText(v, h.branch, d);
        }
    });
}

// The mask sets bits 0 to 2, 4 and 5: code, name, status and the two copy counts. The style is
// passed on to each holding, so nested keys follow the same spelling rule as the outer ones.
bool readLibraryResult(od::value value, KeyStyle style, LibraryResult &l, int depth)
{
    return readObject<10>(value, style, depth, kLibraryResultMembers, 0b00'0011'0111, [&](int i, od::value v, int d) {
        switch (i) {
        case 0:
            return readText(v, l.code, d);
        case 1:
            return readText(v, l.name, d);
        case 2:
            return readText(v, l.status, d);
        case 3:
            return readFlag(v, l.available, d);
        case 4:
            return readInteger(v, l.copiesTotal, d);
        case 5:
            return readInteger(v, l.copiesAvailable, d);
        case 6:
            return readList(v, l.holdings, d,
                            [style](od::value e, Holding &h, int ed) { return readHolding(e, style, h, ed); });
        case 7:
            return readText(v, l.error, d);
        case 8:
            return readInteger(v, l.durationMs, d);
        default:
            return readText(v, l.source, d);
        }
    });
}

bool readJobStats(od::value value, KeyStyle style, JobStats &s, int depth)
{
    // Pointers in the order of kJobStatsMembers; two swapped entries would still compile and
    // silently exchange two counts.
    qint64 *const counts[] = {&s.total, &s.inLibrary, &s.out, &s.unknown, &s.nobook, &s.error};
    return readObject<6>(value, style, depth, kJobStatsMembers, 0b11'1111,
                         [&](int i, od::value v, int d) { return readInteger(v, *counts[i], d); });
}

bool readJobStatus(od::value value, KeyStyle style, JobStatus &j, int depth)
{
    // Bits 0 to 3 and 5 are set, for id, status, total, done and results; book and stats are the
    // two left out.
    return readObject<7>(value, style, depth, kJobStatusMembers, 0b010'1111, [&](int i, od::value v, int d) {
        switch (i) {
        case 0:
            return readText(v, j.id, d);
        case 1:
            return readText(v, j.status, d);
        case 2:
            return readInteger(v, j.total, d);
        case 3:
            return readInteger(v, j.done, d);
        case 4:
            return readRecord(v, j.book, d,
                              [style](od::value b, Book &out, int bd) { return readBook(b, style, out, bd); });
        case 5:
            return readList(v, j.results, d, [style](od::value e, LibraryResult &out, int ed) {
                return readLibraryResult(e, style, out, ed);
            });
        default:
            return readRecord(v, j.stats, d,
                              [style](od::value s, JobStats &out, int sd) { return readJobStats(s, style, out, sd); });
        }
    });
}

namespace {

// simdjson reads a little past the end of the document: give it a copy with spare bytes.
class PaddedCopy
{
public:
    // The returned view points into this object's buffer and is valid until the next call, which
    // overwrites or replaces it.
    simdjson::padded_string_view view(const QByteArray &bytes)
    {
        const size_t size = size_t(bytes.size());
        if (m_capacity < size + simdjson::SIMDJSON_PADDING) {
            // At least doubling keeps a run of slowly growing documents from allocating each time:
            // 1100 bytes needed with 1000 at hand gives 2000. The old content is not carried over,
            // since a fresh document is copied in next.
            m_capacity = std::max(size + simdjson::SIMDJSON_PADDING, m_capacity * 2);
            m_data = std::make_unique<char[]>(m_capacity);
        }
        std::memcpy(m_data.get(), bytes.constData(), size);
        // A reused buffer still holds the tail of an earlier, longer document, so the spare bytes
        // are cleared every time.
        std::memset(m_data.get() + size, 0, simdjson::SIMDJSON_PADDING);
        return simdjson::padded_string_view(m_data.get(), size, m_capacity);
    }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
};

} // namespace

// Runs read once over the top-level value and then requires the input to be at its end. Because
// parser and buffer are shared by all calls on a thread, read must not start another readDocument.
bool readDocument(const QByteArray &bytes, bool (*read)(od::value, void *), void *context)
{
    // A parser and its buffers serve one thread at a time; each thread keeps its own.
    thread_local od::parser parser = [] {
        // Deep enough for what readers refuse themselves, one level past Qt's limit below a
        // top-level object; simdjson's own 1024 trips its checks in unoptimised builds.
        od::parser p;
        [[maybe_unused]] const auto error = p.allocate(0, kMaxDepth + 2);
        return p;
    }();
    thread_local PaddedCopy padded;
    // The implicit conversions in the readers throw on simdjson errors, and Refused comes from the
    // checks here; both turn into a plain false. Other exceptions, such as a failed allocation,
    // pass through to the caller.
    try {
        od::document document = parser.iterate(padded.view(bytes));
        if (!read(document.get_value(), context))
            return false;
        // Qt refuses anything but whitespace after the top-level value.
        return document.current_location().error() != simdjson::SUCCESS;
    } catch (const simdjson::simdjson_error &) {
        return false;
    } catch (const Refused &) {
        return false;
    }
}

// An empty result does not say why: malformed JSON and a refused document look the same to the
// caller.
std::optional<Book> tryReadBook(const QByteArray &bytes, KeyStyle style)
{
    return readDocument<Book>(bytes, [style](od::value v, Book &out, int d) { return readBook(v, style, out, d); });
}

std::optional<Library> tryReadLibrary(const QByteArray &bytes, KeyStyle style)
{
    return readDocument<Library>(bytes,
                                 [style](od::value v, Library &out, int d) { return readLibrary(v, style, out, d); });
}

std::optional<LibraryResult> tryReadLibraryResult(const QByteArray &bytes, KeyStyle style)
{
    return readDocument<LibraryResult>(
        bytes, [style](od::value v, LibraryResult &out, int d) { return readLibraryResult(v, style, out, d); });
}

std::optional<JobStats> tryReadJobStats(const QByteArray &bytes, KeyStyle style)
{
    return readDocument<JobStats>(
        bytes, [style](od::value v, JobStats &out, int d) { return readJobStats(v, style, out, d); });
}

std::optional<JobStatus> tryReadJobStatus(const QByteArray &bytes, KeyStyle style)
{
    return readDocument<JobStatus>(
        bytes, [style](od::value v, JobStatus &out, int d) { return readJobStatus(v, style, out, d); });
}

std::optional<QList<Book>> tryReadBooks(const QByteArray &bytes)
{
    // Keys are matched exactly here, with no choice of style, and a top-level value for which
    // readList answers anything but Found::Value fails the read.
    return readDocument<QList<Book>>(bytes, [](od::value v, QList<Book> &out, int d) {
        return readList(v, out, d, [](od::value e, Book &b, int ed) { return readBook(e, KeyStyle::Exact, b, ed); })
            == Found::Value;
    });
}

} // namespace fastjson

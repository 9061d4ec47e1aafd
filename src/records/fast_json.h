#pragma once

#include "json.h"
#include "records.h"

#include <simdjson.h>

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>

// The fast reader: JSON bytes go straight into records through simdjson's on-demand parser,
// under the rules of the reader in json.h. It succeeds only where that reader succeeds, with
// the same record. Where a document breaks a rule, or is not JSON the way Qt reads it, the
// fast reader refuses, and the caller hands the same bytes to the QJsonDocument-based reader,
// which names the fault with its own texts, member paths and parse offsets.
namespace fastjson {

namespace od = simdjson::ondemand;

// What reading one member found. A member that is Wrong, or required and not a Value,
// refuses the object.
enum class Found : quint8 { Missing, Null, Value, Wrong };

// Qt's parser refuses arrays and objects nested deeper than this.
constexpr int kMaxDepth = 1024;

// Refuses the whole document: the reference reader takes over.
struct Refused
{
};

// Reads and checks a value that no record member takes, as strictly as Qt's parser does,
// so that no document Qt refuses gets through. `depth` is the value's own nesting depth.
void skip(od::value value, int depth);

Found readText(od::value value, QString &out, int depth);
Found readText(od::value value, std::optional<QString> &out, int depth);
Found readInteger(od::value value, qint64 &out, int depth);
Found readInteger(od::value value, std::optional<qint64> &out, int depth);
Found readFloating(od::value value, double &out, int depth);
Found readFloating(od::value value, std::optional<double> &out, int depth);
Found readFlag(od::value value, bool &out, int depth);
Found readFlag(od::value value, std::optional<bool> &out, int depth);
Found readTextList(od::value value, QStringList &out, int depth);

// Which declared member a key fills, if any, and whether it is spelled exactly as the member.
struct KeyMatch
{
    int index = -1;
    bool exact = false;
};
KeyMatch matchKey(std::string_view key, KeyStyle style, const std::string_view *names, int count);

// A member's key, unescaped. Most keys have no escape: those are taken straight from the input.
// Valid until the next document.
std::string_view keyOf(od::field &field);

// Of several keys that fill the same member, the one Qt's reader settles on: a key spelled
// exactly wins; among converted spellings the smallest key (Qt keeps an object's keys
// sorted); of repeated keys the last.
template<int N>
class MemberChoice
{
public:
    bool take(KeyMatch match, std::string_view key)
    {
        Chosen &c = m_chosen[match.index];
        if (match.exact) {
            c = {Rank::Exact, {}};
            return true;
        }
        if (c.rank == Rank::Exact || (c.rank == Rank::Converted && key > c.key))
            return false;
        c = {Rank::Converted, key};
        return true;
    }

private:
    enum class Rank : quint8 { None, Converted, Exact };
    struct Chosen
    {
        Rank rank = Rank::None;
        std::string_view key; // lives in the parser's string buffer until the next document
    };
    std::array<Chosen, N> m_chosen{};
};

// The members of the objects of one kind mostly come in the same order. Remembers, by
// position, the key last seen there and what it matched, so that matching a key is mostly one
// comparison. Long keys are not remembered: they are rare, and hostile input would keep them.
template<int N>
class KeyCache
{
public:
    KeyMatch match(size_t position, std::string_view key, KeyStyle style, const std::array<std::string_view, N> &names)
    {
        if (m_names != names.data()) { // a caller that reads several kinds with one `read`
            m_slots = {};
            m_names = names.data();
        }
        if (position >= kSlots || key.size() > kLongest)
            return matchKey(key, style, names.data(), N);
        Slot &slot = m_slots[position];
        if (slot.filled && slot.style == style && std::string_view(slot.key, slot.size) == key)
            return slot.match;
        slot.match = matchKey(key, style, names.data(), N);
        slot.filled = true;
        slot.style = style;
        slot.size = quint8(key.size());
        std::copy(key.begin(), key.end(), slot.key);
        return slot.match;
    }

private:
    static constexpr size_t kSlots = N + 4;
    static constexpr size_t kLongest = 32;
    struct Slot
    {
        bool filled = false;
        KeyStyle style{};
        quint8 size = 0;
        char key[kLongest];
        KeyMatch match;
    };
    std::array<Slot, kSlots> m_slots{};
    const std::string_view *m_names = nullptr;
};

// Reads one object in one pass over its members. `read(index, value, depth)` reads the
// member `names[index]` into the record and says what it found; bit i of `required` marks
// member i as required. Returns false when the object breaks a rule; the value is consumed
// and checked whole either way.
template<int N, typename Read>
bool readObject(od::value value, KeyStyle style, int depth, const std::array<std::string_view, N> &names,
                quint32 required, Read &&read)
{
    if (od::json_type(value.type()) != od::json_type::object) {
        skip(value, depth);
        return false;
    }
    if (depth > kMaxDepth)
        throw Refused();
    std::array<Found, N> found{};
    MemberChoice<N> choice;
    // One per kind of object (each caller's `read` has a type of its own) and thread.
    thread_local KeyCache<N> keys;
    size_t position = 0;
    for (od::field field : value.get_object()) {
        const std::string_view key = keyOf(field);
        const KeyMatch match = keys.match(position++, key, style, names);
        if (match.index < 0 || !choice.take(match, key)) {
            skip(field.value(), depth + 1);
            continue;
        }
        found[match.index] = read(match.index, field.value(), depth + 1);
    }
    for (int i = 0; i < N; ++i) {
        if (found[i] == Found::Wrong || ((required >> i) & 1u && found[i] != Found::Value))
            return false;
    }
    return true;
}

// Reads an array whose every element `read(element, out, depth)` must accept.
template<typename T, typename Read>
Found readList(od::value value, QList<T> &out, int depth, Read &&read)
{
    switch (od::json_type(value.type())) {
    case od::json_type::null:
        skip(value, depth);
        return Found::Null;
    case od::json_type::array:
        break;
    default:
        skip(value, depth);
        return Found::Wrong;
    }
    if (depth > kMaxDepth)
        throw Refused();
    out.clear();
    bool ok = true;
    for (od::value element : value.get_array()) {
        if (!ok) {
            skip(element, depth + 1);
            continue;
        }
        T &item = out.emplace_back();
        ok = read(element, item, depth + 1);
    }
    return ok ? Found::Value : Found::Wrong;
}

template<typename T, typename Read>
Found readList(od::value value, std::optional<QList<T>> &out, int depth, Read &&read)
{
    if (!out)
        out.emplace();
    const Found found = readList(value, *out, depth, read);
    if (found == Found::Null)
        out.reset();
    return found;
}

// Reads a nested record that `read(value, out, depth)` must accept.
template<typename T, typename Read>
Found readRecord(od::value value, std::optional<T> &out, int depth, Read &&read)
{
    if (od::json_type(value.type()) == od::json_type::null) {
        skip(value, depth);
        out.reset();
        return Found::Null;
    }
    out.emplace();
    return read(value, *out, depth) ? Found::Value : Found::Wrong;
}
template<typename T, typename Read>
Found readRecord(od::value value, T &out, int depth, Read &&read)
{
    if (od::json_type(value.type()) == od::json_type::null) {
        skip(value, depth);
        return Found::Null;
    }
    out = T();
    return read(value, out, depth) ? Found::Value : Found::Wrong;
}

bool readBook(od::value value, KeyStyle style, Book &out, int depth);
bool readLibrary(od::value value, KeyStyle style, Library &out, int depth);
bool readHolding(od::value value, KeyStyle style, Holding &out, int depth);
bool readLibraryResult(od::value value, KeyStyle style, LibraryResult &out, int depth);
bool readJobStats(od::value value, KeyStyle style, JobStats &out, int depth);
bool readJobStatus(od::value value, KeyStyle style, JobStatus &out, int depth);

// Runs `read(value)` on the document's top-level value and checks that nothing follows it.
// False when the document is refused, for any reason.
bool readDocument(const QByteArray &bytes, bool (*read)(od::value, void *), void *context);

template<typename T, typename Read>
std::optional<T> readDocument(const QByteArray &bytes, Read &&read)
{
    std::optional<T> out(std::in_place);
    auto call = [&](od::value value) { return read(value, *out, 1); };
    const auto trampoline
        = [](od::value value, void *context) { return (*static_cast<decltype(call) *>(context))(value); };
    if (!readDocument(bytes, trampoline, &call))
        return std::nullopt;
    return out;
}

// Whole documents that are one record or a list of records. Empty when refused.
std::optional<Book> tryReadBook(const QByteArray &bytes, KeyStyle style);
std::optional<Library> tryReadLibrary(const QByteArray &bytes, KeyStyle style);
std::optional<LibraryResult> tryReadLibraryResult(const QByteArray &bytes, KeyStyle style);
std::optional<JobStats> tryReadJobStats(const QByteArray &bytes, KeyStyle style);
std::optional<JobStatus> tryReadJobStatus(const QByteArray &bytes, KeyStyle style);
std::optional<QList<Book>> tryReadBooks(const QByteArray &bytes);

} // namespace fastjson

/*
 * Narrows a list of libraries to those that fit a typed query, then orders what is left. A library
 * stays when its name holds the query, when the name or the district matches it as pinyin, or when
 * the region lookup accepts it. The pinyin route turns the query into bare letters and the name
 * into syllables with their possible readings, then searches for a run of syllables that uses up
 * the letters. The functions keep no state between calls; the reading table is the one shared
 * input.
 */
#include "detail/library_filter.h"

#include "detail/pinyin_table.h"
#include "places/library_places.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The letters of a query typed as pinyin, lower case, without spaces and apostrophes; empty
// when the query holds anything else.
QByteArray pinyinLetters(const QString &query)
{
    QByteArray out;
    for (const QChar c : query) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z')
            out += char(u);
        else if (u >= 'A' && u <= 'Z')
            out += char(u - 'A' + 'a');
        else if (u != ' ' && u != '\'')
            return {};
    }
    return out;
}

// The name as syllables: each Han character gives its readings, each run of Latin letters or
// digits one word; everything else is left out.
QList<QList<QByteArray>> syllables(const QString &name)
{
    QList<QList<QByteArray>> out;
    QByteArray word;
    const auto flush = [&] {
        // Emptying the word through exchange readies it for the next run, and skipping an empty
        // one keeps zero-length readings out of the result, which matchesPinyin relies on when it
        // takes a reading's front().
        if (!word.isEmpty())
            out.append({std::exchange(word, {})});
    };
    for (const uint cp : name.toCaseFolded().toUcs4()) {
        if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
            word += char(cp);
            continue;
        }
        flush();
        QList<QByteArray> readings;
        for (const QString &reading : pinyinReadings(char32_t(cp)))
            readings.append(reading.toLatin1());
        if (!readings.isEmpty())
            out.append(std::move(readings));
    }
    flush();
    return out;
}

} // namespace

QStringList pinyinReadings(char32_t codePoint)
{
    using PinyinTable::kPinyinTable;
    const auto *end = kPinyinTable + PinyinTable::kPinyinTableSize;
    // The binary search needs the table sorted by ascending code point. It stops at the first
    // entry not below the one asked for, so the equality test afterwards is what tells a hit from
    // a neighbour.
    const auto *it = std::lower_bound(kPinyinTable, end, codePoint,
                                      [](const PinyinTable::PinyinEntry &e, char32_t c) { return e.codePoint < c; });
    if (it == end || it->codePoint != codePoint)
        return {};
    return QString::fromLatin1(it->readings).split(u' ', Qt::SkipEmptyParts);
}

bool matchesPinyin(const QString &name, const QString &query)
{
    const QByteArray letters = pinyinLetters(query);
    if (letters.isEmpty())
        return false;
    const QList<QList<QByteArray>> tokens = syllables(name);
    const qsizetype n = tokens.size();
    const qsizetype m = letters.size();
    // failed[i * (m + 1) + k]: the letters from k on cannot start at syllable i.
    std::vector<bool> failed(size_t((n + 1) * (m + 1)), false);
    // Tries to spend the letters from k on, starting at syllable i, and backtracks over each
    // reading. With syllables shen and zhen, "shenz" takes "shen" whole, and the remaining "z"
    // begins "zhen", so it matches; "sz" takes the initial "s" and then the same path.
    const auto match = [&](const auto &self, qsizetype i, qsizetype k) -> bool {
        if (k == m)
            return true;
        if (i == n || failed[size_t(i * (m + 1) + k)])
            return false;
        const QByteArrayView rest = QByteArrayView(letters).sliced(k);
        for (const QByteArray &reading : tokens.at(i)) {
            if (reading.startsWith(rest))
                return true; // the query ends inside this syllable
            if (rest.startsWith(reading) && self(self, i + 1, k + reading.size()))
                return true;
            if (reading.front() == rest.front() && self(self, i + 1, k + 1))
                return true;
        }
        // Remembering the dead end means each pair of syllable and letter position is explored
        // once, even when several readings lead to it or a later start reaches it again.
        failed[size_t(i * (m + 1) + k)] = true;
        return false;
    };
    for (qsizetype start = 0; start < n; ++start) {
        if (match(match, start, 0))
            return true;
    }
    return false;
}

int compareCodePoints(const QString &a, const QString &b)
{
    const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
    const auto order = std::lexicographical_compare_three_way(ua.begin(), ua.end(), ub.begin(), ub.end());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QList<Library> filterLibraries(const QList<Library> &libraries, const QString &query,
                               const QSet<QString> &favoriteCodes, const QStringList &recentCodes,
                               const QLocale &locale)
{
    const QString needle = query.trimmed();
    QList<Library> out;
    if (needle.isEmpty()) {
        out = libraries;
    } else {
        const QString foldedNeedle = locale.toLower(needle);
        for (const Library &library : libraries) {
            if (locale.toLower(library.name).contains(foldedNeedle) || matchesPinyin(library.name, needle)
                || lendwise::places::matchesRegion(library, needle) || matchesPinyin(library.districtName(), needle))
                out.append(library);
        }
    }

    // A library missing from the recent codes gets the largest rank and so follows the used ones:
    // with recents B, A the ranks are B 0, A 1, and C the maximum.
    const auto rank = [&recentCodes](const Library &library) {
        const qsizetype index = recentCodes.indexOf(library.code);
        return index < 0 ? std::numeric_limits<qsizetype>::max() : index;
    };
    std::stable_sort(out.begin(), out.end(), [&](const Library &a, const Library &b) {
        const bool favoriteA = favoriteCodes.contains(a.code);
        const bool favoriteB = favoriteCodes.contains(b.code);
        if (favoriteA != favoriteB)
            return favoriteA;
        const qsizetype rankA = rank(a);
        const qsizetype rankB = rank(b);
        if (rankA != rankB)
            return rankA < rankB;
        // Identical names skip the normalising comparison; the stable sort then keeps their
        // incoming order.
        if (a.name == b.name)
            return false;
        return compareCodePoints(a.name, b.name) < 0;
    });
    return out;
}

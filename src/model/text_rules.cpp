/*
 * Trims, counts, compares and deduplicates UTF-16 text by code point, grapheme cluster or
 * canonical form, as each rule needs. The two code point readers keep surrogate pairs whole for
 * trimming and ordering, while Qt's boundary finder supplies the clusters. Equality, prefix and
 * code point ordering bring both sides to NFC first; compareVersions works on the text as given.
 */
#include "text_rules.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextRules {

namespace {

// The code point at `i`, and where the next one starts; a lone surrogate stands for itself.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype *next)
{
    // `i` must lie inside the text. `*next` is greater than `i` on return, so a loop over
    // malformed text still ends.
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *next = i + 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *next = i + 1;
    return c.unicode();
}

// The code point that ends at `end`, and where it starts.
char32_t codePointBefore(QStringView text, qsizetype end, qsizetype *start)
{
    // `end` must be at least 1, and the check for 2 below keeps the look back inside the text.
    const QChar c = text[end - 1];
    if (c.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
        *start = end - 2;
        return QChar::surrogateToUcs4(text[end - 2], c);
    }
    *start = end - 1;
    return c.unicode();
}

bool isSuggestionSpace(char32_t c)
{
    // These are control characters, not separators, so the categories below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isSearchSpace(char32_t c)
{
    // Tab is a control character, so the category test alone would not match it.
    return c == 0x09 || QChar::category(c) == QChar::Separator_Space;
}

template<typename Predicate>
QString trimCodePoints(QStringView text, Predicate isSpace)
{
    qsizetype begin = 0;
    while (begin < text.size()) {
        qsizetype next = 0;
        if (!isSpace(codePointAt(text, begin, &next)))
            break;
        begin = next;
    }
    qsizetype end = text.size();
    // Stopping at `begin` keeps the length from going negative: for blank text the first loop has
    // already consumed everything, and the result is empty.
    while (end > begin) {
        qsizetype start = 0;
        if (!isSpace(codePointBefore(text, end, &start)))
            break;
        end = start;
    }
    return text.sliced(begin, end - begin).toString();
}

QString nfc(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_C);
}

} // namespace

QString trimForSuggestions(QStringView text)
{
    return trimCodePoints(text, isSuggestionSpace);
}

QString trimForSearch(QStringView text)
{
    return trimCodePoints(text, isSearchSpace);
}

qsizetype characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    // Each positive position ends one cluster, and -1 follows the last. For e plus a combining
    // acute the only boundary is 2, so the count is 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString firstCharacters(QStringView text, qsizetype count)
{
    if (text.isEmpty() || count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // `end` moves only on a real boundary, so a text with fewer clusters than `count` is
        // returned whole.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.first(end).toString();
}

bool sameText(QStringView a, QStringView b)
{
    // Identical code units are equal without normalising, which saves two conversions in the
    // common case.
    if (a == b)
        return true;
    return nfc(a) == nfc(b);
}

bool hasTextPrefix(QStringView text, QStringView prefix)
{
    if (prefix.isEmpty())
        return true;
    const QString t = nfc(text);
    const QString p = nfc(prefix);
    if (!t.startsWith(p))
        return false;
    if (t.size() == p.size())
        return true;
    // "é" does not begin with "e": the prefix must end on a character boundary.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    // NFC alone does not settle this: q plus a combining acute has no composed form, so it starts
    // with q, yet position 1 lies inside the cluster and the answer is false.
    finder.setPosition(p.size());
    return finder.isAtBoundary();
}

int compareCodePoints(QStringView a, QStringView b)
{
    const QString left = nfc(a);
    const QString right = nfc(b);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        // Reading whole code points matters above U+FFFF: U+1F600 starts with the unit D83D, which
        // is below U+FF01, but as a code point it orders after it.
        const char32_t x = codePointAt(left, i, &i);
        const char32_t y = codePointAt(right, j, &j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < left.size())
        return 1;
    if (j < right.size())
        return -1;
    return 0;
}

bool isNumericText(QStringView text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    // `end` closes the cluster that began at `start`. Only its first code point is tested, so a
    // digit with combining marks still passes.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        qsizetype next = 0;
        switch (QChar::category(codePointAt(text, start, &next))) {
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            break;
        default:
            return false;
        }
        start = end;
    }
    return true;
}

bool sameTextIgnoringCase(QStringView a, QStringView b)
{
    // Lowercasing follows the default locale's rules, and sameText then evens out composed and
    // decomposed forms.
    const QLocale locale;
    return sameText(locale.toLower(a.toString()), locale.toLower(b.toString()));
}

namespace {

bool isAsciiDigit(char32_t c)
{
    return c >= u'0' && c <= u'9';
}

// Compares two runs of decimal digits as whole numbers, of any length.
int compareNumbers(QStringView a, QStringView b)
{
    // Without leading zeros the longer run is the larger number, so no conversion can overflow.
    // One digit is kept, which makes "000" equal to "0".
    while (a.size() > 1 && a.front() == u'0')
        a = a.sliced(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.sliced(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // At equal length, the order of ASCII digits as text is their numeric order.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

qsizetype digitRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && isAsciiDigit(text[from].unicode()))
        ++from;
    return from;
}

} // namespace

int compareVersions(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs are compared only when both sides are at one. For "1.10" and "1.9" the 1 and
        // the dot match, then 10 beats 9 by length and the result is 1.
        if (isAsciiDigit(a[i].unicode()) && isAsciiDigit(b[j].unicode())) {
            const qsizetype iEnd = digitRunEnd(a, i);
            const qsizetype jEnd = digitRunEnd(b, j);
            if (const int c = compareNumbers(a.sliced(i, iEnd - i), b.sliced(j, jEnd - j)); c != 0)
                return c;
            // Equal numbers can differ in length, as "01" and "1" do, so each index moves to its
            // own run's end.
            i = iEnd;
            j = jEnd;
            continue;
        }
        const char32_t cx = codePointAt(a, i, &i);
        const char32_t cy = codePointAt(b, j, &j);
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    // Reached when at least one side is used up: "1.2" against "1.2.1" gives -1, while "1.0"
    // against "1.00" gives 0.
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    if (aLeft == bLeft)
        return 0;
    return aLeft ? 1 : -1;
}

QStringList withoutDuplicates(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts) {
        // Each text is checked against those already kept, so the cost grows with the square of
        // the list's length.
        const bool seen
            = std::any_of(out.cbegin(), out.cend(), [&](const QString &kept) { return sameText(kept, text); });
        if (!seen)
            out.append(text);
    }
    return out;
}

} // namespace TextRules

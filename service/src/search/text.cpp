/*
 * Turns titles, queries, ISBNs and version texts into forms that can be compared or looked up. A
 * TextNormaliser owns one OpenCC handle, opened on construction and closed on destruction, and
 * brings text into one normal form. pinyinKeys() splits a title in that form into words and Han
 * characters, gets the characters' readings from pinyinReadings() and has combine() join them into
 * bounded lists of keys; pinyinQuery() reduces typed text to the same lower-case letters. The ISBN
 * and version functions keep no state.
 */
#include "search/text.h"

#include "search/pinyintable.h"

#include <QFile>

#include <opencc.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace lendwise::service {

namespace {
constexpr int kMaxInitialKeys = 16;
constexpr int kMaxFullKeys = 8;
// Bounds how far pinyinKeys() reads, so a very long title is found by the pinyin of its beginning.
constexpr int kMaxTokens = 24;

opencc_t openTw2s()
{
    // Debian keeps the configurations here; a bare name makes OpenCC search its own data folder.
    const char *const candidates[] = {"/usr/share/opencc/tw2s.json", "tw2s.json"};
    for (const char *name : candidates) {
        if (name[0] == '/' && !QFile::exists(QString::fromLatin1(name)))
            continue;
        opencc_t od = opencc_open(name);
        // opencc_open() reports failure as -1 cast to a pointer, not as null; callers here test
        // for null, so it is translated.
        if (od != reinterpret_cast<opencc_t>(-1))
            return od;
    }
    return nullptr;
}
} // namespace

TextNormaliser::TextNormaliser()
    : TextNormaliser(true)
{
}

TextNormaliser::TextNormaliser(bool convertTraditional)
    : m_opencc(convertTraditional ? openTw2s() : nullptr)
{
    if (convertTraditional && !m_opencc)
        qWarning("lendwise-server: OpenCC tw2s is unavailable; traditional characters will not match");
}

TextNormaliser::~TextNormaliser()
{
    if (m_opencc)
        opencc_close(static_cast<opencc_t>(m_opencc));
}

QString TextNormaliser::normalise(const QString &text) const
{
    // Compatibility forms go first: a full-width "Ａ" becomes "A" and is then folded to "a".
    QString s = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    // Control characters (a NUL above all) mean nothing in a title and upset SQLite's FTS parser.
    for (QChar &c : s) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    if (m_opencc) {
        bool ascii = true;
        for (QChar c : std::as_const(s)) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (!ascii) {
            const QByteArray utf8 = s.toUtf8();
            // A null result leaves the text unconverted. Otherwise the buffer is ours and has to
            // go back through OpenCC's own free function.
            if (char *converted
                = opencc_convert_utf8(static_cast<opencc_t>(m_opencc), utf8.constData(), std::size_t(utf8.size()))) {
                s = QString::fromUtf8(converted);
                opencc_convert_utf8_free(converted);
            }
        }
    }
    // Last, so that the spaces put in for control characters are trimmed and collapsed too.
    return s.simplified();
}

QStringList TextNormaliser::normaliseAll(const QStringList &texts) const
{
    constexpr qsizetype kPerThread = 20000;
    QStringList out(texts.size());
    const qsizetype cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // One thread per full 20000 texts: 50000 texts give 2 threads with a share of 25000, while
    // fewer than 40000 stay on the calling thread. hardware_concurrency() may return 0, hence the
    // lower bound on cores.
    const qsizetype threads = std::clamp<qsizetype>(texts.size() / kPerThread, 1, cores);
    const qsizetype share = (texts.size() + threads - 1) / threads;
    QString *const results = out.data(); // detached once, here, not from the workers
    auto run = [&](const TextNormaliser &normaliser, qsizetype from) {
        const qsizetype to = std::min(texts.size(), from + share);
        for (qsizetype i = from; i < to; ++i)
            results[i] = normaliser.normalise(texts.at(i));
    };
    std::vector<std::thread> workers;
    for (qsizetype t = 1; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the worker runs.
        workers.emplace_back([&, t] {
            // One converter per thread: OpenCC does not promise that a converter may be shared.
            const TextNormaliser own(m_opencc != nullptr);
            run(own, t * share);
        });
    }
    run(*this, 0);
    // The workers write into out and refer to locals of this call, so they must end before it
    // returns.
    for (std::thread &w : workers)
        w.join();
    return out;
}

// Weights alternate 1 and 3. For 978030640615 the sum is 93, so the digit is 10 - 3 = 7; the outer
// % 10 turns a 10 into 0. At least twelve digits are required, and a thirteenth is ignored.
QChar isbn13CheckDigit(QStringView twelve)
{
    int sum = 0;
    for (qsizetype i = 0; i < 12; ++i)
        sum += (twelve[i].unicode() - '0') * (i % 2 ? 3 : 1);
    return QChar(u'0' + (10 - sum % 10) % 10);
}

bool looksLikeIsbn(const QString &text)
{
    int digits = 0;
    for (QChar c : text) {
        if (c.isDigit() && c.unicode() < 0x80)
            ++digits;
        else if (c != u'-' && c != u' ' && c != u'x' && c != u'X')
            return false;
    }
    // Nine, not ten, because an ISBN-10 may end in X, which is not counted.
    return digits >= 9;
}

std::optional<QString> isbn13(const QString &text)
{
    QString d;
    d.reserve(13);
    for (QChar c : text) {
        if (c.unicode() >= '0' && c.unicode() <= '9')
            d += c;
        else if ((c == u'x' || c == u'X') && d.size() == 9)
            d += u'X';
        else if (c != u'-' && c != u' ')
            return std::nullopt;
    }
    // Weights run from 10 down to 1 and the sum must divide by 11: 0306406152 gives 132 = 12 * 11.
    // Its check digit is then dropped and a new one computed behind the 978 prefix, giving
    // 9780306406157.
    if (d.size() == 10) {
        int sum = 0;
        for (int i = 0; i < 10; ++i) {
            const int v = d[i] == u'X' ? 10 : d[i].unicode() - '0';
            sum += v * (10 - i);
        }
        if (sum % 11 != 0)
            return std::nullopt;
        QString twelve = u"978"_s + QStringView(d).left(9);
        return twelve + isbn13CheckDigit(twelve);
    }
    // An X accepted as tenth character may be followed by more digits, so it is ruled out again
    // here.
    if (d.size() == 13 && !d.contains(u'X') && (d.startsWith(u"978") || d.startsWith(u"979"))
        && isbn13CheckDigit(d) == d[12])
        return d;
    return std::nullopt;
}

int compareVersions(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    auto isDigit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
    while (i < a.size() && j < b.size()) {
        // Runs are compared as text, so no length of number can overflow. "1.10" comes after "1.9"
        // because its run is longer, and "1.02" equals "1.2".
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei] == u'0')
                ++ei;
            while (ej < b.size() && b[ej] == u'0')
                ++ej;
            qsizetype si = ei;
            qsizetype sj = ej;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            // Without leading zeros, the longer run is the larger number; equal lengths compare digit by digit.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            if (const int c = a.sliced(si, ei - si).compare(b.sliced(sj, ej - sj)); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QList<QByteArray> pinyinReadings(char32_t cp)
{
    const PinyinEntry *begin = kPinyinTable;
    const PinyinEntry *end = kPinyinTable + kPinyinTableSize;
    // The binary search relies on the table being sorted by code point.
    const PinyinEntry *it
        = std::lower_bound(begin, end, cp, [](const PinyinEntry &e, char32_t c) { return e.codePoint < c; });
    if (it == end || it->codePoint != cp)
        return {};
    return QByteArray::fromRawData(it->readings, qsizetype(qstrlen(it->readings))).split(' ');
}

namespace {
// Every combination of one choice per token, in order of preference, bounded.
QList<QByteArray> combine(const QList<QList<QByteArray>> &tokens, int limit)
{
    // One empty key to start from, so the first token's choices become the first keys.
    QList<QByteArray> keys{QByteArray()};
    for (const QList<QByteArray> &choices : tokens) {
        QList<QByteArray> next;
        for (const QByteArray &prefix : std::as_const(keys)) {
            for (const QByteArray &choice : choices) {
                QByteArray k = prefix + choice;
                if (!next.contains(k))
                    next.append(std::move(k));
                // Stopping early favours the first readings of the early tokens. With limit 8 and
                // two choices per token, a fourth token extends just the first four of eight
                // prefixes, which share the first token's preferred reading. Each key still covers
                // every token.
                if (next.size() >= limit)
                    break;
            }
            if (next.size() >= limit)
                break;
        }
        keys = std::move(next);
    }
    return keys;
}
} // namespace

PinyinKeys pinyinKeys(const QString &title)
{
    QList<QList<QByteArray>> fullTokens;
    QList<QList<QByteArray>> initialTokens;
    QByteArray word;
    auto flushWord = [&] {
        if (word.isEmpty())
            return;
        fullTokens.append({word});
        initialTokens.append({word.left(1)});
        word.clear();
    };
    const QList<uint> codePoints = title.toUcs4();
    for (uint cp : codePoints) {
        if (fullTokens.size() >= kMaxTokens)
            break;
        if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
            word += char(cp);
            continue;
        }
        // A pending word must be stored before the character that ends it, or the tokens would
        // change places.
        flushWord();
        QList<QByteArray> readings = pinyinReadings(char32_t(cp));
        if (readings.isEmpty())
            continue;
        QList<QByteArray> initials;
        // Readings such as "zhe" and "zhao" share an initial, which is kept once.
        for (const QByteArray &r : std::as_const(readings)) {
            if (!initials.contains(r.left(1)))
                initials.append(r.left(1));
        }
        fullTokens.append(std::move(readings));
        initialTokens.append(std::move(initials));
    }
    flushWord();
    if (fullTokens.isEmpty())
        return {};
    return {combine(initialTokens, kMaxInitialKeys), combine(fullTokens, kMaxFullKeys)};
}

// A single other character, even a digit, rejects the whole query instead of being skipped.
QByteArray pinyinQuery(const QString &q)
{
    QByteArray out;
    for (QChar c : q) {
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

} // namespace lendwise::service

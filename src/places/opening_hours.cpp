/*
 * Reads opening-hours text into an ordered list of rules, then answers from them which spans a day
 * has and whether a moment falls inside one. OpeningHours::parse hands the text to
 * OpeningHoursParser, which moves one cursor, m_at, through it and gives up at the first fault.
 * Times are minutes from midnight of the day a span belongs to, and pass 1440 when it runs into
 * the next day. Queries go from stateAt through daySpans and ruleFor to matches, and a later rule
 * overrides an earlier one.
 */
#include "places/opening_hours.h"

#include <QTime>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace lendwise::places {

namespace {

// The order matters: a month's number is its index plus 1, and a weekday's index is its bit in a
// rule's mask, Monday being bit 0.
constexpr std::array kMonths{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr std::array kWeekdays{u"Mo", u"Tu", u"We", u"Th", u"Fr", u"Sa", u"Su"};
constexpr int kDay = 24 * 60;

} // namespace

// Recursive descent over the text; every failure names the character where it happened.
class OpeningHoursParser
{
public:
    explicit OpeningHoursParser(const QString &text)
        : m_text(text)
    {
    }

    // Rules are separated by ';', and one trailing ';' is accepted because the loop ends at the
    // end of the text. On failure out may already hold earlier rules, so the caller must discard
    // it.
    bool parse(OpeningHours &out)
    {
        skipSpace();
        while (!atEnd()) {
            OpeningHours::Rule rule;
            if (!parseRule(rule))
                return false;
            out.m_rules.append(rule);
            skipSpace();
            if (atEnd())
                break;
            if (peek() != u';')
                return fail(u"expected ';' between rules"_s);
            ++m_at;
            skipSpace();
        }
        if (out.m_rules.isEmpty())
            return fail(u"no rule"_s);
        return true;
    }

    OpeningHours::Fault fault() const { return m_fault; }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        // Past the end this gives a null character, which equals none of the separators, so
        // callers can compare without a bounds check.
        return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : QChar();
    }
    void skipSpace()
    {
        while (!atEnd() && peek().isSpace())
            ++m_at;
    }
    bool fail(const QString &message)
    {
        // Keeps the first fault if another follows. Positions count from 1, and up to 12
        // characters of the text from the cursor are quoted.
        if (m_fault.message.isEmpty()) {
            m_fault.position = int(m_at) + 1;
            QString near = m_text.mid(m_at, 12);
            m_fault.message = message + (atEnd() ? u" at the end"_s : u" at position "_s
                                             + QString::number(m_fault.position) + u" (\""_s + near + u"\")"_s);
        }
        return false;
    }
    // The next run of ASCII letters, without consuming it.
    QStringView word() const
    {
        qsizetype end = m_at;
        while (end < m_text.size() && m_text[end].unicode() < 0x80 && m_text[end].isLetter())
            ++end;
        return QStringView(m_text).sliced(m_at, end - m_at);
    }
    int digitsAhead() const
    {
        // isDigit also accepts digits of other scripts, but readNumber subtracts '0' and needs
        // ASCII.
        int n = 0;
        while (m_at + n < m_text.size() && m_text[m_at + n].isDigit() && m_text[m_at + n].unicode() < 0x80)
            ++n;
        return n;
    }
    // Consumes without checking, so callers must first learn from digitsAhead that this many
    // digits are there.
    int readNumber(int digits)
    {
        int value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 10 + (m_text[m_at++].unicode() - u'0');
        return value;
    }
    int monthAhead() const
    {
        // Compares the whole run of letters, case included: "Jan" matches, "January" and "jan" do
        // not.
        const QStringView w = word();
        for (int i = 0; i < int(kMonths.size()); ++i)
            if (w == kMonths[i])
                return i + 1;
        return 0;
    }
    int weekdayAhead() const
    {
        const QStringView w = word();
        for (int i = 0; i < int(kWeekdays.size()); ++i)
            if (w == kWeekdays[i])
                return i;
        // Zero already means Monday, so absence needs a negative value.
        return -1;
    }

    bool parseRule(OpeningHours::Rule &rule)
    {
        // Tested before the digits are counted, since "24/7" would otherwise be taken for a
        // malformed time.
        if (QStringView(m_text).sliced(m_at).startsWith(u"24/7")) {
            m_at += 4;
            rule.spans = {{0, kDay}};
            return true;
        }
        // Four digits can only be a year here, as an hour has one or two.
        if (digitsAhead() == 4 || monthAhead() > 0) {
            if (!parseDates(rule.dates))
                return false;
            skipSpace();
        }
        if (weekdayAhead() >= 0) {
            if (!parseWeekdays(rule.weekdays))
                return false;
            skipSpace();
        }
        const QStringView w = word();
        // The rule is kept with no spans. When it matches a day it hides earlier rules, which is
        // how "off" closes that day.
        if (w == u"off" || w == u"closed") {
            m_at += w.size();
            return true;
        }
        if (digitsAhead() > 0)
            return parseTimes(rule.spans);
        if (!w.isEmpty())
            return fail(u"unsupported word \""_s + w.toString() + u'"');
        return fail(u"expected times, \"off\" or \"closed\""_s);
    }

    bool parseDates(QList<OpeningHours::DateRange> &dates)
    {
        for (;;) {
            OpeningHours::DateRange range;
            if (digitsAhead() == 4) {
                range.year = readNumber(4);
                if (range.year < 1900 || range.year > 2200)
                    return fail(u"year out of range"_s);
                skipSpace();
            }
            range.fromMonth = monthAhead();
            if (range.fromMonth == 0)
                return fail(u"expected a month (Jan..Dec)"_s);
            m_at += 3;
            bool hasDay = false;
            skipSpaceBeforeDigit();
            if (digitsAhead() > 0) {
                if (!readDay(range.fromMonth, range.fromDay))
                    return false;
                hasDay = true;
            } else {
                range.fromDay = 1;
            }
            range.toMonth = range.fromMonth;
            // A month without a day covers 1 to 31 whatever its length. For "Feb" the surplus days
            // match no date, and matches() shortens the end when a year is given.
            range.toDay = hasDay ? range.fromDay : 31;
            if (peek() == u'-') {
                ++m_at;
                // After '-' comes either a month, as in "Jan 5-Feb 10" or "Jan-Mar", or a bare day
                // in the same month, as in "Jan 5-10". The bare day needs a starting day before
                // it.
                if (const int m = monthAhead(); m > 0) {
                    m_at += 3;
                    range.toMonth = m;
                    skipSpaceBeforeDigit();
                    if (digitsAhead() > 0) {
                        if (!readDay(m, range.toDay))
                            return false;
                    } else {
                        range.toDay = 31;
                    }
                } else if (digitsAhead() > 0 && hasDay) {
                    if (!readDay(range.toMonth, range.toDay))
                        return false;
                    if (range.toDay < range.fromDay)
                        return fail(u"a day range must not run backwards"_s);
                } else {
                    return fail(u"expected a day or a month after '-'"_s);
                }
            }
            // An end before its start runs into the next year: "2024 Dec 20-Jan 10" compares 110
            // with 1220 and ends in 2025. Without a year both years stay equal, and matches()
            // handles the wrap.
            if (range.year != 0 && range.toMonth * 100 + range.toDay < range.fromMonth * 100 + range.fromDay)
                range.toYear = range.year + 1;
            else
                range.toYear = range.year;
            dates.append(range);
            // The comma continues the date list if a month or year follows it directly. Otherwise
            // it is left unread for parseRule.
            if (peek() != u',' || (monthAheadAt(1) == 0 && !yearAheadAt(1)))
                return true;
            ++m_at;
        }
    }
    void skipSpaceBeforeDigit()
    {
        qsizetype at = m_at;
        while (at < m_text.size() && m_text[at] == u' ')
            ++at;
        if (at < m_text.size() && m_text[at].isDigit()) {
            // "Feb 16" is a day; "Feb 09:00" starts the times.
            qsizetype end = at;
            while (end < m_text.size() && m_text[end].isDigit())
                ++end;
            if (end < m_text.size() && m_text[end] == u':')
                return;
            m_at = at;
        }
    }
    int monthAheadAt(qsizetype offset)
    {
        // Moves the cursor for the look and puts it back. The caller has seen a comma at m_at, so
        // an offset of 1 reaches the end of the text at most, where word() is empty.
        const qsizetype saved = m_at;
        m_at += offset;
        const int m = monthAhead();
        m_at = saved;
        return m;
    }
    bool yearAheadAt(qsizetype offset)
    {
        const qsizetype saved = m_at;
        m_at += offset;
        const bool year = digitsAhead() == 4;
        m_at = saved;
        return year;
    }
    bool readDay(int month, int &day)
    {
        const int n = digitsAhead();
        if (n > 2)
            return fail(u"expected a day of the month"_s);
        day = readNumber(n);
        // February has 29 days here because the year may be absent or may not be a leap year;
        // matches() adjusts the date for years without that day.
        static constexpr int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (day < 1 || day > lengths[month - 1]) {
            // Steps back over the digits so that the fault points at the day itself.
            m_at -= n;
            return fail(u"no such day in that month"_s);
        }
        return true;
    }

    bool parseWeekdays(int &mask)
    {
        mask = 0;
        for (;;) {
            const int from = weekdayAhead();
            if (from < 0)
                return fail(u"expected a weekday (Mo..Su)"_s);
            m_at += 2;
            int to = from;
            if (peek() == u'-') {
                ++m_at;
                to = weekdayAhead();
                if (to < 0)
                    return fail(u"expected a weekday (Mo..Su)"_s);
                m_at += 2;
            }
            // Walks round the week, so a range may cross Sunday: "Sa-Mo" sets bits 5, 6 and 0.
            // Testing after setting the bit lets a single day, where from equals to, set just one.
            for (int d = from;; d = (d + 1) % 7) {
                mask |= 1 << d;
                if (d == to)
                    break;
            }
            if (peek() == u'[')
                return fail(u"nth weekdays are not supported"_s);
            if (peek() != u',')
                return true;
            ++m_at;
        }
    }

    bool parseTime(int &minutes, bool end)
    {
        const int h = digitsAhead();
        if (h < 1 || h > 2)
            return fail(u"expected a time such as 09:00"_s);
        const qsizetype start = m_at;
        const int hours = readNumber(h);
        // The comma operator steps over the colon before the minutes are counted. Resetting the
        // cursor makes the fault name the start of the time.
        if (peek() != u':' || (++m_at, digitsAhead() != 2)) {
            m_at = start;
            return fail(u"expected a time such as 09:00"_s);
        }
        const int mins = readNumber(2);
        // A closing time may be written past midnight, so "26:00" becomes 1560. An opening time
        // stops at 24:00 exactly.
        if (mins > 59 || hours > (end ? 48 : 24) || (!end && hours == 24 && mins > 0)) {
            m_at = start;
            return fail(u"no such time"_s);
        }
        minutes = hours * 60 + mins;
        return true;
    }

    bool parseTimes(QList<OpeningHours::Span> &spans)
    {
        for (;;) {
            OpeningHours::Span span;
            if (!parseTime(span.from, false))
                return false;
            if (peek() != u'-')
                return fail(u"expected '-' and a closing time"_s);
            ++m_at;
            const qsizetype toAt = m_at;
            if (!parseTime(span.to, true))
                return false;
            // "22:00-02:00" is read as 1320 and 120, and the end becomes 1560. Equal times such as
            // "09:00-09:00" give a full 24 hours.
            if (span.to <= span.from)
                span.to += kDay; // "22:00-02:00" closes the next morning
            // Catches long spans written with hours past 24: "08:00-33:00" runs from 480 to 1980,
            // which is 1500 minutes. The cursor returns to the closing time for the message.
            if (span.to - span.from > kDay) {
                m_at = toAt;
                return fail(u"a span may not last more than a day"_s);
            }
            spans.append(span);
            if (peek() == u'+')
                return fail(u"open ends are not supported"_s);
            if (peek() != u',')
                return true;
            ++m_at;
        }
    }

    // A reference, not a copy: the string must outlive the parser.
    const QString &m_text;
    qsizetype m_at = 0;
    OpeningHours::Fault m_fault;
};

std::optional<OpeningHours> OpeningHours::parse(const QString &text, Fault *fault)
{
    // Blank text means no hours are given, not a mistake, so fault is left untouched.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    if (text.size() > 1000) {
        // Position 1001 is the first character beyond the limit.
        if (fault)
            *fault = {1001, u"longer than 1000 characters"_s};
        return std::nullopt;
    }
    OpeningHours out;
    out.m_text = text.trimmed();
    // Parses the untrimmed text, so that fault positions count in the string the caller passed.
    OpeningHoursParser parser(text);
    if (!parser.parse(out)) {
        if (fault)
            *fault = parser.fault();
        return std::nullopt;
    }
    return out;
}

bool OpeningHours::matches(const Rule &rule, QDate day)
{
    // dayOfWeek runs from 1 for Monday to 7, the mask from bit 0.
    if (!(rule.weekdays & (1 << (day.dayOfWeek() - 1))))
        return false;
    if (rule.dates.isEmpty())
        return true;
    // Month times 100 plus day orders dates within a year: 5 March is 305.
    const int key = day.month() * 100 + day.day();
    for (const DateRange &r : rule.dates) {
        const int from = r.fromMonth * 100 + r.fromDay;
        const int to = r.toMonth * 100 + r.toDay;
        if (r.year == 0) {
            // When from is greater than to, the range wraps over New Year. "Dec 20-Jan 10" is 1220
            // to 110, so 25 December matches as 1225 and 5 January as 105.
            if (from <= to ? (key >= from && key <= to) : (key >= from || key <= to))
                return true;
            continue;
        }
        const auto at = [](int year, int month, int d) {
            // Shortens the day to the month's real length, because an invalid QDate would spoil
            // the comparison. 29 February becomes the 28th in 2023.
            return QDate(year, month, std::min(d, QDate(year, month, 1).daysInMonth()));
        };
        if (day >= at(r.year, r.fromMonth, r.fromDay) && day <= at(r.toYear, r.toMonth, r.toDay))
            return true;
    }
    return false;
}

const OpeningHours::Rule *OpeningHours::ruleFor(QDate day) const
{
    // Searches from the back so that the last matching rule decides. In "Mo-Fr 09:00-17:00; We
    // off" a Wednesday meets "off" first.
    for (auto it = m_rules.crbegin(); it != m_rules.crend(); ++it)
        if (matches(*it, day))
            return &*it;
    return nullptr;
}

QList<OpeningHours::Span> OpeningHours::daySpans(QDate day) const
{
    const Rule *rule = ruleFor(day);
    // A day closed by a rule and a day no rule covers both give an empty list.
    return rule ? rule->spans : QList<Span>();
}

OpeningHours::State OpeningHours::stateAt(const QDateTime &now, const QTimeZone &zone) const
{
    const QDateTime local = now.toTimeZone(zone);
    const QDate today = local.date();
    // Wall-clock times become instants through the zone, so that a day of a DST change is right.
    const auto instant = [&](QDate day, int minutes) {
        // Minutes past 1440 carry into the next date: 1560 is 02:00 the day after, and 1440 is its
        // midnight.
        return QDateTime(day.addDays(minutes / kDay), QTime((minutes % kDay) / 60, minutes % 60), zone);
    };
    struct Interval
    {
        QDateTime from, to;
    };
    QList<Interval> intervals;
    // Yesterday is included because its spans may run past midnight into today. The days ahead are
    // for finding the next change when the coming ones are closed.
    for (int offset = -1; offset <= 8; ++offset) {
        const QDate day = today.addDays(offset);
        for (const Span &s : daySpans(day))
            intervals.append({instant(day, s.from), instant(day, s.to)});
    }
    // Spans within a day may be written in any order, and the merge below needs them sorted by
    // start.
    std::sort(intervals.begin(), intervals.end(), [](const Interval &a, const Interval &b) { return a.from < b.from; });
    QList<Interval> merged;
    for (const Interval &i : intervals) {
        // Joins touching spans as well as overlapping ones. Otherwise "24/7" would appear to close
        // at every midnight.
        if (!merged.isEmpty() && i.from <= merged.last().to)
            merged.last().to = std::max(merged.last().to, i.to);
        else
            merged.append(i);
    }

    State state;
    for (const Interval &i : merged) {
        // The end is exclusive: at the closing minute itself the library counts as closed.
        if (i.from <= now && now < i.to) {
            state.open = true;
            // Open past the week we looked at: no closing worth naming.
            if (i.to < instant(today, 8 * kDay))
                state.changesAt = i.to;
            return state;
        }
        // merged is in time order, so the first interval starting after now holds the next
        // opening.
        if (i.from > now) {
            if (i.from < instant(today, 8 * kDay))
                state.changesAt = i.from;
            break;
        }
    }
    // Reached when now lies in no interval. A library that has shut for the evening still has
    // spans today, so this tells it apart from one closed for the whole day.
    state.closedAllDay = daySpans(today).isEmpty();
    return state;
}

} // namespace lendwise::places

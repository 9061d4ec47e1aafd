#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace lendwise::places {

// The part of the OpenStreetMap opening_hours syntax that libraries publish:
//   rule ; rule ; ...   where a rule is  [dates] [weekdays] (times | "off" | "closed")  or "24/7"
//   dates     "2027 Feb 16-18", "Jan 1", "Dec 24-Jan 2", "Jul-Aug" (comma lists allowed)
//   weekdays  "Mo-Fr", "Sa,Su", "Tu-Su", "Sa-Mo"
//   times     "09:00-21:00", "09:00-12:00,14:00-17:30", "22:00-02:00" (past midnight), "00:00-24:00"
// A later rule replaces what earlier rules said about the days it selects. Public holidays,
// sunrise, comments and the other forms are refused, so that nothing is shown that we cannot
// evaluate.
class OpeningHours
{
public:
    struct Span
    {
        int from = 0; // minutes after the day's midnight
        int to = 0;   // may pass 1440 when the span runs past midnight
        friend bool operator==(const Span &, const Span &) = default;
    };

    struct Fault
    {
        int position = 0; // 1-based character position in the text
        QString message;
    };

    // Empty text is no hours at all (nullopt with no fault).
    static std::optional<OpeningHours> parse(const QString &text, Fault *fault = nullptr);

    // The spans the rules give this day, ignoring what the day before spills over midnight.
    QList<Span> daySpans(QDate day) const;

    // Where the library stands at `now`, in its own time zone.
    struct State
    {
        bool open = false;
        QDateTime changesAt; // closing when open, next opening when closed; invalid when none within a week
        bool closedAllDay = false; // closed and today has no span at all
    };
    State stateAt(const QDateTime &now, const QTimeZone &zone) const;

    const QString &text() const { return m_text; }

private:
    struct DateRange
    {
        int year = 0; // 0: every year
        int fromMonth = 1, fromDay = 1;
        int toMonth = 12, toDay = 31;
        int toYear = 0; // the year of the end when the range has a year and wraps into the next
    };
    struct Rule
    {
        QList<DateRange> dates; // empty: every date
        int weekdays = 0x7f;    // bit 0 Monday .. bit 6 Sunday
        QList<Span> spans;      // empty: closed
    };
    static bool matches(const Rule &rule, QDate day);
    // The winning rule's spans for `day`; nullopt when no rule speaks of it.
    const Rule *ruleFor(QDate day) const;

    QString m_text;
    QList<Rule> m_rules;
    friend class OpeningHoursParser;
};

} // namespace lendwise::places

/*
 * Turns a library's opening hours into short translated lines: the state at a given moment, and
 * the list of today's times. The moment is first converted to the library's zone, so "today" and
 * "tomorrow" follow the library's calendar and not the reader's. Times of day all go through
 * clock, which counts in minutes after midnight.
 */
#include "places/place_texts.h"

#include <QCoreApplication>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace lendwise::places {

namespace {

// Does not wrap at a day's end: 545 gives 9:05 and 1440 gives 24:00, which the callers rely on for
// closing at midnight.
QString clock(int minutes)
{
    return QString::number(minutes / 60) + u':' + QString::number(minutes % 60).rightJustified(2, u'0');
}

QString clock(const QDateTime &at)
{
    return clock(at.time().hour() * 60 + at.time().minute());
}

// Takes Qt's numbering, 1 for Monday to 7 for Sunday, so the date asked about must be valid.
QString weekdayName(int dayOfWeek)
{
    static const char *const names[] = {QT_TRANSLATE_NOOP("Places", "周一"), QT_TRANSLATE_NOOP("Places", "周二"),
                                        QT_TRANSLATE_NOOP("Places", "周三"), QT_TRANSLATE_NOOP("Places", "周四"),
                                        QT_TRANSLATE_NOOP("Places", "周五"), QT_TRANSLATE_NOOP("Places", "周六"),
                                        QT_TRANSLATE_NOOP("Places", "周日")};
    return QCoreApplication::translate("Places", names[dayOfWeek - 1]);
}

} // namespace

QTimeZone libraryZone(const QString &ianaName)
{
    if (!ianaName.isEmpty()) {
        QTimeZone zone(ianaName.toUtf8());
        if (zone.isValid())
            return zone;
    }
    return QTimeZone("Asia/Shanghai");
}

bool knownZone(const QString &ianaName)
{
    return !ianaName.isEmpty() && QTimeZone::isTimeZoneIdAvailable(ianaName.toUtf8());
}

QString openingStateText(const OpeningHours &hours, const QDateTime &now, const QTimeZone &zone)
{
    const OpeningHours::State state = hours.stateAt(now, zone);
    const QDate today = now.toTimeZone(zone).date();
    if (state.open) {
        if (!state.changesAt.isValid())
            return QCoreApplication::translate("Places", "开放中");
        const QDateTime closes = state.changesAt.toTimeZone(zone);
        if (closes.date() == today)
            return QCoreApplication::translate("Places", "开放中 · %1 闭馆").arg(clock(closes));
        // Midnight at the end of today already carries tomorrow's date; it is shown as today's
        // 24:00.
        if (closes.time() == QTime(0, 0) && today.daysTo(closes.date()) == 1)
            return QCoreApplication::translate("Places", "开放中 · %1 闭馆").arg(clock(24 * 60));
        return QCoreApplication::translate("Places", "开放中 · 明天 %1 闭馆").arg(clock(closes));
    }
    // Tested before changesAt, so a day without hours reads as closed all day even when the next
    // opening is known.
    if (state.closedAllDay)
        return QCoreApplication::translate("Places", "今日闭馆");
    if (!state.changesAt.isValid())
        return QCoreApplication::translate("Places", "已闭馆");
    const QDateTime opens = state.changesAt.toTimeZone(zone);
    // Calendar days, not periods of 24 hours: from 23:00 to 9:00 the next morning counts as 1.
    const qint64 days = today.daysTo(opens.date());
    if (days == 0)
        return QCoreApplication::translate("Places", "已闭馆 · %1 开馆").arg(clock(opens));
    if (days == 1)
        return QCoreApplication::translate("Places", "已闭馆 · 明天 %1 开馆").arg(clock(opens));
    return QCoreApplication::translate("Places", "已闭馆 · %1 %2 开馆").arg(weekdayName(opens.date().dayOfWeek()),
                                                                          clock(opens));
}

QString todayHoursText(const OpeningHours &hours, const QDateTime &now, const QTimeZone &zone)
{
    const QList<OpeningHours::Span> spans = hours.daySpans(now.toTimeZone(zone).date());
    if (spans.isEmpty())
        return QCoreApplication::translate("Places", "今日闭馆");
    QStringList parts;
    // A span past midnight ends above 1440: 22:00–02:00 is 1320 to 1560, shown as 22:00–2:00.
    // Exactly 1440 stays 24:00.
    for (const OpeningHours::Span &s : spans)
        parts.append(clock(s.from) + u'–' + clock(s.to > 24 * 60 ? s.to - 24 * 60 : s.to));
    // The separator of a list of times, as the reader's language writes it.
    return QCoreApplication::translate("Places", "今日 %1").arg(parts.join(QCoreApplication::translate("Places", "、")));
}

} // namespace lendwise::places

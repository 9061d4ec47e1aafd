#pragma once

#include "places/opening_hours.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace lendwise::places {

// The library's zone; an empty or unknown name is Asia/Shanghai.
QTimeZone libraryZone(const QString &ianaName);
bool knownZone(const QString &ianaName);

// "开放中 · 21:00 闭馆", "已闭馆 · 明天 9:00 开馆", "今日闭馆"; times in the library's zone.
QString openingStateText(const OpeningHours &hours, const QDateTime &now, const QTimeZone &zone);
// "今日 9:00–12:00、14:00–17:30", "今日闭馆".
QString todayHoursText(const OpeningHours &hours, const QDateTime &now, const QTimeZone &zone);

} // namespace lendwise::places

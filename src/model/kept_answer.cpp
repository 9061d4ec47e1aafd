/*
 * Turns the age of a saved answer into the short note shown beside it. The age is cut down to
 * whole minutes, hours and days, and the first unit that is large enough picks the wording.
 */
#include "model/kept_answer.h"

#include <QCoreApplication>

namespace KeptAnswer {

QString note(const QDateTime &savedAt, const QDateTime &now)
{
    // A negative age becomes 0. An age of 7300 seconds gives 121 minutes, 2 hours and 0 days, so
    // the hours wording is used with 2.
    const qint64 seconds = std::max<qint64>(0, savedAt.secsTo(now));
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 1)
        return QCoreApplication::translate("KeptAnswer", "离线 · 刚才的结果");
    if (hours < 1)
        return QCoreApplication::translate("KeptAnswer", "离线 · %n 分钟前的结果", nullptr, int(minutes));
    if (days < 1)
        return QCoreApplication::translate("KeptAnswer", "离线 · %n 小时前的结果", nullptr, int(hours));
    if (days < 31)
        return QCoreApplication::translate("KeptAnswer", "离线 · %n 天前的结果", nullptr, int(days));
    // The date's pattern is the reader's language's own (digits only, so no locale is needed).
    const QString pattern = QCoreApplication::translate("KeptAnswer", "yyyy年M月d日");
    return QCoreApplication::translate("KeptAnswer", "离线 · %1的结果").arg(savedAt.toLocalTime().date().toString(pattern));
}

} // namespace KeptAnswer

#pragma once

#include <QDateTime>
#include <QString>

// How a kept answer is marked on the page: never as current, always with its age.
namespace KeptAnswer {

// "离线 · 3 小时前的结果": the age of an answer saved at `savedAt`, seen at `now`, in whole
// minutes, hours or days (rounded down), "刚才" under a minute and the date after a month.
// A moment in the future (a clock set back) reads as "刚才".
QString note(const QDateTime &savedAt, const QDateTime &now);

} // namespace KeptAnswer

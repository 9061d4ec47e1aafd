#pragma once

#include "records/records.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Derived values of the detail body: what its overview, introduction and holdings area show.
namespace DetailTexts {

// Narrower than this the body is one column.
inline constexpr double twoColumnMinWidth = 820;

// `textScale` is the desktop's text size over the design's: a larger text needs a wider body
// for two columns and a wider left column, a smaller one keeps the design's.
bool twoColumns(double width, double textScale = 1);
double leftColumnWidth(double width, double textScale = 1);

// "4.5 · 120 人评价", or nothing when the book has no positive rating.
std::optional<QString> ratingLine(const Book &book);
// The intro without surrounding white space and newlines; empty when absent.
QString trimmedIntro(const Book &book);
QString coverAccessibleName(const Book &book);

enum class HoldingsState { Progress, Card, Error, Nothing };
// Polling wins over a present job, and a job with results wins over an error.
HoldingsState holdingsState(bool polling, const std::optional<JobStatus> &job, bool hasError);
// What the holdings area says when it has nothing to show (no check made, none running, no
// failure): why, never "not held".
QString nothingText(const Book &book, const QString &libraryName);
// Whether that state offers to check now: a book with an ISBN and a chosen library.
bool offersCheck(const Book &book, const QString &libraryName);
// "馆藏接口 · 0ms" from the first result of a finished check; empty when there is none.
QString holdingsHeaderDetail(const std::optional<JobStatus> &job);
// Dates and times are written for a Chinese reader whatever the process locale.
inline QLocale readerLocale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}
QString updatedAtText(const QDateTime &moment, const QLocale &locale = readerLocale());

} // namespace DetailTexts

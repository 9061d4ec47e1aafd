/*
 * Turns a book record, a holdings job and the body's width into the texts and choices of the
 * detail view, with no state kept between calls. For the holdings area, holdingsState picks what
 * is shown; when that is Nothing, nothingText gives the reason and offersCheck is true just where
 * its third message applies.
 */
#include "detail/detail_texts.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace DetailTexts {

bool twoColumns(double width, double textScale)
{
    // Scales below 1 count as 1: at 0.8 the threshold stays 820, at 1.5 it rises to 1230.
    return width >= twoColumnMinWidth * std::max(1.0, textScale);
}

double leftColumnWidth(double width, double textScale)
{
    // At scale 1 the column is 328 wide in a body of 820 and stops growing at 390, reached at 975.
    return std::min(0.4 * width, 390.0 * std::max(1.0, textScale));
}

std::optional<QString> ratingLine(const Book &book)
{
    // The negated comparison turns away NaN as well as zero and negative ratings.
    if (!book.rating || !(*book.rating > 0))
        return std::nullopt;
    // Fixed one decimal with a full stop whatever the locale, like the rest of the line.
    // A number literal inside the count's expression sends lupdate into a loop: count first.
    const int raters = int(book.ratingCount.value_or(0));
    return QCoreApplication::translate("DetailTexts", "%1 · %n 人评价", nullptr, raters)
        .arg(QString::number(*book.rating, 'f', 1));
}

QString trimmedIntro(const Book &book)
{
    return book.intro.value_or(QString()).trimmed();
}

QString coverAccessibleName(const Book &book)
{
    return QCoreApplication::translate("DetailTexts", "放大《%1》封面").arg(book.title);
}

HoldingsState holdingsState(bool polling, const std::optional<JobStatus> &job, bool hasError)
{
    if (polling)
        return HoldingsState::Progress;
    // A job with empty results falls through, to Error if there is one and otherwise to Nothing.
    if (job && !job->results.isEmpty())
        return HoldingsState::Card;
    if (hasError)
        return HoldingsState::Error;
    return HoldingsState::Nothing;
}

QString nothingText(const Book &book, const QString &libraryName)
{
    if (book.isbn.isEmpty())
        return QCoreApplication::translate("DetailTexts", "这本书没有 ISBN，无法查询馆藏");
    if (libraryName.isEmpty())
        return QCoreApplication::translate("DetailTexts", "请先选择一家图书馆，再查询馆藏");
    return QCoreApplication::translate("DetailTexts", "尚未查询%1的馆藏").arg(libraryName);
}

bool offersCheck(const Book &book, const QString &libraryName)
{
    return !book.isbn.isEmpty() && !libraryName.isEmpty();
}

QString holdingsHeaderDetail(const std::optional<JobStatus> &job)
{
    if (!job || job->results.isEmpty())
        return {};
    const LibraryResult &first = job->results.first();
    return first.source.value_or(QCoreApplication::translate("DetailTexts", "馆藏接口")) + u" · "_s
        + QString::number(first.durationMs.value_or(0)) + u"ms"_s;
}

QString updatedAtText(const QDateTime &moment, const QLocale &locale)
{
    // Convert before splitting, since the date can change too: 23:30 UTC is 07:30 the next day at
    // UTC+8.
    const QDateTime local = moment.toLocalTime();
    return QCoreApplication::translate("DetailTexts", "更新时间：%1 %2")
        .arg(locale.toString(local.date(), QLocale::ShortFormat), locale.toString(local.time(), QLocale::ShortFormat));
}

} // namespace DetailTexts

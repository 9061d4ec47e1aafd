#include "detail/detail_texts.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace DetailTexts {

bool twoColumns(double width, double textScale)
{
    return width >= twoColumnMinWidth * std::max(1.0, textScale);
}

double leftColumnWidth(double width, double textScale)
{
    return std::min(0.4 * width, 390.0 * std::max(1.0, textScale));
}

std::optional<QString> ratingLine(const Book &book)
{
    if (!book.rating || !(*book.rating > 0))
        return std::nullopt;
    // Fixed one decimal with a full stop whatever the locale, like the rest of the line.
    return QString::number(*book.rating, 'f', 1) + u" · "_s + QString::number(book.ratingCount.value_or(0))
        + u" 人评价"_s;
}

QString trimmedIntro(const Book &book)
{
    return book.intro.value_or(QString()).trimmed();
}

QString coverAccessibleName(const Book &book)
{
    return u"放大《"_s + book.title + u"》封面"_s;
}

HoldingsState holdingsState(bool polling, const std::optional<JobStatus> &job, bool hasError)
{
    if (polling)
        return HoldingsState::Progress;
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
    return first.source.value_or(u"馆藏接口"_s) + u" · "_s + QString::number(first.durationMs.value_or(0)) + u"ms"_s;
}

QString updatedAtText(const QDateTime &moment, const QLocale &locale)
{
    const QDateTime local = moment.toLocalTime();
    return u"更新时间："_s + locale.toString(local.date(), QLocale::ShortFormat) + u" "_s
        + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace DetailTexts

/*
 * Derives what a reader sees, hears or copies from one library's answer: its status word and
 * colour, the order of its copies, the text of each copy and the grouping by branch. The functions
 * hold no state and build on one another: sortedHoldings feeds visibleHoldings, while dueText and
 * placeText feed the spoken row label. Missing values are handled here, by a dash, an omitted line
 * or an empty string, so callers can pass records as they came.
 */
#include "detail/holdings.h"

#include "detail/library_filter.h"

#include "platform/palette.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Holdings {

namespace {

// An unknown state counts as not available, so such copies sort behind the available ones and the
// filter drops them.
bool availableNow(const Holding &holding)
{
    return holding.available.value_or(false);
}

// Bibliographic fields use the dash as their own "unknown".
bool isShown(const QString &value)
{
    return !value.isEmpty() && value != u"—"_s;
}

} // namespace

// Failed leaves the switch for the checks below it, which tell an answer with an error message
// (出错) from one without (未知).
QString bigStatus(const LibraryResult &lib)
{
    switch (lib.outcome()) {
    case HoldingsOutcome::Available:
        return QCoreApplication::translate("Holdings", "在馆");
    case HoldingsOutcome::HeldNoneAvailable:
        return QCoreApplication::translate("Holdings", "不在馆");
    // Copies listed without any circulation state: neither on the shelf nor away.
    case HoldingsOutcome::HeldStateUnknown:
        return QCoreApplication::translate("Holdings", "馆藏状态未知");
    case HoldingsOutcome::NotHeld:
        return QCoreApplication::translate("Holdings", "无此书");
    case HoldingsOutcome::Failed:
        break;
    }
    if (lib.error && !lib.error->isEmpty())
        return QCoreApplication::translate("Holdings", "出错");
    return QCoreApplication::translate("Holdings", "未知");
}

// Red stands for a failed answer, with or without an error message; an unknown circulation state
// is gray like a book not held.
Tone statusTone(const LibraryResult &lib)
{
    switch (lib.outcome()) {
    case HoldingsOutcome::Available:
        return Tone::Green;
    case HoldingsOutcome::HeldNoneAvailable:
        return Tone::Orange;
    case HoldingsOutcome::HeldStateUnknown:
    case HoldingsOutcome::NotHeld:
        return Tone::Gray;
    case HoldingsOutcome::Failed:
        break;
    }
    return Tone::Red;
}

QColor toneColor(Tone tone)
{
    // The fills carry white text in both schemes, so one set serves both.
    const Palette palette = Palette::forScheme(ColorScheme::Light);
    switch (tone) {
    case Tone::Green:
        return palette.statusGreen;
    case Tone::Orange:
        return palette.statusOrange;
    case Tone::Gray:
        return palette.statusGray;
    case Tone::Red:
        return palette.statusRed;
    }
    // Reached only by a value outside the enumeration; the result is then an invalid colour.
    return {};
}

QList<Holding> sortedHoldings(const LibraryResult &lib)
{
    QList<Holding> out = lib.holdings.value_or(QList<Holding>());
    // The comparison knows just two classes, so stability is what keeps the given order inside
    // each. Copies out, in, unknown, in become in, in, out, unknown.
    std::stable_sort(out.begin(), out.end(),
                     [](const Holding &a, const Holding &b) { return availableNow(a) && !availableNow(b); });
    return out;
}

QList<Holding> visibleHoldings(const LibraryResult &lib, bool onlyAvailable)
{
    QList<Holding> out = sortedHoldings(lib);
    if (onlyAvailable)
        out.removeIf([](const Holding &holding) { return !availableNow(holding); });
    return out;
}

QString orDash(const QString &value)
{
    return value.isEmpty() ? u"—"_s : value;
}

QString dueText(const Holding &holding)
{
    // An optional without a value does not equal false, so a copy of unknown state shows no due
    // date even if it carries one.
    if (holding.available == false && holding.retudate && !holding.retudate->isEmpty())
        return QCoreApplication::translate("Holdings", "应还 %1").arg(*holding.retudate);
    return {};
}

QString foldButtonText(qsizetype visibleCount, bool showingAll)
{
    if (showingAll)
        return QCoreApplication::translate("Holdings", "收起馆藏明细");
    return QCoreApplication::translate("Holdings", "显示全部 %n 条馆藏", nullptr, int(visibleCount));
}

QString cardAccessibleLabel(const QString &libraryName, const LibraryResult &lib)
{
    // The count passed to translate fills %n and selects the plural form; the single arg call then
    // fills the other three at once, so a "%2" inside a library name stays as it is.
    return QCoreApplication::translate("Holdings", "%1，%2，可借 %3 本，共 %n 本", nullptr, int(lib.copiesTotal))
        .arg(libraryName, bigStatus(lib), QString::number(lib.copiesAvailable));
}

// With library 市图书馆, branch 城东分馆 and shelf 三楼 this gives "城东分馆 · 三楼"; a blank branch, or one equal
// to the library after trimming, leaves "三楼". The result is empty when neither part is known,
// which callers turn into a dash.
QString placeText(const Holding &holding, const QString &libraryName)
{
    const QString branch = holding.branchText().trimmed();
    if (branch.isEmpty() || branch == libraryName.trimmed())
        return holding.locationText();
    if (holding.locationText().isEmpty())
        return branch;
    return branch + u" · "_s + holding.locationText();
}

QString rowAccessibleLabel(const Holding &holding, const QString &libraryName)
{
    QStringList parts{holding.statusText(), orDash(holding.callnoText()), orDash(placeText(holding, libraryName))};
    const QString due = dueText(holding);
    if (!due.isEmpty())
        parts.append(due);
    return parts.join(QCoreApplication::translate("Holdings", "，", "between the parts of a spoken line"));
}

// Fields that are empty are left out with their labels; author, publisher and date are also left
// out when they hold just a dash. The library name is the first line in every case.
QString librarySummary(const QString &libraryName, const Book &book, const LibraryResult &lib)
{
    QStringList lines{libraryName};
    if (!book.title.isEmpty())
        lines.append(QCoreApplication::translate("Holdings", "书名：%1").arg(book.title));
    if (isShown(book.author))
        lines.append(QCoreApplication::translate("Holdings", "作者：%1").arg(book.author));
    QStringList publication;
    if (isShown(book.publisher))
        publication.append(book.publisher);
    if (isShown(book.pubdate))
        publication.append(book.pubdate);
    if (!publication.isEmpty())
        lines.append(QCoreApplication::translate("Holdings", "出版信息：%1").arg(publication.join(u" / "_s)));
    if (!book.isbn.isEmpty())
        lines.append(QCoreApplication::translate("Holdings", "ISBN：%1").arg(book.isbn));
    // Counts are written only for a held book; otherwise the status word stands alone, so a
    // failure does not read as 0/0.
    if (lib.held()) {
        lines.append(QCoreApplication::translate("Holdings", "可借：%1/%2 %3")
                         .arg(QString::number(lib.copiesAvailable), QString::number(lib.copiesTotal), bigStatus(lib)));
    } else {
        lines.append(QCoreApplication::translate("Holdings", "状态：%1").arg(bigStatus(lib)));
    }
    // Copies are listed in the order of the answer, without the sorting, filtering or folding of
    // the card.
    for (const Holding &holding : lib.holdings.value_or(QList<Holding>())) {
        QString line = holding.statusText();
        if (holding.callno && isShown(*holding.callno))
            line += QCoreApplication::translate("Holdings", " 索书号：%1").arg(*holding.callno);
        if (holding.location && isShown(*holding.location))
            line += QCoreApplication::translate("Holdings", " 位置：%1").arg(*holding.location);
        const QString due = dueText(holding);
        if (!due.isEmpty())
            line += u" "_s + due;
        lines.append(line);
    }
    return lines.join(u'\n');
}

// Groups are collected in order of first appearance and then sorted. The order is: a copy to lend,
// a known distance, the shorter distance, the name. With A lent out at 200 m, B available at 900 m
// and C available at an unknown distance, the result is B, C, A.
QList<BranchGroup> groupByBranch(const QList<Holding> &holdings, const std::function<QString(const Holding &)> &branchOf,
                                 const std::function<std::optional<double>(const QString &)> &distanceOf)
{
    QList<BranchGroup> groups;
    for (const Holding &holding : holdings) {
        const QString branch = branchOf ? branchOf(holding) : QString();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const BranchGroup &g) { return g.branch == branch; });
        if (it == groups.end()) {
            groups.append({branch, {}, false});
            // The iterator is fetched again because append may move the list's storage.
            it = groups.end() - 1;
        }
        it->holdings.append(holding);
        it->available = it->available || holding.isAvailable();
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const BranchGroup &a, const BranchGroup &b) {
        if (a.available != b.available)
            return a.available;
        // The distance is asked for on every comparison that gets here, so distanceOf must give
        // the same answer for a branch throughout the sort.
        const std::optional<double> da = distanceOf ? distanceOf(a.branch) : std::nullopt;
        const std::optional<double> db = distanceOf ? distanceOf(b.branch) : std::nullopt;
        if (da.has_value() != db.has_value())
            return da.has_value();
        if (da && *da != *db)
            return *da < *db;
        return compareCodePoints(a.branch, b.branch) < 0;
    });
    return groups;
}

} // namespace Holdings

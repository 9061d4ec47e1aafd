#include "detail/holdings.h"

#include "detail/library_filter.h"

#include "platform/palette.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Holdings {

namespace {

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

QString bigStatus(const LibraryResult &lib)
{
    switch (lib.outcome()) {
    case HoldingsOutcome::Available:
        return u"在馆"_s;
    case HoldingsOutcome::HeldNoneAvailable:
    case HoldingsOutcome::HeldStateUnknown:
        return u"不在馆"_s;
    case HoldingsOutcome::NotHeld:
        return u"无此书"_s;
    case HoldingsOutcome::Failed:
        break;
    }
    if (lib.error && !lib.error->isEmpty())
        return u"出错"_s;
    return u"未知"_s;
}

bool isHeld(const LibraryResult &lib)
{
    switch (lib.outcome()) {
    case HoldingsOutcome::Available:
    case HoldingsOutcome::HeldNoneAvailable:
    case HoldingsOutcome::HeldStateUnknown:
        return true;
    case HoldingsOutcome::NotHeld:
    case HoldingsOutcome::Failed:
        break;
    }
    return false;
}

Tone statusTone(const LibraryResult &lib)
{
    switch (lib.outcome()) {
    case HoldingsOutcome::Available:
        return Tone::Green;
    case HoldingsOutcome::HeldNoneAvailable:
    case HoldingsOutcome::HeldStateUnknown:
        return Tone::Orange;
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
    return {};
}

QList<Holding> sortedHoldings(const LibraryResult &lib)
{
    QList<Holding> out = lib.holdings.value_or(QList<Holding>());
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
    if (holding.available == false && holding.retudate && !holding.retudate->isEmpty())
        return u"应还 "_s + *holding.retudate;
    return {};
}

QString foldButtonText(qsizetype visibleCount, bool showingAll)
{
    if (showingAll)
        return u"收起馆藏明细"_s;
    return u"显示全部 "_s + QString::number(visibleCount) + u" 条馆藏"_s;
}

QString cardAccessibleLabel(const QString &libraryName, const LibraryResult &lib)
{
    return libraryName + u"，"_s + bigStatus(lib) + u"，可借 "_s + QString::number(lib.copiesAvailable) + u" 本，共 "_s
        + QString::number(lib.copiesTotal) + u" 本"_s;
}

QString rowAccessibleLabel(const Holding &holding)
{
    QStringList parts{holding.statusText(), orDash(holding.callnoText()), orDash(holding.locationText())};
    const QString due = dueText(holding);
    if (!due.isEmpty())
        parts.append(due);
    return parts.join(u"，"_s);
}

QString librarySummary(const QString &libraryName, const Book &book, const LibraryResult &lib)
{
    QStringList lines{libraryName};
    if (!book.title.isEmpty())
        lines.append(u"书名："_s + book.title);
    if (isShown(book.author))
        lines.append(u"作者："_s + book.author);
    QStringList publication;
    if (isShown(book.publisher))
        publication.append(book.publisher);
    if (isShown(book.pubdate))
        publication.append(book.pubdate);
    if (!publication.isEmpty())
        lines.append(u"出版信息："_s + publication.join(u" / "_s));
    if (!book.isbn.isEmpty())
        lines.append(u"ISBN："_s + book.isbn);
    if (isHeld(lib)) {
        lines.append(u"可借："_s + QString::number(lib.copiesAvailable) + u"/"_s + QString::number(lib.copiesTotal)
                     + u" "_s + bigStatus(lib));
    } else {
        lines.append(u"状态："_s + bigStatus(lib));
    }
    for (const Holding &holding : lib.holdings.value_or(QList<Holding>())) {
        QString line = holding.statusText();
        if (holding.callno && isShown(*holding.callno))
            line += u" 索书号："_s + *holding.callno;
        if (holding.location && isShown(*holding.location))
            line += u" 位置："_s + *holding.location;
        const QString due = dueText(holding);
        if (!due.isEmpty())
            line += u" "_s + due;
        lines.append(line);
    }
    return lines.join(u'\n');
}

QList<BranchGroup> groupByBranch(const QList<Holding> &holdings, const std::function<QString(const Holding &)> &branchOf,
                                 const std::function<std::optional<double>(const QString &)> &distanceOf)
{
    QList<BranchGroup> groups;
    for (const Holding &holding : holdings) {
        const QString branch = branchOf ? branchOf(holding) : QString();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const BranchGroup &g) { return g.branch == branch; });
        if (it == groups.end()) {
            groups.append({branch, {}, false});
            it = groups.end() - 1;
        }
        it->holdings.append(holding);
        it->available = it->available || holding.isAvailable();
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const BranchGroup &a, const BranchGroup &b) {
        if (a.available != b.available)
            return a.available;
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

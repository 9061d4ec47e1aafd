#pragma once

#include "records/records.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

// Derived values of one library's answer, as the holdings card shows and copies them.
namespace Holdings {

// How many copy rows the card shows before it folds.
inline constexpr qsizetype foldLimit = 20;

enum class Tone { Green, Orange, Gray, Red };

QString bigStatus(const LibraryResult &lib);
Tone statusTone(const LibraryResult &lib);
QColor toneColor(Tone tone);

// Copies that can be borrowed now first; each group keeps the server's order.
QList<Holding> sortedHoldings(const LibraryResult &lib);
QList<Holding> visibleHoldings(const LibraryResult &lib, bool onlyAvailable);

// The copies of a city network's answer under the branch that holds them. `branchOf` names a
// copy's branch (empty: the network's answer names none); `distanceOf` gives the metres to a
// branch when places are known. Branches with a copy to lend come first, the nearest of them
// first, then the rest by name; within a branch the copies keep sortedHoldings' order. An
// answer that names no branch is one group with an empty name, which the card shows as today.
struct BranchGroup
{
    QString branch;
    QList<Holding> holdings;
    bool available = false;
};
QList<BranchGroup> groupByBranch(const QList<Holding> &holdings, const std::function<QString(const Holding &)> &branchOf,
                                 const std::function<std::optional<double>(const QString &)> &distanceOf = {});

// "—" for an absent or empty value.
QString orDash(const QString &value);
// "应还 …" for a copy that is out and has a due date, else empty.
QString dueText(const Holding &holding);
QString foldButtonText(qsizetype visibleCount, bool showingAll);
QString cardAccessibleLabel(const QString &libraryName, const LibraryResult &lib);
QString rowAccessibleLabel(const Holding &holding, const QString &libraryName = {});
// Where the copy stands: its shelf, after its branch when that is not the library itself.
QString placeText(const Holding &holding, const QString &libraryName);

// The plain-text summary the copy button puts on the clipboard.
QString librarySummary(const QString &libraryName, const Book &book, const LibraryResult &lib);

} // namespace Holdings

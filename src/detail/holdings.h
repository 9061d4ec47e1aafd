#pragma once

#include "records/records.h"

#include <QColor>
#include <QList>
#include <QString>

// Derived values of one library's answer, as the holdings card shows and copies them.
namespace Holdings {

// How many copy rows the card shows before it folds.
inline constexpr qsizetype foldLimit = 20;

enum class Tone { Green, Orange, Gray, Red };

QString bigStatus(const LibraryResult &lib);
// The library has the book, whether or not a copy is in.
bool isHeld(const LibraryResult &lib);
Tone statusTone(const LibraryResult &lib);
QColor toneColor(Tone tone);

// Copies that can be borrowed now first; each group keeps the server's order.
QList<Holding> sortedHoldings(const LibraryResult &lib);
QList<Holding> visibleHoldings(const LibraryResult &lib, bool onlyAvailable);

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

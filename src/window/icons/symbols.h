#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

// The one table from the system symbol names the views are written against to the bundled
// Lucide icons. Unknown names map to nothing, so a typo shows up as a missing icon in a test
// instead of a wrong picture.
QString lucideIconName(QStringView symbol);

// qrc path (":/...") and URL of the bundled SVG for a symbol; empty when the symbol is unknown.
QString symbolResourcePath(QStringView symbol);
QUrl symbolUrl(QStringView symbol);

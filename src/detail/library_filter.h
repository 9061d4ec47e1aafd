#pragma once

#include "records/records.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

// The selector's list: libraries whose name holds the trimmed query (case-insensitive under
// `locale`), favourites first, then by recency, then by name in code-point order. Libraries
// that compare equal keep the server's order.
QList<Library> filterLibraries(const QList<Library> &libraries, const QString &query,
                               const QSet<QString> &favoriteCodes, const QStringList &recentCodes,
                               const QLocale &locale = QLocale());

// Code-point order of the canonically normalised names; QString's operator< compares UTF-16
// units and so puts characters above U+FFFF before U+E000…U+FFFF.
int compareCodePoints(const QString &a, const QString &b);

#pragma once

#include "records/records.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

// The selector's list: libraries whose name holds the trimmed query (case-insensitive under
// `locale`) or whose name's pinyin holds it (see matchesPinyin), or whose district or city
// does either ("福田", "futian" find the libraries of 福田区), favourites first, then by recency, then by name in
// code-point order. Libraries that compare equal keep the server's order.
QList<Library> filterLibraries(const QList<Library> &libraries, const QString &query,
                               const QSet<QString> &favoriteCodes, const QStringList &recentCodes,
                               const QLocale &locale = QLocale());

// Whether a query typed as pinyin ("sz", "shenzhen", "Shen Zhen", "shenz") names a run of
// the name's syllables from any one of them on: each syllable typed whole or by its initial,
// the last one possibly cut short. A query with anything but letters, spaces and apostrophes
// is not pinyin.
bool matchesPinyin(const QString &name, const QString &query);

// The toneless readings of one Han character, most common first; empty for any other.
QStringList pinyinReadings(char32_t codePoint);

// Code-point order of the canonically normalised names; QString's operator< compares UTF-16
// units and so puts characters above U+FFFF before U+E000…U+FFFF.
int compareCodePoints(const QString &a, const QString &b);

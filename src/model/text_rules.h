#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The text rules of search and filtering, kept apart from the model so that each is tested
// on its own.
namespace TextRules {

// Suggestions: white space and line breaks at both ends (Zs, Zl, Zp, U+0009–U+000D, U+0085).
QString trimForSuggestions(QStringView text);
// Search: only space separators (Zs) and tabs at both ends; line breaks stay.
QString trimForSearch(QStringView text);

// Characters as the reader sees them: extended grapheme clusters.
qsizetype characterCount(QStringView text);
// The first `count` grapheme clusters (all of the text when shorter).
QString firstCharacters(QStringView text, qsizetype count);

// Equality under canonical equivalence (é precomposed equals e + combining acute).
bool sameText(QStringView a, QStringView b);
// `text` begins with `prefix` as whole characters, under canonical equivalence.
bool hasTextPrefix(QStringView text, QStringView prefix);
// Ordering by Unicode code point (not UTF-16 code unit), canonically equivalent texts equal.
int compareCodePoints(QStringView a, QStringView b);

// True when every character's first code point has a numeric value in the Unicode sense
// (general categories Nd, Nl, No). An empty text is not numeric.
bool isNumericText(QStringView text);

// Equal texts under the reader's locale, ignoring case.
bool sameTextIgnoringCase(QStringView a, QStringView b);

// Version texts compared with their runs of decimal digits taken as whole numbers and all
// other characters by code point; the shorter text orders first when all else is equal.
// Returns <0, 0 or >0.
int compareVersions(QStringView a, QStringView b);

// Duplicates (under sameText) dropped, first occurrence kept.
QStringList withoutDuplicates(const QStringList &texts);

} // namespace TextRules

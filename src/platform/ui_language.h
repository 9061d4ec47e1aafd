#pragma once

#include <QLocale>
#include <QProcessEnvironment>
#include <QString>

// The languages the window speaks. Simplified Chinese is the texts' own language; the other two
// are translation catalogues compiled into the program.
enum class UiLanguage { SimplifiedChinese, TraditionalChinese, English };

// The reader's language from the desktop's locale variables, read as gettext reads them:
// LANGUAGE (a colon-separated list of preferences, honoured unless the locale is C/POSIX),
// then the first set of LC_ALL, LC_MESSAGES and LANG. Chinese of Taiwan, Hong Kong and Macau
// (or any "Hant" script) is Traditional, other Chinese Simplified. A locale that names only
// languages without a catalogue gets English; no locale at all, or C/POSIX, keeps the texts'
// own Simplified Chinese.
UiLanguage chooseUiLanguage(const QProcessEnvironment &environment);

// The catalogue's suffix: "zh_TW" or "en"; empty for Simplified Chinese, which needs none.
QString catalogueName(UiLanguage language);

// The locale of the language the texts are shown in, for dates and month names: the installed
// catalogue names it (a text of its own, as Qt's catalogues name their layout direction), so a
// date never speaks another language than the line around it. Without a catalogue it is the
// texts' own Simplified Chinese, whatever the process locale.
QLocale uiLocale();

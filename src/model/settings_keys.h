#pragma once

#include <QLatin1StringView>

// The keys under which the reader's choices survive a restart; nothing else is stored.
// Book lists are raw bytes of UTF-8 JSON: an array of books in their persistence form.
namespace SettingsKeys {
using namespace Qt::StringLiterals;
inline constexpr QLatin1StringView selectedCode = "selectedCode"_L1;
inline constexpr QLatin1StringView recentBookQueries = "recentBookQueries"_L1;
inline constexpr QLatin1StringView favoriteLibraryCodes = "favoriteLibraryCodes"_L1;
inline constexpr QLatin1StringView recentLibraryCodes = "recentLibraryCodes"_L1;
inline constexpr QLatin1StringView favoriteShelfExpanded = "favoriteShelfExpanded"_L1;
inline constexpr QLatin1StringView recentShelfExpanded = "recentShelfExpanded"_L1;
inline constexpr QLatin1StringView favoriteBooks = "favoriteBooks"_L1;
inline constexpr QLatin1StringView recentlyViewedBooks = "recentlyViewedBooks"_L1;
// The watch list ("到馆提醒"), raw bytes of UTF-8 JSON: an array, at most 50 entries, of
// {"book": <book>, "libraries": [{"code": text, "name": text}, …at most 9, the chosen one first],
//  "armed": bool}, where "armed" is true once a check found no copy at any of the libraries.
inline constexpr QLatin1StringView watchedBooks = "watchedBooks"_L1;
// "关闭窗口后继续提醒": bool, absent for on.
inline constexpr QLatin1StringView keepWatchingInBackground = "keepWatchingInBackground"_L1;
// How the chooser learns the reader's place: "location" (the desktop's location service; the
// position itself is never stored), "declined", or "district:省/市/区" as picked; absent until asked.
inline constexpr QLatin1StringView readerPlace = "readerPlace"_L1;
} // namespace SettingsKeys

#pragma once

#include <QLatin1StringView>

// The nine keys under which the reader's choices survive a restart; nothing else is stored.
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
// How the chooser learns the reader's place: "location" (the desktop's location service; the
// position itself is never stored), "declined", or "district:省/市/区" as picked; absent until asked.
inline constexpr QLatin1StringView readerPlace = "readerPlace"_L1;
} // namespace SettingsKeys

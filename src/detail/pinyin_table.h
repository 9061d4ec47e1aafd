#pragma once

#include <cstddef>

// The Han-to-pinyin table of the library filter: the same Unihan-derived readings as the
// server's, generated at build time by scripts/gen_pinyin.py.
namespace PinyinTable {

// One Han character and its toneless readings, most common first, separated by spaces.
struct PinyinEntry
{
    char32_t codePoint;
    const char *readings;
};

// Sorted by code point.
extern const PinyinEntry kPinyinTable[];
extern const std::size_t kPinyinTableSize;

} // namespace PinyinTable

#pragma once

#include <cstddef>

namespace lendwise::service {

// One Han character and its toneless readings, most common first, separated by spaces.
struct PinyinEntry
{
    char32_t codePoint;
    const char *readings;
};

// Sorted by code point; generated at build time from Unihan (see scripts/gen_pinyin.py).
extern const PinyinEntry kPinyinTable[];
extern const std::size_t kPinyinTableSize;

} // namespace lendwise::service

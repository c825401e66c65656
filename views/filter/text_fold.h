// Locale-free case folding for filter matching: ASCII byte folds (the case maps of core/ascii.h) and one fixed
// code-point fold.
#pragma once

#include "core/ascii.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Byte-wise comparison folding ASCII letters to lower case (bytes taken unsigned, a shorter prefix first):
// negative, 0 or positive.
int ascii_case_compare(std::string_view a, std::string_view b);

// The first `count` bytes of a and b are equal up to ASCII case; both must hold at least `count` bytes.
bool ascii_case_equal(const char *a, const char *b, size_t count);

// Offset of the first occurrence of needle (non-empty) in hay, up to ASCII case; npos when none.
size_t ascii_case_find(std::string_view hay, std::string_view needle);

// The simple upper case of a code point, from the Unicode tables built into Qt, whatever the process locale.
// It never maps between ASCII and non-ASCII (so the dotless i and the long s keep their own values), which
// keeps the ASCII letter sets a sound pre-test of folded matching. Code points above U+FFFF fold whole; a
// code point without an upper case, or beyond U+10FFFF, is returned unchanged.
uint32_t fold_upper(uint32_t cp);

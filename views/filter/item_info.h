// One cached row of a filtered view: its column texts with their letter sets, and its last match.
#pragma once

#include "views/filter/filter_match.h"
#include "views/filter/row_texts.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Row attribute bits.
inline constexpr uint32_t row_bold = 0x1;
inline constexpr uint32_t row_italic = 0x2;
inline constexpr uint32_t row_underline = 0x4;
inline constexpr uint32_t row_strike_out = 0x8;
inline constexpr uint32_t row_grey = 0x10;

// Promises: texts has one entry per column, with its letter set. The parsed sort keys of a cached row are kept
// by its row cache (row_cache_t::sort_keys), which the engine tells when it changes the row's texts.
struct item_info_t
{
  item_info_t() = default;
  explicit item_info_t(size_t columns) : texts(columns) {}

  // Sets one column's text, growing the row when the column lies beyond it.
  void set_text(size_t column, std::string_view text) { texts.set(column, text); }

  row_texts_t texts;
  filter_match_t match; // of the last filtering pass (column -1 when none)
  int32_t spare = 12;   // carried, never interpreted
  uint32_t attributes = 0;
  int32_t background = -1; // 0x00BBGGRR, -1 none
  int32_t icon = -1;       // application icon id for column 0, -1 none
  int32_t spare2 = -1;     // carried, never interpreted
};

// The parsed number keys of one column of a row cache's rows, side by side by the row's place in the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Kinds of a parsed sort key.
inline constexpr int32_t sort_key_unparsed = 0;
inline constexpr int32_t sort_key_decimal = 1; // a decimal number or a size
inline constexpr int32_t sort_key_hex = 2;

// One column's parsed keys: a value of 8 bytes and a kind byte per row place, so that a repeated sort reads
// them in one contiguous sweep instead of one row record each. Promises: a place never kept, or forgotten since,
// reads as sort_key_unparsed with value 0; a text that is no number keeps value 0 with its kind.
class column_sort_keys_t
{
public:
  explicit column_sort_keys_t(int32_t column) : column_(column) {}

  [[nodiscard]] int32_t column() const { return column_; }
  [[nodiscard]] int32_t kind(size_t place) const { return place < kinds_.size() ? kinds_[place] : sort_key_unparsed; }
  [[nodiscard]] uint64_t value(size_t place) const { return place < values_.size() ? values_[place] : 0; }
  // The number of places with a key of either kind.
  [[nodiscard]] size_t kept() const { return kept_; }
  // Keeps the key of the row at `place`.
  void keep(size_t place, int32_t kind, uint64_t value);
  // Forgets the key of the row at `place` (its text changed).
  void forget(size_t place)
  {
    if ( place < kinds_.size() && kinds_[place] != sort_key_unparsed )
    {
      kinds_[place] = sort_key_unparsed;
      --kept_;
    }
  }
  // Makes the keys of places below `places` readable and keepable without growing one place at a time.
  void grow_to(size_t places);

private:
  int32_t column_;
  std::vector<uint64_t> values_;
  std::vector<uint8_t> kinds_;
  size_t kept_ = 0;
};

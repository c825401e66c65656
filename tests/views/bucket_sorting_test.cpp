// Sorting the rows of a bucket by column (texts, sizes, hexadecimal numbers) and by fuzzy rank.
#include "views/filter/bucket_sorting.h"
#include "views/filter/filter_condition.h"
#include "views/filter/row_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A bucket over a row cache keyed by position; a position without a row is not cached.
class test_rows_t : public bucket_rows_t
{
public:
  item_info_t *cached_row(uint64_t position) override
  {
    const auto it = cache.find(position);
    return it == cache.end() ? nullptr : &it->second;
  }
  row_cache_t *row_cache() override { return &cache; }
  void add(uint64_t position, std::vector<std::string> texts)
  {
    item_info_t row(texts.size());
    for ( size_t i = 0; i < texts.size(); ++i )
      row.set_text(i, texts[i]);
    cache.emplace(position, std::move(row));
  }
  item_info_t &row(uint64_t position) { return cache.find(position)->second; }
  size_t place(uint64_t position) { return cache.place_of(row(position)); }
  row_cache_t cache;
};

std::vector<uint64_t> sorted(test_rows_t &rows, const bucket_sorting_strategy_t &s, size_t count, size_t first = 0)
{
  std::vector<uint64_t> positions(count);
  for ( size_t i = 0; i < count; ++i )
    positions[i] = i;
  s.sort(rows, positions, first);
  return positions;
}

TEST(ColumnSorting, KeysAndDirections)
{
  struct sort_case_t
  {
    const char *name;
    uint32_t flags;
    bool descending;
    std::vector<const char *> texts;
    std::vector<uint64_t> order;
  };
  const sort_case_t cases[] = {
    {"hexadecimal", column_flags_hex, false, {"0x10", "ff", "zz"}, {2, 0, 1}},
    {"hexadecimal descending", column_flags_hex, true, {"0x10", "ff", "zz"}, {1, 0, 2}},
    {"hexadecimal above 2^63 is large",
     column_flags_hex,
     false,
     {"FFFFFFFFFFFFFFFF", "1", "0x00000000000000000002"},
     {1, 2, 0}},
    {"hexadecimal too long is no number", column_flags_hex, false, {"1", "10000000000000000"}, {1, 0}},
    // Read as "%llx" reads: white space and a sign first, a "0x" after the skipped one, "-" wrapping around.
    {"hexadecimal as the C library reads it",
     column_flags_hex,
     false,
     {" ff", "+fe", "0X0x11", "-1", "  0x10", "1 ", "0x", "0xx1", "-0x2", "\t+0XA"},
     {5, 6, 7, 9, 4, 2, 1, 0, 8, 3}},
    {"decimal and sizes", column_flags_decimal, false, {"2k", "1500", "abc", "infty", "7"}, {2, 4, 1, 0, 3}},
    {"decimal up to 2^64 - 1",
     column_flags_decimal,
     false,
     {"18446744073709551615", "9999999999999999999", "18446744073709551616", "0009", "+8", " 7", "1.5k", "12x"},
     {2, 7, 5, 4, 3, 6, 1, 0}},
    {"texts as unsigned bytes", 0, false, {"b", "\xC3\xA9", "B", "a", ""}, {4, 2, 3, 0, 1}},
    {"descending keeps equal texts in order", 0, true, {"x", "y", "x", "y"}, {1, 3, 0, 2}},
    {"ascending keeps equal texts in order", 0, false, {"y", "x", "y", "x"}, {1, 3, 0, 2}},
  };
  for ( const sort_case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    test_rows_t rows;
    for ( size_t i = 0; i < c.texts.size(); ++i )
      rows.add(i, {"name", c.texts[i]});
    const auto strategy = new_bucket_column_sorting(1, c.descending ? sort_order_descending : 0, c.flags);
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(strategy->kind, bucket_sorting_strategy_t::column_sorting);
    EXPECT_EQ(sorted(rows, *strategy, c.texts.size()), c.order);
    // Sorting again with the cached keys gives the same order.
    EXPECT_EQ(sorted(rows, *strategy, c.texts.size()), c.order);
  }
  EXPECT_EQ(new_bucket_column_sorting(-1, 0, 0), nullptr);
}

TEST(ColumnSorting, LeadingRowsStayAndUncachedOrShortRowsGoLast)
{
  test_rows_t rows;
  rows.add(0, {"z"});
  rows.add(1, {"y"});
  rows.add(2, {"c", "3"});
  rows.add(4, {"a", "1"});
  rows.add(5, {"b"}); // lacks column 1
  rows.add(6, {"b", "2"});
  for ( const bool descending : {false, true} )
  {
    bucket_column_sorting_t by_second(1, column_flags_decimal, descending);
    std::vector<uint64_t> positions {0, 1, 2, 3, 4, 5, 6};
    by_second.sort(rows, positions, 2);
    // Rows lacking the column come after the others, rows not cached after all.
    EXPECT_EQ(positions, descending ? (std::vector<uint64_t> {0, 1, 2, 6, 4, 5, 3})
                                    : (std::vector<uint64_t> {0, 1, 4, 6, 2, 5, 3}));
  }
  bucket_column_sorting_t by_first(0, 0, false);
  std::vector<uint64_t> positions {0, 1, 2, 3, 4, 5, 6};
  by_first.sort(rows, positions, 9); // beyond the end: nothing moves
  EXPECT_EQ(positions, (std::vector<uint64_t> {0, 1, 2, 3, 4, 5, 6}));
}

// A sort parses each row's number once and keeps it in the row cache: a later sort by the column orders by the
// kept keys, until the row's texts change through the cache.
TEST(ColumnSorting, KeepsParsedKeysUntilTheRowsTextsChange)
{
  for ( const uint32_t flags : {column_flags_decimal, column_flags_hex} )
  {
    SCOPED_TRACE(flags == column_flags_hex ? "hexadecimal" : "decimal");
    const int32_t kind = flags == column_flags_hex ? sort_key_hex : sort_key_decimal;
    test_rows_t rows;
    rows.add(0, {"a", "30"});
    rows.add(1, {"b", "10"});
    rows.add(2, {"c", "20"});
    const bucket_column_sorting_t by_size(1, flags, false);
    ASSERT_EQ(sorted(rows, by_size, 3), (std::vector<uint64_t> {1, 2, 0}));
    EXPECT_EQ(rows.cache.sort_keys(0).kind(rows.place(0)), sort_key_unparsed) << "only the sorted column";
    column_sort_keys_t &keys = rows.cache.sort_keys(1);
    for ( uint64_t position = 0; position < 3; ++position )
      EXPECT_EQ(keys.kind(rows.place(position)), kind);
    EXPECT_EQ(keys.kept(), 3u);
    // The kept key is what the next sort reads, not the text.
    keys.keep(rows.place(0), kind, 0);
    EXPECT_EQ(sorted(rows, by_size, 3), (std::vector<uint64_t> {0, 1, 2}));
    // A row replaced in the cache loses its kept keys, the others keep theirs.
    item_info_t replaced = rows.row(0);
    replaced.set_text(1, "15");
    rows.cache.insert_or_assign(0, replaced);
    EXPECT_EQ(keys.kind(rows.place(0)), sort_key_unparsed);
    EXPECT_EQ(keys.kind(rows.place(1)), kind);
    EXPECT_EQ(keys.kept(), 2u);
    EXPECT_EQ(sorted(rows, by_size, 3), (std::vector<uint64_t> {1, 0, 2}));
    // A row changed in place is parsed again once its keys are forgotten.
    rows.row(2).set_text(1, "5");
    rows.cache.forget_sort_keys(rows.place(2));
    rows.cache.forget_sort_keys(rows.place(2));
    EXPECT_EQ(keys.kept(), 2u) << "a key is forgotten once";
    EXPECT_EQ(sorted(rows, by_size, 3), (std::vector<uint64_t> {2, 1, 0}));
    EXPECT_EQ(keys.kept(), 3u);
    // Clearing the cache drops every kept key.
    rows.cache.clear();
    rows.add(0, {"a", "1"});
    EXPECT_EQ(rows.cache.sort_keys(1).kind(rows.place(0)), sort_key_unparsed);
  }
  // A key kept of the other kind (the column's flags changed) is left as it is; the text decides this sort.
  test_rows_t rows;
  rows.add(0, {"10"});
  rows.add(1, {"12"});
  ASSERT_TRUE(column_sort_key(rows.cache, rows.row(0), 0, sort_key_hex, column_flags_hex)); // 16
  const bucket_column_sorting_t by_decimal(0, column_flags_decimal, false);
  EXPECT_EQ(sorted(rows, by_decimal, 2), (std::vector<uint64_t> {0, 1}));
  EXPECT_EQ(rows.cache.sort_keys(0).kind(rows.place(0)), sort_key_hex);
  EXPECT_EQ(rows.cache.sort_keys(0).value(rows.place(0)), 16);
}

// Many rows, so that the values span several radix digits and repeat: for values of each width the order is a
// stable sort by value (descending too), with rows lacking the column and rows not cached last; the widest values
// leave no room beside the row's place and take the other path.
TEST(ColumnSorting, ManyRowsOfEachValueWidthSortStably)
{
  constexpr size_t count = 5000;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next_random = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for ( const unsigned width : {1u, 11u, 12u, 23u, 31u, 44u, 51u, 56u, 64u} )
  {
    SCOPED_TRACE(width);
    test_rows_t rows;
    std::vector<std::pair<uint64_t, uint64_t>> keyed; // value, position
    for ( size_t i = 0; i < count; ++i )
    {
      if ( i % 97 == 5 )
        continue; // not cached
      if ( i % 89 == 3 )
      {
        rows.add(i, {"short"});
        continue;
      }
      // At most 50 distinct values of the width, so that equal values are common.
      const uint64_t mask = width == 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
      const uint64_t value = ((next_random() % 50) * 0x9E3779B97F4A7C15ull) & mask;
      char text[24];
      std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
      rows.add(i, {"name", text});
      keyed.emplace_back(value, i);
    }
    for ( const bool descending : {false, true} )
    {
      std::vector<std::pair<uint64_t, uint64_t>> expected_keyed = keyed;
      std::stable_sort(expected_keyed.begin(), expected_keyed.end(), [descending](const auto &a, const auto &b) {
        return descending ? a.first > b.first : a.first < b.first;
      });
      std::vector<uint64_t> expected;
      for ( const auto &[value, position] : expected_keyed )
        expected.push_back(position);
      for ( size_t i = 0; i < count; ++i )
        if ( i % 97 != 5 && i % 89 == 3 )
          expected.push_back(i);
      for ( size_t i = 0; i < count; ++i )
        if ( i % 97 == 5 )
          expected.push_back(i);
      const bucket_column_sorting_t by_value(1, column_flags_hex, descending);
      EXPECT_EQ(sorted(rows, by_value, count), expected) << (descending ? "descending" : "ascending");
    }
  }
}

TEST(ColumnSortKey, ParsesOncePerKind)
{
  row_cache_t cache;
  item_info_t &row = cache[7];
  row.set_text(0, "ff");
  row.set_text(1, "12");
  const size_t place = cache.place_of(row);
  EXPECT_TRUE(column_sort_key(cache, row, 0, sort_key_hex, column_flags_hex));
  EXPECT_EQ(cache.sort_keys(0).value(place), 255);
  EXPECT_FALSE(column_sort_key(cache, row, 0, sort_key_decimal, column_flags_hex)); // parsed as the other kind
  EXPECT_FALSE(column_sort_key(cache, row, 1, sort_key_hex, 0));                    // not a hexadecimal column
  EXPECT_FALSE(column_sort_key(cache, row, 1, sort_key_decimal, 0));                // the kind stuck on the failure
  EXPECT_EQ(cache.sort_keys(1).kind(place), sort_key_hex);
  EXPECT_EQ(cache.sort_keys(1).value(place), 0);
  EXPECT_EQ(cache.sort_keys(0).value(place), 255) << "each column keeps its own key";
  EXPECT_FALSE(column_sort_key(cache, row, 2, sort_key_decimal, 0));
  EXPECT_FALSE(column_sort_key(cache, row, 0, sort_key_unparsed, 0));
  cache.forget_sort_keys(place);
  EXPECT_TRUE(column_sort_key(cache, row, 1, sort_key_decimal, 0));
  EXPECT_EQ(cache.sort_keys(1).value(place), 12);
}

TEST(FuzzySorting, RanksScoredRowsAndPutsUnscoredOnesLast)
{
  filter_condition_t fuzzy;
  fuzzy.flags = filter_mode_fuzzy;
  fuzzy.set_text("fo");
  filter_condition_t other;
  other.set_text("zz");
  other.flags = filter_test_contains;
  const std::vector<filter_condition_t> conditions {fuzzy, other};
  test_rows_t rows;
  const std::vector<std::string> texts {"info", "zz let through", "foo", "fo_bar", "file_open"};
  for ( size_t i = 0; i < texts.size(); ++i )
  {
    rows.add(i, {"#", texts[i]});
    ASSERT_TRUE(filter_cached_row(conditions, &rows.row(i))) << texts[i];
  }
  EXPECT_EQ(rows.row(1).match.flags & match_fuzzy_score, 0u);
  EXPECT_EQ(rows.row(2).match.column, 1);
  bucket_fuzzy_sorting_t by_rank;
  EXPECT_EQ(by_rank.kind, bucket_sorting_strategy_t::fuzzy_sorting);
  EXPECT_EQ(sorted(rows, by_rank, 6), (std::vector<uint64_t> {4, 2, 3, 0, 1, 5}));
}

} // namespace

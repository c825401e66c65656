// Filter conditions and stored tree states in hostile shapes: each is compiled, matched or read under the
// watchdog and either works or is refused (a pattern dropped, a blob refused), never hangs.
#include "views/dirtree/dirtree_view_state.h"
#include "views/filter/row_filter.h"

#include "tests/support/recording_ui_callback.h"
#include "tests/support/watchdog.h"
#include "tests/views/make_condition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Joins `times` copies of `piece`, so ("a|", 3) gives "a|a|a|" and a count of zero gives an empty
// string.
std::string hostile_times(const std::string &piece, size_t times)
{
  std::string out;
  for ( size_t i = 0; i < times; ++i )
    out += piece;
  return out;
}

// Each case is compiled, matched against one row and asked for column 0's highlight inside a
// 30-second watchdog. The case then passes only if the condition's lack of a pattern agrees with
// `dropped`.
TEST(ReaderRobustness, HostileFilterConditionsEndInBoundedTime)
{
  recording_ui_callback_t ui;
  const std::string many_a(100000, 'a');
  struct case_t
  {
    const char *name;
    uint32_t flags;
    std::string query;
    std::vector<std::string> columns;
    bool dropped; // the condition ends without a usable pattern
  };
  // Worked size for the megabyte case: "a|" taken 1 << 19 = 524288 times is 1048576 characters,
  // and the final "b" makes it 1048577.
  const case_t cases[] = {
    {"groups nested ten thousand deep",
     filter_mode_regex,
     hostile_times("(", 10000) + "a" + hostile_times(")", 10000),
     {"a"},
     true},
    {"a megabyte expression (larger than a pattern may be)",
     filter_mode_regex,
     hostile_times("a|", 1 << 19) + "b",
     {"b"},
     true},
    {"a back reference repeated", filter_mode_regex, "(a*)*" + hostile_times("\\1", 200) + "b", {many_a}, false},
    {"nested counted repeats", filter_mode_regex, "((a{1,100}){1,100}){1,100}b", {many_a}, true},
    {"a thousand alternatives under whole words",
     filter_mode_whole_words,
     hostile_times("a|", 1000) + "a*a*a*b",
     {many_a},
     true},
    {"a fuzzy query of ten thousand letters",
     filter_mode_fuzzy,
     hostile_times("ab", 5000),
     {hostile_times("a_b", 100000)},
     false},
    {"a fuzzy query against sixty-four columns", filter_mode_fuzzy, "abc",
     std::vector<std::string>(64, hostile_times("xa_xb_xc", 10000)), false},
    {"a megabyte substring of repeated near-matches",
     filter_test_is,
     hostile_times("ab", 1 << 19),
     {hostile_times("ab", (1 << 19) - 1) + "ac"},
     false},
  };
  for ( const case_t &c : cases )
  {
    run_with_watchdog(c.name, std::chrono::seconds(30), [&] {
      // The condition is made inside the watchdog, so a compile that runs away counts against the
      // time limit too.
      const filter_condition_t condition = make_condition(c.flags, c.query);
      // The row gets one text slot per listed column, from 1 up to the sixty-four of the widest
      // fuzzy case.
      item_info_t row(c.columns.size());
      for ( size_t i = 0; i < c.columns.size(); ++i )
        row.set_text(i, c.columns[i]);
      (void)filter_cached_row({condition}, &row);
      (void)row_highlight_color({condition}, row, 0);
      // Checked after matching and highlighting, so a condition that was dropped must still have
      // come through both calls.
      EXPECT_EQ(condition.lacks_pattern(), c.dropped) << c.name;
    });
  }
}

// A stored tree state: the head byte, then compact numbers and texts (each text ends with its NUL unless cut).
byte_buffer_t tree_blob(uint8_t head, std::initializer_list<uint32_t> numbers, const std::string &tail = "")
{
  // The tail is copied byte for byte and no NUL is added. A case that wants a text to end must put
  // the NUL in the tail, as std::string("a", 2) does.
  byte_buffer_t blob;
  blob.push_back(head);
  for ( const uint32_t n : numbers )
    append_compact_u32(&blob, n);
  for ( const char b : tail )
    blob.push_back(uint8_t(b));
  return blob;
}

TEST(ReaderRobustness, HostileTreeStateBlobsEndInBoundedTime)
{
  const uint8_t folders = uint8_t(tree_state_folders | 2);
  const uint8_t folders_with_paths = uint8_t(tree_state_folders | tree_state_folder_paths | 2);
  const uint8_t selection = uint8_t(tree_state_selection | 2);
  // The count of a million is followed by exactly that many numbers (1, 3, 5 … 1999999), so this
  // blob is complete and is expected to read.
  byte_buffer_t million_folders = tree_blob(folders, {1000000});
  for ( uint32_t i = 0; i < 1000000; ++i )
    append_compact_u32(&million_folders, i * 2 + 1);
  struct case_t
  {
    const char *name;
    byte_buffer_t blob;
    bool read;
  };
  // Of these cases, only the million-folder blob is expected to read. The others give counts or
  // texts that the bytes after them cannot back.
  const case_t cases[] = {
    {"a folder count of four billion", tree_blob(folders, {0xFFFFFFFF, 2}), false},
    {"a selection count of four billion", tree_blob(selection, {0xFFFFFFFF}, std::string("a", 2)), false},
    {"a million folders", million_folders, true},
    {"a megabyte path without its end", tree_blob(folders_with_paths, {1, 2}, std::string(1 << 20, 'p')), false},
    {"a hundred thousand selected paths and no current one",
     tree_blob(selection, {100000}, hostile_times(std::string("/p\0", 3), 100000)), false},
  };
  for ( const case_t &c : cases )
  {
    run_with_watchdog(c.name, std::chrono::seconds(30), [&] {
      // A fresh state per case keeps one case's partial read from reaching the next.
      dirtree_widget_state_t state;
      EXPECT_EQ(read_tree_state_blob(&state, c.blob), c.read) << c.name;
    });
  }
}

} // namespace

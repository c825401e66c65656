// The line highlighter's engine, checked range by range through a recording callback.
#include "forms/text/syntax_highlighter.h"
#include "forms/text/zxl_highlighter.h"
#include "tests/support/seeded_random.h"

#include "tests/forms/highlight_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs one line with previous as the state of the line before and returns what the recorder got:
// ranges in code points and the state for the next line. The qstring takes the bytes with their
// length, so embedded NULs reach the engine.
recording_cbs_t run_line(syntax_highlighter_t &hl, const std::string &line, int previous)
{
  recording_cbs_t cbs(previous);
  qstring text(line.data(), line.size());
  hl.highlight(&cbs, &text);
  return cbs;
}

// One engine case: the line, the state handed in for the line before it, the ranges expected in
// code points, and the state expected for the next line.
struct line_case_t
{
  const char *name;
  std::string line;
  int previous;
  std::vector<highlight_range_t> ranges;
  int state;
};

TEST(SyntaxHighlighter, ZxlLinesColourRangeByRange)
{
  auto hl = build_zxl_highlighter();
  const line_case_t cases[] = {
    {"block comment opens", "/* a", 0, {{0, 4, 5}}, 1},
    {"block comment closes", "b */ c", 1, {{0, 4, 5}, {4, 2, 0}}, 0},
    {"block comment spans a line", "inside", 1, {{0, 6, 5}}, 1},
    {"comment then keyword", "/* x */ if", 0, {{0, 7, 5}, {7, 1, 0}, {8, 2, 1}}, 0},
    {"block comment right after another", "/* a *//* b", 0, {{0, 7, 5}, {7, 4, 5}}, 1},
    {"directive continues", "#define X \\", 0, {{0, 11, 6}}, 16},
    {"continued directive line", "more \\", 16, {{0, 6, 6}}, 16},
    {"last directive line", "last", 16, {{0, 4, 6}}, 0},
    {"directive after unreported text", "abc #x", 0, {{0, 4, 0}, {4, 2, 6}}, 0},
    {"directive after blank", "1 #x", 0, {{0, 1, 7}, {1, 1, 0}, {2, 2, 6}}, 0},
    {"no directive after text", "1 abc #x", 0, {{0, 1, 7}, {1, 7, 0}}, 0},
    {"escaped quote inside a string", "s = \"a\\\"b\";", 0, {{0, 4, 0}, {4, 6, 4}, {10, 1, 0}}, 0},
    {"unterminated string", "x = \"abc", 0, {{0, 4, 0}, {4, 4, 0}}, 0},
    {"escape at the line end", "'a\\", 0, {{0, 3, 0}}, 0},
    {"sign after a letter", "x-1", 0, {{0, 2, 0}, {2, 1, 7}}, 0},
    {"sign after a blank", "x = -1", 0, {{0, 4, 0}, {4, 2, 7}}, 0},
    {"three keyword groups, case-sensitive",
     "else void BADADDR Else",
     0,
     {{0, 4, 1}, {4, 1, 0}, {5, 4, 2}, {9, 1, 0}, {10, 7, 3}, {17, 5, 0}},
     0},
    {"line comment", "a // c", 0, {{0, 2, 0}, {2, 4, 5}}, 0},
    {"non-BMP character counts once", "\"\xF0\x9F\x98\x80\" x1 1", 0, {{0, 3, 4}, {3, 4, 0}, {7, 1, 7}}, 0},
    {"largest code point counts once", "\xF4\x8F\xBF\xBF 1", 0, {{0, 2, 0}, {2, 1, 7}}, 0},
    {"encoded surrogate counts once", "\xED\xA0\x80 1", 0, {{0, 2, 0}, {2, 1, 7}}, 0},
    {"overlong three-byte form: one per byte", "\xE0\x80\x80 1", 0, {{0, 4, 0}, {4, 1, 7}}, 0},
    {"overlong four-byte form: one per byte", "\xF0\x80\x80\x80 1", 0, {{0, 5, 0}, {5, 1, 7}}, 0},
    {"above U+10FFFF: one per byte", "\xF4\x90\x80\x80 1", 0, {{0, 5, 0}, {5, 1, 7}}, 0},
    {"exponent with sign", "1e+5", 0, {{0, 4, 7}}, 0},
    {"negative fraction", "-2.5", 0, {{0, 4, 7}}, 0},
    {"hexadecimal", "0x1F", 0, {{0, 4, 7}}, 0},
    {"long suffix", "10L", 0, {{0, 3, 7}}, 0},
    {"leading dot", ".5", 0, {{0, 2, 7}}, 0},
    {"exponent word", "e5", 0, {{0, 2, 7}}, 0},
    {"lone dot", ". ", 0, {{0, 1, 7}, {1, 1, 0}}, 0},
    {"hex prefix without digits", "0x", 0, {{0, 2, 0}}, 0},
    {"bad hex digit", "0xg", 0, {{0, 3, 0}}, 0},
    {"two dots", "1.2.3", 0, {{0, 5, 0}}, 0},
    {"suffix followed by a letter", "10Lx", 0, {{0, 4, 0}}, 0},
    {"unknown pair state counts as 0", "a */ b", 5, {{0, 6, 0}}, 0},
    {"first line", "a */ b", -1, {{0, 6, 0}}, 0},
  };
  // Each case runs on its own with its own previous state, so no case depends on the state the one
  // before it left; cases named one per byte count every byte of the sequence, so three bytes and
  // a blank put the number at 4.
  for ( const line_case_t &c : cases )
  {
    recording_cbs_t cbs = run_line(*hl, c.line, c.previous);
    EXPECT_EQ(cbs.ranges, c.ranges) << c.name;
    EXPECT_EQ(cbs.state, c.state) << c.name;
  }
}

TEST(SyntaxHighlighter, LineWithoutBufferReportsNothing)
{
  auto hl = build_zxl_highlighter();
  recording_cbs_t cbs(0);
  // A default qstring has no buffer: nothing is reported and the recorded state stays -99, none of
  // the states 0 to 16 the engine hands on.
  qstring empty;
  hl->highlight(&cbs, &empty);
  EXPECT_TRUE(cbs.ranges.empty());
  EXPECT_EQ(cbs.state, -99);
}

// Copies a group's words into strings so whole lists compare with EXPECT_EQ.
std::vector<std::string> group_words(const keyword_group_t &g)
{
  std::vector<std::string> out;
  for ( const char *w : g.words )
    out.emplace_back(w);
  return out;
}

TEST(SyntaxHighlighter, KeywordGroupsMoveWordsBetweenKeys)
{
  zuk_syntax_highlighter_t hl;
  // Words split at | with empty ones skipped, so group 1 first holds a, b and c; adding b under
  // key 2 then moves it out of group 1.
  hl.add_keyword_group("a|b||c|", 1);
  hl.add_keyword_group("b|d", 2);
  hl.add_keyword_group("a", 1); // already in its group: stays in place
  ASSERT_EQ(hl.keyword_groups().size(), 2u);
  EXPECT_EQ(hl.keyword_groups()[0].key, 1);
  EXPECT_EQ(group_words(hl.keyword_groups()[0]), (std::vector<std::string> {"a", "c"}));
  EXPECT_EQ(hl.keyword_groups()[1].key, 2);
  EXPECT_EQ(group_words(hl.keyword_groups()[1]), (std::vector<std::string> {"b", "d"}));

  hl.add_keyword_group("c", 3); // a new key makes a new group at the end
  EXPECT_EQ(hl.group_with_key(3).key, 3);
  EXPECT_EQ(group_words(hl.keyword_groups()[2]), (std::vector<std::string> {"c"}));
  EXPECT_EQ(&hl.group_with_key(1), &hl.keyword_groups()[0]);
  // Asking for an unknown key gives an empty group and, as the size check shows, appends it,
  // making four groups.
  EXPECT_EQ(group_words(hl.group_with_key(9)), std::vector<std::string> {});
  EXPECT_EQ(hl.keyword_groups().size(), 4u);

  // Each word takes the style of the key its group has now: a is 1, b is 2 and c is 3.
  recording_cbs_t cbs = run_line(hl, "a b c", 0);
  EXPECT_EQ(cbs.ranges, (std::vector<highlight_range_t> {{0, 1, 1}, {1, 1, 0}, {2, 1, 2}, {3, 1, 0}, {4, 1, 3}}));
}

TEST(SyntaxHighlighter, SixteenthBlockCommentPairIsRefused)
{
  zuk_syntax_highlighter_t hl;
  // A pair with an empty opener or an empty closer is refused.
  EXPECT_FALSE(hl.add_block_comment("", "x"));
  EXPECT_FALSE(hl.add_block_comment("x", ""));
  // Pairs <a and a> through <o and o> fill fifteen slots, so the next pair, <z and z>, is refused.
  for ( int i = 0; i < 15; ++i )
  {
    std::string open = "<" + std::string(1, char('a' + i));
    std::string close = std::string(1, char('a' + i)) + ">";
    EXPECT_TRUE(hl.add_block_comment(open.c_str(), close.c_str())) << i;
  }
  EXPECT_FALSE(hl.add_block_comment("<z", "z>"));
  // The fifteenth pair keeps state 15 and is continued from it; state 16 stays the directive.
  recording_cbs_t open = run_line(hl, "x <o y", 0);
  EXPECT_EQ(open.state, 15);
  recording_cbs_t cont = run_line(hl, "y o> z", 15);
  // The tail y o> is still comment, 4 positions in style 5, and the blank and z after it are
  // plain.
  EXPECT_EQ(cont.ranges, (std::vector<highlight_range_t> {{0, 4, 5}, {4, 2, 0}}));
  EXPECT_EQ(cont.state, 0);
}

// Every range starts where the previous one ended and stays inside the line.
void expect_ranges_inside(syntax_highlighter_t &hl, const std::string &line, int previous, const char *name)
{
  recording_cbs_t cbs = run_line(hl, line, previous);
  // Positions are bounded by the code points before the first NUL (npos keeps the whole line), so
  // no range may reach into the bytes after a NUL.
  size_t nul = line.find('\0');
  int cps = int(count_code_points(std::string_view(line).substr(0, nul)));
  int next = 0;
  for ( const highlight_range_t &r : cbs.ranges )
  {
    ASSERT_EQ(r.start, next) << name;
    ASSERT_GT(r.length, 0) << name;
    next = r.start + r.length;
  }
  ASSERT_LE(next, cps) << name;
  // The state handed on must lie in 0 to 16 whatever previous came in, including -1, 17 or 1000.
  ASSERT_GE(cbs.state, 0) << name;
  ASSERT_LE(cbs.state, 16) << name;
}

TEST(SyntaxHighlighter, HostileLinesStayInside)
{
  auto hl = build_zxl_highlighter();
  // Five thousand unclosed openers and five thousand closed empty comments load a single line with
  // comment markers.
  std::string openers;
  for ( int i = 0; i < 5000; ++i )
    openers += "/*";
  std::string closed;
  for ( int i = 0; i < 5000; ++i )
    closed += "/**/";
  const struct
  {
    const char *name;
    std::string line;
  } cases[] = {
    {"invalid UTF-8", "\xC3 \xE2\x82 \xF0\x9F\x98 \x80\x80 \xFF\xFE \"\xC3\""},
    {"truncated sequence at the end", "x = 1 \xF0\x9F"},
    {"NUL bytes", std::string("ab\0/* c", 7)},
    {"a 1 MB line", std::string(1 << 20, 'a') + " 1.5 \"s\" // x"},
    {"a 1 MB number-like run", std::string(1 << 20, '1')},
    {"thousands of comment openers", openers},
    {"thousands of closed comments", closed},
    {"unterminated string", "\"abc"},
    {"escape at the end", "\"abc\\"},
    {"lone hash", "#"},
    {"lone plus", "+"},
    {"lone dot", "."},
    {"hashes after text", "1 a" + std::string(10000, '#')},
  };
  // Every hostile line runs with in-range states and with states below 0 or past 16.
  for ( const auto &c : cases )
    for ( int previous : {-1, 0, 1, 15, 16, 17, 31, 1000} )
      expect_ranges_inside(*hl, c.line, previous, c.name);
}

TEST(SyntaxHighlighter, RandomLinesStayInside)
{
  auto hl = build_zxl_highlighter();
  // Subtracting one leaves out the terminating NUL, so a zero byte only comes through the
  // random-byte path.
  static const char alphabet[] = "/*#\"'\\+-.eExXL0159aZ_ \t\n";
  uint32_t seed = 30126;
  for ( int round = 0; round < seeded_runs(20000); ++round )
  {
    // Lines of 0 to 39 bytes; about one byte in eight takes any value, the rest come from the
    // alphabet of syntax characters.
    std::string line(next_random(&seed) % 40, ' ');
    for ( char &ch : line )
      ch = next_random(&seed) % 8 == 0 ? char(next_random(&seed) & 0xFF)
                                       : alphabet[next_random(&seed) % (sizeof(alphabet) - 1)];
    // previous spans -4 to 35, covering valid states and values past 16.
    int previous = int(next_random(&seed) % 40) - 4;
    expect_ranges_inside(*hl, line, previous, "random line");
    // A failed ASSERT only returns from the helper, so the fatal failure is checked here to stop
    // at the first bad round and report its number.
    if ( HasFatalFailure() )
    {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

} // namespace

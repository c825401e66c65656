// Fuzzy matching, its scores, the letter-set pre-test under folding, and the fuzzy ranking.
#include "views/filter/fuzzy_match.h"
#include "views/filter/letter_set.h"
#include "views/filter/text_fold.h"

#include "tests/support/interr_capture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Wraps fuzzy_search so each test passes only the query and the text. The letter sets of both
// sides are built here from the same strings, so the pre-test always sees sets that belong to its
// inputs. Case folding is on unless match_case is given. The later tests pass a null m when only
// the verdict matters.
bool fuzzy(filter_match_t *m, const std::string &q, const std::string &t, bool match_case = false)
{
  return fuzzy_search(m, q, letter_set(q), t, letter_set(t), match_case);
}

// One row of the scoring table: the inputs, the expected verdict and, for a passing row, every
// score field and the flags expected on top of the two base bits.
struct score_case_t
{
  const char *query;
  const char *text;
  bool match_case;
  bool pass;
  std::vector<uint16_t> positions;
  int64_t sum;
  double ratio;
  double use;
  uint32_t flags; // beyond match_recorded | match_fuzzy_score
};

// Worked numbers from the table: "FooBar" is hit at indexes 0 and 3, so the index sum is 0+3=3,
// and "foo_bar" at 0 and 4 gives 4. "fo" scores ratio 0.5 against both "foo" and "fo_bar", but its
// use is 1.0 in "foo" and only 0.5 in "fo_bar". Rows that must fail stop after the verdict.
TEST(FuzzySearch, HitsAndScores)
{
  constexpr uint32_t F = match_first_char;
  constexpr uint32_t P = match_query_is_prefix;
  const score_case_t cases[] = {
    {"fb", "FooBar", false, true, {0, 3}, 3, 1.0, 1.0, F},
    {"fb", "foo_bar", false, true, {0, 4}, 4, 1.0, 1.0, F},
    {"ab", "xaxb", false, true, {1, 3}, 4, 0.0, 0.0, 0},
    {"abz", "xaxb", false, false, {}, 0, 0, 0, 0},
    {"abc", "ab", false, false, {}, 0, 0, 0, 0},
    {"ba", "ab", false, false, {}, 0, 0, 0, 0},
    {"FB", "FooBar", true, true, {0, 3}, 3, 0.0, 0.0, F},
    {"fo", "fo_bar", false, true, {0, 1}, 1, 0.5, 0.5, F | P},
    {"fo", "foo", false, true, {0, 1}, 1, 0.5, 1.0, F | P},
    {"FO", "foo", true, false, {}, 0, 0, 0, 0},
    {"\xC3\xA9x", "a\xC3\x89zx", false, true, {1, 3}, 4, 0.0, 0.0, 0}, // folded beyond ASCII
    {"\xC3\xA9x", "a\xC3\x89zx", true, false, {}, 0, 0, 0, 0},
    {"\xD0\xB4", "\xD0\x94\xD0\xB0", false, true, {0}, 0, 0.5, 1.0, F}, // Cyrillic
    {"\xFFy", "x\xFFy", true, true, {1, 2}, 3, 0.0, 0.0, 0},            // invalid UTF-8 bytes
  };
  for ( const score_case_t &c : cases )
  {
    SCOPED_TRACE(std::string(c.query) + " / " + c.text);
    filter_match_t m;
    // ASSERT ends the whole test at the first row with a wrong verdict, so no score fields of a
    // wrong result are compared.
    ASSERT_EQ(fuzzy(&m, c.query, c.text, c.match_case), c.pass);
    if ( !c.pass )
      continue;
    EXPECT_EQ(m.match_positions, c.positions);
    EXPECT_EQ(m.char_match_index_sum_, c.sum);
    EXPECT_DOUBLE_EQ(m.boundary_chars_ratio, c.ratio);
    EXPECT_DOUBLE_EQ(m.boundary_chars_use, c.use);
    // The flags must equal the two base bits plus the row's extras exactly, so an unexpected extra
    // bit also fails the row.
    EXPECT_EQ(m.flags, match_recorded | match_fuzzy_score | c.flags);
  }
}

// Without match case both sides fold to one fixed simple upper case of every code point, in every script,
// whatever the process locale says.
TEST(FuzzySearch, CaseFoldsEveryScriptWhateverTheLocale)
{
  // Pairs of one text in two cases (or of texts that must stay apart), tried both ways.
  struct fold_case_t
  {
    const char *why;
    const char *query;
    const char *text;
    bool pass;
  };
  // Each row is tried three ways: the query in the text, the text in the query, and with match
  // case. With match case a pass is expected only for byte-equal strings, and no row has equal
  // strings.
  const fold_case_t cases[] = {
    {"Ukrainian", "\xD2\x91\xD1\x80\xD1\x83\xD0\xBD\xD1\x82", "\xD2\x90\xD1\x80\xD1\x83\xD0\xBD\xD1\x82", true},
    {"Vietnamese", "h\xE1\xBA\xA1 long", "H\xE1\xBA\xA0 LONG", true},
    {"Greek with tonos", "\xCE\xAC\xCE\xBB", "\xCE\x86\xCE\x9B", true},
    {"Armenian", "\xD5\xA2\xD5\xA1", "\xD4\xB2\xD4\xB1", true},
    {"Latin Extended-B", "\xC7\x86", "\xC7\x84", true},
    {"Glagolitic", "\xE2\xB0\xB0", "\xE2\xB0\x80", true},
    {"fullwidth Latin", "\xEF\xBD\x81", "\xEF\xBC\xA1", true},
    {"Deseret, beyond U+FFFF", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", true},
    {"a code point beyond U+FFFF is not cut to its low 16 bits", "\xF0\x90\x90\xA8", "\xD0\xA8", false},
    {"the dotless i stays itself", "\xC4\xB1", "I", false},
    {"i does not meet the dotted capital I", "i", "\xC4\xB0", false},
    {"the long s stays itself", "\xC5\xBF", "S", false},
    {"the Kelvin sign is not K", "k", "\xE2\x84\xAA", false},
    {"ASCII", "views", "VIEWS", true},
  };
  // setlocale's returned string may be overwritten by the next call, so the current locale is
  // copied before it is changed and is restored at the end.
  const std::string before = setlocale(LC_ALL, nullptr);
  // The same expectations must hold under the plain C locale and under a UTF-8 one.
  for ( const char *locale : {"C", "C.UTF-8"} )
  {
    // Stops the test if the system does not provide the locale.
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << locale;
    for ( const fold_case_t &c : cases )
    {
      EXPECT_EQ(fuzzy(nullptr, c.query, c.text), c.pass) << c.why << " under " << locale;
      EXPECT_EQ(fuzzy(nullptr, c.text, c.query), c.pass) << c.why << ", the other way, under " << locale;
      EXPECT_EQ(fuzzy(nullptr, c.query, c.text, true), std::string(c.query) == c.text) << c.why << " under " << locale;
    }
  }
  setlocale(LC_ALL, before.c_str());
}

// Walks every code point from 1 to 0x10FFFF. Any code point that the fold changes is encoded
// together with its folded form, and each must be found inside the other.
TEST(FuzzySearch, LetterSetNeverRejectsWhatFoldingAccepts)
{
  // Every pair of code points that the fold makes equal must pass the letter-set test both ways.
  for ( uint32_t cp = 1; cp <= 0x10FFFF; ++cp )
  {
    // Surrogates are not scalar values and have no UTF-8 form, so they are skipped.
    if ( cp >= 0xD800 && cp <= 0xDFFF )
      continue;
    const uint32_t up = fold_upper(cp);
    // A code point that folds to itself is only ever compared with itself, so only changed ones
    // are tried.
    if ( up == cp )
      continue;
    // Folding must never move a code point across the ASCII boundary in either direction.
    EXPECT_EQ(cp < 0x80, up < 0x80) << std::hex << cp;
    // Zeroed five-byte buffers hold up to four UTF-8 bytes plus the terminator that ends the
    // string when it becomes a std::string.
    char a[5] = {};
    char b[5] = {};
    // Plain UTF-8 encoding by range. For example 0x3A9 is below 0x800, so it gives
    // 0xC0|(0x3A9>>6)=0xCE and 0x80|(0x3A9&0x3F)=0xA9.
    const auto encode = [](uint32_t v, char *out) {
      if ( v < 0x80 )
        out[0] = char(v);
      else if ( v < 0x800 )
      {
        out[0] = char(0xC0 | (v >> 6));
        out[1] = char(0x80 | (v & 0x3F));
      }
      else if ( v < 0x10000 )
      {
        out[0] = char(0xE0 | (v >> 12));
        out[1] = char(0x80 | ((v >> 6) & 0x3F));
        out[2] = char(0x80 | (v & 0x3F));
      }
      else
      {
        out[0] = char(0xF0 | (v >> 18));
        out[1] = char(0x80 | ((v >> 12) & 0x3F));
        out[2] = char(0x80 | ((v >> 6) & 0x3F));
        out[3] = char(0x80 | (v & 0x3F));
      }
    };
    encode(cp, a);
    encode(up, b);
    // Both directions are tried because the helper builds a letter set for each side.
    EXPECT_TRUE(fuzzy(nullptr, a, b)) << std::hex << cp;
    EXPECT_TRUE(fuzzy(nullptr, b, a)) << std::hex << cp;
  }
}

TEST(FuzzySearch, PositionsPastTheLimitAndEmptyInputs)
{
  filter_match_t m;
  // The text is 70002 bytes long, with 'a' at index 0 and 'b' at index 70001. That position does
  // not fit in uint16_t and is recorded as 0xFFFF, while the index sum keeps the true 0+70001.
  ASSERT_TRUE(fuzzy(&m, "ab", "a" + std::string(70000, '.') + "b"));
  EXPECT_EQ(m.match_positions, (std::vector<uint16_t> {0, 0xFFFF}));
  EXPECT_EQ(m.char_match_index_sum_, 70001);
  // An empty query and an empty text each raise internal error 40528, which interr_number
  // captures.
  EXPECT_EQ(interr_number([] { (void)fuzzy_search(nullptr, "", 0, "abc", letter_set("abc"), false); }), 40528);
  EXPECT_EQ(interr_number([] { (void)fuzzy_search(nullptr, "a", 0, "", ~uint64_t(0), false); }), 40528);
}

// fuzzy_rank_compare must act as a strict less-than: for each pair, first before second, not the
// reverse, and never a match before itself.
TEST(FuzzyRank, OrderOfRules)
{
  struct rank_case_t
  {
    const char *query;
    const char *first; // ranks before
    const char *second;
  };
  const rank_case_t cases[] = {
    {"fo", "file_open", "info"},  // first-character match
    {"fo", "foo", "fo_bar"},      // equal up to the boundary use
    {"fb", "foo_bar", "fooxbar"}, // complete boundary match before the prefix rule
    {"ab", "abxx", "a_xb"},       // prefix
    {"ab", "axb", "axxb"},        // index sum
    {"ab", "ab", "abc"},          // shorter text
    {"ab", "ab\xC3", "abc"},      // signed bytes: non-ASCII first
  };
  for ( const rank_case_t &c : cases )
  {
    SCOPED_TRACE(std::string(c.first) + " before " + c.second);
    filter_match_t a;
    filter_match_t b;
    ASSERT_TRUE(fuzzy(&a, c.query, c.first));
    ASSERT_TRUE(fuzzy(&b, c.query, c.second));
    EXPECT_TRUE(fuzzy_rank_compare(a, c.first, b, c.second));
    EXPECT_FALSE(fuzzy_rank_compare(b, c.second, a, c.first));
    EXPECT_FALSE(fuzzy_rank_compare(a, c.first, a, c.first));
  }
  // Comparing a match scored by fuzzy_search with one filled only through record_range raises
  // internal error 40530.
  filter_match_t scored;
  ASSERT_TRUE(fuzzy(&scored, "a", "a"));
  filter_match_t plain;
  plain.record_range(0, 1);
  EXPECT_EQ(interr_number([&] { (void)fuzzy_rank_compare(scored, "a", plain, "a"); }), 40530);
}

} // namespace

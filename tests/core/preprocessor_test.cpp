// Tests of the preprocessor: directives, conditional regions, logical lines, includes and the include search path.
#include "core/include_search.h"
#include "core/token_reader.h"

#include "token_stream.h"

#include "core/error_state.h"
#include "tests/support/ctype_locale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

// A parameterized fixture with no state of its own. Each stream_case carries a source text and the
// expected description of its tokens, and case_name makes the name of each instance from the
// case's name.
class Preprocessed : public testing::TestWithParam<stream_case>
{
};

// The expected strings show the form tokens_of produces. Words appear as written and integers as
// "i:N" (for example "#define X 1\nX" gives "i:1"). Strings keep their quotes. An error is "!E"
// with its code, placed after the tokens delivered before it.
TEST_P(Preprocessed, GivesTheTokens)
{
  EXPECT_EQ(tokens_of(GetParam().source), GetParam().tokens);
}

// A region that is not taken still tracks nesting. In the first case, "#bogus", "#error" and an
// unbalanced quote inside "#if 0" raise nothing, yet the inner "#if 1 ... #endif" pairs, so the
// outer #endif closes the right region. A second #else flips the branch back, so "a" and "c" both
// show. After a taken branch, "#elif 1/0" is never evaluated. __LINE__ and __FILE__ do not count
// as defined for #ifdef.
INSTANTIATE_TEST_SUITE_P(
  Conditionals, Preprocessed,
  testing::Values(
    stream_case {"SkippedRegionIgnoresItsContent",
                 "#if 0\n#bogus\n#error x\n\"unbalanced\n'\n#if 1\n#endif\nhidden\n#endif\nshown", "shown"},
    stream_case {"SecondElseSwitchesBack", "#if 1\na\n#else\nb\n#else\nc\n#endif", "a c"},
    stream_case {"FirstTrueElifWins", "#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif", "b"},
    stream_case {"ElifAfterTakenBranchIsNotEvaluated", "#if 1\na\n#elif 1/0\nb\n#else\nc\n#endif", "a"},
    stream_case {"ElseAfterElifTaken", "#if 0\na\n#elif 1\nb\n#else\nc\n#endif\nd", "b d"},
    stream_case {"NestedInsideSkipped", "#if 0\n#if 1\nx\n#else\ny\n#endif\n#else\nz\n#endif", "z"},
    stream_case {"NestedElifInsideSkipped", "#if 0\n#if 0\n#elif 1\nx\n#endif\n#endif\ny", "y"},
    stream_case {"IfdefAndIfndef", "#ifdef X\na\n#endif\n#define X\n#ifdef X\nb\n#endif\n#ifndef X\nc\n#endif", "b"},
    stream_case {"TextAfterIfdefNameIgnored", "#define X\n#ifdef X junk\na\n#endif", "a"},
    stream_case {"DynamicNamesAreNotDefined", "#ifdef __LINE__\na\n#endif\n#ifndef __FILE__\nb\n#endif", "b"},
    stream_case {"UndefRemoves", "#define X\n#undef X extra\n#ifdef X\na\n#endif\nb", "b"},
    stream_case {"UndefOfUnknownName", "#undef NOPE\nb", "b"},
    stream_case {"IfEvaluates", "#define N 3\n#if N * 2 == 6\nyes\n#endif", "yes"},
    stream_case {"IfWithParenthesisRightAfterWord", "#if(1)\nyes\n#endif", "yes"}),
  case_name);

// Tokens before a bad directive are still delivered, as in "a !E36". Inside a region that is not
// taken ("#ifdef X\na"), the end of input yields only the error. A directive that needs a name
// rejects a number ("#ifndef 1", "#define 1 2") with the same code as a missing name or an unknown
// directive.
INSTANTIATE_TEST_SUITE_P(
  DirectiveErrors, Preprocessed,
  testing::Values(
    stream_case {"EndifWithoutIf", "a\n#endif", "a !E36"}, stream_case {"ElseWithoutIf", "#else", "!E35"},
    stream_case {"ElifWithoutIf", "#elif 1", "!E35"}, stream_case {"EndInsideIfdef", "#ifdef X\na", "!E37"},
    stream_case {"EndInsideActiveIf", "#if 1\na", "a !E37"}, stream_case {"IfdefWithoutName", "#ifdef\n#endif", "!E29"},
    stream_case {"IfndefWithoutName", "#ifndef 1\n#endif", "!E29"}, stream_case {"UndefWithoutName", "#undef", "!E29"},
    stream_case {"DefineWithoutName", "#define 1 2", "!E29"}, stream_case {"UnknownDirective", "#bogus", "!E29"},
    stream_case {"HashAlone", "#", "!E29"}, stream_case {"ErrorDirective", "a\n#error stop here", "a !E41"},
    stream_case {"IfExpressionError", "#if 1 +\n#endif", "!E47"}),
  case_name);

INSTANTIATE_TEST_SUITE_P(
  Lines, Preprocessed,
  testing::Values(stream_case {"WarningIsSilent", "#warning careful\nx", "x"},
                  stream_case {"OtherPragmasIgnored", "#pragma pack(1)\nx", "x"},
                  stream_case {"BlanksAroundHash", "  #  define X 1\nX", "i:1"},
                  stream_case {"BackslashJoinsWithoutBlank", "ab\\\ncd", "abcd"},
                  stream_case {"DoubleBackslashStaysAndDoesNotJoin", "a\\\\\nb", "a \\ b"},
                  stream_case {"JoinedDirective", "#define X \\\n 5\nX", "i:5"},
                  stream_case {"LinesCountContinuations", "x\\\ny __LINE__\n__LINE__", "xy i:2 i:3"},
                  stream_case {"HashInsideOpenCommentIsText", "/*\n#define X 1\n*/ X", "X"},
                  stream_case {"CommentOpenedInDirective", "#define X 1 /* open\nstill */ X", "i:1"},
                  stream_case {"CommentInsideSkippedRegion", "#if 0\n/*\n#endif\n*/\n#endif\nx", "x"},
                  stream_case {"NoFusionOfMinus", "#define M a - -b\nM", "a - - b"},
                  stream_case {"NoCommentFromSlashStar", "#define D a / * b\nD", "a / * b"},
                  stream_case {"NoFusionOfDots", "#define E . . .\nE", ". . ."},
                  stream_case {"NoFusionOfExponentSign", "#define F 1e- 5\nF", "!E22"},
                  stream_case {"BlankAfterPunctuationDropped", "#define S(x) #x\n#define T S(a   +   b)\nT",
                               "\"a +b\""},
                  stream_case {"CommentBetweenOperatorsSeparates", "#define G -/**/-\nG", "- -"}),
  case_name);

// Installs a search path object for a test and removes it afterwards.
class IncludeSearch : public testing::Test
{
protected:
  // The function-local static keeps one search path object for every test. SetUp and TearDown
  // empty it, so no test sees the paths of another.
  static include_search_path_t &search()
  {
    static include_search_path_t object;
    return object;
  }
  // set_include_search_path_getter takes a plain function pointer, so the object is reached
  // through this static function.
  static include_search_path_t *get_search() { return &search(); }

  // The getter installed before is saved so TearDown can put it back. The paths are then cleared,
  // so each test starts with no search directories.
  void SetUp() override
  {
    previous_ = set_include_search_path_getter(get_search);
    search().set_paths(nullptr, false);
  }
  // The paths are cleared before the old getter comes back, so the shared object is left empty
  // whichever getter is active next.
  void TearDown() override
  {
    search().set_paths(nullptr, false);
    set_include_search_path_getter(previous_);
  }

  // A failed open is reported but does not stop the test; read_all still runs on the reader.
  std::string read_file(const std::string &path)
  {
    reader_ptr reader = make_reader();
    EXPECT_EQ(reader->open_file(path.c_str()), 0);
    return read_all(reader.get());
  }

  // write creates a file under this scratch directory and returns its path; path builds names
  // inside it.
  scratch_dir_t dir_;
  include_search_path_getter_t previous_ = nullptr;
};

TEST_F(IncludeSearch, QuotedNamesBesideTheIncludingFiles)
{
  // A quoted name is looked up beside each file in the chain of includers. From sub/inc.h,
  // "deeper.h" is found in sub, and "top.h", which is not there, is found beside main.cfg. After
  // the include, __LINE__ in main.cfg reads 2.
  const std::string main = dir_.write("main.cfg", "#include \"sub/inc.h\"\nafter __LINE__");
  dir_.write("sub/inc.h", "inside\n#include \"deeper.h\"\n#include \"top.h\"");
  dir_.write("sub/deeper.h", "deep");
  dir_.write("top.h", "top");
  EXPECT_EQ(read_file(main), "inside deep top after i:2");
}

TEST_F(IncludeSearch, AngleNamesOnlyInTheSearchPath)
{
  // Angle names skip the directory of the including file. The a.h beside main.cfg is ignored and
  // p2/a.h is used, while b.h comes from p1 because the first entry that has the file wins.
  const std::string main = dir_.write("main.cfg", "#include <a.h>\n#include <b.h>");
  dir_.write("a.h", "beside");
  dir_.write("p1/b.h", "first");
  dir_.write("p2/a.h", "second_a");
  dir_.write("p2/b.h", "second_b");
  ASSERT_TRUE(set_include_paths((dir_.path("p1") + ";" + dir_.path("p2")).c_str(), false));
  EXPECT_EQ(read_file(main), "second_a first");
}

TEST_F(IncludeSearch, SearchPathTextSplitsAndExtends)
{
  dir_.write("p1/x.h", "");
  dir_.write("p3/y.h", "");
  // The text splits on both ";" and ":" and drops empty entries, so only p1 is kept here. Passing
  // true on the next call appends p3 instead of replacing the list.
  ASSERT_TRUE(set_include_paths((";" + dir_.path("p1") + ":").c_str(), false));
  ASSERT_TRUE(set_include_paths(dir_.path("p3").c_str(), true));
  char found[4096];
  // find writes the path it found into the buffer and returns it.
  EXPECT_EQ(search().find(found, sizeof(found), "x.h", nullptr), std::string(dir_.path("p1/x.h")));
  EXPECT_EQ(search().find(found, sizeof(found), "y.h", nullptr), std::string(dir_.path("p3/y.h")));
  // The fourth argument names an entry to search after. "P1" matches p1 apart from ASCII case, so
  // the search resumes at p3. For x.h, which only p1 has, nothing remains after p1, hence nullptr.
  EXPECT_EQ(search().find(found, sizeof(found), "y.h", dir_.path("P1").c_str()), std::string(dir_.path("p3/y.h")));
  EXPECT_EQ(search().find(found, sizeof(found), "x.h", dir_.path("p1").c_str()), nullptr);
  // A null text empties the list, after which nothing is found.
  ASSERT_TRUE(set_include_paths(nullptr, false));
  EXPECT_EQ(search().find(found, sizeof(found), "x.h", nullptr), nullptr);
}

// The directory include_next continues after is found by ASCII case alone, whatever the user's LC_CTYPE: "INC"
// names "inc" also in Turkish, and "\xC4" never names "\xE4" (one letter in Latin-1).
class IncludeSearchUnderLocale : public IncludeSearch, public testing::WithParamInterface<const char *>
{
};

TEST_P(IncludeSearchUnderLocale, StartAfterIgnoresAsciiCaseOnly)
{
  // ctype_locale_t switches LC_CTYPE for its lifetime. When the named locale is not installed, the
  // test is skipped with the reason.
  const ctype_locale_t locale(GetParam());
  if ( locale.missing() )
    GTEST_SKIP() << locale.why();
  dir_.write("mid/x.h", "");
  dir_.write("next/x.h", "");
  // The entry "\xE4" is only compared, never opened (a path that is not UTF-8 is never opened).
  ASSERT_TRUE(set_include_paths(
    (dir_.path("inc") + ";" + dir_.path("mid") + ";" + dir_.path("\xE4") + ";" + dir_.path("next")).c_str(), false));
  // The file found after the named directory; empty when none.
  const auto found_after = [&](const char *directory) {
    char found[4096];
    const char *path = search().find(found, sizeof(found), "x.h", dir_.path(directory).c_str());
    return std::string(path != nullptr ? path : "");
  };
  // "INC" matches the entry "inc", so the search resumes at mid.
  EXPECT_EQ(found_after("INC"), dir_.path("mid/x.h"));
  EXPECT_EQ(found_after("\xE4"), dir_.path("next/x.h"));
  EXPECT_EQ(found_after("\xC4"), "") << "no entry is the directory \\xC4";
}

// The test runs once for each name in ctype_test_locales.
INSTANTIATE_TEST_SUITE_P(ctype_locales, IncludeSearchUnderLocale, testing::ValuesIn(ctype_test_locales));

TEST_F(IncludeSearch, IncludeNextContinuesAfterTheFilesOwnDirectory)
{
  const std::string main = dir_.write("main.cfg", "#include <n.h>");
  // Each #include_next resumes after the entry where the current file was found, giving the chain
  // d1 to d2 to d3.
  dir_.write("d1/n.h", "first\n#include_next <n.h>");
  dir_.write("d2/n.h", "second\n#include_next <n.h>");
  dir_.write("d3/n.h", "third");
  set_include_paths((dir_.path("d1") + ";" + dir_.path("d2") + ";" + dir_.path("d3")).c_str(), false);
  EXPECT_EQ(read_file(main), "first second third");
}

TEST_F(IncludeSearch, OperandBuiltFromMacros)
{
  // HDR and Q expand to complete operands and are used. In "<D/n.h>" the macro D is not expanded,
  // so "D/n.h" is looked up as written and fails with 32.
  const std::string main = dir_.write(
    "main.cfg", "#define HDR <sub/n.h>\n#include HDR\n#define Q \"q.h\"\n#include Q\n#define D sub\n#include <D/n.h>");
  dir_.write("q.h", "quoted");
  dir_.write("p/sub/n.h", "angled");
  set_include_paths(dir_.path("p").c_str(), false);
  EXPECT_EQ(read_file(main), "angled quoted !E32"); // "<" operands are taken as written
}

// No blank is needed after the directive name. #import acts like #include, and text after the
// operand is ignored. A missing, unterminated or non-name operand gives 30, and a file that is not
// found gives 32. #softinclude passes over a missing file silently, and an include in a region not
// taken is never looked up.
TEST_F(IncludeSearch, OperandForms)
{
  dir_.write("i.h", "in");
  const struct
  {
    const char *text;
    const char *tokens;
  } cases[] = {
    {"#include\"i.h\"\nx", "in x"},
    {"#import \"i.h\" trailing\nx", "in x"},
    {"#include", "!E30"},
    {"#include i.h", "!E30"},
    {"#include \"i.h", "!E30"},
    {"#include <i.h", "!E30"},
    {"#include 5", "!E30"},
    {"#include \"missing.h\"", "!E32"},
    {"#softinclude \"missing.h\"\nx", "x"},
    {"#if 0\n#include \"missing.h\"\n#endif\nx", "x"},
  };
  // Each case overwrites main.cfg before it is read.
  for ( const auto &c : cases )
    EXPECT_EQ(read_file(dir_.write("main.cfg", c.text)), c.tokens) << c.text;
}

TEST_F(IncludeSearch, MissingFileIsNamed)
{
  const std::string main = dir_.write("main.cfg", "#include \"no/such.h\"");
  reader_ptr reader = make_reader();
  ASSERT_EQ(reader->open_file(main.c_str()), 0);
  lexer_token_t token;
  // read_token returns the error code; 32 is the code for a file that is not found.
  EXPECT_EQ(read_token(reader.get(), &token), 32);
  // String argument 0 holds the name as written in the directive, not a resolved path.
  EXPECT_STREQ(get_error_arg_text(0), "no/such.h");
}

TEST_F(IncludeSearch, BackslashesInNamesAreSeparators)
{
  const std::string main = dir_.write("main.cfg", "#include \"sub\\\\inc.h\"");
  dir_.write("sub/inc.h", "found");
  EXPECT_EQ(read_file(main), "found");
}

// The second include is skipped, and so is "sub/../once.h", which reaches the same file by another
// spelling. sub/keep exists only so that the directory sub exists for that path to resolve.
TEST_F(IncludeSearch, PragmaOnceSkipsTheSameFoundPath)
{
  const std::string main = dir_.write("main.cfg",
                                      "#include \"once.h\"\n#include \"once.h\"\n#include \"sub/../once.h\"");
  dir_.write("sub/keep", "");
  dir_.write("once.h", "#pragma once\nx");
  EXPECT_EQ(read_file(main), "x x");
}

// Each nesting level emits one "x" before including itself again. 129 copies are read before the
// include that goes past the limit fails with 31.
TEST_F(IncludeSearch, SelfIncludeStopsAtTheDepthLimit)
{
  const std::string self = dir_.write("self.h", "x\n#include \"self.h\"");
  std::string expected;
  for ( int i = 0; i < 129; ++i )
    expected += "x ";
  EXPECT_EQ(read_file(self), expected + "!E31");
}

// The text has no file name, but an absolute include still opens. Inside it, __FILE__ is the
// included path; in the text itself it is an empty string.
TEST_F(IncludeSearch, AbsoluteNameFromText)
{
  const std::string inc = dir_.write("abs.h", "abs __FILE__");
  reader_ptr reader = make_reader();
  const std::string text = "#include \"" + inc + "\"\n__FILE__ end";
  reader->set_text(text.c_str(), nullptr);
  EXPECT_EQ(read_all(reader.get()), "abs \"" + inc + "\" \"\" end");
}

TEST_F(IncludeSearch, PositionInsideAnInclude)
{
  const std::string main = dir_.write("main.cfg", "a\n#include \"inc.h\"\nb");
  const std::string inc = dir_.write("inc.h", "\nc");
  reader_ptr reader = make_reader();
  ASSERT_EQ(reader->open_file(main.c_str()), 0);
  lexer_token_t token;
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  ASSERT_STREQ(token.text.c_str(), "c");
  int32_t line = 0;
  const char *text = nullptr;
  EXPECT_EQ(reader->get_position(&line, &text, 0), inc);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(reader->get_position(&line, &text, 1), main);
  EXPECT_EQ(line, 2);
  EXPECT_STREQ(text, "#include ...");
  EXPECT_EQ(reader->get_position(&line, &text, 2), nullptr);
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  EXPECT_STREQ(token.text.c_str(), "b");
  EXPECT_EQ(reader->get_position(&line, nullptr, 0), main);
  EXPECT_EQ(line, 3);
}

TEST_F(IncludeSearch, ConditionalsAreNotTiedToFiles)
{
  // The "#if 0" opened in open.h stays open after that file ends. It hides "hidden" in main.cfg,
  // and the #endif there closes it without any error.
  const std::string main = dir_.write("main.cfg", "#include \"open.h\"\nhidden\n#endif\nshown");
  dir_.write("open.h", "#if 0");
  EXPECT_EQ(read_file(main), "shown");
}

TEST_F(IncludeSearch, HasInclude)
{
  dir_.write("here.h", "");
  dir_.write("p/there.h", "");
  set_include_paths(dir_.path("p").c_str(), false);
  // A quoted name is found beside the file or in the search path, while an angle name is found
  // only in the search path, so <here.h> is false. A blank inside the parentheses is allowed, and
  // "!" negates the result.
  const std::string text = "#if __has_include(\"here.h\")\na\n#endif\n"
                           "#if __has_include( <there.h>)\nb\n#endif\n"
                           "#if __has_include(<here.h>)\nc\n#endif\n"
                           "#if __has_include(\"/no/such/file.h\")\nd\n#endif\n"
                           "#if !__has_include(\"nowhere.h\")\ne\n#endif\n";
  EXPECT_EQ(read_file(dir_.write("main.cfg", text)), "a b e");
  // __has_include without parentheses counts as false without an error, while a blank between the
  // name and "(" gives 47.
  EXPECT_EQ(read_file(dir_.write("main.cfg", "#if __has_include\nx\n#endif\ny")), "y");
  EXPECT_EQ(read_file(dir_.write("main.cfg", "#if __has_include (\"here.h\")\n#endif")), "!E47");
}

// Reads to the end of the input, going on after errors: tokens as read_all writes them, each error "!E<code>"
// followed by the name in string argument 0 for code 32.
std::string read_past_errors(token_reader_t *reader)
{
  std::string out;
  lexer_token_t token;
  // The reads are capped at 20, so a reader that never reaches the end cannot loop forever; the
  // output then ends in "<limit>".
  for ( int i = 0; i < 20; ++i )
  {
    const int code = read_token(reader, &token);
    std::string item;
    // For code 32 the name of the missing file is appended, to tell apart which include failed.
    if ( code == 32 )
      item = "!E32(" + std::string(get_error_arg_text(0)) + ")";
    else if ( code != 0 )
      item = "!E" + std::to_string(code);
    else if ( token.kind == TOKEN_END )
      return out + (out.empty() ? "" : " ") + "<END>";
    else
      item = describe_token(token);
    out += (out.empty() ? "" : " ") + item;
  }
  return out + " <limit>";
}

TEST_F(IncludeSearch, AnIncludeThatCannotBeReadIsLeftAndTheRestIsRead)
{
  const std::string folder = dir_.path("folder");
  std::filesystem::create_directories(folder);
  const struct
  {
    const char *label;
    std::string text;
    std::string tokens;
  } cases[] = {
    {"soft include of a folder", "#softinclude \"" + folder + "\"\nafter", "after <END>"},
    {"include of a folder", "#include \"" + folder + "\"\nafter", "!E32(" + folder + ") after <END>"},
    // Opens, but every read of it fails.
    {"include that fails to read", "before\n#include \"/proc/self/mem\"\nafter", "before !E1 after <END>"},
  };
  for ( const auto &c : cases )
  {
    reader_ptr reader = make_reader();
    ASSERT_EQ(reader->open_file(dir_.write("main.cfg", c.text).c_str()), 0) << c.label;
    EXPECT_EQ(read_past_errors(reader.get()), c.tokens) << c.label;
  }

  reader_ptr reader = make_reader();
  // open_file returns 1 and leaves errno as EISDIR; a later read gives only the end.
  EXPECT_EQ(reader->open_file(folder.c_str()), 1) << "a folder is not opened";
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(read_past_errors(reader.get()), "<END>");
}

TEST(IncludeSearchWithoutEngine, NoExtraDirectories)
{
  // Outside the fixture no search path object is reached. set_include_paths still reports success,
  // but <stdio.h> is not found, and no script lock is set.
  ASSERT_EQ(include_search_path(), nullptr);
  EXPECT_TRUE(set_include_paths("/somewhere", false));
  EXPECT_EQ(tokens_of("#include <stdio.h>"), "!E32");
  EXPECT_EQ(script_lock(), nullptr);
}

TEST(ScriptLock, InstalledLockIsReturned)
{
  critical_section_t *lock = lock_create();
  // set_script_lock returns the lock it replaces: none at first, then this lock when it is taken
  // away. A search path object sets its paths while the lock is installed. Putting null back
  // before lock_destroy leaves no lock pointing at freed memory.
  EXPECT_EQ(set_script_lock(lock), nullptr);
  EXPECT_EQ(script_lock(), lock);
  include_search_path_t search;
  EXPECT_TRUE(search.set_paths("a;b", false));
  EXPECT_EQ(set_script_lock(nullptr), lock);
  lock_destroy(lock);
}

} // namespace

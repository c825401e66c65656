// Robustness of the token reader: hostile shapes (macros that re-create themselves, deep nesting, include cycles) and
// pseudo-random mixes of directives, macro uses and broken literals always come to an end.
#include "core/token_reader.h"

#include "tests/support/seeded_random.h"
#include "tests/support/watchdog.h"
#include "token_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Macro definitions whose uses re-create themselves.
#define SELF_APPLIED "#define F(x) x(x)\n"
#define PASTED_NAME "#define CAT(a,b) a##b\n#define NAME CAT(NA,ME)\n"

// Each row's input, read on a thread of its own under a watchdog, ends with these tokens ("..." first: the tokens
// end so).
class HostileInput : public testing::TestWithParam<stream_case>
{
};

TEST_P(HostileInput, EndsWithTheTokens)
{
  std::string tokens;
  run_with_watchdog(GetParam().label, 2000ms, [&] { tokens = tokens_of(GetParam().source, 0, 1000000); });
  const std::string_view expected = GetParam().tokens;
  if ( expected.starts_with("...") )
    EXPECT_TRUE(tokens.ends_with(expected.substr(3)))
      << tokens.substr(tokens.size() - std::min<size_t>(tokens.size(), 80));
  else
    EXPECT_EQ(tokens, expected);
}

// Definitions that double at every level: 2 to the power `levels` uses of "x" on one line.
std::string doubling(int levels)
{
  std::string text = "#define A0 x\n";
  for ( int i = 1; i <= levels; ++i )
    text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
  return text + "A" + std::to_string(levels) + "\nend";
}
const std::string doubled_past_the_bound = doubling(18);
const std::string doubled_within_the_bound = doubling(16);

// A long run of expansions that give no token ends with the bound's error.
std::string empty_uses(size_t count)
{
  std::string text = "#define E\n";
  for ( size_t i = 0; i < count; ++i )
    text += "E ";
  return text + "x";
}
const std::string too_many_empty_uses = empty_uses(MACRO_MAX_EXPANSIONS_PER_TOKEN + 1);
const std::string most_empty_uses = empty_uses(MACRO_MAX_EXPANSIONS_PER_TOKEN);

INSTANTIATE_TEST_SUITE_P(
  Macros, HostileInput,
  testing::Values(
    // A name is not expanded again inside its own expansion, also when its call's "(" lies beyond an argument.
    stream_case {"SelfApplied", SELF_APPLIED "F(F)", "F ( F )"},
    stream_case {"SelfAppliedTwice", SELF_APPLIED "F(F(F)) F(F)(1)", "F ( F ) ( F ( F ) ) F ( F ) ( i:1 )"},
    stream_case {"SelfAppliedInIf", SELF_APPLIED "#if F(F)\nyes\n#endif\nend", "!E47"},
    stream_case {"SelfAppliedInInclude", SELF_APPLIED "#include F(F)\nend", "!E30"},
    stream_case {"OtherMacroAppliedLater", "#define F(x) x(1)\n#define G(y) [y]\nF(G)", "[ i:1 ]"},
    // A pasted name that rebuilds a macro being expanded stays a name, also after its levels have ended.
    stream_case {"PasteRebuildsOwnName", PASTED_NAME "NAME", "NAME"},
    stream_case {"PasteRebuildsAliasedName", PASTED_NAME "#define ALIAS NAME\nALIAS ALIAS", "NAME NAME"},
    stream_case {"PasteRebuildsNameInArgument", PASTED_NAME "#define ID(x) x\nID(NAME) ID(ID(NAME))", "NAME NAME"},
    stream_case {"PasteBuildsOtherMacro", PASTED_NAME "#define NAMEX CAT(NA,ME) CAT(NA,MEX)\nNAMEX", "NAME NAMEX"},
    stream_case {"ManyEmptyUsesEndWithTheBound", too_many_empty_uses.c_str(), "!E1710"},
    stream_case {"EmptyUsesUpToTheBound", most_empty_uses.c_str(), "x"},
    stream_case {"DoublingPastTheLineBound", doubled_past_the_bound.c_str(), "...x x !E1711"},
    stream_case {"DoublingWithinTheLineBound", doubled_within_the_bound.c_str(), "...x x end"}),
  case_name);

// Files that include each other (a.h is read), nested conditionals and directives at scale: each ends, with these
// tokens ("..." first: the tokens end so).
struct include_case_t
{
  const char *label;
  std::vector<std::pair<std::string, std::string>> files;
  const char *tokens;
};

std::string nested_conditionals(int depth)
{
  std::string text;
  for ( int i = 0; i < depth; ++i )
    text += "#if 1\n";
  text += "x\n";
  for ( int i = 0; i < depth; ++i )
    text += "#endif\n";
  return text;
}

TEST(TokenReaderRobustness, IncludesAndNestingEnd)
{
  const include_case_t cases[] = {
    {"file includes itself", {{"a.h", "#include \"a.h\"\nx\n"}}, "!E31"},
    {"file includes itself twice", {{"a.h", "#include \"a.h\"\n#include \"a.h\"\nx\n"}}, "!E31"},
    {"cycle of two files", {{"a.h", "a\n#include \"b.h\"\n"}, {"b.h", "b\n#include \"a.h\"\n"}}, "...b a !E31"},
    {"guarded cycle",
     {{"a.h", "#pragma once\na\n#include \"b.h\"\n"}, {"b.h", "#pragma once\nb\n#include \"a.h\"\n"}},
     "a b"},
    {"include through a self-applied macro", {{"a.h", "#define F(x) x(x)\n#include F(F)\nx\n"}}, "!E30"},
    {"include of a pasted name", {{"a.h", "#define CAT(a,b) a##b\n#define NAME CAT(NA,ME)\n#include NAME\n"}}, "!E30"},
    {"deeply nested conditionals", {{"a.h", nested_conditionals(100000)}}, "x"},
    {"unclosed conditionals", {{"a.h", std::string(100000 * 6, ' ').replace(0, 6, "#if 1\n") + "#if 1\n"}}, "!E37"},
    {"include of a device that never ends", {{"a.h", "x\n#include \"/dev/zero\"\ny\n"}}, "x !E32"},
    {"include of an endless device with lines", {{"a.h", "#include \"/dev/urandom\"\n"}}, "!E32"},
    {"include of a folder", {{"a.h", "#include \"/\"\n"}}, "!E32"},
  };
  for ( const include_case_t &c : cases )
  {
    SCOPED_TRACE(c.label);
    const scratch_dir_t dir;
    for ( const auto &[name, content] : c.files )
      dir.write(name, content);
    std::string tokens;
    run_with_watchdog(c.label, 5000ms, [&] {
      reader_ptr reader = make_reader();
      ASSERT_EQ(reader->open_file(dir.path("a.h").c_str()), 0);
      tokens = read_all(reader.get(), 1000000);
    });
    const std::string_view expected = c.tokens;
    if ( expected.starts_with("...") )
      EXPECT_TRUE(tokens.ends_with(expected.substr(3)))
        << tokens.substr(tokens.size() - std::min<size_t>(tokens.size(), 80));
    else
      EXPECT_EQ(tokens, expected);
  }
}

// A source that is no regular file is refused at once, whether it is opened or included: nothing waits for a
// pipe's writer or reads a device without end.
TEST(TokenReaderRobustness, ASourceThatIsNoRegularFileIsRefusedAtOnce)
{
  const struct
  {
    const char *label;
    std::function<void(const std::string &)> make;
    int error; // errno of the open
  } cases[] = {
    {"a pipe", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, ENXIO},
    {"a link to an endless device", [](const std::string &path) { std::filesystem::create_symlink("/dev/zero", path); },
     ENXIO},
    {"a folder", [](const std::string &path) { std::filesystem::create_directory(path); }, EISDIR},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.label);
    const scratch_dir_t dir;
    const std::string source = dir.path("source.h");
    c.make(source);
    const std::string includer = dir.write("includer.h", "x\n#include \"source.h\"\ny\n");
    int code = 0;
    int error = 0;
    std::string tokens;
    run_with_watchdog(c.label, 5000ms, [&] {
      reader_ptr reader = make_reader();
      errno = 0;
      code = reader->open_file(source.c_str());
      error = errno;
      ASSERT_EQ(reader->open_file(includer.c_str()), 0);
      tokens = read_all(reader.get(), 1000);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(tokens, "x !E32");
  }
}

// Pieces that meet each other's edge cases when thrown together: macro uses cut off by directives and
// line ends, pastes and stringising of odd operands, unclosed literals and comments, marker-like bytes.
const char *const fragments[] = {
  "#define F(x) x",
  "#define G(x,y) x##y",
  "#define S(x) #x",
  "#define A A+1",
  "#define H(a) F(a) G(a,a) S(a)",
  "#define E",
  "#define R(x) R(x) x",
  "#define P(a,b) a ## b ## a",
  "#define D defined(F)",
  "#undef F",
  "#if",
  "#elif",
  "#else",
  "#endif",
  "#ifdef F",
  "#ifndef G",
  "#if F(1)",
  "#if defined(",
  "#if 1/0",
  "#if D",
  "#error e",
  "#pragma once",
  "#include \"nope.h\"",
  "#include F(<x.h>)",
  "F",
  "G",
  "S",
  "H",
  "A",
  "R",
  "P",
  "D",
  "E",
  "(",
  ")",
  ",",
  "##",
  "#",
  "\"",
  "'",
  "/*",
  "*/",
  "//",
  "\\",
  "x",
  "1",
  "0x",
  "1.5",
  "1e",
  "'a'",
  "\"s\"",
  "defined",
  "__has_include",
  "__has_include(\"x\")",
  "__LINE__",
  "__FILE__",
  "\xFF\x80",
  "\xC3\xA9",
  "+",
  "-",
  "/",
  "?",
  ":",
  "<",
  ">",
  "<<",
  "&&",
  "!",
  "~",
  "L",
  "L'",
  "...",
  "F(",
  "G(1,",
  "S(\xFF\x81)",
  "\n",
  " ",
};

TEST(TokenReaderRobustness, RandomFragmentsAlwaysComeToAnEnd)
{
  constexpr size_t fragment_count = sizeof(fragments) / sizeof(*fragments);
  uint32_t state = 0x9E3779B9u;
  for ( int run = 0; run < 3000; ++run )
  {
    std::string text;
    const uint32_t length = next_random(&state) % 60;
    for ( uint32_t i = 0; i < length; ++i )
    {
      text += fragments[next_random(&state) % fragment_count];
      text += next_random(&state) % 3 == 0 ? "\n" : " ";
    }
    reader_ptr reader = make_reader(next_random(&state) & 1);
    reader->set_text(text.c_str(), nullptr);
    lexer_token_t token;
    int reads = 0;
    for ( ; reads < 100000; ++reads )
    {
      const int code = read_token(reader.get(), &token);
      // 37 (input ended inside a conditional) is reported again on every later read
      if ( (code == 0 && token.kind == TOKEN_END) || code == 37 )
        break;
    }
    ASSERT_LT(reads, 100000) << text;
  }
}

} // namespace

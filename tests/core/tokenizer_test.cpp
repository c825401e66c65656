// Tests of the token scanner: kinds, punctuation codes, numbers, literals, comments, errors and the reader's life
// cycle.
#include "core/token_reader.h"

#include "token_stream.h"

#include "core/error_state.h"
#include "core/xfloat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each row of the tables below is read by a fresh reader with the default keywords, options 0 and
// tokens_of's default limit of 10000 tokens. The whole read_all rendering is compared, so an
// expected error shows as the line's last item "!E<code>".
class TokenStream : public testing::TestWithParam<stream_case>
{
};

TEST_P(TokenStream, GivesTheTokens)
{
  EXPECT_EQ(tokens_of(GetParam().source), GetParam().tokens);
}

// The scanner takes the longest operator it knows: "a+++b" gives "++" then "+", and "a===b" gives
// "==" then "=". Only "<<=", ">>=" and "..." are three characters long, and two dots make two "."
// tokens.
INSTANTIATE_TEST_SUITE_P(
  Punctuation, TokenStream,
  testing::Values(stream_case {"ShiftAssign", "a<<=b", "a <<= b"}, stream_case {"Arrow", "x->y", "x -> y"},
                  stream_case {"Ellipsis", "a...b", "a ... b"}, stream_case {"TwoDotsAreTwoTokens", "a..b", "a . . b"},
                  stream_case {"Singles", "?(),.[\\]`{};~@", "? ( ) , . [ \\ ] ` { } ; ~ @"},
                  stream_case {"Assignments", "! % & * + - / < = > ^ | : != %= &= *= += -= /= <= == >= ^= |= :=",
                               "! % & * + - / < = > ^ | : != %= &= *= += -= /= <= == >= ^= |= :="},
                  stream_case {"Doubled", "&& ++ -- :: << >> || >>=", "&& ++ -- :: << >> || >>="},
                  stream_case {"NoTripleOperators", "a+++b", "a ++ + b"},
                  stream_case {"DoubledEqualsIsEquality", "a===b", "a == = b"}),
  case_name);

// Integers render in decimal whatever their base: 0x1F is 31, 0XaB is 171, 0b101 is 5, and a
// leading 0 means octal, so 017 is 15. 18446744073709551617 is 2^64 + 1 and wraps to 1. LL, i64
// and ULL give 64-bit tokens, while a trailing i32 turns "5LL" back into a plain integer. A dot
// right after a name is punctuation, but after "(" it starts a float.
INSTANTIATE_TEST_SUITE_P(
  Numbers, TokenStream,
  testing::Values(stream_case {"Decimal", "0 7 123", "i:0 i:7 i:123"},
                  stream_case {"HexAndBinaryAndOctal", "0x1F 0XaB 0b101 0B1 017", "i:31 i:171 i:5 i:1 i:15"},
                  stream_case {"WrapsModulo2To64", "18446744073709551617", "i:1"},
                  stream_case {"LongLongAndI64", "5LL 5ll 5i64 5I64 0x10LL", "ll:5 ll:5 ll:5 ll:5 ll:16"},
                  stream_case {"OtherSuffixes", "5UUL 5I32 5L 5u 5LU 5ULL", "i:5 i:5 i:5 i:5 i:5 ll:5"},
                  stream_case {"I32AfterLongLong", "5LLi32", "i:5"}, stream_case {"NameAfterNumber", "12g", "i:12 g"},
                  stream_case {"Floats", "1.5 .5 1e3 1E+2 2.5e-1", "f:1.5 f:5.0e-1 f:1.0e3 f:1.0e2 f:2.5e-1"},
                  stream_case {"FloatSuffix", "1.5f 2.0L", "f:1.5 f:2.0"},
                  stream_case {"DotAfterNameIsPunctuation", "x.5", "x . i:5"},
                  stream_case {"DotAfterParenStartsNumber", "(.5)", "( f:5.0e-1 )"},
                  stream_case {"MemberOfIndexed", "a[1].b", "a [ i:1 ] . b"}),
  case_name);

// Error codes as read here: 20 is a bad digit or letter in an integer, 21 a float with an extra
// dot, exponent or character after its suffix, 22 a float out of range, and 23 an L after LL. The
// first error ends read_all, so each row shows only the code.
INSTANTIATE_TEST_SUITE_P(
  NumberErrors, TokenStream,
  testing::Values(stream_case {"HexWithoutDigit", "0xg", "!E20"}, stream_case {"OctalEight", "08", "!E20"},
                  stream_case {"LetterInDecimal", "12a", "!E20"}, stream_case {"FInDecimal", "1f", "!E20"},
                  stream_case {"BinaryTwo", "0b2", "!E20"}, stream_case {"TwoInBinary", "0b12", "!E20"},
                  stream_case {"TwoDots", "1..2", "!E21"}, stream_case {"ThreeParts", "1.2.3", "!E21"},
                  stream_case {"DotAfterExponent", "1e5.2", "!E21"}, stream_case {"TwoExponents", "1e5e2", "!E21"},
                  stream_case {"SuffixThenLetter", "1.0fx", "!E21"}, stream_case {"SuffixThenDot", "1.0f.", "!E21"},
                  stream_case {"OutOfRange", "1e99999", "!E22"}, stream_case {"SecondLongLong", "5LLL", "!E23"}),
  case_name);

// Hex and octal escapes are decoded: "\x41\101" renders as "AA", while \n and \t render escaped
// again. Adjacent strings stay separate. Characters pack their bytes, so 'ab' is 0x6162, and
// '\xFF' is sign-extended to 64 bits. An empty or five-byte character gives 26, and an unclosed
// string gives 24.
INSTANTIATE_TEST_SUITE_P(
  Literals, TokenStream,
  testing::Values(stream_case {"EscapedQuote", "\"a\\\"b\"", "\"a\\\"b\""},
                  stream_case {"Escapes", "\"\\n\\t\\x41\\101\"", "\"\\n\\tAA\""},
                  stream_case {"WideString", "L\"w\" \"n\"", "L\"w\" \"n\""},
                  stream_case {"Utf8Kept", "\"\xC3\xA9t\xC3\xA9\"", "\"\xC3\xA9t\xC3\xA9\""},
                  stream_case {"NotJoined", "\"a\" \"b\"", "\"a\" \"b\""},
                  stream_case {"CharPacked", "'ab' 'abcd'", "c:6162 c:61626364"},
                  stream_case {"CharSignExtended", "'\\xFF' 'A'", "c:ffffffffffffffff c:41"},
                  stream_case {"WideChar", "L'a' 'b'", "Lc:61 c:62"}, stream_case {"EscapedCharQuote", "'\\''", "c:27"},
                  stream_case {"NameL", "L Lx", "L Lx"}, stream_case {"UnclosedString", "\"abc", "!E24"},
                  stream_case {"StringEndsInBackslash", "\"abc\\", "!E24"}, stream_case {"EmptyChar", "''", "!E26"},
                  stream_case {"FiveChars", "'abcde'", "!E26"}, stream_case {"UnclosedChar", "'a", "!E26"}),
  case_name);

INSTANTIATE_TEST_SUITE_P(
  Comments, TokenStream,
  testing::Values(stream_case {"LineComment", "a // b c\nd", "a d"}, stream_case {"BlockComment", "a /* b */ c", "a c"},
                  stream_case {"BlockAcrossLines", "/* a\nb */ c", "c"},
                  stream_case {"BlockSeparates", "a/**/b", "a b"},
                  stream_case {"NotInStrings", "\"/* x */\" \"// y\"", "\"/* x */\" \"// y\""},
                  stream_case {"StarSlashAlone", "a */ b", "a * / b"}, stream_case {"CommentLeftOpen", "a /* b", "a"}),
  case_name);

// A byte above 0x7F outside a literal, a "#" that does not begin a directive, and a control byte
// each give error 27. "$" may appear anywhere in a name. Tab, vertical tab, form feed and carriage
// return all separate tokens.
INSTANTIATE_TEST_SUITE_P(Characters, TokenStream,
                         testing::Values(stream_case {"HighByteOutsideLiteral", "a \xC3\xA9", "a !E27"},
                                         stream_case {"Hash", "a # x", "a !E27"},
                                         stream_case {"ControlCharacter", "a \x01", "a !E27"},
                                         stream_case {"NamesWithDollar", "$a _b9 a$", "$a _b9 a$"},
                                         stream_case {"BlanksAreSeparators", "a\tb\vc\fd\re", "a b c d e"}),
                         case_name);

// Keywords render as "text#kind" with kinds from the default list. "name" is not on it and stays a
// plain name.
TEST(TokenKeywords, DefaultListGivesTheirCodes)
{
  EXPECT_EQ(tokens_of("__cdecl do if int else unsigned __signed name"),
            "__cdecl#128 do#146 if#147 int#154 else#161 unsigned#196 __signed#254 name");
}

// The own list replaces the default one, so "int" is read as a name. Codes follow list positions
// from 128: false at 1 is 129 and null at 2 is 130. The repeated "true" at position 3 overrides
// the first and gives 131.
TEST(TokenKeywords, OwnListAndRepeatedTextKeepsLaterCode)
{
  static const char *const words[] = {"true", "false", "null", "true"};
  reader_ptr reader = make_reader(0, words, 4);
  reader->set_text("true false null int", nullptr);
  EXPECT_EQ(read_all(reader.get()), "true#131 false#129 null#130 int");
}

// The error code is returned and also left in qerrno. The argument is the byte taken as signed:
// 0xE9 is 233, and 233 - 256 = -23.
TEST(TokenErrors, IllegalCharacterArgumentIsSignedByte)
{
  reader_ptr reader = make_reader();
  reader->set_text("\xE9", nullptr);
  lexer_token_t token;
  EXPECT_EQ(read_token(reader.get(), &token), 27);
  EXPECT_EQ(qerrno_get(), 27);
  EXPECT_EQ(int64_t(get_error_arg_number(0)), -23);
}

// For error 20 the argument is the offending character as an unsigned byte. In "0xg" that is the
// g; in "08" it is the 8.
TEST(TokenErrors, BadDigitArgumentIsTheCharacter)
{
  struct
  {
    const char *source;
    char digit;
  } const cases[] = {{"0xg", 'g'}, {"08", '8'}, {"12a", 'a'}, {"1f", 'f'}, {"0b7", '7'}};
  for ( const auto &c : cases )
  {
    reader_ptr reader = make_reader();
    reader->set_text(c.source, nullptr);
    lexer_token_t token;
    EXPECT_EQ(read_token(reader.get(), &token), 20) << c.source;
    EXPECT_EQ(get_error_arg_number(0), uint64_t(uint8_t(c.digit))) << c.source;
  }
}

// After an error, reading goes on past the bad token. "0xg" and "12a" are each skipped whole, with
// no leftover "g" or "a" token, and the control byte is skipped alone.
TEST(TokenErrors, ReadingContinuesAfterAnError)
{
  reader_ptr reader = make_reader();
  reader->set_text("a 0xg b 12a c \x01 d", nullptr);
  std::vector<std::string> seen;
  lexer_token_t token;
  for ( int i = 0; i < 20; ++i )
  {
    const int code = read_token(reader.get(), &token);
    if ( code == 0 && token.kind == TOKEN_END )
      break;
    seen.push_back(code != 0 ? "!" + std::to_string(code) : describe_token(token));
  }
  EXPECT_EQ(seen, (std::vector<std::string> {"a", "!20", "b", "!20", "c", "!27", "d"}));
}

// Once the input has ended, every later read returns 0 with TOKEN_END.
TEST(TokenReader, EndIsRepeated)
{
  reader_ptr reader = make_reader();
  reader->set_text("x", nullptr);
  lexer_token_t token;
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  for ( int i = 0; i < 3; ++i )
  {
    EXPECT_EQ(read_token(reader.get(), &token), 0);
    EXPECT_EQ(token.kind, TOKEN_END);
  }
}

// "0.5" must convert with no rounding at all, since it is compared exactly against xfloat_half.
TEST(TokenReader, FloatValueIsExact)
{
  reader_ptr reader = make_reader();
  reader->set_text("0.5", nullptr);
  lexer_token_t token;
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  ASSERT_EQ(token.kind, TOKEN_FLOAT);
  EXPECT_EQ(token.value.real, xfloat_half);
}

// The byte-order mark is skipped only where a file starts. The same bytes at the start of a later
// line give error 27. Each open_file replaces the reader's previous input, so one reader serves
// every case.
TEST(TokenReader, FileWithByteOrderMarkReadsAsWithout)
{
  scratch_dir_t dir;
  const std::string with = dir.write("bom.txt", "\xEF\xBB\xBF"
                                                "a = 1;\nb\n");
  const std::string without = dir.write("plain.txt", "a = 1;\nb\n");
  const std::string later = dir.write("later.txt", "a\n\xEF\xBB\xBF"
                                                   "b\n");
  reader_ptr reader = make_reader();
  ASSERT_EQ(reader->open_file(with.c_str()), 0);
  const std::string first = read_all(reader.get());
  ASSERT_EQ(reader->open_file(without.c_str()), 0);
  EXPECT_EQ(first, read_all(reader.get()));
  EXPECT_EQ(first, "a = i:1 ; b");
  ASSERT_EQ(reader->open_file(later.c_str()), 0);
  EXPECT_EQ(read_all(reader.get()), "a !E27");
  // Later lines short enough to end within two bytes of their length, as a first line does.
  const std::pair<const char *, const char *> short_later[] = {{"\n\xEF\xBB\xBF"
                                                                "b\n",
                                                                "!E27"},
                                                               {"a\n\xEF\xBB\xBF", "a !E27"}};
  // A mark at the start of an included file is skipped too, so the include reads exactly as the
  // marked file does on its own.
  const std::string includer = dir.write("includer.txt", "#include \"bom.txt\"\n");
  ASSERT_EQ(reader->open_file(includer.c_str()), 0);
  EXPECT_EQ(read_all(reader.get()), first);
  for ( const auto &[text, tokens] : short_later )
  {
    const std::string second = dir.write("second.txt", text);
    ASSERT_EQ(reader->open_file(second.c_str()), 0);
    EXPECT_EQ(read_all(reader.get()), tokens);
  }
}

// A backslash before CR LF still continues the line, so "1 + \" and " 2" join into the macro body
// "1 + 2", and the CR at a line end is dropped.
TEST(TokenReader, FileWithCrLfLineEndsReadsAsWithout)
{
  scratch_dir_t dir;
  const std::string crlf = dir.write("crlf.txt", "#define S 1 + \\\r\n 2\r\nS;\r\nx \"a\";\r\n");
  const std::string lf = dir.write("lf.txt", "#define S 1 + \\\n 2\nS;\nx \"a\";\n");
  reader_ptr reader = make_reader();
  ASSERT_EQ(reader->open_file(lf.c_str()), 0);
  const std::string expected = read_all(reader.get());
  EXPECT_EQ(expected, "i:1 + i:2 ; x \"a\" ;");
  ASSERT_EQ(reader->open_file(crlf.c_str()), 0);
  EXPECT_EQ(read_all(reader.get()), expected);
  // With a byte-order mark in front, the continued first line still joins.
  const std::string marked = dir.write("marked.txt", "\xEF\xBB\xBF#define S 1 + \\\r\n 2\r\nS;\r\nx \"a\";\r\n");
  ASSERT_EQ(reader->open_file(marked.c_str()), 0);
  EXPECT_EQ(read_all(reader.get()), expected);
  // Through an include too.
  const std::string includer = dir.write("includer.txt", "#include \"crlf.txt\"\r\n");
  ASSERT_EQ(reader->open_file(includer.c_str()), 0);
  EXPECT_EQ(read_all(reader.get()), expected);
}

// A null path fails with 1 and errno ENOENT. After failed opens the reader has no input, and
// reading gives TOKEN_END rather than an error.
TEST(TokenReader, OpenFailures)
{
  reader_ptr reader = make_reader();
  errno = 0;
  EXPECT_EQ(reader->open_file(nullptr), 1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(reader->open_file("/nonexistent/file.cfg"), 1);
  lexer_token_t token;
  EXPECT_EQ(read_token(reader.get(), &token), 0);
  EXPECT_EQ(token.kind, TOKEN_END);
}

// With no input, get_position returns null and line -1. Right after an open the line is 0, since
// nothing has been read yet. After reading "b", the line is 3 and the text is the whole line "b
// c". With 1 as the last argument, the call gives null here. end_input(false) drops the input, and
// the position reverts to null, -1 and "".
TEST(TokenReader, PositionFollowsLinesAndFiles)
{
  scratch_dir_t dir;
  const std::string path = dir.write("pos.cfg", "a\n\nb c\n");
  reader_ptr reader = make_reader();
  int32_t line = 0;
  const char *text = nullptr;
  EXPECT_EQ(reader->get_position(&line, &text, 0), nullptr);
  EXPECT_EQ(line, -1);
  ASSERT_EQ(reader->open_file(path.c_str()), 0);
  EXPECT_STREQ(reader->get_position(&line, nullptr, 0), path.c_str());
  EXPECT_EQ(line, 0);
  lexer_token_t token;
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  EXPECT_STREQ(token.text.c_str(), "b");
  reader->get_position(&line, &text, 0);
  EXPECT_EQ(line, 3);
  EXPECT_STREQ(text, "b c");
  EXPECT_EQ(reader->get_position(&line, &text, 1), nullptr);
  reader->end_input(false);
  EXPECT_EQ(reader->get_position(&line, &text, 0), nullptr);
  EXPECT_EQ(line, -1);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  EXPECT_EQ(token.kind, TOKEN_END);
}

// Text input has no file name. Its carriage return stays in the reported line text ("a\r") but
// still separates the tokens.
TEST(TokenReader, TextInputHasNoFileNameAndKeepsCarriageReturns)
{
  reader_ptr reader = make_reader();
  reader->set_text("a\r\nb", nullptr);
  lexer_token_t token;
  ASSERT_EQ(read_token(reader.get(), &token), 0);
  int32_t line = 0;
  const char *text = nullptr;
  EXPECT_EQ(reader->get_position(&line, &text, 0), nullptr);
  EXPECT_EQ(line, 1);
  EXPECT_STREQ(text, "a\r");
  EXPECT_EQ(read_all(reader.get()), "b");
}

// set_text replaces an open file rather than reading it after the file.
TEST(TokenReader, SetTextReplacesAnOpenFile)
{
  scratch_dir_t dir;
  const std::string path = dir.write("f.cfg", "from_file\n");
  reader_ptr reader = make_reader();
  ASSERT_EQ(reader->open_file(path.c_str()), 0);
  reader->set_text("from_text", nullptr);
  EXPECT_EQ(read_all(reader.get()), "from_text");
}

// Records "file:line:text", with "-" for text input that has no file. A line reading "stop"
// returns 1234, which read_token then reports as its error code.
int record_line(void *user, const char *file, int32_t line, const char *text)
{
  auto *lines = static_cast<std::vector<std::string> *>(user);
  lines->push_back(std::string(file == nullptr ? "-" : file) + ":" + std::to_string(line) + ":" + text);
  return std::string(text) == "stop" ? 1234 : 0;
}

TEST(TokenReader, LineHookSeesEveryLogicalLineAndCanStop)
{
  reader_ptr reader = make_reader();
  std::vector<std::string> lines;
  EXPECT_EQ(reader->set_user_data(&lines), nullptr);
  EXPECT_EQ(reader->user_data(), &lines);
  EXPECT_EQ(reader->set_line_hook(record_line), nullptr);
  reader->set_text("a \\\nb\n#define X\n\nc\nstop\nd", nullptr);
  EXPECT_EQ(read_all(reader.get()), "a b c !E1234");
  EXPECT_EQ(lines, (std::vector<std::string> {"-:1:a \\", "-:3:#define X", "-:4:", "-:5:c", "-:6:stop"}));
  EXPECT_EQ(reader->set_line_hook(nullptr), record_line);
}

// A result of -1 also stops reading and is reported as "!E-1". The next read_all resumes after the
// stop line and gives "b". In the loop, a stop while a macro's arguments are being collected
// across lines ends the use, and none of it is emitted.
TEST(TokenReader, LineHookResultMinusOneStopsReadingToo)
{
  reader_ptr reader = make_reader();
  reader->set_line_hook([](void *, const char *, int32_t, const char *text) {
    return strcmp(text, "stop") == 0 ? -1 : 0;
  });
  reader->set_text("a\nstop\nb", nullptr);
  qerrno_set(0);
  EXPECT_EQ(read_all(reader.get()), "a !E-1");
  EXPECT_EQ(read_all(reader.get()), "b");
  // Also while the arguments of a macro use are collected over the following lines.
  for ( const char *text :
        {"#define F(x) x\nF(\nstop\n1)", "#define CAT(a, b) a##b\n#define GH(x) x\nCAT(G, H)(\nstop\n1)"} )
  {
    reader->set_text(text, nullptr);
    qerrno_set(0);
    EXPECT_EQ(read_all(reader.get()), "!E-1") << text;
  }
}

// Integers render in hex ("0xFF"), and 64-bit ones add "i64". Characters keep their escapes,
// including '\0' and '\xFF'. A token that was never read renders as "<END>", and a TOKEN_TYPE
// renders its text behind "@type ".
TEST(TokenText, RendersEveryKind)
{
  struct
  {
    const char *source;
    const char *text;
  } const cases[] = {
    {"name", "name"},
    {"int", "int"},
    {"255", "0xFF"},
    {"5LL", "0x5i64"},
    {"\"a\\nb\"", "\"a\\nb\""},
    {"L\"w\"", "L\"w\""},
    {"'a'", "'a'"},
    {"'\\n'", "'\\n'"},
    {"'ab'", "'ab'"},
    {"'\\0'", "'\\0'"},
    {"'\\xFF'", "'\\xFF'"},
    {"1.5", "1.5"},
    {"...", "..."},
    {"<<=", "<<="},
    {"->", "->"},
    {"(", "("},
  };
  for ( const auto &c : cases )
  {
    reader_ptr reader = make_reader();
    reader->set_text(c.source, nullptr);
    lexer_token_t token;
    ASSERT_EQ(read_token(reader.get(), &token), 0) << c.source;
    qstring out;
    EXPECT_STREQ(token_to_text(token, &out), c.text) << c.source;
  }
  lexer_token_t end;
  qstring out;
  EXPECT_STREQ(token_to_text(end, &out), "<END>");
  lexer_token_t type;
  type.kind = TOKEN_TYPE;
  type.text = "int *";
  EXPECT_STREQ(token_to_text(type, &out), "@type int *");
}

// The copy keeps "abc" after the source's text changes, so its text does not follow the source.
// free_lexer_tokens leaves the vector empty.
TEST(TokenValues, CopyIsDeepAndVectorsFree)
{
  lexer_token_t source;
  source.text = "abc";
  source.kind = TOKEN_STRING;
  source.flag = 1;
  source.number = 7;
  lexer_token_t copy;
  lexer_token_copy(&copy, source);
  source.text = "changed";
  EXPECT_EQ(copy.text, "abc");
  EXPECT_EQ(copy.kind, TOKEN_STRING);
  EXPECT_EQ(copy.flag, 1);
  EXPECT_EQ(copy.number, 7u);
  qvector<lexer_token_t> tokens;
  tokens.push_back(copy);
  tokens.push_back(source);
  free_lexer_tokens(&tokens);
  EXPECT_TRUE(tokens.empty());
}

} // namespace

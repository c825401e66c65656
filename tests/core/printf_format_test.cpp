// The printf family: the "%a" and "%I64" rewrites, bounded output, measuring, scanf and streams.
#include "core/printf_format.h"

#include "core/error_state.h"
#include "core/qstring.h"
#include "tests/support/decimal_comma_locale.h"
#include "tests/support/interr_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

TEST(ExpandFormatTest, RewritesExtensionsOnly)
{
  struct case_t
  {
    const char *format;
    const char *expanded;
  };
  // "%a" becomes "%llX", and its width and precision are doubled: "%08a" gives "%016llX" and
  // "%.4a" gives "%.8llX". A width of 0 stays 0. "I64" becomes "ll", and "%%" and a trailing "%"
  // are copied unchanged.
  const case_t cases[] = {
    {"%a", "%llX"},
    {"%08a", "%016llX"},
    {"%-8a", "%-16llX"},
    {"%0a", "%0llX"},
    {"%.4a", "%.8llX"},
    {"%%a", "%%a"},
    {"%I64d", "%lld"},
    {"%0*I64X", "%0*llX"},
    {"%I64u/%s", "%llu/%s"},
    {"%5.2f %d", "%5.2f %d"},
    {"x%", "x%"},
    {"%a%a", "%llX%llX"},
    // A "%" conversion after flags or a width prints a percent sign: what follows it is plain text.
    {"%5%a", "%5%a"},
    {"%-%I64d", "%-%I64d"},
  };
  for ( const case_t &c : cases )
  {
    char scratch[64];
    EXPECT_STREQ(expand_format_extensions(c.format, scratch, sizeof(scratch)), c.expanded) << c.format;
  }
  const char *plain = "no conversions";
  char scratch[4];
  // With nothing to rewrite, the format pointer itself comes back and scratch is unused, which is
  // why a 4-byte scratch is enough here.
  EXPECT_EQ(expand_format_extensions(plain, scratch, sizeof(scratch)), plain) << "returned as it is";
}

TEST(ExpandFormatTest, ScratchOverflowIsInternalError)
{
  // With 6 bytes, copying "abcdef%d" overflows and gives internal error 518. The expansion of
  // "%08a" into "%016llX", 7 characters plus the terminator, gives 520.
  char scratch[6];
  EXPECT_EQ(interr_number([&] { expand_format_extensions("abcdef%d", scratch, sizeof(scratch)); }), 518);
  EXPECT_EQ(interr_number([&] { expand_format_extensions("%08a", scratch, sizeof(scratch)); }), 520);
}

TEST(BufPrintfTest, FormatsExtensions)
{
  struct case_t
  {
    const char *format;
    uint64_t value;
    const char *expected;
  };
  const case_t cases[] = {
    {"%08a", 0x1234, "0000000000001234"},
    {"%a", 255, "FF"},
    {"%a", UINT64_MAX, "FFFFFFFFFFFFFFFF"},
    {"%I64u", uint64_t(1) << 40, "1099511627776"},
    {"%I64d", uint64_t(-5), "-5"},
    {"%%a", 0, "%a"},
    {"%5%a done", 0, "%a done"},
  };
  for ( const case_t &c : cases )
  {
    char buffer[64];
    const int n = buf_printf(buffer, sizeof(buffer), c.format, c.value);
    EXPECT_STREQ(buffer, c.expected) << c.format;
    // The return value is the length of what was written.
    EXPECT_EQ(n, int(std::string(c.expected).size())) << c.format;
  }
}

TEST(BufPrintfTest, BoundedOutputAndMeasuring)
{
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // Output is cut to size - 1 characters plus the terminator. The return value counts what was
  // written (3), not the length the whole text needed.
  EXPECT_EQ(buf_printf(buffer, 4, "%s", "0123456789"), 3);
  EXPECT_STREQ(buffer, "012");

  char one[2] = {'x', 'x'};
  EXPECT_EQ(buf_printf(one, 1, "%s", "abc"), 0);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(one[1], 'x');

  char untouched[2] = {'x', 'x'};
  EXPECT_EQ(buf_printf(untouched, 0, "%s", "abc"), 0);
  EXPECT_EQ(untouched[0], 'x');

  // A null buffer with size 0 measures only: 10 characters for the string plus 3 for "ABC" gives
  // 13.
  EXPECT_EQ(buf_printf(nullptr, 0, "%s%a", "0123456789", uint64_t(0xABC)), 13) << "measures";
  EXPECT_EQ(buf_printf(nullptr, 5, "%s", "abc"), 0) << "no buffer but a size: no output";

  char exact[4];
  EXPECT_EQ(buf_printf(exact, 4, "abc"), 3) << "fits exactly";
  EXPECT_STREQ(exact, "abc");
}

TEST(BufPrintfTest, SizeAndFormatErrorsAreInternalErrors)
{
  char buffer[8];
  // A negative size gives internal error 1225, and a null format gives 539.
  EXPECT_EQ(interr_number([&] { buf_printf(buffer, -1, "x"); }), 1225);
  EXPECT_EQ(interr_number([&] { buf_printf(buffer, sizeof(buffer), nullptr); }), 539);
}

TEST(BufScanfTest, ReadsExpandedConversions)
{
  uint64_t hex = 0;
  long long number = 0;
  char word[16] = {};
  // scanf formats go through the same rewrite, so "%a" reads hexadecimal into a 64-bit value and
  // "%I64d" reads a long long.
  EXPECT_EQ(buf_scanf("1234ABCD9 -42 word", "%a %I64d %15s", &hex, &number, word), 3);
  EXPECT_EQ(hex, 0x1234ABCD9u);
  EXPECT_EQ(number, -42);
  EXPECT_STREQ(word, "word");
  // "zz" is not hexadecimal, so nothing is assigned and 0 is returned.
  EXPECT_EQ(buf_scanf("zz", "%a", &hex), 0);
}

// Declared here so the locale test can use it before the definition below.
int write_to(FILE *stream, const char *format, ...);

// Every number the program writes or reads through its formatter uses the point, whatever the user's LC_NUMERIC:
// the progress line, sizes and stored texts are read back by the program itself.
TEST(BufPrintfTest, NumbersKeepTheirPointUnderADecimalCommaLocale)
{
  // decimal_comma_locale_t switches to a locale that writes a decimal comma; failure() is empty
  // once the switch worked.
  const decimal_comma_locale_t comma;
  ASSERT_EQ(comma.failure(), "");
  char buffer[64];
  // 30 = 8 ("0.500000") + 5 ("99.50") + 7 ("1.5e-07") + 7 ("1234567") + 3 separators.
  EXPECT_EQ(buf_printf(buffer, sizeof(buffer), "%f|%.2f|%g|%I64u", 0.5, 99.5, 1.5e-7, uint64_t(1234567)), 30);
  EXPECT_STREQ(buffer, "0.500000|99.50|1.5e-07|1234567");
  qstring text;
  EXPECT_STREQ(format_to_string(&text, "(%.2f%%)", 42.5).c_str(), "(42.50%)");

  double fraction = 0;
  float single = 0;
  int used = 0;
  EXPECT_EQ(buf_scanf("1.25 2.5", "%lf %f%n", &fraction, &single, &used), 2);
  EXPECT_EQ(fraction, 1.25);
  EXPECT_EQ(single, 2.5f);
  // %n counts all 8 characters of "1.25 2.5".
  EXPECT_EQ(used, 8);

  FILE *stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(write_to(stream, "%.1f", 0.3), 3);
  std::rewind(stream);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "0.3");
  std::fclose(stream);
}

// file_vprintf takes a va_list, so this variadic wrapper builds one from its own arguments.
int write_to(FILE *stream, const char *format, ...)
{
  va_list va;
  va_start(va, format);
  const int n = file_vprintf(stream, format, va);
  va_end(va);
  return n;
}

TEST(FilePrintfTest, NullStreamFailsWithEbadf)
{
  qerrno_set(0);
  errno = 0;
  // A null stream returns -1, sets the error state to 1 and sets errno to EBADF.
  EXPECT_EQ(write_to(nullptr, "%d", 1), -1);
  EXPECT_EQ(qerrno_get(), 1);
  EXPECT_EQ(errno, EBADF);
}

TEST(FilePrintfTest, WritesExpandedFormat)
{
  FILE *stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  // "%04a" becomes "%08llX". The result is 13 = 2 brackets + 8 digits + "|" + "ok".
  EXPECT_EQ(write_to(stream, "[%04a|%s]", uint64_t(0xBEEF), "ok"), 13);
  std::rewind(stream);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "[0000BEEF|ok]");
  std::fclose(stream);
}

TEST(ConsolePrintfTest, WritesTheExpandedFormatToStandardOutput)
{
  testing::internal::CaptureStdout();
  const int n = console_printf("%s %a|%04a\n", "value", uint64_t(255), uint64_t(0x12));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "value FF|00000012\n");
  // 18 = 5 ("value") + 1 blank + 2 ("FF") + 1 ("|") + 8 (the width 4 doubled) + 1 newline.
  EXPECT_EQ(n, 18);
}

} // namespace

// The ASCII classes and case maps answer as the C locale does, whatever the user's LC_CTYPE.
#include "core/ascii.h"

#include "tests/support/ctype_locale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>
#include <vector>

namespace {

// Every answer of the functions for the bytes 0 to 255 and EOF, one text per byte.
std::vector<std::string> answers_for_every_byte()
{
  std::vector<std::string> all;
  for ( int c = -1; c < 256; ++c )
  {
    std::string row;
    for ( const bool b : {ascii_isupper(c), ascii_islower(c), ascii_isalpha(c), ascii_isdigit(c), ascii_isalnum(c),
                          ascii_isxdigit(c), ascii_isspace(c)} )
      row += b ? '1' : '0';
    row += ' ' + std::to_string(ascii_tolower(c)) + ' ' + std::to_string(ascii_toupper(c));
    all.push_back(row);
  }
  return all;
}

// What <cctype> answers for the same bytes under the current locale.
std::vector<std::string> cctype_answers_for_every_byte()
{
  std::vector<std::string> all;
  for ( int c = -1; c < 256; ++c )
  {
    std::string row;
    for ( const int b : {std::isupper(c), std::islower(c), std::isalpha(c), std::isdigit(c), std::isalnum(c),
                         std::isxdigit(c), std::isspace(c)} )
      row += b != 0 ? '1' : '0';
    row += ' ' + std::to_string(std::tolower(c)) + ' ' + std::to_string(std::toupper(c));
    all.push_back(row);
  }
  return all;
}

class ascii_under_locale_t : public testing::TestWithParam<const char *>
{
};

TEST(ascii, answers_as_the_c_locale_does)
{
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  const std::vector<std::string> expected = cctype_answers_for_every_byte();
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_EQ(answers_for_every_byte(), expected);
  // A negative char is a byte above 0x7F, never a letter.
  EXPECT_FALSE(ascii_isalpha(static_cast<char>(0xC4)));
  EXPECT_EQ(ascii_tolower(static_cast<char>(0xC4)), static_cast<char>(0xC4));
}

TEST_P(ascii_under_locale_t, answers_as_under_the_c_locale)
{
  const std::vector<std::string> in_c = answers_for_every_byte();
  const ctype_locale_t locale(GetParam());
  if ( locale.missing() )
    GTEST_SKIP() << locale.why();
  ASSERT_NE(cctype_answers_for_every_byte(), in_c) << "the locale's own classes differ from ASCII's";
  EXPECT_EQ(answers_for_every_byte(), in_c);
  EXPECT_TRUE(ascii_iequal("C:/Work/IDA", "c:/work/ida"));
  EXPECT_FALSE(ascii_iequal("\xC4rger", "\xE4rger"));
  EXPECT_FALSE(ascii_iequal("ab", "abc"));
}

INSTANTIATE_TEST_SUITE_P(ctype_locales, ascii_under_locale_t, testing::ValuesIn(ctype_test_locales));

} // namespace

// The user's character classes under a locale of the test's choosing, for tests of rules that must not follow
// LC_CTYPE.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Locales whose character classes differ from ASCII's: in Turkish 'I' and 'i' are no case pair (tolower('I') stays
// 'I'); in a Latin-1 locale bytes above 0x7F are letters (0xC4 and 0xE4 are one letter in two cases).
// scripts/install-deps makes both.
inline constexpr const char *turkish_ctype_locale = "tr_TR.UTF-8";
inline constexpr const char *latin1_ctype_locale = "de_DE.ISO-8859-1";
inline constexpr const char *ctype_test_locales[] = {turkish_ctype_locale, latin1_ctype_locale};

// Puts the process's LC_CTYPE under the named locale while it lives and the previous one back afterwards. A test
// asks missing() first and skips, saying why, when the system lacks the locale:
//   const ctype_locale_t locale(turkish_ctype_locale);
//   if ( locale.missing() ) GTEST_SKIP() << locale.why();
class ctype_locale_t
{
public:
  explicit ctype_locale_t(const char *name);
  ~ctype_locale_t();
  ctype_locale_t(const ctype_locale_t &) = delete;
  ctype_locale_t &operator=(const ctype_locale_t &) = delete;

  bool missing() const { return previous_.empty(); }
  // Why the locale is not in force (for the skip message).
  std::string why() const;

private:
  std::string name_;
  std::string previous_; // LC_CTYPE before; empty when it was not changed
};

// A test run once under each of ctype_test_locales (INSTANTIATE_TEST_SUITE_P with ValuesIn(ctype_test_locales)):
// LC_CTYPE is the parameter's while the test runs; a locale the system lacks skips the test, saying why.
class under_ctype_locale_t : public testing::TestWithParam<const char *>
{
protected:
  void SetUp() override
  {
    locale_.emplace(GetParam());
    if ( locale_->missing() )
      GTEST_SKIP() << locale_->why();
  }
  void TearDown() override { locale_.reset(); }

private:
  std::optional<ctype_locale_t> locale_;
};

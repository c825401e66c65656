// A locale whose decimal point is a comma, for tests of texts that must keep their point whatever the user's
// LC_NUMERIC says.
#pragma once

#include <string>

// Puts the process's LC_NUMERIC under a locale whose decimal point is a comma (and whose thousands separator is a
// point) while it lives, and puts the previous one back afterwards. The locale is compiled once per process from a
// one-category source and an ASCII character map into the test process's private home: the system need not have
// any locale or character map installed (a minimal Debian has neither; localedef comes with the C library).
class decimal_comma_locale_t
{
public:
  decimal_comma_locale_t();
  ~decimal_comma_locale_t();
  decimal_comma_locale_t(const decimal_comma_locale_t &) = delete;
  decimal_comma_locale_t &operator=(const decimal_comma_locale_t &) = delete;

  // Empty when the locale is in force (the C library writes 0.5 as "0,500000"), else what went wrong: a test
  // asserts it is empty, so that it never passes without the locale.
  const std::string &failure() const { return failure_; }

private:
  std::string previous_; // LC_NUMERIC before; empty when it was not changed
  std::string failure_;
};

// LC_CTYPE under a chosen locale for the lifetime of a scope.
#include "tests/support/ctype_locale.h"

#include <clocale>

ctype_locale_t::ctype_locale_t(const char *name) : name_(name)
{
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if ( std::setlocale(LC_CTYPE, name) != nullptr )
    previous_ = before;
}

ctype_locale_t::~ctype_locale_t()
{
  if ( !previous_.empty() )
    std::setlocale(LC_CTYPE, previous_.c_str());
}

std::string ctype_locale_t::why() const
{
  return "the locale " + name_ + " is not installed (scripts/install-deps makes it)";
}

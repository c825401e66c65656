// User input checks.
#include "repo/input_checks.h"

#include "core/ascii.h"

#include <string_view>

bool is_valid_email(const char *text)
{
  if ( text == nullptr )
    return false;
  const std::string_view address(text);
  const size_t at = address.find('@');
  // find takes the first '@', so a second one falls into the domain and the domain loop refuses
  // it. The local part may be 1 to 64 bytes.
  if ( at == std::string_view::npos || at == 0 || at > 64 )
    return false;
  if ( address[0] == '.' )
    return false;
  const std::string_view local_extra = "!#$%&'*+-/=?^_`{|}~.";
  for ( char c : address.substr(0, at) )
    if ( !ascii_isalnum(c) && local_extra.find(c) == std::string_view::npos )
      return false;
  const std::string_view domain = address.substr(at + 1);
  // For "a@-b.c" the domain begins with '-' and is refused.
  if ( domain.empty() || domain[0] == '-' || domain[0] == '.' )
    return false;
  for ( char c : domain )
    if ( !ascii_isalnum(c) && c != '-' && c != '.' )
      return false;
  // The limit of 255 bytes covers the whole address, both parts and the '@'.
  if ( address.size() > 255 )
    return false;
  return address.find("..") == std::string_view::npos;
}

bool is_valid_user_name(const char *text, size_t max_length)
{
  if ( text == nullptr )
    return false;
  const std::string_view name(text);
  // "_x-1" passes and "1x" fails: only the first byte may not be a digit or '-'.
  if ( name.empty() || !(ascii_isalpha(name[0]) || name[0] == '_') )
    return false;
  for ( char c : name.substr(1) )
    if ( !ascii_isalnum(c) && c != '_' && c != '-' )
      return false;
  // The length is checked last, so with max_length 0 every name is refused.
  return name.size() <= max_length;
}

bool has_wildcards(const char *text)
{
  return text != nullptr && std::string_view(text).find_first_of("*?") != std::string_view::npos;
}

bool is_empty_text(const char *text)
{
  return text == nullptr || *text == '\0';
}

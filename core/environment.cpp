// Environment variables, host name resolution, the computer's name and small text-scanning helpers.
#include "core/environment.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ascii.h"
#include "core/threads.h"
#include "core/unicode.h"

//--------------------------------------------------------------------------
bool read_env_var(const char *name, qstring *out)
{
  // Copy under the lock: the value's storage belongs to the environment.
  critical_section_guard_t guard(core_process_lock());
  const char *value = getenv(name);
  if ( value == nullptr )
    return false;
  // A null out only asks whether the variable is set, and nothing is copied.
  if ( out != nullptr )
    out->assign(value, strlen(value));
  return true;
}

//--------------------------------------------------------------------------
addrinfo *lookup_host(const char *host, int family, uint16_t port)
{
  // Eight bytes hold the largest port, 65535, as five digits plus the terminator.
  char service[8];
  if ( port != 0 )
    snprintf(service, sizeof(service), "%u", unsigned(port));
  addrinfo hints {};
  // AI_CANONNAME asks for the canonical name in the first result's ai_canonname.
  hints.ai_flags = AI_CANONNAME;
  hints.ai_family = family;
  addrinfo *list = nullptr;
  // Port 0 passes no service, which leaves the port in each result at 0. On success the caller
  // owns the list and frees it with freeaddrinfo.
  if ( getaddrinfo(host, port != 0 ? service : nullptr, &hints, &list) != 0 )
    return nullptr;
  return list;
}

//--------------------------------------------------------------------------
bool resolve_host_address(sockaddr_storage *out, const char *host, int family, uint16_t port)
{
  addrinfo *list = lookup_host(host, family, port);
  if ( list == nullptr )
    return false;
  memset(out, 0, sizeof(*out));
  // Only the first result is used. The copy is capped at the storage size, and the zeroing before
  // it leaves any unused tail at zero.
  memcpy(out, list->ai_addr, std::min<size_t>(list->ai_addrlen, sizeof(*out)));
  freeaddrinfo(list);
  return true;
}

//--------------------------------------------------------------------------
bool local_computer_name(qstring *out)
{
  // HOST_NAME_MAX leaves out the terminator, hence the extra byte.
  char name[HOST_NAME_MAX + 1];
  if ( gethostname(name, sizeof(name)) != 0 )
    return false;
  // gethostname need not terminate a truncated name, so the last byte is forced to NUL.
  name[sizeof(name) - 1] = '\0';
  if ( name[0] == '\0' )
    return false;
  // A name that is not valid UTF-8 counts as no name, and out is left untouched on every failure.
  for ( const char *p = name; *p != '\0'; )
    if ( utf8_next_char(&p) == bad_code_point )
      return false;
  out->assign(name, strlen(name));
  return true;
}

//--------------------------------------------------------------------------
const char *skip_blanks(const char *text)
{
  if ( text == nullptr )
    return nullptr;
  // An all-blank text yields a pointer to its terminator.
  while ( ascii_isspace(*text) )
    ++text;
  return text;
}

char *skip_blanks(char *text)
{
  return const_cast<char *>(skip_blanks(static_cast<const char *>(text)));
}

//--------------------------------------------------------------------------
char *trim_right(char *text)
{
  if ( text == nullptr )
    return nullptr;
  size_t n = strlen(text);
  // Example: "ab \t" starts with n at 4 and stops at 2, so the text becomes "ab" in place.
  while ( n > 0 && ascii_isspace(text[n - 1]) )
    --n;
  text[n] = '\0';
  return text;
}

//--------------------------------------------------------------------------
const char *find_text_nocase(const char *text, const char *pattern)
{
  if ( text == nullptr || pattern == nullptr )
    return nullptr;
  // An empty pattern matches at the start of text, as with strstr.
  if ( *pattern == '\0' )
    return text;
  const int first = ascii_toupper(*pattern);
  for ( const char *p = text; *p != '\0'; ++p )
  {
    if ( ascii_toupper(*p) != first )
      continue;
    size_t i = 1;
    // A text that ends first fails the comparison, because its NUL never equals a pattern
    // character. Example: "xFoo" with "fo" matches at index 1 and returns "Foo".
    while ( pattern[i] != '\0' && ascii_toupper(p[i]) == ascii_toupper(pattern[i]) )
      ++i;
    if ( pattern[i] == '\0' )
      return p;
  }
  return nullptr;
}

char *find_text_nocase(char *text, const char *pattern)
{
  return const_cast<char *>(find_text_nocase(static_cast<const char *>(text), pattern));
}

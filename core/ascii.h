// ASCII character classes and case maps that never follow the user's locale. Qt sets the user's LC_CTYPE at start,
// and under it <cctype> and strcasecmp change their answers (in Turkish 'I' is not the upper case of 'i'; in a
// Latin-1 locale 0xC4 is a letter whose lower case is 0xE4). Wherever a rule is ASCII (drive letters, keywords,
// field letters, hexadecimal digits, names compared without case) use these instead: bytes above 0x7F are never
// letters, digits or blanks, and only 'A' to 'Z' and 'a' to 'z' change case.
//
// The classes take any char, unsigned char or int (EOF included) as <cctype>'s do, without their undefined
// behaviour for a negative char.
#pragma once

#include <cstddef>
#include <string_view>

// 'A' to 'Z'.
constexpr bool ascii_isupper(int c)
{
  return c >= 'A' && c <= 'Z';
}

// 'a' to 'z'.
constexpr bool ascii_islower(int c)
{
  return c >= 'a' && c <= 'z';
}

// 'A' to 'Z' and 'a' to 'z'.
constexpr bool ascii_isalpha(int c)
{
  return ascii_isupper(c) || ascii_islower(c);
}

// '0' to '9'.
constexpr bool ascii_isdigit(int c)
{
  return c >= '0' && c <= '9';
}

// An ASCII letter or digit.
constexpr bool ascii_isalnum(int c)
{
  return ascii_isalpha(c) || ascii_isdigit(c);
}

// '0' to '9', 'a' to 'f' and 'A' to 'F'.
constexpr bool ascii_isxdigit(int c)
{
  return ascii_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The blanks of the C locale: ' ', '\t', '\n', '\v', '\f' and '\r'.
constexpr bool ascii_isspace(int c)
{
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// 'A' to 'Z' become 'a' to 'z'; any other value comes back unchanged.
constexpr int ascii_tolower(int c)
{
  return ascii_isupper(c) ? c - 'A' + 'a' : c;
}

// 'a' to 'z' become 'A' to 'Z'; any other value comes back unchanged.
constexpr int ascii_toupper(int c)
{
  return ascii_islower(c) ? c - 'a' + 'A' : c;
}

// Whether the texts are equal when ASCII case is ignored; bytes above 0x7F must be equal as they are.
constexpr bool ascii_iequal(std::string_view a, std::string_view b)
{
  if ( a.size() != b.size() )
    return false;
  for ( size_t i = 0; i < a.size(); ++i )
    if ( ascii_tolower(static_cast<unsigned char>(a[i])) != ascii_tolower(static_cast<unsigned char>(b[i])) )
      return false;
  return true;
}

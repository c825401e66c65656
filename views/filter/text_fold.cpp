// Locale-free case folding for filter matching.
#include "views/filter/text_fold.h"

#include <QChar>

#include <cstring>

// Each byte is folded to lower case before comparing, and the result is the difference of the
// folded bytes: 'B' against 'a' gives 'b' - 'a' = 1.
int ascii_case_compare(std::string_view a, std::string_view b)
{
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for ( size_t i = 0; i < n; ++i )
  {
    const int x = ascii_tolower(static_cast<unsigned char>(a[i]));
    const int y = ascii_tolower(static_cast<unsigned char>(b[i]));
    if ( x != y )
      return x - y;
  }
  // When every shared byte matches, the lengths decide, so "ab" against "ABC" gives -1.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool ascii_case_equal(const char *a, const char *b, size_t count)
{
  for ( size_t i = 0; i < count; ++i )
    if ( ascii_toupper(static_cast<unsigned char>(a[i])) != ascii_toupper(static_cast<unsigned char>(b[i])) )
      return false;
  return true;
}

size_t ascii_case_find(std::string_view hay, std::string_view needle)
{
  // needle[0] is read below, so an empty needle must not reach this point.
  if ( needle.size() > hay.size() )
    return std::string_view::npos;
  // Look for either case of the first byte with memchr, then compare the rest.
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  const int lo = ascii_tolower(first);
  const int up = ascii_toupper(first);
  const char *p = hay.data();
  // The last offset where the needle still fits: a 5-byte hay and a 2-byte needle give offset 3.
  const char *last = hay.data() + (hay.size() - needle.size());
  while ( p <= last )
  {
    const size_t span = size_t(last - p) + 1;
    const char *a = static_cast<const char *>(memchr(p, lo, span));
    // The upper-case search stops before the lower-case hit, so the earlier of the two wins; it is
    // skipped when the byte has no case.
    const char *b = lo == up ? nullptr : static_cast<const char *>(memchr(p, up, a != nullptr ? size_t(a - p) : span));
    const char *hit = b != nullptr ? b : a;
    if ( hit == nullptr )
      break;
    if ( ascii_case_equal(hit + 1, needle.data() + 1, needle.size() - 1) )
      return size_t(hit - hay.data());
    // Resuming one byte past a failed candidate keeps overlapping matches findable.
    p = hit + 1;
  }
  return std::string_view::npos;
}

uint32_t fold_upper(uint32_t cp)
{
  // ASCII code points use the byte fold and never consult Qt's tables.
  if ( cp < 0x80 )
    return uint32_t(ascii_toupper(int(cp)));
  const uint32_t up = QChar::toUpper(cp);
  return up < 0x80 ? cp : up;
}

// Unicode property lookup, strict UTF-8 decoding and the UTF-8/UTF-16 conversions.
#include "core/unicode.h"

#include <algorithm>
#include <cstring>

#include "core/internal_error.h"
#include "core/unicode_table_p.h"

namespace {

// A continuation byte has the form 10xxxxxx, so masking the top two bits must leave exactly 0x80;
// for example, 0xA9 & 0xC0 gives 0x80.
inline bool is_continuation(unsigned char b)
{
  return (b & 0xC0) == 0x80;
}

// Decodes the sequence at p, of which at most `avail` bytes may be read (a NUL byte ends a sequence early, so
// NUL-terminated text may pass SIZE_MAX). Returns its length and stores the code point, or returns 0 when the
// sequence is malformed.
inline size_t decode(const unsigned char *p, size_t avail, uint32_t *cp)
{
  const uint32_t b0 = p[0];
  if ( b0 < 0x80 )
  {
    *cp = b0;
    return 1;
  }
  if ( b0 < 0xC2 ) // a continuation byte, or a lead whose value would be below 0x80
    return 0;
  if ( b0 < 0xE0 )
  {
    // When avail is SIZE_MAX, a NUL in place of a continuation byte fails is_continuation, and the
    // short-circuit stops before any byte past it is read.
    if ( avail < 2 || !is_continuation(p[1]) )
      return 0;
    *cp = ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  if ( b0 < 0xF0 )
  {
    if ( avail < 3 || !is_continuation(p[1]) || !is_continuation(p[2]) )
      return 0;
    const uint32_t v = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    // A three-byte form of a value below 0x800 is overlong; for example, E0 80 80 decodes to 0 and
    // is refused.
    if ( v < 0x800 )
      return 0;
    *cp = v;
    return 3;
  }
  if ( b0 < 0xF5 ) // F5..F7 would always lie above 0x10FFFF
  {
    if ( avail < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3]) )
      return 0;
    const uint32_t v = ((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    // F0 8F BF BF decodes to 0xFFFF, which is overlong, and F4 90 80 80 decodes to 0x110000, which
    // is past the last code point; both return 0.
    if ( v < 0x10000 || v > 0x10FFFF )
      return 0;
    *cp = v;
    return 4;
  }
  return 0;
}

inline const unsigned char *ubytes(const char *p)
{
  return reinterpret_cast<const unsigned char *>(p);
}

// Eight bytes at p hold no byte of 0x80 or above.
inline bool ascii8(const unsigned char *p)
{
  uint64_t w;
  // memcpy reads the eight bytes whatever the alignment of p; the caller must have eight bytes
  // available.
  memcpy(&w, p, sizeof(w));
  // The mask picks the top bit of each byte, so any byte of 0x80 or above makes the word non-zero.
  return (w & 0x8080808080808080ULL) == 0;
}

} // namespace

//--------------------------------------------------------------------------
uint32_t unicode_properties(uint32_t cp)
{
  using namespace unicode_detail;
  // The first 128 property words are indexed directly by the ASCII code point.
  if ( cp < 128 )
    return property_words[cp];
  if ( cp > 0x10FFFF )
    return 0;
  // The last record whose range starts at or below cp; the first record starts at 0, so there is one.
  const property_range_t *r = std::upper_bound(property_ranges, property_ranges + property_range_count, cp,
                                               [](uint32_t c, const property_range_t &rec) { return c < rec.first; })
                              - 1;
  // A record with a non-zero flag shares one word across its whole range; otherwise each code
  // point has its own word, counted from the record's index. For example, first 0x370 with index
  // 500 gives word 505 for 0x375.
  const size_t idx = r->flag != 0 ? r->index : r->index + (cp - r->first);
  // An index past the word table is an internal error, not a read beyond it.
  if ( idx >= property_word_count )
    interr(1519);
  return property_words[idx];
}

//--------------------------------------------------------------------------
bool is_printable_char(uint32_t cp)
{
  const uint32_t props = unicode_properties(cp);
  const uint32_t cat = unicode_category(props);
  if ( cat == UCAT_UNASSIGNED || cat == UCAT_CC || cat == UCAT_CS )
    return false;
  const uint32_t block = unicode_block(props);
  if ( block == UBLOCK_SPECIALS || block == UBLOCK_TAGS )
    return false;
  // These single code points are refused whatever their category or block.
  switch ( cp )
  {
    case 0x061C:
    case 0x200E:
    case 0x200F:
    case 0x202A:
    case 0x202B:
    case 0x202C:
    case 0x202D:
    case 0x202E:
    case 0x2028:
    case 0x2029:
      return false;
    default:
      return true;
  }
}

//--------------------------------------------------------------------------
uint32_t utf8_next_char(const char **cursor)
{
  uint32_t cp = 0;
  const size_t n = decode(ubytes(*cursor), SIZE_MAX, &cp);
  if ( n == 0 )
    return bad_code_point;
  // At the terminator cp is 0 and the cursor stays put, so repeated calls keep returning 0.
  if ( cp != 0 )
    *cursor += n;
  return cp;
}

//--------------------------------------------------------------------------
bool utf8_prev_char(uint32_t *out, const char **cursor, const char *start)
{
  if ( out != nullptr )
    *out = bad_code_point;
  const char *end = *cursor;
  if ( end <= start )
    return false;
  // Back over at most three continuation bytes to the lead byte.
  const char *lead = end - 1;
  // end - lead < 4 caps the walk at three continuation bytes. A longer run leaves lead on a
  // continuation byte, which decode rejects.
  while ( lead > start && end - lead < 4 && is_continuation(static_cast<unsigned char>(*lead)) )
    --lead;
  uint32_t cp = 0;
  // The decoded length must equal the bytes stepped back over. For C3 A9 80 with the cursor after
  // 80, lead reaches C3, decode takes 2 bytes instead of 3, and the step fails.
  if ( decode(ubytes(lead), end - lead, &cp) != size_t(end - lead) )
    return false;
  *cursor = lead;
  if ( out != nullptr )
    *out = cp;
  return true;
}

//--------------------------------------------------------------------------
size_t utf8_count_chars(const char *text)
{
  const unsigned char *p = ubytes(text);
  size_t count = 0;
  while ( *p != 0 )
  {
    uint32_t cp = 0;
    const size_t n = decode(p, SIZE_MAX, &cp);
    // A malformed byte advances by one, so the loop always progresses and each bad byte counts
    // once.
    p += n == 0 ? 1 : n;
    ++count;
  }
  return count;
}

//--------------------------------------------------------------------------
size_t utf8_skip_chars(const char **cursor, size_t n)
{
  const unsigned char *p = ubytes(*cursor);
  for ( ; n > 0 && *p != 0; --n )
  {
    uint32_t cp = 0;
    const size_t len = decode(p, SIZE_MAX, &cp);
    p += len == 0 ? 1 : len;
  }
  *cursor = reinterpret_cast<const char *>(p);
  // The result is non-zero only when the terminator came before n code points were skipped.
  return n;
}

//--------------------------------------------------------------------------
bool copy_utf8_bounded(char *buf, const char *text, ptrdiff_t size)
{
  if ( size < 0 )
    interr(1225);
  if ( size == 0 )
    interr(1538);
  const size_t limit = size_t(size);
  // strnlen reads at most size bytes, and len < limit means the terminator fits as well.
  const size_t len = strnlen(text, limit);
  if ( len < limit )
  {
    memcpy(buf, text, len + 1);
    return true;
  }
  const size_t end = limit - 1; // where the terminator goes
  memcpy(buf, text, end);
  buf[end] = '\0';
  // Only a byte of 0x80 or above just before the cut can belong to a sequence that the cut split.
  if ( end > 0 && static_cast<unsigned char>(buf[end - 1]) >= 0x80 )
  {
    size_t lead = end - 1;
    // The walk back looks at no more than four bytes; for example, end = 10 gives floor 6, so lead
    // stops at 6 at the lowest.
    const size_t floor = end > 4 ? end - 4 : 0;
    while ( lead > floor && is_continuation(static_cast<unsigned char>(buf[lead])) )
      --lead;
    uint32_t cp = 0;
    // decode fails when the sequence needs bytes past the cut; for example, E2 82 at the end is a
    // three-byte lead with two bytes. Its lead is then overwritten by the terminator, dropping the
    // partial sequence.
    if ( decode(ubytes(buf + lead), end - lead, &cp) == 0 )
      buf[lead] = '\0';
  }
  return false;
}

//--------------------------------------------------------------------------
size_t wide_length(const char16_t *text)
{
  return std::char_traits<char16_t>::length(text);
}

//--------------------------------------------------------------------------
bool utf16_to_utf8(qstring *out, const char16_t *in, ptrdiff_t count)
{
  if ( out == nullptr || in == nullptr )
    return false;
  const size_t n = count < 0 ? wide_length(in) : size_t(count);
  out->reserve(n > 0 ? n : 16);
  out->clear();
  char buf[256];
  size_t used = 0;
  bool ok = true;
  for ( size_t i = 0; i < n; ++i )
  {
    // The buffer is flushed while at least four bytes remain, the most one step writes; used 253
    // triggers the flush, and used 252 can still take a four-byte form.
    if ( used > sizeof(buf) - 4 )
    {
      out->append(buf, used);
      used = 0;
    }
    const uint32_t u = in[i];
    if ( u < 0x80 )
    {
      buf[used++] = char(u);
    }
    else if ( u < 0x800 )
    {
      buf[used++] = char(0xC0 | (u >> 6));
      buf[used++] = char(0x80 | (u & 0x3F));
    }
    else if ( u < 0xD800 || u > 0xDFFF )
    {
      buf[used++] = char(0xE0 | (u >> 12));
      buf[used++] = char(0x80 | ((u >> 6) & 0x3F));
      buf[used++] = char(0x80 | (u & 0x3F));
    }
    else if ( u <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF )
    {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (in[++i] - 0xDC00);
      buf[used++] = char(0xF0 | (cp >> 18));
      buf[used++] = char(0x80 | ((cp >> 12) & 0x3F));
      buf[used++] = char(0x80 | ((cp >> 6) & 0x3F));
      buf[used++] = char(0x80 | (cp & 0x3F));
    }
    else
    {
      // The append after the loop still keeps the units converted before the bad one.
      ok = false;
      break;
    }
  }
  out->append(buf, used);
  return ok;
}

//--------------------------------------------------------------------------
bool utf8_to_utf16(wide_string_t *out, const char *in, ptrdiff_t count)
{
  if ( out == nullptr || in == nullptr )
    return false;
  const size_t n = count < 0 ? strlen(in) : size_t(count);
  // Never more units than bytes, plus the 0 unit; the surplus is cut off at the end.
  out->clear();
  out->resize(n + 1);
  char16_t *const base = out->data();
  char16_t *dst = base;
  const unsigned char *p = ubytes(in);
  const unsigned char *const end = p + n;
  bool ok = true;
  while ( p < end )
  {
    // When the next eight bytes are all ASCII, they widen unchanged in one pass.
    if ( end - p >= 8 && ascii8(p) )
    {
      for ( int k = 0; k < 8; ++k )
        dst[k] = p[k];
      dst += 8;
      p += 8;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = decode(p, end - p, &cp);
    if ( len == 0 )
    {
      ok = false;
      break;
    }
    p += len;
    if ( cp < 0x10000 )
    {
      *dst++ = char16_t(cp);
    }
    else
    {
      // A four-byte sequence gives two units, still no more than its bytes, so n + 1 units always
      // suffice. For example, 0x1F600 becomes 0xF600, giving D83D and DE00.
      cp -= 0x10000;
      *dst++ = char16_t(0xD800 + (cp >> 10));
      *dst++ = char16_t(0xDC00 + (cp & 0x3FF));
    }
  }
  *dst++ = 0;
  // This drops the unused surplus of the n + 1 units, keeping the 0 unit.
  out->truncate(size_t(dst - base));
  return ok;
}

//--------------------------------------------------------------------------
namespace {

// The escape of byte b (0x80-0xFF) is the private-use code point byte_escape_base + b: well-formed text, which
// regular expressions and name filters take, and which no ordinary name holds.
constexpr uint32_t byte_escape_base = 0x10FE00;

inline bool is_byte_escape(uint32_t cp)
{
  // Only bytes 0x80-0xFF are escaped, because a byte below 0x80 always decodes as itself; the
  // range is U+10FE80-U+10FEFF.
  return cp >= byte_escape_base + 0x80 && cp <= byte_escape_base + 0xFF;
}

} // namespace

//--------------------------------------------------------------------------
std::u16string bytes_to_utf16_escaped(std::string_view bytes)
{
  std::u16string units;
  units.reserve(bytes.size());
  // Escapes lie above 0xFFFF, so they are always pushed as surrogate pairs.
  const auto push = [&units](uint32_t cp) {
    if ( cp < 0x10000 )
    {
      units.push_back(char16_t(cp));
      return;
    }
    units.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
    units.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  };
  const unsigned char *p = ubytes(bytes.data());
  const unsigned char *const end = p + bytes.size();
  while ( p < end )
  {
    uint32_t cp = 0;
    const size_t len = decode(p, size_t(end - p), &cp);
    // A sequence that reads as an escape is escaped itself, byte by byte, so that every escape stands for one
    // byte.
    if ( len == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || is_byte_escape(cp) )
    {
      // A malformed sequence escapes only its first byte, and decoding restarts at the next byte.
      // An encoded surrogate or escape escapes all of its bytes; for example, ED A0 80 gives
      // U+10FEED, U+10FEA0, U+10FE80.
      const unsigned char *const stop = len == 0 ? p + 1 : p + len;
      while ( p < stop )
        push(byte_escape_base + *p++);
      continue;
    }
    p += len;
    push(cp);
  }
  return units;
}

//--------------------------------------------------------------------------
std::string utf16_escaped_to_bytes(std::u16string_view units)
{
  std::string bytes;
  bytes.reserve(units.size());
  for ( size_t i = 0; i < units.size(); ++i )
  {
    uint32_t cp = units[i];
    // Pairs are joined first, because an escape is supplementary and only arrives as a pair.
    if ( cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF )
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    if ( is_byte_escape(cp) )
    {
      // Subtracting the base gives back the byte; for example, U+10FEED gives 0xED.
      bytes += char(cp - byte_escape_base);
      continue;
    }
    if ( cp < 0x80 )
    {
      bytes += char(cp);
    }
    else if ( cp < 0x800 )
    {
      bytes += char(0xC0 | (cp >> 6));
      bytes += char(0x80 | (cp & 0x3F));
    }
    else if ( cp < 0x10000 )
    {
      bytes += char(0xE0 | (cp >> 12));
      bytes += char(0x80 | ((cp >> 6) & 0x3F));
      bytes += char(0x80 | (cp & 0x3F));
    }
    else
    {
      bytes += char(0xF0 | (cp >> 18));
      bytes += char(0x80 | ((cp >> 12) & 0x3F));
      bytes += char(0x80 | ((cp >> 6) & 0x3F));
      bytes += char(0x80 | (cp & 0x3F));
    }
  }
  return bytes;
}

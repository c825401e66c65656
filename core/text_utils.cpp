// Backslash escaping and unescaping, bounded copies and small text operations.
#include "core/text_utils.h"

#include <algorithm>
#include <cstring>

#include "core/ascii.h"
#include "core/file_ops.h"
#include "core/internal_error.h"
#include "core/unicode.h"
#include "platform/hex_digits.h"

namespace {

// The escape letter of a character of the table, or 0 when it has none.
inline char escape_letter(uint32_t c)
{
  // Each letter is mapped back by unescape_char: the control codes by its switch, and '"' and '\\'
  // by its default case, which returns the letter itself.
  switch ( c )
  {
    case 7:
      return 'a';
    case 8:
      return 'b';
    case 9:
      return 't';
    case 10:
      return 'n';
    case 11:
      return 'v';
    case 12:
      return 'f';
    case 13:
      return 'r';
    case '"':
      return '"';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

// Length of the valid UTF-8 sequence at p within `avail` bytes, with its code point; 0 when there is none.
size_t sequence_at(const char *p, size_t avail, uint32_t *cp)
{
  // utf8_next_char reads only up to the first byte that cannot continue a sequence; copy a sequence cut by
  // `avail` into a terminated scratch so that it never looks past the counted input.
  char scratch[5] = {};
  const char *src = p;
  // With 4 or more bytes left, no sequence can run past the counted input. With fewer, the zeroed
  // scratch supplies a terminator just past the copied bytes.
  if ( avail < 4 )
  {
    memcpy(scratch, p, avail);
    src = scratch;
  }
  const char *q = src;
  *cp = utf8_next_char(&q);
  if ( *cp == bad_code_point )
    return 0;
  return q == src ? 1 : size_t(q - src); // a NUL byte inside counted text is a code point of one byte
}

} // namespace

//--------------------------------------------------------------------------
void append_escaped(qstring *out, const char *text, ptrdiff_t len, ptrdiff_t limit)
{
  // A negative len means text is NUL-terminated.
  const size_t n = len < 0 ? strlen(text) : size_t(len);
  out->reserve(out->stored_length() + std::max<size_t>(n, limit > 0 ? size_t(limit) : 0) + 16);
  size_t out_len = out->size();
  const char *p = text;
  const char *const end = text + n;
  while ( p < end )
  {
    char piece[16]; // a whole escape, or the bytes of one printable character
    size_t piece_len = 0;
    uint32_t cp = 0;
    size_t seq = sequence_at(p, end - p, &cp);
    const char letter = seq != 0 ? escape_letter(cp) : 0;
    if ( letter != 0 )
    {
      piece[piece_len++] = '\\';
      piece[piece_len++] = letter;
    }
    else if ( seq != 0 && is_printable_char(cp) )
    {
      memcpy(piece, p, seq);
      piece_len = seq;
    }
    else
    {
      // A byte that begins no valid sequence still moves the scan on by one byte. For example,
      // 0xFF becomes the four characters \xFF. A valid but unprintable character is written as one
      // \x escape per byte.
      if ( seq == 0 )
        seq = 1;
      for ( size_t i = 0; i < seq; ++i )
      {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        piece[piece_len++] = '\\';
        piece[piece_len++] = 'x';
        piece[piece_len++] = upper_hex_digits[b >> 4];
        piece[piece_len++] = upper_hex_digits[b & 15];
      }
    }
    // Pieces are all or nothing, so an escape is never split. Output stops while its total length,
    // including what *out held before, is still below limit, which leaves room for a terminator.
    // For example, with limit 5, an empty out and text "\n\n\n", the pieces give lengths 2 and 4,
    // and the third piece would reach 6, so it stops at 4.
    if ( limit > 0 && out_len + piece_len >= size_t(limit) )
      break;
    out->append(piece, piece_len);
    out_len += piece_len;
    p += seq;
  }
}

//--------------------------------------------------------------------------
void escape_text(qstring *out, const char *text, ptrdiff_t len)
{
  out->clear();
  append_escaped(out, text, len, -1);
}

//--------------------------------------------------------------------------
void escape_to_buffer(char *buf, const char *text, ptrdiff_t size)
{
  // A negative size is internal error 1225. A zero size writes nothing, not even a terminator.
  if ( size < 0 )
    interr(1225);
  if ( size == 0 )
    return;
  qstring tmp;
  // With limit = size, the escaped text is shorter than size, so copy_bounded keeps all of it plus
  // the NUL.
  append_escaped(&tmp, text, -1, size);
  copy_bounded(buf, tmp.c_str(), size);
}

//--------------------------------------------------------------------------
uint32_t unescape_char(const char **cursor)
{
  const char *p = *cursor;
  const uint32_t c = utf8_next_char(&p);
  // An invalid byte is skipped alone and yields 0.
  if ( c == bad_code_point )
  {
    ++*cursor;
    return 0;
  }
  *cursor = p;
  // The cursor has already passed this character, so it is consumed and the backslash stands for
  // itself.
  if ( c > 255 )
    return '\\';
  // Up to three octal digits are read, the first included. For example, "101" gives 1*64 + 0*8 + 1
  // = 65.
  if ( c >= '0' && c <= '7' )
  {
    uint32_t v = c - '0';
    for ( int i = 0; i < 2 && **cursor >= '0' && **cursor <= '7'; ++i )
      v = v * 8 + (*(*cursor)++ - '0');
    return v;
  }
  switch ( c )
  {
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    // One or two hex digits follow 'x'. For example, "x4g" gives 4 and leaves the cursor on 'g'.
    // With no digit, the result is 'x' itself.
    case 'x':
    {
      int d = hex_digit_value(static_cast<unsigned char>(**cursor));
      if ( d < 0 )
        return 'x';
      uint32_t v = uint32_t(d);
      ++*cursor;
      d = hex_digit_value(static_cast<unsigned char>(**cursor));
      if ( d >= 0 )
      {
        v = v * 16 + uint32_t(d);
        ++*cursor;
      }
      return v;
    }
    default:
      return c;
  }
}

//--------------------------------------------------------------------------
char *copy_bounded_end(char *dst, const char *src, ptrdiff_t size)
{
  if ( size < 0 )
    interr(1225);
  if ( size == 0 )
    interr(520);
  // At most size - 1 bytes are copied and the result is always terminated. memmove lets dst and
  // src overlap. The returned pointer is the new terminator, ready for chaining.
  const size_t n = strnlen(src, size_t(size) - 1);
  memmove(dst, src, n);
  dst[n] = '\0';
  return dst + n;
}

//--------------------------------------------------------------------------
char *copy_bounded(char *dst, const char *src, ptrdiff_t size)
{
  copy_bounded_end(dst, src, size);
  return dst;
}

//--------------------------------------------------------------------------
char *append_bounded(char *dst, const char *src, ptrdiff_t size)
{
  if ( size < 0 )
    interr(1225);
  // used counts the text already in dst. If dst holds no terminator within size bytes, the
  // remaining size is 0, which is internal error 520.
  const size_t used = strnlen(dst, size_t(size));
  copy_bounded_end(dst + used, src, size - ptrdiff_t(used));
  return dst;
}

//--------------------------------------------------------------------------
char *substitute_char(char *text, char from, char to)
{
  if ( text != nullptr && from != to )
    std::replace(text, text + strlen(text), from, to);
  return text;
}

//--------------------------------------------------------------------------
const char *path_extension(const char *path)
{
  if ( path == nullptr )
    return nullptr;
  // Only the last dot in what path_file_name returns counts. The result points just past it, into
  // the caller's string: "a.tar.gz" gives "gz". With no dot, the result is null.
  const char *dot = strrchr(path_file_name(path), '.');
  return dot != nullptr ? dot + 1 : nullptr;
}

char *path_extension(char *path)
{
  return const_cast<char *>(path_extension(static_cast<const char *>(path)));
}

//--------------------------------------------------------------------------
char *next_field(char *text, const char *delimiters, char **saved)
{
  // A null text resumes from *saved, in the manner of strtok_r.
  char *p = text != nullptr ? text : *saved;
  if ( p == nullptr )
    return nullptr;
  // Runs of delimiters produce no empty fields: with ",", "a,,b" yields "a", then "b", then null.
  p += strspn(p, delimiters);
  if ( *p == '\0' )
  {
    *saved = p;
    return nullptr;
  }
  char *field = p;
  p += strcspn(p, delimiters);
  // The delimiter is overwritten with NUL and the scan resumes after it. At the end, *saved rests
  // on the terminator, so the next call returns null.
  if ( *p != '\0' )
    *p++ = '\0';
  *saved = p;
  return field;
}

//--------------------------------------------------------------------------
char *upper_case_in_place(char *text)
{
  if ( text != nullptr )
    for ( char *p = text; *p != '\0'; ++p )
      *p = char(ascii_toupper(*p));
  return text;
}

//--------------------------------------------------------------------------
uint64_t parse_radix_number(const char *text, int radix, const char **end)
{
  uint64_t value = 0;
  const char *p = text;
  for ( ;; ++p )
  {
    const unsigned char c = static_cast<unsigned char>(*p);
    int d;
    // Letters of either case count as digits 10 to 35.
    if ( c >= '0' && c <= '9' )
      d = c - '0';
    else if ( c >= 'a' && c <= 'z' )
      d = c - 'a' + 10;
    else if ( c >= 'A' && c <= 'Z' )
      d = c - 'A' + 10;
    else
      break;
    // Parsing stops at the first character that is no digit of the radix: "1fz" in radix 16 gives
    // 1*16 + 15 = 31, with *end on 'z'. With no digits, the result is 0 and *end equals text.
    if ( d >= radix )
      break;
    // There is no sign and no overflow test; unsigned arithmetic wraps modulo 2^64.
    value = value * uint64_t(radix) + uint64_t(d);
  }
  if ( end != nullptr )
    *end = p;
  return value;
}

//--------------------------------------------------------------------------
void reverse_bytes(void *buf, size_t count)
{
  auto *p = static_cast<unsigned char *>(buf);
  std::reverse(p, p + count);
}

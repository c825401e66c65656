// qstring storage and operations; every growth goes through vector_grow.
#include "core/qstring.h"

#include "core/printf_format.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// base + extra bytes; a sum that wraps around 64 bits is a size no buffer can have.
uint64_t bytes_needed(uint64_t base, uint64_t extra)
{
  uint64_t total = 0;
  // A sum that wraps past 64 bits (base 2^64-1 plus extra 1 gives 0) would otherwise ask for a
  // tiny buffer, so it is reported as an allocation failure instead.
  if ( __builtin_add_overflow(base, extra, &total) )
    throw std::bad_alloc();
  return total;
}

} // namespace

qstring::qstring(const char *text)
{
  // A null or empty text allocates nothing: the string stays empty without a buffer.
  if ( text != nullptr && *text != '\0' )
    assign(text, std::strlen(text));
}

qstring::qstring(const char *bytes, size_t count)
{
  // This form always allocates, even for zero bytes: qstring("", 0) gets a buffer and a stored
  // length of 1, which still counts as empty.
  grow_to(bytes_needed(count, 1));
  assign(bytes, count);
}

qstring::qstring(std::string_view text) : qstring(text.data(), text.size()) {}

qstring::qstring(const qstring &other)
{
  if ( other.hdr_.count == 0 )
    return;
  // The stored length includes the terminator, so copying that many bytes copies it too.
  grow_to(other.hdr_.count);
  std::memcpy(hdr_.data, other.hdr_.data, size_t(other.hdr_.count));
  hdr_.count = other.hdr_.count;
}

qstring::qstring(qstring &&other) noexcept : hdr_(std::exchange(other.hdr_, vector_header_t {})) {}

qstring &qstring::operator=(const qstring &other)
{
  if ( this == &other )
    return *this;
  // A stored length of 0 or 1 means no text; the buffer is kept and only the length is cleared.
  if ( other.hdr_.count < 2 )
    hdr_.count = 0;
  else
    assign(other.data(), size_t(other.hdr_.count - 1));
  return *this;
}

qstring &qstring::operator=(qstring &&other) noexcept
{
  if ( this != &other )
  {
    // The old buffer is freed before the other's is taken, so nothing leaks; other is left empty
    // without a buffer.
    std::free(hdr_.data);
    hdr_ = std::exchange(other.hdr_, vector_header_t {});
  }
  return *this;
}

qstring &qstring::operator=(const char *text)
{
  if ( text == nullptr || *text == '\0' )
    hdr_.count = 0;
  else
    assign(text, std::strlen(text));
  return *this;
}

qstring::~qstring()
{
  std::free(hdr_.data);
}

void qstring::grow_to(uint64_t bytes)
{
  if ( bytes > hdr_.capacity )
    hdr_.data = vector_grow(&hdr_, hdr_.data, bytes, 1);
}

void qstring::reserve(size_t bytes)
{
  grow_to(bytes);
}

qstring &qstring::assign(const char *bytes, size_t count)
{
  // The source may lie inside our own buffer: remember its offset across a reallocation.
  const char *old = data();
  // The range is checked against the whole capacity, not just the text, because vector_grow may
  // move the buffer and leave bytes dangling. For example, with "hello", assign(data() + 1, 3)
  // keeps offset 1 and gives "ell" with a stored length of 4.
  const bool inside = old != nullptr && bytes >= old && bytes < old + hdr_.capacity;
  const size_t offset = inside ? size_t(bytes - old) : 0;
  grow_to(bytes_needed(count, 1));
  if ( inside )
    bytes = data() + offset;
  if ( count != 0 )
    std::memmove(data(), bytes, count);
  data()[count] = '\0';
  hdr_.count = count + 1;
  return *this;
}

qstring &qstring::append(const char *bytes, size_t count)
{
  // Writing starts at base - 1, over the old terminator. For example, appending "cd" to "ab"
  // (stored length 3) needs 5 bytes, puts the bytes at index 2, the NUL at index 4, and sets the
  // stored length to 5.
  const uint64_t base = hdr_.count != 0 ? hdr_.count : 1;
  const char *old = data();
  const bool inside = old != nullptr && bytes >= old && bytes < old + hdr_.capacity;
  const size_t offset = inside ? size_t(bytes - old) : 0;
  grow_to(bytes_needed(base, count));
  if ( inside )
    bytes = data() + offset;
  if ( count != 0 )
    std::memmove(data() + base - 1, bytes, count);
  data()[base - 1 + count] = '\0';
  hdr_.count = base + count;
  return *this;
}

qstring &qstring::append(const qstring &text)
{
  // Appending an empty string allocates nothing.
  if ( text.hdr_.count > 1 )
    append(text.data(), size_t(text.hdr_.count - 1));
  return *this;
}

qstring &qstring::push_back(char c)
{
  // base is the text length; two more bytes hold the character and the terminator. For example,
  // "ab" gets c at index 2, NUL at index 3, and a stored length of 4.
  const uint64_t base = hdr_.count != 0 ? hdr_.count - 1 : 0;
  grow_to(base + 2);
  data()[base] = c;
  data()[base + 1] = '\0';
  hdr_.count = base + 2;
  return *this;
}

void qstring::set_length(size_t n)
{
  data()[n] = '\0';
  hdr_.count = n + 1;
}

void qstring::release()
{
  std::free(hdr_.data);
  hdr_ = vector_header_t {};
}

char *qstring::detach()
{
  return static_cast<char *>(std::exchange(hdr_, vector_header_t {}).data);
}

void qstring_init_empty(qstring *s)
{
  // The string's storage is raw here (it was never constructed): build it in place.
  new (s) qstring();
}

void qstring_free(qstring *s)
{
  s->release();
}

void qstring_clear_free(qstring *s)
{
  s->release();
}

void qstring_move_assign(qstring *dst, qstring *src)
{
  *dst = std::move(*src);
}

void qstring_copy_assign(qstring *dst, const qstring &src)
{
  *dst = src;
}

void qstring_assign(qstring *s, const char *bytes, size_t count)
{
  s->assign(bytes, count);
}

void qstring_assign_cstr(qstring *s, const char *text)
{
  *s = text;
}

const char *qstring_assign_cstr_text(qstring *s, const char *text)
{
  *s = text;
  return s->c_str();
}

bool qstring_set_from_buf(qstring *s, const char *bytes, int count)
{
  *s = qstring(bytes, count > 0 ? size_t(count) : 0);
  return true;
}

const char *qstring_c_str(const qstring &s)
{
  return s.c_str();
}

void qstring_append(qstring *s, const qstring &tail)
{
  s->append(tail);
}

void qstring_append_buf(qstring *s, const char *bytes, size_t count)
{
  s->append(bytes, count);
}

void qstring_append_char(qstring *s, char c)
{
  s->push_back(c);
}

void qstring_resize(qstring *s, size_t n)
{
  if ( n == 0 )
  {
    s->release();
    return;
  }
  const size_t old_text = s->size();
  s->grow_to(bytes_needed(n, 1));
  // Only bytes past the old text are zeroed; a shrink just moves the terminator. For example, "ab"
  // resized to 4 zeroes indexes 2 and 3 and puts the NUL at index 4.
  if ( n > old_text )
    std::memset(s->data() + old_text, 0, n - old_text);
  s->data()[n] = '\0';
  s->hdr_.count = n + 1;
}

void qstring_remove_last_chars(qstring *s, size_t n)
{
  // The first test keeps the subtraction from wrapping. For example, "abc" (stored length 4) with
  // n = 2 becomes "a"; with n = 3 the remainder is 1, no text, so the buffer is released.
  if ( s->hdr_.count > n && s->hdr_.count - n > 1 )
  {
    s->hdr_.count -= n;
    s->data()[s->hdr_.count - 1] = '\0';
  }
  else
  {
    s->release();
  }
}

char qstring_last_char(const qstring &s)
{
  return s.empty() ? '\0' : s.c_str()[s.size() - 1];
}

bool qstring_less(const qstring &a, const qstring &b)
{
  return a < b;
}

qstring &vformat_to_string(qstring *s, const char *format, va_list va)
{
  // Releasing first is why an output of no characters leaves s without a buffer.
  s->release();
  return vappend_format_to_string(s, format, va);
}

qstring &format_to_string(qstring *s, const char *format, ...)
{
  va_list va;
  va_start(va, format);
  vformat_to_string(s, format, va);
  va_end(va);
  return *s;
}

qstring &vappend_format_to_string(qstring *s, const char *format, va_list va)
{
  // The first pass only measures (null buffer, size 0). It uses a copy because the second pass
  // needs the arguments from the start again.
  va_list measure;
  va_copy(measure, va);
  const int count = buf_vprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A count of zero or less leaves s unchanged.
  if ( count <= 0 )
    return *s;
  const size_t base = s->size();
  s->reserve(base + size_t(count) + 1);
  buf_vprintf(s->data() + base, count + 1, format, va);
  s->set_length(base + size_t(count));
  return *s;
}

qstring &append_format_to_string(qstring *s, const char *format, ...)
{
  va_list va;
  va_start(va, format);
  vappend_format_to_string(s, format, va);
  va_end(va);
  return *s;
}

bool qstring_replace_all(qstring *s, const char *pattern, const char *replacement)
{
  if ( pattern == nullptr || *pattern == '\0' )
    return false;
  const std::string_view text = s->view();
  const std::string_view needle(pattern);
  size_t hit = text.find(needle);
  if ( hit == std::string_view::npos )
    return false;
  const std::string_view with = replacement != nullptr ? std::string_view(replacement) : std::string_view();
  // The result is built apart from s, so the view into s stays valid and replaced text is never
  // searched. For example, "aaa" with pattern "aa" and replacement "b" gives "ba".
  qstring result;
  size_t from = 0;
  while ( hit != std::string_view::npos )
  {
    result.append(text.substr(from, hit - from));
    result.append(with);
    from = hit + needle.size();
    hit = text.find(needle, from);
  }
  result.append(text.substr(from));
  *s = std::move(result);
  return true;
}

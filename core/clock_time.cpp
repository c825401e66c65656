// Clocks, packed-time arithmetic and time texts over the C library's time functions.
#include "core/clock_time.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

// Reads the monotonic and wall clocks and works on packed times: whole seconds in the high 32 bits
// and microseconds in the low 32 bits, as pack_time builds them and as the functions here take
// them apart. Arithmetic flattens a packed time to microseconds and splits it again, so the
// microsecond part carries into the seconds: 5 s 999500 us plus 1 ms is flat 6000500, giving 6 s
// 500 us. The text functions turn the seconds into broken-down time with the reentrant C calls and
// refuse negative seconds.
packed_time_t packed_time_add_ms(packed_time_t t, uint32_t ms)
{
  const uint64_t flat = packed_time_flat_us(t) + uint64_t(ms) * 1000;
  return (flat / 1000000) << 32 | (flat % 1000000);
}

// Nanoseconds from the monotonic clock's unspecified start, so only differences between two
// readings mean anything.
uint64_t nanosecond_clock()
{
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

packed_time_t current_packed_time()
{
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return pack_time(now.tv_sec, uint32_t(now.tv_nsec / 1000));
}

// A deadline already reached gives 0, and one too far away gives INT_MAX; partial milliseconds are
// dropped, so 1999 us left gives 1.
int remaining_ms(packed_time_t deadline)
{
  const uint64_t now = packed_time_flat_us(current_packed_time());
  const uint64_t end = packed_time_flat_us(deadline);
  if ( end <= now )
    return 0;
  const uint64_t ms = (end - now) / 1000;
  return ms > uint64_t(INT_MAX) ? INT_MAX : int(ms);
}

// Negative seconds are refused before any conversion, and so are seconds the C library cannot
// convert.
bool utc_time_parts(struct tm *parts, int64_t seconds)
{
  const time_t t = seconds;
  return seconds >= 0 && gmtime_r(&t, parts) != nullptr;
}

bool local_time_parts(struct tm *parts, int64_t seconds)
{
  const time_t t = seconds;
  return seconds >= 0 && localtime_r(&t, parts) != nullptr;
}

size_t format_local_time(char *buffer, size_t size, const char *format, int64_t seconds)
{
  struct tm parts = {};
  if ( !local_time_parts(&parts, seconds) )
    return 0;
  return std::strftime(buffer, size, format, &parts);
}

// Only the seconds are formatted; the microsecond part is ignored.
size_t format_packed_time(char *buffer, size_t size, const char *format, packed_time_t packed)
{
  return format_local_time(buffer, size, format, int64_t(packed >> 32));
}

bool timestamp_text(char *buffer, size_t size, int64_t seconds)
{
  // The C library's date line, with fixed English names whatever the locale.
  static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // 24 characters of date, the newline and the terminating NUL.
  constexpr size_t LINE_BYTES = 26;
  struct tm parts = {};
  char line[64];
  if ( size >= LINE_BYTES && local_time_parts(&parts, seconds) )
  {
    const int n = std::snprintf(line, sizeof(line), "%s %s %02d %02d:%02d:%02d %d\n", days[parts.tm_wday],
                                months[parts.tm_mon], parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                                parts.tm_year + 1900);
    // Any other length, such as a year of five digits, is not accepted and falls through to the
    // error text.
    if ( n == int(LINE_BYTES - 1) )
    {
      std::memcpy(buffer, line, LINE_BYTES);
      return true;
    }
  }
  if ( size > 0 )
  {
    static const char wrong[] = "[wrong timestamp]\n";
    // The error text is cut to fit, so a small buffer still gets a terminated prefix.
    const size_t n = std::min(size - 1, sizeof(wrong) - 1);
    std::memcpy(buffer, wrong, n);
    buffer[n] = '\0';
  }
  return false;
}

bool format_timestamp(char *buffer, size_t size, packed_time_t time, int flags)
{
  const int64_t seconds = int64_t(time >> 32);
  struct tm parts;
  // A time that cannot be broken down gives false with the buffer untouched.
  if ( !((flags & TIMESTAMP_UTC) != 0 ? utc_time_parts(&parts, seconds) : local_time_parts(&parts, seconds)) )
    return false;
  int n = std::snprintf(buffer, size, "%04u-%02u-%02u%s%02u:%02u:%02u", unsigned(parts.tm_year + 1900),
                        unsigned(parts.tm_mon + 1), unsigned(parts.tm_mday),
                        (flags & TIMESTAMP_T_SEPARATOR) != 0 ? "T" : " ", unsigned(parts.tm_hour),
                        unsigned(parts.tm_min), unsigned(parts.tm_sec));
  if ( n < 0 || size_t(n) >= size )
    return false;
  if ( (flags & TIMESTAMP_MILLISECONDS) != 0 )
  {
    // Milliseconds from the low 32 bits (microseconds): 999999 us gives 999.
    const unsigned ms = unsigned((time & 0xFFFFFFFF) / 1000);
    const int added = std::snprintf(buffer + n, size - size_t(n), ".%03u", ms);
    if ( added < 0 || size_t(n + added) >= size )
      return false;
    n += added;
  }
  constexpr int zoned = TIMESTAMP_UTC | TIMESTAMP_T_SEPARATOR;
  // The "Z" is added only with both UTC and the T separator; with no room left it is silently left
  // off and the result is still true.
  if ( (flags & zoned) == zoned && size - size_t(n) >= 2 )
  {
    buffer[n] = 'Z';
    buffer[n + 1] = '\0';
  }
  return true;
}

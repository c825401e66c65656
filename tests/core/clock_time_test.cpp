// Clocks, packed times, calendar texts and random bytes.
#include "core/clock_time.h"

#include "core/random_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Fixture for the tests whose expected calendar texts depend on the local zone; tests declared
// with plain TEST do not force TZ and must not rely on it.
class ClockTimeTest : public testing::Test
{
protected:
  // Calendar texts below are checked in UTC; each test process has its own environment.
  void SetUp() override
  {
    // Overwrite flag 1 replaces any TZ inherited from the environment, and tzset makes the C
    // library reread it, so local-time formatting gives the UTC strings expected below.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

constexpr int32_t JAN_5_2023_090307 = 1672909387; // Thu Jan  5 09:03:07 2023 UTC

TEST_F(ClockTimeTest, TimestampHasTwoDigitDays)
{
  char line[32];
  // Day 5 must come out as "05", not the space-padded "Jan  5" of the classic C date line.
  ASSERT_TRUE(timestamp_text(line, sizeof(line), JAN_5_2023_090307));
  EXPECT_STREQ(line, "Thu Jan 05 09:03:07 2023\n");
  // 26 bytes is exactly the 24 visible characters, the newline and the terminator; adding 20 days
  // of 86400 seconds lands on Jan 25.
  ASSERT_TRUE(timestamp_text(line, 26, JAN_5_2023_090307 + 20 * 86400));
  EXPECT_STREQ(line, "Wed Jan 25 09:03:07 2023\n");
}

TEST_F(ClockTimeTest, TimestampFailuresSayWrongTimestamp)
{
  char line[32];
  // A refused time still leaves a readable marker in the buffer, and the function returns false.
  EXPECT_FALSE(timestamp_text(line, sizeof(line), -1));
  EXPECT_STREQ(line, "[wrong timestamp]\n");
  char small[8];
  EXPECT_FALSE(timestamp_text(small, sizeof(small), JAN_5_2023_090307));
  // With 8 bytes the marker is cut to 7 characters plus the terminator.
  EXPECT_STREQ(small, "[wrong ");
}

TEST_F(ClockTimeTest, CalendarPartsRefuseNegativeSeconds)
{
  struct tm parts = {};
  EXPECT_FALSE(utc_time_parts(&parts, -1));
  EXPECT_FALSE(local_time_parts(&parts, -1));
  ASSERT_TRUE(utc_time_parts(&parts, JAN_5_2023_090307));
  // tm_year counts from 1900, so 123 means 2023.
  EXPECT_EQ(parts.tm_year, 123);
  EXPECT_EQ(parts.tm_mday, 5);
  EXPECT_EQ(parts.tm_hour, 9);
}

TEST_F(ClockTimeTest, FormatPackedAndLocalTimes)
{
  char text[64];
  const packed_time_t packed = pack_time(JAN_5_2023_090307, 123456);
  // The 123456 microseconds do not show under %S; 19 is the text length without the terminator.
  EXPECT_EQ(format_packed_time(text, sizeof(text), "%Y-%m-%d %H:%M:%S", packed), 19u);
  EXPECT_STREQ(text, "2023-01-05 09:03:07");
  // A negative time gives 0 rather than a text.
  EXPECT_EQ(format_local_time(text, sizeof(text), "%Y", -5), 0u);
  // "2023-01" needs 8 bytes with its terminator, more than the 4 offered, so the result is 0.
  EXPECT_EQ(format_local_time(text, 4, "%Y-%m", JAN_5_2023_090307), 0u) << "does not fit";
}

// Seconds at and past 2^31 (2038-01-19 03:14:08) are ordinary times wherever they are carried in 64 bits: the
// packed time's 32 unsigned bits, and the 64-bit seconds of the calendar split and the date line.
TEST_F(ClockTimeTest, TimesAfter2038AreFormatted)
{
  const struct
  {
    int64_t seconds;
    const char *stamp; // format_timestamp, UTC
    const char *line;  // timestamp_text
  } cases[] = {
    {INT32_MAX, "2038-01-19T03:14:07Z", "Tue Jan 19 03:14:07 2038\n"},
    {int64_t(1) << 31, "2038-01-19T03:14:08Z", "Tue Jan 19 03:14:08 2038\n"},
    {UINT32_MAX, "2106-02-07T06:28:15Z", "Sun Feb 07 06:28:15 2106\n"},
    {int64_t(1) << 33, nullptr, "Wed Mar 16 12:56:32 2242\n"}, // beyond what a packed time carries
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.seconds);
    char text[64];
    // A null stamp skips the packed-time checks, because 2^33 seconds does not fit in the 32 bits
    // of a packed time.
    if ( c.stamp != nullptr )
    {
      const packed_time_t packed = pack_time(c.seconds, 0);
      ASSERT_TRUE(format_timestamp(text, sizeof(text), packed, TIMESTAMP_UTC | TIMESTAMP_T_SEPARATOR));
      EXPECT_STREQ(text, c.stamp);
      ASSERT_EQ(format_packed_time(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", packed), 20u);
      EXPECT_STREQ(text, c.stamp) << "local time is UTC here";
    }
    ASSERT_TRUE(timestamp_text(text, sizeof(text), c.seconds));
    EXPECT_STREQ(text, c.line);
    struct tm parts = {};
    ASSERT_TRUE(utc_time_parts(&parts, c.seconds));
    // Offset 20 skips "Www Mmm dd hh:mm:ss " to the year; atoi stops at the newline.
    EXPECT_EQ(parts.tm_year + 1900, std::atoi(c.line + 20));
  }
}

TEST(FormatTimestamp, UtcFormsFollowTheFlags)
{
  // 2024-03-01 12:00:05.123456 UTC
  const packed_time_t time = pack_time(1709294405, 123456);
  const struct
  {
    int flags;
    const char *text;
  } cases[] = {
    {TIMESTAMP_UTC | TIMESTAMP_T_SEPARATOR | TIMESTAMP_MILLISECONDS, "2024-03-01T12:00:05.123Z"},
    {TIMESTAMP_UTC | TIMESTAMP_T_SEPARATOR, "2024-03-01T12:00:05Z"},
    {TIMESTAMP_UTC, "2024-03-01 12:00:05"},
    {TIMESTAMP_UTC | TIMESTAMP_MILLISECONDS, "2024-03-01 12:00:05.123"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.flags);
    char buffer[32];
    // 123456 microseconds are cut to 123 milliseconds, not rounded.
    ASSERT_TRUE(format_timestamp(buffer, sizeof(buffer), time, c.flags));
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(FormatTimestamp, LocalTimeAndShortBuffers)
{
  const packed_time_t time = pack_time(1709294405, 123456);
  const time_t seconds = 1709294405;
  struct tm local;
  // The expected text comes from the library's own local split, so this test passes under whatever
  // TZ the process has.
  localtime_r(&seconds, &local);
  char expected[32];
  strftime(expected, sizeof(expected), "%Y-%m-%d %H:%M:%S", &local);
  char buffer[25];
  ASSERT_TRUE(format_timestamp(buffer, sizeof(buffer), time, 0));
  EXPECT_STREQ(buffer, expected);

  // The date and time need 20 bytes with the terminator, the milliseconds 4 more; "Z" is left out when it does
  // not fit.
  char small[19];
  // 19 bytes cannot hold the 19-character date and time plus the terminator, so the call fails.
  EXPECT_FALSE(format_timestamp(small, sizeof(small), time, TIMESTAMP_UTC));
  char no_room_for_ms[23];
  EXPECT_FALSE(format_timestamp(no_room_for_ms, sizeof(no_room_for_ms), time, TIMESTAMP_UTC | TIMESTAMP_MILLISECONDS));
  char no_room_for_zone[20];
  // The date and time exactly fill 20 bytes, so the call succeeds and only the zone letter is
  // lost.
  ASSERT_TRUE(format_timestamp(no_room_for_zone, sizeof(no_room_for_zone), time,
                               TIMESTAMP_UTC | TIMESTAMP_T_SEPARATOR));
  EXPECT_STREQ(no_room_for_zone, "2024-03-01T12:00:05");
}

TEST(PackedTime, AddsMillisecondsCarryingIntoSeconds)
{
  const struct
  {
    packed_time_t t;
    uint32_t ms;
    packed_time_t expected;
  } cases[] = {
    {pack_time(100, 0), 0, pack_time(100, 0)},
    {pack_time(100, 999000), 1, pack_time(101, 0)},
    {pack_time(100, 999999), 1, pack_time(101, 999)},
    {pack_time(100, 500000), 2750, pack_time(103, 250000)},
    {pack_time(0xFFFFFFF0, 0), 4294967295u, (uint64_t(0xFFFFFFF0) + 4294967) << 32 | 295000},
  };
  for ( const auto &c : cases )
  {
    EXPECT_EQ(packed_time_add_ms(c.t, c.ms), c.expected) << std::hex << c.t << " + " << std::dec << c.ms;
  }
}

TEST_F(ClockTimeTest, PackedTimeCarriesMicrosecondsIntoSeconds)
{
  const packed_time_t first = current_packed_time();
  // The low 32 bits hold microseconds and must stay below one million.
  EXPECT_LT(first & 0xFFFFFFFFu, 1000000u);
  const auto now =
    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The high 32 bits hold Unix seconds, which must be within 2 of the system clock.
  EXPECT_NEAR(double(first >> 32), double(now), 2.0);
  // Read until the seconds field moves on (within three seconds): the microseconds carried into it.
  const auto started = std::chrono::steady_clock::now();
  packed_time_t second = current_packed_time();
  const auto limit = started + std::chrono::seconds(3);
  while ( (second >> 32) == (first >> 32) && std::chrono::steady_clock::now() < limit )
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    second = current_packed_time();
  }
  const auto elapsed_us =
    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  // ASSERT rather than EXPECT, so the arithmetic below only runs once the seconds have moved on by
  // exactly one.
  ASSERT_EQ(second >> 32, (first >> 32) + 1) << "one second on";
  EXPECT_LT(second & 0xFFFFFFFFu, 1000000u);
  // Seconds and microseconds together measure the time that passed.
  const int64_t packed_us = 1000000 + int64_t(second & 0xFFFFFFFFu) - int64_t(first & 0xFFFFFFFFu);
  EXPECT_GT(packed_us, 0);
  EXPECT_LE(packed_us, elapsed_us + 50000);
}

TEST_F(ClockTimeTest, NanosecondClockIsMonotonic)
{
  const uint64_t a = nanosecond_clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint64_t b = nanosecond_clock();
  // 5 ms of sleep is 5000000 ns at least; the 5 s bound catches a clock in the wrong unit.
  EXPECT_GE(b - a, 5000000u);
  EXPECT_LT(b - a, 5000000000u);
}

TEST(RandomBytesTest, FillsWholeBuffers)
{
  unsigned char a[64] = {};
  unsigned char b[64] = {};
  ASSERT_TRUE(random_bytes(a, sizeof(a)));
  ASSERT_TRUE(random_bytes(b, sizeof(b)));
  // Two independent 64-byte draws are equal only with negligible chance.
  EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
  int zero_tail = 0;
  // Bytes 48 to 63 test the tail; eight zeros among 16 random bytes is vanishingly unlikely.
  for ( int i = 48; i < 64; ++i )
    zero_tail += a[i] == 0;
  EXPECT_LT(zero_tail, 8) << "the end of the buffer is filled too";
  // A zero-length request with a null buffer must still report success.
  EXPECT_TRUE(random_bytes(nullptr, 0));
  std::vector<unsigned char> big(1 << 20);
  EXPECT_TRUE(random_bytes(big.data(), big.size())) << "larger than one kernel read";
}

} // namespace

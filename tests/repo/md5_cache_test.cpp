// The checksum cache: its file format byte for byte, strict and lenient reads, lookups, records,
// forgets and flushes.
#include "repo/md5_cache.h"

#include "core/file_ops.h"
#include "repo/abstract_fs.h"
#include "repo/locked_fs.h"
#include "repo/plain_fs.h"

#include "tests/repo/work_dir_helpers.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Sets just the modification time and size, the pair a lookup must match exactly to hit.
file_info_t status_of(uint64_t mtime, int64_t size)
{
  file_info_t status;
  status.modification_time = mtime;
  status.size = size;
  return status;
}

// A 16-byte MD5 digest wrapped in a struct so the helpers can return it by value.
struct cached_digest_t
{
  uint8_t bytes[16];
};

// Byte i is first + i * 0x11, wrapped modulo 256. For 0x01 the bytes run 01, 12, 23 ... EE, and
// the last, 0x01 + 15 * 0x11 = 0x100, wraps to 00, giving hex_01. For 0xA0 the seventh byte, 0xA0
// + 6 * 0x11 = 0x106, wraps to 06, giving hex_a0.
cached_digest_t digest_of(uint8_t first)
{
  cached_digest_t d {};
  for ( int i = 0; i < 16; ++i )
    d.bytes[i] = uint8_t(first + i * 0x11);
  return d;
}

// The exact hex text the cache file must hold for digest_of(0x01) and digest_of(0xA0); the
// byte-for-byte tests compare whole lines against them.
const char *const hex_01 = "0112233445566778899AABBCCDDEEF00";
const char *const hex_a0 = "A0B1C2D3E4F5061728394A5B6C7D8E9F";

// Each test runs in its own scratch directory, made current, with a checksum cache attached to a
// process file system.
class Md5Cache : public testing::Test
{
protected:
  void SetUp() override
  {
    // Must precede any record, so that relative paths such as "d/b" land inside the scratch
    // directory, where dir_ reads the cache files back.
    fs::current_path(dir_.path());
    attach_md5_cache(&fs_);
  }

  // Dereferenced without a check, so it relies on SetUp having attached a cache to fs_.
  md5_cache_t &cache() { return *fs_.checksum_cache(); }

  // Stores the path with the digest pattern that starts at first; nothing reaches the disk until a
  // flush or a record in another directory.
  void record(const std::string &path, uint64_t mtime, int64_t size, uint8_t first)
  {
    const cached_digest_t d = digest_of(first);
    cache().record(path.c_str(), status_of(mtime, size), d.bytes);
  }

  // Looks up through a fresh cache, which must read the cache file.
  bool fresh_lookup(const std::string &path, uint64_t mtime, int64_t size, uint8_t *first = nullptr)
  {
    md5_cache_t fresh(&fs_);
    uint8_t digest[16];
    if ( !fresh.lookup(path.c_str(), status_of(mtime, size), digest) )
      return false;
    // Only the first digest byte is handed back, which is enough to tell the digest_of patterns
    // apart.
    if ( first != nullptr )
      *first = digest[0];
    return true;
  }

  scratch_dir_t dir_;
  process_fs_t fs_;
};

// Lines are sorted by name bytes, so "Z" (0x5A) comes before "a b" and "b". Each line holds the
// time, the size, 32 uppercase hex digits and the last path component only. The time
// 0x0000000500000007 prints as 5 * 2^32 + 7 = 21474836487, and the maximum uint64_t and a 41-bit
// size print in full decimal.
TEST_F(Md5Cache, WritesOneLinePerFileInNameOrder)
{
  record("d/b", 0x0000000500000007ull, 12, 0x01);
  record("d/a b", 42, 0, 0xA0);
  record("d/Z", 18446744073709551615ull, 1234567890123, 0x01);
  cache().flush();
  EXPECT_EQ(dir_.read("d/.arkive_cache"), std::string("18446744073709551615 1234567890123 ") + hex_01 + " Z\n" + "42 0 "
                                            + hex_a0 + " a b\n" + "21474836487 12 " + hex_01 + " b\n");
}

TEST_F(Md5Cache, NamesWithBlanksAndSpecialBytesSurviveAWriteAndARead)
{
  // Leading and trailing blanks, a tab, a carriage return, printf-like % sequences and UTF-8
  // bytes. The name must be read verbatim, from the blank after the digest up to the line feed.
  const std::string names[] = {"a b", " lead", "trail ", "tab\tx", "cr\r", "percent %s %d", "\xc3\xa9t\xc3\xa9"};
  uint8_t n = 0;
  // Entry n gets time 100 + n, size n and a digest starting at n * 3, so each lookup below can
  // tell its own entry from its neighbours'.
  for ( const std::string &name : names )
    record("d/" + name, 100 + n, n, uint8_t(n * 3)), ++n;
  cache().flush();
  n = 0;
  for ( const std::string &name : names )
  {
    // Preset to 0xFF, which no n * 3 here reaches (n stays below 7), so a lookup that leaves the
    // value untouched fails the check.
    uint8_t first = 0xFF;
    EXPECT_TRUE(fresh_lookup("d/" + name, 100 + n, n, &first)) << name;
    EXPECT_EQ(first, uint8_t(n * 3)) << name;
    ++n;
  }
}

// A different time, a different size or another name each misses, although the digest on disk is
// unchanged.
TEST_F(Md5Cache, AHitNeedsTheSameTimeAndSize)
{
  record("f", 10, 5, 0x01);
  cache().flush();
  EXPECT_TRUE(fresh_lookup("f", 10, 5));
  EXPECT_FALSE(fresh_lookup("f", 11, 5));
  EXPECT_FALSE(fresh_lookup("f", 10, 6));
  EXPECT_FALSE(fresh_lookup("g", 10, 5));
}

// There are two lines for x. The lookup uses the first pair (1, 1) with digest 0x01, and the
// second line's pair (2, 2) misses rather than overriding it.
TEST_F(Md5Cache, TheFirstLineOfANameWins)
{
  dir_.write(".arkive_cache", std::string("1 1 ") + hex_01 + " x\n" + "2 2 " + hex_a0 + " x\n");
  uint8_t first = 0;
  EXPECT_TRUE(fresh_lookup("x", 1, 1, &first));
  EXPECT_EQ(first, 0x01);
  EXPECT_FALSE(fresh_lookup("x", 2, 2));
}

// A last line without a line feed is ignored, while the earlier lines still hit.
TEST_F(Md5Cache, ALastLineWithoutLineFeedIsNotUsed)
{
  dir_.write(".arkive_cache", std::string("1 1 ") + hex_01 + " x\n" + "2 2 " + hex_a0 + " y");
  EXPECT_TRUE(fresh_lookup("x", 1, 1));
  EXPECT_FALSE(fresh_lookup("y", 2, 2));
}

// One malformed line, with the label printed when its case fails.
struct bad_line_case_t
{
  const char *what;
  std::string line;
};

TEST_F(Md5Cache, ADamagedLineMakesStrictLookupsMissInTheWholeDirectory)
{
  // Each line breaks one rule of the format: two decimal numbers, exactly 32 hex digits with no
  // sign or blank, a blank, a non-empty name without zero bytes, and a line feed. The zero_byte
  // line needs the length 4 because the literal would otherwise stop at its embedded zero.
  const bad_line_case_t cases[] = {
    {"one_number", "5 " + std::string(hex_01) + " z"},
    {"no_numbers", "x y " + std::string(hex_01) + " z"},
    {"short_digest", "1 1 0112233445566778 z"},
    {"bad_hex_digit", "1 1 0G122334455667788899AABBCCDDEEFF z"},
    {"signed_hex_pair", "1 1 -1122334455667788899AABBCCDDEEFF z"},
    {"blank_in_digest", "1 1  1122334455667788899AABBCCDDEEFF z"},
    {"nothing_after_digest", "1 1 " + std::string(hex_01)},
    {"zero_byte", std::string("1 1 ") + hex_01 + std::string(" z\0z", 4)},
    {"empty_line", ""},
  };
  for ( const bad_line_case_t &c : cases )
  {
    // The valid line for x comes first, so a strict miss on x shows that one bad line anywhere
    // voids the whole directory.
    dir_.write(".arkive_cache", std::string("1 1 ") + hex_01 + " x\n" + c.line + "\n");
    EXPECT_FALSE(fresh_lookup("x", 1, 1)) << c.what;
    md5_cache_t lenient(&fs_);
    // A lenient load of the same file keeps the valid line and drops the damaged one, leaving
    // exactly one entry.
    const md5_cache_t::directory_map_t *map = lenient.load_directory(".", false);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size(), 1u) << c.what;
  }
}

TEST_F(Md5Cache, ADamagedThirdLineIsDroppedByTheNextFlushOfItsDirectory)
{
  // The damaged line sits between good ones. Only the lines before it, a and b, survive a lenient
  // reading.
  dir_.write(".arkive_cache",
             std::string("1 1 ") + hex_01 + " a\n" + "2 2 " + hex_a0 + " b\n" + "garbage\n" + "4 4 " + hex_01 + " d\n");
  uint8_t digest[16];
  // A strict lookup misses a, even though a's line is valid.
  EXPECT_FALSE(cache().lookup("a", status_of(1, 1), digest));
  // The flush writes the file from the lenient reading plus the new c, in name order. d, which
  // followed the damaged line, is lost.
  record("c", 3, 3, 0xA0);
  cache().flush();
  EXPECT_EQ(dir_.read(".arkive_cache"),
            std::string("1 1 ") + hex_01 + " a\n" + "2 2 " + hex_a0 + " b\n" + "3 3 " + hex_a0 + " c\n");
  // The same cache now hits a, so the map it holds in memory is the rewritten one.
  EXPECT_TRUE(cache().lookup("a", status_of(1, 1), digest));
  EXPECT_TRUE(cache().lookup("c", status_of(3, 3), digest));
  EXPECT_FALSE(cache().lookup("d", status_of(4, 4), digest));
}

TEST_F(Md5Cache, StrictLoadsStoreNothingAndLenientLoadsStoreAnEmptyMap)
{
  // A missing file gives null to a strict load and leaves no map behind.
  EXPECT_EQ(cache().load_directory("none", true), nullptr);
  dir_.write("none/.arkive_cache", std::string("1 1 ") + hex_01 + " x\n");
  // Nothing was kept, so the file that appeared since is read now.
  const md5_cache_t::directory_map_t *map = cache().load_directory("none", true);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->size(), 1u);

  // An empty file also gives null to a strict load, but a lenient load keeps an empty map.
  dir_.write("empty/.arkive_cache", "");
  EXPECT_EQ(cache().load_directory("empty", true), nullptr);
  map = cache().load_directory("empty", false);
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->empty());
  // Kept once loaded: a later file is not read again.
  dir_.write("empty/.arkive_cache", std::string("1 1 ") + hex_01 + " x\n");
  EXPECT_TRUE(cache().load_directory("empty", true)->empty());
}

// A cache file that is a pipe or an endless device is refused at once and counts as missing.
TEST_F(Md5Cache, ACacheFileThatIsNoRegularFileCountsAsMissing)
{
  std::filesystem::create_directories(dir_.at("pipe"));
  // A FIFO would block an ordinary read-only open until a writer appears, and /dev/zero, reached
  // through the symlink, never ends.
  ASSERT_EQ(mkfifo(dir_.at("pipe/.arkive_cache").c_str(), 0600), 0);
  std::filesystem::create_directories(dir_.at("endless"));
  std::filesystem::create_symlink("/dev/zero", dir_.at("endless/.arkive_cache"));
  for ( const char *folder : {"pipe", "endless"} )
  {
    bool found = true;
    // The watchdog turns a hang into a failure after 5 seconds. found starts true, so a lookup
    // that never completes also fails the check.
    run_with_watchdog(folder, std::chrono::milliseconds(5000),
                      [&] { found = fresh_lookup(dir_.at(std::string(folder) + "/f"), 1, 1); });
    EXPECT_FALSE(found) << folder;
  }
}

TEST_F(Md5Cache, RecordingInAnotherDirectoryWritesThePreviousOneFirst)
{
  // Switching to another directory writes the directory left behind at once, while the new one
  // waits for the flush.
  record("a/f", 1, 1, 0x01);
  EXPECT_FALSE(dir_.exists("a/.arkive_cache"));
  record("b/g", 2, 2, 0x01);
  EXPECT_TRUE(dir_.exists("a/.arkive_cache"));
  EXPECT_FALSE(dir_.exists("b/.arkive_cache"));
  cache().flush();
  EXPECT_TRUE(dir_.exists("b/.arkive_cache"));
}

TEST_F(Md5Cache, ALaterRecordOfThePathReplacesTheEarlierOne)
{
  // Both records fall into one flush, and the file holds only the later pair and digest.
  record("f", 1, 1, 0x01);
  record("f", 2, 2, 0xA0);
  cache().flush();
  EXPECT_EQ(dir_.read(".arkive_cache"), std::string("2 2 ") + hex_a0 + " f\n");
}

TEST_F(Md5Cache, ForgettingTheLastEntryRemovesTheCacheFile)
{
  record("d/f", 1, 1, 0x01);
  record("d/g", 1, 1, 0x01);
  cache().flush();
  // The flush rewrites the file with g alone.
  cache().forget("d/f");
  cache().flush();
  EXPECT_EQ(dir_.read("d/.arkive_cache"), std::string("1 1 ") + hex_01 + " g\n");
  // Once the map is empty, the flush deletes the file instead of writing an empty one, and the
  // directory itself stays.
  cache().forget("d/g");
  cache().flush();
  EXPECT_FALSE(dir_.exists("d/.arkive_cache"));
  EXPECT_TRUE(fs::is_directory(dir_.at("d")));
}

TEST_F(Md5Cache, ForgetsApplyBeforeRecordsOfTheSameFlush)
{
  // A record and a forget of f in one flush: the forget is applied first, so the record survives.
  record("f", 1, 1, 0x01);
  cache().forget("f");
  cache().flush();
  EXPECT_EQ(dir_.read(".arkive_cache"), std::string("1 1 ") + hex_01 + " f\n");
}

TEST_F(Md5Cache, BackslashAndSlashPathsShareOneDirectoryMap)
{
  record("p/q/f", 1, 1, 0x01);
  cache().flush();
  uint8_t digest[16];
  ASSERT_TRUE(cache().lookup("p\\q\\f", status_of(1, 1), digest)); // loads the map of "p/q"
  // Recorded with backslashes, g joins the same p/q map, so one file lists f and g and both
  // spellings find g.
  record("p\\q\\g", 2, 2, 0xA0);
  cache().flush();
  EXPECT_TRUE(cache().lookup("p/q/g", status_of(2, 2), digest));
  EXPECT_TRUE(cache().lookup("p\\q\\g", status_of(2, 2), digest));
  EXPECT_EQ(dir_.read("p/q/.arkive_cache"), std::string("1 1 ") + hex_01 + " f\n" + "2 2 " + hex_a0 + " g\n");
}

TEST_F(Md5Cache, NamesThatWouldBreakTheLineFormatAreNotCached)
{
  // A line feed would split the line, and "dir/" has an empty last component. Neither is recorded,
  // so ok is written alone.
  record("ok", 1, 1, 0x01);
  record("bad\nname", 2, 2, 0x01);
  record("dir/", 3, 3, 0x01);
  cache().flush();
  EXPECT_EQ(dir_.read(".arkive_cache"), std::string("1 1 ") + hex_01 + " ok\n");
  uint8_t digest[16];
  EXPECT_FALSE(cache().lookup("bad\nname", status_of(2, 2), digest));
}

TEST_F(Md5Cache, AnUnwritableCacheFileIsWrittenAtTheNextFlush)
{
  // A directory in place of the cache file: the write fails, the change stays in memory.
  dir_.write("d/.arkive_cache/blocker", "");
  record("d/f", 1, 1, 0x01);
  cache().flush();
  // Once the blocker is gone, the flush after g also writes f, because the failed change was kept
  // in memory.
  fs::remove_all(dir_.at("d/.arkive_cache"));
  record("d/g", 2, 2, 0x01);
  cache().flush();
  EXPECT_EQ(dir_.read("d/.arkive_cache"), std::string("1 1 ") + hex_01 + " f\n" + "2 2 " + hex_01 + " g\n");
}

// A process file system whose writes can be made to fail.
class failing_writes_fs_t : public process_fs_t
{
public:
  // While fail_writes is set, any open that asks for write access fails with code 33; reads still
  // reach the real file system.
  int open(fs_file_t **out, const char *path, uint32_t flags) override
  {
    if ( fail_writes && (flags & FS_OPEN_WRITE) != 0 )
      return 33;
    return process_fs_t::open(out, path, flags);
  }

  bool fail_writes = false;
};

TEST_F(Md5Cache, AFailedWriteKeepsTheOldCacheFile)
{
  failing_writes_fs_t failing;
  // A second cache over the failing file system, in the same scratch directory. flush_cache on
  // that file system writes it.
  attach_md5_cache(&failing);
  const cached_digest_t d = digest_of(0x01);
  failing.checksum_cache()->record("f", status_of(1, 1), d.bytes);
  failing.flush_cache();
  const std::string written = std::string("1 1 ") + hex_01 + " f\n";
  ASSERT_EQ(dir_.read(".arkive_cache"), written);
  failing.fail_writes = true;
  failing.checksum_cache()->record("g", status_of(2, 2), d.bytes);
  // With writes refused, the old file must stay byte for byte.
  failing.flush_cache();
  EXPECT_EQ(dir_.read(".arkive_cache"), written);
  failing.fail_writes = false;
  // A flush with nothing new recorded. The check below only needs g to be on disk once h has been
  // flushed.
  failing.flush_cache();
  failing.checksum_cache()->record("h", status_of(3, 3), d.bytes);
  failing.flush_cache();
  EXPECT_EQ(dir_.read(".arkive_cache"), written + "2 2 " + hex_01 + " g\n" + "3 3 " + hex_01 + " h\n")
    << "the change that failed is written with the next";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1) << "no temporary is left";
}

TEST_F(Md5Cache, DestroyingTheCacheWritesNothing)
{
  {
    // other and its cache go out of scope holding an unflushed record, and destruction discards
    // it.
    process_fs_t other;
    attach_md5_cache(&other);
    const cached_digest_t d = digest_of(1);
    other.checksum_cache()->record("f", status_of(1, 1), d.bytes);
  }
  EXPECT_FALSE(dir_.exists(".arkive_cache"));
}

TEST_F(Md5Cache, ProgressEndFlushesTheCache)
{
  record("f", 1, 1, 0x01);
  // A progress report of (1, 10) leaves the record pending; only (0, 0) flushes it. Both calls
  // return 0.
  EXPECT_EQ(fs_.report_progress(1, 10), 0);
  EXPECT_FALSE(dir_.exists(".arkive_cache"));
  EXPECT_EQ(fs_.report_progress(0, 0), 0);
  EXPECT_TRUE(dir_.exists(".arkive_cache"));
}

TEST_F(Md5Cache, ACacheOverAConfinedFileSystemNeverWritesOutsideIt)
{
  dir_.write("site/a/f", "");
  dir_.write("outside/keep", "");
  // Confined to site, with the current directory moved there too, so relative paths start inside
  // site.
  process_fs_t confined(dir_.at("site").c_str());
  attach_md5_cache(&confined);
  fs::current_path(dir_.at("site"));
  const cached_digest_t d = digest_of(1);
  // Each path leaves site through "..", an absolute path outside it, or backslash-separated "..".
  // Neither records nor forgets of them may create or delete a cache file outside site.
  for ( const std::string &path : {std::string("../outside/x"), std::string("a/../../outside/y"), dir_.at("outside/z"),
                                   dir_.at("w"), std::string("a\\..\\..\\v")} )
  {
    confined.checksum_cache()->record(path.c_str(), status_of(1, 1), d.bytes);
    confined.checksum_cache()->forget((path + "2").c_str());
  }
  confined.checksum_cache()->record("a/f", status_of(1, 1), d.bytes);
  confined.flush_cache();
  // outside keeps only keep, the scratch root gains no cache file, and only the path inside site
  // is written.
  EXPECT_EQ(dir_.names("outside"), std::vector<std::string> {"keep"});
  EXPECT_FALSE(dir_.exists(".arkive_cache"));
  EXPECT_TRUE(dir_.exists("site/a/.arkive_cache"));
}

TEST(Md5CacheLocked, UsesSerialNumbersAsTimesThroughTheLockedFileSystem)
{
  locked_fs_t fs;
  attach_md5_cache(&fs);
  ASSERT_EQ(fs.add("/w/f"), 0);
  file_info_t status;
  ASSERT_EQ(fs.stat(&status, "/w/f"), 0);
  const cached_digest_t d = digest_of(1);
  // The status comes from the locked file system's own stat, and the expected line is built from
  // those values, so the cache must write them unchanged.
  fs.checksum_cache()->record("/w/f", status, d.bytes);
  fs.flush_cache();
  byte_buffer_t bytes;
  // Read back through fs itself, since /w is a path of that file system.
  ASSERT_EQ(fs.read_whole_file(&bytes, "/w/.arkive_cache"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
            std::to_string(status.modification_time) + " " + std::to_string(status.size) + " " + hex_01 + " f\n");
}

} // namespace

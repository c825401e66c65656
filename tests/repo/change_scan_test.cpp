// The change scan: the bit vector's layout, every mode's marking rules, cache reuse and re-hashing, the
// cache files it writes, progress events, problem reports and cancellation.
#include "repo/change_scan.h"

#include "core/file_ops.h"
#include "core/md5.h"
#include "repo/abstract_fs.h"
#include "repo/arkive_errors.h"
#include "repo/arkive_messenger.h"
#include "repo/locked_fs.h"
#include "repo/md5_cache.h"
#include "repo/plain_fs.h"
#include "repo/wire_records.h"

#include "tests/repo/work_dir_helpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds one 16-byte MD5 value.
struct digest_t
{
  uint8_t bytes[16];
};

digest_t md5_of(const std::string &text)
{
  md5_context_t ctx;
  md5_init(&ctx);
  md5_update(&ctx, text.data(), text.size());
  digest_t d;
  md5_final(d.bytes, &ctx);
  return d;
}

std::string hex(const digest_t &d)
{
  // 32 hex digits plus the terminating NUL.
  char buf[33];
  return digest_to_hex(d.bytes, buf, sizeof(buf));
}

// Builds an item as the server would send it: a path, the expected size and the expected digest. A
// size of -1 is stored cast to uint64_t.
change_status_item_t item(const std::string &path, int64_t size, const digest_t &digest)
{
  change_status_item_t i;
  i.path = path.c_str();
  i.size = uint64_t(size);
  std::memcpy(i.md5, digest.bytes, 16);
  return i;
}

// Reads the first count bits through change_bit, in item order.
std::vector<bool> bits_of(const byte_buffer_t &bits, size_t count)
{
  std::vector<bool> result;
  for ( size_t j = 0; j < count; ++j )
    result.push_back(change_bit(bits, j));
  return result;
}

class recording_messenger_t : public arkive_messenger_t
{
public:
  explicit recording_messenger_t(std::vector<std::string> *lines) : lines_(lines) {}
  // Formats each print call into one entry, so lines_ holds one string per printed problem.
  void print(const char *format, va_list va) override
  {
    qstring line;
    vformat_to_string(&line, format, va);
    lines_->emplace_back(line.c_str());
  }

private:
  std::vector<std::string> *lines_;
};

using events_t = std::vector<std::pair<uint8_t, uint64_t>>;

bool has_event(const events_t &events, uint8_t kind)
{
  for ( const auto &[k, amount] : events )
    if ( k == kind )
      return true;
  return false;
}

class ChangeScan : public testing::Test
{
protected:
  void SetUp() override
  {
    // The cache must be attached before any scan; a scan without one exits, as the last test
    // shows.
    attach_md5_cache(&fs_);
    progress_ = new recording_progressor_t;
    // fs_ takes ownership of both sinks; progress_ is kept only to read what was recorded.
    fs_.set_reporters(new recording_messenger_t(&lines_), progress_);
  }

  std::string at(const std::string &relative) const { return dir_.at(relative); }

  // Moves a file's modification time by seconds, its content unchanged.
  void touch(const std::string &relative, int seconds)
  {
    const fs::path path(at(relative));
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
  }

  // A failing stat fails the test rather than returning garbage status.
  file_info_t status_of(const std::string &relative)
  {
    file_info_t status;
    EXPECT_EQ(file_stat(at(relative).c_str(), &status), 0);
    return status;
  }

  // Puts an entry into the cache files as an earlier scan would have, then starts a fresh cache.
  void remember(const std::string &relative, const digest_t &digest, const std::optional<file_info_t> &status = {})
  {
    // Without a given status, the file's current one is recorded, so the entry matches the file as
    // it stands.
    fs_.checksum_cache()->record(at(relative).c_str(), status ? *status : status_of(relative), digest.bytes);
    fs_.flush_cache();
    attach_md5_cache(&fs_);
  }

  int scan(const std::vector<change_status_item_t> &items, uint32_t mode)
  {
    qvector<change_status_item_t> list;
    for ( const change_status_item_t &i : items )
      list.push_back(i);
    // Events and lines are cleared so each check sees only this scan's output; bits_ is
    // overwritten by the scan.
    progress_->events.clear();
    lines_.clear();
    return fs_.scan_changes(&bits_, list, mode);
  }

  scratch_dir_t dir_;
  process_fs_t fs_;
  recording_progressor_t *progress_ = nullptr; // owned by fs_
  std::vector<std::string> lines_;
  byte_buffer_t bits_;
};

TEST_F(ChangeScan, OneBitPerItemLowBitFirst)
{
  std::vector<change_status_item_t> items;
  for ( int j = 0; j < 9; ++j )
  {
    const std::string name = "f" + std::to_string(j);
    dir_.write(name, "same");
    const bool differs = j == 0 || j == 3 || j == 8;
    items.push_back(item(at(name), 4, md5_of(differs ? "diff" : "same")));
  }
  // Worked example: items 0, 3 and 8 differ. Bit j sits in byte j / 8 at position j % 8, so byte 0
  // gets bits 0 and 3 (0x09) and byte 1 gets bit 0 (0x01). Nine items take two bytes.
  EXPECT_EQ(scan(items, 0), 0);
  ASSERT_EQ(bits_.size(), 2u);
  EXPECT_EQ(bits_[0], 0x09);
  EXPECT_EQ(bits_[1], 0x01);

  // An empty list leaves an empty vector, not one zero byte.
  EXPECT_EQ(scan({}, 0), 0);
  EXPECT_TRUE(bits_.empty());
}

struct mark_case_t
{
  const char *name;
  uint32_t mode;
  std::optional<std::string> local; // nullopt: missing; "<dir>": a directory
  // -1 stands for an unknown expected size.
  int64_t expected_size;
  std::string expected_content; // whose digest the server expects
  bool marked;
};

void PrintTo(const mark_case_t &c, std::ostream *os)
{
  *os << c.name;
}

// By this table, mode 0 marks any difference in presence, size or digest, as well as an unknown
// size, a directory or a pipe. Mode 1 leaves a missing or empty local item unmarked when bytes are
// expected, an empty pipe included, but marks a shorter non-empty one. Mode 2 treats missing and
// empty items as mode 0 does.
const mark_case_t mark_cases[] = {
  {"SameContent", 0, "abc", 3, "abc", false},
  {"SameSizeOtherContent", 0, "abc", 3, "xyz", true},
  {"OtherSize", 0, "abcd", 3, "abc", true},
  {"EmptyAsExpected", 0, "", 0, "", false},
  {"EmptyWithOtherDigest", 0, "", 0, "x", true},
  {"MissingWhereNothingIsExpected", 0, std::nullopt, 0, "", false},
  {"MissingWhereFiveBytesAreExpected", 0, std::nullopt, 5, "12345", true},
  {"LocalFileWhereNothingIsExpected", 0, "abc", 0, "", true},
  {"UnknownExpectedSize", 0, "abc", -1, "abc", true},
  {"UnknownExpectedSizeMissing", 0, std::nullopt, -1, "", true},
  {"DirectoryIsMarked", 0, "<dir>", 0, "", true},
  {"Mode1MissingIsNotMarked", 1, std::nullopt, 5, "12345", false},
  {"Mode1EmptyLocalIsNotMarked", 1, "", 5, "12345", false},
  {"Mode1ShorterLocalIsMarked", 1, "ab", 5, "12345", true},
  {"Mode1SameSizeOtherContentIsMarked", 1, "abc", 3, "xyz", true},
  {"Mode1SameContent", 1, "abc", 3, "abc", false},
  {"Mode1DirectoryIsMarked", 1, "<dir>", 0, "", true},
  {"Mode2MissingFollowsTheGeneralRules", 2, std::nullopt, 5, "12345", true},
  {"Mode2EmptyLocalFollowsTheGeneralRules", 2, "", 5, "12345", true},
  {"Mode3SameContent", 3, "abc", 3, "abc", false},
  {"Mode3MissingWhereNothingIsExpected", 3, std::nullopt, 0, "", false},
  {"Mode3DirectoryIsMarked", 3, "<dir>", 0, "", true},
  {"PipeOfTheExpectedSizeIsMarked", 0, "<pipe>", 0, "", true},
  {"PipeOfAnotherSizeIsMarked", 0, "<pipe>", 5, "12345", true},
  {"Mode1PipeOfTheExpectedSizeIsMarked", 1, "<pipe>", 0, "", true},
  {"Mode1EmptyPipeOfAnotherSizeIsNotMarked", 1, "<pipe>", 5, "12345", false},
};

class ChangeScanMarks : public ChangeScan, public testing::WithParamInterface<mark_case_t>
{
};

TEST_P(ChangeScanMarks, MarksTheItemAsTheRulesSay)
{
  const mark_case_t &c = GetParam();
  if ( c.local == "<dir>" )
    fs::create_directory(at("item"));
  else if ( c.local == "<pipe>" )
    ASSERT_EQ(mkfifo(at("item").c_str(), 0600), 0);
  else if ( c.local )
    dir_.write("item", *c.local);
  // The first item is a plain unchanged file: each case must leave its neighbour's bit alone.
  dir_.write("neighbour", "n");
  scan({item(at("neighbour"), 1, md5_of("n")), item(at("item"), c.expected_size, md5_of(c.expected_content))}, c.mode);
  // Only the first two bits are compared; the neighbour's bit must stay clear.
  EXPECT_EQ(bits_of(bits_, 2), (std::vector<bool> {false, c.marked}));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ChangeScanMarks, testing::ValuesIn(mark_cases),
                         [](const testing::TestParamInfo<mark_case_t> &info) { return std::string(info.param.name); });

TEST_F(ChangeScan, CachedDigestIsUsedWithoutReadingTheFile)
{
  dir_.write("f", "real content");
  // The cache claims another digest for the file's exact status: only the cache can explain the answers.
  remember("f", md5_of("cached"));
  // Both items name the same file. The one expecting the cached digest is unmarked and the one
  // expecting the real digest is marked, so the scan took the cached value.
  EXPECT_EQ(scan({item(at("f"), 12, md5_of("cached")), item(at("f"), 12, md5_of("real content"))}, 0), 0);
  EXPECT_EQ(bits_of(bits_, 2), (std::vector<bool> {false, true}));
  // No event of kind 4 means no hashing pass ran.
  EXPECT_FALSE(has_event(progress_->events, 4));
  EXPECT_TRUE(progress_->titles.empty()); // nothing was opened
}

TEST_F(ChangeScan, CacheEntryOfAnotherStatusIsStale)
{
  dir_.write("f", "real content");
  file_info_t older = status_of("f");
  // Shifting the recorded time makes the entry's status differ from the file's, so the scan must
  // hash the file instead of trusting the entry.
  older.modification_time -= 1ull << 32;
  remember("f", md5_of("cached"), older);
  EXPECT_EQ(scan({item(at("f"), 12, md5_of("cached"))}, 0), 0);
  EXPECT_EQ(bits_of(bits_, 1), std::vector<bool> {true});
  EXPECT_TRUE(has_event(progress_->events, 4));
}

TEST_F(ChangeScan, StaleEntryIsRehashedAndItsDirectoryCacheFileRewritten)
{
  dir_.write("d/one", "first");
  dir_.write("d/two", "second");
  // d/three's content has changed, while its cache entry keeps the old digest under an older time.
  dir_.write("d/three", "third, changed");
  remember("d/one", md5_of("first"));
  remember("d/two", md5_of("second"));
  file_info_t stale = status_of("d/three");
  stale.modification_time -= 5ull << 32;
  remember("d/three", md5_of("third"), stale);

  EXPECT_EQ(scan({item(at("d/one"), 5, md5_of("first")), item(at("d/two"), 6, md5_of("second")),
                  item(at("d/three"), 14, md5_of("third"))},
                 0),
            0);
  EXPECT_EQ(bits_of(bits_, 3), (std::vector<bool> {false, false, true}));

  const file_info_t now = status_of("d/three");
  // Worked line: the rewritten d/.arkive_cache holds the file's new time, its 14 bytes, the new
  // digest and the name relative to the directory.
  const std::string line = std::to_string(now.modification_time) + " 14 " + hex(md5_of("third, changed")) + " three\n";
  EXPECT_NE(dir_.read("d/.arkive_cache").find(line), std::string::npos) << dir_.read("d/.arkive_cache");

  // The next scan finds the new digest in the cache and reads nothing.
  attach_md5_cache(&fs_);
  EXPECT_EQ(scan({item(at("d/three"), 14, md5_of("third, changed"))}, 0), 0);
  EXPECT_EQ(bits_of(bits_, 1), std::vector<bool> {false});
  EXPECT_FALSE(has_event(progress_->events, 4));
}

TEST_F(ChangeScan, TouchedFilesAreRehashedOnceAndStayUnmarked)
{
  dir_.write("a", "alpha");
  dir_.write("b", "beta");
  const std::vector<change_status_item_t> items = {item(at("a"), 5, md5_of("alpha")), item(at("b"), 4, md5_of("beta"))};
  EXPECT_EQ(scan(items, 0), 0);
  EXPECT_EQ(bits_of(bits_, 2), (std::vector<bool> {false, false}));
  // Events of the first scan: 2 items, one status step each, the end of the pass, then a hashing
  // total of 5 + 4 = 9 bytes, a 5-byte block, a 4-byte block and the end.
  EXPECT_EQ(progress_->events, (events_t {{5, 2}, {1, 1}, {1, 1}, {0, 0}, {4, 9}, {1, 5}, {1, 4}, {0, 0}}));

  EXPECT_EQ(scan(items, 0), 0);
  // The second scan finds both files in the cache: there are no hashing events, only the closing 0
  // event.
  EXPECT_EQ(progress_->events, (events_t {{5, 2}, {1, 1}, {1, 1}, {0, 0}, {0, 0}}));

  touch("b", 10);
  EXPECT_EQ(scan(items, 0), 0);
  EXPECT_EQ(bits_of(bits_, 2), (std::vector<bool> {false, false}));
  // After b is touched, only b is hashed: a 4-byte total and one 4-byte block. Its content is
  // unchanged, so it stays unmarked.
  EXPECT_EQ(progress_->events, (events_t {{5, 2}, {1, 1}, {1, 1}, {0, 0}, {4, 4}, {1, 4}, {0, 0}}));
}

TEST_F(ChangeScan, ReportedProblemsAreCountedAndPrinted)
{
  dir_.write("ok", "fine");
  fs::create_directory(at("dir"));
  std::vector<change_status_item_t> items = {item(at("ok"), 4, md5_of("fine")), item(at("dir"), 0, md5_of(""))};
  // A directory is printed, counted and marked; the scan returns ARKIVE_MESSAGE, whose text gives
  // the count.
  EXPECT_EQ(scan(items, SCAN_MODE_REPORT_PROBLEMS), ARKIVE_MESSAGE);
  EXPECT_EQ(arkive_error_text(ARKIVE_MESSAGE), "there is 1 problematic file");
  EXPECT_EQ(lines_, std::vector<std::string> {at("dir") + " : not a regular file\n"});
  EXPECT_EQ(bits_of(bits_, 2), (std::vector<bool> {false, true}));
  // When there are problems, no kind 3 byte total is reported.
  EXPECT_FALSE(has_event(progress_->events, 3));

  items.push_back(item(at("missing"), 3, md5_of("abc")));
  EXPECT_EQ(scan(items, SCAN_MODE_REPORT_PROBLEMS), ARKIVE_MESSAGE);
  // Singular and plural follow the count: 1 gives "is ... file", and 2 gives "are ... files".
  EXPECT_EQ(arkive_error_text(ARKIVE_MESSAGE), "there are 2 problematic files");
  EXPECT_EQ(lines_, (std::vector<std::string> {at("dir") + " : not a regular file\n",
                                               at("missing") + ": No such file or directory\n"}));
  EXPECT_EQ(bits_of(bits_, 3), (std::vector<bool> {false, true, true}));

  // Other modes neither print nor count.
  EXPECT_EQ(scan(items, 0), 0);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(ChangeScan, WithoutProblemsTheByteTotalIsReported)
{
  dir_.write("a", "12345");
  dir_.write("b", "123");
  EXPECT_EQ(scan({item(at("a"), 5, md5_of("12345")), item(at("b"), 9, md5_of("other"))}, SCAN_MODE_REPORT_PROBLEMS), 0);
  EXPECT_EQ(bits_of(bits_, 2), (std::vector<bool> {false, true}));
  ASSERT_FALSE(progress_->events.empty());
  // Worked total: the local files hold 5 and 3 bytes, so the kind 3 event carries 8. These are the
  // local sizes, not the expected 5 and 9.
  EXPECT_EQ(progress_->events.back(), (std::pair<uint8_t, uint64_t> {3, 8}));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(ChangeScan, PipesAreNeverOpened)
{
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  // Modes 0, 1 and 3 all mark an empty pipe that was expected empty, and none of them opens it.
  for ( const uint32_t mode : {0u, 1u, 3u} )
  {
    scan({item(at("pipe"), 0, md5_of(""))}, mode);
    EXPECT_EQ(bits_of(bits_, 1), std::vector<bool> {true}) << mode;
    EXPECT_TRUE(progress_->titles.empty());
  }
}

TEST_F(ChangeScan, CancellingTheStatusPassEndsTheScan)
{
  dir_.write("a", "a");
  dir_.write("b", "b");
  // The third event, the second status step, is answered 1: the scan stops, sends the closing
  // event and returns ARKIVE_CANCELED.
  progress_->answers = {0, 0, 1};
  EXPECT_EQ(scan({item(at("a"), 1, md5_of("a")), item(at("b"), 1, md5_of("b"))}, SCAN_MODE_REPORT_PROBLEMS),
            ARKIVE_CANCELED);
  EXPECT_EQ(progress_->events, (events_t {{5, 2}, {1, 1}, {1, 1}, {0, 0}}));
}

TEST_F(ChangeScan, CancellingWhileHashingEndsTheScanAndKeepsWhatWasHashed)
{
  dir_.write("a", "a");
  dir_.write("b", "b");
  // Items, two status steps, the end of the pass, the hashing total, then a's block, then b's block.
  progress_->answers = {0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(scan({item(at("a"), 1, md5_of("a")), item(at("b"), 1, md5_of("b"))}, 0), ARKIVE_CANCELED);
  EXPECT_EQ(progress_->events.back(), (std::pair<uint8_t, uint64_t> {0, 0}));
  // a was hashed before the cancel and its digest reached the cache file; b's digest did not.
  EXPECT_NE(dir_.read(".arkive_cache").find(" a\n"), std::string::npos);
  EXPECT_EQ(dir_.read(".arkive_cache").find(" b\n"), std::string::npos);
}

TEST_F(ChangeScan, LongListsGiveTheSameAnswersInItemOrder)
{
  // Long enough for statuses to be read ahead on several threads, over more than one chunk. Items come
  // back to the same 700 paths, so that few files need creating.
  constexpr int count = 5000;
  constexpr int paths = 700;
  std::vector<change_status_item_t> items;
  std::vector<bool> expected;
  std::vector<std::string> expected_lines;
  for ( int j = 0; j < count; ++j )
  {
    // Worked classes: k = 0, 11, 22 and so on are directories, and k = 7, 14 and so on are
    // missing. 77 is a multiple of both and counts as a directory because the 11 test comes first.
    // Regular files are written only on the first pass over the paths.
    const int k = j % paths;
    const std::string name = "d" + std::to_string(k % 10) + "/f" + std::to_string(k);
    const std::string content = std::to_string(k);
    if ( k % 11 == 0 )
    {
      fs::create_directories(at(name));
      // A line is expected for every item, so a path that repeats in the list is printed and
      // counted each time.
      expected_lines.push_back(at(name) + " : not a regular file\n");
      expected.push_back(true);
    }
    else if ( k % 7 == 0 )
    {
      expected_lines.push_back(at(name) + ": No such file or directory\n");
      expected.push_back(true);
    }
    else
    {
      if ( j < paths )
        dir_.write(name, content);
      expected.push_back(j % 5 == 0);
    }
    // Every fifth item expects the digest of "other", so a regular file there is marked. j = 5 and
    // j = 705 both map to k = 5 and are marked, while j = 701 maps to k = 1 and is not.
    items.push_back(item(at(name), int64_t(content.size()), md5_of(j % 5 == 0 ? "other" : content)));
  }
  EXPECT_EQ(scan(items, SCAN_MODE_REPORT_PROBLEMS), ARKIVE_MESSAGE);
  EXPECT_EQ(bits_of(bits_, count), expected);
  EXPECT_EQ(lines_, expected_lines);
  EXPECT_EQ(arkive_error_text(ARKIVE_MESSAGE),
            "there are " + std::to_string(expected_lines.size()) + " problematic files");

  // A second scan answers from the cache alone, and a cancellation in the second chunk stops it there.
  EXPECT_EQ(scan(items, 0), 0);
  EXPECT_EQ(bits_of(bits_, count), expected);
  EXPECT_FALSE(has_event(progress_->events, 4));
  // 4500 zeros, then 1: the 4501st event cancels the scan, and exactly one more event, the closing
  // one, follows it.
  progress_->answers.assign(4500, 0);
  progress_->answers.push_back(1);
  EXPECT_EQ(scan(items, 0), ARKIVE_CANCELED);
  EXPECT_EQ(progress_->events.size(), 4501u + 1u);
}

TEST(ChangeScanLocked, SerialNumbersStandInForTimes)
{
  locked_fs_t fs;
  attach_md5_cache(&fs);
  // The file is added to the locked file system, then read back so the item expects its real size
  // and digest.
  ASSERT_EQ(fs.add("/w/a"), 0);
  byte_buffer_t content;
  ASSERT_EQ(fs.read_whole_file(&content, "/w/a"), 0);
  const std::string text(content.begin(), content.end());
  qvector<change_status_item_t> items;
  items.push_back(item("/w/a", int64_t(text.size()), md5_of(text)));
  byte_buffer_t bits;
  EXPECT_EQ(fs.scan_changes(&bits, items, 0), 0);
  EXPECT_EQ(bits_of(bits, 1), std::vector<bool> {false});
  // After the edit, the same expected digest is marked, so the scan sees the entry as changed.
  ASSERT_EQ(fs.edit("/w/a"), 0);
  EXPECT_EQ(fs.scan_changes(&bits, items, 0), 0);
  EXPECT_EQ(bits_of(bits, 1), std::vector<bool> {true});
}

TEST(ChangeScanWithoutCache, IsAnInternalError)
{
  process_fs_t fs;
  qvector<change_status_item_t> items;
  byte_buffer_t bits;
  // A scan on a file system with no cache attached ends the process with exit code 1 and this
  // message; EXPECT_EXIT runs it in a child process.
  EXPECT_EXIT((void)fs.scan_changes(&bits, items, 0), testing::ExitedWithCode(1), "internal error 2597");
}

} // namespace

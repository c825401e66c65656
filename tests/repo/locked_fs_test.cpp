// The locked in-memory file system: entry rules, open files, current directory, lock discipline and
// concurrent readers.
#include "repo/locked_fs.h"

#include "core/error_state.h"
#include "core/file_ops.h"
#include "repo/fs_file.h"
#include "repo/md5_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns the first argument text of the last recorded error, or "" when there is none, so checks
// can compare the detail after any call.
std::string locked_fs_detail()
{
  const char *text = get_error_arg_text(0);
  return text != nullptr ? text : "";
}

class LockedFs : public testing::Test
{
protected:
  // Attaches a checksum cache to fs_ before each test; the digest test depends on it to get a
  // cache file, and the last test shows checksum_cache() is null on a file system without one.
  void SetUp() override { attach_md5_cache(&fs_); }

  // Reports the path and the error detail when the open does not return 0; the returned pointer is
  // then whatever open left, which may be null.
  fs_file_t *open(const char *path, uint32_t flags)
  {
    fs_file_t *file = nullptr;
    EXPECT_EQ(fs_.open(&file, path, flags), 0) << path << ": " << locked_fs_detail();
    return file;
  }

  // Turns a failed whole-file read into the text "<missing>", so tests can assert that a file is
  // absent by comparing strings.
  std::string content(const char *path)
  {
    byte_buffer_t bytes;
    if ( fs_.read_whole_file(&bytes, path) != 0 )
      return "<missing>";
    return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  }

  // Writes all bytes in one call and closes with true, the committing close, as the digest test
  // shows; each call is a write open, so it also takes the next serial.
  void put(const char *path, const std::string &bytes)
  {
    fs_file_t *file = open(path, FS_OPEN_WRITE);
    uint64_t n = bytes.size();
    EXPECT_EQ(file->write(&n, bytes.data()), 0);
    EXPECT_EQ(file->close(true), 0);
  }

  locked_fs_t fs_;
};

// One case of the entry rules; each case is run on a file system of its own so earlier rows cannot
// affect it.
struct entry_case_t
{
  const char *what;
  std::vector<const char *> existing;
  const char *added;
  // When nonzero, the errno whose system text must follow the added path in the error detail.
  int expected_errno; // 0: added
};

TEST_F(LockedFs, AFileAndADirectoryOfTheSameNameCannotCoexist)
{
  // Neighbours such as "a.txt", "a-x", "a.y" and "a!" sort between "a" and "a/b" byte by byte, so
  // these rows show that the clash is still found past them.
  const entry_case_t cases[] = {
    {"file_under_new_name", {"a/b"}, "a", EISDIR},
    {"file_under_new_name_past_a_dotted_neighbour", {"a/b", "a.txt"}, "a", EISDIR},
    {"file_under_new_name_past_a_dashed_neighbour", {"a/b", "a-x", "a.y", "a!"}, "a", EISDIR},
    {"deep_file_under_new_name", {"a/b/c/d"}, "a/b", EISDIR},
    {"new_name_under_file", {"a"}, "a/b", EEXIST},
    {"new_name_under_file_past_a_dotted_neighbour", {"a", "a.txt"}, "a/b/c", EEXIST},
    {"new_name_under_grandparent_file", {"a", "a/"}, "a/b/c", EEXIST},
    {"sibling_is_fine", {"a/b"}, "a/c", 0},
    {"prefix_name_is_fine", {"ab/c"}, "a", 0},
    {"longer_name_is_fine", {"a"}, "ab/c", 0},
    {"dotted_name_is_fine", {"a/b"}, "a.b", 0},
    {"directory_named_with_its_separator", {"a/b"}, "a/", EISDIR},
    {"new_name_ending_in_a_separator", {}, "q/", EISDIR},
    {"empty_name", {}, "", ENOENT},
  };
  for ( const entry_case_t &c : cases )
  {
    locked_fs_t fs;
    // Setup writes are not checked, because some are meant to fail, such as "a/" after "a" in the
    // grandparent row; only the final open is compared.
    for ( const char *path : c.existing )
    {
      fs_file_t *file = nullptr;
      if ( fs.open(&file, path, FS_OPEN_WRITE) == 0 )
        file->close(true);
    }
    fs_file_t *file = nullptr;
    const int code = fs.open(&file, c.added, FS_OPEN_WRITE);
    if ( c.expected_errno == 0 )
    {
      EXPECT_EQ(code, 0) << c.what;
      if ( code == 0 )
        file->close(true);
    }
    else
    {
      // Every refusal returns the same code, 33; the reason appears only in the detail text "path:
      // system error text".
      EXPECT_EQ(code, 33) << c.what;
      EXPECT_EQ(locked_fs_detail(), std::string(c.added) + ": " + system_error_text(c.expected_errno)) << c.what;
    }
  }
}

TEST_F(LockedFs, IsDirpathLooksAtTheWholeRangeBelowThePath)
{
  // Directories exist only as prefixes of stored files, so an empty file system has none, not even
  // "/".
  EXPECT_FALSE(fs_.is_dirpath("x/")); // nothing below it: a trailing '/' alone makes no directory
  EXPECT_FALSE(fs_.is_dirpath("/"));
  put("a/b", "");
  put("a.txt", "");
  put("a-b", "");
  // Once "a/b" exists, "a" and "a/" are directories, while the nearby entries "a.txt" and "a-b"
  // are not, and neither is the file "a/b" itself.
  EXPECT_TRUE(fs_.is_dirpath("a"));
  EXPECT_TRUE(fs_.is_dirpath("a/"));
  EXPECT_FALSE(fs_.is_dirpath("x/"));
  EXPECT_FALSE(fs_.is_dirpath("b/"));
  EXPECT_FALSE(fs_.is_dirpath("a.txt/"));
  EXPECT_FALSE(fs_.is_dirpath("a/b/"));
  EXPECT_FALSE(fs_.is_dirpath("a/b"));
  EXPECT_FALSE(fs_.is_dirpath("a.txt"));
  EXPECT_FALSE(fs_.is_dirpath("b"));
  EXPECT_FALSE(fs_.is_dirpath(""));
}

TEST_F(LockedFs, AddRefusesAnExistingEntry)
{
  // A second add of the same path and an add of a directory name are both refused, and the
  // directory "a" survives the refusal.
  EXPECT_EQ(fs_.add("a/b"), 0);
  EXPECT_EQ(fs_.add("a/b"), 33);
  EXPECT_EQ(locked_fs_detail(), std::string("a/b: ") + system_error_text(EEXIST));
  EXPECT_EQ(fs_.add("a"), 33);
  EXPECT_EQ(locked_fs_detail(), std::string("a: ") + system_error_text(EISDIR));
  EXPECT_TRUE(fs_.is_dirpath("a"));
  // A name with a trailing '/' or no name at all is no file, for edit (which adds) as for add.
  EXPECT_EQ(fs_.add("a/"), 33);
  EXPECT_EQ(locked_fs_detail(), std::string("a/: ") + system_error_text(EISDIR));
  EXPECT_EQ(fs_.edit("n/"), 33);
  EXPECT_EQ(locked_fs_detail(), std::string("n/: ") + system_error_text(EISDIR));
  EXPECT_FALSE(fs_.is_dirpath("n"));
  EXPECT_EQ(fs_.add(""), 33);
  EXPECT_EQ(locked_fs_detail(), std::string(": ") + system_error_text(ENOENT));
  // After all the refusals the listing holds only the first entry; its first 13 characters are cut
  // off before the path is compared.
  qvector<qstring> listing;
  fs_.list_dir(&listing, "");
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(std::string(listing[0].c_str()).substr(13), "a/b");
}

TEST_F(LockedFs, AddAndEditWriteGeneratedNumbersAndTakeSerials)
{
  // The checks run on a thread of their own and compare against fixed values; edit replaces the
  // content and moves the modification serial forward, and editing a missing path adds it instead
  // of failing.
  std::thread([this] {
    EXPECT_EQ(fs_.add("n"), 0);
    EXPECT_EQ(content("n"), "231794730");
    file_info_t first;
    ASSERT_EQ(fs_.stat(&first, "n"), 0);
    EXPECT_EQ(fs_.edit("n"), 0);
    EXPECT_EQ(content("n"), std::to_string(1126946332u ^ 231794730u));
    file_info_t second;
    ASSERT_EQ(fs_.stat(&second, "n"), 0);
    EXPECT_GT(second.modification_time, first.modification_time);
    EXPECT_EQ(fs_.edit("missing"), 0); // added instead
    EXPECT_NE(content("missing"), "<missing>");
  }).join();
}

TEST_F(LockedFs, StatGivesSizeSerialAndRegularFileMode)
{
  put("w/f", "12345");
  file_info_t info;
  // Preset to 99 so the test sees stat overwrite the field with 0.
  info.inode = 99;
  ASSERT_EQ(fs_.stat(&info, "w/f"), 0);
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(info.mode, 0x8000u);
  EXPECT_EQ(info.inode, 0u);
  EXPECT_GT(info.modification_time, 0u);
  // A name that is only a directory is no file to stat: the call returns 3 with the bare path as
  // detail, unlike the "path: text" form of open and add.
  EXPECT_EQ(fs_.stat(&info, "w"), 3); // only a directory
  EXPECT_EQ(locked_fs_detail(), "w");
  // A null info pointer is accepted, which makes the call a bare existence check.
  EXPECT_EQ(fs_.stat(nullptr, "w/f"), 0);
}

TEST_F(LockedFs, SerialsStartAtOneAndEveryWriteOpenTakesTheNext)
{
  // modification_time is a serial here, not a clock: the first write open takes 1, writing "b"
  // takes 2 and rewriting "a" takes 3.
  put("a", "x");
  file_info_t info;
  fs_.stat(&info, "a");
  EXPECT_EQ(info.modification_time, 1u);
  put("b", "y");
  put("a", "z");
  fs_.stat(&info, "a");
  EXPECT_EQ(info.modification_time, 3u);
}

TEST_F(LockedFs, RemoveDropsTheEntryButOpenFilesStayUsable)
{
  // The reader stays open across remove; it can still be read and closed, but it gets 0 bytes
  // because remove empties the content.
  put("f", "data");
  fs_file_t *reader = open("f", FS_OPEN_READ);
  EXPECT_EQ(fs_.remove("f", 0), 0);
  EXPECT_EQ(fs_.stat(nullptr, "f"), 3);
  EXPECT_EQ(fs_.remove("f", 0), 3);
  EXPECT_EQ(locked_fs_detail(), "f");
  char buf[8];
  uint64_t n = sizeof(buf);
  EXPECT_EQ(reader->read(&n, buf), 0);
  EXPECT_EQ(n, 0u); // its content was emptied
  EXPECT_EQ(reader->close(false), 0);
}

TEST_F(LockedFs, OpenForReadingAMissingEntryFails)
{
  fs_file_t *file = nullptr;
  EXPECT_EQ(fs_.open(&file, "nope", FS_OPEN_READ), 33);
  EXPECT_EQ(locked_fs_detail(), std::string("nope: ") + system_error_text(ENOENT));
}

TEST_F(LockedFs, WritesGrowCutAndZeroFill)
{
  // Seeking past the end and writing fills the gap with zero bytes: seek to 10, write 3, tell
  // gives 13, and the content is ten zero bytes then "abc".
  fs_file_t *file = open("z", FS_OPEN_WRITE);
  EXPECT_EQ(file->seek(10), 10);
  uint64_t n = 3;
  EXPECT_EQ(file->write(&n, "abc"), 0);
  EXPECT_EQ(file->tell(), 13u);
  file->close(true);
  EXPECT_EQ(content("z"), std::string(10, '\0') + "abc");

  put("e", "12345678");
  // A zero-length write at position 3 cuts the content there, so "abcdefgh" becomes "abc".
  file = open("e", FS_OPEN_WRITE); // a write open empties the content at once
  EXPECT_EQ(content("e"), "");
  n = 8;
  file->write(&n, "abcdefgh");
  file->seek(3);
  n = 0;
  EXPECT_EQ(file->write(&n, ""), 0);
  file->close(true);
  EXPECT_EQ(content("e"), "abc");

  // A fresh write open empties the file, and a zero-length write at 5 then grows it to five zero
  // bytes.
  file = open("e", FS_OPEN_WRITE);
  file->seek(5);
  n = 0;
  file->write(&n, "");
  file->close(true);
  EXPECT_EQ(content("e"), std::string(5, '\0'));
}

TEST_F(LockedFs, AWriteBeyondAnyPossibleSizeFails)
{
  fs_file_t *file = open("big", FS_OPEN_WRITE);
  // Position UINT64_MAX - 1 plus 4 bytes would pass the largest 64-bit value, so the write fails
  // and reports 0 bytes written.
  file->seek(UINT64_MAX - 1);
  uint64_t n = 4;
  EXPECT_EQ(file->write(&n, "abcd"), 33);
  EXPECT_EQ(n, 0u);
  file->close(false);
}

TEST_F(LockedFs, ReadsStopAtTheEnd)
{
  put("r", "0123456789");
  // Reading past the end is not an error: n comes back 0 both at the exact end and after seeking
  // to 100.
  fs_file_t *file = open("r", FS_OPEN_READ);
  char buf[16];
  uint64_t n = 4;
  EXPECT_EQ(file->read(&n, buf), 0);
  EXPECT_EQ(std::string(buf, n), "0123");
  file->seek(8);
  n = 16;
  EXPECT_EQ(file->read(&n, buf), 0);
  EXPECT_EQ(std::string(buf, n), "89");
  n = 16;
  EXPECT_EQ(file->read(&n, buf), 0);
  EXPECT_EQ(n, 0u);
  file->seek(100);
  n = 16;
  EXPECT_EQ(file->read(&n, buf), 0);
  EXPECT_EQ(n, 0u);
  file->close(false);
}

TEST_F(LockedFs, DigestFlagRecordsOnCommitOnly)
{
  put("d/f", "alpha");
  // A digest read closed with false records nothing; closed with true, flush_cache writes a line
  // to the directory's cache file holding serial, size, upper-case MD5 hex and the bare name.
  fs_file_t *file = open("d/f", FS_OPEN_READ | FS_OPEN_DIGEST);
  char buf[8];
  uint64_t n = sizeof(buf);
  file->read(&n, buf);
  file->close(false);
  fs_.flush_cache();
  EXPECT_EQ(content("d/.arkive_cache"), "<missing>");

  file = open("d/f", FS_OPEN_READ | FS_OPEN_DIGEST);
  n = sizeof(buf);
  file->read(&n, buf);
  file->close(true);
  fs_.flush_cache();
  file_info_t status;
  fs_.stat(&status, "d/f");
  EXPECT_EQ(content("d/.arkive_cache"),
            std::to_string(status.modification_time) + " 5 2C1743A391305FBF367DF8E4F069F9F9 f\n"); // MD5 of "alpha"
}

struct chdir_case_t
{
  const char *from;
  const char *to;
  const char *expected;
};

TEST_F(LockedFs, ChdirJoinsAndNormalisesSeparators)
{
  // Relative targets join onto the current directory, a final separator is dropped, absolute and
  // drive targets replace it, backslashes become '/', and from an empty directory a relative
  // target starts at "/".
  const chdir_case_t cases[] = {
    {"/w", "x", "/w/x"},  {"", "C:\\y\\", "C:/y"}, {"/w", "/", "/"},        {"/w", "C:/", "C:/"},
    {"/w", "x/", "/w/x"}, {"", "rel", "/rel"},     {"/w", "\\abs", "/abs"},
  };
  for ( const chdir_case_t &c : cases )
  {
    locked_fs_t fs;
    // An empty "from" leaves the file system with its initial empty current directory.
    if ( *c.from != '\0' )
      fs.chdir(c.from);
    EXPECT_EQ(fs.chdir(c.to), 0);
    qstring cwd;
    fs.getcwd(&cwd);
    EXPECT_EQ(cwd, c.expected) << c.from << " + " << c.to;
  }
}

TEST_F(LockedFs, HasAnEntryTable)
{
  EXPECT_TRUE(fs_.has_entry_table());
}

TEST_F(LockedFs, ReadWholeFileWithTheLockHeld)
{
  // The shared lock is taken first, and the third argument tells read_whole_file that the caller
  // already holds it.
  put("f", "held");
  rwlock_guard_t guard(fs_.lock(), "test", rwlock_mode::shared);
  byte_buffer_t bytes;
  EXPECT_EQ(fs_.read_whole_file(&bytes, "f", true), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()), "held");
}

TEST_F(LockedFs, ReadersOfManyThreadsNeverSeeAHalfWrittenFile)
{
  // Four readers open, read, stat and test the name in a loop while the main thread rewrites the
  // file 300 times, each time with one letter; an empty read is tolerated because a write open
  // empties the content before writing.
  put("shared", std::string(4096, 'a'));
  std::atomic<bool> stop {false};
  std::atomic<int> torn {0};
  std::atomic<int> reads {0};
  std::vector<std::thread> readers;
  for ( int t = 0; t < 4; ++t )
    readers.emplace_back([&] {
      std::vector<char> buf(8192);
      while ( !stop )
      {
        fs_file_t *file = nullptr;
        // A failed open is retried rather than counted as torn.
        if ( fs_.open(&file, "shared", FS_OPEN_READ | FS_OPEN_NO_PROGRESS) != 0 )
          continue;
        uint64_t n = buf.size();
        file->read(&n, buf.data());
        file->close(false);
        const std::string got(buf.data(), n);
        // Torn means a non-empty read that is not 4096 bytes or mixes letters.
        if ( !got.empty() && (got.size() != 4096 || got.find_first_not_of(got[0]) != std::string::npos) )
          ++torn;
        fs_.is_dirpath("shared");
        fs_.stat(nullptr, "shared");
        ++reads;
      }
    });
  for ( int i = 0; i < 300; ++i )
    put("shared", std::string(4096, char('a' + i % 26)));
  // Waits for at least 100 reads so the readers ran alongside the writes before stop ends them.
  while ( reads < 100 )
    std::this_thread::yield();
  stop = true;
  for ( std::thread &reader : readers )
    reader.join();
  EXPECT_EQ(torn, 0);
}

TEST(LockedFsDeathTest, MisuseOfOpenFilesAndTheLockIsAnInternalError)
{
  locked_fs_t fs;
  fs_file_t *writer = nullptr;
  ASSERT_EQ(fs.open(&writer, "f", FS_OPEN_WRITE), 0);
  char buf[4];
  uint64_t n = sizeof(buf);
  // Each misuse ends the process with exit code 1 and its own internal error number: reading a
  // writer, writing a reader, claiming FS_OPEN_LOCK_HELD without the lock or with only a shared
  // lock for a write, add under a shared lock, and is_dirpath under an exclusive lock.
  EXPECT_EXIT(writer->read(&n, buf), testing::ExitedWithCode(1), "internal error 2241");
  writer->close(true);

  fs_file_t *reader = nullptr;
  ASSERT_EQ(fs.open(&reader, "f", FS_OPEN_READ), 0);
  EXPECT_EXIT(reader->write(&n, "abcd"), testing::ExitedWithCode(1), "internal error 2242");
  reader->close(false);

  fs_file_t *file = nullptr;
  EXPECT_EXIT(fs.open(&file, "f", FS_OPEN_READ | FS_OPEN_LOCK_HELD), testing::ExitedWithCode(1), "internal error 2708");
  EXPECT_EXIT(
    {
      rwlock_guard_t guard(fs.lock(), "test", rwlock_mode::shared);
      fs.open(&file, "f", FS_OPEN_WRITE | FS_OPEN_LOCK_HELD);
    },
    testing::ExitedWithCode(1), "internal error 2708");
  EXPECT_EXIT(
    {
      rwlock_guard_t guard(fs.lock(), "test", rwlock_mode::shared);
      fs.add("g");
    },
    testing::ExitedWithCode(1), "internal error 2388");
  EXPECT_EXIT(
    {
      rwlock_guard_t guard(fs.lock(), "test", rwlock_mode::exclusive);
      fs.is_dirpath("g");
    },
    testing::ExitedWithCode(1), "internal error 2386");
}

TEST(LockedFsWithoutCache, AddAndEditNeedNoCacheHere)
{
  // No checksum cache is attached here, unlike in the fixture, and add and edit still succeed.
  locked_fs_t fs;
  EXPECT_EQ(fs.add("f"), 0);
  EXPECT_EQ(fs.edit("f"), 0);
  EXPECT_EQ(fs.checksum_cache(), nullptr);
}

} // namespace

// Tests of the keyring's credentials against a real Secret Service on a private bus: round trips, replacement
// and deletion, missing and refused credentials, a locked keyring, a hung service, no bus at all, and writers in
// two processes at once.
#include "platform/keyring_credentials.h"

#include "tests/support/env_guard.h"
#include "tests/support/private_keyring.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The keyring on the bus this process's environment names, as the program's own callers find it.
keyring_credentials_t keyring_here(keyring_credentials_t::timeouts_t timeouts = {})
{
  // The environment is read here, at each call, and an unset variable becomes an empty string, so
  // keyring_credentials_t sees only these two values. A test that changes the environment must
  // therefore call this after the change. The last test relies on this when its env_guard_t
  // objects are in place.
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char *runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  return keyring_credentials_t({address != nullptr ? address : "", runtime_dir != nullptr ? runtime_dir : ""},
                               timeouts);
}

// Copies one byte per character. A string_view made from a literal stops at its first zero byte,
// so the rows that need a zero byte build a std::string with an explicit length first, such as 7
// bytes for "s3cret\0".
std::vector<std::uint8_t> bytes(std::string_view text)
{
  return {text.begin(), text.end()};
}

// Each test gets its own private_keyring_t, built before SetUp runs. SetUp stops the test with the
// keyring's failure text when that keyring is not ready.
class KeyringCredentials : public testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(keyring_.ready()) << keyring_.failure(); }

  private_keyring_t keyring_;
};

TEST_F(KeyringCredentials, RoundTripsAwkwardTextsAndSecrets)
{
  struct row
  {
    const char *label;
    std::string target;
    std::string user;
    std::vector<std::uint8_t> secret;
  };
  // The rows cover byte-exact round trips: zero bytes, bytes above 0x7F, control characters and
  // percent signs in names, multi-byte UTF-8, and an empty secret and an empty user.
  const std::vector<row> rows = {
    {"password with its zero byte", "alice@arkive.example:65433/arkstore", "alice", bytes(std::string("s3cret\0", 7))},
    {"empty secret", "bob@host:1/arkstore", "bob", {}},
    {"zero bytes and high bytes", "carol@host:2/arkstore_proxy", "carol", {0, 1, 0xFF, 0x80, 0, 0x7F}},
    {"line breaks, tabs and percent signs", "d%0a\tx@h\n:3/s", "d%0a\tx\r\n", bytes("a\tb\nc%d")},
    {"UTF-8 names", "\xC3\xA9lodie@h\xC3\xB4te:4/arkstore", "\xC3\xA9lodie", bytes("\xE2\x82\xAC")},
    {"empty user", "@host:5/arkstore", "", bytes("x")},
  };
  const keyring_credentials_t keyring = keyring_here();
  // Every row is written before any is read back. A write that clobbered another target would then
  // show up as a wrong user or secret for that row.
  for ( const row &r : rows )
    ASSERT_EQ(keyring.write({r.target, r.user, r.secret}), 0) << r.label;
  for ( const row &r : rows )
  {
    generic_credential_t got;
    ASSERT_EQ(keyring.read(r.target, &got), 0) << r.label;
    EXPECT_EQ(got.target, r.target) << r.label;
    EXPECT_EQ(got.user, r.user) << r.label;
    EXPECT_EQ(got.secret, r.secret) << r.label;
    // The test's own view of the keyring must hold exactly one item per target, so a round trip
    // cannot pass by leaving stale copies behind.
    EXPECT_EQ(keyring_.count_items(r.target), 1) << r.label;
  }
}

TEST_F(KeyringCredentials, WritingAgainReplacesOnlyThatCredential)
{
  const keyring_credentials_t keyring = keyring_here();
  ASSERT_EQ(keyring.write({"a@h:1/arkstore", "a", bytes("first")}), 0);
  ASSERT_EQ(keyring.write({"b@h:1/arkstore", "b", bytes("other")}), 0);
  // A second write to "a@h:1/arkstore" must replace its secret in place: one item, holding
  // "second". The "b" credential written in between must stay as it was.
  ASSERT_EQ(keyring.write({"a@h:1/arkstore", "a", bytes("second")}), 0);
  generic_credential_t got;
  ASSERT_EQ(keyring.read("a@h:1/arkstore", &got), 0);
  EXPECT_EQ(got.secret, bytes("second"));
  EXPECT_EQ(keyring_.count_items("a@h:1/arkstore"), 1);
  // The same target under another user is still one credential.
  ASSERT_EQ(keyring.write({"a@h:1/arkstore", "a2", bytes("third")}), 0);
  ASSERT_EQ(keyring.read("a@h:1/arkstore", &got), 0);
  EXPECT_EQ(got.user, "a2");
  EXPECT_EQ(got.secret, bytes("third"));
  EXPECT_EQ(keyring_.count_items("a@h:1/arkstore"), 1);
  // Checked last, after both rewrites of "a", to show they did not touch the credential of any
  // other target.
  ASSERT_EQ(keyring.read("b@h:1/arkstore", &got), 0);
  EXPECT_EQ(got.secret, bytes("other"));
}

TEST_F(KeyringCredentials, MissingCredentialsAreReportedAsMissingKeys)
{
  const keyring_credentials_t keyring = keyring_here();
  generic_credential_t got;
  got.user = "untouched";
  EXPECT_EQ(keyring.read("nobody@nowhere:1/arkstore", &got), ENOKEY);
  EXPECT_EQ(keyring.remove("nobody@nowhere:1/arkstore"), ENOKEY);
  ASSERT_EQ(keyring.write({"u@h:1/arkstore", "u", bytes("pw")}), 0);
  // Lookup is by the whole target string. A different service suffix or a change of letter case
  // finds nothing, even though "u@h:1/arkstore" exists.
  EXPECT_EQ(keyring.read("u@h:1/arkstore_proxy", &got), ENOKEY) << "other service";
  EXPECT_EQ(keyring.read("U@h:1/arkstore", &got), ENOKEY) << "names are compared byte for byte";
  EXPECT_EQ(keyring.read("", &got), ENOKEY) << "no credential has an empty target";
  EXPECT_EQ(got.user, "untouched");
  EXPECT_EQ(keyring.remove("u@h:1/arkstore"), 0);
  // A removal must really delete: the read after it and a second removal both report ENOKEY, and
  // the item count drops to zero.
  EXPECT_EQ(keyring.read("u@h:1/arkstore", &got), ENOKEY) << "deleted";
  EXPECT_EQ(keyring.remove("u@h:1/arkstore"), ENOKEY) << "deleted twice";
  EXPECT_EQ(keyring_.count_items("u@h:1/arkstore"), 0);
}

TEST_F(KeyringCredentials, TextsTheBusCannotCarryAreRefused)
{
  const keyring_credentials_t keyring = keyring_here();
  generic_credential_t got;
  // Each write here is refused with EINVAL before anything is stored: empty target, invalid UTF-8
  // in target or user, or an embedded zero byte.
  EXPECT_EQ(keyring.write({"", "u", bytes("pw")}), EINVAL) << "empty target";
  EXPECT_EQ(keyring.write({"u\xFF@h:1/arkstore", "u", bytes("pw")}), EINVAL) << "target not UTF-8";
  EXPECT_EQ(keyring.write({"u@h:1/arkstore", "\xC3", bytes("pw")}), EINVAL) << "user not UTF-8";
  // The explicit length of 15 keeps the zero byte after "u" inside the target. Built from the bare
  // literal, the string would be just "u".
  EXPECT_EQ(keyring.write({std::string("u\0@h:1/arkstore", 15), "u", bytes("pw")}), EINVAL) << "zero byte";
  EXPECT_EQ(keyring.read("u\xFF@h:1/arkstore", &got), EINVAL);
  EXPECT_EQ(keyring.remove("u\xFF@h:1/arkstore"), EINVAL);
}

TEST_F(KeyringCredentials, LockedKeyringThatStaysLockedFailsWithAReason)
{
  const keyring_credentials_t keyring = keyring_here();
  ASSERT_EQ(keyring.write({"u@h:1/arkstore", "u", bytes("pw")}), 0);
  // Locks the keyring after one credential is stored. Every operation must then fail with EACCES,
  // and read and write must also fill in their reason.
  ASSERT_TRUE(keyring_.lock());
  // The unlock prompt finds no prompter on the private bus: the user's "no".
  generic_credential_t got;
  std::string why;
  EXPECT_EQ(keyring.read("u@h:1/arkstore", &got, &why), EACCES);
  EXPECT_FALSE(why.empty());
  why.clear();
  EXPECT_EQ(keyring.write({"v@h:1/arkstore", "v", bytes("pw2")}, &why), EACCES);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(keyring.remove("u@h:1/arkstore"), EACCES);
  // The counts show that a refused remove and a refused write changed nothing in the store.
  EXPECT_EQ(keyring_.count_items("u@h:1/arkstore"), 1) << "nothing was deleted";
  EXPECT_EQ(keyring_.count_items("v@h:1/arkstore"), 0) << "nothing was written";
}

TEST_F(KeyringCredentials, HungServiceTimesOutInsteadOfBlocking)
{
  // Both times are set to 200 ms so that a hung call fails quickly. The 10 s bound below checks
  // the total time.
  const keyring_credentials_t::timeouts_t short_times {200ms, 200ms};
  const keyring_credentials_t keyring = keyring_here(short_times);
  // Written with the usual times: a busy machine's first call may take longer than the short ones.
  ASSERT_EQ(keyring_here().write({"u@h:1/arkstore", "u", bytes("pw")}), 0);
  // From here the service stops answering. Read, write and remove must each give ETIMEDOUT, and
  // answers() must be false.
  keyring_.freeze(true);
  const auto start = std::chrono::steady_clock::now();
  generic_credential_t got;
  std::string why;
  EXPECT_EQ(keyring.read("u@h:1/arkstore", &got, &why), ETIMEDOUT);
  EXPECT_EQ(why, "the keyring did not answer in time");
  EXPECT_EQ(keyring.write({"v@h:1/arkstore", "v", bytes("pw")}), ETIMEDOUT);
  EXPECT_EQ(keyring.remove("u@h:1/arkstore"), ETIMEDOUT);
  EXPECT_FALSE(keyring.answers());
  // Each operation waits for one call's time and its cancellation; far less than the bus's own 25 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  keyring_.freeze(false);
  // The same short times reach the service again; a busy machine may need a few tries for the first answer.
  int answer = ETIMEDOUT;
  // Retries only on ETIMEDOUT, at most 25 times. Any other code ends the loop at once and fails
  // the assertion below.
  for ( int tries = 0; tries < 25 && answer == ETIMEDOUT; ++tries )
    answer = keyring.read("u@h:1/arkstore", &got);
  ASSERT_EQ(answer, 0) << "the service answers again";
  EXPECT_EQ(got.secret, bytes("pw"));
}

TEST_F(KeyringCredentials, TheCallerSaysWhetherThereIsABus)
{
  // The environment names the private bus; the keyring reads it only through its caller's values.
  EXPECT_TRUE(keyring_here().answers());
  std::string why;
  // Empty address and empty runtime folder: answers() is false, and the reason must be exactly "no
  // session bus".
  EXPECT_FALSE(keyring_credentials_t({"", ""}).answers(&why));
  EXPECT_EQ(why, "no session bus");
}

TEST_F(KeyringCredentials, WritersInTwoProcessesAtOnceLoseNothing)
{
  // Passed to each writer as ROUNDS. The loops below read back targets "first-0" to "second-14",
  // so the two values must stay the same.
  constexpr int rounds = 15;
  char self[PATH_MAX] = {};
  // readlink does not write a terminating zero. Reading at most PATH_MAX - 1 bytes into the
  // zero-filled buffer keeps the last byte zero. The writer program is looked for next to the test
  // binary.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string writer = (fs::path(self).parent_path() / "keyring_writer").string();
  const std::string round_count = std::to_string(rounds);
  std::vector<pid_t> children;
  for ( const char *name : {"first", "second"} )
  {
    // Both children are started before either is waited for, so their writes to the keyring
    // overlap.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if ( pid == 0 )
    {
      execl(writer.c_str(), writer.c_str(), name, round_count.c_str(), nullptr);
      // Reached only if execl fails. _exit keeps the forked copy from running the rest of this
      // test or flushing the parent's stdio buffers a second time. The status 127 then fails the
      // exit check below.
      _exit(127);
    }
    children.push_back(pid);
  }
  for ( const pid_t pid : children )
  {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Exit status 0 from the writer means every write and read-back in every round succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  const keyring_credentials_t keyring = keyring_here();
  // All 2 × 15 per-process credentials must be readable with their own secrets, so no write was
  // lost to the other process.
  for ( const std::string name : {"first", "second"} )
    for ( int round = 0; round < rounds; ++round )
    {
      const std::string target = name + "-" + std::to_string(round);
      generic_credential_t got;
      ASSERT_EQ(keyring.read(target, &got), 0) << target;
      EXPECT_EQ(got.secret, bytes(name + " secret " + std::to_string(round))) << target;
    }
  generic_credential_t shared;
  ASSERT_EQ(keyring.read("shared", &shared), 0);
  // Both writers rewrote "shared" each round. Either may have won the race, but there must be
  // exactly one item.
  EXPECT_TRUE(shared.secret == bytes("first") || shared.secret == bytes("second"));
  EXPECT_EQ(keyring_.count_items("shared"), 1);
}

// Not a fixture of its own keyring: these run with no Secret Service at all.
TEST(KeyringCredentialsWithoutBus, NoBusOrNoServiceIsNotConnected)
{
  struct row
  {
    const char *label;
    const char *address;
    const char *runtime_dir;
  };
  // A socket path under the temporary folder that nothing listens on.
  const std::string missing_socket = "unix:path=" + (fs::temp_directory_path() / "no-such-bus").string();
  const std::string runtime = fs::temp_directory_path().string();
  const row rows[] = {
    {"a bus address where nothing listens", missing_socket.c_str(), nullptr},
    {"no address and no bus in the runtime folder", nullptr, runtime.c_str()},
    {"no address and no runtime folder", nullptr, nullptr},
  };
  for ( const row &r : rows )
  {
    // The guards hold for one loop pass only. keyring_here runs after them, so it builds the
    // keyring from this row's values.
    const env_guard_t address("DBUS_SESSION_BUS_ADDRESS", r.address);
    const env_guard_t runtime_dir("XDG_RUNTIME_DIR", r.runtime_dir);
    const keyring_credentials_t keyring = keyring_here();
    std::string why;
    EXPECT_FALSE(keyring.answers(&why)) << r.label;
    EXPECT_FALSE(why.empty()) << r.label;
    generic_credential_t got;
    // With no bus reachable, every operation must report ENOTCONN rather than a time-out or a
    // missing key.
    EXPECT_EQ(keyring.read("u@h:1/arkstore", &got), ENOTCONN) << r.label;
    EXPECT_EQ(keyring.write({"u@h:1/arkstore", "u", bytes("pw")}), ENOTCONN) << r.label;
    EXPECT_EQ(keyring.remove("u@h:1/arkstore"), ENOTCONN) << r.label;
  }
}

TEST(KeyringCredentialsWithoutBus, BusWithoutAServiceIsNotConnected)
{
  // This test runs its own private bus in place of the fixture, so it can stop the service midway.
  private_keyring_t keyring_bus;
  ASSERT_TRUE(keyring_bus.ready()) << keyring_bus.failure();
  const keyring_credentials_t keyring = keyring_here();
  EXPECT_TRUE(keyring.answers());
  // The private bus starts no service on demand: without its daemon, nobody answers.
  keyring_bus.stop_service();
  std::string why;
  EXPECT_FALSE(keyring.answers(&why));
  generic_credential_t got;
  EXPECT_EQ(keyring.read("u@h:1/arkstore", &got), ENOTCONN);
}

} // namespace

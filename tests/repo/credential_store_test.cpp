// Tests of the credential store: naming, round trips, the error texts of bad parts and of missing or
// unreachable credentials, the process-wide instance, and the store in a private desktop keyring with the move of
// an earlier version's passwords out of the file.
#include "repo/credential_store.h"

#include "core/error_state.h"
#include "platform/generic_credentials.h"
#include "platform/keyring_credentials.h"
#include "tests/support/env_guard.h"
#include "tests/support/private_keyring.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

byte_buffer_t buffer(std::string_view text)
{
  // Copies each char as one byte, so embedded NUL characters in the input survive.
  byte_buffer_t b;
  for ( const char c : text )
    b.push_back(uint8_t(c));
  return b;
}

std::string text_of(const byte_buffer_t &b)
{
  // Byte-for-byte copy, so a secret with a NUL byte keeps its full length.
  return std::string(b.begin(), b.end());
}

// The user's credential file as the store finds it.
generic_credential_file_t user_file()
{
  // Unset variables become empty strings, the same inputs the store is expected to use to find its
  // default folder.
  const char *config = std::getenv("XDG_CONFIG_HOME");
  const char *home = std::getenv("HOME");
  return generic_credential_file_t(generic_credential_file_t::default_dir(config != nullptr ? config : "",
                                                                          home != nullptr ? home : ""));
}

class CredentialStore : public testing::Test
{
protected:
  void SetUp() override
  {
    // Each test starts without stored credentials.
    fs::remove(fs::path(user_file().file_path()));
  }

  // Default-constructed store: with no secret service on the tests' bus it keeps credentials in
  // the user file, which the first tests read back directly.
  os_credential_store_t store_;
};

TEST_F(CredentialStore, SecretIsStoredUnderUserTargetAndService)
{
  qstring error;
  // A three-byte secret ending in NUL shows that secrets are binary and not cut at a zero byte.
  ASSERT_TRUE(store_.write_secret("alice", "server.example:65433", "arkstore", buffer(std::string("pw\0", 3)), &error))
    << error.c_str();
  generic_credential_t raw;
  // The credential is named user@target/service and keeps the user as a separate field.
  ASSERT_EQ(user_file().read("alice@server.example:65433/arkstore", &raw), 0);
  EXPECT_EQ(raw.user, "alice");
  EXPECT_EQ(std::string(raw.secret.begin(), raw.secret.end()), std::string("pw\0", 3));

  // Prefilled with "kept:" to show that read_secret appends to the buffer rather than replacing
  // it.
  byte_buffer_t out = buffer("kept:");
  ASSERT_TRUE(store_.read_secret(&out, "alice", "server.example:65433", "arkstore", &error));
  EXPECT_EQ(text_of(out), std::string("kept:pw\0", 8)) << "the secret is appended";
}

TEST_F(CredentialStore, WritingTwiceKeepsOneCredentialWithTheSecondSecret)
{
  ASSERT_TRUE(store_.write_secret("u", "h:1", "arkstore", buffer("first"), nullptr));
  ASSERT_TRUE(store_.write_secret("u", "h:1", "arkstore", buffer("second"), nullptr));
  // A different service is a separate credential, so this write must not replace the "arkstore"
  // one.
  ASSERT_TRUE(store_.write_secret("u", "h:1", "arkstore_proxy", buffer("proxy"), nullptr));
  byte_buffer_t out;
  ASSERT_TRUE(store_.read_secret(&out, "u", "h:1", "arkstore", nullptr));
  EXPECT_EQ(text_of(out), "second");
  out.clear();
  ASSERT_TRUE(store_.read_secret(&out, "u", "h:1", "arkstore_proxy", nullptr));
  EXPECT_EQ(text_of(out), "proxy");
}

TEST_F(CredentialStore, DeletingRemovesOnlyThatCredentialAndMissingOnesCountAsDeleted)
{
  ASSERT_TRUE(store_.write_secret("u", "h:1", "arkstore", buffer("pw"), nullptr));
  ASSERT_TRUE(store_.write_secret("u", "h:1", "arkstore_proxy", buffer("pp"), nullptr));
  // Preset so the check below proves that successful deletes never write the error string.
  qstring error = "untouched";
  EXPECT_TRUE(store_.delete_secret("u", "h:1", "arkstore", &error));
  EXPECT_TRUE(store_.delete_secret("u", "h:1", "arkstore", &error)) << "already gone";
  EXPECT_TRUE(store_.delete_secret("nobody", "h:1", "arkstore", &error)) << "never stored";
  EXPECT_EQ(error, "untouched");
  byte_buffer_t out;
  EXPECT_FALSE(store_.read_secret(&out, "u", "h:1", "arkstore", nullptr));
  EXPECT_TRUE(store_.read_secret(&out, "u", "h:1", "arkstore_proxy", nullptr));
}

TEST_F(CredentialStore, ReadingAMissingCredentialGivesTheSystemsMessage)
{
  // Preset to "x" to show that a failed read leaves the buffer untouched.
  byte_buffer_t out = buffer("x");
  qstring error;
  EXPECT_FALSE(store_.read_secret(&out, "u", "h:1", "arkstore", &error));
  // The missing-credential error is the system's text for ENOKEY as produced by win_error_text.
  EXPECT_EQ(error, win_error_text(ENOKEY));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(text_of(out), "x");
  EXPECT_FALSE(store_.read_secret(&out, "u", "h:1", "arkstore", nullptr)) << "no error string to fill";
}

TEST_F(CredentialStore, BadPartsAreRefusedWithoutTouchingTheFile)
{
  struct row
  {
    const char *label;
    const char *user;
    const char *target;
    const char *service;
    const char *error;
  };
  // Null parts give one message and bytes that are not valid UTF-8 give another: a lone lead byte,
  // an invalid 0xFF byte, and an overlong form.
  const row rows[] = {
    {"null user", nullptr, "h:1", "arkstore", "Invalid credentionals"},
    {"null target", "u", nullptr, "arkstore", "Invalid credentionals"},
    {"null service", "u", "h:1", nullptr, "Invalid credentionals"},
    {"user not UTF-8", "\xC3", "h:1", "arkstore", "Conversion error"},
    {"target not UTF-8", "u", "h\xFF:1", "arkstore", "Conversion error"},
    {"service overlong", "u", "h:1", "\xC0\xAF", "Conversion error"},
  };
  for ( const row &r : rows )
  {
    qstring error;
    byte_buffer_t out;
    EXPECT_FALSE(store_.write_secret(r.user, r.target, r.service, buffer("pw"), &error)) << r.label;
    EXPECT_EQ(error, r.error) << r.label;
    error.clear();
    EXPECT_FALSE(store_.read_secret(&out, r.user, r.target, r.service, &error)) << r.label;
    EXPECT_EQ(error, r.error) << r.label;
    error.clear();
    EXPECT_FALSE(store_.delete_secret(r.user, r.target, r.service, &error)) << r.label;
    EXPECT_EQ(error, r.error) << r.label;
    // The same refusal holds when no error string is passed.
    EXPECT_FALSE(store_.write_secret(r.user, r.target, r.service, buffer("pw"), nullptr)) << r.label;
  }
  // Checked after every row, so none of the failed calls created the credential file.
  EXPECT_FALSE(fs::exists(user_file().file_path()));
}

TEST_F(CredentialStore, UnreachableFolderFailsWithTheSystemsMessage)
{
  // Requires XDG_CONFIG_HOME to be set in the test environment; blocker is a regular file placed
  // beside it.
  const fs::path blocker = fs::path(std::getenv("XDG_CONFIG_HOME")).parent_path() / "not-a-folder";
  std::ofstream(blocker) << "x";
  // With the config folder pointing at a regular file, no folder can exist beneath it, so every
  // operation fails with ENOTDIR.
  const env_guard_t config("XDG_CONFIG_HOME", blocker.c_str());
  qstring error;
  byte_buffer_t out;
  EXPECT_FALSE(store_.write_secret("u", "h:1", "arkstore", buffer("pw"), &error));
  EXPECT_EQ(error, win_error_text(ENOTDIR));
  error.clear();
  EXPECT_FALSE(store_.read_secret(&out, "u", "h:1", "arkstore", &error));
  EXPECT_EQ(error, win_error_text(ENOTDIR));
  error.clear();
  EXPECT_FALSE(store_.delete_secret("u", "h:1", "arkstore", &error)) << "only a missing entry counts as deleted";
  EXPECT_EQ(error, win_error_text(ENOTDIR));
}

// A credential file or lock that is no regular file is refused at once and named in the failure, as every file the
// program reads by name is.
TEST_F(CredentialStore, AFileOrLockThatIsNoRegularFileIsNamedInTheFailure)
{
  const generic_credential_file_t file = user_file();
  // The same checks run first with the credential file and then with its lock replaced by a FIFO.
  for ( const std::string &path : {file.file_path(), file.lock_path()} )
  {
    SCOPED_TRACE(path);
    fs::create_directories(fs::path(path).parent_path());
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The message is the offending path, ": ", then the system text for ENXIO.
    const std::string expected = path + ": " + win_error_text(ENXIO);
    qstring error;
    byte_buffer_t out;
    // Within 5000 ms, so a call that blocks opening the FIFO fails the test instead of hanging it.
    run_with_watchdog(path, std::chrono::milliseconds(5000), [&] {
      EXPECT_FALSE(store_.read_secret(&out, "u", "h:1", "arkstore", &error));
      EXPECT_EQ(std::string(error.c_str()), expected);
      EXPECT_FALSE(store_.write_secret("u", "h:1", "arkstore", buffer("pw"), &error));
      EXPECT_EQ(std::string(error.c_str()), expected);
      EXPECT_FALSE(store_.delete_secret("u", "h:1", "arkstore", &error));
      EXPECT_EQ(std::string(error.c_str()), expected);
    });
    // Removes the FIFO so the next iteration and the next test start without it.
    fs::remove(path);
  }
}

TEST(CredentialStoreInstance, IsOneStoreForEveryThread)
{
  // Eight threads each record the pointer they were given; all eight must match.
  std::vector<credential_store_t *> seen(8, nullptr);
  std::vector<std::thread> threads;
  for ( size_t i = 0; i < seen.size(); ++i )
    threads.emplace_back([&seen, i] { seen[i] = credential_store_instance(); });
  for ( std::thread &t : threads )
    t.join();
  ASSERT_NE(seen[0], nullptr);
  for ( credential_store_t *s : seen )
    EXPECT_EQ(s, seen[0]);
  // The shared instance must be the operating-system store, not some other credential_store_t.
  EXPECT_NE(dynamic_cast<os_credential_store_t *>(seen[0]), nullptr);
}

TEST(CredentialStorePlace, IsTheKeyringOnlyWhenASecretServiceAnswers)
{
  EXPECT_EQ(os_secret_place(), secret_place_t::private_file) << "the tests' session bus leads nowhere";
  private_keyring_t keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  EXPECT_EQ(os_secret_place(), secret_place_t::desktop_keyring);
  // The bus stays up but nothing answers for the service, so the file is chosen again.
  keyring.stop_service();
  EXPECT_EQ(os_secret_place(), secret_place_t::private_file) << "a bus without the service";
}

TEST(CredentialStorePlace, IsLoggedInWordsAUserUnderstands)
{
  // Collects the UI log requests made while it exists.
  recording_ui_callback_t ui;
  log_secret_place(secret_place_t::desktop_keyring);
  log_secret_place(secret_place_t::private_file);
  const std::vector<ui_request_record_t> logs = ui.requests_of(ui_code_log);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].text, "Passwords are kept in the desktop keyring\n");
  // The file wording includes the full path of the credential file.
  EXPECT_EQ(logs[1].text, "Passwords are kept in " + user_file().file_path() + ", readable by you alone\n");
}

class CredentialStoreInKeyring : public CredentialStore
{
protected:
  void SetUp() override
  {
    // The base SetUp removes the credential file first; only then is the private keyring required
    // to be up.
    CredentialStore::SetUp();
    ASSERT_TRUE(keyring_.ready()) << keyring_.failure();
  }

  // The keyring's copy of a credential: its secret, or "(none)".
  static std::string in_keyring(const char *name)
  {
    generic_credential_t found;
    // Reads the keyring directly, outside the store; any nonzero result counts as absent.
    return desktop_keyring().read(name, &found) == 0 ? std::string(found.secret.begin(), found.secret.end()) : "(none)";
  }
  // The credential file's copy: its secret, or "(none)".
  static std::string in_file(const char *name)
  {
    generic_credential_t found;
    return user_file().read(name, &found) == 0 ? std::string(found.secret.begin(), found.secret.end()) : "(none)";
  }

  // Declared before keyring_store_, so the private keyring is started before the store is
  // constructed.
  private_keyring_t keyring_;
  // Forced to the keyring, whatever detection would choose.
  os_credential_store_t keyring_store_ {secret_place_t::desktop_keyring};
};

TEST_F(CredentialStoreInKeyring, SecretsLiveInTheKeyringAndNeverInTheFile)
{
  qstring error;
  ASSERT_TRUE(keyring_store_.write_secret("alice", "h:1", "arkstore", buffer(std::string("pw\0", 3)), &error))
    << error.c_str();
  EXPECT_EQ(in_keyring("alice@h:1/arkstore"), std::string("pw\0", 3));
  // The keyring store must never create the file, not even on a write.
  EXPECT_FALSE(fs::exists(user_file().file_path()));
  byte_buffer_t out = buffer("kept:");
  ASSERT_TRUE(keyring_store_.read_secret(&out, "alice", "h:1", "arkstore", &error)) << error.c_str();
  EXPECT_EQ(text_of(out), std::string("kept:pw\0", 8));

  ASSERT_TRUE(keyring_store_.delete_secret("alice", "h:1", "arkstore", &error)) << error.c_str();
  EXPECT_TRUE(keyring_store_.delete_secret("alice", "h:1", "arkstore", &error)) << "already gone";
  EXPECT_FALSE(keyring_store_.read_secret(&out, "alice", "h:1", "arkstore", &error));
  EXPECT_EQ(error, win_error_text(ENOKEY));
  EXPECT_FALSE(fs::exists(user_file().file_path())) << "the file store was never touched";
}

TEST_F(CredentialStoreInKeyring, PasswordOfAnEarlierVersionMovesFromTheFileIntoTheKeyring)
{
  // Credentials as an earlier version left them in the file, one with a trailing NUL byte.
  ASSERT_EQ(user_file().write({"u@h:1/arkstore", "u", {'o', 'l', 'd', 0}}), 0);
  ASSERT_EQ(user_file().write({"v@h:1/arkstore", "v", {'o', 't', 'h', 'e', 'r'}}), 0);
  byte_buffer_t out;
  qstring error;
  // The keyring lacks u, so the store falls back to the file, returns the secret and moves it into
  // the keyring.
  ASSERT_TRUE(keyring_store_.read_secret(&out, "u", "h:1", "arkstore", &error)) << error.c_str();
  EXPECT_EQ(text_of(out), std::string("old\0", 4));
  EXPECT_EQ(in_keyring("u@h:1/arkstore"), std::string("old\0", 4));
  EXPECT_EQ(in_file("u@h:1/arkstore"), "(none)") << "moved";
  EXPECT_EQ(in_file("v@h:1/arkstore"), "other") << "not read yet: stays";
  out.clear();
  // The file copy is gone, so only the keyring can answer this second read.
  ASSERT_TRUE(keyring_store_.read_secret(&out, "u", "h:1", "arkstore", &error)) << "now from the keyring";
  EXPECT_EQ(text_of(out), std::string("old\0", 4));
}

TEST_F(CredentialStoreInKeyring, MoveThatFailsHalfwayLeavesThePasswordInTheFile)
{
  ASSERT_EQ(user_file().write({"u@h:1/arkstore", "u", {'o', 'l', 'd'}}), 0);
  // With the keyring locked the move fails, yet the read still returns the file's password and
  // leaves it there.
  ASSERT_TRUE(keyring_.lock()); // and the unlock prompt is declined
  byte_buffer_t out;
  qstring error;
  ASSERT_TRUE(keyring_store_.read_secret(&out, "u", "h:1", "arkstore", &error)) << error.c_str();
  EXPECT_EQ(text_of(out), "old");
  EXPECT_EQ(in_file("u@h:1/arkstore"), "old");
  // No half-written keyring item is left behind.
  EXPECT_EQ(keyring_.count_items("u@h:1/arkstore"), 0);
}

TEST_F(CredentialStoreInKeyring, UnreadableOldFileIsReportedAsTheFilesFault)
{
  const fs::path file = user_file().file_path();
  fs::create_directories(file.parent_path());
  // A file that cannot be parsed makes the fallback read fail with EBADMSG when the keyring lacks
  // the entry.
  std::ofstream(file) << "not a credential file\n";
  byte_buffer_t out;
  qstring error;
  EXPECT_FALSE(keyring_store_.read_secret(&out, "u", "h:1", "arkstore", &error));
  EXPECT_EQ(error, win_error_text(EBADMSG));
  // Writing goes to the keyring and succeeds despite the broken file.
  EXPECT_TRUE(keyring_store_.write_secret("u", "h:1", "arkstore", buffer("new"), &error)) << error.c_str();
  ASSERT_TRUE(keyring_store_.read_secret(&out, "u", "h:1", "arkstore", &error)) << "the keyring answers first";
  EXPECT_EQ(text_of(out), "new");
}

TEST_F(CredentialStoreInKeyring, WritingAndDeletingDropTheFilesOldCopy)
{
  ASSERT_EQ(user_file().write({"u@h:1/arkstore", "u", {'o', 'l', 'd'}}), 0);
  ASSERT_EQ(user_file().write({"v@h:1/arkstore", "v", {'o', 'l', 'd'}}), 0);
  // A keyring write also removes u's old copy from the file, while v's copy stays until its own
  // delete below.
  ASSERT_TRUE(keyring_store_.write_secret("u", "h:1", "arkstore", buffer("new"), nullptr));
  EXPECT_EQ(in_keyring("u@h:1/arkstore"), "new");
  EXPECT_EQ(in_file("u@h:1/arkstore"), "(none)");
  qstring error = "untouched";
  // v exists only in the file; deleting it succeeds without touching the error string and removes
  // the file's copy.
  ASSERT_TRUE(keyring_store_.delete_secret("v", "h:1", "arkstore", &error)) << "only the file had it";
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(in_file("v@h:1/arkstore"), "(none)");
}

TEST_F(CredentialStoreInKeyring, LockedKeyringFailsWithAClearMessage)
{
  ASSERT_TRUE(keyring_store_.write_secret("u", "h:1", "arkstore", buffer("pw"), nullptr));
  // Locked after a successful write, so the entry exists but cannot be reached.
  ASSERT_TRUE(keyring_.lock());
  byte_buffer_t out;
  qstring error;
  EXPECT_FALSE(keyring_store_.read_secret(&out, "u", "h:1", "arkstore", &error));
  EXPECT_EQ(error, "The desktop keyring is locked");
  // The failed read leaves the output buffer empty.
  EXPECT_TRUE(out.empty());
  error.clear();
  EXPECT_FALSE(keyring_store_.write_secret("u", "h:1", "arkstore", buffer("pw2"), &error));
  EXPECT_EQ(error, "The desktop keyring is locked");
  error.clear();
  EXPECT_FALSE(keyring_store_.delete_secret("u", "h:1", "arkstore", &error));
  EXPECT_EQ(error, "The desktop keyring is locked");
}

TEST_F(CredentialStoreInKeyring, KeyringThatIsGoneFailsWithAClearMessage)
{
  keyring_.stop_service();
  byte_buffer_t out;
  qstring error;
  EXPECT_FALSE(keyring_store_.read_secret(&out, "u", "h:1", "arkstore", &error));
  // Only the 28-character prefix is fixed; the service's own reason follows it.
  EXPECT_EQ(error.view().substr(0, 28), "The desktop keyring failed: ") << error.c_str();
}

} // namespace

// The body shared by every suite's test main: each test process gets its own HOME, XDG_CONFIG_HOME and
// TMPDIR and no session bus, so no test reads or writes the user's files or keyring, and parallel test processes
// never share state.
#include "tests/support/test_process.h"

#include "tests/support/qt_message_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Under AddressSanitizer an impossible allocation must fail the way it does in the program (a null
// result), so that the tests of the allocation failure paths can run; unused in other builds.
extern "C" const char *__asan_default_options()
{
  return "allocator_may_return_null=1";
}

namespace {

// Qt's offscreen platform never frees its screen objects, the D-Bus library that Qt uses on a display keeps a
// buffer to the end, and a program that ends on its fatal path leaves the font library's patterns in use; that is
// no fault of ours.
constexpr char library_leaks[] = "leak:libqoffscreen.so\nleak:libdbus-1.so\nleak:libfontconfig.so\n";

} // namespace

extern "C" const char *__lsan_default_suppressions()
{
  return library_leaks;
}

std::string child_lsan_options(const std::filesystem::path &folder)
{
  const std::filesystem::path suppressions = folder / "lsan.supp";
  if ( FILE *file = std::fopen(suppressions.c_str(), "w"); file != nullptr )
  {
    std::fputs(library_leaks, file);
    std::fclose(file);
  }
  const char *own = std::getenv("LSAN_OPTIONS");
  return (own != nullptr && *own != 0 ? std::string(own) + ":" : std::string())
         + "suppressions=" + suppressions.string();
}

int run_test_process(int &argc, char **argv, const std::function<int(int &argc, char **argv)> &run)
{
  std::string base = std::filesystem::temp_directory_path() / "akui-test-XXXXXX";
  if ( mkdtemp(base.data()) == nullptr )
    return 2;
  const std::filesystem::path home(base);
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "tmp");
  // Qt keeps its runtime files (and warns without one) in a folder only the user may enter.
  std::filesystem::create_directories(home / "runtime");
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("TMPDIR", (home / "tmp").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  // No test reaches the user's session bus, and so the user's keyring: this address leads nowhere. The tests that
  // need a bus start one of their own (tests/support/private_keyring.h).
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-session-bus").string()).c_str(), 1);
  // Offscreen unless a platform is named: the OnDisplay suites run on a private display (tests/support/with_xvfb).
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  testing::InitGoogleTest(&argc, argv);
  const int rc = run_with_qt_message_check([&] { return run(argc, argv); });

  // Not an atexit handler: a forked death-test child must never remove its parent's folder.
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return rc;
}

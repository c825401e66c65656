// The decimal-comma locale of the tests: compiled once per process, switched in and out by a guard.
#include "tests/support/decimal_comma_locale.h"

#include "tests/support/env_guard.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char **environ;

namespace {

constexpr const char LOCALE_NAME[] = "comma";

// Writes the locale source and an ASCII character map into folder and runs localedef there. Empty when the
// compiled locale is in place, else why not.
std::string compile_locale(const std::filesystem::path &folder)
{
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if ( ec )
    return "cannot create " + folder.string() + ": " + ec.message();
  const std::filesystem::path source = folder / "comma.src";
  const std::filesystem::path charmap = folder / "ascii.charmap";
  {
    std::ofstream out(source);
    out << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    std::ofstream map(charmap);
    map << "<code_set_name> PRIVATE-ASCII\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n";
    for ( int c = 0; c < 128; ++c )
    {
      char line[32];
      std::snprintf(line, sizeof line, "<U%04X> \\x%02x\n", c, c);
      map << line;
    }
    map << "END CHARMAP\n";
    if ( !out || !map )
      return "cannot write the locale source into " + folder.string();
  }
  const std::string target = (folder / LOCALE_NAME).string();
  const std::string charmap_text = charmap.string();
  const std::string source_text = source.string();
  const char *argv[] = {"localedef",         "-c",           "-f",   charmap_text.c_str(), "-i",
                        source_text.c_str(), target.c_str(), nullptr};
  // Its warnings about the categories left empty go to a log beside the locale, not into the test's output.
  const std::string log = (folder / "localedef.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if ( spawned != 0 )
    return "localedef, the C library's locale compiler, did not start";
  int status = 0;
  if ( waitpid(pid, &status, 0) != pid || !WIFEXITED(status) )
    return "localedef did not end normally";
  // Exit code 1 (with warnings) only says that the other categories are left empty.
  if ( WEXITSTATUS(status) > 1 )
    return "localedef failed with exit code " + std::to_string(WEXITSTATUS(status)) + " (see " + log + ")";
  return {};
}

struct compiled_locale_t
{
  std::filesystem::path folder;
  std::string failure;
};

const compiled_locale_t &compiled_locale()
{
  static const compiled_locale_t compiled = [] {
    const char *home = std::getenv("HOME");
    compiled_locale_t c;
    c.folder = std::filesystem::path(home != nullptr ? home : ".") / "decimal-comma-locale";
    c.failure = compile_locale(c.folder);
    return c;
  }();
  return compiled;
}

} // namespace

decimal_comma_locale_t::decimal_comma_locale_t()
{
  const compiled_locale_t &compiled = compiled_locale();
  if ( !compiled.failure.empty() )
  {
    failure_ = compiled.failure;
    return;
  }
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  {
    // The C library looks for the locale in LOCPATH while it loads it, and only then.
    env_guard_t locpath("LOCPATH", compiled.folder.c_str());
    if ( std::setlocale(LC_NUMERIC, LOCALE_NAME) == nullptr )
    {
      failure_ = "the compiled locale does not load";
      return;
    }
  }
  previous_ = before;
  char probe[32];
  std::snprintf(probe, sizeof probe, "%f", 0.5);
  if ( std::string(probe) != "0,500000" )
    failure_ = "the locale is not in force: 0.5 reads " + std::string(probe);
}

decimal_comma_locale_t::~decimal_comma_locale_t()
{
  if ( !previous_.empty() )
    std::setlocale(LC_NUMERIC, previous_.c_str());
}

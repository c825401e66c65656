// Scratch directories of the work-directory tests.
#include "tests/repo/work_dir_helpers.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// The working directory is saved before anything else, so the destructor can return to it even if
// a test changes directory inside the scratch tree.
scratch_dir_t::scratch_dir_t() : saved_cwd_(fs::current_path())
{
  // mkdtemp rewrites the six trailing X characters in place, so the pattern must be a mutable
  // string passed through data().
  std::string pattern = (fs::temp_directory_path() / "work-XXXXXX").string();
  if ( mkdtemp(pattern.data()) == nullptr )
    throw std::runtime_error("mkdtemp failed");
  // Canonicalising resolves any link in the temporary directory's own path, which is what lets
  // path() hold no link.
  path_ = fs::canonical(pattern).string();
}

scratch_dir_t::~scratch_dir_t()
{
  std::error_code ignored;
  // The old working directory is restored before remove_all, so the process is not left inside a
  // deleted tree. Errors are ignored because throwing from a destructor would end the program.
  fs::current_path(saved_cwd_, ignored);
  fs::remove_all(path_, ignored);
}

std::string scratch_dir_t::at(const std::string &relative) const
{
  // An empty name gives the directory itself, so names("") lists the scratch root and not path_ +
  // "/".
  return relative.empty() ? path_ : path_ + "/" + relative;
}

void scratch_dir_t::write(const std::string &relative, const std::string &content) const
{
  const fs::path file(at(relative));
  // A nested name such as "sub/x.txt" gets its parent folders first. A parent that already exists
  // is no error.
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string scratch_dir_t::read(const std::string &relative) const
{
  return read_file_text(at(relative));
}

std::string read_file_text(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  if ( !in )
    return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path bare_install_dir()
{
  return fs::read_symlink("/proc/self/exe").parent_path() / "bare_install";
}

std::string run_bare_install_program(const std::string &name_and_arguments, int *exit_code)
{
  *exit_code = -1;
  FILE *pipe = popen((bare_install_dir() / name_and_arguments).c_str(), "r");
  if ( pipe == nullptr )
    return {};
  std::string output;
  char chunk[256];
  while ( std::fgets(chunk, sizeof chunk, pipe) != nullptr )
    output += chunk;
  const int status = pclose(pipe);
  // Only a normal exit replaces the preset -1. A program ended by a signal leaves -1.
  if ( WIFEXITED(status) )
    *exit_code = WEXITSTATUS(status);
  return output;
}

bool scratch_dir_t::exists(const std::string &relative) const
{
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as existing. Any error
  // counts as absent.
  return fs::exists(fs::symlink_status(at(relative), ignored));
}

std::vector<std::string> scratch_dir_t::names(const std::string &relative) const
{
  std::vector<std::string> result;
  for ( const fs::directory_entry &entry : fs::directory_iterator(at(relative)) )
    result.push_back(entry.path().filename().string());
  // Sorting removes the unspecified order of directory_iterator, so the result can be compared
  // with a literal list.
  std::sort(result.begin(), result.end());
  return result;
}

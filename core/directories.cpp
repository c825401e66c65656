// Install, per-user, search, configuration and temporary directories, and temporary file names.
#include "core/directories.h"
#include "core/directories_p.h"

#include "core/environment.h"
#include "core/error_state.h"
#include "core/file_ops.h"
#include "core/internal_error.h"
#include "core/printf_format.h"
#include "core/random_bytes.h"
#include "core/threads.h"

#include "platform/registry_store.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Process-wide caches, filled and read under core_process_lock.
char install_dir_cache[PATH_MAX];
// Heap caches that are never freed; null means not looked up yet, and a failed lookup leaves them
// null so the next call tries again.
qstring *per_user_dir_cache = nullptr;
qvector<qstring> *user_dirs_cache = nullptr;

// With a null buffer make_temp_file_name answers in this one.
char shared_temp_name[PATH_MAX];

const char *const temp_template = "zuk12345.tmp";
// In "zuk12345.tmp" the digits "12345" and ".tmp" make up the last nine characters.
constexpr size_t temp_digits_from_end = 9; // the five digits start nine characters before the end
// 1048576 tries, both for drawing names and for exclusive creation.
constexpr int max_temp_name_attempts = 1 << 20;

struct kind_variable_t
{
  const char *kind;
  const char *variable;
};

// Kinds whose directory can also be given by an environment variable, read by collect_search_dirs.
constexpr kind_variable_t kind_variables[] = {
  {"sig", "ZUKSGN"},
  {"ids", "ZUKIDS"},
  {"zxl", "ZUKZXL"},
  {"til", "ZUKTIL"},
};

const char *kind_variable(const char *kind)
{
  if ( kind == nullptr )
    return nullptr;
  for ( const kind_variable_t &kv : kind_variables )
  {
    if ( std::strcmp(kv.kind, kind) == 0 )
      return kv.variable;
  }
  return nullptr;
}

// Copies text when it fits with its NUL (ten characters need a size of at least 11); otherwise
// sets ENAMETOOLONG and qerrno 1 and leaves buf unchanged.
bool fits_error(char *buf, ptrdiff_t size, std::string_view text)
{
  if ( buf == nullptr || size <= 0 || text.size() >= size_t(size) )
  {
    errno = ENAMETOOLONG;
    qerrno_set(1);
    return false;
  }
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  return true;
}

// Appends dir (joined with kind when given) when it fits and, with SEARCH_EXISTING_ONLY, is a directory.
size_t append_search_dir(qvector<qstring> *out, const char *dir, const char *kind, int flags)
{
  if ( dir == nullptr || *dir == '\0' )
    return 0;
  char path[PATH_MAX];
  if ( join_path(path, sizeof(path), dir, kind, nullptr) == nullptr )
    return 0;
  if ( (flags & SEARCH_EXISTING_ONLY) != 0 && !is_directory(path) )
    return 0;
  out->emplace_back(path);
  return 1;
}

// Splits a list of directories at ';' and ':' into out, skipping empty entries.
void split_dir_list(qvector<qstring> *out, std::string_view list)
{
  // Empty pieces between adjacent or trailing separators are skipped: "a::b:" gives "a" and "b",
  // and the loop ends once start passes the end.
  size_t start = 0;
  while ( start <= list.size() )
  {
    size_t end = list.find_first_of(";:", start);
    if ( end == std::string_view::npos )
      end = list.size();
    if ( end > start )
      out->emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
}

// The per-process counter that stands in when the random source fails.
uint32_t fallback_temp_number()
{
  // Seeded once from the time and rand into 0 to 99999, then counted upward on each call.
  static std::atomic<uint32_t> counter;
  static std::once_flag started;
  std::call_once(started, [] {
    const uint32_t seconds = uint32_t(std::time(nullptr));
    counter = (uint32_t(std::rand() % 1000) + seconds * 1000u) % 100000u;
  });
  return counter++;
}

uint32_t draw_temp_number()
{
  uint32_t number = 0;
  if ( !random_bytes(&number, sizeof(number)) )
    number = fallback_temp_number();
  return number;
}

} // namespace

// Values above 0x1FFFF are folded to at most 0x1FFFF by xoring the high bits into the low 17.
// Examples: 42 gives "00042" and 123456 gives "12345".
void temp_name_digits(uint32_t drawn, char digits[5])
{
  if ( drawn > 0x1FFFF )
    drawn = (drawn & 0x1FFFF) ^ (drawn >> 17);
  // "%05u" into six bytes keeps the first five characters of a larger number.
  char printed[6];
  buf_printf(printed, sizeof(printed), "%05u", drawn);
  std::memcpy(digits, printed, 5);
}

// The cache is filled once under the lock. When the executable's path is not a directory it is cut
// to its folder. On failure the cache stays empty and the lookup is tried again at the next call.
const char *install_directory(const char *name)
{
  {
    critical_section_guard_t guard(core_process_lock());
    if ( install_dir_cache[0] == '\0' )
    {
      char exe[PATH_MAX];
      if ( executable_path(exe, sizeof(exe)) == nullptr )
        return nullptr;
      if ( !is_directory(exe) )
        path_directory(exe, sizeof(exe), exe);
      std::memcpy(install_dir_cache, exe, std::strlen(exe) + 1);
    }
  }
  if ( name == nullptr )
    return install_dir_cache;
  // The joined path lives in the calling thread's error-state buffer, so the next call from that
  // thread overwrites it.
  qstring &result = current_error_state().path_buf;
  char path[PATH_MAX];
  if ( join_path(path, sizeof(path), install_dir_cache, name, nullptr) == nullptr )
    return nullptr;
  result = path;
  return result.c_str();
}

void install_dir_string(qstring *out)
{
  const char *dir = install_directory(nullptr);
  *out = dir != nullptr ? dir : "";
}

// readlink writes no NUL and silently truncates, so a count equal to the buffer size is treated as
// too long. This keeps room for the terminator.
char *executable_path(char *buf, ptrdiff_t size)
{
  if ( buf == nullptr || size <= 0 )
  {
    errno = ENAMETOOLONG;
    qerrno_set(1);
    return nullptr;
  }
  const ssize_t n = readlink("/proc/self/exe", buf, size_t(size));
  if ( n < 0 )
  {
    qerrno_set(1);
    return nullptr;
  }
  if ( n >= size )
  {
    errno = ENAMETOOLONG;
    qerrno_set(1);
    return nullptr;
  }
  buf[n] = '\0';
  return buf;
}

// The folder comes from registry_store_t::config_dir. An empty result or one that does not fit
// gives false.
bool known_folder_path(char *buf, ptrdiff_t size, int folder)
{
  if ( folder != KNOWN_FOLDER_APPDATA )
    return false;
  // The settings store's own rule, so that both keep their files in one folder.
  qstring xdg_config_home;
  qstring home;
  read_env_var("XDG_CONFIG_HOME", &xdg_config_home);
  read_env_var("HOME", &home);
  const std::string config = registry_store_t::config_dir(xdg_config_home.view(), home.view());
  return !config.empty() && fits_error(buf, size, config);
}

// The lock is held for the whole lookup. "Quorvin" and then "Zukwerk" are joined onto path in
// place, and the cache is set even when making a directory failed. Only an unknown folder or a
// join that does not fit leaves it null.
bool user_directory(qstring *out)
{
  critical_section_guard_t guard(core_process_lock());
  if ( per_user_dir_cache == nullptr )
  {
    char path[PATH_MAX];
    if ( !known_folder_path(path, sizeof(path), KNOWN_FOLDER_APPDATA) )
      return false;
    // Unlike the Windows folder, ~/.config may not exist yet on a fresh account.
    // A failure shows when the levels below cannot be made either.
    if ( !is_directory(path) )
      (void)make_directory(path, 0777);
    for ( const char *level : {"Quorvin", "Zukwerk"} )
    {
      if ( join_path(path, sizeof(path), path, level, nullptr) == nullptr )
        return false;
      if ( !file_exists(path) )
        (void)make_directory(path, 0777); // an existing directory makes this fail; that is fine
    }
    per_user_dir_cache = new qstring(path);
  }
  *out = *per_user_dir_cache;
  return true;
}

// An empty or all-separator ZUKUSR falls back to the per-user directory. user_directory takes
// core_process_lock again while this function holds it.
const qvector<qstring> &user_directories()
{
  critical_section_guard_t guard(core_process_lock());
  if ( user_dirs_cache == nullptr )
  {
    qvector<qstring> dirs;
    qstring list;
    if ( read_env_var("ZUKUSR", &list) )
      split_dir_list(&dirs, list.view());
    if ( dirs.empty() )
    {
      qstring own;
      if ( user_directory(&own) )
        dirs.push_back(own);
    }
    if ( dirs.empty() )
      interr(1450);
    user_dirs_cache = new qvector<qstring>(std::move(dirs));
  }
  return *user_dirs_cache;
}

// Order: the install directory when first, each user directory, the variable's directory (used as
// given, not joined with the kind), then the install directory when last. SEARCH_EXISTING_ONLY
// filters each one.
size_t collect_search_dirs(qvector<qstring> *out, const char *kind, int flags)
{
  size_t added = 0;
  const char *install = install_directory(nullptr);
  if ( (flags & SEARCH_INSTALL_FIRST) != 0 )
    added += append_search_dir(out, install, kind, flags);
  for ( const qstring &dir : user_directories() )
    added += append_search_dir(out, dir.c_str(), kind, flags);
  if ( const char *variable = kind_variable(kind) )
  {
    qstring value;
    if ( read_env_var(variable, &value) )
      added += append_search_dir(out, value.c_str(), nullptr, flags);
  }
  if ( (flags & SEARCH_INSTALL_FIRST) == 0 )
    added += append_search_dir(out, install, kind, flags);
  return added;
}

// Flags 0 puts the install directory last and keeps directories that do not exist, since only
// file_exists decides.
char *find_in_search_dirs(char *buf, ptrdiff_t size, const char *file_name, const char *kind)
{
  qvector<qstring> dirs;
  collect_search_dirs(&dirs, kind, 0);
  for ( const qstring &dir : dirs )
  {
    if ( join_path(buf, size, dir.c_str(), file_name, nullptr) != nullptr && file_exists(buf) )
      return buf;
  }
  return nullptr;
}

// The per-user directory can appear twice: joined with "cfg" among the search directories, and as
// itself at the end.
bool config_directories(qvector<qstring> *out)
{
  collect_search_dirs(out, "cfg", SEARCH_INSTALL_FIRST | SEARCH_EXISTING_ONLY);
  qstring own;
  if ( user_directory(&own) && is_directory(own.c_str()) )
    out->push_back(own);
  return !out->empty();
}

bool find_config_files(qvector<qstring> *out, const char *file_name)
{
  qvector<qstring> dirs;
  config_directories(&dirs);
  for ( const qstring &dir : dirs )
  {
    // Whatever stands under the name is listed: one that is no regular file is refused, with its name, when read.
    char path[PATH_MAX];
    // file_stat returning 0 means something exists under the name, whatever its type.
    if ( join_path(path, sizeof(path), dir.c_str(), file_name, nullptr) != nullptr && file_stat(path, nullptr) == 0 )
      out->emplace_back(path);
  }
  return !out->empty();
}

char *temp_directory(char *buf, ptrdiff_t size)
{
  qstring value;
  // TMPDIR is not checked here; make_temp_file_name falls back to "." when it is not a directory.
  if ( !read_env_var("TMPDIR", &value) || value.empty() )
    value = "/tmp";
  return fits_error(buf, size, value.view()) ? buf : nullptr;
}

char *make_temp_file_name(char *buf, ptrdiff_t size)
{
  if ( size < 0 )
    interr(1225);
  if ( buf == nullptr )
  {
    buf = shared_temp_name;
    size = sizeof(shared_temp_name);
  }
  char dir[PATH_MAX];
  if ( temp_directory(dir, sizeof(dir)) == nullptr || !is_directory(dir) )
    std::memcpy(dir, ".", 2);
  if ( join_path(buf, size, dir, temp_template, nullptr) == nullptr )
    return nullptr;
  // This points at the five digits inside the joined path; each attempt rewrites them in place.
  char *digits = buf + std::strlen(buf) - temp_digits_from_end;
  for ( int attempt = 0; attempt < max_temp_name_attempts; ++attempt )
  {
    temp_name_digits(draw_temp_number(), digits);
    if ( !file_exists(buf) )
      return buf;
  }
  errno = EEXIST;
  qerrno_set(1);
  return nullptr;
}

// A free name can be taken by someone else before creation, so EEXIST draws a fresh name. Any
// other failure returns null with the errno of file_create_exclusive.
FILE *create_temp_file(char *buf, ptrdiff_t size)
{
  for ( int attempt = 0; attempt < max_temp_name_attempts; ++attempt )
  {
    if ( make_temp_file_name(buf, size) == nullptr )
      return nullptr;
    FILE *fp = file_create_exclusive(buf);
    if ( fp != nullptr || errno != EEXIST )
      return fp;
  }
  errno = EEXIST;
  qerrno_set(1);
  return nullptr;
}

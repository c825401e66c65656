// Revision copies held until the client ends.
#include "client/commands/held_copies.h"

#include "repo/revision_copies.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char held_prefix[] = "held-";
constexpr const char lock_name[] = ".lock";

// The folders of this run (one per private temporary folder it used), each with the descriptor that holds
// its lock; emptied and removed when the run ends.
class run_folders_t
{
public:
  ~run_folders_t() { remove_all(); }

  // This run's folder inside the private folder, made and locked on first use; empty when it cannot be.
  std::string folder_in(const std::string &private_dir)
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const std::string folder = private_dir + "/" + held_prefix + std::to_string(getpid());
    if ( const auto found = folders_.find(folder); found != folders_.end() )
    {
      struct stat st;
      if ( ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) )
        return folder;
      ::close(found->second);
      folders_.erase(found);
    }
    if ( ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST )
      return {};
    // A folder of this process id may be left by an ended run that had the same id: its lock is free.
    const int fd = ::open((folder + "/" + lock_name).c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if ( fd < 0 )
      return {};
    if ( ::flock(fd, LOCK_EX | LOCK_NB) != 0 )
    {
      ::close(fd);
      return {};
    }
    folders_.emplace(folder, fd);
    return folder;
  }

  void remove_all()
  {
    const std::lock_guard<std::mutex> guard(lock_);
    for ( const auto &[folder, fd] : folders_ )
    {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      ::close(fd);
    }
    folders_.clear();
  }

private:
  std::mutex lock_;
  std::map<std::string, int> folders_;
};

run_folders_t &run_folders()
{
  static run_folders_t folders;
  return folders;
}

// Moves the file to folder/name unless that name is taken; false when it is or the move fails.
bool move_without_replacing(const std::string &from, const std::string &to)
{
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

bool hold_copy_until_exit(qstring *path)
{
  qstring private_dir;
  if ( !private_temp_directory(&private_dir) )
    return false;
  const std::string folder = run_folders().folder_in(private_dir.c_str());
  if ( folder.empty() )
    return false;
  const std::string from = path->c_str();
  const std::string name = std::filesystem::path(from).filename().string();
  // Copies keep their names, the ones a viewer shows: a name held already goes into a numbered subfolder.
  std::string to = folder + "/" + name;
  for ( unsigned number = 1; !move_without_replacing(from, to); ++number )
  {
    if ( errno != EEXIST )
      return false;
    const std::string sub = folder + "/" + std::to_string(number);
    if ( ::mkdir(sub.c_str(), 0700) != 0 && errno != EEXIST )
      return false;
    to = sub + "/" + name;
  }
  *path = to.c_str();
  return true;
}

void remove_held_copies()
{
  run_folders().remove_all();
}

void remove_copies_of_ended_runs()
{
  qstring private_dir;
  if ( !private_temp_directory(&private_dir) )
    return;
  std::error_code error;
  for ( const auto &entry : std::filesystem::directory_iterator(private_dir.c_str(), error) )
  {
    const std::string name = entry.path().filename().string();
    if ( name.rfind(held_prefix, 0) != 0 || !entry.is_directory(error) || entry.is_symlink(error) )
      continue;
    const std::string lock_path = entry.path().string() + "/" + lock_name;
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    // A folder without its lock file was never completed or is being made: only a free lock says ended.
    if ( fd < 0 )
      continue;
    if ( ::flock(fd, LOCK_EX | LOCK_NB) == 0 )
    {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
    ::close(fd);
  }
}

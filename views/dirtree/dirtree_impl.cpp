// The directory tree: path resolution, changes, queries, walks and detached copies.
#include "views/dirtree/dirtree_impl.h"

#include "core/internal_error.h"
#include "core/path_pattern.h"
#include "views/dirtree/directory_tree.h"

#include <algorithm>
#include <string>

// Maps a status code to its text by using the code as an index into the table. Code 2 gives "not
// found"; a negative code, or one past the last entry, gives "?".
const char *dirtree_error_name(int code)
{
  // Each text sits at the index of its status code, so a new code needs its text placed at that
  // same index.
  static const char *const names[] = {"ok",
                                      "already exists",
                                      "not found",
                                      "is not a directory",
                                      "directory is not empty",
                                      "invalid path",
                                      "failed to rename",
                                      "is our subdirectory",
                                      "maximum directory count achieved"};
  return code >= 0 && code < int(std::size(names)) ? names[code] : "?";
}

namespace {

// A name without its trailing '/' characters.
std::string_view without_trailing_slashes(std::string_view name)
{
  // Only trailing slashes are removed. "a//" becomes "a", "/" becomes empty, and inner slashes
  // stay.
  while ( !name.empty() && name.back() == '/' )
    name.remove_suffix(1);
  return name;
}

// The copy a view reads while it works on a frozen tree: no store, and it neither loads nor saves.
class detached_dirtree_impl_t final : public storageless_dirtree_impl_t
{
public:
  explicit detached_dirtree_impl_t(dirspec_t *dirspec) : storageless_dirtree_impl_t(dirspec) {}
  // Each store hook reports failure, so a copy never reads or writes persisted data.
  bool load_once() override { return false; }
  bool save_dirty_folders() override { return false; }
  bool reload_and_save_all() override { return false; }
};

} // namespace

// clear_tree runs here, so a new tree already holds the root record at index 0.
dirtree_impl_t::dirtree_impl_t(directory_tree_t *owner, dirspec_t *dirspec) : owner_(owner), dirspec_(dirspec)
{
  if ( dirspec == nullptr )
    interr(interr_dirtree_no_dirspec);
  clear_tree();
}

dirtree_impl_t::~dirtree_impl_t() = default;

// Resets to a tree holding only the root. Record 0 is where every absolute path resolution and
// every walk starts. The root is marked dirty, and it is sorted only when is_orderable() allows
// ordering. Freed record numbers are forgotten along with the records.
void dirtree_impl_t::clear_tree()
{
  folders_.clear();
  free_folders_.clear();
  dirtree_folder_t root;
  root.flags = dirtree_folder_dirty | (is_orderable() ? dirtree_folder_sorted : 0);
  folders_.push_back(std::move(root));
  current_folder_ = 0;
  epoch_ = 0;
  loaded_ = false;
}

// Keeps the item index in step with one link or unlink. Unsorted folders keep a set of their
// linked item ids; sorted folders keep none, since binary search finds their items. An unlink
// erases from the set whether the folder is sorted or not, which changes nothing for a sorted
// folder's empty set.
void dirtree_impl_t::on_entry_linked(uint64_t folder, int64_t /*position*/, uint64_t inode, bool linked)
{
  dirtree_folder_t &record = folders_[folder];
  if ( !linked )
    record.item_index.erase(inode);
  else if ( !record.is_sorted() )
    record.item_index.insert(inode);
}

// Only the folder and inode arguments are used. A folder number outside the table is ignored.
void dirtree_impl_t::unindex_entry(uint64_t /*unused_first*/, uint64_t folder, int64_t /*unused_third*/, uint64_t inode)
{
  if ( folder < folders_.size() )
    folders_[folder].item_index.erase(inode);
}

// ---- Paths ----------------------------------------------------------------------------------------------

void dirtree_impl_t::folder_path(qstring *out, uint64_t folder, bool trailing) const
{
  // Collects the folder and its ancestors up to the root, then writes them root first. If folder 5
  // is named "b" and its parent 2 is "a" under the root, the result is "/a/b", or "/a/b/" with
  // trailing. An out-of-range folder gives an empty string.
  out->clear();
  if ( folder >= folders_.size() )
    return;
  // The root gives "/" whether or not trailing is asked for, so callers that append a name to the
  // root get "/x", not "//x".
  if ( folder == 0 )
  {
    *out = "/";
    return;
  }
  std::vector<uint64_t> chain;
  // Bounded by the record count: a parent chain never holds more folders than the tree.
  for ( uint64_t f = folder; f != 0 && f < folders_.size() && chain.size() < folders_.size(); f = folders_[f].parent )
    chain.push_back(f);
  // The chain was gathered from the folder upward, so it is read backward to write the path root
  // first.
  for ( auto it = chain.rbegin(); it != chain.rend(); ++it )
  {
    out->push_back('/');
    out->append(folders_[*it].name.view());
  }
  if ( trailing )
    out->push_back('/');
}

// Counts only the unbroken run of folders at the start of the list. A sorted folder keeps every
// subfolder there, ahead of its items. In an unsorted folder, change_position can mix folders and
// items, so the count then only marks where a new folder is placed.
size_t dirtree_impl_t::leading_folder_count(uint64_t folder) const
{
  const std::vector<dirtree_entry_t> &entries = folders_[folder].entries;
  size_t n = 0;
  while ( n < entries.size() && entries[n].is_folder )
    ++n;
  return n;
}

namespace {

// The first item of a sorted folder's item part whose inode is not below the inode.
std::vector<dirtree_entry_t>::const_iterator lower_bound_item(const std::vector<dirtree_entry_t> &entries,
                                                              size_t first_item, uint64_t inode)
{
  // Valid only for a sorted folder, whose items follow the folder block in ascending id order. The
  // search starts past that block.
  return std::lower_bound(entries.begin() + ptrdiff_t(first_item), entries.end(), inode,
                          [](const dirtree_entry_t &entry, uint64_t id) { return entry.id < id; });
}

} // namespace

// An unsorted folder answers from its item index set; a sorted folder answers by binary search
// over its item part.
bool dirtree_impl_t::holds_item(uint64_t folder, uint64_t inode) const
{
  const dirtree_folder_t &record = folders_[folder];
  if ( !record.is_sorted() )
    return record.item_index.count(inode) != 0;
  const auto found = lower_bound_item(record.entries, leading_folder_count(folder), inode);
  return found != record.entries.end() && found->id == inode && !found->is_folder;
}

// An unsorted folder appends at the end. A sorted folder inserts before the first item whose id is
// not lower, which keeps ids ascending: with items 3, 7 and 9, inode 8 takes the place of 9.
size_t dirtree_impl_t::item_insert_position(uint64_t folder, uint64_t inode) const
{
  const dirtree_folder_t &record = folders_[folder];
  if ( !record.is_sorted() )
    return record.entries.size();
  return size_t(lower_bound_item(record.entries, leading_folder_count(folder), inode) - record.entries.begin());
}

// Resolves one name inside a folder. Folders are matched by their stored name; items go through
// the dirspec's path lookup and count only if holds_item finds them linked here. A miss carries a
// hint: dirtree_none_item when a trailing '/' asked for a folder that no folder matched, and
// dirtree_none_folder otherwise.
dirtree_entry_t dirtree_impl_t::lookup_name(uint64_t folder, std::string_view name) const
{
  // An empty name in the root means the root itself, which is what split_path yields for "/".
  if ( folder == 0 && name.empty() )
    return dirtree_root_entry;
  if ( name == "." )
    return {folder, true};
  const std::string_view bare = without_trailing_slashes(name);
  const bool trailing = bare.size() != name.size();
  // A name made only of slashes names nothing.
  if ( trailing && bare.empty() )
    return dirtree_none_folder;
  const dirtree_folder_t &record = folders_[folder];
  for ( const dirtree_entry_t &entry : record.entries )
  {
    // In a sorted folder all subfolders come first, so the first item ends the scan. An unsorted
    // folder can interleave folders and items, so it is read to the end.
    if ( !entry.is_folder )
    {
      if ( record.is_sorted() )
        break;
      continue;
    }
    if ( entry.id < folders_.size() && folders_[entry.id].name == bare )
      return entry;
  }
  // "x/" asks for a folder, so an item named x must not match it.
  if ( trailing )
    return dirtree_none_item;
  qstring path;
  // The item is looked up by the folder's path with a trailing '/' plus the bare name, for example
  // "/a/" and "f".
  folder_path(&path, folder, true);
  const std::string item(bare);
  const uint64_t inode = dirspec_->item_of_path(path.c_str(), item.c_str());
  if ( inode != dirtree_none && holds_item(folder, inode) )
    return {inode, false};
  return dirtree_none_folder;
}

// Splits a path into the folder holding its last component and that component. Any trailing '/'
// stays on the name so lookup_name can tell that a folder was asked for. "/a/b/" gives the folder
// "/a" and the name "b/"; "b" gives the current folder and "b"; "/" gives the root and an empty
// name. Fails on a null or empty path, or when the part before the last '/' is not an existing
// folder.
bool dirtree_impl_t::split_path(const char *path, dirtree_split_t *out) const
{
  if ( path == nullptr || *path == '\0' )
    return false;
  const std::string_view text(path);
  size_t end = text.size();
  // Trailing slashes are skipped only to find the separator. end stops at 1, so "/" keeps its
  // separator at 0 and end - 1 never underflows.
  while ( end > 1 && text[end - 1] == '/' )
    --end;
  const size_t separator = text.rfind('/', end - 1);
  uint64_t folder = 0;
  std::string_view name;
  if ( separator == std::string_view::npos )
  {
    folder = current_folder_;
    name = text;
  }
  else if ( separator == 0 )
    name = text.substr(1);
  else
  {
    const std::string folder_part(text.substr(0, separator));
    const dirtree_entry_t entry = entry_of_path(folder_part.c_str());
    if ( entry.is_none() || !entry.is_folder )
      return false;
    folder = entry.id;
    name = text.substr(separator + 1);
  }
  // "." and ".." (with or without trailing '/') name a folder by its place in its parent; taken literally
  // they would make folders that no path can reach.
  const std::string_view bare = without_trailing_slashes(name);
  // With current folder /a/b, ".." steps to /a and returns it as name "a" in the root; "." returns
  // b as name "b" in /a.
  if ( bare == "." || bare == ".." )
  {
    if ( bare == ".." )
      folder = folders_[folder].parent;
    out->name = folders_[folder].name;
    out->folder = folders_[folder].parent;
    return true;
  }
  out->folder = folder;
  out->name.assign(name.data(), name.size());
  return true;
}

// Walks the path component by component, starting at the root for a leading '/' and at the current
// folder otherwise. Empty parts from repeated slashes are skipped, "." is skipped, and ".." steps
// to the parent. The first component that resolves to nothing or to an item ends the walk and is
// returned as it is; otherwise the last folder reached is returned. An empty path gives
// dirtree_none_item.
dirtree_entry_t dirtree_impl_t::entry_of_path(const char *path) const
{
  if ( path == nullptr || *path == '\0' )
    return dirtree_none_item;
  const std::string_view text(path);
  uint64_t folder = text.front() == '/' ? 0 : current_folder_;
  size_t i = 0;
  while ( i < text.size() )
  {
    while ( i < text.size() && text[i] == '/' )
      ++i;
    if ( i >= text.size() )
      break;
    size_t j = text.find('/', i);
    if ( j == std::string_view::npos )
      j = text.size();
    const std::string_view component = text.substr(i, j - i);
    i = j;
    if ( component == "." )
      continue;
    if ( component == ".." )
    {
      folder = folders_[folder].parent;
      continue;
    }
    const dirtree_entry_t entry = lookup_name(folder, component);
    if ( entry.is_none() || !entry.is_folder )
      return entry;
    folder = entry.id;
  }
  return {folder, true};
}

// True when ancestor appears above folder on its parent chain. A folder does not lie below itself,
// so callers test equality separately. The step bound ends the loop even if parent links ever
// formed a cycle.
bool dirtree_impl_t::lies_below(uint64_t folder, uint64_t ancestor) const
{
  size_t steps = 0;
  for ( uint64_t f = folder; f != 0 && f < folders_.size() && steps <= folders_.size();
        f = folders_[f].parent, ++steps )
    if ( folders_[f].parent == ancestor )
      return true;
  return false;
}

// ---- Changes --------------------------------------------------------------------------------------------

int dirtree_impl_t::create_one_folder(uint64_t parent, std::string_view name)
{
  // The cap applies only when no freed record can be reused. A full table still accepts a folder
  // after one has been deleted.
  if ( free_folders_.empty() && folders_.size() >= dirtree_max_folders )
    return dirtree_too_many_folders;
  // The name is looked up without its trailing '/': "x/" must not make a folder beside an item x.
  const std::string_view bare = without_trailing_slashes(name);
  // Any entry with that name, folder or item, blocks creation.
  if ( !lookup_name(parent, bare).is_none() )
    return dirtree_already_exists;
  uint64_t number = 0;
  // Freed numbers are reused last-freed first; otherwise a new record is appended.
  const bool appended = free_folders_.empty();
  if ( appended )
  {
    number = folders_.size();
    folders_.emplace_back();
  }
  else
  {
    number = free_folders_.back();
    free_folders_.pop_back();
  }
  const size_t position = leading_folder_count(parent);
  // The reference to the parent's entries is taken after emplace_back, because growing folders_
  // can reallocate it. The new folder goes at the end of the parent's leading folder block, so in
  // a sorted parent folders stay ahead of items.
  std::vector<dirtree_entry_t> &siblings = folders_[parent].entries;
  siblings.insert(siblings.begin() + ptrdiff_t(position), dirtree_entry_t {number, true});
  mark_dirty(parent);

  dirtree_folder_t &record = folders_[number];
  record.name.assign(bare.data(), bare.size());
  record.parent = parent;
  const uint32_t old_flags = record.flags;
  // A new folder is sorted only when ordering is allowed and its parent is sorted.
  const bool sorted = is_orderable() && folders_[parent].is_sorted();
  record.flags = dirtree_folder_dirty | (sorted ? dirtree_folder_sorted : 0);
  // The index is rebuilt when the sorted bit differs from the record's previous flags, which for a
  // reused record are the free flags. For a sorted folder, rebuilding just clears the index.
  if ( ((old_flags ^ record.flags) & dirtree_folder_sorted) != 0 )
    rebuild_index(number);
  // The hook is told whether the number was appended or reused.
  on_folder_created_or_deleted(parent, int64_t(position), number, appended, record, record.flags, true);
  return dirtree_ok;
}

// Creates every missing folder along the path, as "mkdir -p" does. Intermediate folders that
// already exist are accepted. Any other failure returns at once, leaving folders already made in
// place. Only a newly created final folder is notified.
int dirtree_impl_t::create_folder(const char *path)
{
  if ( path == nullptr || *path == '\0' )
    return dirtree_invalid_path;
  std::string text(path);
  // Collapses runs of '/' into one, so "a///b" becomes "a/b" and each '/' found below ends exactly
  // one component.
  for ( size_t at = text.find("//"); at != std::string::npos; at = text.find("//") )
    text.erase(at, 1);
  // start skips a leading "/", "./" or "../" so that the loop does not try to create them;
  // split_path still sees the whole text.
  size_t start = 0;
  if ( text.compare(0, 1, "/") == 0 )
    start = 1;
  else if ( text.compare(0, 2, "./") == 0 )
    start = 2;
  else if ( text.compare(0, 3, "../") == 0 )
    start = 3;
  // A path that is only such a prefix, like "/" or "../", names a folder that already exists.
  if ( start >= text.size() )
    return dirtree_already_exists;
  // Every folder above the last one, left to right. A trailing '/' ends the whole path rather than a
  // folder above it: the whole path's own step creates that folder.
  for ( size_t at = text.find('/', start); at != std::string::npos && at + 1 < text.size();
        at = text.find('/', at + 1) )
  {
    // For "a/b/c", the '/' at index 1 makes "a/", the one at 3 makes "a/b/", and the whole path
    // then makes c. If a is an item, "a/" reports that it already exists and is passed over, but
    // "a/b/" then fails to split and gives invalid path.
    dirtree_split_t split;
    if ( !split_path(text.substr(0, at + 1).c_str(), &split) )
      return dirtree_invalid_path;
    const int result = create_one_folder(split.folder, split.name.view());
    if ( result != dirtree_ok && result != dirtree_already_exists )
      return result;
  }
  dirtree_split_t split;
  if ( !split_path(text.c_str(), &split) )
    return dirtree_invalid_path;
  const int result = create_one_folder(split.folder, split.name.view());
  if ( result == dirtree_ok )
    notify(dirtree_folder_created, path);
  return result;
}

// Removes one empty folder. An item, or a trailing-slash path that names no folder
// (dirtree_none_item), gives "is not a directory"; any other miss gives "not found".
int dirtree_impl_t::delete_folder(const char *path)
{
  dirtree_split_t split;
  if ( !split_path(path, &split) )
    return dirtree_invalid_path;
  const dirtree_entry_t entry = lookup_name(split.folder, split.name.view());
  if ( !entry.is_folder )
    return dirtree_not_a_directory;
  if ( entry.is_none() )
    return dirtree_not_found;
  const uint64_t folder = entry.id;
  // The root and any folder that still has entries are both refused with the same code.
  if ( folder == 0 || !folders_[folder].entries.empty() )
    return dirtree_not_empty;
  const uint64_t parent = folders_[folder].parent;
  // If the current folder is being removed, it first moves to the parent, so it never names a
  // freed record.
  if ( current_folder_ == folder )
  {
    on_cwd_changed(folder, parent);
    current_folder_ = parent;
  }
  std::vector<dirtree_entry_t> &siblings = folders_[parent].entries;
  const auto listed = std::find(siblings.begin(), siblings.end(), dirtree_entry_t {folder, true});
  if ( listed == siblings.end() )
    interr(interr_dirtree_folder_unlisted);
  const int64_t position = listed - siblings.begin();
  siblings.erase(listed);
  mark_dirty(parent);

  // Only the name survives into old_record for the hook. The slot is then either dropped, when it
  // is the last record and the table shrinks, or cleared, flagged free and dirty, and queued for
  // reuse.
  dirtree_folder_t old_record;
  old_record.name = std::move(folders_[folder].name);
  const uint32_t old_flags = folders_[folder].flags;
  const bool last = folder + 1 == folders_.size();
  if ( last )
    folders_.pop_back();
  else
  {
    folders_[folder] = dirtree_folder_t {};
    folders_[folder].flags = dirtree_folder_dirty | dirtree_folder_free;
    free_folders_.push_back(folder);
  }
  // last tells the hook whether the number was dropped or kept as a free slot.
  on_folder_created_or_deleted(parent, position, folder, last, old_record, old_flags, false);
  notify(dirtree_folder_removed, path);
  return dirtree_ok;
}

// Adds or removes one item entry in a folder. The name must be one non-empty component with no
// '/', so "x/" is refused. The dirspec must know the item by folder path and name. Linking twice
// gives "already exists"; unlinking an unlisted item gives "not found".
int dirtree_impl_t::link_or_unlink_path(const char *path, bool link)
{
  dirtree_split_t split;
  if ( !split_path(path, &split) || split.name.empty() || split.name.view().find('/') != std::string_view::npos )
    return dirtree_invalid_path;
  const uint64_t folder = split.folder;
  qstring folder_text;
  folder_path(&folder_text, folder, true);
  const uint64_t inode = dirspec_->item_of_path(folder_text.c_str(), split.name.c_str());
  if ( inode == dirtree_none )
    return dirtree_not_found;
  std::vector<dirtree_entry_t> &entries = folders_[folder].entries;
  if ( link )
  {
    if ( holds_item(folder, inode) )
      return dirtree_already_exists;
    const size_t position = item_insert_position(folder, inode);
    entries.insert(entries.begin() + ptrdiff_t(position), dirtree_entry_t {inode, false});
    // The index hook runs after insertion when linking. When unlinking it runs before the erase,
    // while the entry still sits at position.
    on_entry_linked(folder, int64_t(position), inode, true);
  }
  else
  {
    const int64_t position = position_of_entry(folder, {inode, false});
    if ( position < 0 )
      return dirtree_not_found;
    on_entry_linked(folder, position, inode, false);
    entries.erase(entries.begin() + position);
    // The dirspec hears of the unlink only after the entry is gone from the list.
    dirspec_->on_item_unlinked(inode);
  }
  mark_dirty(folder);
  // The last argument is 1 for a link and 0 for an unlink.
  notify(dirtree_item_linked, path, int(link));
  return dirtree_ok;
}

// Moves one entry from one folder's list to another's while keeping each list's order rules. A
// folder goes to the end of the target's leading folder block and gets its new parent. An item
// goes to its sorted place, and its index membership moves with it. Moving within the same folder
// succeeds without change, so renames in place pass through. The move is refused, with nothing
// changed, if the target already lists the entry or holds anything named name.
int dirtree_impl_t::move_entry_between(dirtree_entry_t entry, uint64_t from, uint64_t to, std::string_view name)
{
  if ( from == to )
    return dirtree_ok;
  const int64_t old_position = position_of_entry(from, entry);
  if ( old_position < 0 )
    interr(interr_dirtree_entry_not_in_folder);
  if ( position_of_entry(to, entry) >= 0 || !lookup_name(to, name).is_none() )
    return dirtree_already_exists;
  std::vector<dirtree_entry_t> &source = folders_[from].entries;
  source.erase(source.begin() + old_position);
  size_t new_position = 0;
  if ( entry.is_folder )
  {
    new_position = leading_folder_count(to);
    folders_[entry.id].parent = to;
    mark_dirty(entry.id);
  }
  else
  {
    new_position = item_insert_position(to, entry.id);
    folders_[from].item_index.erase(entry.id);
    if ( !folders_[to].is_sorted() )
      folders_[to].item_index.insert(entry.id);
  }
  std::vector<dirtree_entry_t> &target = folders_[to].entries;
  target.insert(target.begin() + ptrdiff_t(new_position), entry);
  mark_dirty(from);
  mark_dirty(to);
  on_entry_relinked(from, old_position, to, int64_t(new_position), entry);
  return dirtree_ok;
}

// Splits and resolves a path, then maps the two miss hints. dirtree_none_folder becomes "not
// found", and dirtree_none_item, a trailing '/' that names no folder, becomes "is not a
// directory".
int dirtree_impl_t::find_entry(const char *path, dirtree_split_t *split, dirtree_entry_t *entry) const
{
  if ( !split_path(path, split) )
    return dirtree_invalid_path;
  *entry = lookup_name(split->folder, split->name.view());
  if ( entry->is_none() )
    return entry->is_folder ? dirtree_not_found : dirtree_not_a_directory;
  return dirtree_ok;
}

// Moves first, then renames, and undoes the move if the rename fails. If the new path names an
// existing folder, the entry moves into it under its old name: "/a/x" to "/b", where /b is a
// folder, gives /b/x. Anything else already at the new path in another folder is refused. In the
// same folder the move is skipped, so "/a/x" to "/a/y" only changes the name.
int dirtree_impl_t::rename_entry(const char *old_path, const char *new_path)
{
  dirtree_split_t from;
  dirtree_entry_t entry;
  if ( const int found = find_entry(old_path, &from, &entry); found != dirtree_ok )
    return found;
  dirtree_split_t to;
  if ( !split_path(new_path, &to) )
    return dirtree_invalid_path;
  const std::string old_name(without_trailing_slashes(from.name.view()));
  std::string new_name(without_trailing_slashes(to.name.view()));
  uint64_t target = to.folder;
  const dirtree_entry_t there = lookup_name(target, to.name.view());
  if ( !there.is_none() && there.is_folder )
  {
    target = there.id;
    new_name = old_name;
  }
  else if ( !there.is_none() && target != from.folder )
    return dirtree_already_exists;
  // A folder cannot move into itself or into a folder below it; that would cut it off from the
  // root.
  if ( entry.is_folder && (target == entry.id || lies_below(target, entry.id)) )
    return dirtree_our_subdirectory;
  if ( const int moved = move_entry_between(entry, from.folder, target, new_name); moved != dirtree_ok )
    return moved;

  int result = dirtree_ok;
  // Folder names are stored in the records here. Item names belong to the dirspec, which may
  // refuse the rename.
  if ( old_name != new_name )
  {
    if ( entry.is_folder )
    {
      const dirtree_entry_t clash = lookup_name(target, new_name);
      if ( !clash.is_none() && clash.is_folder )
        result = dirtree_already_exists;
      else
      {
        on_folder_renamed(entry.id, folders_[entry.id], new_name);
        folders_[entry.id].name.assign(new_name.data(), new_name.size());
        mark_dirty(entry.id);
      }
    }
    else if ( !dirspec_->rename_item(entry.id, new_name.c_str()) )
      result = dirtree_rename_failed;
  }
  // The undo moves the entry back under its old name. Its failure is an internal error, since that
  // place was emptied just before.
  if ( result != dirtree_ok )
  {
    if ( move_entry_between(entry, target, from.folder, old_name) != dirtree_ok )
      interr(interr_dirtree_undo_failed);
    return result;
  }
  notify(dirtree_entry_renamed, old_path, new_path);
  return dirtree_ok;
}

// Moves one entry within its folder by delta places, clamped to the ends of the list. With five
// entries and the entry at 1, delta 10 gives last - position = 3, so the target is 4; delta -3
// satisfies -3 <= -1, so the target is 0. Moving an entry clears a sorted flag and rebuilds the
// item index. A zero delta returns before notifying, but a clamped move that stays in place still
// notifies.
int dirtree_impl_t::change_position(const char *path, int64_t delta)
{
  dirtree_split_t split;
  dirtree_entry_t entry;
  if ( const int found = find_entry(path, &split, &entry); found != dirtree_ok )
    return found;
  // The root is listed by no folder, so it has no position to change.
  if ( entry == dirtree_root_entry )
    return dirtree_invalid_path;
  const uint64_t folder = split.folder;
  const int64_t position = position_of_entry(folder, entry);
  if ( position < 0 )
    interr(interr_dirtree_entry_lost);
  if ( delta == 0 )
    return dirtree_ok;
  std::vector<dirtree_entry_t> &entries = folders_[folder].entries;
  const int64_t last = int64_t(entries.size()) - 1;
  // Clamped without overflow: a delta beyond either end lands at that end.
  int64_t target = 0;
  if ( delta > 0 )
    target = delta >= last - position ? last : position + delta;
  else
    target = delta <= -position ? 0 : position + delta; // -delta would overflow for INT64_MIN
  if ( target != position )
  {
    // The hook hears the old and new positions before the list changes.
    on_entry_moved(folder, position, target);
    // Each rotate moves a single element. Moving from 1 to 3 turns [A,B,C,D] into [A,C,D,B];
    // moving from 3 to 1 turns it into [A,D,B,C].
    if ( target > position )
      std::rotate(entries.begin() + position, entries.begin() + position + 1, entries.begin() + target + 1);
    else
      std::rotate(entries.begin() + target, entries.begin() + position, entries.begin() + position + 1);
    dirtree_folder_t &record = folders_[folder];
    const uint32_t old_flags = record.flags;
    // A folder that stops being sorted is marked dirty before the hook hears its new flags.
    if ( record.is_sorted() )
    {
      record.flags &= ~dirtree_folder_sorted;
      rebuild_index(folder);
      mark_dirty(folder);
    }
    on_folder_flags_changed(folder, old_flags, record.flags);
    mark_dirty(folder);
  }
  notify(dirtree_entry_shifted, path, target);
  return dirtree_ok;
}

// Sets the current folder, which split_path and entry_of_path start from for relative paths. An
// item, or an empty path, gives "is not a directory"; a missing folder gives "not found". The hook
// hears the old and new folder before the update.
int dirtree_impl_t::change_folder(const char *path)
{
  const dirtree_entry_t entry = entry_of_path(path);
  if ( !entry.is_folder )
    return dirtree_not_a_directory;
  if ( entry.is_none() )
    return dirtree_not_found;
  on_cwd_changed(current_folder_, entry.id);
  current_folder_ = entry.id;
  return dirtree_ok;
}

// Recomputes the item set from the entries of an unsorted folder. A sorted folder is left with an
// empty set, since binary search serves it.
void dirtree_impl_t::rebuild_index(uint64_t folder)
{
  dirtree_folder_t &record = folders_[folder];
  record.item_index.clear();
  if ( record.is_sorted() )
    return;
  for ( const dirtree_entry_t &entry : record.entries )
    if ( !entry.is_folder )
      record.item_index.insert(entry.id);
}

// Turning sorting on moves folders ahead of items, keeping the folders' own order, then sorts
// items by id and drops the index. This is the layout that lower_bound_item relies on. It is
// refused when the tree is not orderable, and it returns false for a non-folder. Turning sorting
// off keeps the current order and rebuilds the index. The flags hook is called even when nothing
// changed.
bool dirtree_impl_t::set_folder_sorted(uint64_t folder, bool on)
{
  if ( !is_folder(folder) )
    return false;
  dirtree_folder_t &record = folders_[folder];
  if ( on )
  {
    if ( record.is_sorted() )
      return true;
    if ( !is_orderable() )
      return false;
    on_sort_mode_set(folder, true);
    std::stable_partition(record.entries.begin(), record.entries.end(),
                          [](const dirtree_entry_t &entry) { return entry.is_folder; });
    const auto first_item = record.entries.begin() + ptrdiff_t(leading_folder_count(folder));
    std::stable_sort(first_item, record.entries.end(),
                     [](const dirtree_entry_t &a, const dirtree_entry_t &b) { return a.id < b.id; });
    record.flags |= dirtree_folder_sorted;
    record.item_index.clear();
    mark_dirty(folder);
    return true;
  }
  const uint32_t old_flags = record.flags;
  if ( record.is_sorted() )
  {
    record.flags &= ~dirtree_folder_sorted;
    rebuild_index(folder);
    mark_dirty(folder);
  }
  on_folder_flags_changed(folder, old_flags, record.flags);
  return true;
}

// ---- Queries ------------------------------------------------------------------------------------------

dirtree_entry_t dirtree_impl_t::entry_at_cursor(const dirtree_cursor_t &cursor) const
{
  // A cursor is a folder number plus a position in that folder's list. The root cursor names the
  // root, which no list holds. A negative or out-of-range part gives dirtree_none_folder.
  if ( cursor == dirtree_root_cursor )
    return dirtree_root_entry;
  if ( cursor.folder < 0 || uint64_t(cursor.folder) >= folders_.size() )
    return dirtree_none_folder;
  const std::vector<dirtree_entry_t> &entries = folders_[size_t(cursor.folder)].entries;
  if ( cursor.position < 0 || uint64_t(cursor.position) >= entries.size() )
    return dirtree_none_folder;
  return entries[size_t(cursor.position)];
}

// Gives an empty string and true when no entry is found. A folder gives its path with no trailing
// '/'. An item gives the cursor folder's path plus the dirspec's name, so "/a/" and "f" give
// "/a/f", and the root's "/" and "f" give "/f". Returns false only when the dirspec cannot name
// the item.
bool dirtree_impl_t::cursor_text(qstring *out, const dirtree_cursor_t &cursor, uint32_t name_flags) const
{
  const dirtree_entry_t entry = entry_at_cursor(cursor);
  if ( entry.is_none() )
  {
    out->clear();
    return true;
  }
  if ( entry.is_folder )
  {
    folder_path(out, entry.id, false);
    return true;
  }
  qstring name;
  if ( !dirspec_->item_name(&name, entry.id, name_flags) )
    return false;
  std::string_view shown = name.view();
  // With the display-name flag, leading spaces are dropped, so "  f" shows as "f".
  if ( (name_flags & dirtree_display_name) != 0 )
    while ( !shown.empty() && shown.front() == ' ' )
      shown.remove_prefix(1);
  folder_path(out, uint64_t(cursor.folder), true);
  out->append(shown);
  return true;
}

// A folder's name comes from its record, and out may be null to test only that the folder exists.
// An item's name comes from the dirspec.
bool dirtree_impl_t::entry_name(qstring *out, const dirtree_entry_t &entry, uint32_t name_flags) const
{
  if ( entry.is_none() )
    return false;
  if ( !entry.is_folder )
    return dirspec_->item_name(out, entry.id, name_flags);
  if ( entry.id >= folders_.size() )
    return false;
  if ( out != nullptr )
    *out = folders_[entry.id].name;
  return true;
}

// The count is taken after prune_items has run on the folder, so it can be lower than the list
// length before the call. A bad folder number gives dirtree_none.
uint64_t dirtree_impl_t::folder_size(uint64_t folder)
{
  if ( folder >= folders_.size() )
    return dirtree_none;
  prune_items(folder, nullptr);
  return folders_[folder].entries.size();
}

// Items in a sorted folder are found by binary search. In an unsorted folder, the index rejects
// unlinked items before the linear scan. Folder entries are always scanned. Returns -1 when the
// entry is absent or the folder is out of range.
int64_t dirtree_impl_t::position_of_entry(uint64_t folder, const dirtree_entry_t &entry) const
{
  if ( folder >= folders_.size() )
    return -1;
  const dirtree_folder_t &record = folders_[folder];
  if ( !entry.is_folder )
  {
    if ( record.is_sorted() )
    {
      const auto found = lower_bound_item(record.entries, leading_folder_count(folder), entry.id);
      return found != record.entries.end() && found->id == entry.id && !found->is_folder
               ? int64_t(found - record.entries.begin())
               : -1;
    }
    if ( record.item_index.count(entry.id) == 0 )
      return -1;
  }
  const auto found = std::find(record.entries.begin(), record.entries.end(), entry);
  return found != record.entries.end() ? int64_t(found - record.entries.begin()) : -1;
}

// Returns the cursor of a folder's own entry in its parent's list. The root gives the root cursor,
// a number that is not a live folder gives dirtree_no_cursor, and a folder missing from its
// parent's list is an internal error.
dirtree_cursor_t dirtree_impl_t::parent_cursor_of_folder(uint64_t folder) const
{
  if ( folder == 0 )
    return dirtree_root_cursor;
  if ( !is_folder(folder) )
    return dirtree_no_cursor;
  const uint64_t parent = folders_[folder].parent;
  const int64_t position = position_of_entry(parent, {folder, true});
  if ( position < 0 )
    interr(interr_dirtree_parent_unlisted);
  return {int64_t(parent), position};
}

// Resolves a path to its cursor and hands over the final name as split produced it. The root gets
// its own cursor, since no folder lists it.
bool dirtree_impl_t::cursor_of_path(const char *path, dirtree_path_cursor_t *out) const
{
  dirtree_split_t split;
  if ( !split_path(path, &split) )
    return false;
  const dirtree_entry_t entry = lookup_name(split.folder, split.name.view());
  if ( entry.is_none() )
    return false;
  dirtree_cursor_t cursor = dirtree_root_cursor;
  if ( entry != dirtree_root_entry )
  {
    const int64_t position = position_of_entry(split.folder, entry);
    if ( position < 0 )
      return false;
    cursor = {int64_t(split.folder), position};
  }
  out->name = std::move(split.name);
  out->cursor = cursor;
  return true;
}

bool dirtree_impl_t::is_folder_sorted(uint64_t folder) const
{
  return folder < folders_.size() && folders_[folder].is_sorted();
}

bool dirtree_impl_t::find_first(dirtree_search_t *state, const char *pattern_path)
{
  dirtree_split_t split;
  if ( !split_path(pattern_path, &split) )
    return false;
  if ( split.folder == 0 && split.name.empty() )
  {
    state->folder = dirtree_none;
    return true;
  }
  state->pattern = std::move(split.name);
  state->folder = split.folder;
  state->position = 0;
  return find_next(state, false);
}

// Resumes at state->position, first stepping past the previous match when advance is set. It stops
// at the next entry whose name matches, leaving position on it. Folders are matched by stored
// name, items by the dirspec's name with flags 0.
bool dirtree_impl_t::find_next(dirtree_search_t *state, bool advance)
{
  if ( !is_folder(state->folder) )
    return false;
  if ( advance )
    ++state->position;
  std::vector<dirtree_entry_t> &entries = folders_[state->folder].entries;
  qstring name;
  while ( state->position >= 0 && uint64_t(state->position) < entries.size() )
  {
    const dirtree_entry_t entry = entries[size_t(state->position)];
    if ( entry.is_folder )
      name = entry.id < folders_.size() ? folders_[entry.id].name : qstring();
    else if ( !dirspec_->item_name(&name, entry.id, 0) )
    {
      // An item nobody can name any more is dropped on the way, as pruning drops it: the folder stays as
      // stored and the dirspec, which no longer knows the item, hears nothing of it.
      on_entry_linked(state->folder, state->position, entry.id, false);
      // The position is not increased, because the next entry has shifted into it.
      entries.erase(entries.begin() + state->position);
      continue;
    }
    if ( star_pattern_match(name.c_str(), state->pattern.c_str()) )
      return true;
    ++state->position;
  }
  return false;
}

// Walks depth first from the root, visiting each folder's entry before the entries it holds. Each
// stack level remembers the next position in one folder. A nonzero answer from visit stops the
// walk and is returned; 0 means the whole tree was walked. Each folder is pruned before its
// entries are read.
template <typename Visit>
int dirtree_impl_t::walk_entries(Visit &&visit)
{
  struct level_t
  {
    uint64_t folder;
    size_t next;
  };
  std::vector<level_t> stack {{0, 0}};
  prune_items(0, nullptr);
  while ( !stack.empty() )
  {
    level_t &level = stack.back();
    const std::vector<dirtree_entry_t> &entries = folders_[level.folder].entries;
    if ( level.next >= entries.size() )
    {
      stack.pop_back();
      continue;
    }
    const dirtree_entry_t entry = entries[level.next];
    // The cursor is built and next advanced before any push_back, which can reallocate the stack
    // and leave level dangling.
    const dirtree_cursor_t cursor {int64_t(level.folder), int64_t(level.next)};
    ++level.next;
    if ( const int answer = visit(cursor, entry); answer != 0 )
      return answer;
    // A loaded tree is a tree (loading refuses anything else), so the depth never exceeds the folder count.
    if ( entry.is_folder && is_folder(entry.id) && stack.size() <= folders_.size() )
    {
      prune_items(entry.id, nullptr);
      stack.push_back({entry.id, 0});
    }
  }
  return 0;
}

// The root is visited first with its own cursor, since no folder lists it; every listed entry
// follows in walk order.
int dirtree_impl_t::traverse(dirtree_visitor_t &visitor)
{
  if ( const int answer = visitor.visit(dirtree_root_cursor, dirtree_root_entry); answer != 0 )
    return answer;
  return walk_entries([&visitor](const dirtree_cursor_t &cursor, const dirtree_entry_t &entry) {
    return visitor.visit(cursor, entry);
  });
}

// Finds an entry's cursor by walking the tree until the entry is met, so the cost grows with the
// tree. A missing entry leaves dirtree_no_cursor and gives "not found". out may be null to only
// test for presence.
int dirtree_impl_t::cursor_of_entry(dirtree_cursor_t *out, const dirtree_entry_t &entry)
{
  dirtree_cursor_t found = dirtree_no_cursor;
  int result = dirtree_not_found;
  if ( entry == dirtree_root_entry )
  {
    found = dirtree_root_cursor;
    result = dirtree_ok;
  }
  else if ( walk_entries([&](const dirtree_cursor_t &cursor, const dirtree_entry_t &candidate) {
              if ( candidate != entry )
                return 0;
              found = cursor;
              // Returning 1 ends the walk at the first match.
              return 1;
            })
            != 0 )
    result = dirtree_ok;
  if ( out != nullptr )
    *out = found;
  return result;
}

// Runs check_structure(true) and ignores its result. It then builds a detached copy that shares
// the dirspec and holds a copy of every folder record, and wraps it in a new directory_tree_t.
std::unique_ptr<directory_tree_t> dirtree_impl_t::clone()
{
  (void)check_structure(true);
  auto copy = std::make_unique<detached_dirtree_impl_t>(dirspec_);
  // The copy keeps its own epoch 0: every folder the check stamped differs from it and is pruned once there.
  copy->folders_ = folders_;
  return std::unique_ptr<directory_tree_t>(new directory_tree_t(std::move(copy)));
}

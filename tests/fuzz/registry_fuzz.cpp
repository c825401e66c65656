// libFuzzer target: the registry store's file format. Text the parser accepts must write back into text that
// parses into the same tree; and a store whose file holds the input must open, read and take a change, moving
// an unreadable file aside.
#include "platform/registry_store.h"
#include "platform/registry_tree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The private folder of this process: made at the first input, removed at exit. A plain array, so that it
// outlives every destructor that runs before the exit handler.
char folder_name[] = "/tmp/fuzz-registry-XXXXXX";

void remove_folder()
{
  for ( const char *file : {"/registry", "/registry.lock", "/registry.new", "/registry.bad"} )
    std::remove((std::string(folder_name) + file).c_str());
  rmdir(folder_name);
}

std::string folder()
{
  static const bool made = [] {
    if ( mkdtemp(folder_name) == nullptr )
      std::abort();
    std::atexit(remove_folder);
    return true;
  }();
  (void)made;
  return folder_name;
}

// The key paths of the tree, depth first.
void collect_paths(const registry_tree_t &tree, const std::string &path, std::vector<std::string> &out)
{
  const registry_key_t *key = tree.find_key(path);
  if ( key == nullptr )
    return;
  out.push_back(path);
  for ( const auto &entry : key->subkeys() )
    collect_paths(tree, path.empty() ? entry.first : path + "\\" + entry.first, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);
  registry_tree_t tree;
  std::string error;
  if ( registry_tree_t::from_text(text, tree, error) )
  {
    const std::string written = tree.to_text();
    registry_tree_t again;
    if ( !registry_tree_t::from_text(written, again, error) || again.to_text() != written )
      std::abort();
    std::vector<std::string> paths;
    collect_paths(tree, "", paths);
    for ( const std::string &path : paths )
      if ( again.find_key(path) == nullptr )
        std::abort();
  }

  const std::string dir = folder();
  std::remove((dir + "/registry.bad").c_str());
  FILE *fp = std::fopen((dir + "/registry").c_str(), "wb");
  if ( fp == nullptr )
    std::abort();
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
  registry_store_t store(dir);
  if ( store.begin(true) != 0 )
    return 0;
  std::vector<std::string> names;
  (void)store.list_names("Software", true, names);
  bool created = false;
  if ( store.create_key("Software\\Quorvin\\akui", created) == 0 )
    (void)store.set_value("Software\\Quorvin\\akui", "n", registry_value_t::integer(1));
  (void)store.end();
  (void)store.take_recovery_report();
  return 0;
}

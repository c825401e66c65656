// libFuzzer target: the registry store's file format. Text the parser accepts must write back into text that
// parses into the same tree; and a store whose file holds the input must open, read and take a change, moving
// an unreadable file aside.
#include "platform/registry_store.h"
#include "platform/registry_tree.h"
#include "tests/fuzz/fuzz_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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

  const std::filesystem::path &dir = fuzz_scratch_folder("registry");
  std::filesystem::remove(dir / "registry.bad");
  write_fuzz_file(dir / "registry", text);
  registry_store_t store(dir.string());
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

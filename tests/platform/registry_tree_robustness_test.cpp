// Robustness of the registry store's file format: hostile texts (deep key paths, long lines, many keys and values,
// escapes everywhere) each end, within a watchdog's time, parsed and written back unchanged or refused.
#include "platform/registry_tree.h"

#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// reserve makes a single allocation up front, which matters for the runs of 100000 to 500000
// copies below.
std::string registry_run(std::string_view text, size_t count)
{
  std::string out;
  out.reserve(text.size() * count);
  for ( size_t i = 0; i < count; ++i )
    out += text;
  return out;
}

const std::string header = "akui registry 1\n";

// Lines of distinct values of every type.
std::string many_values(int count)
{
  std::string out;
  for ( int i = 0; i < count; ++i )
  {
    const std::string n = std::to_string(i);
    // The type cycles with i % 3; for example, i = 4 gives "text t4 x4". Each name carries its
    // index, so no two collide.
    out += (i % 3 == 0 ? "int i" + n + " " + n : i % 3 == 1 ? "text t" + n + " x" + n : "bytes b" + n + " 0a") + "\n";
  }
  return out;
}

struct hostile_registry_t
{
  const char *label;
  std::string text;
  bool accepted;
};

class HostileRegistryText : public testing::TestWithParam<hostile_registry_t>
{
};

TEST_P(HostileRegistryText, IsReadAndWrittenBackOrRefused)
{
  // An accepted text is written out, read back and written again, and the two writings must match.
  // The watchdog turns a parse that takes too long into a failure.
  run_with_watchdog(GetParam().label, 5000ms, [&] {
    registry_tree_t tree;
    std::string error;
    const bool accepted = registry_tree_t::from_text(GetParam().text, tree, error);
    EXPECT_EQ(accepted, GetParam().accepted) << error;
    if ( !accepted )
      return;
    const std::string written = tree.to_text();
    registry_tree_t again;
    ASSERT_TRUE(registry_tree_t::from_text(written, again, error)) << error;
    EXPECT_EQ(again.to_text(), written);
  });
}

TEST(RegistryTreeDepth, KeysDeeperThanTheBoundAreNotCreated)
{
  registry_tree_t tree;
  bool created = false;
  // REGISTRY_MAX_KEY_DEPTH - 1 separators plus a last name give a path exactly at the bound. One
  // level more is refused, created stays false, and nothing is left behind.
  std::string path = registry_run("k\\", REGISTRY_MAX_KEY_DEPTH - 1) + "k";
  EXPECT_NE(tree.create_key(path, created), nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(tree.create_key(path + "\\k", created), nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(tree.find_key(path + "\\k"), nullptr);
}

// DeepestKeyPath and OneLevelTooDeep pin the bound from both sides. EmptyNamesInPath is accepted
// because empty names are skipped, while OnlySeparators names only the root and is refused.
// ValueListedAgainAfterMany shows that repeated key lines still remember x, so X counts as listed
// twice. Each label also serves as the test's name.
INSTANTIATE_TEST_SUITE_P(
  Shapes, HostileRegistryText,
  testing::Values(
    hostile_registry_t {"DeepKeyPath", header + "key " + registry_run("k\\", 100000) + "k\nint n 1\n", false},
    hostile_registry_t {"DeepestKeyPath",
                        header + "key " + registry_run("k\\", REGISTRY_MAX_KEY_DEPTH - 1) + "k\nint n 1\n", true},
    hostile_registry_t {"OneLevelTooDeep",
                        header + "key " + registry_run("k\\", REGISTRY_MAX_KEY_DEPTH) + "k\nint n 1\n", false},
    hostile_registry_t {"ManyKeys", header + registry_run("key a\\b\nkey b\\a\n", 20000), true},
    hostile_registry_t {"ManyValues", header + "key a\n" + many_values(100000), true},
    hostile_registry_t {"LongTextOfEscapes", header + "key a\ntext t " + registry_run("%00%FF", 200000) + "\n", true},
    hostile_registry_t {"LongBytes", header + "key a\nbytes b " + registry_run("0a", 500000) + "\n", true},
    hostile_registry_t {"EmptyNamesInPath", header + "key " + registry_run("\\", 100000) + "a\n", true},
    hostile_registry_t {"OnlySeparators", header + "key " + registry_run("\\", 100000) + "\n", false},
    hostile_registry_t {"CommentsAndBlankLines", header + registry_run("#\n\n", 200000) + "key a\n", true},
    hostile_registry_t {"NulBytes", header + "key a" + std::string(1000, '\0') + "\n", false},
    hostile_registry_t {"ValueListedAgainAfterMany",
                        header + "key a\nint x 1\n" + registry_run("key a\n", 10000) + "int X 2\n", false}),
  [](const testing::TestParamInfo<hostile_registry_t> &info) { return std::string(info.param.label); });

} // namespace

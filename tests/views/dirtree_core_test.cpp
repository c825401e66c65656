// The directory-tree core: path resolution, the changes with their codes and events, the folder limit,
// cursors and names, sorted folders, searches, walks and detached copies.
#include "tests/support/interr_capture.h"
#include "tests/views/dirtree_test_support.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Inode numbers the sample dirspec gives its items x, y and z; the hook test below uses 10 and 11
// literally for the same x and y.
constexpr uint64_t inode_x = 10;
constexpr uint64_t inode_y = 11;
constexpr uint64_t inode_z = 12;

// /a/ (with /a/b/ and the item x), /c/ and the item y at the root; z is known but linked nowhere.
struct sample_tree_t : test_tree_t
{
  // With orderable set, the dirspec flag is written and the tree cleared before any folder is
  // made, so the sorted test later finds the root sorted and the folders made here in natural
  // order.
  explicit sample_tree_t(bool orderable = false)
  {
    if ( orderable )
    {
      spec->flags = dirspec_orderable;
      tree->clear_tree();
    }
    // The items are only known to the dirspec here; linking them into folders happens below, and z
    // is never linked, so lookups of z by path fail.
    spec->add_item("x", inode_x);
    spec->add_item("y", inode_y);
    spec->add_item("z", inode_z);
    // Creating "a/b" also makes the missing "a" on the way, so one call gives both folders.
    EXPECT_EQ(tree->create_folder("a/b"), 0);
    EXPECT_EQ(tree->create_folder("c"), 0);
    // Linking by path takes the leaf as an item name the dirspec knows and the rest as an existing
    // folder.
    EXPECT_EQ(tree->link_or_unlink_path("a/x", true), 0);
    EXPECT_EQ(tree->link_or_unlink_path("y", true), 0);
    // The handler is added after the setup, so recorded events hold only what a test does
    // afterwards.
    tree->add_event_handler(&events);
  }
  recording_tree_handler_t events;
};

// Depth-first order: a folder ends in '/', its contents follow it directly, and siblings keep
// their position order.
const std::vector<std::string> sample_walk = {"/a/", "/a/b/", "/a/x", "/c/", "/y"};

// Entries lie side by side at any address: no pointer to a 64-bit number can reach into one, so no id is
// ever read through a misaligned reference.
template <typename Entry>
concept id_addressable = requires(Entry &entry)
{
  {
    &entry.id
    } -> std::convertible_to<const uint64_t *>;
};
static_assert(!id_addressable<dirtree_entry_t>);
// Nine bytes with alignment 1 means the 64-bit id and the one-byte folder flag sit with no
// padding, so in an array most ids lie at addresses not divisible by eight.
static_assert(sizeof(dirtree_entry_t) == 9 && alignof(dirtree_entry_t) == 1);

} // namespace

TEST(DirtreeCore, ResolvesPaths)
{
  // One lookup: the path, the folder made current first, and the describe_entry text expected for
  // the result.
  struct case_t
  {
    const char *path;
    const char *current;
    const char *expected;
  };
  // Worth noting: an empty path gives "none item"; ".." at the root stays at the root; once a path
  // reaches an item, the rest is ignored, as in "a/x/more"; a name not linked in that folder, such
  // as z in /a, gives "none folder"; and relative paths start from the current folder, so "y" from
  // /a is not found.
  const case_t cases[] = {
    {"", "/", "none item"},      {"/", "/", "root"},
    {"//", "/", "root"},         {"a", "/", "folder a"},
    {"/a/b", "/", "folder b"},   {"a//b", "/", "folder b"},
    {"a/b/", "/", "folder b"},   {"a/./b", "/", "folder b"},
    {"a/b/..", "/", "folder a"}, {"/..", "/", "root"},
    {"a/x", "/", "item x"},      {"a/x/", "/", "item x"},
    {"a/x/more", "/", "item x"}, {"a/missing/more", "/", "none folder"},
    {"a/y", "/", "none folder"}, {"a/z", "/", "none folder"},
    {".", "/a", "folder a"},     {"b", "/a", "folder b"},
    {"../c", "/a", "folder c"},  {"x", "/a", "item x"},
    {"/y", "/a", "item y"},      {"y", "/a", "none folder"},
  };
  for ( const case_t &c : cases )
  {
    // A fresh tree for each case keeps one case's current folder out of the next.
    sample_tree_t t;
    ASSERT_EQ(t->change_folder(c.current), 0);
    EXPECT_EQ(describe_entry(*t, t->entry_of_path(c.path)), c.expected) << c.path << " from " << c.current;
  }
}

TEST(DirtreeCore, ChangesAnswerTheirCodesAndSendOneEventOnlyOnSuccess)
{
  using action_t = std::function<int(sample_tree_t &)>;
  // One change: a label, the call, its expected code, the events it sends, and the walk
  // afterwards.
  struct case_t
  {
    const char *name;
    action_t action;
    int code;
    std::vector<tree_event_t> events;
    // Codes follow dirtree_error_name below: 1 already exists, 2 not found, 3 not a directory, 4
    // not empty, 5 invalid path, 6 failed to rename, 7 is our subdirectory.
    std::vector<std::string> walk; // empty: unchanged
  };
  // Of note among the cases: "../q" is clamped to the root rather than failing; renaming an item
  // to its own name succeeds and sends an event, while a folder renamed to itself answers 7;
  // renaming onto an existing folder moves the entry into it; and change_position clamps the
  // target position, so a shift of 5 in a two-entry folder lands at 1 and INT64_MIN lands at 0
  // without overflow.
  const case_t cases[] = {
    {"create a/b/c/d",
     [](auto &t) { return t->create_folder("a/b/c/d"); },
     0,
     {{65, "a/b/c/d"}},
     {"/a/", "/a/b/", "/a/b/c/", "/a/b/c/d/", "/a/x", "/c/", "/y"}},
    {"create with a trailing slash",
     [](auto &t) { return t->create_folder("a/q/"); },
     0,
     {{65, "a/q/"}},
     {"/a/", "/a/b/", "/a/q/", "/a/x", "/c/", "/y"}},
    {"create through .",
     [](auto &t) { return t->create_folder("a/./q"); },
     0,
     {{65, "a/./q"}},
     {"/a/", "/a/b/", "/a/q/", "/a/x", "/c/", "/y"}},
    {"create above the root",
     [](auto &t) { return t->create_folder("../q"); },
     0,
     {{65, "../q"}},
     {"/a/", "/a/b/", "/a/x", "/c/", "/q/", "/y"}},
    {"create existing", [](auto &t) { return t->create_folder("a/b"); }, 1, {}, {}},
    {"create the root", [](auto &t) { return t->create_folder("/"); }, 1, {}, {}},
    {"create over an item", [](auto &t) { return t->create_folder("a/x"); }, 1, {}, {}},
    {"create below an item", [](auto &t) { return t->create_folder("a/x/q"); }, 5, {}, {}},
    {"create empty", [](auto &t) { return t->create_folder(""); }, 5, {}, {}},
    {"delete empty folder",
     [](auto &t) { return t->delete_folder("c"); },
     0,
     {{66, "c"}},
     {"/a/", "/a/b/", "/a/x", "/y"}},
    {"delete the root", [](auto &t) { return t->delete_folder("/"); }, 4, {}, {}},
    {"delete a full folder", [](auto &t) { return t->delete_folder("/a"); }, 4, {}, {}},
    {"delete an item", [](auto &t) { return t->delete_folder("a/x"); }, 3, {}, {}},
    {"delete missing", [](auto &t) { return t->delete_folder("zz"); }, 2, {}, {}},
    {"delete below missing", [](auto &t) { return t->delete_folder("zz/q"); }, 5, {}, {}},
    {"link",
     [](auto &t) { return t->link_or_unlink_path("a/z", true); },
     0,
     {{67, "a/z 1"}},
     {"/a/", "/a/b/", "/a/x", "/a/z", "/c/", "/y"}},
    {"link into a second folder",
     [](auto &t) { return t->link_or_unlink_path("c/y", true); },
     0,
     {{67, "c/y 1"}},
     {"/a/", "/a/b/", "/a/x", "/c/", "/c/y", "/y"}},
    {"link twice", [](auto &t) { return t->link_or_unlink_path("a/x", true); }, 1, {}, {}},
    {"link unknown", [](auto &t) { return t->link_or_unlink_path("a/nothing", true); }, 2, {}, {}},
    {"link a name with a slash", [](auto &t) { return t->link_or_unlink_path("a/", true); }, 5, {}, {}},
    {"link into missing", [](auto &t) { return t->link_or_unlink_path("q/z", true); }, 5, {}, {}},
    {"unlink",
     [](auto &t) { return t->link_or_unlink_path("a/x", false); },
     0,
     {{67, "a/x 0"}},
     {"/a/", "/a/b/", "/c/", "/y"}},
    {"unlink what is not linked", [](auto &t) { return t->link_or_unlink_path("a/z", false); }, 2, {}, {}},
    {"rename an item",
     [](auto &t) { return t->rename_entry("a/x", "a/x2"); },
     0,
     {{68, "a/x a/x2"}},
     {"/a/", "/a/b/", "/a/x2", "/c/", "/y"}},
    {"rename an item to its name", [](auto &t) { return t->rename_entry("a/x", "a/x"); }, 0, {{68, "a/x a/x"}}, {}},
    {"rename a folder to its name", [](auto &t) { return t->rename_entry("a", "a"); }, 7, {}, {}},
    {"rename a folder",
     [](auto &t) { return t->rename_entry("c", "d"); },
     0,
     {{68, "c d"}},
     {"/a/", "/a/b/", "/a/x", "/d/", "/y"}},
    {"move into a folder",
     [](auto &t) { return t->rename_entry("y", "c"); },
     0,
     {{68, "y c"}},
     {"/a/", "/a/b/", "/a/x", "/c/", "/c/y"}},
    {"move and rename",
     [](auto &t) { return t->rename_entry("c", "a/c2"); },
     0,
     {{68, "c a/c2"}},
     {"/a/", "/a/b/", "/a/c2/", "/a/x", "/y"}},
    {"move into own subfolder", [](auto &t) { return t->rename_entry("a", "a/b/q"); }, 7, {}, {}},
    {"move onto an item", [](auto &t) { return t->rename_entry("y", "a/x"); }, 1, {}, {}},
    {"move a folder onto an item", [](auto &t) { return t->rename_entry("c", "a/x"); }, 1, {}, {}},
    {"rename missing", [](auto &t) { return t->rename_entry("missing", "q"); }, 2, {}, {}},
    {"rename below an item", [](auto &t) { return t->rename_entry("a/x/more", "q"); }, 5, {}, {}},
    {"rename refused",
     [](auto &t) {
       // The dirspec refuses the rename, so the tree answers 6, sends no event and keeps the
       // sample walk.
       t.spec->refuse_renames = true;
       return t->rename_entry("a/x", "c/x9");
     },
     6,
     {},
     {}},
    {"shift by 0", [](auto &t) { return t->change_position("a/x", 0); }, 0, {}, {}},
    {"shift past the end",
     [](auto &t) { return t->change_position("a/b", 5); },
     0,
     {{69, "a/b 1"}},
     {"/a/", "/a/x", "/a/b/", "/c/", "/y"}},
    {"shift before the start",
     [](auto &t) { return t->change_position("y", -9); },
     0,
     {{69, "y 0"}},
     {"/y", "/a/", "/a/b/", "/a/x", "/c/"}},
    {"shift by INT64_MIN",
     [](auto &t) { return t->change_position("y", INT64_MIN); },
     0,
     {{69, "y 0"}},
     {"/y", "/a/", "/a/b/", "/a/x", "/c/"}},
    {"shift the first by INT64_MIN", [](auto &t) { return t->change_position("a", INT64_MIN); }, 0, {{69, "a 0"}}, {}},
    {"shift by INT64_MAX",
     [](auto &t) { return t->change_position("a", INT64_MAX); },
     0,
     {{69, "a 2"}},
     {"/c/", "/y", "/a/", "/a/b/", "/a/x"}},
    {"shift to where it is", [](auto &t) { return t->change_position("a/b", -1); }, 0, {{69, "a/b 0"}}, {}},
    {"shift the root", [](auto &t) { return t->change_position("/", 1); }, 5, {}, {}},
    {"shift missing", [](auto &t) { return t->change_position("zz", 1); }, 2, {}, {}},
    {"shift an item named as a folder", [](auto &t) { return t->change_position("a/x/", 1); }, 3, {}, {}},
    {"change folder", [](auto &t) { return t->change_folder("a/b"); }, 0, {}, {}},
    {"change folder to an item", [](auto &t) { return t->change_folder("a/x"); }, 3, {}, {}},
    {"change folder to missing", [](auto &t) { return t->change_folder("zz"); }, 2, {}, {}},
  };
  // Each case checks the code, the exact events (none on failure), the walk (the sample one when
  // the case leaves it empty), and the tree's internal consistency.
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    sample_tree_t t;
    EXPECT_EQ(c.action(t), c.code);
    EXPECT_EQ(t.events.events, c.events);
    EXPECT_EQ(walk_paths(*t), c.walk.empty() ? sample_walk : c.walk);
    expect_tree_consistent(*t);
  }
}

TEST(DirtreeCore, RenamesAndUnlinksReachTheDirspec)
{
  // Renames and unlinks must reach the dirspec: the new leaf name lands in its name table and the
  // unlinked inode in its list.
  sample_tree_t t;
  ASSERT_EQ(t->rename_entry("a/x", "c/renamed"), 0);
  // Only the leaf is stored: moving to "c/renamed" records "renamed" for inode x, not the full
  // path.
  EXPECT_EQ(t.spec->names[inode_x], "renamed");
  ASSERT_EQ(t->link_or_unlink_path("c/renamed", false), 0);
  EXPECT_EQ(t.spec->unlinked, std::vector<uint64_t> {inode_x});
  // Items are asked for by their folder's path with a trailing '/'.
  t.spec->asked_folders.clear();
  (void)t->entry_of_path("/a/b/q");
  // Looking up q asks the dirspec only about the folder being searched for an item, not about the
  // folders walked through on the way.
  EXPECT_EQ(t.spec->asked_folders, std::vector<std::string> {"/a/b/"});
}

TEST(DirtreeCore, DeletingTheCurrentFolderMakesItsParentCurrent)
{
  sample_tree_t t;
  ASSERT_EQ(t->change_folder("a/b"), 0);
  // The current folder is /a/b and is empty, so the delete succeeds and the current folder moves
  // up; its path is reported without a trailing '/'.
  ASSERT_EQ(t->delete_folder("/a/b"), 0);
  EXPECT_EQ(t->current_folder_path(), "/a");
}

TEST(DirtreeCore, FolderNumbersAreLimitedAndReused)
{
  test_tree_t t;
  // 255 folders of 256 sub-folders each fill the 65,536 records without long folders to search.
  std::string path;
  // 255 × 256 = 65,280 g folders, plus the 255 f folders made on the way and the root, give 65,536
  // records.
  for ( int outer = 0; outer < 255; ++outer )
    for ( int inner = 0; inner < 256; ++inner )
    {
      path = "f" + std::to_string(outer) + "/g" + std::to_string(inner);
      ASSERT_EQ(t->create_folder(path.c_str()), 0) << path;
    }
  ASSERT_EQ(t->impl()->folders().size(), dirtree_max_folders);
  // At the limit, creation fails both at the root and inside an existing folder, answering
  // dirtree_too_many_folders.
  EXPECT_EQ(t->create_folder("more"), dirtree_too_many_folders);
  EXPECT_EQ(t->create_folder("f3/more"), dirtree_too_many_folders);

  // The last record is dropped; any other one is freed and its number taken first.
  const uint64_t middle = t->entry_of_path("f3/g7").id;
  ASSERT_EQ(t->delete_folder("f3/g7"), 0);
  EXPECT_EQ(t->impl()->free_folders(), std::vector<uint64_t> {middle});
  // The free number is taken before the records grow, so "more" gets the id of f3/g7 and the table
  // is full again.
  ASSERT_EQ(t->create_folder("more"), 0);
  EXPECT_EQ(t->entry_of_path("more").id, middle);
  EXPECT_EQ(t->create_folder("more2"), dirtree_too_many_folders);
  // f254/g255 was created last and holds the highest number, so deleting it shrinks the records by
  // one instead of adding to the free list.
  ASSERT_EQ(t->delete_folder("f254/g255"), 0);
  EXPECT_EQ(t->impl()->folders().size(), dirtree_max_folders - 1);
  EXPECT_TRUE(t->impl()->free_folders().empty());
  EXPECT_EQ(t->create_folder("more2"), 0);
}

TEST(DirtreeCore, AnswersCursorsNamesAndPositions)
{
  sample_tree_t t;
  // A cursor is {folder id, position}: in /a, b is at 0 and x at 1; in the root, a is at 0, c at 1
  // and y at 2.
  const uint64_t a = t->entry_of_path("a").id;
  const uint64_t b = t->entry_of_path("a/b").id;
  qstring text("untouched");
  EXPECT_TRUE(t->cursor_text(&text, {int64_t(a), 1}, 0));
  EXPECT_EQ(text, "/a/x");
  EXPECT_TRUE(t->cursor_text(&text, dirtree_root_cursor, 0));
  EXPECT_EQ(text, "/");
  EXPECT_TRUE(t->cursor_text(&text, {int64_t(a), 0}, 0));
  EXPECT_EQ(text, "/a/b");
  // No cursor still answers true, with empty text.
  EXPECT_TRUE(t->cursor_text(&text, dirtree_no_cursor, 0));
  EXPECT_EQ(text, "");
  // The display prefix does not reach the path text: with dirtree_display_name the answer stays
  // "/a/x".
  t.spec->display_prefix = "  ";
  EXPECT_TRUE(t->cursor_text(&text, {int64_t(a), 1}, dirtree_display_name));
  EXPECT_EQ(text, "/a/x");
  // Once the dirspec has no name for x, cursor_text fails and leaves the output string as it was.
  t.spec->names.erase(inode_x);
  text = "untouched";
  EXPECT_FALSE(t->cursor_text(&text, {int64_t(a), 1}, 0));
  EXPECT_EQ(text, "untouched");

  // Failing lookups may be given a null output pointer: the none folder and an unused id 999 both
  // answer false.
  EXPECT_FALSE(t->entry_name(nullptr, dirtree_none_folder, 0));
  EXPECT_FALSE(t->entry_name(nullptr, {999, true}, 0));
  EXPECT_TRUE(t->entry_name(&text, {b, true}, 0));
  EXPECT_EQ(text, "b");

  // The root's parent cursor is the root cursor itself; b's is its slot in a, at position 0.
  EXPECT_EQ(t->parent_cursor_of_folder(0), dirtree_root_cursor);
  EXPECT_EQ(t->parent_cursor_of_folder(b), (dirtree_cursor_t {int64_t(a), 0}));
  EXPECT_EQ(t->parent_cursor_of_folder(dirtree_none), dirtree_no_cursor);
  EXPECT_EQ(t->parent_cursor_of_folder(999), dirtree_no_cursor);
  ASSERT_EQ(t->delete_folder("a/b"), 0);
  // A freed record has no parent, even though its number was valid before.
  EXPECT_EQ(t->parent_cursor_of_folder(b), dirtree_no_cursor); // a free record

  // Unknown folders answer dirtree_none for the size and -1 for the count; the root counts a, c
  // and y.
  EXPECT_EQ(t->folder_size(999), dirtree_none);
  EXPECT_EQ(t->folder_entry_count(999), -1);
  EXPECT_EQ(t->folder_entry_count(0), 3);
  EXPECT_EQ(t->position_of_entry(999, {inode_x, false}), -1);
  EXPECT_EQ(t->position_of_entry(a, {inode_y, false}), -1);
  EXPECT_EQ(t->position_in_folder(0, {inode_y, false}), 2);

  dirtree_cursor_t cursor;
  EXPECT_EQ(t->cursor_of_entry(&cursor, {inode_y, false}), 0);
  EXPECT_EQ(cursor, (dirtree_cursor_t {0, 2}));
  EXPECT_EQ(t->cursor_of_entry(&cursor, dirtree_root_entry), 0);
  EXPECT_EQ(cursor, dirtree_root_cursor);
  // z is linked nowhere, so cursor_of_entry answers 2 (not found) and sets the cursor to no
  // cursor.
  EXPECT_EQ(t->cursor_of_entry(&cursor, {inode_z, false}), 2);
  EXPECT_EQ(cursor, dirtree_no_cursor);

  dirtree_path_cursor_t found;
  EXPECT_TRUE(t->cursor_of_path("/", &found));
  EXPECT_EQ(found.cursor, dirtree_root_cursor);
  EXPECT_TRUE(t->cursor_of_path("/y", &found));
  EXPECT_EQ(found.cursor, (dirtree_cursor_t {0, 2}));
  EXPECT_EQ(found.name, "y");
  // "a/." resolves to folder a itself, so the cursor is a's slot in the root, {0, 0}.
  EXPECT_TRUE(t->cursor_of_path("a/.", &found));
  EXPECT_EQ(found.cursor, (dirtree_cursor_t {0, 0}));
  EXPECT_FALSE(t->cursor_of_path("a/missing", &found));
  EXPECT_FALSE(t->cursor_of_path("zz/y", &found));
  // Unlike entry_of_path, which stops at the item for "a/x/more", cursor_of_path fails when a path
  // goes on past an item.
  EXPECT_FALSE(t->cursor_of_path("y/more", &found));
}

// Unindexing drops an inode from one folder's index only: its links stay, and no event is sent.
TEST(DirtreeCore, UnindexingAnEntryDropsItsInodeFromThatFoldersIndexOnly)
{
  sample_tree_t t;
  // x is linked in /a and /c, so its inode has an entry in both folders' item indexes.
  ASSERT_EQ(t->link_or_unlink_path("c/x", true), 0);
  const uint64_t a = t->entry_of_path("/a").id;
  const uint64_t c = t->entry_of_path("/c").id;
  const auto indexed = [&t](uint64_t folder, uint64_t inode) {
    // A folder's item_index maps inodes to its items; count tells whether the inode is indexed
    // there.
    return t->impl()->folders()[folder].item_index.count(inode) != 0;
  };
  ASSERT_TRUE(indexed(a, inode_x));
  t.events.events.clear();
  t->impl()->unindex_entry(0, a, 0, inode_x);
  EXPECT_FALSE(indexed(a, inode_x));
  EXPECT_TRUE(indexed(c, inode_x));
  EXPECT_TRUE(indexed(0, inode_y));
  // Only the index changed: the walk still shows /a/x, and no event was recorded.
  EXPECT_EQ(walk_paths(*t), (std::vector<std::string> {"/a/", "/a/b/", "/a/x", "/c/", "/c/x", "/y"}));
  EXPECT_TRUE(t.events.events.empty());
  // An id past the last folder is ignored, and the root's index is left alone.
  t->impl()->unindex_entry(0, 1000, 0, inode_y); // no such folder
  EXPECT_TRUE(indexed(0, inode_y));
}

TEST(DirtreeCore, SortedFoldersKeepFoldersFirstAndItemsByInode)
{
  sample_tree_t t(true);
  EXPECT_TRUE(t->is_folder_sorted(0));
  EXPECT_TRUE(t->natural_order_supported());
  const uint64_t a = t->entry_of_path("a").id;
  EXPECT_TRUE(t->in_natural_order(a)); // made inside a sorted folder
  // w gets inode 5, below x, y and z, so sorting by inode puts it before y even though it is
  // linked last.
  t.spec->add_item("w", 5);
  ASSERT_EQ(t->link_or_unlink_path("w", true), 0);
  ASSERT_EQ(t->link_or_unlink_path("z", true), 0);
  ASSERT_EQ(t->create_folder("e"), 0);
  // A sorted folder lists folders first, in creation order, then items by ascending inode: w(5),
  // y(11), z(12).
  EXPECT_EQ(folder_names(*t, 0), (std::vector<std::string> {"a/", "c/", "e/", "w", "y", "z"}));
  // The sorted insert still refuses a second link of the same item.
  EXPECT_EQ(t->link_or_unlink_path("w", true), dirtree_already_exists);
  EXPECT_EQ(describe_entry(*t, t->entry_of_path("/z")), "item z");
  expect_tree_consistent(*t);

  // A user's move takes the folder out of sorted order for good.
  ASSERT_EQ(t->change_position("z", -5), 0);
  // After the move the root is no longer sorted: z stays first, and a relinked w goes to the end
  // rather than to its inode's place.
  EXPECT_FALSE(t->is_folder_sorted(0));
  EXPECT_EQ(folder_names(*t, 0), (std::vector<std::string> {"z", "a/", "c/", "e/", "w", "y"}));
  expect_tree_consistent(*t);
  ASSERT_EQ(t->link_or_unlink_path("w", false), 0);
  ASSERT_EQ(t->link_or_unlink_path("w", true), 0);
  EXPECT_EQ(folder_names(*t, 0), (std::vector<std::string> {"z", "a/", "c/", "e/", "y", "w"}));

  // Sorting again keeps the folders' order and sorts the items.
  EXPECT_TRUE(t->set_natural_order(0, true));
  EXPECT_EQ(folder_names(*t, 0), (std::vector<std::string> {"a/", "c/", "e/", "w", "y", "z"}));
  expect_tree_consistent(*t);
  EXPECT_TRUE(t->set_folder_sorted(0, false));
  EXPECT_FALSE(t->is_folder_sorted(0));
  expect_tree_consistent(*t);

  sample_tree_t plain;
  // A dirspec without the orderable flag refuses sorting, as does a folder id that does not exist.
  EXPECT_FALSE(plain->set_folder_sorted(0, true));
  EXPECT_FALSE(plain->set_folder_sorted(999, true));
  EXPECT_FALSE(plain->in_natural_order(999));
}

TEST(DirtreeCore, FindsNamesByPatternAndDropsUnnamedItems)
{
  sample_tree_t t;
  ASSERT_EQ(t->link_or_unlink_path("a/z", true), 0);
  dirtree_search_t search;
  std::vector<std::string> found;
  // The search walks the matches in folder order; each step's folder and position form the cursor
  // of the match.
  for ( bool more = t->find_first(&search, "a/*"); more; more = t->find_next(&search, true) )
    found.push_back(describe_entry(*t, t->entry_at_cursor({int64_t(search.folder), search.position})));
  EXPECT_EQ(found, (std::vector<std::string> {"folder b", "item x", "item z"}));
  // "/" matches the root, which has no folder holding it, so the search folder is dirtree_none.
  ASSERT_TRUE(t->find_first(&search, "/"));
  EXPECT_EQ(search.folder, dirtree_none);
  EXPECT_FALSE(t->find_first(&search, "a/??"));
  EXPECT_FALSE(t->find_first(&search, "zz/*"));

  // An item the dirspec forgot is dropped on the way, without marking the folder dirty and without telling the
  // dirspec of an unlink (it no longer knows the item).
  const uint64_t a = t->entry_of_path("a").id;
  t.spec->names.erase(inode_x);
  // Saving first clears the dirty flags, so the check below can show that dropping x does not set
  // one again.
  ASSERT_TRUE(t->save_dirty_folders());
  // Only the look into /a for z drops the forgotten x; /a then lists b and z.
  ASSERT_TRUE(t->find_first(&search, "a/z"));
  EXPECT_EQ(folder_names(*t, a), (std::vector<std::string> {"b/", "z"}));
  EXPECT_TRUE(t.spec->unlinked.empty());
  EXPECT_EQ(t->impl()->folders()[a].flags & dirtree_folder_dirty, 0u);
  expect_tree_consistent(*t);
}

TEST(DirtreeCore, WalksDepthFirstAndStopsOnAnAnswer)
{
  sample_tree_t t;
  EXPECT_EQ(walk_paths(*t), sample_walk);
  struct stop_at_t final : dirtree_visitor_t
  {
    int visit(const dirtree_cursor_t & /*cursor*/, const dirtree_entry_t &entry) override
    {
      // Every entry seen, the root included, counts as a visit; a non-zero answer stops the walk
      // and becomes visit_entries' result.
      ++visits;
      return entry.id == inode_x && !entry.is_folder ? 42 : 0;
    }
    int visits = 0;
  } stop;
  EXPECT_EQ(t->visit_entries(stop), 42);
  // Depth-first order reaches x fourth, so c and y are never visited.
  EXPECT_EQ(stop.visits, 4); // the root, a, b, x
}

TEST(DirtreeCore, NamesItsErrors)
{
  const char *names[] = {"ok",
                         "already exists",
                         "not found",
                         "is not a directory",
                         "directory is not empty",
                         "invalid path",
                         "failed to rename",
                         "is our subdirectory",
                         "maximum directory count achieved"};
  // Codes 0 to 8 have names; anything outside that range, below or above, answers "?".
  for ( int code = 0; code < 9; ++code )
    EXPECT_STREQ(dirtree_error_name(code), names[code]);
  EXPECT_STREQ(dirtree_error_name(-1), "?");
  EXPECT_STREQ(dirtree_error_name(9), "?");
}

TEST(DirtreeCore, RefusesATreeWithoutDirspec)
{
  // A null dirspec is refused at construction with this internal error, caught by interr_number.
  EXPECT_EQ(interr_number([] { directory_tree_t tree(std::unique_ptr<dirspec_t> {}); }), interr_dirtree_no_dirspec);
}

TEST(DirtreeCore, CloneCopiesAndLeavesTheSourceAsItWas)
{
  sample_tree_t t;
  // The setup gives the clone a shared item, a freed record and, after the save, one dirty folder.
  ASSERT_EQ(t->link_or_unlink_path("c/x", true), 0); // x in two folders
  ASSERT_EQ(t->create_folder("c/dd"), 0);
  ASSERT_EQ(t->create_folder("c/ee"), 0);
  ASSERT_EQ(t->delete_folder("c/dd"), 0); // a free record
  ASSERT_TRUE(t->save_dirty_folders());
  ASSERT_EQ(t->link_or_unlink_path("y", false), 0); // the root is dirty again
  // The source's records are copied before cloning to prove afterwards that cloning changed none
  // of them.
  const std::vector<dirtree_folder_t> before = t->impl()->folders();

  std::unique_ptr<directory_tree_t> copy = t->clone();
  ASSERT_NE(copy, nullptr);
  // The copy has no owning tree and uses the same dirspec object as the source, without owning it.
  EXPECT_EQ(copy->impl()->owner(), nullptr);
  EXPECT_EQ(copy->impl()->dirspec(), t.spec);
  EXPECT_EQ(walk_paths(*copy), walk_paths(*t));
  EXPECT_EQ(describe_entry(*copy, copy->entry_of_path("/c/x")), "item x");
  // The copied indexes work: the link of x already in /c is refused in the copy too.
  EXPECT_EQ(copy->link_or_unlink_path("c/x", true), dirtree_already_exists);
  expect_tree_consistent(*copy);
  // The copy refuses load, save and reload, answering false for each.
  EXPECT_FALSE(copy->load_once());
  EXPECT_FALSE(copy->save_dirty_folders());
  EXPECT_FALSE(copy->reload_and_save_all());

  const std::vector<dirtree_folder_t> &after = t->impl()->folders();
  ASSERT_EQ(after.size(), before.size());
  for ( size_t n = 0; n < after.size(); ++n )
  {
    EXPECT_EQ(after[n].entries, before[n].entries) << n;
    EXPECT_EQ(after[n].flags, before[n].flags) << n;
    EXPECT_EQ(after[n].checked_epoch, before[n].checked_epoch) << n;
  }
  // With the root unsaved, cloning runs no check on the source, so its epoch stays 0, unlike the
  // saved case in the next test.
  EXPECT_EQ(t->impl()->epoch(), 0);
  // The copy never deletes the shared dirspec: destroying it leaves the source working.
  copy.reset();
  EXPECT_EQ(describe_entry(*t, t->entry_of_path("a/x")), "item x");
}

TEST(DirtreeCore, CloneChecksASavedSourceAndTheCopyPrunesEachFolderOnItsOwn)
{
  sample_tree_t t;
  // /c is created after /a and so has the higher number; the check keeps x's link there and drops
  // the one in /a.
  ASSERT_EQ(t->link_or_unlink_path("c/x", true), 0); // x in /a and in /c, the higher-numbered folder
  // Every folder is clean after this save, which is what lets the clone run its check on the
  // source.
  ASSERT_TRUE(t->save_dirty_folders());              // no unsaved folder: the check runs through

  std::unique_ptr<directory_tree_t> copy = t->clone();
  // The source was checked with its items: its epoch rose, every folder carries it, x keeps its last link.
  EXPECT_EQ(t->impl()->epoch(), 1);
  EXPECT_EQ(walk_paths(*t), (std::vector<std::string> {"/a/", "/a/b/", "/c/", "/c/x", "/y"}));
  // The copy starts at epoch 0 with each folder's checked epoch as the source has it.
  EXPECT_EQ(copy->impl()->epoch(), 0);
  const std::vector<dirtree_folder_t> &source = t->impl()->folders();
  const std::vector<dirtree_folder_t> &copied = copy->impl()->folders();
  ASSERT_EQ(copied.size(), source.size());
  for ( size_t n = 0; n < source.size(); ++n )
  {
    EXPECT_EQ(source[n].checked_epoch, 1u) << n;
    EXPECT_EQ(copied[n].checked_epoch, source[n].checked_epoch) << n;
  }

  // An item the item spec no longer knows leaves the copy on the copy's first look at its folder; the source,
  // checked in its own epoch already, keeps it.
  t.spec->names.erase(inode_y);
  // The root's stamp of 1 differs from the copy's epoch of 0, so the copy checks it again, drops y
  // (a and c remain) and stamps it 0.
  EXPECT_EQ(copy->folder_size(0), 2u);
  EXPECT_EQ(copy->impl()->folders()[0].checked_epoch, 0u);
  // The source's root already carries the source's epoch of 1, so it is not checked again and
  // still holds a, c and y.
  EXPECT_EQ(t->folder_size(0), 3u);
}

namespace {

// A tree without a store that writes down what its hooks hear, one line per call, the flags in decimal.
class hook_recording_tree_t final : public dirtree_impl_t
{
public:
  // The base gets the raw dirspec pointer before ownership moves, since the argument is emptied
  // once adopt_dirspec takes it.
  hook_recording_tree_t(directory_tree_t *owner, std::unique_ptr<dirspec_t> dirspec)
    : dirtree_impl_t(owner, dirspec.get())
  {
    adopt_dirspec(std::move(dirspec));
  }

  // The blob store keeps nothing: loads fail and key iteration is empty at once, so the tree never
  // finds anything stored.
  void delete_blob(uint64_t /*key*/) override {}
  void store_blob(uint64_t /*key*/, const byte_buffer_t & /*bytes*/) override {}
  bool load_blob(byte_buffer_t * /*out*/, uint64_t /*key*/) override { return false; }
  uint64_t first_blob_key() override { return dirtree_none; }
  uint64_t next_blob_key(uint64_t /*key*/) override { return dirtree_none; }

  void on_folder_created_or_deleted(uint64_t parent, int64_t position, uint64_t folder, bool vector_changed,
                                    const dirtree_folder_t &record, uint32_t flags, bool created) override
  {
    heard.push_back((created ? "created " : "deleted ") + std::to_string(parent) + " " + std::to_string(position) + " "
                    + std::to_string(folder) + " " + std::to_string(vector_changed) + " " + record.name.c_str() + " "
                    + std::to_string(flags));
  }
  void on_entry_linked(uint64_t folder, int64_t position, uint64_t inode, bool linked) override
  {
    // The entry count tells whether the link is already in or still there.
    heard.push_back((linked ? "linked " : "unlinked ") + std::to_string(folder) + " " + std::to_string(position) + " "
                    + std::to_string(inode) + " of " + std::to_string(folders()[folder].entries.size()));
    // The base hook still runs after recording, so linking behaves as in an ordinary tree.
    dirtree_impl_t::on_entry_linked(folder, position, inode, linked);
  }
  void on_entry_moved(uint64_t folder, int64_t old_position, int64_t new_position) override
  {
    heard.push_back("moved " + std::to_string(folder) + " " + std::to_string(old_position) + " "
                    + std::to_string(new_position));
  }
  void on_folder_flags_changed(uint64_t folder, uint32_t old_flags, uint32_t new_flags) override
  {
    heard.push_back("flags " + std::to_string(folder) + " " + std::to_string(old_flags) + " "
                    + std::to_string(new_flags));
  }
  void on_sort_mode_set(uint64_t folder, bool on) override
  {
    heard.push_back("sort " + std::to_string(folder) + " " + std::to_string(on));
  }

  // One line per hook call, in call order; each test case clears it before its action.
  std::vector<std::string> heard;
};

std::unique_ptr<dirtree_impl_t> new_hook_recording_tree(directory_tree_t *owner, std::unique_ptr<dirspec_t> dirspec)
{
  // Handed to set_dirtree_impl_factory, so a directory_tree_t builds this class as its
  // implementation.
  return std::make_unique<hook_recording_tree_t>(owner, std::move(dirspec));
}

} // namespace

// The hooks hear each change with the flags as the change leaves them: a folder that a change marks dirty
// before the hook is called shows the dirty bit (1) in the new flags; sorted is 4, free 2.
TEST(DirtreeCore, HooksHearEachChangeWithItsArgumentsAndTheFlagsAsTheyStand)
{
  using action_t = std::function<int(directory_tree_t &)>;
  // One hook test: a label, whether the dirspec is orderable, the action (0 on success), and the
  // lines the hooks should hear.
  struct case_t
  {
    const char *name;
    bool orderable;
    action_t action;
    std::vector<std::string> heard;
  };
  // The expected lines mean: a move in the saved sorted root drops sorted (4) and sets dirty (1),
  // while in the unsorted root the flags hook hears 0 to 0; the new folder b takes number 2 after
  // root 0 and a 1, and is heard with dirty flags; the deleted a is heard with flags 0.
  const case_t cases[] = {
    {"a move in a saved sorted folder",
     true,
     [](auto &t) { return t.change_position("y", -1); },
     {"moved 0 2 1", "flags 0 4 1"}},
    {"a move in a saved folder",
     false,
     [](auto &t) { return t.change_position("y", -1); },
     {"moved 0 2 1", "flags 0 0 0"}},
    {"a move to where the entry is", true, [](auto &t) { return t.change_position("a", -1); }, {}},
    {"unsorting a saved sorted folder",
     true,
     [](auto &t) { return int(!t.set_folder_sorted(0, false)); },
     {"flags 0 4 1"}},
    {"unsorting a saved folder", false, [](auto &t) { return int(!t.set_folder_sorted(0, false)); }, {"flags 0 0 0"}},
    {"sorting a folder",
     true,
     [](auto &t) {
       (void)t.set_folder_sorted(0, false);
       // The unsort has already been heard as "flags 0 4 1", so turning sorting back on is heard
       // only through the sort hook.
       return int(!t.set_folder_sorted(0, true));
     },
     {"flags 0 4 1", "sort 0 1"}},
    {"a link", false, [](auto &t) { return t.link_or_unlink_path("a/x", true); }, {"linked 1 0 10 of 1"}},
    {"an unlink", false, [](auto &t) { return t.link_or_unlink_path("x", false); }, {"unlinked 0 1 10 of 3"}},
    {"a new folder", false, [](auto &t) { return t.create_folder("a/b"); }, {"created 1 0 2 1 b 1"}},
    {"a deleted folder", false, [](auto &t) { return t.delete_folder("a"); }, {"deleted 0 0 1 1 a 0"}},
  };
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    auto spec = std::make_unique<test_dirspec_t>();
    spec->flags = c.orderable ? dirspec_orderable : 0;
    spec->add_item("x", 10);
    spec->add_item("y", 11);
    // The factory is set only around this construction and then reset, so trees built later get
    // the default implementation.
    set_dirtree_impl_factory(&new_hook_recording_tree);
    directory_tree_t tree(std::move(spec));
    set_dirtree_impl_factory(nullptr);
    // The root holds a/, x and y; every folder is saved, so none is dirty.
    ASSERT_EQ(tree.create_folder("a"), 0);
    ASSERT_EQ(tree.link_or_unlink_path("x", true), 0);
    ASSERT_EQ(tree.link_or_unlink_path("y", true), 0);
    // Saving here makes every folder clean, so the dirty bits the hooks hear come from the action
    // alone.
    ASSERT_TRUE(tree.save_dirty_folders());
    // The cast holds because the factory set above built this tree's implementation as
    // hook_recording_tree_t.
    auto *hooks = static_cast<hook_recording_tree_t *>(tree.impl());
    hooks->heard.clear();
    EXPECT_EQ(c.action(tree), 0);
    EXPECT_EQ(hooks->heard, c.heard);
    expect_tree_consistent(tree);
  }
}

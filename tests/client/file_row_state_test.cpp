// File row states: revision texts, styles and icon states from the server record and the opened file, and
// the composed state icons with their overlays, one per key.
#include "client/views/file_row_state.h"

#include "client/app/akui_app.h"
#include "tests/client/client_session.h"
#include "views/filter/item_info.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds a server record for a path from its site revision and last revision; the table below uses
// state 2 for a file deleted on the server, 0 for a folder record and the default 3 for the other
// server records.
arkive_file_info_t server_file(const char *path, int32_t revision, int32_t last, uint8_t state = 3)
{
  arkive_file_info_t record;
  record.path = path;
  record.site_revision = revision;
  record.last_revision = last;
  record.action = state;
  return record;
}

// Builds an opened-file record placed in worklist 1; the table uses action 3 for a file opened for
// edit and 1 for one opened for add, and file_row_look takes the icon state from this action
// unless the server record is deleted.
worklist_file_t opened_file(const char *path, int32_t base, int32_t second, uint8_t action)
{
  worklist_file_t file;
  file.path = path;
  file.site_revision = base;
  file.last_revision = second;
  file.worklist = 1;
  file.action = action;
  return file;
}

TEST(file_row_look, revision_text_style_and_icon_state_follow_server_and_opened_records)
{
  // One case: the server record and the opened record, either of which may be absent, with the
  // revision text, style, icon state, latest flag and icon path the look must have.
  struct row_t
  {
    const char *name;
    std::optional<arkive_file_info_t> server;
    std::optional<worklist_file_t> opened;
    std::string text;
    uint32_t style;
    int icon_state;
    bool latest;
    const char *icon_path; // null: none
  };
  // Traces: site 2 of last 3 gives "#2/3", italic and not latest, while 3 of 3 gives "#3" and
  // latest; an opened record adds bold and its action 3 as icon state; a server deletion keeps
  // state 2 and no bold even when opened; no server record gives grey, and bold only when opened.
  const row_t rows[] = {
    {"behind the server", server_file("//d/f", 2, 3), {}, "#2/3", row_italic, 0, false, "//d/f"},
    {"at the last revision", server_file("//d/f", 3, 3), {}, "#3", 0, 0, true, "//d/f"},
    {"opened for edit, base older than its second revision", server_file("//d/f", 2, 3), opened_file("//d/f", 2, 3, 3),
     "#2/3", row_bold | row_italic, 3, false, "//d/f"},
    {"opened for edit at the last revision", server_file("//d/f", 3, 3), opened_file("//d/f", 3, 3, 3), "#3", row_bold,
     3, true, "//d/f"},
    {"deleted on the server, even when opened", server_file("//d/f", 2, 2, 2), opened_file("//d/f", 2, 2, 3), "#2",
     row_italic, 2, true, "//d/f"},
    {"a folder record", server_file("//d/sub", 0, 0, 0), {}, "", 0, 0, true, "//d/sub"},
    {"local only, nobody opened it", {}, {}, "", row_grey, 0, true, nullptr},
    {"local only, opened for add", {}, opened_file("//d/f", 0, 0, 1), "#0", row_grey | row_bold, 1, true, "//d/f"},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.name);
    std::set<std::string> asked;
    // Records every path it is asked about and returns the row's opened record whatever the path,
    // so the check at the end can tell whether file_row_look asked at all.
    const auto lookup = [&](const char *path) -> const worklist_file_t * {
      asked.insert(path);
      return row.opened.has_value() ? &*row.opened : nullptr;
    };
    // Local-only rows pass a null server record, and the look then rests on the lookup alone.
    const file_row_look_t look = file_row_look("//d/f", row.server ? &*row.server : nullptr, lookup);
    EXPECT_EQ(std::string(look.revision_text.view()), row.text);
    EXPECT_EQ(look.style, row.style);
    EXPECT_EQ(look.icon_state, row.icon_state);
    EXPECT_EQ(look.latest, row.latest);
    EXPECT_EQ(look.has_icon_path, row.icon_path != nullptr);
    if ( row.icon_path != nullptr )
    {
      EXPECT_EQ(std::string(look.icon_path.view()), row.icon_path);
    }
    // A file deleted on the server must be decided without the opened-file lookup, so the set of
    // asked paths stays empty.
    if ( row.server.has_value() && row.server->action == server_state_deleted )
    {
      EXPECT_TRUE(asked.empty()) << "no opened-file lookup for a file deleted on the server";
    }
  }
}

// What a composed icon shows, read back from its pixels.
struct icon_parts_t
{
  // True when the probe pixel at (5, 4) has the database base's colour; otherwise that pixel must
  // have the plain base's colour.
  bool database_base = false;
  // Names of the overlays whose probe pixel has the overlay's colour.
  std::set<std::string> overlays;
};

// Compares each colour channel with a tolerance of 23 and requires near opacity, so anti-aliased
// or half-transparent edge pixels do not count; for example, a red of 0xa9 + 20 matches "#a9c4ea"
// and 0xa9 + 24 does not.
bool near(QColor c, const char *expected)
{
  const QColor e(expected);
  return std::abs(c.red() - e.red()) < 24 && std::abs(c.green() - e.green()) < 24 && std::abs(c.blue() - e.blue()) < 24
         && c.alpha() > 200;
}

icon_parts_t parts_of(const QIcon &icon)
{
  // The probe points below are fixed for this 28 by 16 rendering, so the size is checked before
  // any pixel is read.
  const QImage image = icon.pixmap(28, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(image.size(), QSize(28, 16));
  icon_parts_t parts;
  parts.database_base = near(image.pixelColor(5, 4), "#a9c4ea");
  EXPECT_TRUE(parts.database_base || near(image.pixelColor(5, 4), "#f4f1e8")) << "a base image";
  // latest_rev and not_latest_rev read the same point and differ only by colour, so at most one of
  // them can be found; added and latest_rev share a colour but sit at different points.
  const std::pair<const char *, std::pair<QPoint, const char *>> probes[] = {
    {"added", {QPoint(17, 6), "#3a8a3e"}},
    {"deleted", {QPoint(19, 2), "#b23a32"}},
    {"user_checked_out", {QPoint(19, 3), "#c77d1a"}},
    {"process", {QPoint(10, 10), "#7a3fa0"}},
    {"latest_rev", {QPoint(23, 11), "#3a8a3e"}},
    {"not_latest_rev", {QPoint(23, 11), "#b23a32"}},
  };
  for ( const auto &[name, probe] : probes )
    if ( near(image.pixelColor(probe.first), probe.second) )
      parts.overlays.insert(name);
  return parts;
}

TEST(file_state_icon, overlays_follow_the_state_in_order_over_the_plain_or_database_base)
{
  // The two merge paths are the only ones that get the "process" overlay in the table; the list is
  // cleared again at the end so that later tests do not see it.
  app().merges_in_progress.clear();
  app().merges_in_progress.push_back("//d/merge.zdb");
  app().merges_in_progress.push_back("//d/merge.txt");
  struct row_t
  {
    int state;
    bool latest;
    const char *path;
    bool database;
    std::set<std::string> overlays;
  };
  // Traces: "//d/merge.z64" gets the database base but no "process", since only the listed paths
  // do; state 5 and a null path get only the revision overlay, the latter over the plain base.
  const row_t rows[] = {
    {0, true, nullptr, false, {"latest_rev"}},
    {0, false, "//d/a.txt", false, {"not_latest_rev"}},
    {1, true, "//d/a.txt", false, {"added"}},
    {2, false, "//d/a.txt", false, {"deleted", "not_latest_rev"}},
    {3, true, "//d/a.txt", false, {"user_checked_out", "latest_rev"}},
    {3, true, "//d/merge.zdb", true, {"user_checked_out", "process", "latest_rev"}},
    {3, false, "//d/merge.txt", false, {"user_checked_out", "process", "not_latest_rev"}},
    {2, true, "//d/merge.z64", true, {"deleted", "latest_rev"}},
    {5, true, "//d/b.zdb", true, {"latest_rev"}},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(std::to_string(row.state) + (row.path != nullptr ? row.path : " no path"));
    const QIcon icon = file_state_icon(row.state, row.latest, row.path);
    const icon_parts_t parts = parts_of(icon);
    EXPECT_EQ(parts.database_base, row.database);
    EXPECT_EQ(parts.overlays, row.overlays);
  }
  app().merges_in_progress.clear();
}

TEST(file_state_icon, one_composed_icon_per_key)
{
  // The key is a text name; these two checks fix its form for the case with every flag set and the
  // case with every flag clear.
  EXPECT_EQ(std::string(file_state_icon_key(3, true, true, true).view()), "__cfi__73");
  EXPECT_EQ(std::string(file_state_icon_key(7, false, false, false).view()), "__cfi__0");
  // Ids come from the key, not the path: another .txt path with the same state and latest flag
  // reuses the id, while a change to the latest flag or a database extension gives a different
  // one.
  const int32_t first = file_state_icon_id(2, false, "//d/x.txt");
  ASSERT_GT(first, 0);
  EXPECT_EQ(file_state_icon_id(2, false, "//d/other.txt"), first) << "same key, same registered icon";
  // The icon registered under the key's name and the icon under the returned id are one and the
  // same image.
  EXPECT_EQ(app().icon_by_name("__cfi__2").cacheKey(), app().icon_by_id(first).cacheKey());
  EXPECT_NE(file_state_icon_id(2, true, "//d/x.txt"), first);
  EXPECT_NE(file_state_icon_id(2, false, "//d/x.zdb"), first);
}

TEST(file_state_icon, a_base_image_that_does_not_load_gives_a_transparent_image)
{
  // Freed memory full of set bits: the new image's memory is likely to come from it.
  {
    // Sixteen 4096-byte blocks filled with set bits are freed, so an image buffer that was never
    // cleared would probably show nonzero pixels below.
    std::vector<void *> junk;
    for ( int i = 0; i < 16; ++i )
      if ( void *block = std::malloc(4096) )
        junk.push_back(std::memset(block, 0xff, 4096));
    for ( void *block : junk )
      std::free(block);
  }
  // The resource path does not exist, so the base fails to load and the image must still have the
  // state icon size.
  const QImage image = compose_state_icon_image(QStringLiteral(":/no/such/base.svg"), {});
  ASSERT_EQ(image.size(), QSize(state_icon_width, state_icon_height));
  int set = 0;
  for ( int y = 0; y < image.height(); ++y )
    for ( int x = 0; x < image.width(); ++x )
      set += image.pixel(x, y) != 0 ? 1 : 0;
  EXPECT_EQ(set, 0);

  // The overlays are still painted over it.
  const QImage added = compose_state_icon_image(QStringLiteral(":/no/such/base.svg"), {"added"});
  // Any pixel that is not fully transparent shows that an overlay was drawn; both loops stop at
  // the first such pixel.
  bool painted = false;
  for ( int y = 0; y < added.height() && !painted; ++y )
    for ( int x = 0; x < added.width() && !painted; ++x )
      painted = qAlpha(added.pixel(x, y)) != 0;
  EXPECT_TRUE(painted);
}

TEST(file_row_state, a_row_gets_its_revision_text_style_and_icon)
{
  // The row's first text "f" gets the revision text appended, giving "f#2/3", and site 2 of last 3
  // gives italic, icon state 0 and not latest.
  item_info_t row(2);
  row.set_text(0, "f");
  const arkive_file_info_t record = server_file("//nowhere/f", 2, 3);
  ASSERT_TRUE(describe_file_row_state(&row, "//nowhere/f", &record));
  EXPECT_EQ(std::string(row.texts[0].view()), "f#2/3");
  EXPECT_EQ(row.attributes, row_italic);
  EXPECT_EQ(row.icon, file_state_icon_id(0, false, "//nowhere/f"));
}

} // namespace

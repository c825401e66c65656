// Icon registry: ids from 1, names and cache keys pointing to the newest id, and the compiled-in icons (the
// numbered ones under their numbers).
#include "ui/icon_registry.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each call makes a new QIcon, so two icons of the same colour still have different cache keys;
// the test with an unknown icon relies on that.
QIcon solid_icon(Qt::GlobalColor colour)
{
  QPixmap pixmap(8, 8);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

TEST(IconRegistry, IdsStartAt1AndUnnamedIconsAreNamedByTheirId)
{
  icon_registry_t registry;
  const QIcon red = solid_icon(Qt::red);
  // A null name makes the registry name the icon by its id plus ".png", so the first icon is found
  // as "1.png".
  EXPECT_EQ(registry.register_icon(red, nullptr), 1);
  EXPECT_EQ(registry.icon_by_name("1.png").cacheKey(), red.cacheKey());
  EXPECT_EQ(registry.register_icon(solid_icon(Qt::blue), "blue"), 2);
  EXPECT_EQ(registry.icon_id_of(red), 1);
  EXPECT_EQ(registry.icon_by_id(2).cacheKey(), registry.icon_by_name("blue").cacheKey());
}

TEST(IconRegistry, UnknownNamesIdsAndIconsFindNothing)
{
  icon_registry_t registry;
  registry.register_icon(solid_icon(Qt::red), "red");
  EXPECT_TRUE(registry.icon_by_name("green").isNull());
  EXPECT_TRUE(registry.icon_by_name(nullptr).isNull());
  EXPECT_TRUE(registry.icon_by_id(0).isNull());
  EXPECT_TRUE(registry.icon_by_id(99).isNull());
  // A fresh red icon is not the registered one: lookup by icon goes by cache key, not by pixels.
  EXPECT_EQ(registry.icon_id_of(solid_icon(Qt::red)), -1);
  EXPECT_EQ(registry.icon_id_of_file("green", nullptr), -1);
  EXPECT_EQ(registry.icon_id_of_file(nullptr, "dir"), -1);
}

TEST(IconRegistry, TheSameIconTwiceMapsItsCacheKeyToTheLaterId)
{
  icon_registry_t registry;
  const QIcon icon = solid_icon(Qt::green);
  // The same QIcon is registered under two names, so both registrations share one cache key.
  const int first = registry.register_icon(icon, "icons/first.svg");
  const int second = registry.register_icon(icon, "icons/second.svg");
  EXPECT_NE(first, second);
  EXPECT_EQ(registry.icon_id_of(icon), second);
  // Both file names answer the later id, because the cache key they lead to was last mapped to it.
  // A stem plus a directory and a full path with a null directory both reach "icons/first.svg".
  EXPECT_EQ(registry.icon_id_of_file("first", "icons"), second);
  EXPECT_EQ(registry.icon_id_of_file("second", "icons"), second);
  EXPECT_EQ(registry.icon_id_of_file("icons/first.svg", nullptr), second);
  // A name registered again points to the new icon.
  const QIcon other = solid_icon(Qt::yellow);
  const int third = registry.register_icon(other, "icons/first.svg");
  EXPECT_EQ(registry.icon_id_of_file("first", "icons"), third);
  EXPECT_EQ(registry.icon_by_name("icons/first.svg").cacheKey(), other.cacheKey());
}

TEST(IconRegistry, ResourceIconsAreRegisteredUnderTheirFileNames)
{
  icon_registry_t registry;
  registry.register_resource_icons();
  for ( const char *name : {"close_quick_filter.svg", "refresh.svg"} )
  {
    const QIcon icon = registry.icon_by_name(name);
    ASSERT_FALSE(icon.isNull()) << name;
    EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << name;
    // Lookup by file name and lookup by the icon found under that name must agree.
    EXPECT_EQ(registry.icon_id_of_file(name, nullptr), registry.icon_id_of(icon)) << name;
  }
}

TEST(IconRegistry, NumberedIconsKeepTheirNumbersWhateverWasRegisteredFirst)
{
  icon_registry_t registry;
  // The client registers its own icons before the framework's, more of them than the lowest number.
  std::vector<int32_t> ids;
  std::vector<QIcon> icons;
  // Two hundred client icons are registered first, more than the lowest numbered id, so plain id
  // allocation would run into the numbered ids.
  for ( int i = 0; i < 200; ++i )
  {
    icons.push_back(solid_icon(i % 2 == 0 ? Qt::red : Qt::blue));
    ids.push_back(registry.register_icon(icons.back(), ("icon" + std::to_string(i)).c_str()));
  }
  registry.register_resource_icons();
  for ( const int32_t id : numbered_icon_ids )
  {
    SCOPED_TRACE(id);
    // No client icon may have been given a numbered id, even though the numbered icons were
    // registered later.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << "handed to another icon";
    const std::string name = std::to_string(id) + ".svg";
    const QIcon icon = registry.icon_by_id(id);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.cacheKey(), registry.icon_by_name(name.c_str()).cacheKey());
    EXPECT_EQ(registry.icon_id_of_file(name.c_str(), nullptr), id);
    for ( const int size : {16, 24} )
      EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size));
  }
  // Every client icon keeps the id it got, so registering the resource icons moved none of them.
  for ( size_t i = 0; i < ids.size(); ++i )
    EXPECT_EQ(registry.icon_by_id(ids[i]).cacheKey(), icons[i].cacheKey()) << ids[i];
  EXPECT_EQ(ids.front(), 1);
  // Ids 1 to 206 are 206 numbers; leaving out the six numbered ones leaves exactly 200, one per
  // client icon.
  EXPECT_EQ(ids.back(), 206) << "200 icons pass over the numbered ids 50, 51, 174, 180, 181 and 203";
}

} // namespace

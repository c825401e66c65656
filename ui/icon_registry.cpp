// The icon registry: ids, names and cache keys of the application's icons.
#include "ui/icon_registry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <string>

// The resource bundle is linked from a static library, so its registration is pulled in by name.
static void init_ui_resources()
{
  Q_INIT_RESOURCE(ui_resources);
}

namespace {

// The number of a numbered icon's file name ("<id>.svg"); 0 for any other name.
int32_t numbered_icon_id(const QString &file_name)
{
  // The file name must match "<id>.svg" exactly, so a name such as "050.svg" gives 0 and that file
  // is registered like any other icon, under a fresh id.
  for ( const int32_t id : numbered_icon_ids )
    if ( file_name == QString::number(id) + QStringLiteral(".svg") )
      return id;
  return 0;
}

bool is_numbered_icon_id(int32_t id)
{
  return std::find(numbered_icon_ids.begin(), numbered_icon_ids.end(), id) != numbered_icon_ids.end();
}

} // namespace

void icon_registry_t::store(int32_t id, const QIcon &icon, const std::string &name)
{
  // A name or cache key registered again is simply overwritten, while the older id keeps its entry
  // in icons_by_id_, so every id handed out earlier still finds its icon.
  ids_by_name_[name] = id;
  icons_by_id_.insert(id, icon);
  ids_by_cache_key_.insert(icon.cacheKey(), id);
}

int32_t icon_registry_t::register_icon(const QIcon &icon, const char *name)
{
  // Steps past the numbered ids so they stay free for their own files: when next_id_ reaches 50,
  // ids 50 and 51 are skipped and the icon gets 52.
  while ( is_numbered_icon_id(next_id_) )
    ++next_id_;
  const int32_t id = next_id_++;
  // With a null name, id 7 is stored under "7.png".
  store(id, icon, name != nullptr ? std::string(name) : std::to_string(id) + ".png");
  return id;
}

QIcon icon_registry_t::icon_by_name(const char *name) const
{
  const auto it = name != nullptr ? ids_by_name_.find(name) : ids_by_name_.end();
  return it != ids_by_name_.end() ? icon_by_id(it->second) : QIcon();
}

QIcon icon_registry_t::icon_by_id(int32_t id) const
{
  return icons_by_id_.value(id);
}

int32_t icon_registry_t::icon_id_of(const QIcon &icon) const
{
  return ids_by_cache_key_.value(icon.cacheKey(), -1);
}

int32_t icon_registry_t::icon_id_of_file(const char *name, const char *directory) const
{
  if ( name == nullptr )
    return -1;
  // The key is built byte for byte ("d" and "a" give "d/a.svg"), while register_resource_icons
  // stores bare file names, so those are found only with a null directory and the ".svg" name.
  const std::string path = directory != nullptr ? std::string(directory) + "/" + name + ".svg" : std::string(name);
  const auto it = ids_by_name_.find(path);
  // This goes through the cache key, so it answers the id newest registered for that icon, which
  // can differ from the id stored under the path.
  return it != ids_by_name_.end() ? icon_id_of(icon_by_id(it->second)) : -1;
}

void icon_registry_t::register_resource_icons()
{
  init_ui_resources();
  const QFileInfoList entries = QDir(QString::fromLatin1(resource_icons_folder)).entryInfoList();
  for ( const QFileInfo &entry : entries )
  {
    const QIcon icon(entry.absoluteFilePath());
    if ( icon.isNull() )
      continue;
    const std::string name = entry.fileName().toStdString();
    // A numbered file keeps its number through store; every other file takes the next free id
    // through register_icon.
    if ( const int32_t id = numbered_icon_id(entry.fileName()); id != 0 )
      store(id, icon, name);
    else
      register_icon(icon, name.c_str());
  }
}

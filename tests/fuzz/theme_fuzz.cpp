// libFuzzer target: theme files with their imports. The input is split into files at every line "%%%%"; the files
// go, in turn, to the themes a, b, c and d of the first themes directory as theme.css, then as user.css, then to
// the same themes of a second directory, so that @importtheme lines can name each other, themselves and cycles.
// Theme "a" is loaded, joined, and its icon declarations are handed to a receiver.
#include "tests/fuzz/fuzz_home.h"
#include "ui/theme_stylesheets.h"

#include <QApplication>
#include <QObject>

#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

// Takes the icon declarations as the main window would, without acting on them.
class icon_receiver_t : public QObject
{
  Q_OBJECT

public slots:
  bool handleUnknownStyleProperty(QString key, QString value) { return !key.isEmpty() && !value.isEmpty(); }
};

std::filesystem::path work_dir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  work_dir = make_fuzz_home("theme");
  // Never destroyed: the platform's screens would be reported as leaks at exit.
  (void)new QApplication(*argc, *argv);
  for ( const char *dir : {"0", "1"} )
    for ( const char *name : {"a", "b", "c", "d"} )
      std::filesystem::create_directories(work_dir / dir / name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *const names[] = {"a", "b", "c", "d"};
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  constexpr std::string_view separator = "\n%%%%\n";
  size_t pos = 0;
  // Every file is written, those beyond the input empty (an empty theme file counts as missing).
  for ( int index = 0; index < 16; ++index )
  {
    size_t end = pos <= input.size() ? input.find(separator, pos) : pos;
    if ( end == std::string_view::npos )
      end = input.size();
    const std::filesystem::path dir = work_dir / (index < 8 ? "0" : "1") / names[index % 4];
    std::ofstream file(dir / (index % 8 < 4 ? "theme.css" : "user.css"), std::ios::binary | std::ios::trunc);
    if ( pos <= input.size() )
      file.write(input.data() + pos, std::streamsize(end - pos));
    pos = end + separator.size();
  }

  qvector<qstring> dirs;
  dirs.push_back(qstring((work_dir / "0").c_str()));
  dirs.push_back(qstring((work_dir / "1").c_str()));
  theme_t theme;
  theme.name = "a";
  qstring error;
  if ( !load_theme_stylesheets_from(&theme, dirs, &error) )
    return 0;
  icon_receiver_t receiver;
  feed_theme_icons(join_theme_stylesheets(theme, theme_join_user | theme_join_extra), &receiver);
  return 0;
}

#include "theme_fuzz.moc"

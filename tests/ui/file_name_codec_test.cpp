// Qt's file machinery keeps a file name's bytes once the application object has made the file-name codec Qt's
// codec for the locale: folder listings hold names that are not UTF-8, filters match them, and each name found
// names its own file again.
#include "ui/file_name_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(FileNameCodec, QtListsFiltersAndFindsNamesThatAreNotUtf8)
{
  install_file_name_codec();
  const char *tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path(tmp != nullptr ? tmp : "/tmp") / "file-name-codec";
  fs::remove_all(root);
  fs::create_directories(root);
  const std::set<std::string> names = {
    "caf\xC3\xA9.txt",         // UTF-8
    "caf\xE9-latin1.txt",      // a Latin-1 byte inside
    "ends-in-a-lead-\xE9.txt", // a lead byte before the extension
    "ends-in-a-lead-\xE9",     // and at the very end
    "\xF4\x8F\xBB\xA9.txt",    // the sequence of the escape of 0xE9
    "twin-\xE8.txt",           // two names that differ
    "twin-\xE9.txt",           // only in such a byte
  };
  for ( const std::string &name : names )
    std::ofstream(root / name) << name;

  std::set<std::string> listed;
  for ( const QString &entry : QDir(QFile::decodeName(root.string().c_str())).entryList(QDir::Files) )
  {
    const std::string bytes = QFile::encodeName(entry).toStdString();
    listed.insert(bytes);
    QFile file(QFile::decodeName(root.string().c_str()) + '/' + entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << bytes;
    EXPECT_EQ(file.readAll().toStdString(), bytes) << "the name found opens its own file";
  }
  EXPECT_EQ(listed, names);

  // The file dialog's model, with a name filter: what it lists is each name once.
  QFileSystemModel model;
  model.setNameFilterDisables(false);
  model.setNameFilters({QStringLiteral("*.txt")});
  const QModelIndex folder = model.setRootPath(QFile::decodeName(root.string().c_str()));
  std::set<std::string> shown;
  (void)QTest::qWaitFor([&] {
    shown.clear();
    for ( int row = 0; row < model.rowCount(folder); ++row )
      shown.insert(QFile::encodeName(model.fileName(model.index(row, 0, folder))).toStdString());
    return shown.size() == names.size() - 1;
  });
  std::set<std::string> with_extension = names;
  with_extension.erase("ends-in-a-lead-\xE9");
  EXPECT_EQ(shown, with_extension);
}

} // namespace

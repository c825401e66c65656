// A program run from an installation directory of the test's own (see bare_install_dir), beside whatever
// global "akignore" the test put there. It lists the files of a work root's folder as the Local files view
// does (a file system confined to the root, its own rules), then hands each listed file to the file
// commands (a site over the unconfined file system) and prints what they make of it.
// Usage: ignore_views <root>
// Output, one line per listed file: "added <path>", or each message of the file commands.
// Exit code: 0, or 2 for bad usage.
#include "repo/abstract_fs.h"
#include "repo/local_site.h"
#include "repo/plain_fs.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
  if ( argc != 2 )
    return 2;
  const std::string root = argv[1];
  process_fs_t confined(root.c_str());
  qvector<qstring> listed;
  (void)confined.glob(&listed, (root + "/*").c_str(), nullptr, root.c_str(), nullptr, FS_GLOB_FILES);
  process_fs_t unconfined;
  const local_site_t site("ws", root.c_str(), &unconfined);
  for ( const qstring &path : listed )
  {
    qvector<qstring> added;
    qvector<qstring> messages;
    (void)site.expand_local_patterns(&added, &messages, {path}, true, nullptr, nullptr);
    for ( const qstring &message : messages )
      std::printf("%s\n", message.c_str());
    if ( !added.empty() )
      std::printf("added %s\n", path.c_str());
  }
  return 0;
}

// libFuzzer target: the message catalogue loader, fed a catalogue file. A file it accepts must answer every
// lookup with a whole text that ends inside the file.
#include "core/catalog_lookup.h"
#include "core/message_catalog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A plain array, so that it outlives every destructor that runs before the exit handler.
  static char path[] = "/tmp/fuzz-catalog-XXXXXX";
  static const bool made = [] {
    const int fd = mkstemp(path);
    if ( fd < 0 )
      std::abort();
    close(fd);
    std::atexit([] { std::remove(path); });
    return true;
  }();
  (void)made;
  FILE *fp = std::fopen(path, "wb");
  if ( fp == nullptr )
    std::abort();
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
  if ( load_help_file(path) != 0 )
    return 0;
  size_t total = 0;
  for ( int section = -1; section < 4; ++section )
    for ( int id = 0; id < 300; ++id )
      if ( const char *text = catalog_lookup(section, id); text != nullptr )
        total += std::strlen(text);
  for ( int id = 0; id < 300; ++id )
    if ( const char *text = catalog_message(id); text != nullptr )
      total += std::strlen(text);
  unload_help_file();
  return total == SIZE_MAX ? 1 : 0;
}

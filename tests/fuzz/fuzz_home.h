// A private home for a fuzz target that runs Qt: the program's settings, caches and temporary files go into a
// folder of the process's own, removed at exit, and never into the user's.
#pragma once

#include "tests/fuzz/fuzz_scratch.h"

#include <cstdlib>
#include <filesystem>

// Makes the scratch folder /tmp/fuzz_NAME.XXXXXX (fuzz_scratch.h), points HOME, XDG_CONFIG_HOME and TMPDIR into it,
// draws offscreen unless a platform was chosen, and answers the folder. Call once, before the application object
// is made.
inline std::filesystem::path make_fuzz_home(const char *name)
{
  const std::filesystem::path &home = fuzz_scratch_folder(name);
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "tmp");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("TMPDIR", (home / "tmp").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return home;
}

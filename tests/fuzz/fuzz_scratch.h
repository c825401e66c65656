// The scratch folder of a fuzz target's process and the files an input is written into, so that readers that open
// files by name (includes, imports, stores) are fuzzed through the file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The folder /tmp/fuzz_NAME.XXXXXX, made at the first call and removed with everything in it when the process
// exits (libFuzzer ends a run without findings through exit). Later calls answer the same folder.
inline const std::filesystem::path &fuzz_scratch_folder(const char *name)
{
  // Plain storage that no destructor clears before the exit handler runs.
  static std::filesystem::path *folder = [name] {
    std::string pattern = std::string("/tmp/fuzz_") + name + ".XXXXXX";
    if ( mkdtemp(pattern.data()) == nullptr )
      std::abort();
    auto *made = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*folder, ec);
    });
    return made;
  }();
  return *folder;
}

// Writes the bytes as the file at path, replacing it; ends the process when it cannot (the target is broken, not
// the reader).
inline void write_fuzz_file(const std::filesystem::path &path, std::string_view bytes)
{
  FILE *fp = std::fopen(path.c_str(), "wb");
  if ( fp == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size() || std::fclose(fp) != 0 )
    std::abort();
}

// The input cut at NUL bytes into exactly `parts` pieces: the last takes the rest, NUL bytes included; pieces past
// the input's end are empty.
inline std::vector<std::string_view> split_fuzz_input(const uint8_t *data, size_t size, size_t parts)
{
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string_view> out;
  size_t start = 0;
  for ( size_t i = 0; i < parts; ++i )
  {
    size_t end = i + 1 == parts ? size : input.find('\0', start);
    if ( end == std::string_view::npos )
      end = size;
    out.push_back(input.substr(start, end - start));
    start = end < size ? end + 1 : size;
  }
  return out;
}

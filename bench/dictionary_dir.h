// The bundled dictionary the benchmarks type over: the build tree's (PALVO_BENCH_DICTIONARY_DIR, defined by each
// program's build), or the folder PALVO_DICTIONARY_DIR names.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace palvo::bench {

// Absolute: the core refuses relative artefact paths, so a relative PALVO_DICTIONARY_DIR is taken from the
// working folder.
inline std::filesystem::path dictionary_dir() {
  const char* dir = std::getenv("PALVO_DICTIONARY_DIR");
  if (dir != nullptr && dir[0] != '\0') return std::filesystem::absolute(dir);
  return PALVO_BENCH_DICTIONARY_DIR;
}

}  // namespace palvo::bench

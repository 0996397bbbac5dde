#pragma once
// Test artefacts made by our own writers: a temporary folder holding "dictionary.fst", "dictionary.bin",
// "association.bin" and "syllables.fst" for a handful of words.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lexicon/writer/dictionary_writer.h"
#include "engine/lexicon/writer/fixture_words.h"

namespace palvo::lexicon::testing {

using writer::IndexEntry;

struct LexiconSpec {
  std::vector<writer::RecordInput> records;  // record i has id i + 1
  std::vector<IndexEntry> index;
  std::vector<std::string> syllables;  // keys of "syllables.fst", e.g. "tl:tai5"
};

using writer::index_key;

std::vector<std::uint8_t> build_set(std::vector<std::string> keys);

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
  void write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// The four artefact paths of one lexicon inside a folder.
using ArtefactPaths = writer::FixturePaths;

// Writes the four artefacts, each name prefixed by `tag` so that several lexicons share a folder.
ArtefactPaths write_lexicon(const TempDir& dir, const LexiconSpec& spec, std::string_view tag = "");

}  // namespace palvo::lexicon::testing

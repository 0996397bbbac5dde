#pragma once
// Test artefacts made by our own writers: a temporary folder holding "dictionary.fst", "dictionary.bin",
// "association.bin" and "syllables.fst" for a handful of words.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lexicon/writer/dictionary_writer.h"

namespace palvo::lexicon::testing {

// One prefix-index entry: key text and record id.
struct IndexEntry {
  std::string key;
  std::uint32_t id;
};

struct LexiconSpec {
  std::vector<writer::RecordInput> records;  // record i has id i + 1
  std::vector<IndexEntry> index;
  std::vector<std::string> syllables;  // keys of "syllables.fst", e.g. "tl:tai5"
};

// The bytes of one index key: key text, 0xFF, little-endian id.
std::string index_key(std::string_view key, std::uint32_t id);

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
struct ArtefactPaths {
  std::string trie;
  std::string dictionary;
  std::string association;
  std::string syllables;
};

// Writes the four artefacts, each name prefixed by `tag` so that several lexicons share a folder.
ArtefactPaths write_lexicon(const TempDir& dir, const LexiconSpec& spec, std::string_view tag = "");

}  // namespace palvo::lexicon::testing

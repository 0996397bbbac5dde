#pragma once
// Small dictionaries for test fixtures: records and index entries turned into "dictionary.bin" and
// "dictionary.fst" bytes, or into the four artefact files of one lexicon inside a folder.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexicon/writer/association_writer.h"
#include "engine/lexicon/writer/dictionary_writer.h"
#include "engine/lexicon/writer/writer_error.h"

namespace palvo::lexicon::writer {

// One prefix-index entry: key text and record id.
struct IndexEntry {
  std::string key;
  std::uint32_t id;
};

// The bytes of one index key: key text, 0xFF, little-endian id.
std::string index_key(std::string_view key, std::uint32_t id);

// A transducer set over `keys` in any order; repeats are dropped.
std::expected<std::vector<std::uint8_t>, WriterError> build_key_set(std::vector<std::string> keys);

// The "dictionary.bin" + "dictionary.fst" pair in memory.
struct DictionaryPair {
  std::vector<std::uint8_t> dictionary;
  std::vector<std::uint8_t> index;
  std::size_t index_entries = 0;  // distinct index keys
};

std::expected<DictionaryPair, WriterError> build_dictionary_pair(const DictionaryInput& input,
                                                                 const std::vector<IndexEntry>& index);

struct FixtureLexicon {
  std::vector<RecordInput> records;  // record i has id i + 1
  std::vector<IndexEntry> index;
  std::vector<AssociationInputKey> associations;
  std::vector<std::string> syllables;  // keys of "syllables.fst", e.g. "tl:tai5"
};

struct FixturePaths {
  std::string trie;
  std::string dictionary;
  std::string association;
  std::string syllables;
};

// Writes `bytes` beside `path` and renames over it, as the builder replaces artefacts.
std::expected<void, WriterError> replace_file(const std::string& path, std::string_view bytes);

// Writes "dictionary.fst", "dictionary.bin", "association.bin" and "syllables.fst" into `folder`, each name
// prefixed by `tag` so that several lexicons share a folder. The model has 1000 tokens over the records.
std::expected<FixturePaths, WriterError> write_fixture_lexicon(const std::string& folder,
                                                               const FixtureLexicon& lexicon,
                                                               std::string_view tag = "");

}  // namespace palvo::lexicon::writer

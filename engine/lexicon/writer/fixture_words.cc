/*
 * Builds the lexicon artefacts in memory and puts them on disk. Index entries become byte keys
 * that end in the record id, and an ordered set sorts them and drops repeats before the transducer
 * is built. write_fixture_lexicon builds all four artefacts first and then passes each one to
 * replace_file, so an error while building leaves the files in the folder as they were.
 */
#include "engine/lexicon/writer/fixture_words.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "engine/lexicon/writer/transducer_writer.h"

namespace palvo::lexicon::writer {
namespace {

// The view borrows the vector's storage, so the vector must outlive it and stay unchanged
// meanwhile.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::string> index_keys(const std::vector<IndexEntry>& index) {
  std::vector<std::string> keys;
  keys.reserve(index.size());
  for (const IndexEntry& entry : index) keys.push_back(index_key(entry.key, entry.id));
  return keys;
}

}  // namespace

std::string index_key(std::string_view key, std::uint32_t id) {
  std::string out(key);
  // 0xFF does not occur in UTF-8, so for UTF-8 key text the first 0xFF marks where the text ends,
  // even if an id byte is 0xFF too.
  out.push_back(static_cast<char>(0xFF));
  // The lowest byte goes first: id 258 is appended as 02 01 00 00. Ids of one key therefore do not
  // sort by number; id 256 (00 01 00 00) comes before id 1 (01 00 00 00).
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
  return out;
}

std::expected<std::vector<std::uint8_t>, WriterError> build_key_set(std::vector<std::string> keys) {
  const std::set<std::string> sorted(keys.begin(), keys.end());
  return build_transducer_set(std::vector<std::string>(sorted.begin(), sorted.end()));
}

std::expected<DictionaryPair, WriterError> build_dictionary_pair(const DictionaryInput& input,
                                                                 const std::vector<IndexEntry>& index) {
  DictionaryPair pair;
  auto dictionary = write_dictionary(input);
  if (!dictionary) return std::unexpected(WriterError{"dictionary.bin: " + dictionary.error().text});
  pair.dictionary = std::move(*dictionary);
  const std::vector<std::string> keys = index_keys(index);
  const std::set<std::string> sorted(keys.begin(), keys.end());
  pair.index_entries = sorted.size();
  auto fst = build_transducer_set(std::vector<std::string>(sorted.begin(), sorted.end()));
  if (!fst) return std::unexpected(WriterError{"dictionary.fst: " + fst.error().text});
  pair.index = std::move(*fst);
  return pair;
}

std::expected<void, WriterError> replace_file(const std::string& path, std::string_view bytes) {
  const std::string staging = path + ".new";
  {
    // The new bytes go to a neighbour in the same folder, so a failure seen here returns before
    // the file at path is touched.
    std::ofstream out(staging, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return std::unexpected(WriterError{"fixture write failed: " + staging});
  }
  std::error_code error;
  // The inner block has ended by now, which closes the stream and hands over its buffered bytes
  // before the rename.
  std::filesystem::rename(staging, path, error);
  if (error) return std::unexpected(WriterError{"fixture write failed: " + path});
  return {};
}

std::expected<FixturePaths, WriterError> write_fixture_lexicon(const std::string& folder,
                                                               const FixtureLexicon& lexicon,
                                                               std::string_view tag) {
  const std::string prefix = folder + "/" + std::string(tag);
  const FixturePaths paths{prefix + "dictionary.fst", prefix + "dictionary.bin", prefix + "association.bin",
                           prefix + "syllables.fst"};

  DictionaryInput dictionary;
  dictionary.records = lexicon.records;
  dictionary.token_total = 1000;
  // Without records the size falls back to 1, the default of DictionaryInput, instead of 0.
  // Bigrams stay empty, and alpha and discount keep their defaults.
  dictionary.vocabulary_size = lexicon.records.empty() ? 1 : lexicon.records.size();
  auto pair = build_dictionary_pair(dictionary, lexicon.index);
  // Passed on as it is, since build_dictionary_pair has already put the file name in front; the
  // two errors below still need theirs.
  if (!pair) return std::unexpected(pair.error());
  auto associations = write_associations(lexicon.associations);
  if (!associations) return std::unexpected(WriterError{"association.bin: " + associations.error().text});
  auto syllables = build_key_set(lexicon.syllables);
  if (!syllables) return std::unexpected(WriterError{"syllables.fst: " + syllables.error().text});

  // Only the first element spells out std::pair; the list's element type is deduced from it, and
  // the other braces convert to that type.
  for (const auto& [path, bytes] : {std::pair{&paths.trie, &pair->index}, {&paths.dictionary, &pair->dictionary},
                                    {&paths.association, &*associations}, {&paths.syllables, &*syllables}}) {
    if (auto written = replace_file(*path, as_text(*bytes)); !written) return std::unexpected(written.error());
  }
  return paths;
}

}  // namespace palvo::lexicon::writer

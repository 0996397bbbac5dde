#include "engine/dispatch/tests/lexicon_fixture.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/lexicon/writer/association_writer.h"
#include "engine/lexicon/writer/dictionary_writer.h"
#include "engine/lexicon/writer/transducer_writer.h"

namespace palvo::dispatch::testing {
namespace {

namespace writer = lexicon::writer;
using Bytes = std::vector<std::uint8_t>;

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("fixture write failed: " + path);
}

// Index key bytes: key text, 0xFF, little-endian record id.
std::string index_key(std::string_view key, std::uint32_t id) {
  std::string out(key);
  out.push_back(static_cast<char>(0xFF));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
  return out;
}

Bytes transducer_set(const std::set<std::string>& keys) {
  const std::vector<std::string> ordered(keys.begin(), keys.end());
  auto bytes = writer::build_transducer_set(ordered);
  if (!bytes) throw std::runtime_error("fixture transducer: " + bytes.error().text);
  return std::move(*bytes);
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "palvo-dispatch-lexicon-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

LexiconFiles write_small_lexicon(const TempDir& dir) {
  const LexiconFiles files{dir.file("dictionary.fst"), dir.file("dictionary.bin"), dir.file("association.bin"),
                           dir.file("syllables.fst")};

  std::set<std::string> index;
  for (const auto& [key, id] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"tl:tai5", 1}, {"tl:tai", 1}, {"hanzi:\u81FA", 1},
           {"tl:tai5uan5", 2}, {"tl:taiuan", 2}, {"hanzi:\u81FA\u7063", 2},
           {"tl:lang5", 3}, {"tl:lang", 3}, {"hanzi:\u4EBA", 3}}) {
    index.insert(index_key(key, id));
  }
  write_file(files.trie, transducer_set(index));

  writer::DictionaryInput dictionary;
  dictionary.records = {
      {.roman = "t\u00E2i", .hanji = "\u81FA", .frequency = 10, .sources = 0x0001, .cost = 300},
      {.roman = "t\u00E2i-u\u00E2n", .hanji = "\u81FA\u7063", .frequency = 10, .sources = 0x0001, .cost = 200},
      {.roman = "l\u00E2ng", .hanji = "\u4EBA", .frequency = 10, .sources = 0x0002, .cost = 100},
  };
  dictionary.token_total = 1000;
  dictionary.vocabulary_size = dictionary.records.size();
  auto dictionary_bytes = writer::write_dictionary(dictionary);
  if (!dictionary_bytes) throw std::runtime_error("fixture dictionary: " + dictionary_bytes.error().text);
  write_file(files.dictionary, *dictionary_bytes);

  auto association_bytes = writer::write_associations({
      {"\u81FA\u7063\x01t\u00E2i-u\u00E2n",
       {{"\u4EBA", "l\u00E2ng", 40, 0x0001}, {"\u8A71", "u\u0113", 30, 0x0002}}},
      {"\u7063", {{"\u908A", "pinn", 5, 0x0001}}},
  });
  if (!association_bytes) throw std::runtime_error("fixture associations: " + association_bytes.error().text);
  write_file(files.association, *association_bytes);

  write_file(files.syllables, transducer_set({"tl:tai5", "tl:tai", "tl:uan5", "tl:uan", "tl:lang5", "tl:lang"}));
  return files;
}

engine::LexiconRequest install_request(const LexiconFiles& files) {
  engine::LexiconRequest request;
  engine::InstallRequest& install = *request.mutable_install();
  install.set_trie_path(files.trie);
  install.set_dictionary_bin_path(files.dictionary);
  install.set_association_bin_path(files.association);
  install.set_syllable_inventory_path(files.syllables);
  install.set_dictionary_version(1);
  return request;
}

}  // namespace palvo::dispatch::testing

/*
 * Builds the on-disk lexicon that the dispatch tests install. A TempDir owns the folder,
 * write_small_lexicon has the artefact writer fill it and returns the four paths, and
 * install_request turns those paths into a protobuf request. The TempDir must outlive the use of
 * the paths, since its destructor deletes the files.
 */
#include "engine/dispatch/tests/lexicon_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "engine/lexicon/writer/fixture_words.h"

namespace palvo::dispatch::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "palvo-dispatch-lexicon-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and path_ can be taken
  // from it only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

LexiconFiles write_small_lexicon(const TempDir& dir) {
  lexicon::writer::FixtureLexicon small;
  // The numbers are record ids counted from 1 in the order of the records below: "tl:lang" leads
  // to 3, lâng.
  small.index = {{"tl:tai5", 1},     {"tl:tai", 1},    {"hanzi:\u81FA", 1},
                   {"tl:tai5uan5", 2}, {"tl:taiuan", 2}, {"hanzi:\u81FA\u7063", 2},
                   {"tl:lang5", 3},    {"tl:lang", 3},   {"hanzi:\u4EBA", 3}};
  small.records = {
      {.roman = "t\u00E2i", .hanji = "\u81FA", .frequency = 10, .sources = 0x0001, .cost = 300},
      {.roman = "t\u00E2i-u\u00E2n", .hanji = "\u81FA\u7063", .frequency = 10, .sources = 0x0001, .cost = 200},
      {.roman = "l\u00E2ng", .hanji = "\u4EBA", .frequency = 10, .sources = 0x0002, .cost = 100},
  };
  // A key is hanji, 0x01 and roman, or a lone last character. The t after \x01 is no hex digit, so
  // it ends the escape.
  small.associations = {
      {"\u81FA\u7063\x01t\u00E2i-u\u00E2n",
       {{"\u4EBA", "l\u00E2ng", 40, 0x0001}, {"\u8A71", "u\u0113", 30, 0x0002}}},
      {"\u7063", {{"\u908A", "pinn", 5, 0x0001}}},
  };
  small.syllables = {"tl:tai5", "tl:tai", "tl:uan5", "tl:uan", "tl:lang5", "tl:lang"};
  auto paths = lexicon::writer::write_fixture_lexicon(dir.path(), small);
  if (!paths) throw std::runtime_error("fixture lexicon: " + paths.error().text);
  return LexiconFiles{paths->trie, paths->dictionary, paths->association, paths->syllables};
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

// Writes seed inputs for the fuzz targets into <dir>/<target>/, made by our own writers.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/lexicon/writer/association_writer.h"
#include "engine/lexicon/writer/dictionary_writer.h"
#include "engine/lexicon/writer/transducer_writer.h"

namespace fs = std::filesystem;
using namespace palvo::lexicon::writer;

namespace {

// Writes by pointer and length, so zero bytes inside the artefact do not end it early.
void save(const fs::path& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Appends 0xFF, a byte that cannot occur in UTF-8 text, then the id as four bytes, lowest first.
// Id 256 becomes 00 01 00 00 and id 1 becomes 01 00 00 00.
std::string with_id(std::string text, std::uint32_t id) {
  text.push_back('\xFF');
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(id >> (8 * i)));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];

  std::vector<std::string> keys = {with_id("poj:a", 3), with_id("tl:a", 1), with_id("tl:a", 256), with_id("tl:ab", 2),
                                   with_id("tps:\xE3\x84\x85", 4), "tl:", "tl:ta"};
  // The list above is not in byte order. std::string compares bytes as unsigned, so "tl:a" with id
  // 256 comes before the same key with id 1, and both come after "tl:ab" because 0xFF is above
  // 'b'.
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> fanout;
  // Gives 86 two-byte keys, "x" followed by 0, 3, 6 and so on up to 255. They are already in
  // ascending byte order and need no sort.
  for (int b = 0; b < 256; b += 3) fanout.push_back(std::string("x") + static_cast<char>(b));
  const std::vector<std::pair<std::string, TransducerOptions>> variants = {
      {"v3", {}},
      {"v2", {.version = 2}},
      {"v1", {.version = 1}},
      {"plain", {.common_inputs = false, .single_transition_form = false, .counts_in_state = false}},
      {"wide", {.min_delta_width = 3, .min_output_width = 2}},
  };
  for (const auto& [name, options] : variants) {
    // The builder's result is tested first; a variant without one simply leaves no file.
    if (auto bytes = build_transducer_set(keys, options)) save(root / "transducer", name, *bytes);
    if (auto bytes = build_transducer_set(fanout, options)) save(root / "transducer", name + "-fanout", *bytes);
  }

  DictionaryInput dictionary;
  dictionary.token_total = 100;
  dictionary.vocabulary_size = 3;
  dictionary.records = {
      {"tai5-uan5", "臺灣", 50, 0x0003, 0x0001, 900, 2},
      {"a", std::nullopt, 7, 0x1000, 0, 2000, 1},
      {"gua2", "我", 30, 0x0001, 0x1FFF, 1200, 1},
  };
  // The pairs are listed in rising order of their first and then second number.
  dictionary.bigrams = {{1, 3, 4}, {3, 1, 2}, {3, 2, 1}};
  if (auto bytes = write_dictionary(dictionary)) save(root / "dictionary", "small", *bytes);

  // Covers a key with text and reading joined by 0x01, a key of text alone and a key with no
  // continuations.
  std::vector<AssociationInputKey> associations = {
      {"臺灣\x01tai5-uan5", {{"人", "lang5", 9, 1}, {"話", "ue7", 4, 2}}},
      {"灣", {{"仔", "a2", 1, 0x0800}}},
      {"a", {}},
  };
  if (auto bytes = write_associations(associations)) save(root / "association", "small", *bytes);
  return 0;
}

#include "engine/lexicon/tests/lexicon_state_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "engine/lexicon/writer/association_writer.h"
#include "engine/lexicon/writer/transducer_writer.h"

namespace palvo::lexicon::testing {

std::string index_key(std::string_view key, std::uint32_t id) {
  std::string out(key);
  out.push_back(static_cast<char>(0xFF));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
  return out;
}

std::vector<std::uint8_t> build_set(std::vector<std::string> keys) {
  const std::set<std::string> sorted(keys.begin(), keys.end());
  const std::vector<std::string> ordered(sorted.begin(), sorted.end());
  auto bytes = writer::build_transducer_set(ordered);
  if (!bytes) throw std::runtime_error("fixture transducer: " + bytes.error().text);
  return std::move(*bytes);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "palvo-lexicon-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
  write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  // Written beside and renamed over, as the builder replaces artefacts.
  const std::string target = file(name);
  const std::string staging = target + ".new";
  {
    std::ofstream out(staging, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("fixture write failed: " + staging);
  }
  std::filesystem::rename(staging, target);
}

ArtefactPaths write_lexicon(const TempDir& dir, const LexiconSpec& spec, std::string_view tag) {
  const std::string prefix(tag);
  std::vector<std::string> keys;
  for (const auto& entry : spec.index) keys.push_back(index_key(entry.key, entry.id));
  dir.write(prefix + "dictionary.fst", build_set(keys));

  writer::DictionaryInput dictionary;
  dictionary.records = spec.records;
  dictionary.token_total = 1000;
  dictionary.vocabulary_size = spec.records.empty() ? 1 : spec.records.size();
  auto dictionary_bytes = writer::write_dictionary(dictionary);
  if (!dictionary_bytes) throw std::runtime_error("fixture dictionary: " + dictionary_bytes.error().text);
  dir.write(prefix + "dictionary.bin", *dictionary_bytes);

  auto association_bytes = writer::write_associations({});
  if (!association_bytes) throw std::runtime_error("fixture associations: " + association_bytes.error().text);
  dir.write(prefix + "association.bin", *association_bytes);

  dir.write(prefix + "syllables.fst", build_set(spec.syllables));
  return ArtefactPaths{dir.file(prefix + "dictionary.fst"), dir.file(prefix + "dictionary.bin"),
                       dir.file(prefix + "association.bin"), dir.file(prefix + "syllables.fst")};
}

}  // namespace palvo::lexicon::testing

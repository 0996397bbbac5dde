/*
 * Gives tests a temporary folder and lexicon files made by the project's writers, and turns a
 * writer error into an exception so that a test cannot carry on without its files.
 */
#include "engine/lexicon/tests/lexicon_state_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace palvo::lexicon::testing {

std::vector<std::uint8_t> build_set(std::vector<std::string> keys) {
  auto bytes = writer::build_key_set(std::move(keys));
  if (!bytes) throw std::runtime_error("fixture transducer: " + bytes.error().text);
  return std::move(*bytes);
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_ is
  // taken from it afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "palvo-lexicon-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is not thrown; an exception leaving a destructor would
  // end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
  write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  if (auto written = writer::replace_file(file(name), bytes); !written) throw std::runtime_error(written.error().text);
}

ArtefactPaths write_lexicon(const TempDir& dir, const LexiconSpec& spec, std::string_view tag) {
  auto paths = writer::write_fixture_lexicon(dir.path(), {spec.records, spec.index, {}, spec.syllables}, tag);
  if (!paths) throw std::runtime_error("fixture lexicon: " + paths.error().text);
  return std::move(*paths);
}

}  // namespace palvo::lexicon::testing

/*
 * Gives the builder's tests throwaway folders, raw file contents, paths into the sample data and
 * one build's artefacts opened for reading. open_artefacts maps the files first, then moves the
 * two FST mappings into their readers and opens the other two readers on bytes of mappings kept in
 * the returned struct. Any failure is recorded against the running test and gives a null pointer,
 * so callers assert on the result before they use it.
 */
#include "tools/dict-build/tests/build_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "tools/dict-build/dictionary_build.h"

namespace palvo::dict_build::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "palvo-dict-build-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
  // folder name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Passing an error code keeps remove_all from throwing on a file system error; an exception
  // leaving a destructor would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::write(const std::string& name, const std::string& text) const {
  const auto p = path_ / name;
  // Lets a name carry folders of its own, as in "corpus/news-han.txt".
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty vector, not as an error, so a test comparing
  // two files must also check that one is not empty.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path sample_data(std::string_view name) {
  const char* root = std::getenv("PALVO_SOURCE_DIR");
  return std::filesystem::path(root ? root : PALVO_SOURCE_DIR_DEFAULT) / "data" / name;
}

std::unique_ptr<OpenedArtefacts> open_artefacts(const std::filesystem::path& dir) {
  auto out = std::make_unique<OpenedArtefacts>();
  auto map = [&](std::string_view name) -> std::optional<lexicon::MappedFile> {
    auto f = lexicon::MappedFile::open_readonly((dir / name).string());
    if (!f) {
      ADD_FAILURE() << "cannot map " << name;
      return std::nullopt;
    }
    return std::move(*f);
  };
  auto fst = map(kDictionaryFst);
  auto bin = map(kDictionaryBin);
  auto assoc = map(kAssociationBin);
  auto syl = map(kSyllablesFst);
  // Checked only after all four attempts, so one run names each file that could not be mapped.
  if (!fst || !bin || !assoc || !syl) return nullptr;

  auto index = lexicon::prefix_index::PrefixIndex::open(std::move(*fst), "dictionary.fst");
  if (!index) {
    ADD_FAILURE() << index.error().text;
    return nullptr;
  }
  out->index = std::make_unique<lexicon::prefix_index::PrefixIndex>(std::move(*index));
  // The mapping moves into the struct before its bytes are taken, so they come from an owner that
  // lives as long as the reader. The struct declares its mappings before its readers, which are
  // therefore destroyed first.
  out->bin_file = std::move(*bin);
  auto dictionary = lexicon::dictionary_reader::DictionaryReader::open(out->bin_file.bytes());
  if (!dictionary) {
    ADD_FAILURE() << dictionary.error().text;
    return nullptr;
  }
  out->dictionary = std::make_unique<lexicon::dictionary_reader::DictionaryReader>(std::move(*dictionary));
  out->association_file = std::move(*assoc);
  auto associations = lexicon::association_reader::AssociationReader::open(out->association_file.bytes());
  if (!associations) {
    ADD_FAILURE() << associations.error().text;
    return nullptr;
  }
  out->associations = std::make_unique<lexicon::association_reader::AssociationReader>(std::move(*associations));
  auto syllables = lexicon::syllable_inventory::SyllableInventory::open(std::move(*syl), "syllables.fst");
  if (!syllables) {
    ADD_FAILURE() << syllables.error().text;
    return nullptr;
  }
  out->syllables = std::make_unique<lexicon::syllable_inventory::SyllableInventory>(std::move(*syllables));
  return out;
}

}  // namespace palvo::dict_build::testing

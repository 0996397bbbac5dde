// Helpers of the builder's tests: scratch folders and the artefacts of one build, opened through the lexicon's
// own readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/lexicon/association_reader.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/mapped_file.h"
#include "engine/lexicon/prefix_index.h"
#include "engine/lexicon/syllable_inventory.h"

namespace palvo::dict_build::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at destruction.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path);

// data/<name> of the checkout (the sample lexicon and corpus).
std::filesystem::path sample_data(std::string_view name);

// The four artefacts of an output folder, opened as the engine opens them.
struct OpenedArtefacts {
  lexicon::MappedFile bin_file;
  lexicon::MappedFile association_file;
  std::unique_ptr<lexicon::prefix_index::PrefixIndex> index;
  std::unique_ptr<lexicon::dictionary_reader::DictionaryReader> dictionary;
  std::unique_ptr<lexicon::association_reader::AssociationReader> associations;
  std::unique_ptr<lexicon::syllable_inventory::SyllableInventory> syllables;
};
// Fails the current test (and answers nothing) when any artefact does not open.
std::unique_ptr<OpenedArtefacts> open_artefacts(const std::filesystem::path& dir);

}  // namespace palvo::dict_build::testing

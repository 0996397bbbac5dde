/*
 * The files are mapped and opened first, then their counts are compared, and only then is each
 * record looked up, so the costly pass runs on files that already agree with the report. Index
 * keys are derived again from the decoded text, which makes the last pass test dictionary and
 * index against each other. The first failure ends the check.
 */
#include "tools/dict-build/artefact_check.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/lexicon/association_reader.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/mapped_file.h"
#include "engine/lexicon/prefix_index.h"
#include "engine/lexicon/syllable_inventory.h"
#include "tools/dict-build/index_keys.h"

namespace palvo::dict_build {
namespace {

namespace fs = std::filesystem;

std::expected<lexicon::MappedFile, BuildError> map(const fs::path& path) {
  auto file = lexicon::MappedFile::open_readonly(path.string());
  if (!file) return std::unexpected(BuildError{fmt::format("verify: cannot map {}", path.string())});
  return std::move(*file);
}

}  // namespace

std::expected<void, BuildError> verify_artefacts(const fs::path& dir, const BuildReport& report) {
  auto fst = map(dir / kDictionaryFst);
  if (!fst) return std::unexpected(fst.error());
  auto bin = map(dir / kDictionaryBin);
  if (!bin) return std::unexpected(bin.error());
  auto assoc = map(dir / kAssociationBin);
  if (!assoc) return std::unexpected(assoc.error());
  auto syl = map(dir / kSyllablesFst);
  if (!syl) return std::unexpected(syl.error());

  // This moves the mapping into the index, and syl goes the same way below, so neither may be used
  // afterwards. The mappings of bin and assoc stay owned by this function and last until it
  // returns.
  auto index = lexicon::prefix_index::PrefixIndex::open(std::move(*fst), (dir / kDictionaryFst).string());
  if (!index) return std::unexpected(BuildError{fmt::format("verify: {}", index.error().text)});
  auto dictionary = lexicon::dictionary_reader::DictionaryReader::open(bin->bytes());
  if (!dictionary) return std::unexpected(BuildError{fmt::format("verify: {}", dictionary.error().text)});
  auto associations = lexicon::association_reader::AssociationReader::open(assoc->bytes());
  if (!associations) return std::unexpected(BuildError{fmt::format("verify: {}", associations.error().text)});
  auto syllables = lexicon::syllable_inventory::SyllableInventory::open(std::move(*syl), (dir / kSyllablesFst).string());
  if (!syllables) return std::unexpected(BuildError{fmt::format("verify: {}", syllables.error().text)});

  // The loop below is bounded by the dictionary's own count, so a dictionary with too few records
  // would pass it; this comparison is what catches that.
  if (dictionary->record_count() != report.records || index->entry_count() != report.index_keys ||
      associations->key_count() != report.association_keys || syllables->entry_count() != report.syllable_keys) {
    return std::unexpected(BuildError{"verify: the artefacts' counts differ from the build's"});
  }
  // Record ids start at 1: a dictionary of 3 records is read as 1, 2 and 3, and an empty one skips
  // the loop.
  for (std::uint32_t id = 1; id <= dictionary->record_count(); ++id) {
    const auto record = dictionary->record(id);
    if (!record) return std::unexpected(BuildError{fmt::format("verify: record {} does not decode", id)});
    const LexiconEntry entry{record->roman, record->hanji, record->sources, record->subcollections, 0};
    for (const auto& key : record_index_keys(entry)) {
      const auto ids = index->lookup_exact(key);
      // Several records can share a key, so the id need only be somewhere in the answer.
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
        return std::unexpected(BuildError{fmt::format("verify: record {} is missing under {}", id, key)});
      }
    }
  }
  return {};
}

}  // namespace palvo::dict_build

/*
 * Opens a transducer over a mapped file and answers whether a prefix joined to a syllable is one
 * of its keys.
 */
#include "engine/lexicon/syllable_inventory.h"

#include <string>

#include <fmt/format.h>

namespace palvo::lexicon::syllable_inventory {

std::expected<SyllableInventory, LexiconError> SyllableInventory::open(MappedFile file, std::string_view path) {
  auto fst = transducer::Transducer::open(file.bytes());
  if (!fst) {
    return std::unexpected(
        LexiconError::invalid_binary_format(fmt::format("fst load `{}`: {}", display_path(path), fst.error().text())));
  }
  // The transducer was opened over the bytes of this file, so the two go into one object and are
  // kept together.
  return SyllableInventory(std::move(file), *fst);
}

bool SyllableInventory::contains_prefixed(std::string_view prefix, std::string_view syllable) const {
  std::string key;
  key.reserve(prefix.size() + syllable.size());
  key.append(prefix).append(syllable);
  return fst_.contains(key);
}

}  // namespace palvo::lexicon::syllable_inventory

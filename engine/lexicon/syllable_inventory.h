#pragma once
// The known syllables of each key family over "syllables.fst": keys "tl:", "poj:" or "tps:" followed by one
// syllable, with and without its tone. Immutable.
#include <expected>
#include <string_view>

#include "engine/lexicon/lexicon_error.h"
#include "engine/lexicon/mapped_file.h"
#include "engine/lexicon/transducer.h"

namespace palvo::lexicon::syllable_inventory {

class SyllableInventory {
 public:
  // As PrefixIndex::open: `path` only names the file in the error.
  static std::expected<SyllableInventory, LexiconError> open(MappedFile file, std::string_view path);

  SyllableInventory(SyllableInventory&&) noexcept = default;
  SyllableInventory& operator=(SyllableInventory&&) noexcept = default;

  // Whether prefix + syllable is a key of the inventory ("tps:" with an empty syllable asks for "tps:" itself).
  bool contains_prefixed(std::string_view prefix, std::string_view syllable) const;
  // Which syllables begin `text`: bit n - 1 set when prefix + its first n bytes is a key (n up to 64).
  std::uint64_t prefixed_syllable_lengths(std::string_view prefix, std::string_view text) const {
    return fst_.prefix_keys_mask(prefix, text);
  }

  std::uint64_t entry_count() const { return fst_.key_count(); }

 private:
  SyllableInventory(MappedFile file, transducer::Transducer fst) : file_(std::move(file)), fst_(fst) {}

  MappedFile file_;
  transducer::Transducer fst_;
};

}  // namespace palvo::lexicon::syllable_inventory

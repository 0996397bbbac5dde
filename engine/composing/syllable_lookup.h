#pragma once
// What the syllabifier asks of the syllable inventory: exact membership of a key, and whether any key
// matches a phonetic-symbol pattern that tolerates the two written forms of final consonants.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/common/generational_map.h"
#include "engine/common/hash.h"
#include "engine/lexicon/syllable_inventory.h"
#include "engine/lexicon/tps_key_pattern.h"
#include "engine/lexicon/transducer.h"

namespace palvo::composing {

class SyllableLookup {
 public:
  virtual ~SyllableLookup() = default;
  virtual bool contains_prefixed(std::string_view prefix, std::string_view text) const = 0;
  // Which syllables begin `text`: bit n - 1 set when prefix + its first n bytes is a key (n up to 64). The
  // syllabifier asks this once per position instead of once per length.
  virtual std::uint64_t prefixed_lengths(std::string_view prefix, std::string_view text) const {
    std::uint64_t mask = 0;
    for (std::size_t n = 1; n <= std::min<std::size_t>(text.size(), 64); ++n) {
      if (contains_prefixed(prefix, text.substr(0, n))) mask |= std::uint64_t{1} << (n - 1);
    }
    return mask;
  }
  // Whether a key matches `key` (with its prefix) up to the written forms of final consonants; `hints` are
  // byte offsets in the key of characters that end a syllable.
  bool any_tps_form(std::string_view key, std::span<const std::uint32_t> hints) const {
    return any_match(lexicon::tps_pattern::TpsKeyPattern(key, lexicon::tps_pattern::PatternMode::WholeKey, hints));
  }
  // `pattern` is in whole-key mode.
  virtual bool any_match(const lexicon::tps_pattern::TpsKeyPattern& pattern) const = 0;
  // Implementations that can answer a probe from memory do so here.
  virtual bool any_tps_form_cached(std::string_view key, std::span<const std::uint32_t> hints) const {
    return any_tps_form(key, hints);
  }
};

// The answers an inventory gave, by key. A memo may keep them for one computation or lend them from one call to
// the next while the same inventory is installed.
struct SyllableAnswers {
  // At most this many answers of each kind are kept, so that a long session of odd typing cannot grow them without
  // end: half of them given lately, half in the generation before.
  static constexpr std::size_t kMaxAnswers = 1 << 16;
  template <class Value>
  using Map = common::GenerationalMap<std::string, Value, common::TextHash, std::equal_to<>>;

  Map<bool> known{kMaxAnswers / 2};  // exact membership, by prefix + text
  Map<bool> fuzzy{kMaxAnswers / 2};  // phonetic-symbol patterns, by key and hints
  Map<std::uint64_t> lengths{kMaxAnswers / 2};  // by prefix + text
};

// Remembers every answer of another inventory for the length of one computation (a conversion probes the
// same syllables from the closing-end lattice, the key lattice and the walk), or in `shared` answers that outlive
// it. Not for sharing across threads.
class MemoSyllables final : public SyllableLookup {
 public:
  explicit MemoSyllables(const SyllableLookup& inner, SyllableAnswers* shared = nullptr)
      : inner_(&inner), answers_(shared ? shared : &own_) {}
  MemoSyllables(const MemoSyllables&) = delete;
  MemoSyllables& operator=(const MemoSyllables&) = delete;

  bool contains_prefixed(std::string_view prefix, std::string_view text) const override;
  std::uint64_t prefixed_lengths(std::string_view prefix, std::string_view text) const override;
  bool any_match(const lexicon::tps_pattern::TpsKeyPattern& pattern) const override { return inner_->any_match(pattern); }
  bool any_tps_form_cached(std::string_view key, std::span<const std::uint32_t> hints) const override;

 private:
  const SyllableLookup* inner_;
  mutable SyllableAnswers own_;
  SyllableAnswers* answers_;
  mutable std::string scratch_;
};

// Over a "syllables.fst" transducer: the pattern is streamed over the keys.
class TransducerSyllables final : public SyllableLookup {
 public:
  explicit TransducerSyllables(const lexicon::transducer::Transducer& fst) : fst_(&fst) {}
  bool contains_prefixed(std::string_view prefix, std::string_view text) const override;
  std::uint64_t prefixed_lengths(std::string_view prefix, std::string_view text) const override {
    return fst_->prefix_keys_mask(prefix, text);
  }
  bool any_match(const lexicon::tps_pattern::TpsKeyPattern& pattern) const override;

 private:
  const lexicon::transducer::Transducer* fst_;
};

// Over the installed inventory, which offers membership only: the pattern's alternatives are spelled out
// one by one (a handful per syllable) and each whole key is tested.
class InventorySyllables final : public SyllableLookup {
 public:
  explicit InventorySyllables(const lexicon::syllable_inventory::SyllableInventory& inventory)
      : inventory_(&inventory) {}
  bool contains_prefixed(std::string_view prefix, std::string_view text) const override;
  std::uint64_t prefixed_lengths(std::string_view prefix, std::string_view text) const override {
    return inventory_->prefixed_syllable_lengths(prefix, text);
  }
  bool any_match(const lexicon::tps_pattern::TpsKeyPattern& pattern) const override;

 private:
  const lexicon::syllable_inventory::SyllableInventory* inventory_;
};

}  // namespace palvo::composing

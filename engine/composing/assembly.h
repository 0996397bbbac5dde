#pragma once
// Candidate assembly: the ordered raw candidates for a continuous composition (the listing text read as one
// phrase), gathered from exact look-ups, the lead, partial prefixes and abbreviations, then re-ranked, rendered
// for display and de-duplicated. Keeps no state; the caller holds the lexicon's read lock.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/composing/lexicon_access.h"
#include "engine/ranking/raw_candidate.h"

namespace palvo::composing::continuous::assemble {

using lexicon::continuous::RawCandidate;

struct AssemblyInputs {
  std::string_view buffer;  // spans are byte offsets into it
  std::uint8_t mode = 0;    // 0 TL, 1 POJ, 2 TPS, 3 English
  std::uint32_t filter_mask = 0xFFFFFFFF;
  const ranking::score::FrequencyMap* frequencies = nullptr;  // none: no user frequencies
  const ranking::context::ContextRanks* context = nullptr;    // none: no context
  std::int64_t now_ms = 0;
  std::span<const lexicon::CustomEntry> custom;
  std::span<const lexicon::LearnedEntry> learned;
  bool khinsiann = false;
  bool segment_listing = false;
  std::optional<std::string> separator;  // none: hyphens stay; "" or " " joins syllables so
  bool lowercase_nasal_marker = false;
  bool hanji_dedupe = false;
};

// What assembly adds from each of the partial-prefix and abbreviation look-ups, at most.
inline constexpr std::size_t kAdditionCap = 30;

std::vector<RawCandidate> assemble_candidates(const LexiconView& lexicon, const AssemblyInputs& inputs);

// The typed-hyphen rewrite of one reading: `roman` with the typed hyphen runs at the syllable boundaries that
// carry them; none when nothing changes. `ends` are the reading's syllable ends in the shadow text.
std::optional<std::string> with_typed_hyphens(std::string_view roman, const std::vector<std::uint32_t>& ends,
                                              const std::vector<std::pair<std::size_t, std::size_t>>& hyphen_barriers);

}  // namespace palvo::composing::continuous::assemble

#pragma once
// A buffer of syllable initials read as an abbreviation: the dictionary's abbreviation keys and the user's
// custom entries whose initials match, ranked and recased.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/ranking/raw_candidate.h"

namespace palvo::composing::continuous::abbreviation {

using lexicon::continuous::ContinuousFetchCtx;
using lexicon::continuous::RawCandidate;

// `context.pin` is the whole-buffer tone pin; `mode` 0 TL, 1 POJ, 2 TPS (English never abbreviates).
std::vector<RawCandidate> abbreviation_candidates(std::string_view buffer, std::uint8_t mode,
                                                  const ContinuousFetchCtx& context);

// What assembly adds: the candidates not yet present, at most this many.
inline constexpr std::size_t kAbbreviationCap = 30;

}  // namespace palvo::composing::continuous::abbreviation

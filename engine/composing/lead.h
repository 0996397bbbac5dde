#pragma once
// The lead candidate: the best reading of the whole buffer found by the lattice walk, merged with an exact
// candidate that already says the same thing and put first.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/composing/lattice.h"
#include "engine/composing/syllable_lookup.h"
#include "engine/composing/walk.h"
#include "engine/ranking/raw_candidate.h"

namespace palvo::composing {
struct LookupMemo;
}

namespace palvo::composing::continuous::lead {

using lexicon::continuous::RawCandidate;

// What the lead step needs of the assembly's inputs.
struct LeadInputs {
  std::string_view buffer;
  std::uint8_t mode = 0;
  const ranking::score::FrequencyMap* frequencies = nullptr;  // none: no boost
  std::int64_t now_ms = 0;
  bool khinsiann = false;
  bool segment_listing = false;
  LookupMemo* memo = nullptr;  // when lent, keeps the lead's canonical reading for the fetch's other listing
};

struct LeadReport {
  bool added = false;
  bool one_word = false;    // the path has one word
  bool multi_word = false;  // the path has more
  bool swap_candidate = false;
};

// The user boost of a lead: 0 unless 0 < last use <= now; (min(5, 1 + 0.1 count) - 1) decaying over 30 days.
double lead_user_boost(std::int32_t count, std::int64_t last_used_ms, std::int64_t now_ms);

// Builds the lead from `path`, merges it into `list` and puts it first.
LeadReport add_lead(const walk::WalkResult& path, const shadow::keys::ContinuousKeys& keys,
                    const SyllableLookup& inventory, const LeadInputs& inputs, std::vector<RawCandidate>& list);

}  // namespace palvo::composing::continuous::lead

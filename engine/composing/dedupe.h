#pragma once
// Keep-first removal of repeated candidates, and the keys that tell whether a list already holds a candidate.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ranking/raw_candidate.h"

namespace palvo::composing::continuous::dedupe {

using lexicon::continuous::RawCandidate;

enum class DedupeKey {
  RenderedContinuous,  // (roman, hanji, span)
  SameCommitHanji,     // (hanji, span), only for a non-empty Han form
};

void retain_first_by_key(std::vector<RawCandidate>& list, DedupeKey key);

// The (canonical_tl, hanji, span) and (roman, hanji, span) keys of a list's candidates.
class PresentKeys {
 public:
  explicit PresentKeys(const std::vector<RawCandidate>& present);
  // Whether a candidate with either of its two readings is in the list.
  bool holds(const RawCandidate& c) const;

 private:
  std::unordered_set<std::string> keys_;
};

}  // namespace palvo::composing::continuous::dedupe

#pragma once
// Keep-first removal of repeated candidates, and the keys that tell whether a list already holds a candidate.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/place_index.h"
#include "engine/ranking/raw_candidate.h"

namespace palvo::composing::continuous::dedupe {

using lexicon::continuous::RawCandidate;

enum class DedupeKey {
  RenderedContinuous,  // (roman, hanji, span)
  SameCommitHanji,     // (hanji, span), only for a non-empty Han form
};

void retain_first_by_key(std::vector<RawCandidate>& list, DedupeKey key);

namespace internal {
// (reading, optional Han form, span) over texts held elsewhere: a listing compares hundreds of candidates per
// keystroke, and a key made of views costs no allocation.
struct KeyView {
  std::string_view reading;
  std::string_view hanji;
  bool has_hanji = false;
  lexicon::continuous::Span span;

  friend bool operator==(const KeyView&, const KeyView&) = default;
};
struct KeyViewHash {
  std::size_t operator()(const KeyView& key) const noexcept;
};

// Keys, each once, in the order first added.
class KeySet {
 public:
  void reserve(std::size_t n) {
    keys_.reserve(n);
    places_.reserve(n);
  }
  // True when the key was not held yet.
  bool insert(const KeyView& key);
  bool contains(const KeyView& key) const;

 private:
  std::vector<KeyView> keys_;
  common::PlaceIndex places_;
};
}  // namespace internal

// The (canonical_tl, hanji, span) and (roman, hanji, span) keys of a list's candidates. The keys keep copies of
// their texts, so the list may change afterwards.
class PresentKeys {
 public:
  explicit PresentKeys(const std::vector<RawCandidate>& present);
  PresentKeys(const PresentKeys&) = delete;  // the keys view `texts_`
  PresentKeys& operator=(const PresentKeys&) = delete;
  // Whether a candidate with either of its two readings is in the list.
  bool holds(const RawCandidate& c) const;
  // The keys of one more candidate of the list.
  void add(const RawCandidate& c);

 private:
  std::string texts_;  // the first candidates' texts, sized once so that it never moves
  std::deque<std::string> added_;  // the texts of those added after, one string each (a deque never moves them)
  internal::KeySet keys_;
};

}  // namespace palvo::composing::continuous::dedupe

#include "engine/composing/dedupe.h"

#include <string_view>
#include <unordered_set>

namespace palvo::composing::continuous::dedupe {
namespace {

// One text key of (reading, optional Han form, span); the separators cannot occur in UTF-8 text.
std::string key_of(std::string_view reading, const std::optional<std::string>& hanji, const lexicon::continuous::Span& span) {
  std::string key;
  key.reserve(reading.size() + (hanji ? hanji->size() : 0) + 12);
  key.append(reading);
  key.push_back('\xFF');
  if (hanji) {
    key.push_back('\x01');
    key.append(*hanji);
  } else {
    key.push_back('\x00');
  }
  key.push_back('\xFF');
  for (const std::uint32_t v : {span.first, span.second}) {
    for (int i = 0; i < 4; ++i) key.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return key;
}

}  // namespace

void retain_first_by_key(std::vector<RawCandidate>& list, DedupeKey which) {
  std::unordered_set<std::string> seen;
  std::vector<RawCandidate> kept;
  kept.reserve(list.size());
  for (RawCandidate& c : list) {
    if (which == DedupeKey::SameCommitHanji) {
      if (!c.hanji || c.hanji->empty()) {
        kept.push_back(std::move(c));
        continue;
      }
      if (!seen.insert(key_of("", c.hanji, c.span)).second) continue;
    } else if (!seen.insert(key_of(c.roman, c.hanji, c.span)).second) {
      continue;
    }
    kept.push_back(std::move(c));
  }
  list = std::move(kept);
}

PresentKeys::PresentKeys(const std::vector<RawCandidate>& present) {
  keys_.reserve(present.size() * 2);
  for (const RawCandidate& c : present) {
    keys_.insert(key_of(c.canonical_tl, c.hanji, c.span));
    keys_.insert(key_of(c.roman, c.hanji, c.span));
  }
}

bool PresentKeys::holds(const RawCandidate& c) const {
  return keys_.contains(key_of(c.canonical_tl, c.hanji, c.span)) || keys_.contains(key_of(c.roman, c.hanji, c.span));
}

}  // namespace palvo::composing::continuous::dedupe

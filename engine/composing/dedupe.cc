/*
 * Drops repeated candidates from a list, keeping the first of each, and answers whether a list
 * already holds a candidate. Both jobs compare keys that only view their text, so the viewed
 * strings must stay put while a key set is in use. The in-place removal therefore moves nothing
 * until its last lookup, while the longer-lived set copies texts into buffers it owns.
 */
#include "engine/composing/dedupe.h"

#include <functional>

#include "engine/common/hash.h"

namespace palvo::composing::continuous::dedupe {
namespace internal {

std::size_t KeyViewHash::operator()(const KeyView& key) const noexcept {
  const std::hash<std::string_view> text;
  const std::size_t h = common::hash_combine(text(key.reading), key.has_hanji ? text(key.hanji) + 1 : 0);
  return common::hash_combine(h, (std::size_t{key.span.first} << 32) | key.span.second);
}

bool KeySet::insert(const KeyView& key) {
  // The index knows keys only by place, so each accepted insert must be followed by the push that
  // fills that place.
  if (!places_.insert(KeyViewHash{}(key), [&](std::uint32_t place) { return keys_[place] == key; })) return false;
  keys_.push_back(key);
  return true;
}

bool KeySet::contains(const KeyView& key) const {
  return places_.find(KeyViewHash{}(key), [&](std::uint32_t place) { return keys_[place] == key; }).has_value();
}

}  // namespace internal

namespace {

using internal::KeyView;

KeyView key_of(std::string_view reading, const std::optional<std::string>& hanji,
               const lexicon::continuous::Span& span) {
  return KeyView{reading, hanji ? std::string_view(*hanji) : std::string_view(), hanji.has_value(), span};
}

}  // namespace

void retain_first_by_key(std::vector<RawCandidate>& list, DedupeKey which) {
  // The keys view the candidates in place, so the list stays untouched until every repeat is known.
  internal::KeySet seen;
  seen.reserve(list.size());
  std::vector<bool> repeat(list.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const RawCandidate& c = list[i];
    if (which == DedupeKey::SameCommitHanji) {
      // A candidate without a Han form is never a repeat in this mode and stays in the list.
      if (!c.hanji || c.hanji->empty()) continue;
      repeat[i] = !seen.insert(key_of("", c.hanji, c.span));
    } else {
      repeat[i] = !seen.insert(key_of(c.roman, c.hanji, c.span));
    }
    any |= repeat[i];
  }
  if (!any) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (repeat[i]) continue;
    // With repeats {no, yes, no}, element 2 moves to slot 1 and the erase drops the last slot. The
    // guard avoids moving an element onto itself.
    if (out != i) list[out] = std::move(list[i]);
    ++out;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(out), list.end());
}

PresentKeys::PresentKeys(const std::vector<RawCandidate>& present) {
  std::size_t size = 0;
  // The Han form counts once because both keys of a candidate share one copy. Growing past this
  // sum would reallocate and leave earlier views dangling.
  for (const RawCandidate& c : present) size += c.canonical_tl.size() + c.roman.size() + (c.hanji ? c.hanji->size() : 0);
  texts_.reserve(size);
  const auto copy = [this](std::string_view text) {
    const std::size_t at = texts_.size();
    texts_.append(text);
    return std::string_view(texts_).substr(at, text.size());
  };
  keys_.reserve(present.size() * 2);
  for (const RawCandidate& c : present) {
    const std::string_view hanji = c.hanji ? copy(*c.hanji) : std::string_view();
    keys_.insert(KeyView{copy(c.canonical_tl), hanji, c.hanji.has_value(), c.span});
    keys_.insert(KeyView{copy(c.roman), hanji, c.hanji.has_value(), c.span});
  }
}

void PresentKeys::add(const RawCandidate& c) {
  std::string& texts = added_.emplace_back();
  // Reserving first keeps the views from earlier copies valid through the later appends.
  texts.reserve(c.canonical_tl.size() + c.roman.size() + (c.hanji ? c.hanji->size() : 0));
  const auto copy = [&texts](std::string_view text) {
    const std::size_t at = texts.size();
    texts.append(text);
    return std::string_view(texts).substr(at, text.size());
  };
  const std::string_view hanji = c.hanji ? copy(*c.hanji) : std::string_view();
  keys_.insert(KeyView{copy(c.canonical_tl), hanji, c.hanji.has_value(), c.span});
  keys_.insert(KeyView{copy(c.roman), hanji, c.hanji.has_value(), c.span});
}

bool PresentKeys::holds(const RawCandidate& c) const {
  return keys_.contains(key_of(c.canonical_tl, c.hanji, c.span)) || keys_.contains(key_of(c.roman, c.hanji, c.span));
}

}  // namespace palvo::composing::continuous::dedupe

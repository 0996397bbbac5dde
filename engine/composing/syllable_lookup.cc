/*
 * Answers the syllabifier's probes from a transducer, from an installed inventory, or from answers
 * remembered earlier. The transducer streams a pattern over its keys, while the inventory can only
 * test membership, so a pattern is spelled out into whole keys for it. The memo sits in front of
 * another lookup and asks it only when the joined key has no kept answer.
 */
#include "engine/composing/syllable_lookup.h"

#include <cstring>
#include <string>

namespace palvo::composing {
namespace {

using lexicon::tps_pattern::TpsKeyPattern;

// Bounds the spelled-out alternatives of one pattern; a syllable never comes near it.
constexpr std::size_t kMaxSpellings = 4096;

// Tries each combination of alternatives like an odometer whose last slot turns fastest: two slots
// of two give 00, 01, 10, 11. A slot without alternatives, or too many combinations, gives false
// before any key is tested.
template <class Contains>
bool any_spelling(const TpsKeyPattern& pattern, const Contains& contains) {
  const auto& slots = pattern.slots();
  std::size_t spellings = 1;
  for (const auto& slot : slots) {
    if (slot.count == 0) return false;
    spellings *= slot.count;
    // Tested after each factor, so the product is still small when the next one is multiplied in.
    // Twelve slots of two make 4096 and pass; a thirteenth gives up.
    if (spellings > kMaxSpellings) return false;
  }
  std::vector<std::size_t> choice(slots.size(), 0);
  std::string key;
  for (;;) {
    key.clear();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const auto& alt = slots[i].alternatives[choice[i]];
      key.append(reinterpret_cast<const char*>(alt.bytes.data()), alt.length);
    }
    if (contains(key)) return true;
    std::size_t i = slots.size();
    while (i > 0) {
      --i;
      if (++choice[i] < slots[i].count) break;
      choice[i] = 0;
      if (i == 0) return false;
    }
    // With no slots the loop above never runs, so without this the one empty key would be tested
    // forever.
    if (slots.empty()) return false;
  }
}

}  // namespace

bool TransducerSyllables::contains_prefixed(std::string_view prefix, std::string_view text) const {
  // Syllable keys are short: spell them on the stack, this runs for every probe of the syllabifier.
  char buffer[64];
  if (prefix.size() + text.size() > sizeof buffer) {
    std::string key;
    key.append(prefix).append(text);
    return fst_->contains(key);
  }
  std::memcpy(buffer, prefix.data(), prefix.size());
  std::memcpy(buffer + prefix.size(), text.data(), text.size());
  return fst_->contains(std::string_view(buffer, prefix.size() + text.size()));
}

// One match settles the question, so the stream is dropped after its first key.
bool TransducerSyllables::any_match(const TpsKeyPattern& pattern) const {
  auto stream = fst_->search(pattern);
  return stream.next().has_value();
}

bool InventorySyllables::contains_prefixed(std::string_view prefix, std::string_view text) const {
  return inventory_->contains_prefixed(prefix, text);
}

bool InventorySyllables::any_match(const TpsKeyPattern& pattern) const {
  return any_spelling(pattern, [&](const std::string& key) { return inventory_->contains_prefixed("", key); });
}

bool MemoSyllables::contains_prefixed(std::string_view prefix, std::string_view text) const {
  scratch_.assign(prefix).append(text);
  return answers_->known.find_or_add(scratch_, [&] { return inner_->contains_prefixed(prefix, text); });
}

std::uint64_t MemoSyllables::prefixed_lengths(std::string_view prefix, std::string_view text) const {
  scratch_.assign(prefix).append(text);
  return answers_->lengths.find_or_add(scratch_, [&] { return inner_->prefixed_lengths(prefix, text); });
}

// The hints are part of the memo key, since the same text with other syllable ends may match
// differently. Each goes in as 0xFF, a byte UTF-8 text never contains, and its four raw bytes.
bool MemoSyllables::any_tps_form_cached(std::string_view key, std::span<const std::uint32_t> hints) const {
  scratch_.assign(key);
  for (const std::uint32_t h : hints) {
    scratch_.push_back('\xFF');
    scratch_.append(reinterpret_cast<const char*>(&h), sizeof h);
  }
  return answers_->fuzzy.find_or_add(scratch_, [&] { return inner_->any_tps_form_cached(key, hints); });
}

}  // namespace palvo::composing

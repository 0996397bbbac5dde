#pragma once
// Dictionary keys of shadow spans: the key text with its family prefix, the typed syllable boundaries inside
// it, and the tones the user typed (a pin that later refuses readings that contradict them).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/composing/syllable_lookup.h"
#include "engine/ranking/tone_pin.h"

namespace palvo::lexicon::continuous::forms {
class SyllableForms;
}

namespace palvo::composing::shadow::keys {

using lexicon::continuous::TonePin;

struct SpanKey {
  std::string key;  // prefix + key text
  std::vector<std::uint32_t> key_barriers;
  TonePin pin;

  friend bool operator==(const SpanKey&, const SpanKey&) = default;
};

std::vector<std::size_t> span_local_barriers(const std::vector<std::size_t>& barriers, std::size_t start,
                                             std::size_t end);

// `toneless`, when given, is the span's text as `strip_tones_for_mode` leaves it, which the caller has made already.
std::optional<SpanKey> span_key(std::string_view shadow, std::size_t start, std::size_t end, std::uint8_t mode,
                                const std::vector<std::size_t>& barriers,
                                const std::vector<std::pair<std::size_t, std::size_t>>& hyphen_barriers,
                                const std::vector<std::pair<std::size_t, std::size_t>>& syllable_segments,
                                const std::string* toneless = nullptr);

// The key of the whole buffer; without an inventory no one-syllable segments are pinned. `same_unpinned`, when
// given, says whether the key is the same with and without an inventory (a shadow without barriers has no
// segments to pin).
std::optional<SpanKey> whole_buffer_span_key(std::string_view buffer, std::uint8_t mode,
                                             const SyllableLookup* inventory, bool* same_unpinned = nullptr);

// The toneless key under which a custom entry or learned phrase for `text` is filed.
std::optional<std::string> custom_toneless_key(std::string_view text, std::uint8_t mode);
// The same, with the symbols of each syllable kept in `forms` (a walk meets the same syllables in many entries).
std::optional<std::string> custom_toneless_key(std::string_view text, std::uint8_t mode,
                                               lexicon::continuous::forms::SyllableForms& forms);

}  // namespace palvo::composing::shadow::keys

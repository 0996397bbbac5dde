/*
 * Translates between stored preference text and the enums for layout, size and appearance, and
 * holds the key labels of the slots. Unknown text gives no value for a layout or size, and the
 * automatic appearance.
 */
#include "shell/candidates/candidate_types.h"

namespace palvo::shell::candidates {

std::optional<CandidateLayout> parseCandidateLayout(std::string_view text) {
  if (text == "horizontal") return CandidateLayout::horizontal;
  if (text == "vertical") return CandidateLayout::vertical;
  if (text == "expandable") return CandidateLayout::expandable;
  if (text == "verticalExpandable") return CandidateLayout::verticalExpandable;
  return std::nullopt;
}

std::optional<CandidateSizeChoice> parseCandidateSizeChoice(std::string_view text) {
  // The old names do not match the enumerators: "medium" gives large (20 points) and "large" gives
  // extraLarge (23 points). Other text must equal a point size such as "17".
  if (text == "small") return CandidateSizeChoice::small;
  if (text == "medium") return CandidateSizeChoice::large;
  if (text == "large") return CandidateSizeChoice::extraLarge;
  for (auto size : kCandidateSizeChoices)
    if (text == rawValue(size)) return size;
  return std::nullopt;
}

std::string_view rawValue(CandidateSizeChoice size) {
  switch (size) {
    case CandidateSizeChoice::extraSmall: return "13";
    case CandidateSizeChoice::small: return "15";
    case CandidateSizeChoice::standard: return "17";
    case CandidateSizeChoice::large: return "20";
    case CandidateSizeChoice::extraLarge: return "23";
  }
  return "17";
}

CandidateAppearance parseCandidateAppearance(std::string_view text) {
  if (text == "light") return CandidateAppearance::light;
  if (text == "dark") return CandidateAppearance::dark;
  return CandidateAppearance::automatic;
}

std::string_view slotLabel(CandidateSlotKeySet set, std::size_t slot) {
  static constexpr std::array<std::string_view, 9> bare{"q", "w", "d", "f", "z", "x", "v", "y", ";"};
  // Leaving out f moves the later keys down one slot, so z is in slot 3 instead of 4 and slot 8
  // has no label.
  static constexpr std::array<std::string_view, 9> withoutF{"q", "w", "d", "z", "x", "v", "y", ";", ""};
  static constexpr std::array<std::string_view, 9> digits{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  if (slot >= 9) return "";
  switch (set) {
    case CandidateSlotKeySet::bareKeys: return bare[slot];
    case CandidateSlotKeySet::bareKeysWithoutF: return withoutF[slot];
    case CandidateSlotKeySet::digits:
    case CandidateSlotKeySet::tpsDigits: return digits[slot];
  }
  return "";
}

const std::vector<std::string_view>& widestLabelForms() {
  // Built once, on the first call. The views point at string literals, so they stay valid for the
  // whole run.
  static const std::vector<std::string_view> forms = [] {
    std::vector<std::string_view> all;
    for (std::size_t slot = 0; slot < 9; ++slot)
      for (auto set : {CandidateSlotKeySet::bareKeys, CandidateSlotKeySet::bareKeysWithoutF,
                       CandidateSlotKeySet::digits, CandidateSlotKeySet::tpsDigits})
        all.push_back(slotLabel(set, slot));
    return all;
  }();
  return forms;
}

}  // namespace palvo::shell::candidates

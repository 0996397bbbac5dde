// The plain values every candidate window shares: cells, navigation, layouts, size choices, looks and slot labels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/engine_settings.h"

namespace palvo::shell::candidates {

using shell::CandidateSlotKeySet;

struct CandidateCellContent {
  std::string text;
  std::optional<std::string> annotation;  // an empty text still counts as an annotation
  friend bool operator==(const CandidateCellContent&, const CandidateCellContent&) = default;
};

// The same order as the wire's navigation values.
enum class CandidateNavigation { left, right, up, down, pageUp, pageDown, nextCandidate, previousCandidate };

enum class CandidateLayout { horizontal, vertical, expandable, verticalExpandable };
std::optional<CandidateLayout> parseCandidateLayout(std::string_view text);

enum class CandidateSizeChoice { extraSmall, small, standard, large, extraLarge };
inline constexpr std::array<CandidateSizeChoice, 5> kCandidateSizeChoices{
    CandidateSizeChoice::extraSmall, CandidateSizeChoice::small, CandidateSizeChoice::standard,
    CandidateSizeChoice::large, CandidateSizeChoice::extraLarge};
// The older names come first: "small", "medium" and "large" were stored before the point sizes.
std::optional<CandidateSizeChoice> parseCandidateSizeChoice(std::string_view text);
std::string_view rawValue(CandidateSizeChoice size);

enum class CandidateCellArrangement { inlined, stacked };

// Linux has no OS release to pick the look, so it is a preference ("candidateWindowStyle").
enum class CandidateWindowStyle { sequoia, tahoe };

enum class CandidateAppearance { automatic, light, dark };
CandidateAppearance parseCandidateAppearance(std::string_view text);

// A list handed to a window.
struct CandidateWindowContent {
  std::vector<CandidateCellContent> cells;
  CandidateSlotKeySet slotKeySet = CandidateSlotKeySet::bareKeys;
  bool leadCellIsUnkeyed = false;
};

// The session a window acts for; zero is nobody.
struct CandidateOwner {
  std::uint64_t value = 0;
  friend bool operator==(const CandidateOwner&, const CandidateOwner&) = default;
};

inline constexpr std::size_t kMaximumCells = 200;

// Keyed slots per page: 8 without the f key, else 9.
inline std::size_t keyedSlotCount(CandidateSlotKeySet set) {
  return set == CandidateSlotKeySet::bareKeysWithoutF ? 8 : 9;
}

// The label a cell in `slot` shows; empty for a slot the set does not key.
std::string_view slotLabel(CandidateSlotKeySet set, std::size_t slot);

// Every label any set can show, slot by slot, duplicates kept (36 entries).
const std::vector<std::string_view>& widestLabelForms();

}  // namespace palvo::shell::candidates

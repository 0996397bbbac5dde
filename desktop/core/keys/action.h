// The seven rebindable composing actions and their chord slots.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/core/keys/chord.h"

namespace palvo_desktop_core::keys::action {

// Lookups and conflict resolution walk this order.
enum class ComposingAction : std::uint8_t {
  nextCandidate,
  previousCandidate,
  pageForward,
  pageBackward,
  confirmHighlighted,
  commitLiteral,
  commitAlternateScript,
};

enum class ChordField : std::uint8_t { Primary, Second };

// One (action, field) pair; ordered by action, then field.
struct ChordSlot {
  ComposingAction action;
  ChordField field;
  auto operator<=>(const ChordSlot&) const = default;
};

inline constexpr std::array<ComposingAction, 7> kAllActions = {
    ComposingAction::nextCandidate,      ComposingAction::previousCandidate, ComposingAction::pageForward,
    ComposingAction::pageBackward,       ComposingAction::confirmHighlighted, ComposingAction::commitLiteral,
    ComposingAction::commitAlternateScript,
};

// The ten slots in slot order: one for each navigation action, two for each commit action.
std::span<const ChordSlot> all_fields();
// The slots of one action, Primary first.
std::span<const ChordSlot> fields_of(ComposingAction action);

// "nextCandidate", …: the text of settings keys and of the composing-shortcuts reply.
std::string_view name(ComposingAction action);
// The string key of the action's label.
std::string_view label_key(ComposingAction action);
// 0 for the four navigation actions, 1 for the three commit actions.
std::uint32_t group(ComposingAction action);
// "composingShortcut.<name>", with ".second" for the second field.
std::string settings_key_name(ChordSlot slot);
// The slot's default when the settings hold nothing for it.
std::optional<ComposingKeyChord> shipped_chord(ChordSlot slot);

}  // namespace palvo_desktop_core::keys::action

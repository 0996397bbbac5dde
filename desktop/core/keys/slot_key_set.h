// The keys that pick a candidate by the slot it is shown in, in each of the four slot-key sets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/core/keys/key_event.h"

namespace palvo_desktop_core::keys::slot_key_set {

enum class CandidateSlotKeySet : std::uint8_t { bareKeys, bareKeysWithoutF, digits, tpsDigits };

inline constexpr std::uint8_t kSlotCount = 9;

std::optional<std::uint8_t> slot_for_key(CandidateSlotKeySet set, std::optional<std::string_view> text, bool shift,
                                         bool control, bool option, bool command);
std::optional<std::uint8_t> slot_for_event(CandidateSlotKeySet set, const KeyEventSnapshot& event);
// Slots 0 to 8; slot 8 of bareKeysWithoutF has the empty label.
std::string label_for_slot(CandidateSlotKeySet set, std::uint8_t slot);

}  // namespace palvo_desktop_core::keys::slot_key_set

namespace palvo_desktop_core {
using keys::slot_key_set::CandidateSlotKeySet;
}

// What a key means while the symbol picker is open.
#pragma once

#include <cstdint>
#include <ostream>

#include "desktop/core/keys/bindings.h"
#include "desktop/core/keys/key_event.h"

namespace palvo_desktop_core::keys::symbol_picker {

// The kind tells which payload field counts: navigation for Navigate, slot for PickSlot. The
// factories leave the other field at its default.
struct SymbolPickerIntent {
  enum class Kind : std::uint8_t { Close, Navigate, PickSlot, Confirm, CloseAndPassThrough };
  Kind kind = Kind::CloseAndPassThrough;
  CandidateNavigation navigation = CandidateNavigation::Left;  // Navigate
  std::uint8_t slot = 0;                                       // PickSlot

  // The other factories start from this one, so a payload that a kind does not use is the same in
  // every intent they build.
  static SymbolPickerIntent of(Kind kind) {
    SymbolPickerIntent intent;
    intent.kind = kind;
    return intent;
  }
  static SymbolPickerIntent navigate(CandidateNavigation to) {
    SymbolPickerIntent intent = of(Kind::Navigate);
    intent.navigation = to;
    return intent;
  }
  // The slot is zero-based, as slot_for_event returns it.
  static SymbolPickerIntent pick_slot(std::uint8_t slot) {
    SymbolPickerIntent intent = of(Kind::PickSlot);
    intent.slot = slot;
    return intent;
  }

  static SymbolPickerIntent intent(const KeyEventSnapshot& event, const ComposingKeyBindings& bindings);

  // Unused payload fields are compared too, so equality relies on their keeping the defaults.
  bool operator==(const SymbolPickerIntent&) const = default;
};

// GoogleTest finds this by argument lookup for failure messages. The casts print numbers:
// pick_slot(3) gives "kind 2 navigation 0 slot 3".
inline void PrintTo(const SymbolPickerIntent& intent, std::ostream* os) {
  *os << "kind " << static_cast<int>(intent.kind) << " navigation " << static_cast<int>(intent.navigation)
      << " slot " << static_cast<int>(intent.slot);
}

}  // namespace palvo_desktop_core::keys::symbol_picker

namespace palvo_desktop_core {
using keys::symbol_picker::SymbolPickerIntent;
}

// What one key of the owning session asks of the composition: the ordered key decision, and the small text
// rules the executor reuses.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "desktop/core/keys/bindings.h"
#include "desktop/core/keys/key_event.h"

namespace palvo_desktop_core::keys::intent {

struct ComposingKeyIntent {
  // The discriminant order is fixed.
  enum class Kind : std::uint8_t {
    Input,
    TelexKey,
    TpsKey,
    DeleteBackward,
    Commit,
    CommitAsTyped,
    Cancel,
    CommitThenInsert,
    CommitThenPassThrough,
    PassThrough,
    Navigate,
    OpenCandidates,
    CloseCandidates,
    MoveCaret,
    CommitHighlightedCandidate,
    CommitAlternateScript,
    SelectCandidateSlot,
  };

  Kind kind = Kind::PassThrough;
  std::string text;                                                    // Input, TelexKey, TpsKey, CommitThenInsert
  CandidateNavigation navigation = CandidateNavigation::Left;          // Navigate
  CaretDirection caret = CaretDirection::Left;                         // MoveCaret
  std::uint8_t slot = 0;                                               // SelectCandidateSlot
  bool flip = false;                                                   // SelectCandidateSlot: shift was held

  static ComposingKeyIntent of(Kind kind) {
    ComposingKeyIntent intent;
    intent.kind = kind;
    return intent;
  }
  static ComposingKeyIntent with_text(Kind kind, std::string text) {
    ComposingKeyIntent intent = of(kind);
    intent.text = std::move(text);
    return intent;
  }
  static ComposingKeyIntent navigate(CandidateNavigation to) {
    ComposingKeyIntent intent = of(Kind::Navigate);
    intent.navigation = to;
    return intent;
  }
  static ComposingKeyIntent move_caret(CaretDirection to) {
    ComposingKeyIntent intent = of(Kind::MoveCaret);
    intent.caret = to;
    return intent;
  }
  static ComposingKeyIntent select_slot(std::uint8_t slot, bool flip) {
    ComposingKeyIntent intent = of(Kind::SelectCandidateSlot);
    intent.slot = slot;
    intent.flip = flip;
    return intent;
  }

  // `composing`: a composition is open; `listed`: the candidate source presents at least one candidate.
  static ComposingKeyIntent intent(const KeyEventSnapshot& event, const ComposingKeyBindings& bindings,
                                   bool composing, bool listed);
  // The text the key types into the document, if any.
  static std::optional<std::string> document_text(const KeyEventSnapshot& event, InputMode mode);
  // In phonetic-symbol input, control with a punctuation key that has a full-width form types that punctuation.
  static std::optional<char32_t> tps_punctuation_chord(const KeyEventSnapshot& event, InputMode mode);
  static ComposingKeyIntent composition_or_host(ComposingKeyIntent intent, bool composing);
  // False for C0 and C1 controls, DEL and the platform's function-key characters.
  static bool is_text_scalar(char32_t c);

  // `Input("a")`, `Navigate(Down)`, `SelectCandidateSlot { slot: 2, flip: true }`.
  std::string debug_text() const;

  bool operator==(const ComposingKeyIntent&) const = default;
};

inline void PrintTo(const ComposingKeyIntent& intent, std::ostream* os) { *os << intent.debug_text(); }

}  // namespace palvo_desktop_core::keys::intent

namespace palvo_desktop_core {
using keys::intent::ComposingKeyIntent;
}

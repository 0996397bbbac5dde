// The typing preferences as small enumerations whose raw values are exactly the stored texts: the contract with
// the core's settings snapshot and with earlier stored preferences. A text that is not a raw value (letter case
// included) reads as nothing, and readers fall back to the key's default.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "shell/platform/preference_store.h"

namespace palvo::shell {

template <class E, std::size_t N>
struct RawValues {
  std::array<std::pair<E, std::string_view>, N> cases;  // in case order

  constexpr std::string_view rawValue(E value) const {
    for (const auto& [e, text] : cases)
      if (e == value) return text;
    return {};
  }
  constexpr std::optional<E> fromRawValue(std::string_view text) const {
    for (const auto& [e, raw] : cases)
      if (raw == text) return e;
    return std::nullopt;
  }
  // The stored value when it is a text naming a case; `fallback` otherwise.
  E read(const std::optional<platform::PreferenceValue>& stored, E fallback) const {
    if (!stored || !stored->text()) return fallback;
    return fromRawValue(*stored->text()).value_or(fallback);
  }
};

enum class InputMode { tl, poj, tps };
inline constexpr RawValues<InputMode, 3> kInputModes{{{{InputMode::tl, "tl"}, {InputMode::poj, "poj"}, {InputMode::tps, "tps"}}}};

// This order is the display-mode shortcut's cycle; only the texts cross to the core.
enum class CandidateDisplayMode { sideBySide, combined, romanOnly };
inline constexpr RawValues<CandidateDisplayMode, 3> kCandidateDisplayModes{{{{CandidateDisplayMode::sideBySide, "sideBySide"},
                                                                             {CandidateDisplayMode::combined, "combined"},
                                                                             {CandidateDisplayMode::romanOnly, "romanOnly"}}}};

enum class SyllableSeparator { hyphen, space, noSeparator };
inline constexpr RawValues<SyllableSeparator, 3> kSyllableSeparators{{{{SyllableSeparator::hyphen, "hyphen"},
                                                                       {SyllableSeparator::space, "space"},
                                                                       {SyllableSeparator::noSeparator, "none"}}}};

enum class ToneInputScheme { standard, telex };
inline constexpr RawValues<ToneInputScheme, 2> kToneInputSchemes{{{{ToneInputScheme::standard, "standard"},
                                                                    {ToneInputScheme::telex, "telex"}}}};

enum class KeyboardLayout { qwerty, dvorak, colemak };
inline constexpr RawValues<KeyboardLayout, 3> kKeyboardLayouts{{{{KeyboardLayout::qwerty, "qwerty"},
                                                                  {KeyboardLayout::dvorak, "dvorak"},
                                                                  {KeyboardLayout::colemak, "colemak"}}}};

enum class CandidateSlotKeySet { bareKeys, bareKeysWithoutF, digits, tpsDigits };

// The system keyboard layout a client is switched to while a session is active (XKB layout and variant).
std::string_view systemKeyboardLayout(KeyboardLayout layout);

// The phonetic-symbol mode always types on qwerty; otherwise "keyboardLayout", qwerty when absent or unknown.
KeyboardLayout effectiveKeyboardLayout(const platform::PreferenceStore& store);

// tpsDigits in the tps mode, else digits with the telex scheme, else bareKeysWithoutF when "fHyphenEnabled" is
// the boolean true, else bareKeys.
CandidateSlotKeySet candidateSlotKeySet(const platform::PreferenceStore& store);

// Applies the effective layout to a client only when it changed since the last one applied (or none was yet).
class KeyboardLayoutOverride {
 public:
  // Answers the layout to apply now, or nothing when the client already has it.
  std::optional<KeyboardLayout> next(KeyboardLayout effective) {
    if (applied_ == effective) return std::nullopt;
    applied_ = effective;
    return effective;
  }

 private:
  std::optional<KeyboardLayout> applied_;
};

}  // namespace palvo::shell

// The typing preferences as the shell works with them: small enumerations whose raw values are exactly the texts
// stored in the preferences and sent to the core, so they are the contract between the two halves and between
// versions of the stored preferences.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace palvo::shell::settings {

enum class InputMode { tl, poj, tps };
enum class CandidateDisplayMode { sideBySide, combined, romanOnly };  // the order the display-mode shortcut cycles
enum class SyllableSeparator { hyphen, space, noSeparator };
enum class ToneInputScheme { standard, telex };
enum class KeyboardLayout { qwerty, dvorak, colemak };
// Which keys pick a candidate slot; derived from other preferences, never stored.
enum class CandidateSlotKeySet { bareKeys, bareKeysWithoutF, digits, tpsDigits };

// The cases of an enumeration in order, each with its raw value.
template <class E, std::size_t N>
struct RawValues {
  std::array<std::pair<E, std::string_view>, N> cases;

  std::string_view raw(E value) const {
    for (const auto& [candidate, text] : cases) {
      if (candidate == value) return text;
    }
    return cases[0].second;
  }
  // Exact, case-sensitive match; any other text gives nothing.
  std::optional<E> parse(std::string_view text) const {
    for (const auto& [value, candidate] : cases) {
      if (candidate == text) return value;
    }
    return std::nullopt;
  }
};

inline constexpr RawValues<InputMode, 3> kInputModes{{{{InputMode::tl, "tl"}, {InputMode::poj, "poj"}, {InputMode::tps, "tps"}}}};
inline constexpr RawValues<CandidateDisplayMode, 3> kCandidateDisplayModes{{{
    {CandidateDisplayMode::sideBySide, "sideBySide"},
    {CandidateDisplayMode::combined, "combined"},
    {CandidateDisplayMode::romanOnly, "romanOnly"},
}}};
inline constexpr RawValues<SyllableSeparator, 3> kSyllableSeparators{{{
    {SyllableSeparator::hyphen, "hyphen"},
    {SyllableSeparator::space, "space"},
    {SyllableSeparator::noSeparator, "none"},
}}};
inline constexpr RawValues<ToneInputScheme, 2> kToneInputSchemes{{{
    {ToneInputScheme::standard, "standard"},
    {ToneInputScheme::telex, "telex"},
}}};
inline constexpr RawValues<KeyboardLayout, 3> kKeyboardLayouts{{{
    {KeyboardLayout::qwerty, "qwerty"},
    {KeyboardLayout::dvorak, "dvorak"},
    {KeyboardLayout::colemak, "colemak"},
}}};

// A request to change the input mode.
struct InputModeSwitch {
  enum class Kind { pick, toggleRomanization, toggleTps };
  Kind kind = Kind::pick;
  InputMode mode = InputMode::tl;  // for `pick`

  static InputModeSwitch pick(InputMode mode) { return {Kind::pick, mode}; }
  static InputModeSwitch toggle_romanization() { return {Kind::toggleRomanization, InputMode::tl}; }
  static InputModeSwitch toggle_tps() { return {Kind::toggleTps, InputMode::tl}; }
};

}  // namespace palvo::shell::settings

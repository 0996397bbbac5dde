/*
 * Turns stored typing preferences into the values a session runs on: an XKB layout name, the
 * layout to type on and the keys that pick candidates. Both store readers look at the input mode
 * first, so tps overrides the layout and tone settings.
 */
#include "shell/app/engine_settings.h"

namespace palvo::shell {

std::string_view systemKeyboardLayout(KeyboardLayout layout) {
  switch (layout) {
    case KeyboardLayout::qwerty:
      return "us";
    case KeyboardLayout::dvorak:
      return "us(dvorak)";
    case KeyboardLayout::colemak:
      return "us(colemak)";
  }
  // Reached only by a value outside the enumeration; without a default label, compilers can warn
  // about a new case left out above.
  return "us";
}

KeyboardLayout effectiveKeyboardLayout(const platform::PreferenceStore& store) {
  if (kInputModes.read(store.object("inputMode"), InputMode::tl) == InputMode::tps) return KeyboardLayout::qwerty;
  return kKeyboardLayouts.read(store.object("keyboardLayout"), KeyboardLayout::qwerty);
}

CandidateSlotKeySet candidateSlotKeySet(const platform::PreferenceStore& store) {
  if (kInputModes.read(store.object("inputMode"), InputMode::tl) == InputMode::tps) return CandidateSlotKeySet::tpsDigits;
  if (kToneInputSchemes.read(store.object("toneInputScheme"), ToneInputScheme::standard) == ToneInputScheme::telex)
    return CandidateSlotKeySet::digits;
  const auto f_hyphen = store.object("fHyphenEnabled");
  if (f_hyphen && f_hyphen->boolean() && *f_hyphen->boolean()) return CandidateSlotKeySet::bareKeysWithoutF;
  return CandidateSlotKeySet::bareKeys;
}

}  // namespace palvo::shell

/*
 * Turns a key event of the shell protocol into the core's own key snapshot. The texts are copied
 * first, because the key text then asked of the snapshot helps core_key_code to find a code;
 * modifier flags and special keys are translated after that, independently of the code. A key with
 * no counterpart leaves its field unset rather than failing the event.
 */
#include "desktop/ffi/key_translation.h"

namespace palvo_macos_ffi::key_translation {
namespace {

using palvo_desktop_core::CandidateNavigation;
using palvo_desktop_core::HomeOrEnd;

struct CodePair {
  std::uint32_t platform;
  std::uint16_t core;
};

// The main-row digits 1 to 9 and the keypad; main-row 0, keypad Clear and keypad Enter are deliberately absent.
constexpr CodePair kKeyCodes[] = {
    {18, 0x31}, {19, 0x32}, {20, 0x33}, {21, 0x34}, {23, 0x35}, {22, 0x36}, {26, 0x37}, {28, 0x38}, {25, 0x39},
    {82, 0x60}, {83, 0x61}, {84, 0x62}, {85, 0x63}, {86, 0x64}, {87, 0x65}, {88, 0x66}, {89, 0x67}, {91, 0x68},
    {92, 0x69}, {67, 0x6A}, {69, 0x6B}, {78, 0x6D}, {65, 0x6E}, {75, 0x6F}, {81, 0x92},
};
// Nine digits plus sixteen keypad keys; adding a pair means raising this count.
static_assert(std::size(kKeyCodes) == 25);

constexpr std::uint16_t kSemicolonKey = 0xBA;

}  // namespace

// The table wins over the text: code 18 typed as ";" gives 0x31, while a code outside the table
// gives 0xBA for ";" or ":" and nothing otherwise.
std::optional<std::uint16_t> core_key_code(std::uint32_t key_code, std::optional<std::string_view> text) {
  for (const CodePair& pair : kKeyCodes) {
    if (pair.platform == key_code) return pair.core;
  }
  // Layouts put the semicolon key anywhere; its text finds it.
  if (text && (*text == ";" || *text == ":")) return kSemicolonKey;
  return std::nullopt;
}

palvo_desktop_core::KeyEventSnapshot snapshot(const palvo::desktop_shell::KeyEvent& event) {
  palvo_desktop_core::KeyEventSnapshot snap;
  if (event.has_characters()) snap.characters = event.characters();
  if (event.has_characters_ignoring_modifiers()) snap.characters_ignoring_modifiers = event.characters_ignoring_modifiers();
  // Without a key code the text is not consulted, so a bare ";" gets no core code.
  if (event.has_key_code()) {
    const std::optional<std::string>& text = snap.key_text();
    snap.key_code = core_key_code(event.key_code(), text ? std::optional<std::string_view>(*text) : std::nullopt);
  }
  const std::uint64_t flags = event.modifier_flags();
  snap.shift = (flags & kShiftFlag) != 0;
  snap.control = (flags & kControlFlag) != 0;
  snap.option = (flags & kOptionFlag) != 0;
  snap.command = (flags & kCommandFlag) != 0;
  if (event.has_special_key()) {
    // Set for any special key sent, including those the switch does not know, which get no
    // navigation value.
    snap.named_special_key = true;
    switch (event.special_key()) {
      case 0xF729: snap.home_or_end = HomeOrEnd::Home; break;
      case 0xF72B: snap.home_or_end = HomeOrEnd::End; break;
      case 0xF702: snap.arrow_or_page = CandidateNavigation::Left; break;
      case 0xF703: snap.arrow_or_page = CandidateNavigation::Right; break;
      case 0xF700: snap.arrow_or_page = CandidateNavigation::Up; break;
      case 0xF701: snap.arrow_or_page = CandidateNavigation::Down; break;
      case 0xF72C: snap.arrow_or_page = CandidateNavigation::PageUp; break;
      case 0xF72D: snap.arrow_or_page = CandidateNavigation::PageDown; break;
      default: break;
    }
  }
  return snap;
}

}  // namespace palvo_macos_ffi::key_translation

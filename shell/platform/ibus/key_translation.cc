/*
 * Turns an IBus key symbol, hardware code and modifier mask into the shell's `KeyEvent`.
 * `translateKey` tries modifier keys first, then the symbol table, then the function-key range,
 * and treats whatever is left as a character key. The first three go by the key symbol alone,
 * while a character key takes its code from the hardware code where the table has it, so the code
 * follows the physical key whatever the layout types. Nothing is remembered between calls.
 */
#include "shell/platform/ibus/key_translation.h"

#include <ibus.h>

#include <optional>
#include <string>

namespace palvo::shell::platform::ibus {
namespace {

// A character key: its evdev code, its key code in the core's numbering, and what it types on a US layout
// without and with Shift (the fallback when the event carries no hardware code).
struct CharacterKey {
  std::uint32_t evdev;
  std::uint16_t code;
  char plain;
  char shifted;
};

// Zero is a real key code here (the row for 'a'), so a lookup that fails returns an empty optional
// and not 0. The last row has no text and can be found by its evdev code only.
constexpr CharacterKey kCharacterKeys[] = {
    {2, 18, '1', '!'},   {3, 19, '2', '@'},   {4, 20, '3', '#'},   {5, 21, '4', '$'},    {6, 23, '5', '%'},
    {7, 22, '6', '^'},   {8, 26, '7', '&'},   {9, 28, '8', '*'},   {10, 25, '9', '('},   {11, 29, '0', ')'},
    {12, 27, '-', '_'},  {13, 24, '=', '+'},  {16, 12, 'q', 'Q'},  {17, 13, 'w', 'W'},   {18, 14, 'e', 'E'},
    {19, 15, 'r', 'R'},  {20, 17, 't', 'T'},  {21, 16, 'y', 'Y'},  {22, 32, 'u', 'U'},   {23, 34, 'i', 'I'},
    {24, 31, 'o', 'O'},  {25, 35, 'p', 'P'},  {26, 33, '[', '{'},  {27, 30, ']', '}'},   {30, 0, 'a', 'A'},
    {31, 1, 's', 'S'},   {32, 2, 'd', 'D'},   {33, 3, 'f', 'F'},   {34, 5, 'g', 'G'},    {35, 4, 'h', 'H'},
    {36, 38, 'j', 'J'},  {37, 40, 'k', 'K'},  {38, 37, 'l', 'L'},  {39, 41, ';', ':'},   {40, 39, '\'', '"'},
    {41, 50, '`', '~'},  {43, 42, '\\', '|'}, {44, 6, 'z', 'Z'},   {45, 7, 'x', 'X'},    {46, 8, 'c', 'C'},
    {47, 9, 'v', 'V'},   {48, 11, 'b', 'B'},  {49, 45, 'n', 'N'},  {50, 46, 'm', 'M'},   {51, 43, ',', '<'},
    {52, 47, '.', '>'},  {53, 44, '/', '?'},  {57, 49, ' ', ' '},  {86, 10, '\0', '\0'},
};

// A key recognised by its key symbol: arrows, editing and function keys, the keypad.
struct SymbolKey {
  std::uint32_t keyval;
  // Empty for a key that has no code in the core's numbering; it is then told apart by
  // `character`.
  std::optional<std::uint16_t> code;
  char32_t character;  // what the key types (a control character or a private-use code)
  // Escape is false although it types a control character: its event has text but no `specialKey`.
  bool special;        // a named special key, `character` its value
  // Added to the modifiers held, not put in their place.
  std::uint64_t flags;
};

constexpr std::uint64_t kFn = modifier::function;
constexpr std::uint64_t kPad = modifier::numericPad;

// Rows match on the exact key symbol, so the keypad needs rows of its own. Keypad End with Num
// Lock off shares code and character with End and adds `kPad`, while with Num Lock on the same key
// arrives as KP_1 and is plain text with another code. The two Tab symbols share code 48 and
// differ in their character, 0x09 against 0x19, which is how Shift+Tab can be recognised from the
// text.
constexpr SymbolKey kSymbolKeys[] = {
    {IBUS_KEY_BackSpace, 51, 0x7F, true, 0},
    {IBUS_KEY_Tab, 48, 0x09, true, 0},
    {IBUS_KEY_ISO_Left_Tab, 48, 0x19, true, 0},
    {IBUS_KEY_Return, 36, 0x0D, true, 0},
    {IBUS_KEY_KP_Enter, 76, 0x03, true, kPad},
    {IBUS_KEY_Escape, 53, 0x1B, false, 0},
    {IBUS_KEY_Delete, 117, 0xF728, true, kFn},
    {IBUS_KEY_KP_Delete, 117, 0xF728, true, kFn | kPad},
    {IBUS_KEY_Insert, 114, 0xF727, true, kFn},
    {IBUS_KEY_KP_Insert, 114, 0xF727, true, kFn | kPad},
    {IBUS_KEY_Help, 114, 0xF746, true, kFn},
    {IBUS_KEY_Home, 115, 0xF729, true, kFn},
    {IBUS_KEY_KP_Home, 115, 0xF729, true, kFn | kPad},
    {IBUS_KEY_End, 119, 0xF72B, true, kFn},
    {IBUS_KEY_KP_End, 119, 0xF72B, true, kFn | kPad},
    {IBUS_KEY_Page_Up, 116, 0xF72C, true, kFn},
    {IBUS_KEY_KP_Page_Up, 116, 0xF72C, true, kFn | kPad},
    {IBUS_KEY_Page_Down, 121, 0xF72D, true, kFn},
    {IBUS_KEY_KP_Page_Down, 121, 0xF72D, true, kFn | kPad},
    {IBUS_KEY_Up, 126, 0xF700, true, kFn | kPad},
    {IBUS_KEY_KP_Up, 126, 0xF700, true, kFn | kPad},
    {IBUS_KEY_Down, 125, 0xF701, true, kFn | kPad},
    {IBUS_KEY_KP_Down, 125, 0xF701, true, kFn | kPad},
    {IBUS_KEY_Left, 123, 0xF702, true, kFn | kPad},
    {IBUS_KEY_KP_Left, 123, 0xF702, true, kFn | kPad},
    {IBUS_KEY_Right, 124, 0xF703, true, kFn | kPad},
    {IBUS_KEY_KP_Right, 124, 0xF703, true, kFn | kPad},
    {IBUS_KEY_KP_Begin, std::nullopt, 0xF72A, true, kFn | kPad},
    {IBUS_KEY_Clear, 71, 0xF739, true, kPad},
    {IBUS_KEY_Print, std::nullopt, 0xF72E, true, kFn},
    {IBUS_KEY_Scroll_Lock, std::nullopt, 0xF72F, true, kFn},
    {IBUS_KEY_Pause, std::nullopt, 0xF730, true, kFn},
    {IBUS_KEY_Menu, std::nullopt, 0xF735, true, kFn},
    {IBUS_KEY_KP_0, 82, '0', false, kPad},
    {IBUS_KEY_KP_1, 83, '1', false, kPad},
    {IBUS_KEY_KP_2, 84, '2', false, kPad},
    {IBUS_KEY_KP_3, 85, '3', false, kPad},
    {IBUS_KEY_KP_4, 86, '4', false, kPad},
    {IBUS_KEY_KP_5, 87, '5', false, kPad},
    {IBUS_KEY_KP_6, 88, '6', false, kPad},
    {IBUS_KEY_KP_7, 89, '7', false, kPad},
    {IBUS_KEY_KP_8, 91, '8', false, kPad},
    {IBUS_KEY_KP_9, 92, '9', false, kPad},
    {IBUS_KEY_KP_Decimal, 65, '.', false, kPad},
    {IBUS_KEY_KP_Add, 69, '+', false, kPad},
    {IBUS_KEY_KP_Subtract, 78, '-', false, kPad},
    {IBUS_KEY_KP_Multiply, 67, '*', false, kPad},
    {IBUS_KEY_KP_Divide, 75, '/', false, kPad},
    {IBUS_KEY_KP_Equal, 81, '=', false, kPad},
    {IBUS_KEY_KP_Space, 49, ' ', false, kPad},
};

// The function keys F1 to F20 that have a key code; F21 to F35 have none.
constexpr std::uint16_t kFunctionKeyCodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                               103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

// Besides the held modifiers this covers the lock, level and group keys. A key missing here would
// go on to be handled as a character key and be reported as a key-down or key-up.
bool isModifierKey(std::uint32_t keyval) {
  switch (keyval) {
    case IBUS_KEY_Shift_L: case IBUS_KEY_Shift_R: case IBUS_KEY_Control_L: case IBUS_KEY_Control_R:
    case IBUS_KEY_Alt_L: case IBUS_KEY_Alt_R: case IBUS_KEY_Meta_L: case IBUS_KEY_Meta_R:
    case IBUS_KEY_Super_L: case IBUS_KEY_Super_R: case IBUS_KEY_Hyper_L: case IBUS_KEY_Hyper_R:
    case IBUS_KEY_Caps_Lock: case IBUS_KEY_Shift_Lock: case IBUS_KEY_Num_Lock:
    case IBUS_KEY_ISO_Level3_Shift: case IBUS_KEY_ISO_Level5_Shift: case IBUS_KEY_ISO_Next_Group:
    case IBUS_KEY_ISO_Prev_Group: case IBUS_KEY_Mode_switch:
      return true;
    default:
      return false;
  }
}

// Encodes without checking, so the caller must pass a valid code point; `textOf` filters its input
// for this reason. The private-use code 0xF702 takes the three-byte branch and becomes EF 9C 82.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The text a key symbol types; empty for symbols without one (dead keys, media keys).
std::string textOf(std::uint32_t keyval) {
  const gunichar c = ibus_keyval_to_unicode(keyval);
  // Zero means the symbol has no character. Surrogates and values above 0x10FFFF have no valid
  // UTF-8 form.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return utf8(c);
}

// Alt and Meta share one bit, as do Super and Mod4, so a mask with both of a pair set gives the
// same result as either. Mask bits not named here, such as the release bit, are dropped.
std::uint64_t modifierBits(std::uint32_t state) {
  std::uint64_t bits = 0;
  if (state & IBUS_LOCK_MASK) bits |= modifier::capsLock;
  if (state & IBUS_SHIFT_MASK) bits |= modifier::shift;
  if (state & IBUS_CONTROL_MASK) bits |= modifier::control;
  if (state & (IBUS_MOD1_MASK | IBUS_META_MASK)) bits |= modifier::option;
  if (state & (IBUS_MOD4_MASK | IBUS_SUPER_MASK)) bits |= modifier::command;
  return bits;
}

// The hardware code decides when it is in the table: evdev 6 gives 23 whether the key typed '5' or
// '%'. The text is a fallback, used for example when the code is 0.
std::optional<std::uint16_t> characterKeyCode(std::uint32_t keycode, const std::string& unshiftedText) {
  for (const auto& key : kCharacterKeys)
    if (key.evdev == keycode) return key.code;
  // The table holds single ASCII characters. A letter such as "ó" is two bytes in UTF-8 and ends
  // here without a code.
  if (unshiftedText.size() != 1) return std::nullopt;
  // The shifted character is compared too, because lowering the case turns 'A' into 'a' but leaves
  // '%' as it is. The row without text is skipped.
  for (const auto& key : kCharacterKeys)
    if (key.plain != '\0' && (key.plain == unshiftedText[0] || key.shifted == unshiftedText[0])) return key.code;
  return std::nullopt;
}

}  // namespace

KeyEvent translateKey(std::uint32_t keyval, std::uint32_t keycode, std::uint32_t state) {
  KeyEvent event;
  event.type = (state & IBUS_RELEASE_MASK) ? KeyEvent::Type::keyUp : KeyEvent::Type::keyDown;
  event.modifiers = modifierBits(state);
  // Press and release of a modifier both become `flagsChanged`, without code or text. The bits are
  // those of `state` as it came: Shift_L with an empty mask reports no Shift.
  if (isModifierKey(keyval)) {
    event.type = KeyEvent::Type::flagsChanged;
    return event;
  }

  for (const auto& key : kSymbolKeys) {
    if (key.keyval != keyval) continue;
    event.keyCode = key.code;
    event.characters = utf8(key.character);
    // These keys give the same text with or without modifiers, so both fields match.
    event.charactersIgnoringModifiers = event.characters;
    if (key.special) event.specialKey = key.character;
    event.modifiers |= key.flags;
    return event;
  }
  if (keyval >= IBUS_KEY_F1 && keyval <= IBUS_KEY_F35) {
    const std::uint32_t n = keyval - IBUS_KEY_F1;
    // F12 has n = 11, giving code 111 and character 0xF70F. F24 has n = 23, past the twenty codes,
    // so it keeps an empty key code and is known by 0xF71B alone.
    if (n < std::size(kFunctionKeyCodes)) event.keyCode = kFunctionKeyCodes[n];
    event.characters = utf8(0xF704 + n);
    event.charactersIgnoringModifiers = event.characters;
    event.specialKey = 0xF704 + n;
    event.modifiers |= modifier::function;
    return event;
  }

  // A character key: what it types, and the same key as Shift alone would make it (Caps Lock, Control, Alt and
  // Super ignored).
  event.characters = textOf(keyval);
  std::uint32_t plainKeyval = keyval;
  if (state & IBUS_LOCK_MASK) {
    // Caps Lock is undone by forcing the case Shift alone would give: Caps Lock with 'A' becomes
    // "a", and Caps Lock with Shift, which arrives as 'a', becomes "A". Without Caps Lock the
    // symbol already has the right case.
    plainKeyval = (state & IBUS_SHIFT_MASK) ? ibus_keyval_to_upper(keyval) : ibus_keyval_to_lower(keyval);
  }
  event.charactersIgnoringModifiers = textOf(plainKeyval);
  // A dead key has no text, yet still gets its code from the hardware code.
  event.keyCode = characterKeyCode(keycode, textOf(ibus_keyval_to_lower(keyval)));
  return event;
}

}  // namespace palvo::shell::platform::ibus

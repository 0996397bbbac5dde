/*
 * Checks the key translation with one table of IBus events, each beside the event expected from
 * it. Small builders fill in the expected key-downs, while releases and modifier changes are
 * written out in full. The rows follow the branches of `translateKey`: character keys with and
 * without a hardware code, keys known by their symbol, function keys, and modifier keys. To cover
 * another key, add a row; the test body needs no change.
 */
#include "shell/platform/ibus/key_translation.h"

#include <gtest/gtest.h>
#include <ibus.h>

namespace palvo::shell::platform::ibus {
namespace {

using Type = KeyEvent::Type;
namespace m = modifier;
constexpr std::uint32_t kShift = IBUS_SHIFT_MASK;
constexpr std::uint32_t kCaps = IBUS_LOCK_MASK;
constexpr std::uint32_t kControl = IBUS_CONTROL_MASK;
constexpr std::uint32_t kAlt = IBUS_MOD1_MASK;
// Sets both mask bits that stand for Super, which must still come out as a single command bit.
constexpr std::uint32_t kSuper = IBUS_SUPER_MASK | IBUS_MOD4_MASK;
// On its own this bit turns a key-down into a key-up and adds nothing to the modifiers.
constexpr std::uint32_t kRelease = IBUS_RELEASE_MASK;
// What the arrows carry, and the keypad's navigation keys when Num Lock is off.
constexpr std::uint64_t kFnPad = m::function | m::numericPad;

// `what` names the row in a failure message. `keyval` is the symbol after the layout and modifiers
// have been applied, so Shift with the 5 key is given as percent and not as 5.
struct Case {
  const char* what;
  std::uint32_t keyval, keycode, state;
  KeyEvent expected;
};

// A key whose text without modifiers differs from what it types.
KeyEvent twoTexts(std::optional<std::uint16_t> code, std::string text, std::string ignoring, std::uint64_t modifiers,
                  std::optional<std::uint32_t> special = std::nullopt) {
  // The two texts part when Caps Lock is on: 'A' typed with it has "A" as text and "a" as the text
  // without modifiers.
  return KeyEvent{Type::keyDown, code, std::move(text), std::move(ignoring), modifiers, special, false};
}
// For keys where both texts agree. That includes Shift, which counts in both: Shift with 'a'
// expects "A" twice.
KeyEvent down(std::optional<std::uint16_t> code, std::string text, std::uint64_t modifiers = 0,
              std::optional<std::uint32_t> special = std::nullopt) {
  return twoTexts(code, text, text, modifiers, special);
}

// A hardware code of 0 sends a character key to the lookup by text: 't' finds 17 and '5' finds 23,
// but "ó" finds nothing and expects an empty code. Key code 0 is the letter 'a' and differs from
// `std::nullopt`. Symbol keys take their code from the key symbol, so keypad 8 expects 91 whatever
// hardware code stands beside it. Under Caps Lock the symbol has its case already changed, which
// is why Caps Lock with Shift is given as a small 'a'. The dead key keeps its physical code 39
// with empty text.
const Case kCases[] = {
    // Letters: the physical key's code, the text with and without Caps Lock.
    {"a", IBUS_KEY_a, 30, 0, down(0, "a")},
    {"shift a", IBUS_KEY_A, 30, kShift, down(0, "A", m::shift)},
    {"caps a", IBUS_KEY_A, 30, kCaps, twoTexts(0, "A", "a", m::capsLock)},
    {"caps shift a", IBUS_KEY_a, 30, kCaps | kShift, twoTexts(0, "a", "A", m::capsLock | m::shift)},
    {"t without a hardware code", IBUS_KEY_t, 0, 0, down(17, "t")},
    {"non-ASCII letter, no code", IBUS_KEY_oacute, 0, 0, down(std::nullopt, "ó")},
    // Digits of the main row and of the keypad; the main row keeps its physical code under Shift.
    {"1", IBUS_KEY_1, 2, 0, down(18, "1")},
    {"0", IBUS_KEY_0, 11, 0, down(29, "0")},
    {"shift 5", IBUS_KEY_percent, 6, kShift, down(23, "%", m::shift)},
    {"5 without a hardware code", IBUS_KEY_5, 0, 0, down(23, "5")},
    {"keypad 0", IBUS_KEY_KP_0, 82, 0, down(82, "0", m::numericPad)},
    {"keypad 8", IBUS_KEY_KP_8, 72, 0, down(91, "8", m::numericPad)},
    {"keypad /", IBUS_KEY_KP_Divide, 98, 0, down(75, "/", m::numericPad)},
    {"keypad =", IBUS_KEY_KP_Equal, 117, 0, down(81, "=", m::numericPad)},
    {"semicolon", IBUS_KEY_semicolon, 39, 0, down(41, ";")},
    {"backtick", IBUS_KEY_grave, 41, 0, down(50, "`")},
    {"space", IBUS_KEY_space, 57, 0, down(49, " ")},
    // Arrows, Home/End, Page keys and forward delete: the private-use special keys.
    {"left", IBUS_KEY_Left, 105, 0, down(123, "\uF702", kFnPad, 0xF702)},
    {"right", IBUS_KEY_Right, 106, 0, down(124, "\uF703", kFnPad, 0xF703)},
    {"up", IBUS_KEY_Up, 103, 0, down(126, "\uF700", kFnPad, 0xF700)},
    {"down", IBUS_KEY_Down, 108, 0, down(125, "\uF701", kFnPad, 0xF701)},
    {"alt left", IBUS_KEY_Left, 105, kAlt, down(123, "\uF702", kFnPad | m::option, 0xF702)},
    {"home", IBUS_KEY_Home, 102, 0, down(115, "\uF729", m::function, 0xF729)},
    {"end", IBUS_KEY_End, 107, 0, down(119, "\uF72B", m::function, 0xF72B)},
    {"page up", IBUS_KEY_Page_Up, 104, 0, down(116, "\uF72C", m::function, 0xF72C)},
    {"page down", IBUS_KEY_Page_Down, 109, 0, down(121, "\uF72D", m::function, 0xF72D)},
    {"keypad end, num lock off", IBUS_KEY_KP_End, 79, 0, down(119, "\uF72B", kFnPad, 0xF72B)},
    {"forward delete", IBUS_KEY_Delete, 111, 0, down(117, "\uF728", m::function, 0xF728)},
    // Backspace, Tab, Return, Escape.
    {"backspace", IBUS_KEY_BackSpace, 14, 0, down(51, "\x7F", 0, 0x7F)},
    {"tab", IBUS_KEY_Tab, 15, 0, down(48, "\t", 0, 0x09)},
    {"shift tab", IBUS_KEY_ISO_Left_Tab, 15, kShift, down(48, "\x19", m::shift, 0x19)},
    {"return", IBUS_KEY_Return, 28, 0, down(36, "\r", 0, 0x0D)},
    {"shift return", IBUS_KEY_Return, 28, kShift, down(36, "\r", m::shift, 0x0D)},
    {"keypad enter", IBUS_KEY_KP_Enter, 96, 0, down(76, "\x03", m::numericPad, 0x03)},
    {"escape", IBUS_KEY_Escape, 1, 0, down(53, "\x1B")},
    // Function keys.
    {"F1", IBUS_KEY_F1, 59, 0, down(122, "\uF704", m::function, 0xF704)},
    {"F12", IBUS_KEY_F12, 88, 0, down(111, "\uF70F", m::function, 0xF70F)},
    {"F24 has no key code", IBUS_KEY_F24, 194, 0, down(std::nullopt, "\uF71B", m::function, 0xF71B)},
    // Modifiers: Control, Alt as option, Super as command.
    {"control c", IBUS_KEY_c, 46, kControl, down(8, "c", m::control)},
    {"control super c", IBUS_KEY_c, 46, kControl | kSuper, down(8, "c", m::control | m::command)},
    {"alt shift p", IBUS_KEY_P, 25, kAlt | kShift, down(35, "P", m::option | m::shift)},
    {"meta as option", IBUS_KEY_x, 45, IBUS_META_MASK, down(7, "x", m::option)},
    {"control comma", IBUS_KEY_comma, 51, kControl | kSuper, down(43, ",", m::control | m::command)},
    // Releases and modifier keys.
    {"release of a", IBUS_KEY_a, 30, kRelease, KeyEvent{Type::keyUp, 0, "a", "a", 0, std::nullopt, false}},
    {"shift alone", IBUS_KEY_Shift_L, 42, 0, KeyEvent{Type::flagsChanged, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, false}},
    {"caps lock alone", IBUS_KEY_Caps_Lock, 58, kCaps,
     KeyEvent{Type::flagsChanged, std::nullopt, std::nullopt, std::nullopt, m::capsLock, std::nullopt, false}},
    {"dead key types nothing", IBUS_KEY_dead_acute, 40, 0, down(39, "")},
};

// One loop runs the whole table. The expectations do not stop at a failure, so a single run
// reports each row and field that differs.
TEST(KeyTranslation, IbusKeysInTheWireForm) {
  for (const Case& c : kCases) {
    const KeyEvent got = translateKey(c.keyval, c.keycode, c.state);
    // The fields are compared one at a time, so a failure shows which of them is wrong and not
    // just that two events differ.
    EXPECT_EQ(got.type, c.expected.type) << c.what;
    // Compares optionals: an expected `std::nullopt` fails against any code, 0 included.
    EXPECT_EQ(got.keyCode, c.expected.keyCode) << c.what;
    EXPECT_EQ(got.characters, c.expected.characters) << c.what;
    EXPECT_EQ(got.charactersIgnoringModifiers, c.expected.charactersIgnoringModifiers) << c.what;
    EXPECT_EQ(got.modifiers, c.expected.modifiers) << c.what;
    // Empty for plain text keys and for Escape; otherwise the same value as the character the key
    // types.
    EXPECT_EQ(got.specialKey, c.expected.specialKey) << c.what;
  }
}

}  // namespace
}  // namespace palvo::shell::platform::ibus

/*
 * Checks which candidate slot a key picks and which phonetic symbol it types, by running tables of
 * cases through the lookup functions. Slots count from zero, and an empty optional means the key
 * picks or types nothing. The last two tests compare the on-screen rows and the symbol-to-cap
 * search with literals, so a change to the layout table or the physical rows has to be matched
 * here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop/core/keys/slot_key_set.h"
#include "desktop/core/keys/tests/key_event_fixture.h"
#include "desktop/core/keys/tps_keyboard_rows.h"
#include "desktop/core/keys/tps_layout.h"

namespace palvo_desktop_core::keys {
namespace {

using namespace test_keys;
using slot_key_set::CandidateSlotKeySet;
using Slot = std::optional<std::uint8_t>;

// A slot is the key's position in its set: in q w d f z x v y ; the x is slot 5 and the ; slot 8.
// The set without f closes the gap, so z moves from 4 to 3 and ; from 8 to 7.
TEST(SlotKeys, SlotForKeyInEachSet) {
  struct Case {
    CandidateSlotKeySet set;
    std::optional<std::string> text;
    bool shift;
    Slot slot;
  };
  const Case cases[] = {
      {CandidateSlotKeySet::bareKeys, "q", false, 0},
      {CandidateSlotKeySet::bareKeys, "Q", false, 0},  // ASCII lower-casing
      {CandidateSlotKeySet::bareKeys, "q", true, std::nullopt},
      {CandidateSlotKeySet::bareKeys, "f", false, 3},
      {CandidateSlotKeySet::bareKeys, "x", false, 5},
      {CandidateSlotKeySet::bareKeys, ";", false, 8},
      {CandidateSlotKeySet::bareKeys, "qq", false, std::nullopt},
      {CandidateSlotKeySet::bareKeys, "a", false, std::nullopt},
      {CandidateSlotKeySet::bareKeys, std::nullopt, false, std::nullopt},
      {CandidateSlotKeySet::bareKeysWithoutF, "f", false, std::nullopt},
      {CandidateSlotKeySet::bareKeysWithoutF, "z", false, 3},
      {CandidateSlotKeySet::bareKeysWithoutF, ";", false, 7},
      {CandidateSlotKeySet::digits, "1", false, 0},
      {CandidateSlotKeySet::digits, "9", false, 8},
      {CandidateSlotKeySet::digits, "0", false, std::nullopt},
      {CandidateSlotKeySet::digits, "12", false, 0},  // only the first character counts
      {CandidateSlotKeySet::digits, "", false, std::nullopt},
      {CandidateSlotKeySet::digits, "3", true, std::nullopt},
      {CandidateSlotKeySet::tpsDigits, "1", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // The view points into the case array, which outlives the call. A missing text stays distinct
    // from an empty one.
    const std::optional<std::string_view> text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
    EXPECT_EQ(slot_key_set::slot_for_key(c.set, text, c.shift, false, false, false), c.slot)
        << static_cast<int>(c.set) << " " << c.text.value_or("<none>");
  }
  // The three trailing flags are raised one at a time, and each is expected to give no slot.
  for (const auto set : {CandidateSlotKeySet::bareKeys, CandidateSlotKeySet::digits}) {
    EXPECT_EQ(slot_key_set::slot_for_key(set, "1", false, true, false, false), std::nullopt);
    EXPECT_EQ(slot_key_set::slot_for_key(set, "q", false, false, true, false), std::nullopt);
    EXPECT_EQ(slot_key_set::slot_for_key(set, "q", false, false, false, true), std::nullopt);
  }
}

// The tpsDigits set needs a key code: "!" on code 0x31 is slot 0, while "1" without a code is
// nothing. Keypad keys must also type their digit. The same set gets nothing from slot_for_key
// above, which is passed no code.
TEST(SlotKeys, SlotForEvent) {
  struct Case {
    CandidateSlotKeySet set;
    Event event;
    Slot slot;
  };
  const Case cases[] = {
      {CandidateSlotKeySet::tpsDigits, main_digit('1'), 0},
      {CandidateSlotKeySet::tpsDigits, key("!").code(0x31), 0},  // whatever the main-row key types
      {CandidateSlotKeySet::tpsDigits, main_digit('9'), 8},
      {CandidateSlotKeySet::tpsDigits, main_digit('1').shift(), std::nullopt},
      {CandidateSlotKeySet::tpsDigits, keypad_digit('1', "1"), 0},
      {CandidateSlotKeySet::tpsDigits, keypad_digit('9', "9"), 8},
      {CandidateSlotKeySet::tpsDigits, keypad_digit('1', "\uF72B"), std::nullopt},  // num lock off
      {CandidateSlotKeySet::tpsDigits, keypad_digit('0', "0"), std::nullopt},
      {CandidateSlotKeySet::tpsDigits, key("1"), std::nullopt},  // no key code
      // Other sets read the key's text ignoring modifiers first.
      {CandidateSlotKeySet::bareKeys, key("Q").ignoring("q"), 0},
      {CandidateSlotKeySet::bareKeys, key("w").shift(), std::nullopt},
      {CandidateSlotKeySet::digits, key("€").ignoring("2"), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slot_key_set::slot_for_event(c.set, c.event), c.slot) << c.event.e.characters.value_or("");
  }
  // With no text ignoring modifiers, the typed characters are read instead: "d" is third in the
  // set, hence slot 2.
  Event only_characters;
  only_characters.e.characters = "d";
  EXPECT_EQ(slot_key_set::slot_for_event(CandidateSlotKeySet::bareKeys, only_characters), 2);
}

// One space follows each label, so an empty label shows as a doubled space: the set without f has
// eight keys, and slot 8 adds only its separator.
TEST(SlotKeys, Labels) {
  std::string bare, without_f, digits, tps;
  for (std::uint8_t slot = 0; slot < 9; ++slot) {
    bare += slot_key_set::label_for_slot(CandidateSlotKeySet::bareKeys, slot) + " ";
    without_f += slot_key_set::label_for_slot(CandidateSlotKeySet::bareKeysWithoutF, slot) + " ";
    digits += slot_key_set::label_for_slot(CandidateSlotKeySet::digits, slot) + " ";
    tps += slot_key_set::label_for_slot(CandidateSlotKeySet::tpsDigits, slot) + " ";
  }
  EXPECT_EQ(bare, "q w d f z x v y ; ");
  EXPECT_EQ(without_f, "q w d z x v y ;  ");
  EXPECT_EQ(digits, "1 2 3 4 5 6 7 8 9 ");
  EXPECT_EQ(tps, digits);
}

// Shift alone decides the case of a letter: "E" without shift is looked up as e, "e" with shift as
// E. Other characters are looked up as typed, so "#" gives a symbol while "@", which has no layout
// entry, gives none.
TEST(TpsLayout, GlyphForEvent) {
  using Glyph = std::optional<std::string_view>;
  struct Case {
    Event event;
    Glyph glyph;
  };
  const Case cases[] = {
      {key("e"), "ㄍ"},
      {key("E").shift(), "ㆣ"},
      {key("E"), "ㄍ"},          // caps lock without shift
      {key("e").shift(), "ㆣ"},  // caps lock with shift
      {key("s").shift(), std::nullopt},  // S has no symbol
      {key("1").code(0x31), "ㄅ"},
      {key("!").shift().code(0x31), "ㆠ"},
      {keypad_digit('1', "1"), std::nullopt},
      {key("=").code(0x92), std::nullopt},  // keypad =
      {key("1").control(), std::nullopt},
      {key("e").option(), std::nullopt},
      {key("e").command(), std::nullopt},
      {key("="), "-"},
      {key("#").shift(), "ˇ"},
      {key("^").shift(), "ˆ"},
      {key(";"), "ㄤ"},
      {key("ee"), std::nullopt},
      {key(""), std::nullopt},
      {key("@").shift(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tps_layout::tps_glyph_for_event(c.event), c.glyph) << c.event.e.characters.value_or("");
  }
  // Unlike the slot lookup, this one does not fall back on the other text: an event holding only
  // the text ignoring modifiers types no symbol.
  Event no_characters;
  no_characters.e.characters_ignoring_modifiers = "e";
  EXPECT_EQ(tps_layout::tps_glyph_for_event(no_characters), std::nullopt);
}

// The rows hold 12 + 10 + 10 + 10 = 42 caps; with the 18 shift glyphs they cover the 60 entries of
// the layout table.
TEST(TpsKeyboardRows, FourRowsWithIndentsAndCaps) {
  const auto& rows = tps_keyboard_rows::tps_keyboard_rows();
  ASSERT_EQ(rows.size(), 4u);
  const float indents[] = {0.0f, 0.5f, 0.75f, 1.25f};
  const std::size_t counts[] = {12, 10, 10, 10};  // every key of the four rows types a symbol
  std::string labels[4];
  for (std::size_t r = 0; r < 4; ++r) {
    // Exact comparison works because the indents are multiples of a quarter, which a float holds
    // without rounding.
    EXPECT_EQ(rows[r].indent, indents[r]);
    EXPECT_EQ(rows[r].caps.size(), counts[r]);
    for (const auto& cap : rows[r].caps) labels[r] += cap.label;
  }
  EXPECT_EQ(labels[0], "1234567890-=");
  EXPECT_EQ(labels[1], "QWERTYUIOP");
  EXPECT_EQ(labels[2], "ASDFGHJKL;");
  EXPECT_EQ(labels[3], "ZXCVBNM,./");
  using Cap = tps_keyboard_rows::TpsKeyCap;
  EXPECT_EQ(rows[0].caps[0], (Cap{"1", "ㄅ", "ㆠ"}));
  EXPECT_EQ(rows[0].caps[1], (Cap{"2", "ㄉ", std::nullopt}));
  EXPECT_EQ(rows[0].caps[2], (Cap{"3", "˪", "ˇ"}));
  EXPECT_EQ(rows[0].caps[11], (Cap{"=", "-", std::nullopt}));
  EXPECT_EQ(rows[1].caps[0], (Cap{"Q", "ㄆ", std::nullopt}));
  EXPECT_EQ(rows[1].caps[2], (Cap{"E", "ㄍ", "ㆣ"}));
  EXPECT_EQ(rows[2].caps[9], (Cap{";", "ㄤ", std::nullopt}));
  EXPECT_EQ(rows[3].caps[9], (Cap{"/", "ㄥ", "ㆭ"}));
}

// The search goes by symbol, not by label: "-" is found at cap 11, the = key that types it, and
// not at cap 10, which is labelled - but types ㆲ.
TEST(TpsKeyboardRows, CapOfAGlyph) {
  using Where = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(tps_keyboard_rows::tps_keyboard_cap_of("ㆣ"), (Where{{1, 2}}));  // through E's shift glyph
  EXPECT_EQ(tps_keyboard_rows::tps_keyboard_cap_of("ㄅ"), (Where{{0, 0}}));
  EXPECT_EQ(tps_keyboard_rows::tps_keyboard_cap_of("ㆭ"), (Where{{3, 9}}));
  EXPECT_EQ(tps_keyboard_rows::tps_keyboard_cap_of("-"), (Where{{0, 11}}));
  EXPECT_EQ(tps_keyboard_rows::tps_keyboard_cap_of("ㄓ"), std::nullopt);
  EXPECT_EQ(tps_keyboard_rows::tps_keyboard_cap_of(""), std::nullopt);
}

}  // namespace
}  // namespace palvo_desktop_core::keys

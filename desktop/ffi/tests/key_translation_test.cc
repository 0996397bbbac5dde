/*
 * Checks how a key event from the shell becomes the snapshot the core reads. Each test builds
 * events in which any field can be missing, passes them through the translation and compares the
 * result: first the core key code, then modifiers and special keys, then the two texts. The tables
 * show which input decides: some codes follow from the physical key alone, others need the typed
 * text as well, and flags and special keys are read independently of both.
 */
#include "desktop/ffi/key_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace palvo_macos_ffi::key_translation {
namespace {

using palvo::desktop_shell::KeyEvent;
using palvo_desktop_core::CandidateNavigation;
using palvo_desktop_core::HomeOrEnd;
using Code = std::optional<std::uint16_t>;

// A nullopt leaves its field unset, so a test can tell a missing text from an empty one. Modifier
// flags and the special key are not covered here; a test sets them on the returned event.
KeyEvent event(std::optional<std::uint32_t> code, std::optional<std::string> characters,
               std::optional<std::string> ignoring = std::nullopt) {
  KeyEvent e;
  if (code) e.set_key_code(*code);
  if (characters) e.set_characters(*characters);
  if (ignoring) e.set_characters_ignoring_modifiers(*ignoring);
  return e;
}

// The number keys go by physical key, not by text: codes 29 and 82 both type "0", yet only 82 gets
// a core code. The rows from 41 on are the text rule for ";" and ":", which needs a key code to be
// present and a text of exactly one of these characters. When both texts are there, the one
// ignoring modifiers decides, so "x" with ";" beneath it matches and ";" with "x" beneath it does
// not.
TEST(KeyTranslation, CoreKeyCodes) {
  struct Case {
    KeyEvent event;
    Code code;
  };
  const Case cases[] = {
      {event(18, "1"), 0x31},
      {event(25, "("), 0x39},  // main-row 9 whatever it types
      {event(29, "0"), std::nullopt},  // main-row 0 is not in the table
      {event(82, "0"), 0x60},
      {event(92, "9"), 0x69},
      {event(67, "*"), 0x6A},
      {event(69, "+"), 0x6B},
      {event(78, "-"), 0x6D},
      {event(65, "."), 0x6E},
      {event(75, "/"), 0x6F},
      {event(81, "="), 0x92},
      {event(71, ""), std::nullopt},  // keypad Clear
      {event(76, "\x03"), std::nullopt},  // keypad Enter
      {event(41, ";"), 0xBA},
      {event(41, ":"), 0xBA},
      {event(41, "a"), std::nullopt},
      {event(47, ":"), 0xBA},  // any untabled code typing ":"
      {event(41, ";;"), std::nullopt},
      {event(41, "x", ";"), 0xBA},  // the text ignoring modifiers is read first
      {event(41, ";", "x"), std::nullopt},
      {event(std::nullopt, ";"), std::nullopt},  // no key code, no text rule
      {event(41, std::nullopt), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snapshot(c.event).key_code, c.code) << c.event.ShortDebugString();
  }
}

// The flags are bit masks that combine: 0x180000 is 0x80000 with 0x100000, option and command
// together. Bits outside the four modifiers, such as 0x800000 in the third row, change none of the
// results.
TEST(KeyTranslation, ModifiersAndSpecialKeys) {
  struct Case {
    std::uint64_t flags;
    std::optional<std::uint32_t> special;
    bool shift, control, option, command;
    // True whenever the event has a special key, even one that is neither an arrow, a page key,
    // Home nor End, and even the value 0 in the last row. Presence counts, not the number.
    bool named;
    HomeOrEnd home_or_end;
    std::optional<CandidateNavigation> arrow;
  };
  const Case cases[] = {
      {0x180000, std::nullopt, false, false, true, true, false, HomeOrEnd::Neither, std::nullopt},
      {0x10000, std::nullopt, false, false, false, false, false, HomeOrEnd::Neither, std::nullopt},  // caps lock
      {0x20000 | 0x40000 | 0x800000, std::nullopt, true, true, false, false, false, HomeOrEnd::Neither, std::nullopt},
      {0, 0xF72C, false, false, false, false, true, HomeOrEnd::Neither, CandidateNavigation::PageUp},
      {0, 0xF72D, false, false, false, false, true, HomeOrEnd::Neither, CandidateNavigation::PageDown},
      {0, 0xF729, false, false, false, false, true, HomeOrEnd::Home, std::nullopt},
      {0x20000, 0xF72B, true, false, false, false, true, HomeOrEnd::End, std::nullopt},
      {0, 0xF702, false, false, false, false, true, HomeOrEnd::Neither, CandidateNavigation::Left},
      {0, 0xF703, false, false, false, false, true, HomeOrEnd::Neither, CandidateNavigation::Right},
      {0, 0xF700, false, false, false, false, true, HomeOrEnd::Neither, CandidateNavigation::Up},
      {0, 0xF701, false, false, false, false, true, HomeOrEnd::Neither, CandidateNavigation::Down},
      {0, 0xF708, false, false, false, false, true, HomeOrEnd::Neither, std::nullopt},  // F5
      {0, 0, false, false, false, false, true, HomeOrEnd::Neither, std::nullopt},
  };
  for (const Case& c : cases) {
    // The event has a text but no key code, so the results below can come only from the flags and
    // the special key.
    KeyEvent e = event(std::nullopt, "x");
    e.set_modifier_flags(c.flags);
    if (c.special) e.set_special_key(*c.special);
    const auto snap = snapshot(e);
    EXPECT_EQ(snap.shift, c.shift) << c.flags;
    EXPECT_EQ(snap.control, c.control) << c.flags;
    EXPECT_EQ(snap.option, c.option) << c.flags;
    EXPECT_EQ(snap.command, c.command) << c.flags;
    EXPECT_EQ(snap.named_special_key, c.named) << c.special.value_or(0);
    EXPECT_EQ(snap.home_or_end, c.home_or_end) << c.special.value_or(0);
    EXPECT_EQ(snap.arrow_or_page, c.arrow) << c.special.value_or(0);
  }
}

// The two texts are kept apart and neither fills in for the other: "å" typed over "a" arrives as
// both, and an event without texts gives two empty optionals.
TEST(KeyTranslation, TextsAreCopiedAsTheyCame) {
  const auto both = snapshot(event(0, "å", "a"));
  EXPECT_EQ(both.characters, "å");
  EXPECT_EQ(both.characters_ignoring_modifiers, "a");
  const auto none = snapshot(event(0, std::nullopt));
  EXPECT_EQ(none.characters, std::nullopt);
  EXPECT_EQ(none.characters_ignoring_modifiers, std::nullopt);
  EXPECT_EQ(snapshot(event(0, "")).characters, "");  // present but empty stays present
}

}  // namespace
}  // namespace palvo_macos_ffi::key_translation

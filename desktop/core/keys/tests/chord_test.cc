/*
 * Pins down the raw text, display text, refusals and ordering of ComposingKeyChord. The tests
 * build a chord through a small helper, send its raw value back through translate_raw and compare
 * the result with the chord they began with. That call answers in two layers: an empty optional
 * means the text is not a chord at all, while a rejection held inside it means the text is well
 * formed but its key may not be bound.
 */
#include "desktop/core/keys/chord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace palvo_desktop_core {
namespace {

struct Mods {
  bool shift = false, control = false, option = false, command = false;
};
constexpr Mods kNone{};
constexpr Mods kShift{.shift = true};
constexpr Mods kControl{.control = true};
constexpr Mods kCommand{.command = true};

// Passes the flags by position, shift, control, option, command, so swapping two would still
// compile and test the wrong chord. A nullopt key goes through unchanged, which the NoKey case
// relies on.
ComposingKeyChord::Made make(std::optional<std::string_view> key, Mods m) {
  return ComposingKeyChord::make(key, m.shift, m.control, m.option, m.command);
}

TEST(ComposingKeyChord, AcceptedChordsHaveTheirRawValueAndDisplay) {
  struct Case {
    std::string key;
    Mods mods;
    std::string raw;
    std::string display;
  };
  // A raw value is the modifier letters in the order d, c, o, s, then a bar, then the lower-cased
  // key as upper-case hex code points joined by commas: Control with "ab" gives "c|61,62". The
  // display lists modifiers in another order, control, option, shift, command, and upper-cases the
  // key.
  const Case cases[] = {
      {"\t", kShift, "s|9", "⇧⇥"},
      {"\x19", kShift, "s|9", "⇧⇥"},  // shift-tab as the platform reports it
      {"\x03", kNone, "|D", "↩"},     // keypad Enter
      {"\r", kShift, "s|D", "⇧↩"},
      {"c", {.control = true, .option = true}, "co|63", "⌃⌥C"},
      {"A", kControl, "c|61", "⌃A"},
      {" ", {.shift = true, .command = true}, "ds|20", "⇧⌘Space"},
      {" ", kCommand, "d|20", "⌘Space"},
      {" ", kNone, "|20", "Space"},
      {"[", kNone, "|5B", "["},
      {"]", kNone, "|5D", "]"},
      {":", kNone, "|3A", ":"},
      {"!", kNone, "|21", "!"},
      {"!", kShift, "s|21", "⇧!"},
      {"\uF729", kShift, "s|F729", "⇧\uF729"},           // home with a modifier
      {"\uF72B", kControl, "c|F72B", "⌃\uF72B"},         // end with a modifier
      {"\uF708", kNone, "|F708", "\uF708"},              // F5 bare
      {"\uF728", kNone, "|F728", "\uF728"},              // forward delete
      {"q", {.shift = true, .control = true, .option = true, .command = true}, "dcos|71", "⌃⌥⇧⌘Q"},
      {"ab", kControl, "c|61,62", "⌃AB"},                // several characters upper-cased as a whole
      {"Ä", kControl, "c|E4", "⌃Ä"},                     // full lower and upper case, not ASCII only
      {"ß", Mods{.option = true}, "o|DF", "⌥SS"},
      {"\U0001F600", kNone, "|1F600", "\U0001F600"},
  };
  for (const Case& c : cases) {
    const auto chord = make(c.key, c.mods);
    ASSERT_TRUE(chord) << c.raw;
    EXPECT_EQ(chord->raw_value(), c.raw);
    EXPECT_EQ(chord->display(), c.display) << c.raw;
    // Every accepted chord reads back from its raw value as itself.
    const auto back = ComposingKeyChord::translate_raw(chord->raw_value());
    // Checks the optional and then the result inside it, because the comparison below unwraps
    // both.
    ASSERT_TRUE(back && *back) << c.raw;
    EXPECT_EQ(**back, *chord) << c.raw;
  }
}

TEST(ComposingKeyChord, RefusedKeysGiveTheirRejection) {
  struct Case {
    std::optional<std::string> key;
    Mods mods;
    ChordRejection rejection;
  };
  // Home and End are refused here when bare, though the table above accepts them with a modifier.
  // The arrow rows stay refused with Shift, Command or Control.
  const Case cases[] = {
      {std::nullopt, kNone, ChordRejection::NoKey},
      {"", kControl, ChordRejection::NoKey},
      {"A", kNone, ChordRejection::TypesRomanization},
      {"A", kShift, ChordRejection::TypesRomanization},  // shift alone does not help
      {"1", kShift, ChordRejection::TypesRomanization},
      {";", kNone, ChordRejection::TypesRomanization},
      {"-", kNone, ChordRejection::TypesRomanization},
      {"a!", kNone, ChordRejection::TypesRomanization},  // the first character decides
      {"\x08", kCommand, ChordRejection::ReservedKey},
      {"\x1B", kControl, ChordRejection::ReservedKey},
      {"\x7F", kNone, ChordRejection::ReservedKey},
      {"\uF700", kNone, ChordRejection::ReservedKey},
      {"\uF701", kShift, ChordRejection::ReservedKey},
      {"\uF702", kCommand, ChordRejection::ReservedKey},
      {"\uF703", kControl, ChordRejection::ReservedKey},
      {"\uF72C", kNone, ChordRejection::ReservedKey},
      {"\uF72D", kCommand, ChordRejection::ReservedKey},
      {"\uF729", kNone, ChordRejection::ReservedKey},
      {"\uF72B", kNone, ChordRejection::ReservedKey},
  };
  for (const Case& c : cases) {
    const auto chord = make(c.key, c.mods);
    ASSERT_FALSE(chord) << c.key.value_or("<none>");
    EXPECT_EQ(chord.error(), c.rejection) << c.key.value_or("<none>");
  }
}

TEST(ComposingKeyChord, TranslateRawReadsBothHexFormsAndRefusesMalformedText) {
  const auto shift_tab = make("\t", kShift);
  const auto ret = make("\r", kNone);
  struct Case {
    std::string raw;
    std::optional<ComposingKeyChord> chord;
  };
  // Reading is looser than writing: modifier letters may repeat or come in another order, and hex
  // may be lower case, padded or led by one plus. The key is then normalised, so "c|41" reads 41
  // as A, lower-cases it to 61 and equals control-a.
  const Case accepted[] = {
      {"s|9", *shift_tab},
      {"s|0009", *shift_tab},  // the zero-padded form other writers use
      {"ss|9", *shift_tab},    // repeats are harmless
      {"|d", *ret},
      {"|000D", *ret},
      {"|+D", *ret},
      {"|19", *make("\t", kNone)},  // read keys are normalised too
      {"odc|61", *make("a", {.control = true, .option = true, .command = true})},
      {"c|41", *make("a", kControl)},
  };
  for (const Case& c : accepted) {
    const auto read = ComposingKeyChord::translate_raw(c.raw);
    ASSERT_TRUE(read && *read) << c.raw;
    EXPECT_EQ(**read, *c.chord) << c.raw;
  }
  // D800 is a surrogate, 110000 lies one past the last Unicode code point, and 100000000 no longer
  // fits in 32 bits. Modifier letters are case-sensitive, so a capital S is refused.
  for (const std::string raw : {"", "s|", "x|61", "|zz", "s9", "|", "|+", "|-", "|-61", "|++61", "|61,", "|,61",
                                "|D800", "|110000", "|100000000", "| 61", "S|61", "|61|62"}) {
    EXPECT_FALSE(ComposingKeyChord::translate_raw(raw)) << raw;
  }
  // A well-formed raw value of a key that may not be bound is refused, not "not a chord".
  const auto refused = ComposingKeyChord::translate_raw("|61");
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error(), ChordRejection::TypesRomanization);
  EXPECT_EQ(ComposingKeyChord::translate_raw("s|F700")->error(), ChordRejection::ReservedKey);
  // Leading zeros within 32 bits are fine.
  EXPECT_TRUE(ComposingKeyChord::translate_raw("|00000000000000000009"));
}

TEST(ComposingKeyChord, EveryAcceptedChordRoundTrips) {
  // The NUL key is built with a count because a plain literal would end at the NUL and give an
  // empty key.
  const std::string keys[] = {"\t", "\r", " ", "[", "]", ":", "!", "a", "Z", "1", ";", "-", "é", "İ", "ß", "\uF704",
                              "\uF728", "\uF729", "\uF72B", "\uF700", "\x08", "\x1B", "\x7F", "\x19", "\x03",
                              "ab", "\U0001F600", std::string(1, '\0')};
  int accepted = 0;
  for (const std::string& key : keys) {
    // Walks the 16 modifier sets as a bit mask, shift 1, control 2, option 4, command 8; bits 5 is
    // shift with option.
    for (int bits = 0; bits < 16; ++bits) {
      const auto chord = make(key, {.shift = (bits & 1) != 0, .control = (bits & 2) != 0, .option = (bits & 4) != 0,
                                    .command = (bits & 8) != 0});
      if (!chord) continue;
      ++accepted;
      const auto back = ComposingKeyChord::translate_raw(chord->raw_value());
      ASSERT_TRUE(back && *back) << chord->raw_value();
      EXPECT_EQ(**back, *chord) << chord->raw_value();
      EXPECT_EQ(ComposingKeyChord::normalized(chord->key()), chord->key()) << "a chord's key is already normal";
    }
  }
  // 28 keys times 16 sets make 448 tries. Refused ones are skipped above, so this floor keeps the
  // test from passing after checking little or nothing.
  EXPECT_GT(accepted, 200);
}

TEST(ComposingKeyChord, OrderIsKeyBytesThenShiftControlOptionCommand) {
  const auto a = *make("[", kNone);
  const auto a_shift = *make("[", kShift);
  const auto a_command = *make("[", kCommand);
  const auto b = *make("]", kNone);
  const auto long_key = *make("[[", kNone);
  EXPECT_LT(a, a_command);
  EXPECT_LT(a_command, a_shift);  // shift is compared before command
  EXPECT_LT(a, long_key);         // a prefix sorts first
  EXPECT_LT(long_key, b);
  // The first UTF-8 byte of F708 is EF; as a signed char it would be negative and sort before the
  // 5D of "]".
  EXPECT_LT(b, *make("\uF708", kNone));  // byte order, not signed char order
  EXPECT_EQ(a, *make("[", kNone));
}

}  // namespace
}  // namespace palvo_desktop_core

/*
 * Checks how one key event becomes one intent, given the settings, whether text is being composed
 * and whether a candidate list is shown. Each row of the main table names a Settings preset, which
 * is written into a SettingsDocument and read back as key bindings, and the computed intent is
 * compared whole, kind and payload. The remaining tests cover the text an event yields for the
 * document, the characters that count as text, the full-width forms and the debug text.
 */
#include "desktop/core/keys/intent.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "desktop/core/keys/full_width.h"
#include "desktop/core/keys/tests/key_event_fixture.h"

namespace palvo_desktop_core::keys::intent {
namespace {

using namespace test_keys;
using Kind = ComposingKeyIntent::Kind;
using Nav = CandidateNavigation;

// The settings the decision reads.
struct Settings {
  // Used just in failure messages; no setting is derived from it.
  std::string name;
  std::string mode = "tl";
  bool telex = false;
  bool window = true;
  bool f_hyphen = false;
  std::string alternate_script = "";  // a raw chord for commitAlternateScript, when not empty

  // Builds a fresh document per call, so presets cannot affect one another. Mode, window and
  // f-hyphen are written every time; the tone scheme and the extra chord are written just when
  // set, which otherwise leaves them to the defaults of the bindings.
  ComposingKeyBindings bindings() const {
    SettingsDocument doc;
    doc.set_raw("inputMode", mode);
    // The explicit std::string keeps the value text: a bare literal is a pointer, and overload
    // resolution prefers turning a pointer into bool over building a string.
    if (telex) doc.set_raw("toneInputScheme", std::string("telex"));
    doc.set_raw("candidateWindowEnabled", window);
    doc.set_raw("fHyphenEnabled", f_hyphen);
    if (!alternate_script.empty()) doc.set_raw("composingShortcut.commitAlternateScript", alternate_script);
    return ComposingKeyBindings::from_document(doc);
  }
};

const Settings kTl{.name = "TL"};
const Settings kPoj{.name = "POJ", .mode = "poj"};
const Settings kTelex{.name = "TL telex", .telex = true};
const Settings kFHyphen{.name = "TL f-hyphen", .f_hyphen = true};
const Settings kNoWindow{.name = "TL no window", .window = false};
// Stores control-a for an action that ships without a chord, so that the table can reach
// CommitAlternateScript.
const Settings kTlAlternate{.name = "TL ctrl-a other script", .alternate_script = "c|61"};
const Settings kTps{.name = "TPS", .mode = "tps"};
const Settings kTpsNoWindow{.name = "TPS no window", .mode = "tps", .window = false};
// Stores the same chord as the TL preset above; the table expects phonetic-symbol input not to act
// on it.
const Settings kTpsAlternate{.name = "TPS ctrl-a other script", .mode = "tps", .alternate_script = "c|61"};

ComposingKeyIntent I(Kind kind) { return ComposingKeyIntent::of(kind); }
ComposingKeyIntent I(Kind kind, std::string text) { return ComposingKeyIntent::with_text(kind, std::move(text)); }
ComposingKeyIntent Navigate(Nav to) { return ComposingKeyIntent::navigate(to); }
ComposingKeyIntent Caret(CaretDirection to) { return ComposingKeyIntent::move_caret(to); }
// The slot counts from zero; flip marks the same slot key pressed with Shift.
ComposingKeyIntent Slot(std::uint8_t slot, bool flip) { return ComposingKeyIntent::select_slot(slot, flip); }

constexpr bool C = true;   // composing
constexpr bool N = false;  // not composing
constexpr bool L = true;   // a list is presented
constexpr bool U = false;  // no list

Event backspace() { return key("\x7F"); }
Event escape() { return key("\x1B"); }
// With Shift the event's text is a colon, also in the field that ignores modifiers, so it is the
// key code that ties the event to the semicolon slot.
Event semicolon_key_shifted() { return key(":").shift().code(kSemicolonKey); }

TEST(ComposingKeyIntent, DecisionTable) {
  struct Case {
    const Settings& settings;
    // Separate from listed, because a list can be open with nothing composed: arrows and slot keys
    // then still act on it, while Tab passes through.
    bool composing;
    // Changes what a key means. In phonetic-symbol input Escape closes an open list first and
    // cancels the composition when none is shown; in TL it cancels at once, list or not.
    bool listed;
    Event event;
    // The full expected value, so payloads count too: Control with a comma in phonetic-symbol
    // input has to carry the plain comma, not its full-width form.
    ComposingKeyIntent intent;
  };
  // Slot numbers are positions in the active key set. TL uses "qwdfzxvy;", so x is slot 5 and the
  // semicolon slot 8. With f-hyphen on, f is text and leaves the set, so z moves from 4 to 3 and
  // the semicolon to 7. Telex and phonetic-symbol input use digits, where 3 is slot 2. Without a
  // list the same keys are input again. Enter without a list depends on the candidate window: when
  // it is enabled the key commits and passes through, when it is disabled it just commits.
  const Case cases[] = {
      // Romanization text.
      {kTl, C, U, key("a"), I(Kind::Input, "a")},
      {kTl, N, U, key("a"), I(Kind::Input, "a")},
      {kTl, C, U, key("A").shift(), I(Kind::Input, "A")},
      {kTl, C, U, key("-"), I(Kind::Input, "-")},
      {kTl, C, U, key("1"), I(Kind::Input, "1")},
      {kTl, N, U, key("1"), I(Kind::PassThrough)},
      {kPoj, C, U, key("o"), I(Kind::Input, "o")},
      {kTelex, C, U, key("1"), I(Kind::CommitThenInsert, "1")},
      {kTelex, C, U, key("w"), I(Kind::TelexKey, "w")},
      {kTelex, C, U, key("W").shift(), I(Kind::TelexKey, "W")},
      {kTelex, C, U, key("f"), I(Kind::Input, "f")},
      {kTelex, N, U, key("w"), I(Kind::PassThrough)},
      {kTl, C, U, key(","), I(Kind::CommitThenInsert, ",")},
      {kTl, N, U, key(","), I(Kind::PassThrough)},
      {kTl, C, U, key("é"), I(Kind::CommitThenInsert, "é")},
      // Deleting and escaping.
      {kTl, C, U, backspace(), I(Kind::DeleteBackward)},
      {kTl, C, U, key("\x08"), I(Kind::DeleteBackward)},
      {kTl, C, U, backspace().shift(), I(Kind::DeleteBackward)},
      {kTl, C, U, backspace().control(), I(Kind::CommitThenPassThrough)},
      {kTl, N, U, backspace(), I(Kind::PassThrough)},
      {kTl, C, U, escape(), I(Kind::Cancel)},
      {kTl, C, L, escape(), I(Kind::Cancel)},
      {kTl, N, U, escape(), I(Kind::PassThrough)},
      {kTps, C, L, escape(), I(Kind::CloseCandidates)},
      {kTps, N, L, escape(), I(Kind::CloseCandidates)},
      {kTps, C, U, escape(), I(Kind::Cancel)},
      // Caret keys, only while composing.
      {kTl, C, U, special(0xF700).option(), Caret(CaretDirection::Start)},
      {kTl, C, U, special(0xF701).option(), Caret(CaretDirection::End)},
      {kTl, C, L, special(0xF702).option(), Caret(CaretDirection::Left)},
      {kTl, C, U, special(0xF703).option(), Caret(CaretDirection::Right)},
      {kTl, C, U, special(0xF72D).option(), I(Kind::CommitThenPassThrough)},
      {kTl, C, U, special(0xF700).option().shift(), I(Kind::CommitThenPassThrough)},
      {kTl, C, U, special(0xF729), Caret(CaretDirection::Start)},
      {kTl, C, U, special(0xF72B), Caret(CaretDirection::End)},
      {kTl, C, U, special(0xF729).shift(), I(Kind::CommitThenPassThrough)},
      {kTl, N, U, special(0xF729), I(Kind::PassThrough)},
      {kTl, N, U, special(0xF702).option(), I(Kind::PassThrough)},
      // List navigation and the bound actions on a list.
      {kTl, N, L, special(0xF701), Navigate(Nav::Down)},
      {kTl, C, L, special(0xF72C), Navigate(Nav::PageUp)},
      {kTl, C, L, special(0xF702), Navigate(Nav::Left)},
      {kTl, C, U, special(0xF701), I(Kind::CommitThenPassThrough)},
      {kTl, C, L, key("\t"), Navigate(Nav::NextCandidate)},
      {kTl, C, L, key("\x19").shift(), Navigate(Nav::PreviousCandidate)},
      {kTl, C, L, key("]"), Navigate(Nav::PageDown)},
      {kTl, C, L, key("["), Navigate(Nav::PageUp)},
      {kTl, C, L, key("\r"), I(Kind::CommitHighlightedCandidate)},
      {kTl, C, L, key(" "), I(Kind::CommitHighlightedCandidate)},
      {kTl, C, L, key("\r").shift(), I(Kind::Commit)},
      {kTlAlternate, C, L, key("a").control(), I(Kind::CommitAlternateScript)},
      {kTl, N, L, key("\t"), I(Kind::PassThrough)},
      // Slot keys: bare keys, bare keys without f, digits.
      {kTl, C, L, key("q"), Slot(0, false)},
      {kTl, N, L, key("x"), Slot(5, false)},
      {kTl, C, L, key("Q").shift(), Slot(0, true)},
      {kTl, C, L, key(";"), Slot(8, false)},
      {kTl, C, L, semicolon_key_shifted(), Slot(8, true)},
      {kTl, C, L, key("f"), Slot(3, false)},
      {kTl, C, L, key("a"), I(Kind::Input, "a")},
      {kTl, C, L, key("$").shift(), I(Kind::CommitThenInsert, "$")},
      {kFHyphen, C, L, key("f"), I(Kind::Input, "f")},
      {kFHyphen, C, L, key("z"), Slot(3, false)},
      {kFHyphen, C, L, semicolon_key_shifted(), Slot(7, true)},
      {kPoj, C, L, key("y"), Slot(7, false)},
      {kTelex, C, L, main_digit('3'), Slot(2, false)},
      {kTelex, C, L, key("#").shift().code(0x33), Slot(2, true)},
      {kTelex, C, L, key("q"), I(Kind::TelexKey, "q")},
      {kTelex, C, L, key("0").code(0x30), I(Kind::CommitThenInsert, "0")},
      // Bound actions without a list, with the candidate window on and off.
      {kTl, C, U, key("\r"), I(Kind::CommitThenPassThrough)},
      {kNoWindow, C, U, key("\r"), I(Kind::Commit)},
      {kTl, C, U, key("\r").shift(), I(Kind::Commit)},
      {kNoWindow, C, U, key("\r").shift(), I(Kind::Commit)},
      {kTl, C, U, key(" "), I(Kind::CommitThenInsert, " ")},
      {kNoWindow, C, U, key("\t"), I(Kind::Commit)},
      {kTl, N, U, key("\r"), I(Kind::PassThrough)},
      // Modified and special keys.
      {kTl, C, U, key("c").command(), I(Kind::CommitThenPassThrough)},
      {kTl, N, U, key("c").command(), I(Kind::PassThrough)},
      {kTl, C, U, key("\x03"), I(Kind::CommitThenPassThrough)},  // keypad Enter is a control character
      {kTl, C, U, special(0xF708), I(Kind::CommitThenPassThrough)},
      {kTl, N, U, special(0xF708), I(Kind::PassThrough)},
      {kTl, C, U, Event{}, I(Kind::CommitThenPassThrough)},
      // Phonetic-symbol input.
      {kTps, C, U, main_digit('1'), I(Kind::TpsKey, "ㄅ")},
      {kTps, N, U, main_digit('1'), I(Kind::TpsKey, "ㄅ")},
      {kTps, C, L, main_digit('1'), Slot(0, false)},
      {kTps, C, L, keypad_digit('2', "2"), Slot(1, false)},
      {kTps, C, L, key("a"), I(Kind::TpsKey, "ㄇ")},
      {kTps, C, L, key(" "), I(Kind::CommitHighlightedCandidate)},
      {kTps, C, U, key(" "), I(Kind::TpsKey, " ")},
      {kTps, N, U, key(" "), I(Kind::PassThrough)},
      {kTps, C, U, key("\t"), I(Kind::OpenCandidates)},
      {kTps, C, U, special(0xF701), I(Kind::OpenCandidates)},
      {kTps, C, U, special(0xF72D), I(Kind::OpenCandidates)},
      {kTps, C, U, special(0xF702), Caret(CaretDirection::Left)},
      {kTps, C, U, special(0xF703), Caret(CaretDirection::Right)},
      {kTps, C, U, key("]"), I(Kind::OpenCandidates)},
      {kTps, C, U, key("\r"), I(Kind::Commit)},
      {kTps, C, U, key("\r").shift(), I(Kind::CommitAsTyped)},
      {kTps, C, L, key("\r").shift(), I(Kind::CommitAsTyped)},
      {kTps, C, L, key("\t"), Navigate(Nav::NextCandidate)},
      {kTps, C, L, key("\r"), I(Kind::CommitHighlightedCandidate)},
      {kTpsNoWindow, C, U, key("\t"), I(Kind::CommitThenPassThrough)},
      {kTpsNoWindow, C, U, special(0xF701), I(Kind::CommitThenPassThrough)},
      {kTps, C, U, key("@").shift(), I(Kind::CommitThenInsert, "@")},
      {kTps, N, U, key("@").shift(), I(Kind::PassThrough)},
      {kTps, C, U, keypad_digit('1', "1"), I(Kind::CommitThenInsert, "1")},
      {kTpsAlternate, C, L, key("a").control(), I(Kind::CommitThenPassThrough)},  // not an action here
      {kTpsAlternate, C, U, key("a").control(), I(Kind::CommitThenPassThrough)},
      // Full-width punctuation chords in phonetic-symbol input.
      {kTps, C, U, key(",").control(), I(Kind::CommitThenInsert, ",")},
      {kTps, C, L, key(".").control(), I(Kind::CommitThenInsert, ".")},
      {kTps, N, U, key(",").control(), I(Kind::PassThrough)},
      {kTps, C, U, key("~").control(), I(Kind::CommitThenPassThrough)},
      {kTps, C, U, key("/").control(), I(Kind::CommitThenPassThrough)},  // no full-width form
      {kTl, C, U, key(",").control(), I(Kind::CommitThenPassThrough)},
  };
  // Filled from the expected intents, not the computed ones, so it measures what the table covers.
  std::set<Kind> kinds;
  for (const Case& c : cases) {
    const auto intent = ComposingKeyIntent::intent(c.event, c.settings.bindings(), c.composing, c.listed);
    EXPECT_EQ(intent, c.intent) << c.settings.name << (c.composing ? " composing" : " idle")
                                << (c.listed ? " listed " : " unlisted ") << "key \""
                                << c.event.e.characters.value_or("<none>") << "\"";
    kinds.insert(c.intent.kind);
  }
  // Dropping the last row of a kind, or adding a row of a new kind, breaks this count and the
  // number has to change with it. A new kind that has no row goes unnoticed here.
  EXPECT_EQ(kinds.size(), 17u) << "every kind of intent is decided somewhere in the table";
}

TEST(ComposingKeyIntent, DocumentText) {
  struct Case {
    std::string mode;
    Event event;
    std::optional<std::string> text;
  };
  // One control character spoils the whole text, so "ab" followed by 7F yields none. Control bars
  // text in TL, but in phonetic-symbol input Control with a comma still gives the comma, and
  // adding Option takes that away again.
  const Case cases[] = {
      {"tl", key("a"), "a"},
      {"tl", key("A").shift(), "A"},
      {"tl", key("a").control(), std::nullopt},
      {"tl", key(",").control(), std::nullopt},
      {"tps", key(",").control(), ","},
      {"tps", key(",").control().option(), std::nullopt},
      {"tps", key("~").control(), std::nullopt},
      {"tl", special(0xF708), std::nullopt},
      {"tl", key("\x03"), std::nullopt},
      {"tl", key(""), std::nullopt},
      {"tl", key("ab\x7F"), std::nullopt},
      {"tl", key("台"), "台"},
  };
  for (const Case& c : cases) {
    SettingsDocument doc;
    doc.set_raw("inputMode", c.mode);
    EXPECT_EQ(ComposingKeyIntent::document_text(c.event, doc.choice<InputMode>()), c.text)
        << c.mode << " " << c.event.e.characters.value_or("");
  }
}

TEST(ComposingKeyIntent, TextScalarsAndFullWidthForms) {
  // Samples the edges of what is not text: control characters up to 1F, then 7F to 9F, then the
  // function-key range F700 to F8FF. The cast makes a failure print the code as a number.
  for (const char32_t c : {0x00, 0x1F, 0x7F, 0x9F, 0xF700, 0xF8FF}) {
    EXPECT_FALSE(ComposingKeyIntent::is_text_scalar(c)) << static_cast<std::uint32_t>(c);
  }
  // The neighbours just outside those ranges, such as F6FF and F900 around the function keys, plus
  // one code point beyond 16 bits.
  for (const char32_t c : {0x20, 0x7E, 0xA0, 0xF6FF, 0xF900, 0x1F600}) {
    EXPECT_TRUE(ComposingKeyIntent::is_text_scalar(c)) << static_cast<std::uint32_t>(c);
  }
  using policies::full_width::full_width_mapped;
  // 26 single-byte characters, the doubled backslash being one of them; character i belongs to
  // entry i of the list below.
  const std::string ascii = ",.?!;:()[]{}<>'\\~@#$%^&*_+";
  // Strings, since a form takes several bytes and those of ^ and _ are two characters long. The
  // apostrophe and the backslash share a form, so the mapping cannot be reversed.
  const std::vector<std::string> full = {"，", "。", "？", "！", "；", "：", "（", "）", "「", "」", "『", "』", "《",
                                         "》", "、", "、", "～", "＠", "＃", "＄", "％", "……", "＆", "＊", "——", "＋"};
  // Both are indexed with i below; a shorter list would be read past its end.
  ASSERT_EQ(ascii.size(), full.size());
  for (std::size_t i = 0; i < ascii.size(); ++i) EXPECT_EQ(full_width_mapped(ascii.substr(i, 1)), full[i]) << ascii[i];
  // The lookup wants exactly one character that has a form: two commas find nothing, and a
  // full-width comma is not mapped again.
  for (const std::string none : {"\"", "-", "/", "=", "`", "|", "", ",,", "a", "，"}) {
    EXPECT_EQ(full_width_mapped(none), std::nullopt) << none;
  }
}

TEST(ComposingKeyIntent, DebugText) {
  EXPECT_EQ(I(Kind::Input, "a").debug_text(), "Input(\"a\")");
  EXPECT_EQ(Navigate(Nav::NextCandidate).debug_text(), "Navigate(NextCandidate)");
  EXPECT_EQ(Caret(CaretDirection::Start).debug_text(), "MoveCaret(Start)");
  // The slot prints as stored, counted from zero, so 2 is the third slot key.
  EXPECT_EQ(Slot(2, true).debug_text(), "SelectCandidateSlot { slot: 2, flip: true }");
  EXPECT_EQ(I(Kind::CommitThenPassThrough).debug_text(), "CommitThenPassThrough");
}

}  // namespace
}  // namespace palvo_desktop_core::keys::intent

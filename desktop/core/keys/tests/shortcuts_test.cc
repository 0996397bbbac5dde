/*
 * Checks the shortcut table and labels built from a settings document, and what keys do while the
 * symbol picker is open. The table tests turn name and text pairs into a document, build a
 * ComposingShortcutTable from it and flatten its fields to text lines. Several checks pick a line
 * or an action by position, so the order of actions and fields is part of what is tested. The
 * picker test gives key events and bindings to SymbolPickerIntent and compares the whole result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/core/keys/shortcut_labels.h"
#include "desktop/core/keys/shortcut_table.h"
#include "desktop/core/keys/symbol_picker.h"
#include "desktop/core/keys/tests/key_event_fixture.h"

namespace palvo_desktop_core::keys {
namespace {

using namespace test_keys;
using shortcut_table::ComposingShortcutTable;
using Kind = SymbolPickerIntent::Kind;

// Takes text values only; a boolean setting has to be added to the returned document, as the
// slot-key test does for fHyphenEnabled.
SettingsDocument document(const std::vector<std::pair<std::string, std::string>>& texts) {
  SettingsDocument doc;
  for (const auto& [name, text] : texts) doc.set_raw(name, text);
  return doc;
}

// A chord as "raw display", or "-" when absent.
std::string shown(const std::optional<ComposingKeyChord>& chord) {
  // Shift-Tab gives "s|9 ⇧⇥". A raw value contains a bar, so the lone dash cannot be mistaken for
  // a chord.
  return chord ? chord->raw_value() + " " + chord->display() : "-";
}

// One line per field: settings key, chord, shipped chord, stored chord.
std::vector<std::string> fields(const ComposingShortcutTable& table) {
  // Four actions with one field and three with two make ten lines: 0 to 3 are the candidate and
  // page actions, 4 and 5 confirmHighlighted, 6 and 7 commitLiteral, 8 and 9
  // commitAlternateScript. The indexes in later tests count on this.
  std::vector<std::string> lines;
  for (const auto& row : table.actions) {
    for (const auto& f : row.fields) {
      lines.push_back(f.settings_key + " | " + shown(f.chord) + " | " + shown(f.shipped_chord) + " | " +
                      shown(f.stored_chord));
    }
  }
  return lines;
}

TEST(ShortcutLabels, EachSlotKeySet) {
  using enum CandidateSlotKeySet;
  struct Case {
    CandidateSlotKeySet set;
    // The run is the plain slot keys in slot order, the label is the text to display. They differ
    // for tpsDigits, whose label also names the keypad digits.
    std::string run, label;
  };
  const Case cases[] = {
      {bareKeys, "qwdfzxvy;", "qwdfzxvy;"},
      {bareKeysWithoutF, "qwdzxvy;", "qwdzxvy;"},
      {digits, "123456789", "123456789"},
      {tpsDigits, "123456789", "1–9, Num 1–9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcut_labels::slot_keys_run(c.set), c.run);
    EXPECT_EQ(shortcut_labels::slot_keys_label(c.set), c.label);
  }
  EXPECT_EQ(shortcut_labels::caret_chords_label(), "⌥←  ⌥→  ⌥↑  ⌥↓  ↖  ↘");
}

TEST(ComposingShortcutTable, EmptyDocument) {
  const ComposingShortcutTable table = shortcut_table::composing_shortcut_table(document({}));
  // Stops on a wrong count, since the loop below indexes seven actions.
  ASSERT_EQ(table.actions.size(), 7u);
  const std::vector<std::string> names = {"nextCandidate",      "previousCandidate", "pageForward",
                                          "pageBackward",       "confirmHighlighted", "commitLiteral",
                                          "commitAlternateScript"};
  const std::vector<std::string> labels = {
      "i18n_desktop_actionNextCandidate",      "i18n_desktop_actionPreviousCandidate",
      "i18n_common_pageNext",                  "i18n_common_pagePrevious",
      "i18n_desktop_actionConfirmHighlighted", "i18n_desktop_actionCommitLiteral",
      "i18n_desktop_actionCommitAlternateScript"};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(table.actions[i].name, names[i]);
    EXPECT_EQ(table.actions[i].label_key, labels[i]);
    EXPECT_EQ(table.actions[i].group, i < 4 ? 0u : 1u);
    EXPECT_EQ(table.actions[i].fields.size(), i < 4 ? 1u : 2u);
    // Index 6 is commitAlternateScript, which lists Shift with the slot keys, upper-cased, besides
    // its two bindable fields.
    EXPECT_EQ(table.actions[i].fixed_keys, i == 6 ? "⇧QWDFZXVY;" : "") << names[i];
  }
  // With nothing stored, the current chord equals the shipped one on each line and the last column
  // is a dash. Three fields ship without a chord.
  EXPECT_EQ(fields(table), (std::vector<std::string>{
                               "composingShortcut.nextCandidate | |9 ⇥ | |9 ⇥ | -",
                               "composingShortcut.previousCandidate | s|9 ⇧⇥ | s|9 ⇧⇥ | -",
                               "composingShortcut.pageForward | |5D ] | |5D ] | -",
                               "composingShortcut.pageBackward | |5B [ | |5B [ | -",
                               "composingShortcut.confirmHighlighted | |D ↩ | |D ↩ | -",
                               "composingShortcut.confirmHighlighted.second | |20 Space | |20 Space | -",
                               "composingShortcut.commitLiteral | s|D ⇧↩ | s|D ⇧↩ | -",
                               "composingShortcut.commitLiteral.second | - | - | -",
                               "composingShortcut.commitAlternateScript | - | - | -",
                               "composingShortcut.commitAlternateScript.second | - | - | -",
                           }));
  EXPECT_EQ(table.slot_keys, "qwdfzxvy;");
  EXPECT_EQ(table.navigation_keys, "←  →  ↑  ↓  ⇞  ⇟");
  EXPECT_EQ(table.caret_chords, "⌥←  ⌥→  ⌥↑  ⌥↓  ↖  ↘");
}

TEST(ComposingShortcutTable, SlotKeysFollowTheSettings) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> texts;
    bool f_hyphen;
    std::string slot_keys, fixed_keys;
  };
  // Phonetic-symbol input comes first: in the last row it keeps its digits despite telex and
  // f-hyphen, and it has no fixed Shift keys. Telex alone turns the slots to digits; f-hyphen
  // alone takes f out.
  const Case cases[] = {
      {{{"inputMode", "tps"}}, false, "1–9, Num 1–9", ""},
      {{{"toneInputScheme", "telex"}}, false, "123456789", "⇧123456789"},
      {{}, true, "qwdzxvy;", "⇧QWDZXVY;"},
      {{{"inputMode", "tps"}, {"toneInputScheme", "telex"}}, true, "1–9, Num 1–9", ""},
  };
  for (const Case& c : cases) {
    SettingsDocument doc = document(c.texts);
    doc.set_raw("fHyphenEnabled", c.f_hyphen);
    const ComposingShortcutTable table = shortcut_table::composing_shortcut_table(doc);
    EXPECT_EQ(table.slot_keys, c.slot_keys);
    EXPECT_EQ(table.actions[6].fixed_keys, c.fixed_keys) << c.slot_keys;
  }
}

TEST(ComposingShortcutTable, StoredChords) {
  const ComposingShortcutTable emptied =
      shortcut_table::composing_shortcut_table(document({{"composingShortcut.confirmHighlighted.second", ""}}));
  // Index 5 is the second confirmHighlighted field. It is unbound now yet still reports Space as
  // its shipped chord, so the two columns are independent.
  EXPECT_EQ(fields(emptied)[5], "composingShortcut.confirmHighlighted.second | - | |20 Space | -");

  // "|005D" is a padded form of "]", the chord pageForward ships with. The stored binding wins, so
  // pageForward is left without a chord and names "]" just as its shipped one. In "x|1" the x is
  // no modifier letter, so that entry counts as not stored.
  const ComposingShortcutTable taken = shortcut_table::composing_shortcut_table(
      document({{"composingShortcut.nextCandidate", "|005D"}, {"composingShortcut.commitLiteral.second", "x|1"}}));
  const auto lines = fields(taken);
  // Prints "|5D" rather than the padded text from the document, because the line is written from
  // the parsed chord.
  EXPECT_EQ(lines[0], "composingShortcut.nextCandidate | |5D ] | |9 ⇥ | |5D ]");
  EXPECT_EQ(lines[2], "composingShortcut.pageForward | - | |5D ] | -");
  EXPECT_EQ(lines[7], "composingShortcut.commitLiteral.second | - | - | -");

  // The fallback chord shows as bound though nothing is stored for it.
  const ComposingShortcutTable fallback = shortcut_table::composing_shortcut_table(
      document({{"composingShortcut.commitLiteral", ""}, {"composingShortcut.commitAlternateScript", "c|61"}}));
  EXPECT_EQ(fields(fallback)[6], "composingShortcut.commitLiteral | s|D ⇧↩ | s|D ⇧↩ | -");
  EXPECT_EQ(fields(fallback)[8], "composingShortcut.commitAlternateScript | c|61 ⌃A | - | c|61 ⌃A");
}

TEST(SymbolPickerIntent, KeysWhileThePickerIsOpen) {
  // Named locals, because the rows below hold their bindings by reference.
  const auto bare = ComposingKeyBindings::from_document(document({}));
  const auto tps = ComposingKeyBindings::from_document(document({{"inputMode", "tps"}}));
  const auto rebound =
      ComposingKeyBindings::from_document(document({{"composingShortcut.commitAlternateScript", "c|61"}}));
  struct Case {
    const ComposingKeyBindings& bindings;
    Event event;
    SymbolPickerIntent intent;
  };
  // The key x sits at position 5 of "qwdfzxvy;" and picks slot 5; in phonetic-symbol input the
  // slots are digits, so 3 picks slot 2 and x closes the picker and passes through. Shift is
  // tolerated on Escape but not on an arrow. Enter, Space and the rebound control-a confirm, while
  // Shift-Enter, the shipped commitLiteral chord, closes the picker and passes through.
  const Case cases[] = {
      {bare, key("\x1B"), SymbolPickerIntent::of(Kind::Close)},
      {bare, key("\x1B").shift(), SymbolPickerIntent::of(Kind::Close)},
      {bare, key("\x1B").control(), SymbolPickerIntent::of(Kind::CloseAndPassThrough)},
      {bare, special(0xF701), SymbolPickerIntent::navigate(CandidateNavigation::Down)},
      {bare, special(0xF72C), SymbolPickerIntent::navigate(CandidateNavigation::PageUp)},
      {bare, special(0xF701).shift(), SymbolPickerIntent::of(Kind::CloseAndPassThrough)},
      {bare, key("\t"), SymbolPickerIntent::navigate(CandidateNavigation::NextCandidate)},
      {bare, key("\x19").shift(), SymbolPickerIntent::navigate(CandidateNavigation::PreviousCandidate)},
      {bare, key("]"), SymbolPickerIntent::navigate(CandidateNavigation::PageDown)},
      {bare, key("["), SymbolPickerIntent::navigate(CandidateNavigation::PageUp)},
      {bare, key("\r"), SymbolPickerIntent::of(Kind::Confirm)},
      {bare, key(" "), SymbolPickerIntent::of(Kind::Confirm)},
      {bare, key("\r").shift(), SymbolPickerIntent::of(Kind::CloseAndPassThrough)},
      {rebound, key("a").control(), SymbolPickerIntent::of(Kind::Confirm)},
      {bare, key("x"), SymbolPickerIntent::pick_slot(5)},
      {bare, key("a"), SymbolPickerIntent::of(Kind::CloseAndPassThrough)},
      {tps, main_digit('3'), SymbolPickerIntent::pick_slot(2)},
      {tps, key("x"), SymbolPickerIntent::of(Kind::CloseAndPassThrough)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SymbolPickerIntent::intent(c.event, c.bindings), c.intent) << c.event.e.characters.value_or("");
  }
}

}  // namespace
}  // namespace palvo_desktop_core::keys

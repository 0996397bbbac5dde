/*
 * Exercises SettingsStore over an in-memory preference store: typed reads, enumerations, derived
 * values, observers, resets and the cleanup of retired keys. Tests mostly write raw values
 * straight into the preferences and read them back through the store, which shows how it treats
 * absent, wrongly typed or misspelled data. Change notifications wait in a manual loop, so a test
 * must run the loop before it looks at what an observer did. Table-driven tests share one fixture
 * across their rows and therefore overwrite or remove keys between rows.
 */
#include "shell/settings/settings_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell::settings {
namespace {

using platform::PreferenceBytes;
using platform::PreferenceList;
using platform::PreferenceValue;
using platform::WallTime;
using platform::testing::ManualClock;
using platform::testing::ManualLoop;
using platform::testing::MemoryPreferenceStore;

// Each member is built on the one before it, so the declaration order matters: clock, loop,
// preferences, store. Destruction runs the other way, and the store goes before the preferences it
// refers to. Every test gets a fresh, empty set.
struct StoreFixture : ::testing::Test {
  ManualClock clock;
  ManualLoop loop{clock};
  MemoryPreferenceStore preferences{loop};
  SettingsStore store{preferences};

  // Drops the values and keeps the names in a set, so two states compare equal whatever order the
  // keys were written in.
  std::set<std::string> stored_keys() const {
    std::set<std::string> names;
    for (const auto& [name, value] : preferences.contents()) names.insert(name);
    return names;
  }
};

// Covers each stored kind in turn: a wrong kind must give the key's default, or nothing for an
// optional key, and is never converted. Where a good value follows, it shows that the same key
// does read stored data.
TEST_F(StoreFixture, AValueOfTheWrongKindReadsAsTheDefault) {
  const WallTime when{std::chrono::milliseconds(1'700'000'000'000)};
  struct Case {
    std::string_view what;
    PreferenceValue stored;
    std::function<bool(const SettingsStore&)> reads_default;
  };
  // The default here is true while the stored values below all suggest false. A lenient conversion
  // of "false" or 0 would return false and fail the check.
  const auto bool_default = [](const SettingsStore& s) { return s.boolean(keys::isTranslateSwapped) == true; };
  const Case cases[] = {
      {"boolean as the text \"false\"", PreferenceValue("false"), bool_default},
      {"boolean as the integer 0", PreferenceValue(0), bool_default},
      {"boolean as a list", PreferenceValue(PreferenceList{"false"}), bool_default},
  };
  for (const Case& c : cases) {
    preferences.set(keys::isTranslateSwapped.name, c.stored);
    EXPECT_TRUE(c.reads_default(store)) << c.what;
  }

  preferences.set("inputMode", true);
  EXPECT_EQ(store.text(keys::inputMode), "tl");
  EXPECT_EQ(store.inputMode(), InputMode::tl);
  preferences.set("inputMode", 3);
  EXPECT_EQ(store.text(keys::inputMode), "tl");

  // This key has no default text, so a number reads as no value at all, unlike inputMode above,
  // which falls back to "tl".
  preferences.set("lastRomanizationMode", 1.5);
  EXPECT_FALSE(store.text(keys::lastRomanizationMode).has_value());
  preferences.set("lastRomanizationMode", "poj");
  EXPECT_EQ(store.text(keys::lastRomanizationMode), "poj");

  // A date written as text is not parsed; it reads as kDistantPast, the same as a key with no
  // date.
  preferences.set("updateNextCheckDate", "2026-01-01");
  EXPECT_EQ(store.date(keys::updateNextCheckDate), kDistantPast);
  preferences.set("updateNextCheckDate", when);
  EXPECT_EQ(store.date(keys::updateNextCheckDate), when);

  // A single text is not wrapped into a list of one; the result is an empty list.
  preferences.set("recentSymbols", "，");
  EXPECT_TRUE(store.textList(keys::recentSymbols).empty());
  preferences.set("recentSymbols", PreferenceList{"，", "。"});
  EXPECT_EQ(store.textList(keys::recentSymbols), (PreferenceList{"，", "。"}));

  // Text is not taken as its bytes, even though it could be viewed that way.
  preferences.set("updatePendingManifest", "{}");
  EXPECT_FALSE(store.bytes(keys::updatePendingManifest).has_value());
  preferences.set("updatePendingManifest", PreferenceBytes{1, 2});
  EXPECT_EQ(store.bytes(keys::updatePendingManifest), (PreferenceBytes{1, 2}));

  // A stored boolean is read as stored.
  preferences.set(keys::isTranslateSwapped.name, false);
  EXPECT_FALSE(store.boolean(keys::isTranslateSwapped));
}

// The stored text must equal a raw value exactly, case included; anything else reads as the
// default of that setting.
TEST_F(StoreFixture, EnumerationsReadByExactRawValue) {
  struct Case {
    std::string_view key;
    std::string_view stored;
    std::function<bool(const SettingsStore&)> check;
  };
  // The raw value of noSeparator is "none", so storing the enumerator's own name "noSeparator"
  // matches nothing and reads as hyphen. "Space" and "Telex" fail on case alone.
  const Case cases[] = {
      {"syllableSeparator", "none", [](auto& s) { return s.syllableSeparator() == SyllableSeparator::noSeparator; }},
      {"syllableSeparator", "noSeparator", [](auto& s) { return s.syllableSeparator() == SyllableSeparator::hyphen; }},
      {"syllableSeparator", "Space", [](auto& s) { return s.syllableSeparator() == SyllableSeparator::hyphen; }},
      {"inputMode", "TPS", [](auto& s) { return s.inputMode() == InputMode::tl; }},
      {"inputMode", "poj", [](auto& s) { return s.inputMode() == InputMode::poj; }},
      {"toneInputScheme", "telex", [](auto& s) { return s.toneInputScheme() == ToneInputScheme::telex; }},
      {"toneInputScheme", "Telex", [](auto& s) { return s.toneInputScheme() == ToneInputScheme::standard; }},
      {"keyboardLayout", "colemak", [](auto& s) { return s.keyboardLayout() == KeyboardLayout::colemak; }},
      {"keyboardLayout", "azerty", [](auto& s) { return s.keyboardLayout() == KeyboardLayout::qwerty; }},
      {"candidateDisplayMode", "romanOnly",
       [](auto& s) { return s.candidateDisplayMode() == CandidateDisplayMode::romanOnly; }},
      {"candidateDisplayMode", "", [](auto& s) { return s.candidateDisplayMode() == CandidateDisplayMode::sideBySide; }},
  };
  for (const Case& c : cases) {
    preferences.set(c.key, c.stored);
    EXPECT_TRUE(c.check(store)) << c.key << " = " << c.stored;
    // Several rows use the same key, so it is removed to let each row start from an absent value.
    preferences.remove(c.key);
  }
  // The same table serves the writing direction, so what is written for noSeparator is what the
  // first row reads.
  EXPECT_EQ(kSyllableSeparators.rawValue(SyllableSeparator::noSeparator), "none");
}

// Phonetic symbols come first, then telex, then the F hyphen switch, and bare keys are what
// remains. The row "tps", "telex", true meets all three conditions and gives tpsDigits; with "tl"
// in place of "tps", telex decides and gives digits.
TEST_F(StoreFixture, SlotKeysFollowTheirPrecedence) {
  struct Case {
    // An empty optional means that the key is absent, which differs from a stored value that
    // cannot be read.
    std::optional<PreferenceValue> input_mode, tone_scheme, f_hyphen;
    CandidateSlotKeySet slot_keys;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, CandidateSlotKeySet::bareKeys},
      {"tps", "telex", true, CandidateSlotKeySet::tpsDigits},
      {"tps", std::nullopt, std::nullopt, CandidateSlotKeySet::tpsDigits},
      {"tl", "telex", true, CandidateSlotKeySet::digits},
      {"poj", "standard", true, CandidateSlotKeySet::bareKeysWithoutF},
      {"poj", std::nullopt, "true", CandidateSlotKeySet::bareKeys},  // a text is no boolean
      {"TPS", "TELEX", false, CandidateSlotKeySet::bareKeys},
  };
  for (const Case& c : cases) {
    // All three keys are cleared first because an empty optional writes nothing. Without this,
    // "tps" from one row would still decide a later row that leaves the mode out.
    preferences.remove("inputMode");
    preferences.remove("toneInputScheme");
    preferences.remove("fHyphenEnabled");
    if (c.input_mode) preferences.set("inputMode", *c.input_mode);
    if (c.tone_scheme) preferences.set("toneInputScheme", *c.tone_scheme);
    if (c.f_hyphen) preferences.set("fHyphenEnabled", *c.f_hyphen);
    EXPECT_EQ(store.candidateSlotKeySet(), c.slot_keys);
  }
}

TEST_F(StoreFixture, KeyboardLayoutIsQwertyInPhoneticSymbolsAndOverriddenOnlyOnChange) {
  std::vector<std::string> overrides;
  // Remembers the layout it last handed out, so next gives a value only when the effective layout
  // differs from it. The first call has nothing to compare with and gives qwerty here.
  KeyboardLayoutOverride keyboard;
  const auto apply = [&] {
    if (const auto layout = keyboard.next(store.effectiveKeyboardLayout())) {
      overrides.emplace_back(systemKeyboardLayout(*layout));
    }
  };

  // The dvorak choice stays stored while "tps" hides it, so going back to "tl" brings it back
  // without another write.
  preferences.set("keyboardLayout", "dvorak");
  preferences.set("inputMode", "tps");
  EXPECT_EQ(store.effectiveKeyboardLayout(), KeyboardLayout::qwerty);
  apply();
  preferences.set("inputMode", "tl");
  EXPECT_EQ(store.effectiveKeyboardLayout(), KeyboardLayout::dvorak);
  apply();
  apply();  // unchanged: no second override
  EXPECT_EQ(overrides, (std::vector<std::string>{"us", "us(dvorak)"}));

  // The capital D matches no raw value, so the default qwerty applies, although the mode is "tl"
  // and hides nothing.
  preferences.set("keyboardLayout", "Dvorak");
  EXPECT_EQ(store.effectiveKeyboardLayout(), KeyboardLayout::qwerty);
  preferences.set("keyboardLayout", "colemak");
  preferences.set("inputMode", "TPS");  // not the phonetic-symbol mode: the stored layout holds
  EXPECT_EQ(store.effectiveKeyboardLayout(), KeyboardLayout::colemak);
}

// Several texts may stand for one choice: a read accepts any of them, while a write uses the first
// one listed for that choice.
TEST_F(StoreFixture, SpelledChoicesMatchTextsInListOrder) {
  enum class Kind { frequency, phrases };
  const Spelling<Kind> spellings[] = {
      {Kind::frequency, "WordFrequency"}, {Kind::phrases, "LearnedPhrase"}, {Kind::phrases, "phrases"}};
  // The key is absent, so the fallback passed by the caller is returned.
  EXPECT_EQ(store.spelledChoice<Kind>("learningRecordsKind", spellings, Kind::frequency), Kind::frequency);
  preferences.set("learningRecordsKind", "phrases");
  EXPECT_EQ(store.spelledChoice<Kind>("learningRecordsKind", spellings, Kind::frequency), Kind::phrases);
  // Differs from "LearnedPhrase" only in its first letter, which is enough to give the fallback.
  preferences.set("learningRecordsKind", "learnedPhrase");
  EXPECT_EQ(store.spelledChoice<Kind>("learningRecordsKind", spellings, Kind::frequency), Kind::frequency);

  store.setSpelledChoice<Kind>(Kind::phrases, "learningRecordsKind", spellings);
  EXPECT_EQ(*preferences.object("learningRecordsKind")->text(), "LearnedPhrase");  // the first spelling
  // This list has no text for phrases, so the write removes the key instead of leaving the old
  // "LearnedPhrase" behind. The next read would then give the fallback.
  const Spelling<Kind> frequency_only[] = {{Kind::frequency, "WordFrequency"}};
  store.setSpelledChoice<Kind>(Kind::phrases, "learningRecordsKind", frequency_only);
  EXPECT_FALSE(preferences.object("learningRecordsKind").has_value());
}

// The observation handles must be kept: an observer counts changes only while its handle is held.
// Counters are read after the loop has run.
TEST_F(StoreFixture, ObserversRunAfterTheSetAndStopWhenReleased) {
  int first = 0;
  int second = 0;
  std::optional<std::string> seen_by_first;
  // Reads the store from inside the callback, to show that the new value is already in place when
  // the observer runs.
  auto first_observation = store.observeChanges("inputMode", [&] {
    ++first;
    seen_by_first = store.text(keys::inputMode);
  });
  auto second_observation = store.observeChanges(keys::inputMode, [&] { ++second; });
  store.setText("inputMode", "poj");
  EXPECT_EQ(first, 0);  // never inside the set
  loop.run_until_idle();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(seen_by_first, "poj");

  // Releasing one handle must leave the other observer of the same key working. Of the two writes
  // that follow, only the one to inputMode concerns it, so second goes from 1 to 2 and not to 3.
  first_observation.reset();
  store.setText("inputMode", "tps");
  store.setText("keyboardLayout", "dvorak");
  loop.run_until_idle();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

// An observer of inputMode must find the matching last romanization already stored. The test also
// follows the stored texts to the switcher and its answer back into the preferences.
TEST_F(StoreFixture, InputModeSwitchStoresTheLastRomanizationFirst) {
  std::vector<std::optional<std::string>> asked;
  std::optional<std::string> last_seen_by_observer;
  auto observation = store.observeChanges("inputMode", [&] { last_seen_by_observer = store.text(keys::lastRomanizationMode); });
  // Takes the place of the core: it records the texts it is given and answers tps with poj as the
  // last romanization.
  const InputModeSwitcher to_tps = [&](InputModeSwitch change, std::optional<std::string> mode,
                                       std::optional<std::string> last) -> std::optional<InputModeSwitchAnswer> {
    EXPECT_EQ(change.kind, InputModeSwitch::Kind::toggleTps);
    asked = {mode, last};
    return InputModeSwitchAnswer{InputMode::tps, InputMode::poj};
  };
  preferences.set("inputMode", "poj");
  // Delivers the notification of the plain set above first. The observer then saw no last
  // romanization, so the "poj" it reports later comes from the switch.
  loop.run_until_idle();
  EXPECT_EQ(store.switchInputMode(InputModeSwitch::toggleTps(), to_tps), InputMode::tps);
  EXPECT_EQ(asked, (std::vector<std::optional<std::string>>{"poj", std::nullopt}));  // absent stays absent
  EXPECT_EQ(*preferences.object("inputMode")->text(), "tps");
  EXPECT_EQ(*preferences.object("lastRomanizationMode")->text(), "poj");
  loop.run_until_idle();
  EXPECT_EQ(last_seen_by_observer, "poj");

  // Without an answer the store writes neither key and returns nothing, so both keep the texts of
  // the previous switch.
  const InputModeSwitcher no_answer = [](auto, auto, auto) { return std::nullopt; };
  EXPECT_EQ(store.switchInputMode(InputModeSwitch::pick(InputMode::tl), no_answer), std::nullopt);
  EXPECT_EQ(*preferences.object("inputMode")->text(), "tps");
  EXPECT_EQ(*preferences.object("lastRomanizationMode")->text(), "poj");
}

// Compares the full set of names left after each reset with the full set minus that reset's list,
// so a key removed by mistake shows up as well as one left behind.
TEST_F(StoreFixture, ResetsRemoveExactlyTheirKeys) {
  // Every key a reset names, and the ones next to them that it must leave alone.
  const std::vector<std::string_view> kept = {"displayLanguage", "customDictEnabled", "fontType", "customFontFile",
                                              "composingShortcut.commitLiteral", "recentSymbols"};
  // The text "x" is the wrong kind for many of these keys, which does not matter as only the names
  // are compared.
  const auto fill = [&] {
    for (auto list : {std::span<const std::string_view>(kGeneralSettingsResetKeys),
                      std::span<const std::string_view>(kAppearanceSettingsResetKeys),
                      std::span<const std::string_view>(kDictionarySourceResetKeys),
                      std::span<const std::string_view>(kept)}) {
      for (std::string_view name : list) preferences.set(name, "x");
    }
  };
  const auto remaining_after = [&](auto reset) {
    fill();
    reset();
    return stored_keys();
  };
  // Fills again by itself, as remaining_after does. EXPECT_EQ may evaluate its two arguments in
  // either order, and with both sides starting from the full set the order makes no difference.
  const auto all_but = [&](std::span<const std::string_view> removed) {
    fill();
    std::set<std::string> names = stored_keys();
    for (std::string_view name : removed) names.erase(std::string(name));
    return names;
  };
  EXPECT_EQ(remaining_after([&] { store.resetGeneralSettings(); }), all_but(kGeneralSettingsResetKeys));
  EXPECT_EQ(remaining_after([&] { store.resetAppearanceSettings(); }), all_but(kAppearanceSettingsResetKeys));
  EXPECT_EQ(remaining_after([&] { store.resetDictionarySources(); }), all_but(kDictionarySourceResetKeys));
  // The first field is still stored from the fill and the second is added below. The reset removes
  // the fields it is handed; displayLanguage is not among them and stays.
  const std::vector<std::string> chord_fields = {"composingShortcut.commitLiteral",
                                                 "composingShortcut.commitLiteral.second"};
  preferences.set("composingShortcut.commitLiteral.second", "s|D");
  store.resetComposingShortcuts(chord_fields);
  EXPECT_FALSE(preferences.object("composingShortcut.commitLiteral"));
  EXPECT_FALSE(preferences.object("composingShortcut.commitLiteral.second"));
  EXPECT_TRUE(preferences.object("displayLanguage"));

  // The reset lists hold the names the keys read, so a reset really brings each back to its default.
  EXPECT_EQ(kGeneralSettingsResetKeys.size(), 16u);
  // The sizes are pinned, so adding a key to a list or dropping one has to be matched here.
  EXPECT_EQ(kAppearanceSettingsResetKeys.size(), 16u);
  EXPECT_EQ(kDictionarySourceResetKeys.size(), 25u);
  // A misspelled name in the list would have no boolean key, and resetting it would leave the real
  // switch as it was.
  for (std::string_view name : kDictionarySourceResetKeys) EXPECT_TRUE(findBooleanKey(name)) << name;
  // Both settings get values other than their defaults, true and qwerty, so the checks below can
  // pass only if the reset removed them.
  store.set(keys::isTranslateSwapped, false);
  store.setText("keyboardLayout", "dvorak");
  store.resetGeneralSettings();
  EXPECT_TRUE(store.boolean(keys::isTranslateSwapped));
  EXPECT_EQ(store.keyboardLayout(), KeyboardLayout::qwerty);
}

// The old boolean turns into a separator choice only if it is true and no separator is stored:
// true alone gives "none", while true beside "space" leaves "space". The old key is gone
// afterwards in every row.
TEST_F(StoreFixture, RetiredKeysAreCleanedUpOnce) {
  struct Case {
    // An empty separator_after means that the key must stay absent, not that it holds an empty
    // text.
    std::optional<PreferenceValue> hyphenless, separator;
    std::optional<std::string> separator_after;
  };
  const Case cases[] = {
      {true, std::nullopt, "none"},
      {true, "space", "space"},  // an existing choice is never overwritten
      {false, std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},  // only the boolean true carries over
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Cleared because a separator written by the previous row would count as an existing choice in
    // the next one.
    preferences.remove("hyphenlessRomanEnabled");
    preferences.remove("syllableSeparator");
    if (c.hyphenless) preferences.set("hyphenlessRomanEnabled", *c.hyphenless);
    if (c.separator) preferences.set("syllableSeparator", *c.separator);
    for (std::string_view name : RetiredSettingsCleanup::retiredDefaultsNames) preferences.set(name, true);
    RetiredSettingsCleanup::run(preferences);
    EXPECT_FALSE(preferences.object("hyphenlessRomanEnabled"));
    const auto separator = preferences.object("syllableSeparator");
    EXPECT_EQ(separator ? std::optional<std::string>(*separator->text()) : std::nullopt, c.separator_after);
    for (std::string_view name : RetiredSettingsCleanup::retiredDefaultsNames) {
      EXPECT_FALSE(preferences.object(name)) << name;
    }
  }
}

// fontType decides which of the other keys count. A type whose required text is missing or empty
// falls back to the system font.
TEST_F(StoreFixture, StoredFontSelection) {
  struct Case {
    std::optional<std::string> type, file, family, face;
    StoredFontSelection expected;
  };
  // The builders set only the fields that belong to their kind. The rest keep their initial
  // values, so the comparison also catches a leftover file or family name.
  const auto built_in = [](CandidateFontChoice choice) {
    StoredFontSelection selection;
    selection.choice = choice;
    return selection;
  };
  const auto custom = [](std::string file) {
    StoredFontSelection selection;
    selection.kind = StoredFontSelection::Kind::customFile;
    selection.file_name = std::move(file);
    return selection;
  };
  const auto installed = [](std::string family, std::string face) {
    StoredFontSelection selection;
    selection.kind = StoredFontSelection::Kind::installedFamily;
    selection.family = std::move(family);
    selection.face = std::move(face);
    return selection;
  };
  const StoredFontSelection system = built_in(CandidateFontChoice::system);
  // "custom" needs a file name that is not empty, and "installed" needs such a family. The face is
  // optional: without one, "Noto Serif" is selected with an empty face, but a face without a
  // family selects nothing.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, system},
      {"iansui", std::nullopt, std::nullopt, std::nullopt, built_in(CandidateFontChoice::iansui)},
      {"Iansui", std::nullopt, std::nullopt, std::nullopt, system},
      {"custom", "", std::nullopt, std::nullopt, system},
      {"custom", "a.otf", std::nullopt, std::nullopt, custom("a.otf")},
      {"installed", std::nullopt, "Noto Serif", std::nullopt, installed("Noto Serif", "")},
      {"installed", std::nullopt, "Noto Serif", "Bold", installed("Noto Serif", "Bold")},
      {"installed", std::nullopt, "", "Bold", system},
  };
  for (const Case& c : cases) {
    // All four keys go, not just the ones this row sets, since a file or family left from an
    // earlier row could change the result.
    for (std::string_view name : {"fontType", "customFontFile", "installedFontFamily", "installedFontFace"}) {
      preferences.remove(name);
    }
    if (c.type) preferences.set("fontType", *c.type);
    if (c.file) preferences.set("customFontFile", *c.file);
    if (c.family) preferences.set("installedFontFamily", *c.family);
    if (c.face) preferences.set("installedFontFace", *c.face);
    EXPECT_EQ(store.storedFontSelection(), c.expected) << c.type.value_or("(none)");
  }
}

// The pane is kept as text, so it survives as a name and not as a position. Absent text and text
// that matches no pane both give general.
TEST_F(StoreFixture, SelectedSettingsPane) {
  EXPECT_EQ(store.selectedSettingsPane(), SettingsPane::general);
  store.setSelectedSettingsPane(SettingsPane::fontManagement);
  EXPECT_EQ(*preferences.object("selectedSettingsPane")->text(), "fontManagement");
  EXPECT_EQ(store.selectedSettingsPane(), SettingsPane::fontManagement);
  preferences.set("selectedSettingsPane", "About");
  EXPECT_EQ(store.selectedSettingsPane(), SettingsPane::general);
}

}  // namespace
}  // namespace palvo::shell::settings

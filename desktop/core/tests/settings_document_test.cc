/*
 * Checks how a settings document stores loosely typed values by name and reads them back typed,
 * with a default when nothing usable is stored. Values go in through set_raw or set_string_list
 * whatever kind the setting expects; it is the typed readers, choice and boolean, that pass over a
 * value of the wrong kind. The whitelist tests fix the ordered table of known names with their
 * kinds and defaults. Positions in it are asserted by index, so adding or moving a setting means
 * changing these numbers too.
 */
#include "desktop/core/settings_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "desktop/core/key_path.h"

namespace palvo_desktop_core {
namespace {

namespace k = settings_keys;
using settings::document::Value;
using settings::key_path::KeyPathSetting;

// Puts one value under one name whatever its kind, which lets a test plant a value that the
// setting does not expect.
SettingsDocument with(std::string_view name, Value value) {
  SettingsDocument document;
  document.set_raw(name, std::move(value));
  return document;
}

TEST(SettingsDocument, EmptyDocumentReadsEveryWhitelistDefault) {
  const SettingsDocument empty;
  EXPECT_EQ(empty.revision(), 0u);
  EXPECT_EQ(empty.choice<InputMode>(), InputMode::Tl);
  EXPECT_EQ(empty.choice<CandidateDisplayMode>(), CandidateDisplayMode::SideBySide);
  EXPECT_EQ(empty.choice<SyllableSeparator>(), SyllableSeparator::Hyphen);
  for (const KeyPathSetting& setting : settings::key_path::whitelist()) {
    if (const auto* s = setting.switch_setting()) {
      EXPECT_EQ(empty.boolean(s->key), s->key.default_value) << s->key.name;
    }
  }
  // The loop above compares with each key's own default_value, so it would still pass if a default
  // were edited; these four pin the actual values.
  EXPECT_TRUE(empty.boolean(k::kIsTranslateSwapped));
  EXPECT_TRUE(empty.boolean(k::kCandidateWindowEnabled));
  EXPECT_TRUE(empty.boolean(k::kCustomDictEnabled));
  EXPECT_FALSE(empty.boolean(k::kAutoSpaceEnabled));
}

TEST(SettingsDocument, ChoicesMatchExactTextsOnly) {
  struct Case {
    Value stored;
    InputMode mode;
  };
  // Near misses fall back to the default instead of being corrected: "POJ" reads as Tl, not Poj,
  // and so do a boolean and a list whose only item is "poj".
  const Case modes[] = {
      {std::string("poj"), InputMode::Poj}, {std::string("tps"), InputMode::Tps},
      {std::string("tl"), InputMode::Tl},   {std::string("POJ"), InputMode::Tl},
      {std::string("TPS"), InputMode::Tl},  {std::string("english"), InputMode::Tl},
      {std::string(""), InputMode::Tl},     {true, InputMode::Tl},
      {std::vector<std::string>{"poj"}, InputMode::Tl},
  };
  for (const auto& c : modes) {
    EXPECT_EQ(with(setting_names::kInputMode, c.stored).choice<InputMode>(), c.mode) << c.stored.index();
  }
  struct DisplayCase {
    std::string stored;
    CandidateDisplayMode mode;
  };
  const DisplayCase displays[] = {
      {"romanOnly", CandidateDisplayMode::RomanOnly}, {"combined", CandidateDisplayMode::Combined},
      {"sideBySide", CandidateDisplayMode::SideBySide}, {"", CandidateDisplayMode::SideBySide},
      {"RomanOnly", CandidateDisplayMode::SideBySide}, {"hanjiOnly", CandidateDisplayMode::SideBySide},
  };
  for (const auto& c : displays) {
    EXPECT_EQ(with(setting_names::kCandidateDisplayMode, c.stored).choice<CandidateDisplayMode>(), c.mode)
        << c.stored;
  }
}

TEST(SettingsDocument, BooleanOfAnotherShapeReadsAsTheDefault) {
  // Each text spells the opposite of the default, so a reader that parsed it would be caught:
  // "false" under a switch defaulting to true still reads true. The two booleans that follow also
  // oppose the default, which shows that a stored value of the right kind wins.
  EXPECT_TRUE(with(k::kIsTranslateSwapped.name, std::string("false")).boolean(k::kIsTranslateSwapped));
  EXPECT_FALSE(with(k::kAutoSpaceEnabled.name, std::string("true")).boolean(k::kAutoSpaceEnabled));
  EXPECT_FALSE(with(k::kIsTranslateSwapped.name, false).boolean(k::kIsTranslateSwapped));
  EXPECT_TRUE(with(k::kAutoSpaceEnabled.name, true).boolean(k::kAutoSpaceEnabled));
  // Names are case-sensitive.
  EXPECT_FALSE(with("AutoSpaceEnabled", true).boolean(k::kAutoSpaceEnabled));
}

TEST(SettingsDocument, StoringANameAgainKeepsTheLastValueAndAdvancesTheRevision) {
  SettingsDocument document;
  document.set_raw(setting_names::kInputMode, std::string("poj"));
  document.set_raw(setting_names::kInputMode, std::string("tps"));
  // The revision counts writes, not names: two writes to one name give revision 2 but size 1.
  EXPECT_EQ(document.revision(), 2u);
  EXPECT_EQ(document.size(), 1u);
  EXPECT_EQ(document.choice<InputMode>(), InputMode::Tps);
  // A later value of another shape replaces the text.
  document.set_raw(setting_names::kInputMode, true);
  EXPECT_EQ(document.text(setting_names::kInputMode), std::nullopt);
  EXPECT_EQ(document.revision(), 3u);
}

TEST(SettingsDocument, StringListsKeepTheirOrderAndAreNoText) {
  SettingsDocument document;
  // The repeated comma must survive, as a list is neither sorted nor deduplicated. Storing all
  // three items is a single write, hence revision 1 below.
  document.set_string_list(setting_names::kRecentSymbols, {"，", "。", "，"});
  ASSERT_NE(document.string_list(setting_names::kRecentSymbols), nullptr);
  EXPECT_EQ(*document.string_list(setting_names::kRecentSymbols), (std::vector<std::string>{"，", "。", "，"}));
  EXPECT_EQ(document.text(setting_names::kRecentSymbols), std::nullopt);
  EXPECT_EQ(document.string_list(setting_names::kInputMode), nullptr);
  EXPECT_EQ(document.revision(), 1u);
}

TEST(SettingsDocument, NamesAreOrderedByBytes) {
  SettingsDocument document;
  // Inserted out of order on purpose. 'Z' (0x5A) sorts before 'a' (0x61), a prefix before the
  // longer name, and 0xC3 comes last because bytes compare as unsigned.
  for (std::string_view name : {"inputModeX", "inputMode", "\xC3\xA9", "Z", "a"}) document.set_raw(name, true);
  EXPECT_EQ(document.names(), (std::vector<std::string>{"Z", "a", "inputMode", "inputModeX", "\xC3\xA9"}));
}

TEST(SettingsWhitelist, FortyNineNamesInTheirFixedOrder) {
  const auto& list = settings::key_path::whitelist();
  // Fatal on a mismatch, since the checks below index up to 48.
  ASSERT_EQ(list.size(), 49u);
  EXPECT_EQ(&list, &settings::key_path::whitelist()) << "built once and shared";

  std::vector<std::string_view> names;
  for (const KeyPathSetting& setting : list) names.push_back(setting.name());
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 49u) << "names are unique";
  const std::vector<std::string_view> head{
      "inputMode", "toneInputScheme", "candidateDisplayMode", "syllableSeparator", "isTranslateSwapped",
      "outputBothScripts", "autoSpaceEnabled", "candidateWindowEnabled", "literalRomanCandidateEnabled",
      "nasalMarkerUppercaseEnabled", "khinsiannInHanjiEnabled", "cAffricateEnabled", "fHyphenEnabled",
      "customDictEnabled", "moeDictEnabled", "kautianAltReadingEnabled", "kautianAccentLukangEnabled"};
  EXPECT_EQ(std::vector(names.begin(), names.begin() + head.size()), head);
  EXPECT_EQ(names[35], "khiin");
  EXPECT_EQ(names[38], "devDictEnabled");
  EXPECT_EQ(names[39], "composingShortcut.nextCandidate");
  EXPECT_EQ(names[48], "composingShortcut.commitAlternateScript.second");
  EXPECT_EQ(std::count(names.begin(), names.end(), "composingShortcut.nextCandidate.second"), 0);

  // Kinds: four texts with defaults, 35 switches, ten chord texts without a default.
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Positions 0 to 3 are texts, 4 to 38 switches and 39 to 48 chord texts: 4 + 35 + 10 = 49.
    const bool text = i < 4 || i >= 39;
    EXPECT_EQ(list[i].kind() == KeyPathSetting::Kind::Text, text) << names[i];
    if (text) {
      EXPECT_EQ(list[i].text()->default_value.has_value(), i < 4) << names[i];
    }
  }
  EXPECT_EQ(list[0].text()->default_value, "tl");
  EXPECT_EQ(list[1].text()->default_value, "standard");
  EXPECT_EQ(list[2].text()->default_value, "sideBySide");
  EXPECT_EQ(list[3].text()->default_value, "hyphen");
}

TEST(SettingsWhitelist, LookUpIsExact) {
  EXPECT_NE(settings::key_path::find_setting("khiin"), nullptr);
  // A different case, a trailing space or an added suffix is enough to miss, and the empty name
  // finds nothing.
  for (std::string_view name : {"Khiin", "khiin ", "khiinEnabled", "recentSymbols", "lastRomanizationMode", ""}) {
    EXPECT_EQ(settings::key_path::find_setting(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace palvo_desktop_core

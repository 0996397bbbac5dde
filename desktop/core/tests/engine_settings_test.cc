/*
 * Checks how stored settings become EngineSettings and, from there, the AppConfig message for the
 * engine. Tests write raw values into a SettingsDocument, read the derived settings and compare
 * them with tables of expected results. They cover defaults, rules where one setting overrides
 * another, fallbacks for unknown values and the switches for dictionary sources. The first test
 * guards the kept result: derived settings are reused between reads, so a write must make the next
 * read compute them again.
 */
#include "desktop/core/engine_settings.h"

#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>

#include "engine/lexicon/source_filter.h"

namespace palvo_desktop_core {
namespace {

namespace k = settings_keys;
namespace n = setting_names;
using settings::document::Value;
using palvo::engine::AppConfig;

// Applies the pairs in order through set_raw, so a test can store a value of the wrong type, such
// as true where a word is expected. Names not listed stay absent and read as their defaults.
SettingsDocument document_of(std::initializer_list<std::pair<std::string_view, Value>> values) {
  SettingsDocument document;
  for (const auto& [name, value] : values) document.set_raw(name, value);
  return document;
}

// The engine settings are kept with the document once read; a write, or a copy that is then written, must not
// answer what an earlier read kept.
TEST(EngineSettings, KeptOnlyWhileTheDocumentIsUnchanged) {
  SettingsDocument document = document_of({{n::kInputMode, std::string("tl")}});
  // This first read matters: it fills the kept settings that the later writes have to replace.
  EXPECT_EQ(document.engine_settings().input_mode, InputMode::Tl);
  // Compares addresses, so settings rebuilt into a new object would fail even if their values were
  // equal.
  EXPECT_EQ(&document.engine_settings(), &document.engine_settings()) << "read once, then kept";

  // Copied after a read, so the copy may start with the kept settings of the original. Writing to
  // it must refresh its own answer and leave the original at Tl.
  SettingsDocument copy = document;
  copy.set_raw(n::kInputMode, std::string("poj"));
  EXPECT_EQ(copy.engine_settings().input_mode, InputMode::Poj);
  EXPECT_EQ(document.engine_settings().input_mode, InputMode::Tl);

  document.set_raw(n::kInputMode, std::string("tps"));
  EXPECT_EQ(document.engine_settings().input_mode, InputMode::Tps);
  EXPECT_TRUE(document.engine_settings().full_width_punctuation);

  // The copy has already answered Poj, so the assignment must replace its kept settings along with
  // its values.
  copy = document;
  EXPECT_EQ(copy.engine_settings().input_mode, InputMode::Tps);
}

TEST(EngineSettings, EmptyDocument) {
  // Taken by value on purpose: engine_settings returns a reference into the document, and this
  // temporary document is gone after the statement.
  const EngineSettings s = SettingsDocument().engine_settings();
  // In side-by-side display the leading script follows the swap setting, so true here means that
  // an absent swap setting counts as on.
  EXPECT_TRUE(s.hanji_first);
  EXPECT_TRUE(s.full_width_punctuation);
  EXPECT_FALSE(s.literal_roman_candidate);
  EXPECT_TRUE(s.nasal_marker_uppercase);
  EXPECT_TRUE(s.custom_dictionary);
  // False because the default mode is Tl; the candidate window setting, on by default, turns this
  // on only in the phonetic symbol mode.
  EXPECT_FALSE(s.hanji_conversion);
  EXPECT_FALSE(s.c_affricate);
  EXPECT_FALSE(s.f_hyphen);
  EXPECT_FALSE(s.khinsiann_in_hanji);
  EXPECT_FALSE(s.output_both_scripts);
  EXPECT_EQ(s.input_mode, InputMode::Tl);
  EXPECT_EQ(s.candidate_display_mode, CandidateDisplayMode::SideBySide);
  EXPECT_EQ(s.syllable_separator, SyllableSeparator::Hyphen);

  const auto& t = s.dictionary_sources;
  EXPECT_TRUE(t.kautian() && t.palvotv() && t.kungge() && t.stti() && t.khpoo() && t.lkk() && t.dev());
  // The bundled sources are on in a fresh profile.
  EXPECT_TRUE(t.ipalvo() && t.sitbut() && t.taihoa());
  // These three are off by default, unlike the sources above.
  EXPECT_FALSE(t.taijit() || t.variant() || t.khiin());
  // Presence is asserted first, since reading an unset message field gives a default message
  // instead of failing.
  ASSERT_TRUE(t.has_kautian_subcollections());
  const auto& sub = t.kautian_subcollections();
  EXPECT_TRUE(sub.accent_lukang() && sub.accent_sansia() && sub.accent_taipak() && sub.accent_gilan() &&
              sub.accent_tainan() && sub.accent_kaohsiung() && sub.accent_kinmen() && sub.accent_makung() &&
              sub.accent_sintik() && sub.accent_taichung() && sub.name_appendix() && sub.alt_reading());
}

TEST(EngineSettings, DisplayModeInputModeAndSwapDecideTheLeadingScript) {
  struct Case {
    std::string display;
    std::string mode;
    bool swapped;
    bool hanji_first;
    bool full_width;
  };
  // In these rows "combined" puts hanji first and "romanOnly" does not, whatever the swap says,
  // while "sideBySide" follows the swap. Full-width punctuation is a separate rule: on for "tps",
  // otherwise on when swapped, except with "romanOnly". So "combined" with "tl" and no swap leads
  // with hanji but keeps half-width punctuation.
  const Case cases[] = {
      {"combined", "tl", false, true, false},   {"combined", "poj", true, true, true},
      {"combined", "tps", false, true, true},   {"sideBySide", "tl", true, true, true},
      {"sideBySide", "poj", false, false, false}, {"sideBySide", "tps", false, false, true},
      {"sideBySide", "tps", true, true, true},  {"romanOnly", "tl", true, false, false},
      {"romanOnly", "tps", true, false, true},  {"romanOnly", "poj", false, false, false},
  };
  for (const auto& c : cases) {
    const EngineSettings s = document_of({{n::kCandidateDisplayMode, c.display},
                                          {n::kInputMode, c.mode},
                                          {k::kIsTranslateSwapped.name, c.swapped}})
                                 .engine_settings();
    // The streamed values name the failing row, since all rows share this line.
    EXPECT_EQ(s.hanji_first, c.hanji_first) << c.display << " " << c.mode << " " << c.swapped;
    EXPECT_EQ(s.full_width_punctuation, c.full_width) << c.display << " " << c.mode << " " << c.swapped;
  }
}

TEST(EngineSettings, PhoneticSymbolInputOverridesTheRomanisationSwitches) {
  const Value on = true;
  // The four switches are stored as on, so a false result below can only come from the input mode.
  const EngineSettings tps = document_of({{n::kInputMode, std::string("tps")},
                                          {k::kCAffricateEnabled.name, on},
                                          {k::kFHyphenEnabled.name, on},
                                          {k::kLiteralRomanCandidateEnabled.name, on},
                                          {k::kOutputBothScripts.name, on}})
                                 .engine_settings();
  EXPECT_FALSE(tps.c_affricate);
  EXPECT_FALSE(tps.f_hyphen);
  EXPECT_FALSE(tps.literal_roman_candidate);
  EXPECT_FALSE(tps.output_both_scripts);
  EXPECT_TRUE(tps.hanji_conversion) << "candidate window on by default";
  EXPECT_FALSE(document_of({{n::kInputMode, std::string("tps")}, {k::kCandidateWindowEnabled.name, false}})
                   .engine_settings()
                   .hanji_conversion);

  // The same switches in a romanised mode, to show that they work when nothing overrides them.
  const EngineSettings poj = document_of({{n::kInputMode, std::string("poj")},
                                          {k::kCAffricateEnabled.name, on},
                                          {k::kFHyphenEnabled.name, on},
                                          {k::kLiteralRomanCandidateEnabled.name, on},
                                          {k::kOutputBothScripts.name, on}})
                                 .engine_settings();
  EXPECT_TRUE(poj.c_affricate);
  EXPECT_TRUE(poj.f_hyphen);
  EXPECT_TRUE(poj.literal_roman_candidate);
  EXPECT_TRUE(poj.output_both_scripts);
  EXPECT_FALSE(poj.hanji_conversion);
}

TEST(EngineSettings, OutputBothScriptsNeedsARomanisedModeAndTwoScriptsOnScreen) {
  struct Case {
    std::string mode;
    std::string display;
    bool expected;
  };
  // Each of the first two rows breaks one condition: "tps" is not a romanised mode, and
  // "romanOnly" shows a single script. The last two meet both.
  const Case cases[] = {
      {"tps", "sideBySide", false}, {"poj", "romanOnly", false}, {"poj", "sideBySide", true},
      {"tl", "combined", true},
  };
  for (const auto& c : cases) {
    const SettingsDocument d = document_of(
        {{n::kInputMode, c.mode}, {n::kCandidateDisplayMode, c.display}, {k::kOutputBothScripts.name, true}});
    // The document's own answer and the derived settings are checked together, so the two cannot
    // drift apart.
    EXPECT_EQ(d.effective_output_both_scripts(), c.expected) << c.mode << " " << c.display;
    EXPECT_EQ(d.engine_settings().output_both_scripts, c.expected) << c.mode << " " << c.display;
  }
}

TEST(EngineSettings, SyllableSeparatorMatchesExactly) {
  // The last two values match no known word, one by its capital letter and one by its type, and
  // both fall back to the hyphen.
  const std::pair<Value, SyllableSeparator> cases[] = {
      {std::string("none"), SyllableSeparator::None},     {std::string("space"), SyllableSeparator::Space},
      {std::string("hyphen"), SyllableSeparator::Hyphen}, {std::string("Space"), SyllableSeparator::Hyphen},
      {true, SyllableSeparator::Hyphen},
  };
  for (const auto& [stored, separator] : cases) {
    EXPECT_EQ(document_of({{n::kSyllableSeparator, stored}}).engine_settings().syllable_separator, separator);
  }
}

TEST(EngineSettings, EachSourceRowFeedsItsOwnSwitch) {
  // Turning one row off clears exactly one switch, so no two rows share a switch and none is lost.
  const std::string all_on = SettingsDocument().dictionary_sources().SerializeAsString();
  // A new source row has to be counted here as well.
  ASSERT_EQ(dictionary_source_toggles().size(), 24u);
  std::set<std::string> seen;
  for (const DictionarySourceToggle& row : dictionary_source_toggles()) {
    // Flips the row from its own default, so a row that starts off is turned on.
    const auto toggles = document_of({{row.key.name, !row.key.default_value}}).dictionary_sources();
    // A row that feeds no switch would leave the bytes equal to the baseline.
    EXPECT_NE(toggles.SerializeAsString(), all_on) << row.key.name;
    // Two rows that flip the same switch would give the same bytes, and the second insert would
    // fail. Comparing serialized bytes is enough here because they are produced and compared
    // within one run.
    EXPECT_TRUE(seen.insert(toggles.SerializeAsString()).second) << row.key.name;
    EXPECT_TRUE(toggles.has_kautian_subcollections());
  }
  // The main source's switch is separate, and the sub-collection switches keep their values without it.
  const auto no_main = document_of({{k::kMoeDictEnabled.name, false}}).dictionary_sources();
  EXPECT_FALSE(no_main.kautian());
  // Turning the main source off must not clear its sub-collections, so their choices are still
  // there when it is turned on again.
  EXPECT_TRUE(no_main.kautian_subcollections().accent_lukang());
}

TEST(EngineSettings, AFreshProfileAdmitsEveryBundledSource) {
  namespace filters = palvo::lexicon::dictionary_filters;
  const std::uint32_t mask = filters::dictionary_filter_bitmask(SettingsDocument().dictionary_sources());
  // The shipped dictionary's sources: palvotv, ipalvo, sitbut, taihoa and stti, plus dev for the sample.
  for (const std::uint32_t code : {2u, 3u, 4u, 5u, 8u, 12u}) {
    // Looks the row up by its code, because the filter below works with the row's bit, which is a
    // separate field.
    const auto row = std::find_if(filters::SOURCES.begin(), filters::SOURCES.end(),
                                  [&](const filters::SourceRow& r) { return r.code == code; });
    // Must hold before `row` is dereferenced on the next line.
    ASSERT_NE(row, filters::SOURCES.end());
    EXPECT_TRUE(filters::admits(static_cast<std::uint16_t>(row->bit), 0, mask)) << "source " << code;
  }
}

TEST(AppConfig, FilledFromTheSettingsOfEachMode) {
  struct Case {
    std::string mode;
    std::string display;
    std::string separator;
    std::string_view code;
    palvo::engine::CandidateDisplayMode engine_display;
    palvo::engine::SyllableSeparator engine_separator;
    bool hanji_first;
    bool hanji_conversion;
  };
  using namespace palvo::engine;
  // The first three rows pair a different mode, display and separator, so a field filled from the
  // wrong setting shows up. The last row stores values that match nothing and expects the
  // fallbacks: "tl", side by side and hyphen. No row stores the swap setting, so side by side
  // leads with hanji by default.
  const Case cases[] = {
      {"tl", "sideBySide", "hyphen", "tl", CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE, SYLLABLE_SEPARATOR_HYPHEN, true, false},
      {"poj", "romanOnly", "space", "poj", CANDIDATE_DISPLAY_MODE_ROMAN_ONLY, SYLLABLE_SEPARATOR_SPACE, false, false},
      {"tps", "combined", "none", "tps", CANDIDATE_DISPLAY_MODE_COMBINED, SYLLABLE_SEPARATOR_NONE, true, true},
      {"english", "other", "", "tl", CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE, SYLLABLE_SEPARATOR_HYPHEN, true, false},
  };
  for (const auto& c : cases) {
    const SettingsDocument d = document_of(
        {{n::kInputMode, c.mode}, {n::kCandidateDisplayMode, c.display}, {n::kSyllableSeparator, c.separator}});
    const AppConfig config = app_config(d.engine_settings());
    EXPECT_EQ(config.input_mode(), c.code) << c.mode;
    EXPECT_EQ(config.candidate_display_mode(), c.engine_display) << c.mode;
    EXPECT_EQ(config.syllable_separator(), c.engine_separator) << c.mode;
    EXPECT_EQ(config.is_hanji_first(), c.hanji_first) << c.mode;
    EXPECT_EQ(config.has_hanji_conversion(), c.hanji_conversion) << c.mode;
    // Expected on in every row: none of the three settings varied here may turn them off.
    EXPECT_TRUE(config.oo_doubletap_enabled() && config.nn_doubletap_enabled() && config.tps_or_maps_to_er());
    // Checked apart from the comparison below, which on an unset field would read a default
    // message.
    EXPECT_TRUE(config.has_dictionary_sources());
    // Compares field by field, so the message must carry the document's switches unchanged,
    // sub-collections included.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(config.dictionary_sources(),
                                                                   d.dictionary_sources()));
  }
}

TEST(AppConfig, NegatedSwitchesAndTheDefaultSnapshot) {
  const AppConfig defaults = app_config(SettingsDocument().engine_settings());
  // The message states these two the other way round from the settings: uppercase markers and the
  // custom dictionary are on by default, so "force lowercase" and "disabled" must be false.
  EXPECT_FALSE(defaults.force_lowercase_nasal_marker());
  EXPECT_FALSE(defaults.custom_dictionary_disabled());
  EXPECT_FALSE(defaults.output_both_scripts());
  EXPECT_FALSE(defaults.c_types_affricate() || defaults.f_types_hyphen() || defaults.khinsiann_in_hanji());

  // The first two are stored as false and must come out as true; the other four keep their sense.
  const AppConfig flipped = app_config(document_of({{k::kNasalMarkerUppercaseEnabled.name, false},
                                                    {k::kCustomDictEnabled.name, false},
                                                    {k::kKhinsiannInHanjiEnabled.name, true},
                                                    {k::kCAffricateEnabled.name, true},
                                                    {k::kFHyphenEnabled.name, true},
                                                    {k::kOutputBothScripts.name, true}})
                                           .engine_settings());
  EXPECT_TRUE(flipped.force_lowercase_nasal_marker());
  EXPECT_TRUE(flipped.custom_dictionary_disabled());
  EXPECT_TRUE(flipped.khinsiann_in_hanji());
  EXPECT_TRUE(flipped.c_types_affricate());
  EXPECT_TRUE(flipped.f_types_hyphen());
  // Holds only because the mode and display are left at their defaults, a romanised mode with both
  // scripts shown.
  EXPECT_TRUE(flipped.output_both_scripts());
}

}  // namespace
}  // namespace palvo_desktop_core

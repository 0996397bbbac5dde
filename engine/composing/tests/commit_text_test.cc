// Which text a commit writes in each script, the romanisation edges, derived texts and inserted-text spacing.
#include "engine/composing/commit_text.h"

#include <gtest/gtest.h>

namespace palvo::composing {
namespace {

using commit_text::Resolution;
using commit_text::resolve_commit_text;

// Settings not passed in keep their protobuf defaults, so a row in the table below varies only
// these four.
engine::AppConfig config_of(std::string_view mode, engine::CandidateDisplayMode display, bool hanji_first, bool both) {
  engine::AppConfig config;
  config.set_input_mode(std::string(mode));
  config.set_candidate_display_mode(display);
  config.set_is_hanji_first(hanji_first);
  config.set_output_both_scripts(both);
  return config;
}

// Each row is one call of the resolver. The flag in the expected Resolution is true where the text
// holds Latin letters, in either order of a pair, and false for Han or phonetic symbols alone.
TEST(ResolveCommitText, EveryScriptUnderTheDisplaySettings) {
  constexpr auto kSide = engine::CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE;
  constexpr auto kRoman = engine::CANDIDATE_DISPLAY_MODE_ROMAN_ONLY;
  constexpr auto kCombined = engine::CANDIDATE_DISPLAY_MODE_COMBINED;
  const std::optional<std::string> han = "臺灣";
  struct Case {
    std::string_view what;
    engine::AppConfig config;
    CommitScript script;
    std::string roman;
    std::optional<std::string> hanji;
    // An empty optional means that nothing is written at all. Asking for the other script in
    // roman-only display gives this when a Han text exists, yet the same request without one falls
    // back to the romanisation.
    std::optional<Resolution> expected;
  };
  // The display mode can outrank the two flags: combined leads with Han although hanji_first is
  // false, and roman-only drops both Han and the companion although both flags are true. In tps
  // mode "tai5" stays as given inside a pair, but turns into ㄉㄞˊ when it leads without Han.
  const Case cases[] = {
      {"lead, both, roman first", config_of("tl", kSide, false, true), CommitScript::Lead, "Tâi-uân", han,
       Resolution{"Tâi-uân (臺灣)", true}},
      {"lead, both, Han first", config_of("tl", kSide, true, true), CommitScript::Lead, "Tâi-uân", han,
       Resolution{"臺灣 (Tâi-uân)", true}},
      {"lead, Han first", config_of("tl", kSide, true, false), CommitScript::Lead, "Tâi-uân", han,
       Resolution{"臺灣", false}},
      {"lead, roman first", config_of("tl", kSide, false, false), CommitScript::Lead, "Tâi-uân", han,
       Resolution{"Tâi-uân", true}},
      {"combined: Han leads", config_of("tl", kCombined, false, false), CommitScript::Lead, "Tâi-uân", han,
       Resolution{"臺灣", false}},
      {"roman only: no companion", config_of("tl", kRoman, true, true), CommitScript::Lead, "Tâi-uân", han,
       Resolution{"Tâi-uân", true}},
      {"other in roman only with Han: nothing", config_of("tl", kRoman, false, false), CommitScript::Other, "Tâi-uân",
       han, std::nullopt},
      {"other in roman only without Han", config_of("tl", kRoman, false, false), CommitScript::Other, "Tâi-uân",
       std::nullopt, Resolution{"Tâi-uân", true}},
      {"other while Han leads", config_of("tl", kSide, true, false), CommitScript::Other, "Tâi-uân", han,
       Resolution{"Tâi-uân", true}},
      {"roman empty behaves as lead", config_of("tl", kSide, true, false), CommitScript::Roman, "", han,
       Resolution{"臺灣", false}},
      {"hanji pair keeps the roman as given", config_of("tps", kSide, false, true), CommitScript::Hanji, "tai5", han,
       Resolution{"臺灣 (tai5)", true}},
      {"mixed word ends in letters", config_of("tl", kSide, true, false), CommitScript::Hanji, "", "卡拉OK",
       Resolution{"卡拉OK", true}},
      {"tps lead without Han: symbols, no romanisation", config_of("tps", kSide, false, false), CommitScript::Lead,
       "tai5", std::nullopt, Resolution{"ㄉㄞˊ", false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_commit_text(c.script, c.roman, c.hanji, c.config), c.expected) << c.what;
  }
}

// The search runs inwards from the edge past hyphens, marks and dots, and the first other
// character decides. "a--" therefore reaches the letter, "--" finds none, and a digit or comma
// ends the search with false.
TEST(RomanizationEdges, MarksHyphensAndDotsArePassedOver) {
  EXPECT_TRUE(commit_text::ends_in_romanization("Tâi-uân"));
  EXPECT_TRUE(commit_text::ends_in_romanization("chiaⁿ"));
  EXPECT_TRUE(commit_text::ends_in_romanization("o͘"));
  EXPECT_TRUE(commit_text::ends_in_romanization("a--"));
  EXPECT_FALSE(commit_text::ends_in_romanization("臺灣"));
  EXPECT_FALSE(commit_text::ends_in_romanization("a2"));
  EXPECT_FALSE(commit_text::ends_in_romanization("a,"));
  EXPECT_FALSE(commit_text::ends_in_romanization("--"));
  EXPECT_TRUE(commit_text::starts_with_romanization("·á"));
  // The Han character stands at the edge and decides, whatever letter follows it.
  EXPECT_FALSE(commit_text::starts_with_romanization("我a"));
}

TEST(DerivedTexts, DisplayAndLearningForms) {
  engine::AppConfig tl;
  EXPECT_EQ(derived::derived_display("", tl), "");
  EXPECT_EQ(derived::derived_display("tai5uan5", tl), "tâiuân");
  // Symbol syllables lose the space typed between them.
  EXPECT_EQ(derived::derived_display("ㄉㄞˊ ㄨㄢˊ", tl), "ㄉㄞˊㄨㄢˊ");
  engine::AppConfig poj;
  poj.set_input_mode("poj");
  poj.set_oo_doubletap_enabled(true);
  poj.set_nn_doubletap_enabled(true);
  EXPECT_EQ(derived::derived_display("hoo", poj), "ho͘");
  // The nasal marker takes its case from the typed letters: NN gives ᴺ here, nn gives ⁿ in the
  // next case.
  EXPECT_EQ(derived::derived_display("SANN", poj), "SAᴺ");
  EXPECT_EQ(derived::derived_display("Sann", poj), "Saⁿ");
  EXPECT_EQ(derived::learning_text("tai5-uan5", tl), "tâi-uân");
}

// The memo answers what derived_display answers, also when only a setting it reads changes between two calls.
TEST(DerivedTexts, DisplayMemoFollowsTheTextAndEverySettingItReads) {
  engine::AppConfig tl;
  engine::AppConfig poj;
  poj.set_input_mode("poj");
  // Each poj config copies the one before and changes a single setting, so a memo that overlooked
  // that setting would return a stale text.
  engine::AppConfig poj_oo = poj;
  poj_oo.set_oo_doubletap_enabled(true);
  engine::AppConfig poj_oo_nn = poj_oo;
  poj_oo_nn.set_nn_doubletap_enabled(true);
  engine::AppConfig poj_lower = poj_oo_nn;
  poj_lower.set_force_lowercase_nasal_marker(true);
  // The order matters: neighbouring asks repeat exactly, change only the config, or change only
  // the text, and some return to an earlier pair after another came between.
  const std::pair<std::string_view, const engine::AppConfig*> asks[] = {
      {"hoo", &tl},         {"hoo", &poj},        {"hoo", &poj_oo},   {"hoo", &poj_oo},   {"SANN", &poj_oo},
      {"SANN", &poj_oo_nn}, {"SANN", &poj_lower}, {"SANN", &poj_oo_nn}, {"tai5uan5", &tl}, {"tai5uan", &tl},
      {"tai5uan5", &tl},    {"ㄉㄞˊ ㄨㄢˊ", &tl}, {"", &tl},           {"hoo", &poj_oo},
  };
  // One memo serves the whole sequence; a fresh one per ask could never show a stale answer.
  derived::DisplayMemo memo;
  for (const auto& [text, config] : asks) {
    EXPECT_EQ(memo.of(text, *config), derived::derived_display(text, *config))
        << text << " in " << config->ShortDebugString();
  }
}

TEST(AbsorbMarks, CountsTheCombiningRunAndNoticesTheDotAboveRight) {
  const std::string text = "a\u0301\u0358b";
  // The position counts bytes: "a" takes one and each mark two, so it moves from 1 to 5, while the
  // marks count as two UTF-16 units.
  std::size_t pos = 1;
  const auto marks = derived::absorb_marks(text, pos);
  EXPECT_EQ(marks.utf16, 2u);
  EXPECT_TRUE(marks.dot_above_right);
  EXPECT_EQ(text.substr(pos), "b");
  // A position on a base letter absorbs nothing and stays put.
  pos = 0;
  EXPECT_EQ(derived::absorb_marks(text, pos).utf16, 0u);
  EXPECT_EQ(pos, 0u);
}

// The flag in the expected Insertion is true where the inserted text ends in a space. An ASCII
// comma gains one behind it, the full-width comma none, and a word gains one in front unless the
// composition ends in a hyphen.
TEST(AugmentInsert, SpacingAfterAConfirmedComposition) {
  using external_insert::augment_insert;
  using external_insert::Insertion;
  EXPECT_EQ(augment_insert(",", "Tâi-uân", true), (Insertion{", ", true}));
  EXPECT_EQ(augment_insert("，", "Tâi-uân", true), (Insertion{"，", false}));
  EXPECT_EQ(augment_insert("lâng", "Tâi-uân", true), (Insertion{" lâng", false}));
  EXPECT_EQ(augment_insert("lâng", "tsa-", true), (Insertion{"lâng", false}));
  EXPECT_EQ(augment_insert(" ", "Tâi-uân", true), (Insertion{" ", true}));
  EXPECT_EQ(augment_insert("a b", "Tâi-uân", true), (Insertion{"a b", false}));
  // Same comma and composition as the first case; with the last argument false, the text goes in
  // unchanged.
  EXPECT_EQ(augment_insert(",", "Tâi-uân", false), (Insertion{",", false}));
}

}  // namespace
}  // namespace palvo::composing

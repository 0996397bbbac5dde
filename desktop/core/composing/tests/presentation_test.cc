/*
 * Pins how engine candidates become panel cells and how the list being shown is held and emptied.
 * A table sends one candidate at a time through `present` under different settings, once into
 * fresh storage and once over an earlier list, and both results must agree. A second test covers
 * the flag for a leading literal roman candidate. The last keeps a `CandidateSource` in step with
 * the engine's list and the cells made from it, which go in together through `replace` and leave
 * together on a clear.
 */
#include "desktop/core/composing/presentation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/core/composing/tests/composing_fixture.h"

namespace palvo_desktop_core::composing {
namespace {

using presentation::PresentedCandidate;
using Script = ContinuousCandidate::CellScript;

// The phonetic text is the same for every candidate and differs from both roman and Han, so a cell
// showing it can only have taken it from `tps_text`.
ContinuousCandidate make(Script script, std::string roman, std::optional<std::string> hanji) {
  ContinuousCandidate c;
  c.cell_script = script;
  c.roman = std::move(roman);
  c.display_text = c.roman;
  c.tps_text = "ㄉㄞˊ";
  c.hanji = std::move(hanji);
  return c;
}

EngineSettings settings(InputMode mode, CandidateDisplayMode display, bool hanji_first) {
  EngineSettings s;
  s.input_mode = mode;
  s.candidate_display_mode = display;
  s.hanji_first = hanji_first;
  return s;
}

// Each display mode: paired (side by side), Han first or roman first, roman only, and phonetic symbols.
TEST(Presentation, CellsFollowTheCellScriptAndTheDisplaySettings) {
  using M = InputMode;
  using D = CandidateDisplayMode;
  struct Case {
    std::string_view name;
    ContinuousCandidate candidate;
    EngineSettings settings;
    PresentedCandidate cell;
  };
  // Expected cells read as main text, second text, flag. A missing or empty Han form counts as
  // none, and a missing roman gives no second text instead of an empty one. The cell script
  // outranks the settings: a Han cell stays 臺 under roman only, and a roman cell stays tâi under
  // phonetic input.
  const Case cases[] = {
      {"paired, roman first", make(Script::Paired, "tâi", "臺"), settings(M::Tl, D::SideBySide, false),
       {"tâi", "臺", false}},
      {"paired, Han first", make(Script::Paired, "tâi", "臺"), settings(M::Tl, D::SideBySide, true),
       {"臺", "tâi", false}},
      {"combined leads with Han", make(Script::Paired, "tâi", "臺"), settings(M::Poj, D::Combined, true),
       {"臺", "tâi", false}},
      {"Han first without roman", make(Script::Paired, "", "臺"), settings(M::Tl, D::SideBySide, true),
       {"臺", std::nullopt, false}},
      {"roman only", make(Script::Paired, "tâi", "臺"), settings(M::Tl, D::RomanOnly, true),
       {"tâi", std::nullopt, false}},
      {"paired without Han", make(Script::Paired, "tâi", std::nullopt), settings(M::Tl, D::SideBySide, true),
       {"tâi", std::nullopt, false}},
      {"paired with empty Han", make(Script::Paired, "tâi", ""), settings(M::Tl, D::SideBySide, true),
       {"tâi", std::nullopt, false}},
      {"phonetic symbols", make(Script::Paired, "tâi", "臺"), settings(M::Tps, D::SideBySide, true),
       {"ㄉㄞˊ", std::nullopt, false}},
      {"Han cell", make(Script::Han, "tâi", "臺"), settings(M::Tl, D::RomanOnly, false), {"臺", std::nullopt, false}},
      {"Han cell without Han", make(Script::Han, "tâi", std::nullopt), settings(M::Tl, D::SideBySide, false),
       {"", std::nullopt, false}},
      {"roman cell with a Han form", make(Script::Roman, "tâi", "臺"), settings(M::Tps, D::SideBySide, true),
       {"tâi", std::nullopt, true}},
      {"roman cell without", make(Script::Roman, "tâi", ""), settings(M::Tl, D::SideBySide, true),
       {"tâi", std::nullopt, false}},
  };
  for (const auto& c : cases) {
    const auto presented = presentation::present({c.candidate}, c.settings);
    // Asserted, not expected, because the next line reads the first cell.
    ASSERT_EQ(presented.cells.size(), 1u);
    EXPECT_EQ(presented.cells[0], c.cell) << c.name;
    // Made in the storage of an earlier list, nothing of it shows through.
    const auto reused = presentation::present({c.candidate}, c.settings, {{"old", "old", true}, {"older", {}, true}});
    // The old list has two cells with the flag set, so equality needs the surplus cell dropped and
    // the second text and flag reset.
    EXPECT_EQ(reused.cells, presented.cells) << c.name;
  }
}

TEST(Presentation, LeadsWithLiteralRomanOnlyWhenTheFirstCandidateHasNoHan) {
  EngineSettings on;
  on.literal_roman_candidate = true;
  // Only the first candidate decides; the Han form of the second does not matter.
  EXPECT_TRUE(presentation::present({make(Script::Roman, "tai", std::nullopt), make(Script::Paired, "tâi", "臺")}, on)
                  .leads_with_literal_roman);
  EXPECT_FALSE(presentation::present({make(Script::Paired, "tâi", "臺")}, on).leads_with_literal_roman);
  EXPECT_FALSE(presentation::present({}, on).leads_with_literal_roman);
  EXPECT_FALSE(presentation::present({make(Script::Roman, "tai", std::nullopt)}, EngineSettings{})
                   .leads_with_literal_roman);
}

TEST(CandidateSource, ClearEmptiesBothListsAndTheFlag) {
  CandidateSource source;
  EngineSettings on;
  on.literal_roman_candidate = true;
  std::vector<ContinuousCandidate> list = {make(Script::Roman, "tai", std::nullopt)};
  // Both arguments come from the same list, so an index means the same candidate in each.
  source.replace(list, presentation::present(list, on));
  EXPECT_TRUE(source.is_open());
  EXPECT_TRUE(source.holds(0));
  EXPECT_FALSE(source.holds(1));
  source.clear();
  EXPECT_FALSE(source.is_open());
  EXPECT_FALSE(source.leads_with_literal_roman());
  EXPECT_TRUE(source.continuous().empty());

  // Clearing while keeping the storage hands out what was held and leaves the source as `clear` does.
  source.replace(list, presentation::present(list, on));
  const auto storage = source.clear_keeping_storage();
  // The engine's candidates come back whole, so the caller can read the next answer over their
  // buffers.
  EXPECT_EQ(storage.continuous, list);
  EXPECT_EQ(storage.presented.size(), 1u);
  EXPECT_FALSE(source.is_open());
  EXPECT_FALSE(source.leads_with_literal_roman());
  EXPECT_TRUE(source.continuous().empty());
  EXPECT_FALSE(source.holds(0));
}

}  // namespace
}  // namespace palvo_desktop_core::composing

// The candidate window's cost per keystroke: laying out and placing a list of 60 candidates (text measured with
// Qt's font metrics), re-rendering it in place, and painting the shown window into an image.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "shell/candidates/candidate_panel.h"
#include "shell/candidates/qt/candidate_painter.h"
#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"

namespace {

using namespace palvo::shell;
using namespace palvo::shell::candidates;

// Cells pair a han word with the romanisation at the same index, so the two tables must keep the
// same length and order. `variant` shifts the start: cell 0 is "臺灣仔" for 0 and "台灣仔" for 1. The
// suffix falls on every third cell and the words repeat every ten, so cells 30 to 59 repeat cells
// 0 to 29.
std::vector<CandidateCellContent> list(int variant) {
  static const char* han[] = {"臺灣", "台灣", "臺語", "大人", "代誌", "歹勢", "多謝", "食飯", "朋友", "學校"};
  static const char* roman[] = {"Tâi-uân",   "Tâi-uân", "Tâi-gí",    "tuā-lâng", "tāi-tsì",
                                "pháinn-sè", "to-siā",  "tsia̍h-pn̄g", "pîng-iú",  "ha̍k-hāu"};
  std::vector<CandidateCellContent> cells;
  for (int i = 0; i < 60; ++i)
    cells.push_back(
        {std::string(han[(i + variant) % 10]) + (i % 3 ? "" : "仔"), std::string(roman[(i + variant) % 10])});
  return cells;
}

// Declaration order matters: the loop takes the clock, the cache takes the measure, and the facade
// takes preferences, screens and cache, so each must be constructed before its user.
struct World {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  platform::testing::FixedScreens screens;
  qt::QtTextMeasure measure;
  CandidateMeasureCache cache{measure};
  CandidatePanel facade{preferences, screens, cache,
                        [](CandidateBasePanel&) { return std::make_unique<platform::testing::RecordingPanel>(); }};
  // Runs after the facade is built, so the layout reaches it only through the preference store.
  explicit World(const char* layout) { preferences.set("candidateLayout", layout); }
};

void BM_PresentAndUpdate60(benchmark::State& state, const char* layout) {
  World world(layout);
  // Built outside the loop to keep string assembly out of the figures. Shifting by one changes the
  // han text of every cell, so the update never meets an unchanged list.
  const auto a = list(0), b = list(1);
  const CandidateOwner owner{1};
  for (auto _ : state) {
    world.facade.present({a, CandidateSlotKeySet::bareKeys, false}, {400, 300, 2, 20}, 0, std::nullopt, owner);
    world.facade.updateCells({b, CandidateSlotKeySet::bareKeys, false}, owner);
    benchmark::DoNotOptimize(world.facade.selectedIndex(owner));
  }
}
BENCHMARK_CAPTURE(BM_PresentAndUpdate60, vertical, "vertical")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentAndUpdate60, horizontal, "horizontal")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentAndUpdate60, expandable, "expandable")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentAndUpdate60, verticalExpandable, "verticalExpandable")->Unit(benchmark::kMicrosecond);

// The key that unfolds the expandable window: building the grid and starting the glide (no frame drawn yet).
void BM_Unfold60(benchmark::State& state, const char* layout) {
  World world(layout);
  // Nothing in the loop below advances this manual clock or loop, so the timing covers the start
  // of the glide and none of its later frames.
  world.facade.setAnimationDriver(world.loop, world.clock);
  const auto a = list(0);
  const CandidateOwner owner{1};
  // Wrapped in std::string so that `==` compares the text and not two pointers.
  const auto unfold = std::string(layout) == "expandable" ? CandidateNavigation::down : CandidateNavigation::right;
  for (auto _ : state) {
    // Presenting again each round gives the key a newly presented list, not the one the previous
    // round unfolded.
    world.facade.present({a, CandidateSlotKeySet::bareKeys, false}, {400, 300, 2, 20}, 0, std::nullopt, owner);
    world.facade.navigate(unfold, owner);
    benchmark::DoNotOptimize(world.facade.selectedIndex(owner));
  }
}
BENCHMARK_CAPTURE(BM_Unfold60, expandable, "expandable")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Unfold60, verticalExpandable, "verticalExpandable")->Unit(benchmark::kMicrosecond);

void BM_PaintShownWindow(benchmark::State& state, const char* layout) {
  World world(layout);
  // Presented once, before the loop, so layout and placement stay out of the painting figure.
  world.facade.present({list(0), CandidateSlotKeySet::bareKeys, false}, {400, 300, 2, 20}, 0, std::nullopt, {1});
  const auto& panel = *world.facade.current();
  QImage image(int(panel.size().width), int(panel.size().height), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Clears the previous round's pixels, which translucent painting would otherwise blend with;
    // the clearing is part of the measured time.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    qt::paintCandidatePanel(painter, panel, false);
  }
}
BENCHMARK_CAPTURE(BM_PaintShownWindow, vertical, "vertical")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintShownWindow, horizontal, "horizontal")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintShownWindow, expandable, "expandable")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QGuiApplication, which picks its platform plugin when constructed;
  // "offscreen" needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Must outlive the benchmark runs, because Qt's font metrics need a live application object.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

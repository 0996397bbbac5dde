// A measure with fixed advances, so layout tests know every width: a Han character is as wide as the font size,
// every other character half of it; a line is 1.25 times the size.
#pragma once

#include <memory>
#include <string_view>

#include "shell/candidates/candidate_panel.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::candidates::testing {

class FixedMeasure final : public TextMeasure {
 public:
  double width(std::string_view text, const CandidateFontSelection&, double size) const override { return advance(text, size); }
  double systemWidth(std::string_view text, double size) const override { return advance(text, size); }
  double lineHeight(const CandidateFontSelection&, double size) const override { return size * 1.25; }
  static double advance(std::string_view text, double size) {
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      width += length >= 3 ? size : size / 2;  // three-byte forms here are Han characters
      i += length;
    }
    return width;
  }
};

inline PanelWindowMaker recordingWindows() {
  return [](CandidateBasePanel&) { return std::make_unique<platform::testing::RecordingPanel>(); };
}

inline std::vector<CandidateCellContent> hanCells(std::size_t count, std::size_t characters = 1) {
  std::vector<CandidateCellContent> cells;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    for (std::size_t c = 0; c < characters; ++c) text += "字";
    cells.push_back({text, std::nullopt});
  }
  return cells;
}

}  // namespace palvo::shell::candidates::testing

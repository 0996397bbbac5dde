// Text measured for the typing aids, so their layouts are values tested with a fixed measure and drawn with Qt's.
#pragma once

#include <string_view>

#include "shell/platform/geometry.h"

namespace palvo::shell::typing_aids {

using platform::Point;
using platform::Rect;
using platform::Size;

// The system font is 13 points here, as the desktop's default text is too small for a reference card.
inline constexpr double kSystemFontSize = 13;

enum class AidFont {
  guideTitle,  // system font + 1, semibold
  guideKey,    // monospaced system font, semibold
  guideTone,   // system font
  capLabel,    // 11 points
  capShift,    // 13 points
  capGlyph,    // 22 points
};
double pointSize(AidFont font);

class AidTextMeasure {
 public:
  virtual ~AidTextMeasure() = default;
  // The fitted size of one line of text.
  virtual Size size(std::string_view text, AidFont font) const = 0;
};

}  // namespace palvo::shell::typing_aids

// A measure with fixed advances for the typing aids: every character is 0.6 of the font size wide, a line 1.25
// times the size high.
#pragma once

#include <string_view>

#include "shell/typing_aids/aid_text.h"

namespace palvo::shell::typing_aids::testing {

class FixedAidMeasure final : public AidTextMeasure {
 public:
  double scale = 1;  // widens every text, for translations that run long
  Size size(std::string_view text, AidFont font) const override {
    double characters = 0;
    for (const unsigned char byte : text)
      if ((byte & 0xC0) != 0x80) ++characters;
    return {characters * pointSize(font) * 0.6 * scale, pointSize(font) * 1.25};
  }
};

}  // namespace palvo::shell::typing_aids::testing

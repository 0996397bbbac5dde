/*
 * Gives each kind of typing aid text its size, with the guide's sizes derived from the system font
 * size, so its title is 13 + 1 = 14.
 */
#include "shell/typing_aids/aid_text.h"

namespace palvo::shell::typing_aids {

double pointSize(AidFont font) {
  switch (font) {
    case AidFont::guideTitle: return kSystemFontSize + 1;
    case AidFont::guideKey:
    case AidFont::guideTone: return kSystemFontSize;
    case AidFont::capLabel: return 11;
    case AidFont::capShift: return 13;
    case AidFont::capGlyph: return 22;
  }
  // Reached only by a value outside the enumeration, since the switch has no default.
  return kSystemFontSize;
}

}  // namespace palvo::shell::typing_aids

// The tone-key guide and the phonetic-symbol keyboard drawn with QPainter, their window makers, and the Qt text
// measure their layouts use.
#pragma once

#include <QPainter>

#include "shell/typing_aids/telex_guide.h"
#include "shell/typing_aids/tps_keyboard.h"

namespace palvo::shell::typing_aids::qt {

QFont aidFont(AidFont font);

class QtAidMeasure final : public AidTextMeasure {
 public:
  Size size(std::string_view text, AidFont font) const override;
};

void paintTelexGuide(QPainter& painter, const GuideLayout& layout, bool dark);
void paintTpsKeyboard(QPainter& painter, const std::vector<KeyboardRow>& rows,
                      const std::vector<std::vector<TpsKeyboard::CapState>>& caps, bool dark);

// The guide's window lets every click through to the window beneath; the keyboard's takes clicks on its caps.
TelexGuide::WindowMaker guideWindowMaker();
TpsKeyboard::WindowMaker keyboardWindowMaker();

}  // namespace palvo::shell::typing_aids::qt

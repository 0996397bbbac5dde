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

namespace palvo::shell::typing_aids::qt {

// What the program creates once (after its QApplication) and gives every controller: the tone-key guide and the
// phonetic-symbol keyboard, over one text measure. The keyboard asks the core for its rows on its first show.
class QtTypingAids {
 public:
  QtTypingAids(TelexGuide::LanguageSource language, const platform::Screens& screens, platform::Scheduler& loop)
      : guide_(std::move(language), screens, measure_, guideWindowMaker()),
        keyboard_(keyboardRowsFromCore, screens, loop, keyboardWindowMaker()) {}
  QtTypingAids(const QtTypingAids&) = delete;
  QtTypingAids& operator=(const QtTypingAids&) = delete;

  // `ControllerEnvironment::telexGuide` and `::tpsKeyboard`.
  TelexGuide& telexGuide() { return guide_; }
  TpsKeyboard& tpsKeyboard() { return keyboard_; }

 private:
  QtAidMeasure measure_;
  TelexGuide guide_;
  TpsKeyboard keyboard_;
};

}  // namespace palvo::shell::typing_aids::qt

// The heads-up panels' shared placement, and the short notice naming the mode the user just switched to: centred
// on the main screen a third of the way up, 0.8 seconds, then a 0.25-second fade.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/candidates/candidate_metrics.h"
#include "shell/platform/panel.h"
#include "shell/platform/scheduler.h"
#include "shell/platform/screens.h"

namespace palvo::shell::candidates {

namespace hud {
// The visible frame of the screen under the pointer, else of the main screen.
std::optional<platform::Rect> typingScreenFrame(const platform::Screens& screens);
// The visible frame of the main screen.
std::optional<platform::Rect> noticeFrame(const platform::Screens& screens);
// Typing aids sit centred 24 points above the bottom of the typing screen.
platform::Point typingAidOrigin(platform::Rect typingScreen, platform::Size panel);
inline constexpr double kCornerRadius = 12;
}  // namespace hud

class ModeFlashPanel;
using NoticeWindowMaker = std::function<std::unique_ptr<platform::Panel>(const ModeFlashPanel&)>;

class ModeFlashPanel {
 public:
  static constexpr double kFontSize = 24;
  static constexpr std::chrono::milliseconds kStay{800};
  static constexpr std::chrono::milliseconds kFade{250};
  static constexpr std::chrono::milliseconds kFadeStep{25};

  ModeFlashPanel(platform::Scheduler& loop, const platform::Screens& screens, const TextMeasure& measure,
                 const NoticeWindowMaker& makeWindow);
  void flash(std::string text);

  const std::string& text() const { return text_; }
  double opacity() const { return opacity_; }
  bool isShowing() const { return window_->isVisible(); }
  platform::Size labelSize() const { return label_; }
  platform::Panel& window() { return *window_; }

 private:
  void fadeStep();

  platform::Scheduler& loop_;
  const platform::Screens& screens_;
  const TextMeasure& measure_;
  std::unique_ptr<platform::Panel> window_;
  std::string text_;
  platform::Size label_{};
  double opacity_ = 0;
  int fadeTicks_ = 0;
  platform::TimerHandle hideTask_;
};

}  // namespace palvo::shell::candidates

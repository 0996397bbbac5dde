/*
 * Places the heads-up panels on the screens and takes a notice through showing, staying and
 * fading. One timer handle serves both the stay and the fade, so dropping it at the start of a new
 * notice ends whichever phase the previous one was in.
 */
#include "shell/candidates/mode_notice.h"

#include <cmath>

#include "shell/candidates/candidate_look.h"

namespace palvo::shell::candidates {

namespace hud {

std::optional<platform::Rect> typingScreenFrame(const platform::Screens& screens) {
  const auto list = screens.screens();
  const auto pointer = screens.pointer();
  for (const auto& screen : list)
    if (screen.frame.contains(pointer)) return screen.visibleFrame;
  if (list.empty()) return std::nullopt;
  return list.front().visibleFrame;
}

std::optional<platform::Rect> noticeFrame(const platform::Screens& screens) {
  const auto list = screens.screens();
  if (list.empty()) return std::nullopt;
  return list.front().visibleFrame;
}

// On a 1000 by 800 frame at the origin, a 200 by 50 panel lands at (400, 726).
platform::Point typingAidOrigin(platform::Rect f, platform::Size panel) {
  return {f.x + f.width / 2 - panel.width / 2, f.y + f.height - 24 - panel.height};
}

}  // namespace hud

// The maker receives this object before text_ and the members after it are initialised, so it may
// keep the reference but must not read the text yet.
ModeFlashPanel::ModeFlashPanel(platform::Scheduler& loop, const platform::Screens& screens, const TextMeasure& measure,
                               const NoticeWindowMaker& makeWindow)
    : loop_(loop), screens_(screens), measure_(measure), window_(makeWindow(*this)) {}

void ModeFlashPanel::flash(std::string text) {
  hideTask_.reset();
  window_->hide();
  text_ = std::move(text);
  label_ = {std::ceil(measure_.systemWidth(text_, kFontSize)), std::ceil(measure_.lineHeight({}, kFontSize))};
  const platform::Size size{label_.width + 56, label_.height + 28};
  platform::Rect frame{0, 0, size.width, size.height};
  if (auto n = hud::noticeFrame(screens_)) {
    // A third of the way up from the bottom of the visible frame.
    frame.x = n->x + n->width / 2 - size.width / 2;
    // With a visible height of 900 and a notice 60 tall, y is 540 and the bottom edge stands at
    // 600.
    frame.y = n->y + n->height - n->height / 3 - size.height;
  }
  opacity_ = 1;
  window_->setOpacity(1);
  window_->showAt(frame);
  window_->update();
  hideTask_ = loop_.start_timer({kStay}, [this] {
    fadeTicks_ = 0;
    hideTask_ = loop_.start_timer({kFadeStep, kFadeStep}, [this] { fadeStep(); });
  });
}

void ModeFlashPanel::fadeStep() {
  ++fadeTicks_;
  // 250 / 25 gives ten steps: each tick takes a tenth off the opacity, and the tenth hides the
  // window.
  const int steps = static_cast<int>(kFade / kFadeStep);
  opacity_ = std::max(0.0, 1 - static_cast<double>(fadeTicks_) / steps);
  window_->setOpacity(opacity_);
  if (fadeTicks_ >= steps) {
    window_->hide();
    text_.clear();
    hideTask_.reset();
  }
}

}  // namespace palvo::shell::candidates

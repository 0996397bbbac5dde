// The on-screen phonetic-symbol keyboard: the core's rows of caps, fetched once, floating centred 24 points above
// the bottom of the screen being typed on. A click types the cap's glyph through the controller that showed it,
// with the generation it was shown with; a key the core reports typed lights its cap for 0.15 seconds.
// Nothing here waits: a flash sets a state and a timer, and a click only hands a text to the controller.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/controller/candidate_presenter.h"
#include "shell/platform/panel.h"
#include "shell/platform/scheduler.h"
#include "shell/platform/screens.h"

namespace palvo::shell::typing_aids {

using platform::Point;
using platform::Rect;
using platform::Size;

struct KeyCap {
  std::string label;
  std::string glyph;
  std::optional<std::string> shiftGlyph;
  friend bool operator==(const KeyCap&, const KeyCap&) = default;
};

struct KeyboardRow {
  double indent = 0;  // in key pitches
  std::vector<KeyCap> caps;
  friend bool operator==(const KeyboardRow&, const KeyboardRow&) = default;
};

// The rows as the core sends them ("tpsKeyboardRows"); empty when the core does not answer.
std::vector<KeyboardRow> keyboardRowsFromCore();

struct KeyboardGeometry {
  static constexpr double kCap = 48, kPitch = 54, kMargin = 12, kCornerRadius = 6;
  // An indent that is no number or negative is taken as none, so it never reaches a frame.
  static double usableIndent(double indent);
  static Size panelSize(const std::vector<KeyboardRow>& rows);
  // Cap `cap` of row `row` (0 is the top row), in the panel with y downwards.
  static Rect capFrame(const std::vector<KeyboardRow>& rows, std::size_t row, std::size_t cap);
};

class TpsKeyboard final : public TpsKeyboardPanel {
 public:
  static constexpr std::chrono::milliseconds kFlashDuration{150};

  struct CapState {
    bool isFlashed = false;
    bool isPressed = false;
    bool isLit = false;
  };
  using RowsSource = std::function<std::vector<KeyboardRow>()>;
  using WindowMaker = std::function<std::unique_ptr<platform::Panel>(TpsKeyboard&)>;

  TpsKeyboard(RowsSource rows, const platform::Screens& screens, platform::Scheduler& loop, WindowMaker makeWindow);

  void show(ComposingSessionToken owner, std::weak_ptr<TpsKeyboardTarget> target, std::int64_t generation) override;
  void hide() override;
  void flash(std::int64_t row, std::int64_t cap, ComposingSessionToken owner) override;
  std::optional<ComposingSessionToken> owner() const override { return owner_; }
  void putOutLights();

  // The mouse, in panel coordinates: a press lights the cap under it, a drag off it unlights it, and a release
  // inside it types: the shifted glyph in the upper half, the plain one in the lower half (shifted with Shift).
  void mouseDown(Point inPanel);
  void mouseDragged(Point inPanel);
  void mouseUp(Point inPanel, bool shiftHeld);

  const std::vector<KeyboardRow>& shownRows() const { return cachedRows_; }
  const std::vector<std::vector<CapState>>& caps() const { return capStates_; }
  bool isBuilt() const { return window_ != nullptr; }
  std::int64_t generation() const { return generation_; }
  platform::Panel* window() { return window_.get(); }
  int fetches() const { return fetches_; }

 private:
  const std::vector<KeyboardRow>& rows();
  void endFlash();
  void relight(std::size_t row, std::size_t cap);
  std::optional<std::pair<std::size_t, std::size_t>> capAt(Point p) const;

  RowsSource fetchRows_;
  const platform::Screens& screens_;
  platform::Scheduler& loop_;
  WindowMaker makeWindow_;
  std::unique_ptr<platform::Panel> window_;
  std::vector<std::vector<CapState>> capStates_;
  std::optional<std::pair<std::size_t, std::size_t>> flashedCap_;
  platform::TimerHandle flashTask_;
  std::optional<ComposingSessionToken> owner_;
  std::weak_ptr<TpsKeyboardTarget> target_;
  std::int64_t generation_ = 0;
  std::vector<KeyboardRow> cachedRows_;
  std::optional<std::pair<std::size_t, std::size_t>> pressedCap_;
  int fetches_ = 0;
};

}  // namespace palvo::shell::typing_aids

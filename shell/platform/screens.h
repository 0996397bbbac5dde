// The screens of the desktop and the pointer, for placing panels next to the caret.
#pragma once

#include <vector>

#include "shell/platform/geometry.h"

namespace palvo::shell::platform {

struct Screen {
  Rect frame;
  Rect visibleFrame;  // without panels and docks
  double scale = 1;   // device pixels per point
  friend bool operator==(const Screen&, const Screen&) = default;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // In the platform's order; the first is the main screen. Empty without a display.
  virtual std::vector<Screen> screens() const = 0;
  virtual Point pointer() const = 0;
};

}  // namespace palvo::shell::platform

// A floating panel: a frameless tool window that never takes focus (candidate window, keyboard, notices).
// The shell's logic sizes and places it; what it paints is the window's own business.
#pragma once

#include "shell/platform/geometry.h"

namespace palvo::shell::platform {

class Panel {
 public:
  virtual ~Panel() = default;
  virtual void showAt(Rect frame) = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  virtual Rect frame() const = 0;
  // Asks for a repaint with the current content.
  virtual void update() = 0;
  // 1 is opaque; notices fade out through it.
  virtual void setOpacity(double) {}
};

}  // namespace palvo::shell::platform

// The desktop's screens through QGuiApplication, in global logical coordinates.
#pragma once

#include "shell/platform/screens.h"

namespace palvo::shell::platform::qt {

class QtScreens final : public Screens {
 public:
  std::vector<Screen> screens() const override;
  Point pointer() const override;
};

}  // namespace palvo::shell::platform::qt

// Empties every font-derived cache when the set of fonts changes (fonts installed or removed on the computer,
// files registered or unregistered in this process), then tells the font page.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "shell/fonts/registered_face.h"
#include "shell/platform/fonts.h"
#include "shell/platform/scheduler.h"

namespace palvo::shell::fonts {

class FontRegistryObserver {
 public:
  FontRegistryObserver(platform::Fonts& fonts, platform::Scheduler& mainLoop, RegisteredFace& faces)
      : fonts_(fonts), mainLoop_(mainLoop), faces_(faces) {}

  // Starts listening; the notification only schedules the emptying on the main loop, whatever thread it comes on.
  void install();

  // Caches outside this module that hold font-derived values (column floors, built candidate windows) add their
  // own emptying here; each runs after the face caches, in the order added.
  [[nodiscard]] platform::Observation addCacheDropper(std::function<void()> drop);
  // Told after each emptying, on the main loop.
  [[nodiscard]] platform::Observation subscribeCachesDropped(std::function<void()> handler);

 private:
  void forgetFontDerivedCaches();

  platform::Fonts& fonts_;
  platform::Scheduler& mainLoop_;
  RegisteredFace& faces_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  platform::Observation observation_;
  std::map<int, std::function<void()>> droppers_;
  std::map<int, std::function<void()>> subscribers_;
  int nextKey_ = 0;
};

}  // namespace palvo::shell::fonts

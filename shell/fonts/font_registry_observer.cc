#include "shell/fonts/font_registry_observer.h"

namespace palvo::shell::fonts {

void FontRegistryObserver::install() {
  // An emptying still queued when the observer goes away is skipped.
  std::weak_ptr<int> alive = alive_;
  observation_ = fonts_.observeChanges([this, alive] {
    mainLoop_.post([this, alive] {
      if (!alive.expired()) forgetFontDerivedCaches();
    });
  });
}

platform::Observation FontRegistryObserver::addCacheDropper(std::function<void()> drop) {
  const int key = nextKey_++;
  droppers_.emplace(key, std::move(drop));
  return platform::Observation([this, key] { droppers_.erase(key); });
}

platform::Observation FontRegistryObserver::subscribeCachesDropped(std::function<void()> handler) {
  const int key = nextKey_++;
  subscribers_.emplace(key, std::move(handler));
  return platform::Observation([this, key] { subscribers_.erase(key); });
}

void FontRegistryObserver::forgetFontDerivedCaches() {
  faces_.emptyCaches();
  // Copies: a handler may drop its own registration.
  for (auto& [key, drop] : std::map(droppers_)) drop();
  for (auto& [key, handler] : std::map(subscribers_)) handler();
}

}  // namespace palvo::shell::fonts

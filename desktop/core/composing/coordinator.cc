/*
 * Guards one composing manager and one candidate source with a mutex and hands them to one session
 * token at a time. Taking or releasing ownership goes through start_generation, which empties the
 * composition under a new number. The runtime creates its coordinator on first use.
 */
#include "desktop/core/composing/coordinator.h"

#include "desktop/core/engine/first_key_setup.h"
#include "engine/common/log.h"

namespace palvo_desktop_core::composing::coordinator {
namespace {

constexpr std::string_view kTarget = "palvo_desktop_core::composing::coordinator";

}  // namespace

// `next_word_` is declared before `manager_` in the class because the manager is constructed with
// it. The body then gives the manager the starting generation, 1.
ComposingSessionCoordinator::ComposingSessionCoordinator(std::shared_ptr<const SettingsProvider> settings,
                                                         std::shared_ptr<const Clock> clock,
                                                         const EngineBridge& bridge)
    : settings_(std::move(settings)),
      clock_(std::move(clock)),
      next_word_(bridge),
      manager_(settings_, next_word_, *clock_, bridge) {
  manager_.set_generation(generation_);
}

void ComposingSessionCoordinator::start_generation() {
  ++generation_;
  manager_.reset();
  manager_.set_generation(generation_);
  manager_.forget_context(settings_->current()->engine_settings());
}

bool ComposingSessionCoordinator::activate(ComposingSessionToken token) {
  std::lock_guard lock(mutex_);
  // An empty owner differs from every token, so the first activation also starts a generation.
  if (owner_ != token) {
    palvo::log::debug(kTarget, "context ownership changed");
    start_generation();
    owner_ = token;
  }
  candidates_.clear();
  return manager_.is_composing();
}

bool ComposingSessionCoordinator::release(ComposingSessionToken token) {
  std::lock_guard lock(mutex_);
  // A late release from a former owner must not wipe the composition of the session that took
  // over.
  if (owner_ != token) return false;
  palvo::log::debug(kTarget, "context ownership released");
  start_generation();
  owner_.reset();
  return true;
}

std::optional<ComposingSessionToken> ComposingSessionCoordinator::owner() const {
  std::lock_guard lock(mutex_);
  return owner_;
}

std::uint64_t ComposingSessionCoordinator::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace palvo_desktop_core::composing::coordinator

namespace palvo_desktop_core {

ComposingSessionCoordinator& DesktopRuntime::coordinator() const {
  // Concurrent first callers wait here until one of them has built the coordinator.
  std::call_once(coordinator_made, [this] {
    // The local hides the member of the same name, hence `this->`.
    auto clock = this->clock ? this->clock : std::make_shared<const SystemClock>();
    coordinator_state =
        std::make_shared<ComposingSessionCoordinator>(settings, std::move(clock), runtime::engine_bridge_of(*this));
  });
  return *coordinator_state;
}

}  // namespace palvo_desktop_core

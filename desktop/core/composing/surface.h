// What the manager and the executor hand their results to: engine effects to play into the shell, and the
// executor's own shell instructions.
#pragma once

#include <cstdint>
#include <string_view>

#include "desktop/core/engine/transition.h"

namespace palvo_desktop_core::composing::surface {

class ComposingEffectExecutor {
 public:
  virtual ~ComposingEffectExecutor() = default;
  virtual void execute(const engine::transition::Effect& effect) = 0;
};

class IntentSurface {
 public:
  virtual ~IntentSurface() = default;
  // The candidate source changed: show its cells, or close the list when it is empty.
  virtual void list_changed() = 0;
  virtual void insert_external(std::string_view text) = 0;
  virtual void tps_keyboard_cap_typed(std::uint32_t row, std::uint32_t cap) = 0;
  virtual void arm_swap() = 0;
};

}  // namespace palvo_desktop_core::composing::surface

namespace palvo_desktop_core {
using composing::surface::ComposingEffectExecutor;
using composing::surface::IntentSurface;
}  // namespace palvo_desktop_core

// The desktop's port to the next-word engine: characters typed outside a composition and forgetting the context.
#pragma once

#include <cstdint>
#include <string_view>

#include "desktop/core/engine/bridge.h"

namespace palvo_desktop_core::engine::next_word {

class NextWordPort {
 public:
  virtual ~NextWordPort() = default;
  virtual void character_typed(std::string_view text, const EngineSettings& settings, std::uint64_t generation,
                               std::int64_t now_ms) = 0;
  virtual void forget_context(const EngineSettings& settings, std::uint64_t generation, std::int64_t now_ms) = 0;
};

// Over the engine bridge; keeps no state of its own.
class EngineNextWord final : public NextWordPort {
 public:
  explicit EngineNextWord(const EngineBridge& bridge) : bridge_(&bridge) {}

  // "nextwordWordSelected" with the text alone: no roman, no prediction, no preceding words.
  void character_typed(std::string_view text, const EngineSettings& settings, std::uint64_t generation,
                       std::int64_t now_ms) override;
  // "nextwordResetAll".
  void forget_context(const EngineSettings& settings, std::uint64_t generation, std::int64_t now_ms) override;

 private:
  const EngineBridge* bridge_;
};

}  // namespace palvo_desktop_core::engine::next_word

namespace palvo_desktop_core {
using engine::next_word::EngineNextWord;
using engine::next_word::NextWordPort;
}  // namespace palvo_desktop_core

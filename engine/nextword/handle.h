// The process-wide next-word engine behind its two locks (the engine, then the last caller generation).
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>

#include "engine/nextword/decide.h"
#include "engine/nextword/reading_services.h"
#include "engine/nextword/types.h"

namespace palvo::nextword {

class EngineHandle {
 public:
  // Tests build their own; the system uses instance().
  EngineHandle() = default;
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;

  static EngineHandle& instance();

  // Serves one request. `generation` is the caller's generation (the envelope's, or the handshake context's); a
  // change clears the context before the method is looked at, so even a refused request moves to it.
  // A fault inside resets the whole engine to its initial state and is answered as NextWordErrorKind::Internal;
  // the engine keeps serving.
  std::expected<Recorded, NextWordError> handle_recording(const RequestMethod& method, const PredictionConfig& config,
                                                          std::uint64_t generation, const ReadingServices& readings);

  // The context word while it still counts as the previous word at `now_ms` (for the fetch at a position).
  std::optional<Word> previous_word_at(std::int64_t now_ms) const;

  // A copy of the state, for tests and diagnostics.
  Engine snapshot() const;

 private:
  std::expected<Recorded, NextWordError> apply(const Intent& intent, const PredictionConfig& config,
                                               const ReadingServices& readings);

  mutable std::mutex engine_mutex_;
  Engine engine_;
  mutable std::mutex last_generation_mutex_;
  std::uint64_t last_generation_ = 0;
};

}  // namespace palvo::nextword

/*
 * Runs requests one at a time against a single shared engine state. handle_recording compares the
 * caller's generation with the last one seen, clears the context on a change, and passes an
 * accepted intent to apply. There the intent's type picks the decision function, whose result
 * travels back with any associations it learned. The two read methods share the engine lock with
 * that path and return copies.
 */
#include "engine/nextword/handle.h"

#include <exception>
#include <string>
#include <type_traits>

#include "engine/nextword/filter.h"

namespace palvo::nextword {
namespace {

// Rethrows the exception being handled to recover its message, so it may only be called from
// inside a catch block; with no active exception, the bare throw ends the process.
std::string describe_current_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    return std::string("nextword engine fault: ") + e.what();
  } catch (...) {
    return "nextword engine fault";
  }
}

}  // namespace

EngineHandle& EngineHandle::instance() {
  static EngineHandle handle;
  return handle;
}

std::expected<Recorded, NextWordError> EngineHandle::handle_recording(const RequestMethod& method,
                                                                      const PredictionConfig& config,
                                                                      std::uint64_t generation,
                                                                      const ReadingServices& readings) {
  // Both locks are held until return, so the generation check, the clear and the decision form one
  // step that no other request can split.
  std::lock_guard engine_lock(engine_mutex_);
  std::lock_guard generation_lock(last_generation_mutex_);
  try {
    // The stored value starts at 0: a first request under generation 0 clears nothing, while one
    // under 5 does.
    if (generation != last_generation_) {
      clear_for_generation_change(engine_);
      last_generation_ = generation;
    }
    if (!method) return std::unexpected(method.error());
    return apply(*method, config, readings);
  } catch (...) {
    // A half-applied decision must not outlive the request: start over from an empty context.
    engine_ = Engine{};
    last_generation_ = 0;
    return std::unexpected(NextWordError::internal(describe_current_exception()));
  }
}

std::expected<Recorded, NextWordError> EngineHandle::apply(const Intent& intent, const PredictionConfig& config,
                                                           const ReadingServices& readings) {
  return std::visit(
      [&](const auto& member) -> std::expected<Recorded, NextWordError> {
        using T = std::decay_t<decltype(member)>;
        Recorded recorded{.associations = {}, .result = DecideResult{}};
        if constexpr (std::is_same_v<T, WordSelected>) {
          recorded.result = decide_word_selected(engine_, member, config, recorded.associations);
        } else if constexpr (std::is_same_v<T, Backspace>) {
          recorded.result = decide_backspace(engine_, member);
        } else if constexpr (std::is_same_v<T, ContextTimeoutFired> || std::is_same_v<T, ResetAll>) {
          recorded.result = reset_and_clear_predictions(engine_);
        } else if constexpr (std::is_same_v<T, ClearForNewComposing>) {
          recorded.result = decide_clear_for_new_composing(engine_);
        } else if constexpr (std::is_same_v<T, UpdateLastSelectedWord>) {
          // Only the engine is passed on, so the intent's text and roman have no influence on this
          // answer.
          recorded.result = unchanged(engine_);
        } else if constexpr (std::is_same_v<T, SetPredictionsVisible>) {
          recorded.result = decide_set_predictions_visible(engine_, member.visible);
        } else {
          // Makes a new intent type without its own branch a compile error instead of letting it
          // be treated as a filter request.
          static_assert(std::is_same_v<T, FilterPredictions>);
          // The query is judged against the engine's own generation, which is separate from the
          // caller generation in last_generation_.
          auto filtered = filter::filter(engine_.generation, member.raw, member.query_generation, member.now_ms,
                                         member.limit, config, readings);
          if (!filtered) return std::unexpected(std::move(filtered.error()));
          recorded.result = std::move(*filtered);
        }
        return recorded;
      },
      intent);
}

std::optional<Word> EngineHandle::previous_word_at(std::int64_t now_ms) const {
  std::lock_guard lock(engine_mutex_);
  return previous_word(engine_, now_ms);
}

Engine EngineHandle::snapshot() const {
  std::lock_guard lock(engine_mutex_);
  return engine_;
}

}  // namespace palvo::nextword

// The one composing context all clients share: which session token owns it, the generation that every engine
// request for it carries, and the composing manager and candidate source behind it. Many input controllers take
// the context in turn; a change of owner, or a release by the owner, starts a new generation with an empty
// composition.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "desktop/core/composing/manager.h"
#include "desktop/core/composing/presentation.h"
#include "desktop/core/desktop_runtime.h"
#include "desktop/core/engine/next_word.h"

namespace palvo_desktop_core::composing::coordinator {

using ComposingSessionToken = std::uint64_t;

class ComposingSessionCoordinator {
 public:
  ComposingSessionCoordinator(std::shared_ptr<const SettingsProvider> settings, std::shared_ptr<const Clock> clock,
                              const EngineBridge& bridge);
  ComposingSessionCoordinator(const ComposingSessionCoordinator&) = delete;
  ComposingSessionCoordinator& operator=(const ComposingSessionCoordinator&) = delete;

  // What the owner's request works on, reachable only under the context's lock.
  struct Context {
    ComposingManager& manager;
    CandidateSource& candidates;
  };

  // Takes the context for `token`: on a change of owner a new generation, an empty composition and a forgotten
  // next-word context. The candidate source is cleared in every case. Answers whether a composition is open.
  bool activate(ComposingSessionToken token);
  // Gives the context up when `token` owns it (new generation, empty composition; the candidate source is kept).
  // False when `token` is not the owner: nothing changes.
  bool release(ComposingSessionToken token);

  // Runs `work(Context&)` under the context's lock when `token` owns the context; nothing otherwise.
  template <class Work>
  auto if_owner(ComposingSessionToken token, Work&& work) -> std::optional<decltype(work(std::declval<Context&>()))> {
    std::lock_guard lock(mutex_);
    if (owner_ != token) return std::nullopt;
    Context context{manager_, candidates_};
    return work(context);
  }

  std::optional<ComposingSessionToken> owner() const;
  std::uint64_t generation() const;

 private:
  // Under the lock: a new generation, an empty composition, the next-word context forgotten.
  void start_generation();

  std::shared_ptr<const SettingsProvider> settings_;
  std::shared_ptr<const Clock> clock_;
  EngineNextWord next_word_;
  mutable std::mutex mutex_;  // guards everything below
  std::optional<ComposingSessionToken> owner_;
  std::uint64_t generation_ = 1;
  ComposingManager manager_;
  CandidateSource candidates_;
};

}  // namespace palvo_desktop_core::composing::coordinator

namespace palvo_desktop_core {
using composing::coordinator::ComposingSessionCoordinator;
using composing::coordinator::ComposingSessionToken;
}  // namespace palvo_desktop_core

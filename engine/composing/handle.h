#pragma once
// The process-wide composing engine: one composition behind one lock, the generation rule that ties it to the
// current owner of the composing context, and the entry operations the dispatcher calls.
//
// A fault inside a request (an exception out of a transition or a listing) answers that request with an
// Internal error and resets the composition to idle; the lock is never left broken.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include "composing.pb.h"
#include "engine/composing/api.h"
#include "engine/composing/lexicon_access.h"
#include "engine/ranking/raw_candidate.h"
#include "envelope.pb.h"

namespace palvo::composing {

struct ListingAnswer {
  engine::ComposingResponse response;
  std::optional<ListedAbbreviations> listing;
  // With `FetchAtPos::cells_deferred`: the listed candidates, in order, not yet cells of `response`
  // (`listing::build_cells` makes them so).
  std::optional<std::vector<lexicon::continuous::RawCandidate>> unbuilt;
};

// What the engine does with one intent. The transitions, the preedit and the listing query plug in here.
class Transitions {
 public:
  virtual ~Transitions() = default;
  // Applies a mutating intent to `state` (idle when empty) under the engine lock.
  virtual Applied apply(const Intent& intent, const engine::AppConfig& config, ConversionFrequency* port,
                        const ListedAbbreviations* listing, std::optional<EngineState>& state) = 0;
  // The candidate listing on a snapshot, run without the engine lock.
  virtual ListingAnswer list(const EngineSnapshot& snapshot, const intent::FetchAtPos& fetch,
                             const engine::AppConfig& config) = 0;
  // The answer of an idle composition: its preedit, no effects, no candidates, no commit.
  virtual engine::ComposingResponse idle_response(const engine::AppConfig& config) = 0;
};

// Until the transitions are plugged in: every intent answers the current preedit with no effects.
std::unique_ptr<Transitions> make_preedit_only_transitions();

namespace listing_basis {
std::optional<WordListStart> start_of(const std::optional<EngineState>& state, const engine::AppConfig& config);
bool matches(const ListingBasis& basis, const std::optional<EngineState>& state, const engine::AppConfig& config);
}  // namespace listing_basis

// Characters of the composition: every nailed typed text and the buffer.
std::size_t composition_chars(const EngineState& state);

class EngineHandle {
 public:
  explicit EngineHandle(std::unique_ptr<Transitions> transitions);
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;

  // The process-wide engine, created on first use.
  static EngineHandle& instance();

  // `port` is absent while user data is not open.
  std::expected<Applied, ComposingError> handle_ranked(const engine::ComposingRequest& request,
                                                       const engine::AppConfig& config, std::uint64_t generation,
                                                       ConversionFrequency* port);
  std::expected<engine::ComposingResponse, ComposingError> handle(const engine::ComposingRequest& request,
                                                                  const engine::AppConfig& config,
                                                                  std::uint64_t generation);

  // A copy of the listing and state while `generation` is current; none once it has moved on.
  std::optional<EngineSnapshot> engine_at(std::uint64_t generation) const;
  // Keeps `listing` when the generation and the composition it was built for are still current.
  void remember_listing(std::uint64_t generation, std::optional<ListedAbbreviations> listing,
                        const engine::AppConfig& config);

  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  // The context the last fetch made, for the next fetch to take while it would be made of the same: the keys
  // typed after one word all list under that word's context.
  std::shared_ptr<const KeptContext> kept_context() const;
  void keep_context(std::shared_ptr<const KeptContext> kept);

  // The plugged listing query on a snapshot; takes no lock (the fetch at a position calls it).
  ListingAnswer list(const EngineSnapshot& snapshot, const intent::FetchAtPos& fetch,
                     const engine::AppConfig& config) const {
    return transitions_->list(snapshot, fetch, config);
  }

 private:
  std::expected<Applied, ComposingError> apply_locked(const Intent& intent, const engine::AppConfig& config,
                                                      std::uint64_t generation, ConversionFrequency* port);
  void reset_after_fault(std::string_view what);

  std::unique_ptr<Transitions> transitions_;
  mutable std::mutex mutex_;
  // Guarded by mutex_:
  std::optional<ListedAbbreviations> listed_;
  std::optional<EngineState> state_;
  // Written under mutex_, read without it by the two generation pre-checks.
  std::atomic<std::uint64_t> generation_{0};
  // Apart from the composition: a fetch runs outside its lock.
  mutable std::mutex context_mutex_;
  std::shared_ptr<const KeptContext> kept_context_;
};

}  // namespace palvo::composing

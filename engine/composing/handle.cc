/*
 * Runs composing requests against one shared composition. A request becomes an intent; a mutating
 * intent is applied in place under the engine lock, whereas a fetch lists from a copied snapshot
 * without it and stores its listing afterwards only if the composition still matches. A generation
 * number ties state and listing to their owner: a mutating intent with a different number starts
 * from idle, and a fetch with one gets the idle answer. Faults in a transition or listing drop
 * both state and listing.
 */
#include "engine/composing/handle.h"

#include <algorithm>
#include <exception>

#include "engine/common/log.h"
#include "engine/composing/conversion.h"
#include "engine/composing/requests.h"
#include "engine/composing/text_utils.h"
#include "engine/composing/transitions.h"

namespace palvo::composing {
namespace {

constexpr std::string_view kCategory = "composing::handle";

std::uint32_t utf16_length(std::string_view text) {
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    // Code points above 0xFFFF take a surrogate pair, so "a" followed by U+20000 counts 3 units.
    units += text::decode_at(text, i, &len) > 0xFFFF ? 2 : 1;
    i += len;
  }
  return units;
}

class PreeditOnlyTransitions final : public Transitions {
 public:
  // The intent is ignored and the state only read, so repeated calls give the same preedit.
  Applied apply(const Intent&, const engine::AppConfig& config, ConversionFrequency*, const ListedAbbreviations*,
                std::optional<EngineState>& state) override {
    Applied applied;
    if (!state) {
      applied.response = idle_response(config);
      return applied;
    }
    auto* preedit = applied.response.mutable_preedit();
    std::string shown;
    for (const auto& segment : state->nailed) shown += segment.shown_text;
    preedit->set_raw_input(state->buffer);
    // The state's caret is a byte offset into the buffer, while the preedit's counts UTF-16 units
    // from the start of the nailed text. With "台" nailed and the caret at byte 2 of "gua", the
    // result is 1 + 2 = 3. This must run before the buffer is appended to the shown text.
    preedit->set_caret_utf16(utf16_length(shown) + utf16_length(std::string_view(state->buffer).substr(0, state->caret)));
    shown += state->buffer;
    preedit->set_display_text(shown);
    applied.response.set_is_composing(true);
    return applied;
  }
  ListingAnswer list(const EngineSnapshot&, const intent::FetchAtPos&, const engine::AppConfig& config) override {
    return {idle_response(config), std::nullopt, std::nullopt};
  }
  engine::ComposingResponse idle_response(const engine::AppConfig&) override {
    engine::ComposingResponse response;
    response.mutable_preedit();
    return response;
  }
};

// Characters a text-carrying intent adds at most; nullopt for a Start, which begins anew.
std::optional<std::size_t> added_chars(const Intent& intent) {
  if (const auto* append = std::get_if<intent::Append>(&intent)) return text::char_count(append->ch);
  if (const auto* telex = std::get_if<intent::TelexKey>(&intent)) return text::char_count(telex->key);
  if (const auto* tps = std::get_if<intent::TpsKey>(&intent)) return text::char_count(tps->key);
  return 0;
}

}  // namespace

std::unique_ptr<Transitions> make_preedit_only_transitions() { return std::make_unique<PreeditOnlyTransitions>(); }

// Nailed segments count by what was typed, not by what is shown: "tai5" nailed as "台" with "gu" in
// the buffer makes 4 + 2 = 6.
std::size_t composition_chars(const EngineState& state) {
  std::size_t n = text::char_count(state.buffer);
  for (const auto& segment : state.nailed) n += text::char_count(segment.typed_text);
  return n;
}

namespace listing_basis {

std::optional<WordListStart> start_of(const std::optional<EngineState>& state, const engine::AppConfig& config) {
  if (!state || !conversion::is_requested_for_composition(state->nailed, state->buffer, config)) return std::nullopt;
  // At the very front of the buffer there is no text before the caret to list, so the last nailed
  // pick is the start instead.
  if (state->caret == 0 && !state->nailed.empty()) return ReopenLastNailed{};
  // Without a conversion made under the current settings there are no word boundaries to rely on,
  // so the list starts at the buffer's beginning.
  if (!state->conversion || !config.has_hanji_conversion() || !conversion::settings_match(*state->conversion, config)) {
    return InBuffer{0};
  }
  const auto& segments = state->conversion->segments;
  // An exact end is looked for first, because the fallback below would start after that word. With
  // segments 0-3 and 3-7, caret 7 gives 3 here, but the fallback would give 7; caret 5 matches no
  // end and falls back to 3.
  for (const auto& segment : segments) {
    if (segment.end == state->caret) return InBuffer{segment.start};
  }
  std::uint64_t from = 0;
  for (const auto& segment : segments) {
    if (segment.end <= state->caret) from = std::max(from, segment.end);
  }
  return InBuffer{from};
}

// The caret is compared only through the start it yields, so moving it within one word, say from 4
// to 5 in a segment 3-7, keeps the listing valid.
bool matches(const ListingBasis& basis, const std::optional<EngineState>& state, const engine::AppConfig& config) {
  return state && basis.buffer == state->buffer && basis.nailed == state->nailed &&
         basis.start == start_of(state, config);
}

}  // namespace listing_basis

EngineHandle::EngineHandle(std::unique_ptr<Transitions> transitions) : transitions_(std::move(transitions)) {}

EngineHandle& EngineHandle::instance() {
  // A function-local static is built once even when several threads make the first call.
  static EngineHandle handle(transition::make_transitions());
  return handle;
}

std::expected<engine::ComposingResponse, ComposingError> EngineHandle::handle(const engine::ComposingRequest& request,
                                                                              const engine::AppConfig& config,
                                                                              std::uint64_t generation) {
  auto applied = handle_ranked(request, config, generation, nullptr);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return std::move(applied->response);
}

std::expected<Applied, ComposingError> EngineHandle::handle_ranked(const engine::ComposingRequest& request,
                                                                   const engine::AppConfig& config,
                                                                   std::uint64_t generation,
                                                                   ConversionFrequency* port) {
  std::optional<Intent> intent;
  try {
    // Conversion happens before the lock and touches no state, so a request that fails here leaves
    // the composition as it was.
    intent = requests::to_intent(request);
  } catch (const std::exception& e) {
    return std::unexpected(ComposingError::internal(e.what()));
  }
  if (!intent) return std::unexpected(ComposingError::missing_method());

  if (const auto* fetch = std::get_if<intent::FetchAtPos>(&*intent)) {
    try {
      Applied applied;
      // The snapshot is a copy, so the listing can run while other requests change the
      // composition.
      const auto snapshot = engine_at(generation);
      if (!snapshot) {
        applied.response = transitions_->idle_response(config);
        return applied;
      }
      ListingAnswer answer = transitions_->list(*snapshot, *fetch, config);
      remember_listing(generation, std::move(answer.listing), config);
      applied.response = std::move(answer.response);
      return applied;
    } catch (const std::exception& e) {
      reset_after_fault(e.what());
      return std::unexpected(ComposingError::internal(e.what()));
    } catch (...) {
      reset_after_fault("unknown");
      return std::unexpected(ComposingError::internal("unknown"));
    }
  }
  return apply_locked(*intent, config, generation, port);
}

std::expected<Applied, ComposingError> EngineHandle::apply_locked(const Intent& intent, const engine::AppConfig& config,
                                                                  std::uint64_t generation, ConversionFrequency* port) {
  std::unique_lock lock(mutex_);
  // Writers hold the lock, so a relaxed load is enough here. The former owner's composition and
  // listing are dropped before the new number is published.
  if (generation_.load(std::memory_order_relaxed) != generation) {
    state_.reset();
    listed_.reset();
    generation_.store(generation, std::memory_order_release);
  }

  // The walk must never see megabytes of input: refuse before anything changes.
  if (const auto added = added_chars(intent)) {
    const std::size_t now = state_ ? composition_chars(*state_) : 0;
    if (now + *added > conversion::kMaxCompositionChars) return std::unexpected(ComposingError::too_long(now + *added));
  } else if (const auto* start = std::get_if<intent::Start>(&intent)) {
    const std::size_t chars = text::char_count(start->text);
    if (chars > conversion::kMaxCompositionChars) return std::unexpected(ComposingError::too_long(chars));
  }

  // Transitions edit the state in place, so a copy is needed to undo one whose result is too long.
  std::optional<EngineState> before = state_;
  try {
    Applied applied = transitions_->apply(intent, config, port, listed_ ? &*listed_ : nullptr, state_);
    // This measures the result itself: 256 characters pass, 257 put the old composition back and
    // leave the listing as it was.
    if (state_ && composition_chars(*state_) > conversion::kMaxCompositionChars) {
      const std::size_t chars = composition_chars(*state_);
      state_ = std::move(before);
      return std::unexpected(ComposingError::too_long(chars));
    }
    // The listing belongs to the composition it was built for: once that ends (or a Start replaces it), a
    // pick in the next composition must not be measured against it.
    if (!state_ || std::holds_alternative<intent::Start>(intent)) listed_.reset();
    if (applied.response.has_commit()) {
      const auto& effects = applied.response.effect();
      // The flag is derived from the effects the transition produced, and only when there is a
      // commit to carry it.
      const bool taught = std::any_of(effects.begin(), effects.end(),
                                      [](const engine::Effect& e) { return e.has_next_word_word_selected(); });
      applied.response.mutable_commit()->set_taught_next_word(taught);
    }
    return applied;
  } catch (const std::exception& e) {
    // An exception may leave the state half changed, so it is cleared rather than restored. The
    // fields are reset directly because calling reset_after_fault here would lock the already held
    // mutex again.
    state_.reset();
    listed_.reset();
    log::error(kCategory, "composing.request_failed error={}", e.what());
    return std::unexpected(ComposingError::internal(e.what()));
  } catch (...) {
    state_.reset();
    listed_.reset();
    log::error(kCategory, "composing.request_failed error=unknown");
    return std::unexpected(ComposingError::internal("unknown"));
  }
}

// Takes the engine lock itself, so callers must not hold it.
void EngineHandle::reset_after_fault(std::string_view what) {
  log::error(kCategory, "composing.request_failed error={}", what);
  std::lock_guard lock(mutex_);
  state_.reset();
  listed_.reset();
}

std::optional<EngineSnapshot> EngineHandle::engine_at(std::uint64_t generation) const {
  // The first check turns away an outdated request without waiting for the lock. The second is
  // needed because the generation may change during that wait.
  if (generation_.load(std::memory_order_acquire) != generation) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (generation_.load(std::memory_order_relaxed) != generation) return std::nullopt;
  return EngineSnapshot{listed_, state_};
}

std::shared_ptr<const KeptContext> EngineHandle::kept_context() const {
  std::lock_guard lock(context_mutex_);
  // The returned pointer shares ownership, so a fetch can go on using its context after another
  // one replaces it.
  return kept_context_;
}

void EngineHandle::keep_context(std::shared_ptr<const KeptContext> kept) {
  std::lock_guard lock(context_mutex_);
  kept_context_ = std::move(kept);
}

void EngineHandle::remember_listing(std::uint64_t generation, std::optional<ListedAbbreviations> listing,
                                   const engine::AppConfig& config) {
  // A fetch that produced no listing leaves the remembered one in place.
  if (!listing) return;
  if (generation_.load(std::memory_order_acquire) != generation) return;
  std::lock_guard lock(mutex_);
  if (generation_.load(std::memory_order_relaxed) != generation) return;
  // The composition may have changed while the listing was built. One that no longer matches is
  // discarded, since later picks are applied against whatever is stored here.
  if (listing_basis::matches(listing->basis, state_, config)) listed_ = std::move(listing);
}

}  // namespace palvo::composing

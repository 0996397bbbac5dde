/*
 * Session calls share one path here: check that the token owns input, build a request with the
 * panel state, attach a settings snapshot and pass it to `exchange`, which reduces the answer to
 * answered, not answered or internal failure. `activate` claims ownership; without it the key,
 * commit, symbol, keyboard and represent calls return `nullopt` and send nothing. Where a call
 * returns effects, an internal failure is turned into a cancel request plus effects that tidy the
 * client. `isOwnerComposing_` carries the composing state from one answer to the next call, where
 * it decides about swapping and about what a recovery must clear.
 */
#include "shell/controller/composing_backend.h"

#include <limits>

#include "shell/app/debug_logger.h"
#include "shell/app/engine_bridge.h"

namespace palvo::shell {
namespace ds = desktop_shell;

ComposingBackend& ComposingBackend::shared() {
  // Built on the first call and kept for the life of the process. The lambda looks up the engine
  // bridge at each check, so constructing the backend does not touch it.
  static ComposingBackend backend(
      ComposingSessionCoordinator::shared(), DesktopCoreRuntime::configured, DesktopCoreBridge::send,
      [](std::string_view symbol) { return EngineBridge::shared().isAttachingPunctuation(symbol); });
  return backend;
}

// The coordinator is held by reference and must outlive the backend; the three callables are taken
// over by move.
ComposingBackend::ComposingBackend(ComposingSessionCoordinator& coordinator, Runtime runtime,
                                   DesktopCoreBridge::Transport transport, PunctuationCheck isAttachingPunctuation)
    : coordinator_(coordinator),
      runtime_(std::move(runtime)),
      transport_(std::move(transport)),
      isAttachingPunctuation_(std::move(isAttachingPunctuation)) {}

std::optional<ds::SettingsSnapshot> ComposingBackend::snapshot(const platform::PreferenceStore& settings) const {
  // The local shared pointer keeps the runtime alive while its settings are read. An empty getter
  // and a getter that yields null both end in no snapshot, which callers pass on to the bridge as
  // it is.
  const auto runtime = runtime_ ? runtime_() : nullptr;
  if (!runtime) return std::nullopt;
  return DesktopCoreRuntime::settingsSnapshot(runtime->settings, settings);
}

namespace {

// The window's indices travel as unsigned 32-bit values; one that does not fit is left out rather than wrapped.
std::optional<std::uint32_t> wireIndex(std::optional<std::int64_t> index, std::string_view what) {
  if (!index) return std::nullopt;
  // Both ends are checked before the cast: 4294967295 still passes, while -1 and 4294967296 are
  // logged and dropped. Without the check, -1 would wrap to 4294967295 and name a row.
  if (*index < 0 || *index > std::numeric_limits<std::uint32_t>::max()) {
    DebugLogger().log("panel state: " + std::string(what) + " " + std::to_string(*index) + " left out");
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*index);
}

}  // namespace

// Turns the request's callbacks into plain values at the moment of the call. A missing callback or
// an index that does not fit leaves its field unset, so the core can tell "no selection" from row
// 0.
ds::PanelState ComposingBackend::panel(const ComposingRequest& request, bool swapAvailable) {
  ds::PanelState state;
  state.set_is_list_on_screen(request.isListOnScreen);
  if (request.selectedIndex) {
    if (auto index = wireIndex(request.selectedIndex(), "selected index")) state.set_selected_index(*index);
  }
  if (request.isListOnScreen && request.candidateIndexForSlot) {
    // Slots 0 to 8 are asked one by one, and a slot without a candidate gets no map entry. With
    // three candidates under slots 0 to 2, the map holds just those three keys.
    for (std::uint32_t slot = 0; slot < 9; ++slot) {
      if (auto index = wireIndex(request.candidateIndexForSlot(slot), "slot index"))
        (*state.mutable_slot_indices())[slot] = *index;
    }
  }
  state.set_swap_available(swapAvailable);
  return state;
}

// Text in the answer is a view into the reply storage, so each string is copied into the effect
// built here. `nullopt` means the effect cannot be applied, and `exchange` then gives up the whole
// answer.
std::optional<ComposingEffect> ComposingBackend::effectOf(const DesktopCoreBridge::SessionAnswer& answer,
                                                         const DesktopCoreBridge::SessionAnswer::Effect& wire) {
  switch (wire.kind) {
    case ds::Effect::kSetMarkedText:
      return effect::SetMarkedText{std::string(wire.text), wire.caretUtf16};
    case ds::Effect::kClearMarkedText:
      return effect::ClearMarkedText{};
    case ds::Effect::kInsertText:
      return effect::InsertText{std::string(wire.text)};
    case ds::Effect::kSwapPrecedingSpace:
      return effect::SwapPrecedingSpace{std::string(wire.text)};
    case ds::Effect::kArmSwap:
      return effect::ArmSwap{};
    case ds::Effect::kCandidatesChanged: {
      CandidateListUpdate update;
      update.cells.reserve(wire.cellCount);
      // Cells of all effects sit in one shared list, and an effect names its range: `firstCell` 4
      // with `cellCount` 3 reads cells 4, 5 and 6.
      for (std::size_t i = wire.firstCell; i < wire.firstCell + wire.cellCount; ++i) {
        const auto& cell = answer.cells[i];
        CandidateCellContent& content = update.cells.emplace_back(CandidateCellContent{std::string(cell.text), {}});
        // An empty annotation is stored as none, so two cells that differ only in that way compare
        // equal.
        if (cell.annotation && !cell.annotation->empty()) content.annotation.emplace(*cell.annotation);
      }
      update.leadsWithLiteralRoman = wire.leadsWithLiteralRoman;
      update.anchorEndUTF16 = wire.anchorEndUtf16;
      return effect::CandidatesChanged{std::move(update)};
    }
    case ds::Effect::kCandidatesClosed:
      return effect::CandidatesClosed{};
    case ds::Effect::kNavigate:
      if (auto direction = candidateNavigationFromWire(wire.direction)) return effect::Navigate{*direction};
      return std::nullopt;
    case ds::Effect::kTpsKeyboardKeyTyped:
      return effect::TpsKeyboardKeyTyped{wire.row, wire.cap};
    default:
      return std::nullopt;
  }
}

ComposingBackend::Outcome ComposingBackend::exchange(ds::DesktopRequest request,
                                                     const std::optional<ds::SettingsSnapshot>& settings,
                                                     std::string_view op) {
  // The answer lives in `replies_`, which the next exchange uses again, so nothing that points
  // into it may leave this method.
  const auto read = DesktopCoreBridge::sessionAnswer(std::move(request), settings, op, replies_, transport_);
  if (!read) {
    // A request that was not sent is merely unanswered. Any other read error counts as an internal
    // failure, because the core may have acted on a request whose result is unknown here.
    return read.error() == DesktopCoreBridge::SeamFailure::notSent ? Outcome::of(Outcome::Kind::notAnswered)
                                                                   : Outcome::of(Outcome::Kind::internalFailure);
  }
  const DesktopCoreBridge::SessionAnswer& answer = **read;
  if (answer.error == engine::FAIL_INTERNAL) return Outcome::of(Outcome::Kind::internalFailure);
  if (answer.error != engine::OK) return Outcome::of(Outcome::Kind::notAnswered);
  if (answer.reply != ds::DesktopResponse::kSession) {
    DebugLogger().log(std::string(op) + ": the answer carries no session reply");
    return Outcome::of(Outcome::Kind::internalFailure);
  }
  if (answer.ignored) return Outcome::of(Outcome::Kind::notAnswered);
  Outcome outcome = Outcome::of(Outcome::Kind::answered);
  outcome.handled = answer.handled;
  outcome.isComposing = answer.isComposing;
  outcome.effects.reserve(answer.effects.size());
  // All or nothing: one effect that cannot be mapped discards those already collected, so the
  // client never sees half of an answer.
  for (const auto& wire : answer.effects) {
    auto mapped = effectOf(answer, wire);
    if (!mapped) {
      DebugLogger().log(std::string(op) + ": an effect the shell cannot apply");
      return Outcome::of(Outcome::Kind::internalFailure);
    }
    outcome.effects.push_back(std::move(*mapped));
  }
  return outcome;
}

void ComposingBackend::activate(ComposingSessionToken token, platform::PreferenceStore& settings) {
  // Ownership is claimed before the request goes out and stays claimed even if the core does not
  // answer; in that case the session simply counts as not composing.
  coordinator_.claim(token);
  ds::DesktopRequest request;
  request.mutable_activate()->set_token(token.value);
  const auto outcome = exchange(std::move(request), snapshot(settings), "activate");
  isOwnerComposing_ = outcome.kind == Outcome::Kind::answered && outcome.isComposing;
}

void ComposingBackend::release(ComposingSessionToken token, platform::PreferenceStore& settings) {
  // A late release from a session that has already lost input must not take ownership from its
  // successor or reset the successor's composing state.
  if (!owns(token)) return;
  coordinator_.release(token);
  isOwnerComposing_ = false;
  ds::DesktopRequest request;
  request.mutable_release()->set_token(token.value);
  // The outcome is dropped, since the token no longer owns input and has no effects to replay.
  exchange(std::move(request), snapshot(settings), "release");
}

// Shared ending of the commit, symbol and keyboard calls. An empty vector means answered with
// nothing to do, unlike `nullopt`, which means no answer.
std::optional<std::vector<ComposingEffect>> ComposingBackend::effectsOf(Outcome outcome, ComposingSessionToken token) {
  switch (outcome.kind) {
    case Outcome::Kind::notAnswered:
      return std::nullopt;
    case Outcome::Kind::internalFailure:
      return recoverFromInternalFailure(token);
    case Outcome::Kind::answered:
      isOwnerComposing_ = outcome.isComposing;
      return std::move(outcome.effects);
  }
  return std::nullopt;
}

std::optional<ComposingKeyReply> ComposingBackend::key(const KeyEventSnapshot& snapshot,
                                                       const ComposingRequest& request) {
  if (!owns(request.token) || !request.settings) return std::nullopt;
  // Indices are read before the swap question, which crosses to the core.
  auto state = panel(request, false);
  // The tests run in this order on purpose: the local ones first, then the question to the core,
  // and the check of the space last, so that it reflects the state just before the key is sent.
  const bool swap = request.isArmedSwapIntact && !isOwnerComposing_ &&
                    passThroughMaySwap(snapshot, *request.settings) && request.isArmedSwapIntact();
  state.set_swap_available(swap);
  ds::DesktopRequest wire;
  auto& key = *wire.mutable_key();
  key.set_token(request.token.value);
  *key.mutable_event() = DesktopCoreBridge::keyEvent(snapshot);
  *key.mutable_panel() = std::move(state);
  auto outcome = exchange(std::move(wire), this->snapshot(*request.settings), "key");
  switch (outcome.kind) {
    case Outcome::Kind::notAnswered:
      return std::nullopt;
    case Outcome::Kind::internalFailure:
      // The key is reported as consumed, so it does not also reach the client while the session is
      // being cancelled.
      return ComposingKeyReply{true, recoverFromInternalFailure(request.token)};
    case Outcome::Kind::answered:
      isOwnerComposing_ = outcome.isComposing;
      return ComposingKeyReply{outcome.handled, std::move(outcome.effects)};
  }
  return std::nullopt;
}

std::optional<std::vector<ComposingEffect>> ComposingBackend::commitComposition(const ComposingRequest& request) {
  if (!owns(request.token) || !request.settings) return std::nullopt;
  ds::DesktopRequest wire;
  wire.mutable_commit_composition()->set_token(request.token.value);
  *wire.mutable_commit_composition()->mutable_panel() = panel(request, false);
  return effectsOf(exchange(std::move(wire), snapshot(*request.settings), "commitComposition"), request.token);
}

std::optional<std::vector<ComposingEffect>> ComposingBackend::commitForSymbolPicker(const ComposingRequest& request) {
  if (!owns(request.token) || !request.settings) return std::nullopt;
  ds::DesktopRequest wire;
  wire.mutable_commit_for_symbol_picker()->set_token(request.token.value);
  *wire.mutable_commit_for_symbol_picker()->mutable_panel() = panel(request, false);
  return effectsOf(exchange(std::move(wire), snapshot(*request.settings), "commitForSymbolPicker"), request.token);
}

std::optional<std::vector<ComposingEffect>> ComposingBackend::insertSymbol(const std::string& symbol,
                                                                          const ComposingRequest& request) {
  if (!owns(request.token) || !request.settings) return std::nullopt;
  auto state = panel(request, false);
  // Unlike in `key`, the punctuation check goes through the injected callable, and the composing
  // state plays no part. The space is again checked last, and only for a symbol that attaches.
  const bool swap = request.isArmedSwapIntact && isAttachingPunctuation_ && isAttachingPunctuation_(symbol) &&
                    request.isArmedSwapIntact();
  state.set_swap_available(swap);
  ds::DesktopRequest wire;
  auto& insert = *wire.mutable_insert_symbol();
  insert.set_token(request.token.value);
  insert.set_symbol(symbol);
  *insert.mutable_panel() = std::move(state);
  return effectsOf(exchange(std::move(wire), snapshot(*request.settings), "insertSymbol"), request.token);
}

std::optional<std::vector<ComposingEffect>> ComposingBackend::tpsKeyboardPress(const std::string& glyph,
                                                                              const ComposingRequest& request) {
  if (!owns(request.token) || !request.settings) return std::nullopt;
  ds::DesktopRequest wire;
  auto& press = *wire.mutable_tps_keyboard_press();
  press.set_token(request.token.value);
  press.set_glyph(glyph);
  *press.mutable_panel() = panel(request, false);
  return effectsOf(exchange(std::move(wire), snapshot(*request.settings), "tpsKeyboardPress"), request.token);
}

std::optional<CandidateListRepresentation> ComposingBackend::represent(bool refetch, const ComposingRequest& request) {
  if (!owns(request.token) || !request.settings) return std::nullopt;
  ds::DesktopRequest wire;
  auto& represent = *wire.mutable_represent();
  represent.set_token(request.token.value);
  represent.set_refetch(refetch);
  *represent.mutable_panel() = panel(request, false);
  auto outcome = exchange(std::move(wire), snapshot(*request.settings), "represent");
  switch (outcome.kind) {
    case Outcome::Kind::notAnswered:
      return std::nullopt;
    case Outcome::Kind::internalFailure:
      return CandidateListRepresentation::of(CandidateListRepresentation::Kind::closed);
    case Outcome::Kind::answered:
      break;
  }
  isOwnerComposing_ = outcome.isComposing;
  // Only the first effect decides: no effects means the list stands as it is, a changed list is
  // handed over, and anything else counts as closed.
  if (outcome.effects.empty()) return CandidateListRepresentation::of(CandidateListRepresentation::Kind::unchanged);
  if (const auto* changed = std::get_if<effect::CandidatesChanged>(&outcome.effects.front()))
    return CandidateListRepresentation::of(CandidateListRepresentation::Kind::list, changed->update);
  return CandidateListRepresentation::of(CandidateListRepresentation::Kind::closed);
}

std::vector<ComposingEffect> ComposingBackend::recoverFromInternalFailure(ComposingSessionToken token) {
  // Read before the reset, because it decides below whether marked text has to be cleared.
  const bool wasComposing = isOwnerComposing_;
  isOwnerComposing_ = false;
  ds::DesktopRequest wire;
  wire.mutable_cancel()->set_token(token.value);
  auto& state = *wire.mutable_cancel()->mutable_panel();
  state.set_is_list_on_screen(false);
  state.set_swap_available(false);
  // The outcome is ignored, so a cancel that fails too does not start another recovery, and the
  // cleanup effects are returned either way.
  exchange(std::move(wire), std::nullopt, "cancel");
  if (wasComposing) return {effect::ClearMarkedText{}, effect::CandidatesClosed{}};
  return {effect::CandidatesClosed{}};
}

// Asks the core without a session token and without touching `replies_` or the composing state.
// Any failure or unexpected reply counts as no, so the key then goes out with no swap on offer.
bool ComposingBackend::passThroughMaySwap(const KeyEventSnapshot& snapshot, const platform::PreferenceStore& settings) {
  ds::DesktopRequest wire;
  *wire.mutable_pass_through_swap()->mutable_event() = DesktopCoreBridge::keyEvent(snapshot);
  const auto answer = DesktopCoreBridge::response(std::move(wire), this->snapshot(settings), "passThroughSwap",
                                                  transport_);
  return answer && answer->error() == engine::OK && answer->reply_case() == ds::DesktopResponse::kPassThroughSwap &&
         answer->pass_through_swap().may_swap();
}

}  // namespace palvo::shell

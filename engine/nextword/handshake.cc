/*
 * Lets the next-word engine answer the inputs that a composing answer carries among its effects.
 * The effects are walked in order: ordinary ones move across untouched, while each next-word input
 * is turned into a request, sent through the handler and replaced by the resulting decision.
 * Failures are logged and cost only the effect concerned, so the rest of the composing answer
 * survives.
 */
#include "engine/nextword/handshake.h"

#include <algorithm>
#include <optional>

#include "engine/common/log.h"

namespace palvo::nextword {
namespace {

// Expects an effect that is_next_word_input accepts. The default branch therefore stands for
// kNextWordClearForNewComposing, and any other kind passed here would also become a clear request.
engine::NextWordRequest request_for(const engine::Effect& effect, const engine::NextWordContext& context) {
  engine::NextWordRequest request;
  switch (effect.kind_case()) {
    case engine::Effect::kNextWordWordSelected: {
      const auto& selected = effect.next_word_word_selected();
      auto* m = request.mutable_word_selected();
      m->set_text(selected.text());
      m->set_roman(selected.roman());
      m->set_trigger_prediction(selected.trigger_prediction());
      *m->mutable_preceding() = selected.preceding();
      // The time comes from the request's context, not from the effect. Touching the input also
      // marks it present, even when the time is 0; intent_from_request refuses a decision without
      // it.
      m->mutable_input()->set_now_ms(context.now_ms());
      break;
    }
    case engine::Effect::kNextWordUpdateLastSelectedWord: {
      const auto& update = effect.next_word_update_last_selected_word();
      auto* m = request.mutable_update_last_selected_word();
      m->set_text(update.text());
      m->set_roman(update.roman());
      m->mutable_input()->set_now_ms(context.now_ms());
      break;
    }
    default:
      request.mutable_clear_for_new_composing()->mutable_input()->set_now_ms(context.now_ms());
      break;
  }
  return request;
}

// The decision for one input, or nothing when the effect is to be removed (each case logged here).
std::optional<engine::DecideResult> decide(const engine::Effect& effect, const engine::NextWordContext& context,
                                           const engine::AppConfig& config, const NextWordHandler& handler) {
  // The try also covers building the request and moving the decision out, so an exception in any
  // of these steps removes one effect rather than ending the whole pass.
  try {
    auto answer = handler(request_for(effect, context), config, context.generation());
    if (!answer) {
      if (answer.error().kind == NextWordErrorKind::Internal) {
        log::error(kHandshakeLogCategory, "next-word handshake panicked; the composing answer stands");
      } else {
        log::warn(kHandshakeLogCategory, "next-word handshake failed: {}", answer.error().text);
      }
      return std::nullopt;
    }
    // A handler may succeed with a filter result, which has no place among composing effects, so
    // it counts as no decision.
    if (!answer->has_decide()) {
      log::warn(kHandshakeLogCategory, "next-word handshake answered without a decision");
      return std::nullopt;
    }
    return std::move(*answer->mutable_decide());
  } catch (...) {
    log::error(kHandshakeLogCategory, "next-word handshake panicked; the composing answer stands");
    return std::nullopt;
  }
}

}  // namespace

// Must stay in step with request_for: a kind added here without a case there would be sent as a
// clear.
bool is_next_word_input(const engine::Effect& effect) {
  switch (effect.kind_case()) {
    case engine::Effect::kNextWordUpdateLastSelectedWord:
    case engine::Effect::kNextWordWordSelected:
    case engine::Effect::kNextWordClearForNewComposing:
      return true;
    default:
      return false;
  }
}

void run_next_word_handshake(const engine::ComposingRequest& request, const engine::AppConfig& config,
                             engine::ComposingResponse& response, const NextWordHandler& handler) {
  auto& effects = *response.mutable_effect();
  const bool any_input = std::any_of(effects.begin(), effects.end(), is_next_word_input);
  if (!any_input) return;

  // Survivors are collected in a second list and swapped in at the end, which keeps their order
  // and avoids erasing during iteration.
  google::protobuf::RepeatedPtrField<engine::Effect> kept;
  if (!request.has_next_word_context()) {
    log::warn(kHandshakeLogCategory,
              "composing request without a next-word context; its next-word handshakes are dropped");
    for (auto& effect : effects) {
      if (!is_next_word_input(effect)) *kept.Add() = std::move(effect);
    }
    effects.Swap(&kept);
    // The has_commit test matters because mutable_commit would otherwise create a commit in an
    // answer that had none.
    if (response.has_commit()) response.mutable_commit()->set_taught_next_word(false);
    return;
  }

  const auto& context = request.next_word_context();
  for (auto& effect : effects) {
    if (!is_next_word_input(effect)) {
      *kept.Add() = std::move(effect);
      continue;
    }
    // Inputs are handled one after another, so a later one meets the engine state left by an
    // earlier one. For effects A, word selected, B, a failed selection leaves A, B.
    if (auto decision = decide(effect, context, config, handler)) {
      *kept.Add()->mutable_next_word_decided() = std::move(*decision);
    } else if (effect.has_next_word_word_selected() && response.has_commit()) {
      // The selection was never taught, so the commit must not say it was.
      response.mutable_commit()->set_taught_next_word(false);
    }
  }
  effects.Swap(&kept);
}

}  // namespace palvo::nextword

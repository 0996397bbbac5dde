/*
 * Copies a composing answer out of its protobuf message into plain desktop values.
 * ContinuousFetchResult::decode uses ComposingTransition::decode for the preedit and effects, then
 * ContinuousCandidate::decode for the list entries. Decoding reports no failure to the caller:
 * absent parts become defaults or an empty optional, and unusable effects are left out.
 */
#include "desktop/core/engine/transition.h"

#include <algorithm>

#include "engine/common/log.h"

namespace palvo_desktop_core::engine::transition {
namespace {

constexpr std::string_view kTarget = "palvo_desktop_core::engine::transition";

namespace wire = palvo::engine;

// Returns nullopt for an effect the desktop leaves out. The switch has no default label, so a
// compiler with switch warnings can point out a member added to the protocol but not handled here.
std::optional<Effect> kept_effect(const wire::Effect& effect) {
  switch (effect.kind_case()) {
    case wire::Effect::kUpdatePreedit:
      return Effect{Effect::Kind::UpdatePreedit, effect.update_preedit().display(),
                    effect.update_preedit().caret_utf16()};
    case wire::Effect::kClearPreeditWithoutCommit:
      return Effect{Effect::Kind::ClearPreedit, {}, 0};
    case wire::Effect::kCommitTextReplacingPreedit:
      return Effect{Effect::Kind::CommitText, effect.commit_text_replacing_preedit().text(), 0};
    case wire::Effect::kClearCandidates:
      return Effect{Effect::Kind::ClearCandidates, {}, 0};
    case wire::Effect::kRefreshCandidates:
      return Effect{Effect::Kind::RefreshCandidates, {}, 0};
    case wire::Effect::kResetCandidateContext:
      return Effect{Effect::Kind::ResetCandidateContext, {}, 0};
    case wire::Effect::kNextWordDecided:
      return Effect{Effect::Kind::NextWordDecided, {}, 0};
    case wire::Effect::kNextWordUpdateLastSelectedWord:
    case wire::Effect::kNextWordWordSelected:
    case wire::Effect::kNextWordClearForNewComposing:
      // The three handshakes share this message, and one line is logged per effect, so two of them
      // in an answer give two lines.
      palvo::log::error(kTarget, "composing answer carried an unapplied next-word handshake");
      return std::nullopt;
    // Also what an effect looks like when its member is unknown to this build's protocol, since
    // protobuf then leaves the oneof unset.
    case wire::Effect::KIND_NOT_SET:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

ComposingTransition ComposingTransition::decode(const wire::ComposingResponse& response) {
  ComposingTransition transition;
  // Without a preedit the texts stay empty and the caret 0. The composing flag is read separately,
  // so it can be true even then.
  if (response.has_preedit()) {
    transition.raw_input = response.preedit().raw_input();
    transition.display_text = response.preedit().display_text();
    transition.caret_utf16 = response.preedit().caret_utf16();
  }
  transition.composing = response.is_composing();
  transition.effects.reserve(static_cast<std::size_t>(response.effect_size()));
  // Kept effects stay in the engine's order, and a dropped one leaves no gap.
  for (const auto& effect : response.effect()) {
    if (auto kept = kept_effect(effect)) transition.effects.push_back(std::move(*kept));
  }
  return transition;
}

bool ComposingTransition::has(Effect::Kind kind) const {
  return std::ranges::any_of(effects, [kind](const Effect& effect) { return effect.kind == kind; });
}

ContinuousCandidate ContinuousCandidate::decode(const wire::CandidateMessage& message) {
  ContinuousCandidate candidate;
  candidate.display_text = message.display_text();
  candidate.roman = message.roman();
  candidate.canonical_tl = message.canonical_tl();
  candidate.tps_text = message.tps_text();
  // Keeps absent apart from present but empty; has_hanji() answers false for both.
  if (message.has_hanji()) candidate.hanji = message.hanji();
  // Switching on the number sends anything but 1 and 2 to Paired, so 0 and an unknown 7 end up the
  // same.
  switch (static_cast<int>(message.cell_script())) {
    case 1: candidate.cell_script = CellScript::Han; break;
    case 2: candidate.cell_script = CellScript::Roman; break;
    default: candidate.cell_script = CellScript::Paired; break;
  }
  candidate.consumed_span_end = message.consumed_span_end();
  candidate.syllable_count = message.syllable_count();
  return candidate;
}

ContinuousFetchResult ContinuousFetchResult::decode(const wire::ComposingResponse& response) {
  ContinuousFetchResult result{ComposingTransition::decode(response), std::nullopt};
  // A member with no entries still yields a list, an empty one, so callers can tell "no
  // candidates" from "not a candidate answer".
  if (response.has_continuous()) {
    std::vector<ContinuousCandidate> candidates;
    candidates.reserve(static_cast<std::size_t>(response.continuous().candidates_size()));
    for (const auto& message : response.continuous().candidates()) {
      candidates.push_back(ContinuousCandidate::decode(message));
    }
    result.candidates = std::move(candidates);
  }
  return result;
}

}  // namespace palvo_desktop_core::engine::transition

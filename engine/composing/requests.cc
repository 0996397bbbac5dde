/*
 * Turns a protobuf composing request into the matching Intent and builds the error values with
 * their message texts. Control enters at to_intent, which branches on the method that is set and
 * copies its fields out; picks, scripts and directions pass through small converters of their own.
 * A request without a method and a number outside the known range both come back as an empty
 * optional, never as an error. No state is shared, so calls need no order.
 */
#include "engine/composing/requests.h"

#include <algorithm>

#include <fmt/format.h>

namespace palvo::composing {

ComposingError ComposingError::missing_method() {
  return {ComposingErrorKind::MissingMethod, "composing request missing method"};
}

// The 256 is literal text, so a changed limit has to be changed here too; `chars` is only printed.
ComposingError ComposingError::too_long(std::size_t chars) {
  return {ComposingErrorKind::Invariant, fmt::format("composition too long ({} > 256 characters)", chars)};
}

ComposingError ComposingError::internal(std::string_view what) {
  return {ComposingErrorKind::Internal, fmt::format("composing request failed: {}", what)};
}

}  // namespace palvo::composing

namespace palvo::composing::requests {

// Any number outside 1 to 4, 0 included, gives nullopt, which the callers pass on inside the
// intent instead of refusing the request.
std::optional<CommitScript> to_script(int value) {
  switch (value) {
    case 1: return CommitScript::Lead;
    case 2: return CommitScript::Other;
    case 3: return CommitScript::Hanji;
    case 4: return CommitScript::Roman;
    default: return std::nullopt;
  }
}

std::optional<CaretDirection> to_direction(int value) {
  switch (value) {
    case 1: return CaretDirection::Left;
    case 2: return CaretDirection::Right;
    case 3: return CaretDirection::Start;
    case 4: return CaretDirection::End;
    default: return std::nullopt;
  }
}

ContinuousPick to_pick(const engine::CommitContinuous& m) {
  ContinuousPick pick;
  pick.canonical_text = m.canonical_text();
  pick.association_tl = m.association_tl();
  // Copied only when present, so an absent hanji stays distinct from one sent empty.
  if (m.has_hanji()) pick.hanji = m.hanji();
  pick.consumed_bytes = m.consumed_bytes();
  // Clamped before narrowing: a count of 300 becomes 255, where the bare cast would wrap it to 44.
  pick.syllable_count = static_cast<std::uint8_t>(std::min<std::uint32_t>(m.syllable_count(), 255));
  pick.script = to_script(m.script());
  pick.roman = m.roman();
  return pick;
}

std::optional<Intent> to_intent(const engine::ComposingRequest& r) {
  using R = engine::ComposingRequest;
  switch (r.method_case()) {
    case R::kStart: return intent::Start{r.start().text()};
    case R::kAppend: return intent::Append{r.append().char_()};
    case R::kAppendHyphen: return intent::AppendHyphen{};
    case R::kDeleteBackward: return intent::DeleteBackward{};
    case R::kCommitRaw: return intent::CommitRaw{};
    case R::kCommitPreeditThenInsertExternal:
      return intent::CommitPreeditThenInsertExternal{r.commit_preedit_then_insert_external().text()};
    case R::kReset: return intent::Reset{};
    case R::kFetchAtPos: {
      intent::FetchAtPos fetch;
      fetch.now_ms = r.fetch_at_pos().now_ms();
      fetch.literal_roman_candidate_disabled = r.fetch_at_pos().literal_roman_candidate_disabled();
      return fetch;
    }
    case R::kCommitContinuous: return intent::CommitContinuous{to_pick(r.commit_continuous())};
    case R::kCommitPrediction: {
      const auto& m = r.commit_prediction();
      // Unlike in to_pick, hanji is read without a presence test, so unset and empty look the
      // same.
      return intent::CommitPrediction{to_script(m.script()), m.roman(), m.hanji(), m.canonical_tl()};
    }
    case R::kTelexKey: return intent::TelexKey{r.telex_key().key()};
    case R::kMoveCaret: return intent::MoveCaret{to_direction(r.move_caret().direction())};
    case R::kTpsKey: return intent::TpsKey{r.tps_key().key()};
    case R::kCommitAsShown: return intent::CommitAsShown{};
    case R::kCommitAsTyped: return intent::CommitAsTyped{};
    case R::kConfirmCompositionThenInsert: {
      const auto& m = r.confirm_composition_then_insert();
      intent::ConfirmCompositionThenInsert confirm;
      if (m.has_candidate()) confirm.candidate = to_pick(m.candidate());
      confirm.text = m.text();
      confirm.auto_space_enabled = m.auto_space_enabled();
      confirm.candidate_spacing_enabled = m.candidate_spacing_enabled();
      return confirm;
    }
    // There is no default label, so compilers that warn about unhandled enum values can point out
    // a newly added method.
    case R::METHOD_NOT_SET: break;
  }
  return std::nullopt;
}

}  // namespace palvo::composing::requests

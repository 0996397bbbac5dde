/*
 * Turns one intent into a change of the composing state and the response that reports it. `apply`
 * puts the caller's state into a `Step` and dispatches on the intent's type; the handler then
 * edits the buffer and caret, releases a nailed segment, or ends the composition. An empty state
 * means idle, where a handler may begin a composition, commit text directly or answer unchanged.
 * Responses carry ordered effects, so handlers that merge two lists rebuild them in the order they
 * have to apply. Candidate listing takes a separate path that reads a snapshot.
 */
#include "engine/composing/transitions.h"

#include <utility>

#include "engine/composing/commit_text.h"
#include "engine/composing/commits.h"
#include "engine/composing/conversion.h"
#include "engine/composing/listing.h"
#include "engine/composing/nailed.h"
#include "engine/composing/preedit.h"
#include "engine/composing/text_utils.h"
#include "engine/composing/tone_keys.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/input_mode.h"
#include "engine/phonetics/tps.h"

namespace palvo::composing::transition {
namespace {

// For handlers that produce no usage record; `usage` keeps its default.
Applied answer(engine::ComposingResponse response) {
  Applied applied;
  applied.response = std::move(response);
  return applied;
}

// Starts with the caret behind the text and no nailed segments.
engine::ComposingResponse begin_composition(Step& step, const std::string& text) {
  if (text.empty()) return unchanged(step);
  return step_continuous(step, text, text.size(), {});
}

// Leading hyphens go straight to the document and composing starts with the rest: "--a" commits
// "--" and composes "a".
engine::ComposingResponse begin_composition_or_insert_leading_hyphens(Step& step, const std::string& text) {
  if (text.empty() || text.front() != '-') return begin_composition(step, text);
  const std::size_t hyphens = text.find_first_not_of('-');
  // Hyphens alone leave nothing to compose, so the whole text is committed and the engine stays
  // idle.
  if (hyphens == std::string::npos) return exit_to_idle(step, {effects::commit_text_replacing_preedit(text)});
  engine::ComposingResponse response = begin_composition(step, text.substr(hyphens));
  // The hyphens were typed first, so their commit has to precede the effects of the new
  // composition. Repeated fields only append, hence the second list that is swapped in.
  google::protobuf::RepeatedPtrField<engine::Effect> ordered;
  *ordered.Add() = effects::commit_text_replacing_preedit(text.substr(0, hyphens));
  for (auto& effect : *response.mutable_effect()) *ordered.Add() = std::move(effect);
  response.mutable_effect()->Swap(&ordered);
  return response;
}

engine::ComposingResponse start(Step& step, const std::string& text) {
  if (!step.state) return begin_composition_or_insert_leading_hyphens(step, text);
  // Restarting drops the active composition without committing it. The state is reset first, so
  // that the new text begins from idle; leading hyphens are not split off on this path.
  step.state.reset();
  engine::ComposingResponse begun = text.empty() ? exit_to_idle(step, {}) : begin_composition(step, text);
  google::protobuf::RepeatedPtrField<engine::Effect> ordered;
  // Clearing comes first so that it applies to the old composition and not to what the new one has
  // just shown.
  for (auto& effect : effects::clearing()) *ordered.Add() = std::move(effect);
  for (auto& effect : *begun.mutable_effect()) *ordered.Add() = std::move(effect);
  begun.mutable_effect()->Swap(&ordered);
  return begun;
}

engine::ComposingResponse append(Step& step, const std::string& typed) {
  // Mapping runs before the idle check, so an "f" that becomes a hyphen is treated as a leading
  // hyphen and committed when nothing is being composed.
  const std::string text = map_append_text(typed, step.config);
  if (!step.state) return begin_composition_or_insert_leading_hyphens(step, text);
  if (text.empty()) return unchanged(step);
  Edited edited = insert_at_caret(step.state->buffer, step.state->caret, text);
  return step_continuous(step, std::move(edited.buffer), edited.caret, step.state->nailed);
}

// Works from the typed buffer outwards: first the character before the caret, then, once the
// buffer is empty, the last nailed segment, and finally back to idle.
engine::ComposingResponse delete_backward(Step& step) {
  if (!step.state) return unchanged(step);
  EngineState& state = *step.state;
  if (!state.buffer.empty()) {
    auto edited = delete_before_caret(state.buffer, state.caret);
    // With the caret at the start of a non-empty buffer there is nothing to delete, and the nailed
    // segments are left alone.
    if (!edited) return unchanged(step);
    // Emptying the buffer ends the composition only when nothing is nailed. Otherwise it goes on
    // with an empty buffer, and the next deletion releases a nailed segment.
    if (edited->buffer.empty() && state.nailed.empty()) return exit_to_idle(step, effects::clearing());
    return step_continuous(step, std::move(edited->buffer), edited->caret, state.nailed);
  }
  if (!state.nailed.empty()) return unnail_last(step, CaretPlacement::End);
  return exit_to_idle(step, effects::clearing());
}

// Commits the nailed segments followed by the display form of the buffer, and leaves the
// composition as it is when that gives no text.
engine::ComposingResponse commit_raw(Step& step) {
  if (!step.state) return unchanged(step);
  const EngineState& state = *step.state;
  const std::string tail = derived::derived_display(state.buffer, step.config);
  std::string text = nailed::join_nailed_prefix_and_tail(state.nailed, tail, step.config, &step.lexicon).text;
  if (text.empty()) return unchanged(step);
  engine::Effect next_word;
  if (!state.buffer.empty()) {
    // The script of the buffer decides the mode, not the setting alone: phonetic symbols lose
    // their separating spaces and use a fixed mode code, while letters stay as typed and follow
    // the configured input mode.
    const bool symbols = phonetics::tps::is_zhuyin(state.buffer);
    const std::string typed = symbols ? text::without_spaces(state.buffer) : state.buffer;
    const auto mode = symbols ? phonetics::InputModeCode{2} : phonetics::api::composing_mode(step.config.input_mode());
    next_word = next_word_terminal(derived::learning_text(state.buffer, step.config),
                                   phonetics::display_rewrite::canonical_tl_form(typed, mode), state.nailed);
  } else {
    // With nothing left in the buffer, the next-word context can only come from the nailed
    // segments.
    next_word = next_word_nailed_terminal(state.nailed);
  }
  return finalize_composition(step, std::move(text), std::move(next_word));
}

// An empty text changes nothing; in particular it does not commit the running composition.
engine::ComposingResponse commit_preedit_then_insert_external(Step& step, const std::string& text) {
  if (text.empty()) return unchanged(step);
  if (!step.state) return exit_to_idle(step, {effects::commit_text_replacing_preedit(text)});
  // The preedit is read while the state still exists, and joined with the external text into one
  // commit, so the two cannot arrive separately or in the wrong order.
  std::string committed = current_preedit(step).display_text() + text;
  std::vector<engine::Effect> list;
  list.push_back(effects::commit_text_replacing_preedit(std::move(committed)));
  list.push_back(effects::clear_candidates());
  list.push_back(effects::reset_candidate_context());
  list.push_back(effects::next_word_clear_for_new_composing());
  return exit_to_idle(step, std::move(list));
}

// Leaves the composing state alone: the response starts as unchanged and only gains a commit part.
// A missing script, an empty hanji or an empty resolved text gives the ignored outcome and no
// usage.
Applied commit_prediction(Step& step, const intent::CommitPrediction& prediction) {
  std::optional<commit_text::Resolution> resolution;
  if (prediction.script && !prediction.hanji.empty()) {
    resolution = commit_text::resolve_commit_text(*prediction.script, prediction.roman, prediction.hanji, step.config);
  }
  Applied applied = answer(unchanged(step));
  auto* commit = applied.response.mutable_commit();
  if (resolution && !resolution->text.empty()) {
    commit->set_outcome(engine::COMMIT_OUTCOME_FINALIZED);
    commit->set_document_text(resolution->text);
    commit->set_wrote_romanization(resolution->wrote_romanization);
    // Only romanization earns a space, and not when it ends in a hyphen, which joins it to what
    // follows. Calling `back()` relies on the non-empty check above.
    commit->set_earns_auto_space(resolution->wrote_romanization && resolution->text.back() != '-');
    applied.usage = Usage{prediction.hanji, prediction.canonical_tl, std::nullopt, false};
  } else {
    commit->set_outcome(engine::COMMIT_OUTCOME_IGNORED);
  }
  return applied;
}

// A tone needs a letter to attach to, so the key does nothing while idle.
engine::ComposingResponse telex_key(Step& step, const std::string& key) {
  if (!step.state) return unchanged(step);
  auto edited = telex_tone_key(step.state->buffer, step.state->caret, key);
  if (!edited) return unchanged(step);
  return step_continuous(step, std::move(edited->buffer), edited->caret, step.state->nailed);
}

engine::ComposingResponse tps_key(Step& step, const std::string& key) {
  if (!step.state) {
    // With nothing before the caret no rewriting rule applies, so the key comes back as typed,
    // except that a space is refused. A hyphen is then committed instead of composed.
    auto edited = tps_key_before_caret("", 0, key);
    if (!edited) return unchanged(step);
    return begin_composition_or_insert_leading_hyphens(step, edited->buffer);
  }
  auto edited = tps_key_before_caret(step.state->buffer, step.state->caret, key);
  if (!edited) return unchanged(step);
  return step_continuous(step, std::move(edited->buffer), edited->caret, step.state->nailed);
}

// Left at the start, right at the end, or by one character.
std::optional<std::size_t> stepped_caret(std::string_view buffer, std::size_t caret, CaretDirection direction) {
  // No result means the caret is already at that limit. In "aㄅ", Right from 1 gives 4, because ㄅ
  // takes three bytes, and Left from 4 gives 1 again.
  switch (direction) {
    case CaretDirection::Left: return caret == 0 ? std::nullopt : std::optional(text::prev_char_start(buffer, caret));
    case CaretDirection::Right:
      return caret >= buffer.size() ? std::nullopt : std::optional(caret + text::char_len_at(buffer, caret));
    case CaretDirection::Start: return caret == 0 ? std::nullopt : std::optional<std::size_t>(0);
    case CaretDirection::End: return caret >= buffer.size() ? std::nullopt : std::optional(buffer.size());
  }
  return std::nullopt;
}

// Tries the moves in order: into the nailed prefix, across a conversion segment, then by character
// or to an end of the buffer.
engine::ComposingResponse move_caret(Step& step, std::optional<CaretDirection> direction) {
  if (!step.state) return unchanged(step);
  if (!direction) return unchanged(step);
  // Left at the start of the buffer reaches back into the nailed prefix, but only when conversion
  // is requested for this composition. Otherwise the steps below find no target and the caret
  // stays.
  if (*direction == CaretDirection::Left && step.state->caret == 0 && !step.state->nailed.empty() &&
      conversion::is_requested_for_composition(step.state->nailed, step.state->buffer, step.config)) {
    return unnail_last(step, CaretPlacement::Start);
  }
  bool changed = false;
  // A symbol buffer may have no usable conversion yet, so one is worked out before the move to let
  // the arrows step by segment. Obtaining it counts as a change even if the caret then stays put.
  if (step.config.has_hanji_conversion() && !conversion_usable(*step.state, step.config) &&
      phonetics::tps::is_zhuyin(step.state->buffer)) {
    const EngineState& state = *step.state;
    set_continuous_walked_afresh(step.state, state.buffer, state.caret, state.nailed, step.config, step.port,
                                 step.lexicon);
    changed = step.state->conversion.has_value();
  }
  const EngineState& state = *step.state;
  std::optional<std::size_t> target;
  if (conversion_usable(state, step.config) &&
      (*direction == CaretDirection::Left || *direction == CaretDirection::Right)) {
    // The jump needs the caret exactly on a segment's edge: for a segment from 3 to 9, Right at 3
    // gives 9 and Left at 9 gives 3. The strict comparisons skip empty segments, which would move
    // the caret nowhere.
    for (const auto& segment : state.conversion->segments) {
      if (*direction == CaretDirection::Right && segment.start == state.caret && segment.end > state.caret) {
        target = segment.end;
        break;
      }
      if (*direction == CaretDirection::Left && segment.end == state.caret && segment.start < state.caret) {
        target = segment.start;
        break;
      }
    }
  }
  // Reached by Start and End, by a caret inside a segment, and when no conversion is usable.
  if (!target) target = stepped_caret(state.buffer, state.caret, *direction);
  if (target) {
    set_continuous(step.state, state.buffer, *target, state.nailed, step.config, step.port, step.lexicon);
    changed = true;
  }
  const auto preedit = current_preedit(step);
  engine::ComposingResponse response;
  *response.mutable_preedit() = preedit;
  response.set_is_composing(true);
  // The preedit is in the response either way, but the update effect is sent only when something
  // changed, so an arrow at the limit causes no update.
  if (changed) *response.add_effect() = effects::update_preedit(preedit);
  return response;
}

// Goes back to what was typed: nailed segments contribute their typed text, in order, followed by
// the buffer. The display form is then derived once from the joined text, and the next-word
// context is cleared.
engine::ComposingResponse commit_as_typed(Step& step) {
  if (!step.state) return unchanged(step);
  std::string typed;
  for (const auto& segment : step.state->nailed) typed += segment.typed_text;
  typed += step.state->buffer;
  std::string text = derived::derived_display(typed, step.config);
  if (text.empty()) return unchanged(step);
  return finalize(step, std::move(text), effects::next_word_clear_for_new_composing());
}

// The listing borrows the preedit and the derived texts from here.
class ListingTextsOf final : public listing::ListingTexts {
 public:
  // Stores references only, so the object must not outlive the configuration and lexicon it is
  // given.
  ListingTextsOf(const engine::AppConfig& config, const LexiconAccess& lexicon) : config_(config), lexicon_(lexicon) {}
  engine::ComposingResponse::Preedit preedit(const std::optional<EngineState>& state,
                                             const engine::AppConfig& config) const override {
    return phase_preedit(state, config, &lexicon_);
  }
  // Uses the stored configuration, whereas `preedit` and `learning_text` use the one passed to
  // them.
  std::string derived_display(std::string_view text) const override {
    return derived::derived_display(text, config_);
  }
  std::string learning_text(std::string_view text, const engine::AppConfig& config) const override {
    return derived::learning_text(text, config);
  }

 private:
  const engine::AppConfig& config_;
  const LexiconAccess& lexicon_;
};

// Holds nothing but the lexicon reference; the composing state belongs to the caller and comes in
// with each call.
class ComposingTransitions final : public Transitions {
 public:
  explicit ComposingTransitions(const LexiconAccess& lexicon) : lexicon_(lexicon) {}

  Applied apply(const Intent& intent, const engine::AppConfig& config, ConversionFrequency* port,
                const ListedAbbreviations* listing, std::optional<EngineState>& state) override {
    Step step{config, port, lexicon_, state};
    // The final branch takes every intent not named before it, so a new intent type needs its own
    // branch above that or it will commit as typed. Fetching candidates answers unchanged here,
    // since `list` does that work.
    return std::visit(
        [&](const auto& i) -> Applied {
          using T = std::decay_t<decltype(i)>;
          if constexpr (std::is_same_v<T, intent::Start>) return answer(start(step, i.text));
          else if constexpr (std::is_same_v<T, intent::Append>) return answer(append(step, i.ch));
          else if constexpr (std::is_same_v<T, intent::AppendHyphen>) return answer(append(step, "-"));
          else if constexpr (std::is_same_v<T, intent::DeleteBackward>) return answer(delete_backward(step));
          else if constexpr (std::is_same_v<T, intent::CommitRaw>) return answer(commit_raw(step));
          else if constexpr (std::is_same_v<T, intent::CommitPreeditThenInsertExternal>)
            return answer(commit_preedit_then_insert_external(step, i.text));
          else if constexpr (std::is_same_v<T, intent::ConfirmCompositionThenInsert>)
            return confirm_composition_then_insert(step, i, listing);
          else if constexpr (std::is_same_v<T, intent::Reset>)
            return answer(step.state ? exit_to_idle(step, effects::clearing()) : unchanged(step));
          else if constexpr (std::is_same_v<T, intent::FetchAtPos>) return answer(unchanged(step));
          else if constexpr (std::is_same_v<T, intent::CommitContinuous>) return commit_continuous(step, i.pick, listing);
          else if constexpr (std::is_same_v<T, intent::CommitPrediction>) return commit_prediction(step, i);
          else if constexpr (std::is_same_v<T, intent::TelexKey>) return answer(telex_key(step, i.key));
          else if constexpr (std::is_same_v<T, intent::TpsKey>) return answer(tps_key(step, i.key));
          else if constexpr (std::is_same_v<T, intent::MoveCaret>) return answer(move_caret(step, i.direction));
          else if constexpr (std::is_same_v<T, intent::CommitAsShown>) return commit_as_shown(step);
          else return answer(commit_as_typed(step));
        },
        intent);
  }

  ListingAnswer list(const EngineSnapshot& snapshot, const intent::FetchAtPos& fetch,
                     const engine::AppConfig& config) override {
    // Lives only for this call, so the returned answer must not keep a reference to it.
    const ListingTextsOf texts(config, lexicon_);
    return listing::list_candidates(snapshot, fetch, config, lexicon_, texts);
  }

  engine::ComposingResponse idle_response(const engine::AppConfig&) override {
    engine::ComposingResponse response;
    // Accessing the mutable field marks the preedit as present, so a reader gets an empty preedit
    // instead of none.
    response.mutable_preedit();
    return response;
  }

 private:
  const LexiconAccess& lexicon_;
};

}  // namespace

// The lexicon is kept by reference and has to outlive the returned object.
std::unique_ptr<Transitions> make_transitions(const LexiconAccess& lexicon) {
  return std::make_unique<ComposingTransitions>(lexicon);
}

}  // namespace palvo::composing::transition

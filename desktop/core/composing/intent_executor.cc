/*
 * Carries out one key intent per call of perform_intent, which first commits a composition begun
 * in the other kind of input and then branches on the intent's kind. Typing and editing branches
 * build one protobuf request, let the manager send it, apply the returned transition to the
 * recording surface, and then refetch or close the candidate list. Commits may add an automatic
 * space and arm a swap, which lets a later punctuation key take that space's place. The manager
 * and the candidate source are borrowed, so both must outlive the executor.
 */
#include "desktop/core/composing/intent_executor.h"

#include <string>

#include "desktop/core/keys/full_width.h"
#include "desktop/core/keys/tps_keyboard_rows.h"
#include "engine/common/log.h"
#include "phonetics.pb.h"

namespace palvo_desktop_core::composing::intent_executor {
namespace {

constexpr std::string_view kTarget = "palvo_desktop_core::composing::intent_executor";

namespace wire = palvo::engine;
namespace shell = palvo::desktop_shell;
using engine::transition::Effect;
using policies::full_width::full_width_mapped;

bool is_tps(const SettingsDocument& document) { return document.choice<InputMode>() == InputMode::Tps; }

// There is no default case, so a compiler can warn when a direction is added; the final return
// serves only values outside the enumerators.
wire::CaretDirection caret_direction(CaretDirection direction) {
  switch (direction) {
    case CaretDirection::Left: return wire::CARET_DIRECTION_LEFT;
    case CaretDirection::Right: return wire::CARET_DIRECTION_RIGHT;
    case CaretDirection::Start: return wire::CARET_DIRECTION_START;
    case CaretDirection::End: return wire::CARET_DIRECTION_END;
  }
  return wire::CARET_DIRECTION_UNSPECIFIED;
}

// The full-width form of `text` when the settings ask for full-width punctuation and the table has one.
std::optional<std::string> full_width_form(std::string_view text, const SettingsDocument& document) {
  if (!document.engine_settings().full_width_punctuation) return std::nullopt;
  if (auto form = full_width_mapped(text)) return std::string(*form);
  return std::nullopt;
}

// Asks the engine one of two questions about `text`: whether it attaches to the word before it, or
// whether it also wants a space after it.
bool punctuation_query(const EngineBridge& bridge, std::string_view text, bool spaced) {
  wire::PhoneticsRequest method;
  if (spaced) {
    method.mutable_is_spaced_punctuation()->set_text(std::string(text));
    return bridge.bool_result(std::move(method), "isSpacedPunctuation");
  }
  method.mutable_is_attaching_punctuation()->set_text(std::string(text));
  return bridge.bool_result(std::move(method), "isAttachingPunctuation");
}

}  // namespace

// Wider than the "auto space" setting alone, since output in both scripts turns it on as well.
// Candidate commits and punctuation swaps use this test, while whole-composition commits use the
// plain setting.
bool auto_spacing(const SettingsDocument& document) {
  return document.boolean(settings_keys::kAutoSpaceEnabled) || document.effective_output_both_scripts();
}

// Works out the text in the same way as pass_through, full-width form included, and asks the same
// first question as swap_auto_space. The three must change together, or this prediction stops
// matching what the key then does.
bool pass_through_may_swap(const KeyEventSnapshot& snapshot, const SettingsDocument& document,
                           const EngineBridge& bridge) {
  auto text = keys::intent::ComposingKeyIntent::document_text(snapshot, document.choice<InputMode>());
  if (!text) return false;
  if (auto form = full_width_form(*text, document)) text = std::move(form);
  // Tested before the query, so no engine call is made while auto spacing is off.
  if (!auto_spacing(document)) return false;
  return punctuation_query(bridge, *text, /*spaced=*/false);
}

// Tells the surface even when no list was open; close_open_list is the variant that stays silent
// then.
void IntentExecutor::close_list(RecordingSurface& surface) {
  candidates_->clear();
  surface.candidates_closed();
}

void IntentExecutor::close_open_list(RecordingSurface& surface) {
  if (candidates_->is_open()) close_list(surface);
}

void IntentExecutor::refresh(const SettingsDocument& document, RecordingSurface& surface) {
  refresh_list(document);
  surface.list_changed();
}

// The space is recorded before the swap is armed, because the swap refers to the space just
// placed.
void IntentExecutor::append_auto_space(bool enabled, bool earns, RecordingSurface& surface) {
  if (!enabled || !earns) return;
  surface.insert_external(" ");
  surface.arm_swap();
}

// `action` is only logged, while `operation` goes to the manager with the request. Without an
// answer the surface is left untouched, and callers that ignore the result simply carry on to
// their list step.
std::optional<ComposingTransition> IntentExecutor::send_and_apply(wire::ComposingRequest method,
                                                                  std::string_view action,
                                                                  std::string_view operation,
                                                                  const EngineSettings& settings,
                                                                  RecordingSurface& surface) {
  manager::log_action(action);
  auto response = manager_->send(std::move(method), operation, settings);
  if (!response) return std::nullopt;
  manager_->apply(response->transition, settings, surface);
  // Moved out only after apply has read it.
  return std::move(response->transition);
}

// With the candidate window switched off, the list is emptied without asking the engine. Otherwise
// no answer and an empty answer both end in a cleared source, so candidates of an earlier
// composition never linger.
void IntentExecutor::refresh_list(const SettingsDocument& document) {
  if (!document.boolean(settings_keys::kCandidateWindowEnabled)) {
    candidates_->clear();
    return;
  }
  const EngineSettings settings = manager_->settings_of_composition(document);
  wire::ComposingRequest method;
  auto* fetch = method.mutable_fetch_at_pos();
  fetch->set_now_ms(manager_->clock().now_ms());
  // The request's flag is the negative of the setting, hence the inversion.
  fetch->set_literal_roman_candidate_disabled(!settings.literal_roman_candidate);
  // The lists held so far are replaced whatever the answer: their storage takes the new ones.
  auto storage = candidates_->clear_keeping_storage();
  auto response = manager_->send(std::move(method), "composingFetchAtPos", settings, std::move(storage.continuous));
  if (!response) {
    candidates_->clear();
    return;
  }
  // Takes in the transition even when no candidates came with it. No surface is passed, so nothing
  // is recorded for the shell here; refresh reports the list change.
  manager_->absorb(response->transition, settings);
  if (!response->candidates || response->candidates->empty()) {
    candidates_->clear();
    return;
  }
  // The presentation is computed before the candidates are moved into the source on the next step.
  // Both lists share their indices: commit_candidate reads the two with one index.
  auto presentation = manager_->presentation(*response->candidates, std::move(storage.presented));
  candidates_->replace(std::move(*response->candidates), std::move(presentation));
}

void IntentExecutor::commit_candidate(std::optional<std::size_t> index, bool alternate,
                                      const SettingsDocument& document, RecordingSurface& surface) {
  // Phonetic-symbol input ignores the request for the alternate script.
  const bool effective_alternate = alternate && !is_tps(document);
  // A missing index, or one the source no longer holds, ends the call with nothing sent or
  // recorded.
  if (!index || !candidates_->holds(*index)) return;
  const ContinuousCandidate candidate = candidates_->continuous()[*index];
  const bool has_han_form = candidates_->presented()[*index].has_han_form;
  const EngineSettings settings = manager_->settings_of_composition(document);
  palvo::log::debug("palvo_desktop_core::composing::manager", "commitCandidate consumedBytes={}",
                    candidate.consumed_span_end);

  // Without the alternate flag, a candidate with a Han form is committed as OTHER and one without
  // as LEAD; the flag swaps the two. For example, true == false gives OTHER, and true == true
  // gives LEAD.
  const auto script = has_han_form == effective_alternate ? wire::COMMIT_SCRIPT_LEAD : wire::COMMIT_SCRIPT_OTHER;
  wire::ComposingRequest method;
  *method.mutable_commit_continuous() = engine::bridge::CommitContinuousArgs::of(candidate, script).to_wire();
  auto result = manager_->bridge().commit_result(std::move(method), "composingCommitContinuous",
                                                 manager_->generation(), manager_->clock().now_ms(), settings);

  // Stays Unavailable when the engine gives no answer, which leads to a refresh below instead of
  // closing the list.
  CandidateCommitOutcome outcome = outcomes::Unavailable{};
  if (result) {
    if (result->finalized()) {
      outcome = outcomes::Finalized{result->earns_auto_space};
    } else if (result->nailed()) {
      // Records whether the engine asked for new candidates, which decides below between
      // refetching and closing.
      outcome = outcomes::Nailed{result->transition.has(Effect::Kind::RefreshCandidates)};
    } else {
      outcome = outcomes::Ignored{};
    }
    manager_->apply(result->transition, settings, surface);
  }
  palvo::log::debug(kTarget, "candidate.commit {}", outcomes::debug_form(outcome));

  // Only a finalised commit can place the automatic space. A nailed one without a refetch just
  // closes the list; a nailed one with a refetch, an ignored one and a missing answer all fetch
  // the list again.
  if (const auto* finalized = std::get_if<outcomes::Finalized>(&outcome)) {
    close_list(surface);
    append_auto_space(auto_spacing(document), finalized->earns_auto_space, surface);
  } else if (const auto* nailed = std::get_if<outcomes::Nailed>(&outcome); nailed && !nailed->refetch) {
    close_list(surface);
  } else {
    refresh(document, surface);
  }
}

// The text must attach as punctuation and the panel must offer a swap. Each false return comes
// before the surface is touched, so the caller can still handle the key in another way.
bool IntentExecutor::swap_auto_space(std::string_view text, const SettingsDocument& document,
                                     RecordingSurface& surface) {
  if (!auto_spacing(document)) return false;
  const EngineBridge& bridge = manager_->bridge();
  if (!punctuation_query(bridge, text, /*spaced=*/false)) return false;
  const bool spaced = punctuation_query(bridge, text, /*spaced=*/true);
  if (!surface.panel().swap_available()) return false;
  // A mark that wants a space after it brings its own: a spaced "," replaces the old space with ",
  // ", while an unspaced mark replaces it alone.
  surface.swap_preceding_space(spaced ? std::string(text) + " " : std::string(text));
  manager_->note_character_typed_outside_composition(text);
  // The text now ends in an automatic space again, so a second mark can swap with it in turn.
  if (spaced) surface.arm_swap();
  return true;
}

void IntentExecutor::commit(const std::optional<CompositionCommit>& committed, const SettingsDocument& document,
                            RecordingSurface& surface) {
  close_list(surface);
  // An absent commit and one that earned no space both leave the text as it is.
  append_auto_space(document.boolean(settings_keys::kAutoSpaceEnabled), committed && committed->earns_auto_space,
                    surface);
}

void IntentExecutor::tps_key(std::string_view key, const SettingsDocument& document, RecordingSurface& surface) {
  const EngineSettings settings = document.engine_settings();
  manager::log_action("tpsKey");
  wire::ComposingRequest method;
  method.mutable_tps_key()->set_key(std::string(key));
  auto response = manager_->send(std::move(method), "composingTpsKey", settings);
  if (!response) return;
  const ComposingTransition& transition = response->transition;
  manager_->apply(transition, settings, surface);
  // Effects mean the key changed something, so a list fetched for the earlier state is closed
  // instead of refreshed.
  if (!transition.effects.empty()) {
    if (auto cap = keys::tps_keyboard_rows::tps_keyboard_cap_of(key)) {
      surface.tps_keyboard_cap_typed(cap->first, cap->second);
    }
    close_open_list(surface);
    return;
  }
  // Reached only when the key had no effect. A space with the caret at the end then asks for
  // candidates. The caret counts UTF-16 units, so the text's byte size would not do: "ㄉㄞˊ" has 8
  // bytes in UTF-8 but 3 units.
  if (key != " " || transition.caret_utf16 != manager::utf16_length(transition.display_text)) return;
  if (document.boolean(settings_keys::kCandidateWindowEnabled)) {
    refresh(document, surface);
  } else {
    // With no window to show candidates in, the space commits the composition instead.
    manager_->commit_composition(surface);
    close_list(surface);
  }
}

void IntentExecutor::commit_then_insert(std::string_view typed, const SettingsDocument& document,
                                        RecordingSurface& surface) {
  std::string text(typed);
  // The full-width form replaces the typed text before the request is built, so the engine and the
  // later note see the same characters.
  if (auto form = full_width_form(text, document)) text = std::move(*form);

  const auto& panel = surface.panel();
  std::optional<wire::CommitContinuous> candidate;
  // The highlighted candidate goes along only if the source still holds it; otherwise the request
  // carries just the text. The script follows the rule of commit_candidate without the alternate
  // flag.
  if (panel.has_selected_index() && candidates_->holds(panel.selected_index())) {
    const std::size_t index = panel.selected_index();
    const auto script =
        candidates_->presented()[index].has_han_form ? wire::COMMIT_SCRIPT_OTHER : wire::COMMIT_SCRIPT_LEAD;
    candidate = engine::bridge::CommitContinuousArgs::of(candidates_->continuous()[index], script).to_wire();
  }

  const EngineSettings settings = manager_->settings_of_composition(document);
  wire::ComposingRequest method;
  auto* confirm = method.mutable_confirm_composition_then_insert();
  if (candidate) *confirm->mutable_candidate() = std::move(*candidate);
  confirm->set_text(text);
  confirm->set_auto_space_enabled(document.boolean(settings_keys::kAutoSpaceEnabled));
  // The engine gets both switches: the plain setting above and the wider auto_spacing answer here.
  confirm->set_candidate_spacing_enabled(auto_spacing(document));
  auto result = manager_->bridge().commit_result(std::move(method), "composingConfirmCompositionThenInsert",
                                                 manager_->generation(), manager_->clock().now_ms(), settings);
  if (!result) {
    refresh(document, surface);
    return;
  }
  manager_->apply(result->transition, settings, surface);
  // If the engine did not finalise, the composition goes on and the list is fetched again; the
  // steps below must run only for a finished commit.
  if (!result->finalized()) {
    refresh(document, surface);
    return;
  }
  // Forgetting comes first, so the typed text is noted after the old context is gone.
  if (!result->taught_next_word) manager_->forget_context(settings);
  manager_->note_character_typed_outside_composition(text);
  close_list(surface);
  if (result->leaves_trailing_auto_space) surface.arm_swap();
}

// Ends in one of three ways: the text takes the place of an automatic space, its full-width form
// is inserted (both consume the key), or the key goes on to the application and its text is only
// noted.
bool IntentExecutor::pass_through(const KeyEventSnapshot& snapshot, const SettingsDocument& document,
                                  RecordingSurface& surface) {
  auto text = keys::intent::ComposingKeyIntent::document_text(snapshot, document.choice<InputMode>());
  if (!text) return false;
  const auto form = full_width_form(*text, document);
  // A successful swap has already noted the text, so this path returns without noting it again.
  if (swap_auto_space(form ? *form : *text, document, surface)) return true;
  if (form) {
    surface.insert_external(*form);
    manager_->note_character_typed_outside_composition(*form);
    return true;
  }
  manager_->note_character_typed_outside_composition(*text);
  return false;
}

bool IntentExecutor::perform_intent(const ComposingKeyIntent& intent, const KeyEventSnapshot& snapshot,
                                    const SettingsDocument& document, RecordingSurface& surface) {
  using Kind = ComposingKeyIntent::Kind;

  // A composition typed in phonetic symbols is never continued in a romanisation, nor the other way round. The
  // commit that closes it is the one commit of a Commit or CommitThenPassThrough intent: committing again would
  // send an empty commit, close the list twice and lose the automatic space the real commit earned.
  std::optional<std::optional<CompositionCommit>> switched;
  // Only the line between phonetic symbols and everything else counts: moving between two modes
  // that are both not Tps commits nothing. In `switched`, an empty outer optional means no switch
  // took place, and an empty inner one means the commit returned nothing.
  if (const auto begun = manager_->composition_input_mode();
      begun && ((*begun == InputMode::Tps) != is_tps(document))) {
    switched = manager_->commit_composition(surface);
    close_list(surface);
  }

  switch (intent.kind) {
    case Kind::Input: {
      wire::ComposingRequest method;
      method.mutable_append()->set_char_(intent.text);
      send_and_apply(std::move(method), "append", "composingAppend", document.engine_settings(), surface);
      // Runs even if the append got no answer, so the list is brought in line with the composition
      // either way.
      refresh(document, surface);
      return true;
    }
    case Kind::TelexKey: {
      wire::ComposingRequest method;
      method.mutable_telex_key()->set_key(intent.text);
      send_and_apply(std::move(method), "telexKey", "composingTelexKey", document.engine_settings(), surface);
      refresh(document, surface);
      return true;
    }
    case Kind::TpsKey:
      tps_key(intent.text, document, surface);
      return true;
    case Kind::DeleteBackward: {
      wire::ComposingRequest method;
      // Calling the accessor is enough to mark the sub-message as present, which selects the
      // action.
      method.mutable_delete_backward();
      send_and_apply(std::move(method), "deleteBackward", "composingDeleteBackward", document.engine_settings(),
                     surface);
      // In phonetic-symbol input the list opens on request, by a space or OpenCandidates, so an
      // edit closes it; in a romanisation it follows each keystroke.
      if (is_tps(document)) {
        close_open_list(surface);
      } else {
        refresh(document, surface);
      }
      return true;
    }
    case Kind::Commit:
      if (switched) {
        append_auto_space(document.boolean(settings_keys::kAutoSpaceEnabled),
                          *switched && (*switched)->earns_auto_space, surface);
      } else {
        commit(manager_->commit_composition(surface), document, surface);
      }
      return true;
    case Kind::CommitAsTyped: {
      const EngineSettings settings = manager_->settings_of_composition(document);
      wire::ComposingRequest method;
      method.mutable_commit_as_typed();
      auto transition = send_and_apply(std::move(method), "commitCompositionAsTyped", "composingCommitAsTyped",
                                       settings, surface);
      // The context is dropped only if text really went out; an unanswered request leaves it
      // alone.
      if (transition && transition->has(Effect::Kind::CommitText)) manager_->forget_context(settings);
      close_list(surface);
      return true;
    }
    case Kind::Cancel:
      manager_->cancel_composition(surface);
      close_list(surface);
      return true;
    case Kind::CommitThenInsert:
      commit_then_insert(intent.text, document, surface);
      return true;
    case Kind::CommitThenPassThrough:
      if (!switched) {
        manager_->commit_composition(surface);
        close_list(surface);
      }
      // False hands the key itself to the application, after the commit has been recorded.
      return false;
    case Kind::PassThrough:
      return pass_through(snapshot, document, surface);
    case Kind::Navigate:
      // The cast relies on both enums listing the moves in the same order, with the shell's
      // numbers one higher: 0 here becomes 1 there.
      surface.navigate(static_cast<shell::CandidateNavigation>(static_cast<int>(intent.navigation) + 1));
      return true;
    case Kind::OpenCandidates:
      refresh(document, surface);
      return true;
    case Kind::CloseCandidates:
      close_list(surface);
      return true;
    case Kind::MoveCaret: {
      wire::ComposingRequest method;
      method.mutable_move_caret()->set_direction(caret_direction(intent.caret));
      send_and_apply(std::move(method), "moveCaret", "composingMoveCaret", document.engine_settings(), surface);
      // In a romanisation the list is left as it stands when the caret moves.
      if (is_tps(document)) close_open_list(surface);
      return true;
    }
    case Kind::CommitHighlightedCandidate:
    case Kind::CommitAlternateScript:
      // With nothing highlighted the key is still consumed, so it does not reach the application.
      if (surface.panel().has_selected_index()) {
        commit_candidate(surface.panel().selected_index(), intent.kind == Kind::CommitAlternateScript, document,
                         surface);
      }
      return true;
    case Kind::SelectCandidateSlot: {
      const auto& slots = surface.panel().slot_indices();
      // The panel maps visible slots to candidate indices. A slot without an entry does nothing
      // but is consumed, and commit_candidate checks the index again against the source.
      if (auto found = slots.find(intent.slot); found != slots.end()) {
        commit_candidate(found->second, intent.flip, document, surface);
      }
      return true;
    }
  }
  return true;
}

}  // namespace palvo_desktop_core::composing::intent_executor

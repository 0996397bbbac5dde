/*
 * Turns candidate picks and confirmations into commits. A pick is either nailed, staying in the
 * marked text as a fixed segment while typing goes on, or, when it uses up the buffer on the plain
 * route, joined with the nailed words before it and written to the document. Each transition works
 * on the state slot in Step, builds a response from a preedit and an ordered list of effects, and
 * then records the outcome in the commit field. Ending a composition empties that slot, so
 * whatever is needed from the state is copied out first. A pick that cannot be applied is answered
 * as ignored, which the confirm-then-insert path tests before it inserts anything.
 */
#include "engine/composing/commits.h"

#include <algorithm>
#include <utility>

#include "engine/composing/commit_text.h"
#include "engine/composing/conversion.h"
#include "engine/composing/handle.h"
#include "engine/composing/nailed.h"
#include "engine/composing/preedit.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/khinsiann.h"

namespace palvo::composing::transition {
namespace {

// Counted per syllable as well as per spaced word, because learned_phrase treats a hyphen as a
// separator too: a reading like "a-b c" counts as 3.
constexpr std::size_t kMostLearnedWords = 6;

engine::ComposingResponse response_with(engine::ComposingResponse::Preedit preedit, bool composing,
                                        std::vector<engine::Effect> effects) {
  engine::ComposingResponse response;
  *response.mutable_preedit() = std::move(preedit);
  response.set_is_composing(composing);
  for (auto& effect : effects) *response.add_effect() = std::move(effect);
  return response;
}

// Overwrites the whole commit field, including the trailing auto space flag, which goes back to
// false. A caller that wants that flag set has to do so after this call.
void set_commit(engine::ComposingResponse& response, engine::CommitOutcome outcome, std::string document_text,
                bool wrote_romanization, bool earns_auto_space) {
  auto* commit = response.mutable_commit();
  commit->set_outcome(outcome);
  commit->set_document_text(std::move(document_text));
  commit->set_wrote_romanization(wrote_romanization);
  commit->set_earns_auto_space(earns_auto_space);
  commit->set_leaves_trailing_auto_space(false);
  commit->set_taught_next_word(false);
}

// Reports a pick that was not applied. The response shows the preedit of the state as it is now
// and carries no effects, so a caller that changed the state must restore it first.
Applied ignored(const Step& step) {
  Applied applied;
  applied.response = unchanged(step);
  set_commit(applied.response, engine::COMMIT_OUTCOME_IGNORED, "", false, false);
  return applied;
}

bool ends_in_hyphen(std::string_view text) { return !text.empty() && text.back() == '-'; }

// Builds the segment for a picked word. Its span counts bytes of typed text and continues from the
// previous segment: if that one ends at 6 and 3 bytes were typed for this pick, the span is 6 to
// 9. The shown text can differ from picked_text, which holds the canonical text used for next-word
// effects.
NailedSegment segment_for_pick(const std::string& shown, const ContinuousPick& pick, std::string typed,
                               const std::vector<NailedSegment>& before) {
  NailedSegment segment;
  segment.shown_text = shown;
  segment.picked_text = pick.canonical_text;
  segment.typed_text = std::move(typed);
  segment.reading = pick.association_tl;
  if (pick.hanji && !pick.hanji->empty()) segment.hanji = pick.hanji;
  segment.span_start = before.empty() ? 0 : before.back().span_end;
  segment.span_end = segment.span_start + segment.typed_text.size();
  segment.picked = true;
  segment.syllable_count = pick.syllable_count;
  return segment;
}

// Reads the preedit from the state, so the new segment must already be in step.state when this is
// called.
engine::ComposingResponse nailed_response(Step& step, std::string text, std::string roman, engine::Effect third) {
  const auto preedit = current_preedit(step);
  return response_with(preedit, true,
                       {effects::update_preedit(preedit),
                        effects::next_word_update_last_selected_word(std::move(text), std::move(roman)),
                        std::move(third)});
}

// Nails the pick over buffer[start, consumed_bytes), fixing the converted words before it as shown.
std::optional<engine::ComposingResponse> nail_pick_keeping_composition(Step& step, const std::string& text,
                                                                       const ContinuousPick& pick, std::size_t start) {
  // Each failing check returns before the state is touched, so the caller can answer with ignored
  // and the composition stays as it was.
  if (!step.state || text.empty()) return std::nullopt;
  const EngineState& state = *step.state;
  // consumed_bytes is an offset from the front of the buffer, not a length from start. With start
  // 3 and consumed_bytes 9, the pick covers bytes 3 to 9, six bytes in all.
  const std::size_t end = pick.consumed_bytes;
  if (!(start < end && end <= state.buffer.size() && text::is_char_boundary(state.buffer, end) &&
        text::is_char_boundary(state.buffer, start))) {
    return std::nullopt;
  }
  // The segments are gathered in a copy, and the state only changes once the pick has been
  // accepted.
  std::vector<NailedSegment> nailed = state.nailed;
  if (state.conversion) {
    for (const auto& piece : conversion::pieces_before(state.conversion->segments, state.buffer, start)) {
      nailed.push_back(conversion::nailed_as_shown(piece, state.buffer, nailed));
    }
  }
  // Without converted words to cover it, whatever lies before the start is kept as typed.
  const std::uint64_t covered = nailed.size() > state.nailed.size() ? nailed.back().span_end - (state.nailed.empty() ? 0 : state.nailed.back().span_end) : 0;
  if (covered != start) return std::nullopt;
  nailed.push_back(segment_for_pick(text, pick, state.buffer.substr(start, end - start), nailed));
  std::string rest = state.buffer.substr(end);
  const std::size_t caret = rest.size();
  // The old conversion holds offsets into the old buffer, so the rest is converted from nothing.
  // The call empties the slot that state refers to, which is why rest and nailed were copied out
  // before it and state must not be read after it.
  set_continuous_walked_afresh(step.state, std::move(rest), caret, std::move(nailed), step.config, step.port,
                               step.lexicon);
  return nailed_response(step, pick.canonical_text, roman_of(step.state->nailed.back()), effects::clear_candidates());
}

// True only when a listing was given, it still belongs to this state and settings, and one of its
// rows has the same end, text and reading as the pick. The same text with another reading or
// length does not count.
bool pick_was_listed(const Step& step, const ContinuousPick& pick, const ListedAbbreviations* listing) {
  if (listing == nullptr || !listing_basis::matches(listing->basis, step.state, step.config)) return false;
  return std::any_of(listing->entries.begin(), listing->entries.end(), [&](const ListedAbbreviation& row) {
    return row.span_end == pick.consumed_bytes && row.display == pick.canonical_text &&
           row.canonical_tl == pick.association_tl;
  });
}

// Takes the nailing answer over with its commit resolution.
Applied nailed_outcome(engine::ComposingResponse response, const commit_text::Resolution& resolution, Usage usage) {
  Applied applied;
  applied.response = std::move(response);
  // Nothing reached the document: the pick stays in the marked text.
  set_commit(applied.response, engine::COMMIT_OUTCOME_NAILED, "", resolution.wrote_romanization, false);
  applied.usage = std::move(usage);
  return applied;
}

}  // namespace

namespace effects {

engine::Effect update_preedit(const engine::ComposingResponse::Preedit& preedit) {
  engine::Effect effect;
  effect.mutable_update_preedit()->set_display(preedit.display_text());
  effect.mutable_update_preedit()->set_caret_utf16(preedit.caret_utf16());
  return effect;
}
engine::Effect clear_preedit_without_commit() {
  engine::Effect effect;
  // Calling the mutable accessor is enough to mark the message as present. It has no fields to
  // fill, so without this line the effect would be sent empty.
  effect.mutable_clear_preedit_without_commit();
  return effect;
}
engine::Effect commit_text_replacing_preedit(std::string text) {
  engine::Effect effect;
  effect.mutable_commit_text_replacing_preedit()->set_text(std::move(text));
  return effect;
}
engine::Effect clear_candidates() {
  engine::Effect effect;
  effect.mutable_clear_candidates();
  return effect;
}
engine::Effect refresh_candidates() {
  engine::Effect effect;
  effect.mutable_refresh_candidates();
  return effect;
}
engine::Effect reset_candidate_context() {
  engine::Effect effect;
  effect.mutable_reset_candidate_context();
  return effect;
}
engine::Effect next_word_update_last_selected_word(std::string text, std::string roman) {
  engine::Effect effect;
  effect.mutable_next_word_update_last_selected_word()->set_text(std::move(text));
  effect.mutable_next_word_update_last_selected_word()->set_roman(std::move(roman));
  return effect;
}
engine::Effect next_word_clear_for_new_composing() {
  engine::Effect effect;
  effect.mutable_next_word_clear_for_new_composing();
  return effect;
}
// The effects for dropping a composition without writing anything: the marked text goes, then the
// candidates, then the next-word context.
std::vector<engine::Effect> clearing() {
  return {clear_preedit_without_commit(), clear_candidates(), next_word_clear_for_new_composing()};
}

}  // namespace effects

// Worked out from the state on every call. A caller that changes the state must ask again
// afterwards, or it sends the old text and caret.
engine::ComposingResponse::Preedit current_preedit(const Step& step) {
  return phase_preedit(step.state, step.config, &step.lexicon);
}

// Whether the response says it is composing follows from the slot holding a state, so this also
// answers correctly when idle.
engine::ComposingResponse unchanged(const Step& step) {
  return response_with(current_preedit(step), step.state.has_value(), {});
}

// Destroys the state, so effects and texts built from it have to be complete before the call.
// References into step.state are dead afterwards.
engine::ComposingResponse exit_to_idle(Step& step, std::vector<engine::Effect> effects) {
  step.state.reset();
  return response_with(engine::ComposingResponse::Preedit(), false, std::move(effects));
}

// Goes through set_continuous with the old state still in the slot, so converted words can be
// kept. The preedit is read afterwards because that call may also move the caret to the end of a
// word.
engine::ComposingResponse step_continuous(Step& step, std::string buffer, std::size_t caret,
                                          std::vector<NailedSegment> nailed) {
  set_continuous(step.state, std::move(buffer), caret, std::move(nailed), step.config, step.port, step.lexicon);
  const auto preedit = current_preedit(step);
  return response_with(preedit, true, {effects::update_preedit(preedit), effects::refresh_candidates()});
}

std::string roman_of(const NailedSegment& segment) {
  return segment.reading.empty() ? segment.typed_text : segment.reading;
}

// Ends the composition with the text written first and the next-word effect last. The commit field
// is left unset here; finalize_composition and commit_continuous fill it in afterwards.
engine::ComposingResponse finalize(Step& step, std::string text, engine::Effect next_word) {
  std::vector<engine::Effect> list;
  list.push_back(effects::commit_text_replacing_preedit(std::move(text)));
  list.push_back(effects::clear_candidates());
  list.push_back(effects::reset_candidate_context());
  list.push_back(std::move(next_word));
  return exit_to_idle(step, std::move(list));
}

// A missing text still ends the composition, with an empty commit effect, but is reported as
// ignored. With a text, TPS mode reports no romanization and earns no automatic space; other modes
// report romanization.
engine::ComposingResponse finalize_composition(Step& step, std::optional<std::string> text, engine::Effect next_word) {
  engine::ComposingResponse response = finalize(step, text.value_or(""), std::move(next_word));
  if (!text) {
    set_commit(response, engine::COMMIT_OUTCOME_IGNORED, "", false, false);
  } else if (commit_text::is_tps_mode(step.config)) {
    set_commit(response, engine::COMMIT_OUTCOME_FINALIZED, *text, false, false);
  } else {
    // A trailing hyphen means the word is to be continued, so "tai-" earns no space while "tai"
    // does.
    const bool earns = !text->empty() && !ends_in_hyphen(*text);
    set_commit(response, engine::COMMIT_OUTCOME_FINALIZED, *text, true, earns);
  }
  return response;
}

// Reports the finished word together with the words before it, oldest first. One preceding segment
// the user did not pick, such as a converted word fixed as shown, makes the whole context unusable
// here, and the next-word state is cleared instead.
engine::Effect next_word_terminal(std::string text, std::string roman, const std::vector<NailedSegment>& preceding) {
  if (std::any_of(preceding.begin(), preceding.end(), [](const NailedSegment& s) { return !s.picked; })) {
    return effects::next_word_clear_for_new_composing();
  }
  engine::Effect effect;
  auto* selected = effect.mutable_next_word_word_selected();
  selected->set_text(std::move(text));
  selected->set_roman(std::move(roman));
  selected->set_trigger_prediction(true);
  for (const auto& segment : preceding) {
    auto* word = selected->add_preceding();
    word->set_text(segment.picked_text);
    word->set_roman(roman_of(segment));
  }
  return effect;
}

// Treats the last nailed segment as the selected word and the others as its predecessors. Through
// next_word_terminal, a single unpicked segment anywhere in the list leads to clearing.
engine::Effect next_word_nailed_terminal(const std::vector<NailedSegment>& nailed) {
  if (nailed.empty() || !nailed.back().picked) return effects::next_word_clear_for_new_composing();
  const std::vector<NailedSegment> before(nailed.begin(), nailed.end() - 1);
  return next_word_terminal(nailed.back().picked_text, roman_of(nailed.back()), before);
}

// Builds one entry from the whole composition. It needs at least two segments, each picked and
// each with hanji and a reading; one that falls short rejects the phrase, since the hanji and the
// reading would no longer cover the same words.
std::optional<lexicon::LearnedEntry> learned_phrase(const std::vector<NailedSegment>& nailed,
                                                    const engine::AppConfig& config, const LexiconAccess* lexicon) {
  if (nailed.size() < 2) return std::nullopt;
  std::string han;
  for (const auto& segment : nailed) {
    if (!segment.picked || !segment.hanji || segment.reading.empty()) return std::nullopt;
    han += phonetics::khinsiann::strip_khinsiann_hanji(*segment.hanji);
  }
  const std::string joined = nailed::nailed_join(nailed, nailed::JoinMode::Reading, config, lexicon);
  std::string reading;
  std::size_t run = 0;
  // Tidies the hyphens of the joined reading: a space right before a run of hyphens is dropped,
  // and a run is cut to two. "a ---b" loses the space, keeps two hyphens and becomes "a--b".
  for (char c : joined) {
    if (c != '-') {
      run = 0;
      reading.push_back(c);
      continue;
    }
    if (run == 0 && !reading.empty() && reading.back() == ' ') reading.pop_back();
    if (++run <= 2) reading.push_back(c);
  }
  // Counts the starts of words, so neighbouring separators do not add to the count: "a--b c" gives
  // 3.
  std::size_t words = 0;
  bool in_word = false;
  for (char c : reading) {
    const bool separator = c == '\t' || c == ' ' || c == '-';
    if (!separator && !in_word) ++words;
    in_word = !separator;
  }
  // Zero words means the reading held nothing but separators.
  if (words == 0 || words > kMostLearnedWords) return std::nullopt;
  return lexicon::LearnedEntry{std::move(han), std::move(reading)};
}

// Puts the typed text of the last nailed segment back in front of the buffer. CaretPlacement::End
// means the end of that restored text, not of the buffer: 4 restored bytes before 5 buffered ones
// give caret 4, though set_continuous may still move it to the end of a converted word.
engine::ComposingResponse unnail_last(Step& step, CaretPlacement placement) {
  EngineState& state = *step.state;
  // The segment is moved out and the rest copied without it. Nothing reads the emptied one again,
  // because the slot is rebuilt below.
  NailedSegment last = std::move(state.nailed.back());
  std::vector<NailedSegment> remaining(state.nailed.begin(), state.nailed.end() - 1);
  std::string buffer = last.typed_text + state.buffer;
  const std::size_t caret = placement == CaretPlacement::Start ? 0 : last.typed_text.size();
  // The word before the one taken back becomes the last selected word again. If there is none, or
  // it was not picked, there is no word to go back to and the context is cleared.
  engine::Effect next_word = !remaining.empty() && remaining.back().picked
                                 ? effects::next_word_update_last_selected_word(remaining.back().picked_text,
                                                                                roman_of(remaining.back()))
                                 : effects::next_word_clear_for_new_composing();
  // The buffer has grown at the front, so offsets of the old conversion no longer fit and it must
  // not be reused. The reference state is dead after this call.
  set_continuous_walked_afresh(step.state, std::move(buffer), caret, std::move(remaining), step.config, step.port,
                               step.lexicon);
  const auto preedit = current_preedit(step);
  std::vector<engine::Effect> list;
  list.push_back(std::move(next_word));
  list.push_back(effects::update_preedit(preedit));
  list.push_back(effects::refresh_candidates());
  return response_with(preedit, true, std::move(list));
}

// Applies a pick in one of three ways, chosen by where the listing starts: inside the buffer, at
// the last nailed word reopened, or at the front of the buffer when there is no such start. The
// first two nail the pick and keep composing, even if no buffer is left. The third finishes the
// composition once the buffer is used up.
Applied commit_continuous(Step& step, const ContinuousPick& pick, const ListedAbbreviations* listing) {
  std::optional<std::string> han;
  if (pick.hanji && !pick.hanji->empty()) han = pick.hanji;
  if (!pick.script || pick.canonical_text.empty()) return ignored(step);
  // A pick from a listing of another composition would nail the wrong bytes.
  if (listing != nullptr && !listing_basis::matches(listing->basis, step.state, step.config)) return ignored(step);
  const auto resolution = commit_text::resolve_commit_text(*pick.script, pick.roman, han, step.config);
  if (!resolution) return ignored(step);

  // Built before the state changes, because pick_was_listed compares the listing with the state it
  // was made for; after nailing it would no longer match.
  const Usage usage{pick.canonical_text, pick.association_tl, han, pick_was_listed(step, pick, listing)};
  const auto start = listing_basis::start_of(step.state, step.config);

  if (start && std::holds_alternative<InBuffer>(*start)) {
    const std::uint64_t from = std::get<InBuffer>(*start).from;
    auto response = nail_pick_keeping_composition(step, resolution->text, pick, static_cast<std::size_t>(from));
    if (!response) return ignored(step);
    return nailed_outcome(std::move(*response), *resolution, usage);
  }
  if (start) {  // ReopenLastNailed
    const EngineState& state = *step.state;
    // The last nailed word is reopened by putting its typed text before the buffer, and
    // consumed_bytes counts from there. With 3 typed bytes and 6 in the buffer, values from 1 to 9
    // are in range.
    const std::string joined = state.nailed.back().typed_text + state.buffer;
    if (pick.consumed_bytes < 1 || pick.consumed_bytes > joined.size() ||
        !text::is_char_boundary(joined, pick.consumed_bytes) || resolution->text.empty()) {
      return ignored(step);
    }
    // The state is rewritten before the pick is known to fit, so a copy is kept. If nailing fails,
    // the copy goes back before ignored reads the preedit.
    std::optional<EngineState> before = step.state;
    step.state->nailed.pop_back();
    step.state->buffer = joined;
    step.state->caret = 0;
    // The old offsets do not fit the joined buffer. Nailing from 0 needs no converted words in
    // front, so dropping them loses nothing.
    step.state->conversion.reset();
    auto response = nail_pick_keeping_composition(step, resolution->text, pick, 0);
    if (!response) {
      step.state = std::move(before);
      return ignored(step);
    }
    return nailed_outcome(std::move(*response), *resolution, usage);
  }

  // No continuous conversion: the pick covers the front of the buffer.
  if (!step.state || pick.consumed_bytes < 1 || pick.consumed_bytes > step.state->buffer.size() ||
      !text::is_char_boundary(step.state->buffer, pick.consumed_bytes) || resolution->text.empty()) {
    return ignored(step);
  }
  EngineState& state = *step.state;
  std::vector<NailedSegment> nailed = state.nailed;
  nailed.push_back(segment_for_pick(resolution->text, pick, state.buffer.substr(0, pick.consumed_bytes), nailed));
  std::string rest = state.buffer.substr(pick.consumed_bytes);
  // Part of the buffer is still to be picked, so the candidates are refreshed rather than cleared.
  // The old state stays in the slot for set_continuous to compare with.
  if (!rest.empty()) {
    const std::size_t caret = rest.size();
    set_continuous(step.state, std::move(rest), caret, std::move(nailed), step.config, step.port, step.lexicon);
    auto response = nailed_response(step, pick.canonical_text, roman_of(step.state->nailed.back()),
                                    effects::refresh_candidates());
    return nailed_outcome(std::move(response), *resolution, usage);
  }
  const std::vector<NailedSegment> preceding(nailed.begin(), nailed.end() - 1);
  // Joins the earlier nailed words and this pick from the local copy, as finalize is about to
  // empty the state.
  std::string document = nailed::nailed_join(nailed, nailed::JoinMode::Shown, step.config, &step.lexicon);
  Applied applied;
  applied.learned = learned_phrase(nailed, step.config, &step.lexicon);
  engine::Effect next_word = next_word_terminal(pick.canonical_text, roman_of(nailed.back()), preceding);
  // The document text is passed as a copy because set_commit still needs it below.
  applied.response = finalize(step, document, std::move(next_word));
  // What reached the document is the whole joined composition, not the last pick alone.
  const bool earns = resolution->wrote_romanization && !document.empty() && !ends_in_hyphen(document);
  set_commit(applied.response, engine::COMMIT_OUTCOME_FINALIZED, document, resolution->wrote_romanization, earns);
  applied.usage = usage;
  return applied;
}

// Writes exactly what the preedit displays. With no state or an empty display, nothing ends and
// the commit field stays unset, which differs from an ignored outcome.
Applied commit_as_shown(Step& step) {
  Applied applied;
  if (!step.state) {
    applied.response = unchanged(step);
    return applied;
  }
  const std::string display = current_preedit(step).display_text();
  if (display.empty()) {
    applied.response = unchanged(step);
    return applied;
  }
  engine::Effect next_word = effects::next_word_clear_for_new_composing();
  // Only an empty buffer means that the nailed words make up the whole composition. With typed
  // text left over, the phrase is not learned and the next-word context is cleared. Both values
  // are read from the state, so this has to come before finalize_composition.
  if (step.state->buffer.empty()) {
    next_word = next_word_nailed_terminal(step.state->nailed);
    applied.learned = learned_phrase(step.state->nailed, step.config, &step.lexicon);
  }
  applied.response = finalize_composition(step, display, std::move(next_word));
  return applied;
}

// Applies the candidate if there is one, commits what is then shown, and adds the confirming text
// to the same commit effect, so both reach the document in one write.
Applied confirm_composition_then_insert(Step& step, const intent::ConfirmCompositionThenInsert& confirm,
                                        const ListedAbbreviations* listing) {
  if (confirm.text.empty() || !step.state) return ignored(step);
  Applied picked;
  if (confirm.candidate) {
    picked = commit_continuous(step, *confirm.candidate, listing);
    // An ignored candidate stops everything: the confirming text is not inserted either, and the
    // composition stays.
    if (picked.response.commit().outcome() == engine::COMMIT_OUTCOME_IGNORED) return picked;
  }

  if (!step.state) {  // the candidate finished the composition
    const bool spaced = confirm.candidate_spacing_enabled && picked.response.commit().earns_auto_space();
    bool trailing = false;
    // Only the effect's text is extended. The commit's document_text still holds the composition
    // without the inserted text.
    for (auto& effect : *picked.response.mutable_effect()) {
      if (!effect.has_commit_text_replacing_preedit()) continue;
      auto* commit = effect.mutable_commit_text_replacing_preedit();
      const auto insertion = external_insert::augment_insert(confirm.text, commit->text(), spaced);
      commit->mutable_text()->append(insertion.text);
      trailing = insertion.leaves_trailing_auto_space;
    }
    picked.response.mutable_commit()->set_leaves_trailing_auto_space(trailing);
    return picked;
  }

  const std::string display = current_preedit(step).display_text();
  if (display.empty()) return ignored(step);
  const bool tps = commit_text::is_tps_mode(step.config);
  // Worked out against the display while the composition still exists. This path follows
  // auto_space_enabled and not the candidate spacing setting, and TPS mode turns spacing off.
  const auto insertion = external_insert::augment_insert(confirm.text, display, confirm.auto_space_enabled && !tps);
  std::vector<engine::Effect> kept;
  // Of the effects from nailing the candidate, only the next-word update is worth keeping. Its
  // preedit and candidate effects are overtaken by the commit that follows.
  for (auto& effect : *picked.response.mutable_effect()) {
    if (effect.has_next_word_update_last_selected_word()) kept.push_back(std::move(effect));
  }
  Applied shown = commit_as_shown(step);
  Applied applied;
  applied.response = std::move(shown.response);
  // The learned phrase comes from the finished composition and the usage from the candidate, since
  // commit_as_shown reports no usage.
  applied.learned = std::move(shown.learned);
  applied.usage = std::move(picked.usage);
  auto* list = applied.response.mutable_effect();
  for (auto& effect : *list) {
    if (effect.has_commit_text_replacing_preedit()) {
      effect.mutable_commit_text_replacing_preedit()->mutable_text()->append(insertion.text);
    }
  }
  // The kept update goes first, so that the picked word is known before the commit's own next-word
  // effect arrives.
  google::protobuf::RepeatedPtrField<engine::Effect> ordered;
  for (auto& effect : kept) *ordered.Add() = std::move(effect);
  for (auto& effect : *list) *ordered.Add() = std::move(effect);
  list->Swap(&ordered);
  const bool wrote = !tps;
  // Replaces the commit that finalize_composition made, which also resets the trailing flag; that
  // is why the flag is set after this call.
  set_commit(applied.response, engine::COMMIT_OUTCOME_FINALIZED, display, wrote,
             wrote && !display.empty() && !ends_in_hyphen(display));
  applied.response.mutable_commit()->set_leaves_trailing_auto_space(insertion.leaves_trailing_auto_space);
  return applied;
}

}  // namespace palvo::composing::transition

#pragma once
// The answer shapes the transitions share (unchanged, idle, stepped), and the transitions that end a
// composition or nail a word inside it: continuous commits and picks, confirm-then-insert, commit as shown,
// taking the last nailed word back, and the helpers that build their next-word effects and learned phrases.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "composing.pb.h"
#include "engine/composing/api.h"
#include "engine/composing/lexicon_access.h"
#include "envelope.pb.h"

namespace palvo::composing::transition {

// What one `apply` works on: the request's settings and port, the dictionary and the engine's state slot.
struct Step {
  const engine::AppConfig& config;
  ConversionFrequency* port;  // absent while user data is not open
  const LexiconAccess& lexicon;
  std::optional<EngineState>& state;
};

namespace effects {
engine::Effect update_preedit(const engine::ComposingResponse::Preedit& preedit);
engine::Effect clear_preedit_without_commit();
engine::Effect commit_text_replacing_preedit(std::string text);
engine::Effect clear_candidates();
engine::Effect refresh_candidates();
engine::Effect reset_candidate_context();
engine::Effect next_word_update_last_selected_word(std::string text, std::string roman);
engine::Effect next_word_clear_for_new_composing();
std::vector<engine::Effect> clearing();
}  // namespace effects

engine::ComposingResponse::Preedit current_preedit(const Step& step);
engine::ComposingResponse unchanged(const Step& step);
engine::ComposingResponse exit_to_idle(Step& step, std::vector<engine::Effect> effects);
engine::ComposingResponse step_continuous(Step& step, std::string buffer, std::size_t caret,
                                          std::vector<NailedSegment> nailed);

// The roman of a nailed word for next-word purposes: its reading, else what was typed for it.
std::string roman_of(const NailedSegment& segment);

engine::ComposingResponse finalize(Step& step, std::string text, engine::Effect next_word);
engine::ComposingResponse finalize_composition(Step& step, std::optional<std::string> text, engine::Effect next_word);
engine::Effect next_word_terminal(std::string text, std::string roman, const std::vector<NailedSegment>& preceding);
engine::Effect next_word_nailed_terminal(const std::vector<NailedSegment>& nailed);
std::optional<lexicon::LearnedEntry> learned_phrase(const std::vector<NailedSegment>& nailed,
                                                    const engine::AppConfig& config, const LexiconAccess* lexicon);

enum class CaretPlacement : std::uint8_t { Start, End };
// Precondition: at least one nailed segment.
engine::ComposingResponse unnail_last(Step& step, CaretPlacement placement);

Applied commit_continuous(Step& step, const ContinuousPick& pick, const ListedAbbreviations* listing);
Applied confirm_composition_then_insert(Step& step, const intent::ConfirmCompositionThenInsert& confirm,
                                        const ListedAbbreviations* listing);
Applied commit_as_shown(Step& step);

}  // namespace palvo::composing::transition

/*
 * Applies one user action at a time to the engine state and returns the effects the caller must
 * carry out, with the resulting generation and visibility. A change of context or a clearing of
 * predictions raises the generation, so results of an earlier query can be recognised as stale.
 * Selecting a word is the main path: it collects associations to learn, then either commits a new
 * context or resets it.
 */
#include "engine/nextword/decide.h"

#include "engine/nextword/text_rules.h"

namespace palvo::nextword {

std::uint64_t stamp_of(std::int64_t now_ms) { return now_ms < 0 ? 0 : static_cast<std::uint64_t>(now_ms); }

bool within_context_window(std::uint64_t context_at_ms, std::int64_t now_ms) {
  // The bound is exclusive: with a stamp of 1000, a time of 10999 is inside the window and 11000
  // is outside.
  return stamp_of(now_ms) - context_at_ms < CONTEXT_WINDOW_MS;
}

std::optional<Word> previous_word(const Engine& engine, std::int64_t now_ms) {
  // An expired context is just not reported; it stays in the engine until a later decision
  // replaces or clears it.
  if (!engine.context_text || !within_context_window(engine.context_at_ms, now_ms)) return std::nullopt;
  return Word{*engine.context_text, engine.context_roman.value_or("")};
}

// Returns no effects, unlike the reset below, even when predictions were visible.
void clear_for_generation_change(Engine& engine) {
  engine.context_text.reset();
  engine.context_roman.reset();
  engine.context_at_ms = 0;
  engine.generation += 1;
  engine.predictions_visible = false;
}

// Also used as a snapshot: callers that have already changed the engine use it to report the new
// generation and visibility.
DecideResult unchanged(const Engine& engine) {
  return DecideResult{
      .effects = {}, .current_generation = engine.generation, .predictions_visible = engine.predictions_visible};
}

DecideResult commit_context(Engine& engine, const Word& word, std::int64_t now_ms, bool emit_query) {
  DecideResult result;
  result.effects.emplace_back(RescheduleContextTimeout{CONTEXT_TIMEOUT_MS});
  engine.context_text = word.text;
  engine.context_roman = word.roman;
  engine.context_at_ms = stamp_of(now_ms);
  // Raised before the query is built, so the query carries the generation its answer will be
  // checked against.
  engine.generation += 1;
  if (emit_query) {
    result.effects.emplace_back(QueryPredictions{word.text, word.roman, engine.generation, now_ms});
  }
  result.current_generation = engine.generation;
  result.predictions_visible = engine.predictions_visible;
  return result;
}

DecideResult reset_and_clear_predictions(Engine& engine) {
  // Remembered before the flag is cleared; the UI is told to clear only if something was showing.
  const bool were_visible = engine.predictions_visible;
  engine.context_text.reset();
  engine.context_roman.reset();
  engine.context_at_ms = 0;
  engine.generation += 1;
  engine.predictions_visible = false;
  DecideResult result;
  result.effects.emplace_back(CancelContextTimeout{});
  if (were_visible) result.effects.emplace_back(ClearPredictionsUI{engine.generation});
  result.current_generation = engine.generation;
  result.predictions_visible = false;
  return result;
}

Word learn_word(const std::optional<Word>& previous, std::string_view text, std::string_view roman,
                std::vector<Association>& associations) {
  if (previous) {
    associations.push_back(Association{previous->text, previous->roman, std::string(text), std::string(roman)});
  }
  // A compound typed as several words also teaches the links between its own parts.
  if (has_white_space(text) && !is_zhuyin(text) && !is_zhuyin(roman)) {
    const auto han_parts = split_compound(text);
    const auto roman_parts = split_compound(roman);
    const auto all_words = [](const std::vector<std::string_view>& parts) {
      for (const auto part : parts) {
        if (!has_word_material(part)) return false;
      }
      return true;
    };
    // Parts are paired by position, so both sides must split into the same number of words. Three
    // parts A B C teach A to B and B to C; three against two teach nothing beyond the link from
    // the previous word.
    if (han_parts.size() >= 2 && han_parts.size() == roman_parts.size() && all_words(han_parts) &&
        all_words(roman_parts)) {
      for (std::size_t i = 0; i + 1 < han_parts.size(); ++i) {
        associations.push_back(Association{std::string(han_parts[i]), std::string(roman_parts[i]),
                                           std::string(han_parts[i + 1]), std::string(roman_parts[i + 1])});
      }
    }
  }
  // The whole compound becomes the previous word, not its last part.
  return Word{std::string(text), std::string(roman)};
}

DecideResult decide_word_selected(Engine& engine, const WordSelected& intent, const PredictionConfig& config,
                                  std::vector<Association>& associations) {
  // Returns before anything is learned or the context is touched.
  if (intent.require_roman_mode && config.is_hanji_first) return unchanged(engine);

  std::optional<Word> previous = previous_word(engine, intent.now_ms);
  bool changed = false;
  // Words committed ahead of the selection are chained in order, each linked to the one before. A
  // context breaker cuts the chain; text that is neither leaves it alone.
  for (const auto& word : intent.preceding) {
    if (has_word_material(word.text)) {
      previous = learn_word(previous, word.text, word.roman, associations);
      changed = true;
    } else if (breaks_context(word.text)) {
      previous.reset();
      changed = true;
    }
  }

  if (has_word_material(intent.text)) {
    const Word selected = learn_word(previous, intent.text, intent.roman, associations);
    return commit_context(engine, selected, intent.now_ms, intent.trigger_prediction);
  }
  const bool breaks = breaks_context(intent.text);
  // From here the selected text is not a word. If it does not break the context and nothing before
  // it counted, the state stays as it was.
  if (!breaks && !changed) return unchanged(engine);
  if (breaks || !previous) return reset_and_clear_predictions(engine);
  // The last preceding word becomes the context, but no predictions are requested for it.
  return commit_context(engine, *previous, intent.now_ms, /*emit_query=*/false);
}

DecideResult decide_backspace(Engine& engine, const Backspace& intent) {
  // The last character replaces the context word without a romanisation, and nothing is learned
  // from it.
  engine.context_text = intent.last_char;
  engine.context_roman.reset();
  engine.context_at_ms = stamp_of(intent.now_ms);
  engine.generation += 1;
  DecideResult result = unchanged(engine);
  result.effects.emplace_back(QueryPredictions{intent.last_char, "", engine.generation, intent.now_ms});
  return result;
}

// Keeps the context word, so the word being composed can still be linked to it; the new generation
// makes pending answers stale.
DecideResult decide_clear_for_new_composing(Engine& engine) {
  const bool were_visible = engine.predictions_visible;
  engine.predictions_visible = false;
  engine.generation += 1;
  DecideResult result = unchanged(engine);
  if (were_visible) result.effects.emplace_back(ClearPredictionsUI{engine.generation});
  return result;
}

DecideResult decide_set_predictions_visible(Engine& engine, bool visible) {
  // The generation stays, so a query in progress remains valid.
  engine.predictions_visible = visible;
  return unchanged(engine);
}

}  // namespace palvo::nextword

// The next-word engine's state and its decisions: context word, prediction generation, visibility, learning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nextword/types.h"

namespace palvo::nextword {

struct Engine {
  std::optional<std::string> context_text;
  std::optional<std::string> context_roman;
  std::uint64_t context_at_ms = 0;
  std::uint64_t generation = 0;
  bool predictions_visible = false;
};

// A word as it is learned and remembered: its text and romanisation.
struct Word {
  std::string text;
  std::string roman;
  bool operator==(const Word&) const = default;
};

// The stamp a decision time leaves: times before the epoch count as 0.
std::uint64_t stamp_of(std::int64_t now_ms);

// The one rule for "the context word is still the previous word": fewer than 10 000 ms since the stamp, measured
// as an unsigned difference, so a stamp in the future is outside the window.
bool within_context_window(std::uint64_t context_at_ms, std::int64_t now_ms);

// The context word when it still serves as the previous word at `now_ms`.
std::optional<Word> previous_word(const Engine& engine, std::int64_t now_ms);

// The caller's generation moved: forget the context silently.
void clear_for_generation_change(Engine& engine);

DecideResult commit_context(Engine& engine, const Word& word, std::int64_t now_ms, bool emit_query);
DecideResult reset_and_clear_predictions(Engine& engine);

// Appends what selecting `text` after `previous` teaches, and returns the word that becomes the previous one.
Word learn_word(const std::optional<Word>& previous, std::string_view text, std::string_view roman,
                std::vector<Association>& associations);

// The decision members (everything but FilterPredictions).
DecideResult decide_word_selected(Engine& engine, const WordSelected& intent, const PredictionConfig& config,
                                  std::vector<Association>& associations);
DecideResult decide_backspace(Engine& engine, const Backspace& intent);
DecideResult decide_clear_for_new_composing(Engine& engine);
DecideResult decide_set_predictions_visible(Engine& engine, bool visible);
// An answer that changes nothing.
DecideResult unchanged(const Engine& engine);

}  // namespace palvo::nextword

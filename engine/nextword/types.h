// The next-word engine's own values: what a request asks, what a decision answers, and what it learned.
// The protocol messages are turned into these at the edge (requests.h), so the engine never touches protobuf.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace palvo::nextword {

inline constexpr std::uint64_t CONTEXT_WINDOW_MS = 10'000;
inline constexpr std::uint64_t CONTEXT_TIMEOUT_MS = 30'000;

enum class NextWordErrorKind {
  MissingMethod,
  MissingDecisionInput,
  InvalidSource,
  PredictNextNotExpanded,
  // A fault inside the engine (an exception while a lock was held); the state was reset.
  Internal,
};

struct NextWordError {
  NextWordErrorKind kind;
  std::string text;

  static NextWordError missing_method();
  static NextWordError missing_decision_input();
  static NextWordError invalid_source();
  static NextWordError predict_next_not_expanded();
  static NextWordError internal(std::string text);
};

// One learned word-to-next-word pair; the user association store keeps the same four texts.
struct Association {
  std::string prev_word;
  std::string prev_tl;
  std::string next_word;
  std::string next_tl;
  bool operator==(const Association&) const = default;
};

struct CommittedWord {
  std::string text;
  std::string roman;
};

// The snapshot fields the engine reads (AppConfig), already in plain form.
struct PredictionConfig {
  std::string input_mode;
  std::int32_t candidate_display_mode = 0;
  std::int32_t syllable_separator = 0;
  bool is_hanji_first = false;
  bool khinsiann_in_hanji = false;
};

inline constexpr std::int32_t kDisplayModeRomanOnly = 2;
inline constexpr std::int32_t kDisplayModeCombined = 3;
inline constexpr std::int32_t kSeparatorNone = 2;
inline constexpr std::int32_t kSeparatorSpace = 3;

enum class Source : std::int32_t { Unspecified = 0, Dict = 1, User = 2 };

struct RawNextWordPrediction {
  std::string hanji;
  std::string tl;
  std::int64_t count = 0;
  std::int64_t last_used_ms = 0;
  // Kept as the bare number: values outside the enumeration must still be refused.
  std::int32_t source = 0;
};

enum class CellScript : std::int32_t { Paired = 0, Hanji = 1, Roman = 2 };

struct EnginePrediction {
  std::string text;
  std::string subtitle;
  std::string hanji;
  std::string tl;
  double score = 0.0;
  CellScript cell_script = CellScript::Paired;
  bool operator==(const EnginePrediction&) const = default;
};

struct FilterResult {
  std::vector<EnginePrediction> predictions;
  bool was_stale = false;
};

struct RescheduleContextTimeout {
  std::uint64_t after_ms = CONTEXT_TIMEOUT_MS;
  bool operator==(const RescheduleContextTimeout&) const = default;
};
struct CancelContextTimeout {
  bool operator==(const CancelContextTimeout&) const = default;
};
struct QueryPredictions {
  std::string word;
  std::string roman;
  std::uint64_t generation = 0;
  std::int64_t now_ms = 0;
  bool operator==(const QueryPredictions&) const = default;
};
struct ClearPredictionsUI {
  std::uint64_t generation = 0;
  bool operator==(const ClearPredictionsUI&) const = default;
};
using NextWordEffect =
    std::variant<RescheduleContextTimeout, CancelContextTimeout, QueryPredictions, ClearPredictionsUI>;

struct DecideResult {
  std::vector<NextWordEffect> effects;
  std::uint64_t current_generation = 0;
  bool predictions_visible = false;
};

// Intents: one per NextWordRequest member except predict_next, which the dispatcher expands first.
struct WordSelected {
  std::string text;
  std::string roman;
  bool require_roman_mode = false;
  bool trigger_prediction = false;
  std::int64_t now_ms = 0;
  std::vector<CommittedWord> preceding;
};
struct Backspace {
  std::string last_char;
  std::int64_t now_ms = 0;
};
struct ContextTimeoutFired {
  std::int64_t now_ms = 0;
};
struct ClearForNewComposing {
  std::int64_t now_ms = 0;
};
struct ResetAll {
  std::int64_t now_ms = 0;
};
struct UpdateLastSelectedWord {
  std::string text;
  std::string roman;
  std::int64_t now_ms = 0;
};
struct SetPredictionsVisible {
  bool visible = false;
};
struct FilterPredictions {
  std::vector<RawNextWordPrediction> raw;
  std::uint64_t query_generation = 0;
  std::int64_t now_ms = 0;
  std::int32_t limit = 0;
};
using Intent = std::variant<WordSelected, Backspace, ContextTimeoutFired, ClearForNewComposing, ResetAll,
                            UpdateLastSelectedWord, SetPredictionsVisible, FilterPredictions>;

// A request's method as the engine receives it: the intent, or the refusal its conversion earned. The refusal is
// only reported after the generation check, which runs for every request.
using RequestMethod = std::expected<Intent, NextWordError>;

using NextWordResult = std::variant<DecideResult, FilterResult>;

struct Recorded {
  std::vector<Association> associations;  // not empty only after WordSelected
  NextWordResult result;
};

}  // namespace palvo::nextword

#pragma once
// The value types of one continuous look-up: the candidate it finds, the user entries it merges and the
// context it runs in.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/ranking/context.h"
#include "engine/ranking/reading_forms.h"
#include "engine/ranking/score.h"
#include "engine/ranking/sort_key.h"
#include "engine/ranking/tone_pin.h"

namespace palvo::lexicon {

class CandidateIndex;
namespace dictionary_reader {
class DictionaryReader;
}

// A custom-dictionary entry as the dispatcher hands it to a look-up.
struct CustomEntry {
  std::optional<std::string> hanji;  // absent when the stored Han text is empty
  std::string roman;                 // as the user stored it: TL, POJ or phonetic symbols
  friend bool operator==(const CustomEntry&, const CustomEntry&) = default;
};

// A learned phrase as the dispatcher hands it to a look-up.
struct LearnedEntry {
  std::string hanji;
  std::string canonical_tl;
  friend bool operator==(const LearnedEntry&, const LearnedEntry&) = default;
};

}  // namespace palvo::lexicon

namespace palvo::lexicon::continuous {

using Span = std::pair<std::uint32_t, std::uint32_t>;

struct RawCandidate {
  std::string text;  // the Han form, else the reading; user data is keyed on it
  std::string roman;
  std::string canonical_tl;
  std::optional<std::string> hanji;
  Span span{0, 0};
  double user_score = 0.0;
  std::uint32_t record_id = 0;
  float weighted_frequency = 0.0f;
  std::uint32_t frequency = 0;
  std::uint16_t cost = 0xFFFF;
  std::uint16_t sources = 0;
  bool is_custom = false;
  std::uint8_t syllable_count = 1;
  std::uint8_t context_rank = ranking::context::kNoContextRank;
  std::uint8_t match_kind = ranking::sort_key::kMatchExact;

  ranking::sort_key::RankFacts rank_facts() const;
  friend bool operator==(const RawCandidate&, const RawCandidate&) = default;
};

// The inputs of one look-up. It owns the key and the pin and borrows the rest, which must outlive it; the
// index and reader come from the installed lexicon, so the caller holds the lexicon's read lock meanwhile.
struct ContinuousFetchCtx {
  std::optional<std::string> key;
  TonePin pin;
  const ranking::score::FrequencyMap* frequencies = &no_frequencies();
  const ranking::context::ContextRanks* context_ranks = &ranking::context::ContextRanks::empty();
  std::span<const CustomEntry> custom;
  std::span<const LearnedEntry> learned;
  const CandidateIndex* index = nullptr;                          // none: no dictionary candidates
  const dictionary_reader::DictionaryReader* reader = nullptr;  // none: no dictionary candidates
  std::int64_t now_ms = 0;
  std::uint32_t filter_mask = 0xFFFFFFFF;
  bool khinsiann = false;
  std::uint8_t input_mode = 0;
  // Syllable conversions met so far in this look-up, reused by the look-ups that share the context. This
  // is why one context serves one thread at a time.
  mutable forms::SyllableForms syllable_forms;
  // Conversions a caller keeps from one look-up to the next (its memo), used instead of the context's own
  // when set; the caller lends them to this context alone.
  forms::SyllableForms* lent_forms = nullptr;

  // The custom entries' matching readings: this context's own, or those a caller lends it (its memo).
  mutable forms::CustomReadings own_custom_readings;
  forms::CustomReadings* lent_custom_readings = nullptr;

  forms::SyllableForms& forms() const { return lent_forms ? *lent_forms : syllable_forms; }
  forms::CustomReadings& custom_readings() const {
    return lent_custom_readings ? *lent_custom_readings : own_custom_readings;
  }

  static const ranking::score::FrequencyMap& no_frequencies();
};

}  // namespace palvo::lexicon::continuous

template <>
struct fmt::formatter<palvo::lexicon::CustomEntry> : fmt::formatter<std::string_view> {
  auto format(const palvo::lexicon::CustomEntry& e, fmt::format_context& ctx) const {
    if (e.hanji) return fmt::format_to(ctx.out(), "CustomEntry {{ hanji: Some(\"{}\"), roman: \"{}\" }}", *e.hanji, e.roman);
    return fmt::format_to(ctx.out(), "CustomEntry {{ hanji: None, roman: \"{}\" }}", e.roman);
  }
};

template <>
struct fmt::formatter<palvo::lexicon::LearnedEntry> : fmt::formatter<std::string_view> {
  auto format(const palvo::lexicon::LearnedEntry& e, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "LearnedEntry {{ hanji: \"{}\", canonical_tl: \"{}\" }}", e.hanji, e.canonical_tl);
  }
};

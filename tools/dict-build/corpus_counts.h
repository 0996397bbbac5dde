// Word and word-pair counts from the aligned Han/TL news corpus. Every 50th line is held out of all counting and
// kept for measuring conversion accuracy later.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dict-build/lexicon_model.h"

namespace palvo::dict_build {

// A corpus word once canonicalised: the same shape as a record's (roman, Han form).
struct WordKey {
  std::string roman;
  std::optional<std::string> han;
  friend auto operator<=>(const WordKey&, const WordKey&) = default;
};

// Turns one aligned (Han word, TL word) of the corpus into its canonical form; nothing when unreadable.
using WordCanonicaliser = std::function<std::optional<WordKey>(std::string_view han, std::string_view tl)>;

struct WordPair {
  std::uint32_t left = 0;   // indices into CorpusCounts::words
  std::uint32_t right = 0;
  std::uint32_t count = 0;
  friend bool operator==(const WordPair&, const WordPair&) = default;
};

struct CorpusCounts {
  std::vector<WordKey> words;         // in order of first appearance
  std::vector<std::uint64_t> counts;  // occurrences of each word in the training lines
  std::vector<WordPair> pairs;        // adjacent words, sorted by (left, right)
  std::uint64_t tokens = 0;           // words counted
  std::uint64_t lines = 0;            // lines read
  std::uint64_t training_lines = 0;   // lines counted
  std::vector<std::string> held_out;  // "Han line<TAB>TL line" of each held-out aligned line
  SkipCounts skipped;
};

inline constexpr std::uint64_t kHoldOutEvery = 50;

// True for the lines kept out of the counts: the 50th, 100th, ... (1-based line numbers).
constexpr bool is_held_out(std::uint64_t line_index) { return (line_index + 1) % kHoldOutEvery == 0; }

// Counts the two line-aligned texts. Words separated by single spaces correspond one to one where both lines have
// the same number of words; a word whose TL side has no letter (punctuation, numbers) is not counted and breaks
// the chain of pairs, as does an unreadable word.
CorpusCounts count_corpus(std::string_view han_text, std::string_view tl_text, const WordCanonicaliser& canon);

}  // namespace palvo::dict_build

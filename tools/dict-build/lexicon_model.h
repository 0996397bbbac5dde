// The builder's own model of the lexicon, between the importers and the artefact writers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::dict_build {

// Dictionary source codes as the records and the source filter know them.
enum class SourceCode : std::uint8_t {
  kautian = 1, palvotv = 2, ipalvo = 3, sitbut = 4, taihoa = 5, taijit = 6, kungge = 7, stti = 8,
  khpoo = 9, khiin = 10, lkk = 11, dev = 12,
};

// Record source bit of a code: bit (code - 1) for 1..10; lkk and dev swap bits 11 and 10.
constexpr std::uint16_t source_bit(SourceCode code) {
  const auto n = static_cast<unsigned>(code);
  if (n >= 1 && n <= 10) return static_cast<std::uint16_t>(1u << (n - 1));
  if (code == SourceCode::lkk) return 1u << 11;
  if (code == SourceCode::dev) return 1u << 10;
  return 0;
}
inline constexpr std::uint16_t kVariantBit = 1u << 12;
inline constexpr std::uint16_t kSubcollectionMask = 0x1FFF;

std::optional<SourceCode> source_code_from_name(std::string_view name);
std::string_view source_name(SourceCode code);

// How a source writes a reading (or the romanised part of a Han form).
enum class Script : std::uint8_t {
  tl,         // Tâi-lô, tone marks or tone digits
  poj,        // Pe̍h-ōe-jī in Unicode, tone marks or digits
  poj_ascii,  // POJ in ASCII with digits, "N" for the nasal and "ou" for o͘
};

// One (reading, Han form) pair as a source states it, before canonicalisation.
struct RawEntry {
  std::string reading;
  Script reading_script = Script::tl;
  std::string han;  // empty: no Han form
  Script han_script = Script::tl;
  SourceCode source = SourceCode::dev;
  bool variant = false;            // an alternative reading or form of the row
  std::uint16_t subcollections = 0;
  std::uint32_t frequency = 0;     // explicit weight of the TSV format; added to corpus counts
  std::size_t line = 0;            // where it came from, for diagnostics
};

// A canonical dictionary word: one record of dictionary.bin once merged.
struct LexiconEntry {
  std::string roman;              // lower-case TL with tone marks, separators as written
  std::optional<std::string> han; // absent when the word has no Han form
  std::uint16_t sources = 0;      // source bits and the variant bit
  std::uint16_t subcollections = 0;
  std::uint32_t frequency = 0;
};

// Why a row or a corpus word did not make it into the model.
enum class SkipCause : std::uint8_t {
  malformed_row,          // wrong number of cells
  missing_reading,        // no reading in the row
  unreadable_reading,     // a syllable that is not TL/POJ
  unreadable_han,         // Han text not valid UTF-8 or holding control characters
  reading_count_mismatch, // multi-value cells whose counts cannot be paired
  too_long,               // a text over 255 bytes or over 255 syllables
  corpus_line_misaligned, // the two corpus files disagree on the number of words
  corpus_word_unreadable, // a corpus word whose reading does not parse
  junk_han,               // a Han form with a description or markup character, kana or phonetic symbols
  han_syllable_mismatch,  // an alternative reading whose syllables cannot pair with the Han characters
  count_,
};
inline constexpr std::size_t kSkipCauseCount = static_cast<std::size_t>(SkipCause::count_);
std::string_view skip_cause_name(SkipCause cause);

// One row or word left out, for the build's report.
struct SkippedRow {
  std::string origin;  // source file
  std::size_t line = 0;
  SkipCause cause = SkipCause::malformed_row;
  std::string text;    // what could not be used
};

struct SkipCounts {
  std::array<std::uint64_t, kSkipCauseCount> counts{};
  std::vector<SkippedRow> rows;

  void add(SkipCause cause, std::size_t line = 0, std::string_view text = {});
  std::uint64_t operator[](SkipCause cause) const { return counts[static_cast<std::size_t>(cause)]; }
  std::uint64_t total() const;
  // Adds another count, naming its rows' origin when they have none yet.
  void merge(const SkipCounts& other, std::string_view origin = {});
};

}  // namespace palvo::dict_build

// One whole build: read the sources, canonicalise, count the corpus, compute the model and write the four
// artefacts, the held-out evaluation lines and the attribution into an output folder.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/dict-build/dictionary_model.h"
#include "tools/dict-build/lexicon_model.h"

namespace palvo::dict_build {

inline constexpr std::string_view kDictionaryFst = "dictionary.fst";
inline constexpr std::string_view kDictionaryBin = "dictionary.bin";
inline constexpr std::string_view kAssociationBin = "association.bin";
inline constexpr std::string_view kSyllablesFst = "syllables.fst";
inline constexpr std::string_view kEvaluationFile = "evaluation.tsv";
inline constexpr std::string_view kExampleEvaluationFile = "evaluation-examples.tsv";
inline constexpr std::string_view kAttributionFile = "ATTRIBUTION.md";

struct BuildInputs {
  // A lexicon folder: the five dictionaries, corpus/news-han.txt and corpus/news-tl.txt, README.md.
  std::optional<std::filesystem::path> lexicon_dir;
  // Lexicons in our own TSV format.
  std::vector<std::filesystem::path> tsv_files;
  // A corpus outside the lexicon folder (both or neither).
  std::optional<std::filesystem::path> corpus_han;
  std::optional<std::filesystem::path> corpus_tl;
  // Attribution to install beside the artefacts; the lexicon README's "Attribution" section when absent.
  std::optional<std::filesystem::path> attribution;
  // Off by default: corpus words that no dictionary lists, seen at least corpus_word_min_count times, become
  // records of this source (the dictionaries miss some of the commonest words, such as 的 ê).
  std::optional<SourceCode> corpus_word_source;
  std::uint32_t corpus_word_min_count = 1;
  // One-character records (source dev) for the character readings of longer words that no entry lists, seen with
  // at least this weight (character_readings); 0 makes none.
  std::uint32_t character_min_weight = 3;
  // Word pairs the corpus writes side by side at least this often become records of source dev (pair_phrases);
  // 0 makes none.
  std::uint32_t pair_min_count = 3;
  // The words of the dictionaries' multi-word rows (phrase_words) that no entry holds become records of source
  // dev: those rows write 咧欲 for teh-beh, which a dictionary lists only in romanisation.
  bool phrase_word_records = true;
  // Smoothing and weights of the model; tuned on the held-out files.
  ModelOptions model = tuned_model_options();
};

struct BuildError {
  std::string text;
};

struct BuildReport {
  std::uint64_t rows = 0;
  std::uint64_t records = 0;
  std::uint64_t index_keys = 0;
  std::uint64_t syllable_keys = 0;
  std::uint64_t bigram_pairs = 0;
  std::uint64_t association_keys = 0;
  std::uint64_t corpus_tokens = 0;
  std::uint64_t corpus_word_records = 0;  // records added from the corpus (corpus_word_source)
  std::uint64_t character_records = 0;    // one-character records derived from longer words
  std::uint64_t pair_records = 0;         // records of word pairs the corpus writes side by side
  std::uint64_t phrase_word_records = 0;  // records of words of the dictionaries' multi-word rows
  std::uint64_t held_out_lines = 0;
  std::uint64_t example_lines = 0;      // aligned example sentences held out (of example_sentences)
  std::uint64_t example_sentences = 0;
  std::array<std::uint64_t, 4> bytes{};  // dictionary.fst, dictionary.bin, association.bin, syllables.fst
  SkipCounts skipped;
  double seconds = 0;

  // One line: records, index keys, bigram pairs, association keys, bytes per file, rows skipped by cause, time.
  std::string statistics_line() const;
};

std::expected<BuildReport, BuildError> build_dictionary(const BuildInputs& inputs,
                                                        const std::filesystem::path& out_dir);

// The skipped rows, one a line: origin, line, cause, text (tabs and line breaks in the text shown as spaces).
std::string skipped_rows_tsv(const SkipCounts& skipped);

// The "## Attribution" section of the lexicon README, heading included; empty when there is none.
std::string attribution_section(std::string_view readme);

}  // namespace palvo::dict_build

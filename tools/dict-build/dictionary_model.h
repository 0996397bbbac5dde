// The numbers the artefacts carry: merged records with their frequencies and unigram costs, the word-transition
// (bigram) sections and the association table, computed from the canonical entries and the corpus counts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/dict-build/corpus_counts.h"
#include "tools/dict-build/lexicon_model.h"

namespace palvo::dict_build {

struct CompiledRecord {
  LexiconEntry entry;
  std::uint16_t cost = 0;            // -1000 ln P(word), clamped to 16 bits
  std::uint8_t syllable_count = 0;
};

// How often one dictionary word follows another in the corpus (0-based record indices).
struct RecordPair {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  std::uint32_t count = 0;
};

struct UnigramModel {
  std::uint64_t token_total = 0;
  std::uint64_t vocabulary_size = 1;
  double alpha = 0.5;
  double discount = 0.75;
};

struct CompiledDictionary {
  std::vector<CompiledRecord> records;      // record id = index + 1
  std::vector<RecordPair> pairs;            // sorted by (left, right)
  UnigramModel model;
};

struct AssociationContinuation {
  std::string next_word;  // the following word as written
  std::string next_tl;    // its reading
  std::uint32_t weight = 0;
  std::uint16_t source_mask = 0;
};

struct AssociationKey {
  std::string key;  // learning key, 0x01, romanisation; or one Han character alone
  std::vector<AssociationContinuation> entries;
};

struct ModelOptions {
  double alpha = 0.5;
  double discount = 0.75;
  std::size_t max_continuations_per_key = 64;
  // Share of a character reading's count inside longer words that a one-character record of that reading adds
  // to its own count (character_readings): homophones no corpus line uses alone still rank by how common they are.
  double character_weight = 0.0;
  // The same share for a character that no dictionary lists alone with that reading and the corpus never writes
  // alone: that 導 is read tō in 報導 says little of how often it stands alone, while 就 tō is listed as a word.
  double unlisted_character_weight = 0.0;
  // Weight of the in-word distribution of the characters that share a reading, added to the one-character
  // records of that reading: it decides between homophones that the corpus never uses alone, and a count of the
  // word's own soon outweighs it.
  double character_prior = 0.0;
  // Count a record gains for each dictionary that lists it (derived sources not counted): the news corpus is one
  // genre, and a word several dictionaries list is in common use even where the news never writes it.
  double listing_weight = 0.0;
  // Nats taken off every word's cost (by lowering the model total): the news corpus the counts come from writes
  // long compounds as one word, and a phrase typed as several common words loses too readily to one rarer word
  // of the same reading.
  double word_bonus = 0.0;
  // Count a word-pair record gains for each time the corpus writes its two words side by side (pair_phrases).
  double pair_weight = 0.0;
  // Count a record gains for each time its word stands alone in a dictionary's multi-word row (phrase_words). Like
  // the listing weight it is a prior: it neither adds to the token total nor makes the record a word of its own
  // for the in-word share, since a crowd-sourced dictionary's phrases spell some words their own way (tō 道).
  double phrase_weight = 0.0;
};

// The constants the bundled dictionary is built with, chosen by their accuracy on the held-out files.
ModelOptions tuned_model_options();

// How often a Han character is read with a syllable inside words of two or more syllables whose characters and
// syllables pair one to one (every character Han, no neutral-tone join): corpus words by their count, dictionary
// words once each. Keyed by (character, canonical syllable).
using CharacterReadings = std::map<std::pair<std::string, std::string>, std::uint64_t>;
CharacterReadings character_readings(const std::vector<LexiconEntry>& entries, const CorpusCounts& corpus);

// How often each word stands alone in the dictionaries' multi-word rows (readings with spaces between words, such
// as 我袂曉 guá bē-hiáu): everyday phrases, another genre than the news, where common short words (就 tō, 袂 bē)
// stand alone. A row takes part when every character of its Han form is Han and pairs one to one with its
// syllables, so each word's characters are known; rows carrying a source of `excluded_sources` are left out. Keyed
// by (match_reading, Han form).
using PhraseWordCounts = std::map<std::pair<std::string, std::string>, std::uint64_t>;
PhraseWordCounts phrase_words(const std::vector<LexiconEntry>& entries, std::uint16_t excluded_sources);

// One-character records for the character readings that no entry lists, seen with a weight of at least
// `min_weight`, with the given sources. The sources list mostly longer words, so common characters read alone
// (三 sann) would otherwise have no record.
std::vector<LexiconEntry> character_entries(const CharacterReadings& readings, const std::vector<LexiconEntry>& entries,
                                            std::uint64_t min_weight, std::uint16_t sources);

// Two corpus words that the news writes side by side at least `min_count` times, as one phrase: (reading of the
// two joined by "-", Han forms joined) with the pair's count. Both words must be written in Han characters only.
// The walk picks the word of a reading by its own cost before it looks at the word before it, so a pair the
// corpus knows well (予伊 hōo i) decides between homophones (雨衣) only as a record of its own.
using PairCounts = std::map<std::pair<std::string, std::string>, std::uint64_t>;
PairCounts pair_phrases(const CorpusCounts& corpus, std::uint64_t min_count);

// Records (of the given sources) for the phrases or phrase words that no entry already holds with the same
// reading and Han form.
std::vector<LexiconEntry> phrase_entries(const PairCounts& phrases, const std::vector<LexiconEntry>& entries,
                                         std::uint16_t sources);

// Merges entries that share reading and Han form (sources and sub-collections combined, variant only when every
// contributor is a variant, frequencies summed) and orders them by (reading, Han form) bytes.
std::vector<LexiconEntry> merge_entries(std::vector<LexiconEntry> entries);

// The record order of the artefacts (record ids count from 1 in it): fewer syllables first, then as merged. A
// short typed key reads the shortest readings under it; numbered together, their records lie close in
// dictionary.bin and the index nodes that spell their ids are shared, so a first look-up misses the caches less.
std::vector<LexiconEntry> in_record_order(std::vector<LexiconEntry> merged);

// Records, costs and word pairs. Record frequency = the entry's own weight plus the corpus count of the same
// (reading, Han form); the unigram model counts every corpus word and every record weight. Pairs are kept between
// dictionary words only, since the walk can only address records.
// A record without a Han form whose reading also has a Han record costs more than the cheapest of those: typing
// the reading should give the written word, and the romanised one stays in the list below it.
CompiledDictionary compile_dictionary(const std::vector<LexiconEntry>& merged, const CorpusCounts& corpus,
                                      const ModelOptions& options = {},
                                      const CharacterReadings& character_counts = {},
                                      const PairCounts& pair_counts = {},
                                      const PhraseWordCounts& phrase_counts = {});

// Continuations of each corpus word by the dictionary words that follow it, under the word's full key, and
// pooled under the last Han character of its learning key. Keys in ascending byte order; entries by weight.
std::vector<AssociationKey> compile_associations(const CompiledDictionary& dictionary, const CorpusCounts& corpus,
                                                 const ModelOptions& options = {});

// Number of syllables of a reading: pieces between spaces and hyphens.
std::size_t syllable_count_of(std::string_view roman);

// The learning key of Han text (neutral-tone joins dropped), as the next-word look-up builds it.
std::string learning_key(std::string_view han);

// The reading a corpus word is matched to records with: spaces between syllables count as hyphens.
std::string match_reading(std::string_view roman);

}  // namespace palvo::dict_build

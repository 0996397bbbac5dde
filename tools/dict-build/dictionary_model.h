// The numbers the artefacts carry: merged records with their frequencies and unigram costs, the word-transition
// (bigram) sections and the association table, computed from the canonical entries and the corpus counts.
#pragma once

#include <cstdint>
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
};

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
CompiledDictionary compile_dictionary(const std::vector<LexiconEntry>& merged, const CorpusCounts& corpus,
                                      const ModelOptions& options = {});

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

#pragma once
// A small installed dictionary made at test time by our own writers: "dictionary.bin" and "dictionary.fst"
// bytes in memory, with the readers and the candidate index over them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/transducer.h"

namespace palvo::ranking::testing {

struct FixtureWord {
  std::string roman;
  std::optional<std::string> hanji;
  std::uint32_t frequency = 100;
  std::uint16_t cost = 5000;
  std::uint16_t sources = 0x0001;
  std::uint16_t subcollections = 0x0001;
  // Index keys without the separator and id; empty: the numeric and toneless "tl:", "poj:" and "tps:" faces.
  std::vector<std::string> keys;
};

inline FixtureWord word(std::string roman, std::string hanji, std::uint16_t cost = 5000, std::uint16_t sources = 0x0001) {
  FixtureWord w;
  w.roman = std::move(roman);
  w.hanji = std::move(hanji);
  w.cost = cost;
  w.sources = sources;
  return w;
}

// The keys the dictionary builder files a reading under.
std::vector<std::string> default_keys(const std::string& roman);

class DictionaryFixture {
 public:
  // Record i of `words` gets id i + 1.
  explicit DictionaryFixture(const std::vector<FixtureWord>& words);
  const lexicon::dictionary_reader::DictionaryReader& reader() const { return *reader_; }
  const lexicon::CandidateIndex& index() const { return *index_; }
  const lexicon::transducer::Transducer& transducer() const { return *fst_; }
  std::size_t entry_count() const { return entry_count_; }

 private:
  std::vector<std::uint8_t> dictionary_bytes_;
  std::vector<std::uint8_t> index_bytes_;
  std::optional<lexicon::dictionary_reader::DictionaryReader> reader_;
  std::optional<lexicon::transducer::Transducer> fst_;
  std::unique_ptr<lexicon::prefix_index::TransducerCandidateIndex> index_;
  std::size_t entry_count_ = 0;
};

}  // namespace palvo::ranking::testing

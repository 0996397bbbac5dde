#pragma once
// A small dictionary made at test time by our own writers: records with their index keys, the word-transition
// model, and a syllable inventory, all in memory and lent through the engine's LexiconAccess.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/composing/lexicon_access.h"
#include "engine/composing/syllable_lookup.h"
#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/transducer.h"

namespace palvo::composing::testing {

struct Word {
  Word(std::string roman_, std::optional<std::string> hanji_ = std::nullopt, std::uint16_t cost_ = 5000)
      : roman(std::move(roman_)), hanji(std::move(hanji_)), cost(cost_) {}

  std::string roman;  // TL with tone digits, syllables joined by "-"
  std::optional<std::string> hanji;
  std::uint16_t cost = 5000;
  std::uint32_t frequency = 100;
  std::uint16_t sources = 0x0001;
  std::vector<std::string> keys;  // empty: the builder's keys (numeric and toneless tl/poj/tps faces)
};

struct Bigram {
  std::uint32_t left_id;
  std::uint32_t right_id;
  std::uint32_t count;
};

struct Model {
  std::uint64_t token_total = 1000;
  std::uint64_t vocabulary_size = 10;
  double alpha = 1.0;
  double discount = 0.5;
  std::vector<Bigram> bigrams;
};

// The keys the dictionary builder files a reading under.
std::vector<std::string> builder_keys(const std::string& roman);

class FixtureLexicon final : public LexiconAccess {
 public:
  // Record i of `words` gets id i + 1; `syllables` are whole inventory keys ("tl:ang5", "tps:ㄅㄚ").
  FixtureLexicon(const std::vector<Word>& words, const std::vector<std::string>& syllables, Model model = {});

  bool with_lexicon(const std::function<void(const LexiconView&)>& use) const override;

  LexiconView view() const;
  const lexicon::dictionary_reader::DictionaryReader& reader() const { return *reader_; }
  const SyllableLookup& syllables() const { return *syllables_; }
  const lexicon::CandidateIndex& index() const { return *index_; }

  // The artefact bytes, for writing them out as files.
  const std::vector<std::uint8_t>& dictionary_bytes() const { return dictionary_bytes_; }
  const std::vector<std::uint8_t>& index_bytes() const { return index_bytes_; }
  const std::vector<std::uint8_t>& syllable_bytes() const { return syllable_bytes_; }

  // How many times a caller took the dictionary (each conversion walk takes it once).
  mutable int uses = 0;

 private:
  std::vector<std::uint8_t> dictionary_bytes_;
  std::vector<std::uint8_t> index_bytes_;
  std::vector<std::uint8_t> syllable_bytes_;
  std::optional<lexicon::dictionary_reader::DictionaryReader> reader_;
  std::optional<lexicon::transducer::Transducer> index_fst_;
  std::optional<lexicon::transducer::Transducer> syllable_fst_;
  std::unique_ptr<lexicon::prefix_index::TransducerCandidateIndex> index_;
  std::unique_ptr<TransducerSyllables> syllables_;
};

}  // namespace palvo::composing::testing

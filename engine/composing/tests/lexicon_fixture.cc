/*
 * Turns a list of words into a working in-memory lexicon. The constructor gathers records and
 * index entries, has the writers encode them and the syllable list as bytes, and opens readers
 * over those bytes; the candidate index and syllable lookup are then built on the opened
 * transducers. Callers borrow the result as a view of plain pointers, which must not outlive the
 * fixture. A failed build or open aborts the test process.
 */
#include "engine/composing/tests/lexicon_fixture.h"

#include <cstdlib>

#include <fmt/format.h>

#include "engine/lexicon/writer/fixture_words.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::composing::testing {
namespace {

[[noreturn]] void fail(std::string_view what) {
  fmt::print(stderr, "lexicon fixture: {}\n", what);
  std::abort();
}

}  // namespace

std::vector<std::string> builder_keys(const std::string& roman) {
  namespace forms = lexicon::continuous::forms;
  // The numeric POJ key needs the respelled form, while the toneless one starts from the TL
  // reading and picks its family by the first argument, 0 for tl and 1 for poj.
  const std::string poj = forms::rewrite_display(roman, true, false, false);
  return {
      "tl:" + forms::to_lower(forms::num_face(roman, false).text),
      "tl:" + forms::toneless_face(0, roman),
      "poj:" + forms::to_lower(forms::num_face(poj, true).text),
      "poj:" + forms::toneless_face(1, roman),
      "tps:" + forms::tps_num_collecting(roman).text,
      "tps:" + forms::tps_notone_collecting(roman).text,
  };
}

FixtureLexicon::FixtureLexicon(const std::vector<Word>& words, const std::vector<std::string>& syllables, Model model) {
  lexicon::writer::DictionaryInput spec;
  std::vector<lexicon::writer::IndexEntry> entries;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    spec.records.push_back({w.roman, w.hanji, w.frequency, w.sources, 0x0001, w.cost,
                            lexicon::continuous::candidate::tl_syllable_count(w.roman)});
    const auto id = static_cast<std::uint32_t>(i + 1);
    // A word's own keys replace the builder's rather than add to them, so a caller wanting both
    // must start from builder_keys. Either way, all keys of one word lead to the same id.
    for (const std::string& key : w.keys.empty() ? builder_keys(w.roman) : w.keys) entries.push_back({key, id});
  }
  spec.token_total = model.token_total;
  spec.vocabulary_size = model.vocabulary_size;
  spec.alpha = model.alpha;
  spec.discount = model.discount;
  for (const Bigram& b : model.bigrams) spec.bigrams.push_back({b.left_id, b.right_id, b.count});
  auto pair = lexicon::writer::build_dictionary_pair(spec, entries);
  if (!pair) fail(pair.error().text);
  dictionary_bytes_ = std::move(pair->dictionary);
  index_bytes_ = std::move(pair->index);
  auto inventory = lexicon::writer::build_key_set(syllables);
  if (!inventory) fail(inventory.error().text);
  syllable_bytes_ = std::move(*inventory);

  auto reader = lexicon::dictionary_reader::DictionaryReader::open(dictionary_bytes_);
  if (!reader) fail(reader.error().text);
  reader_.emplace(std::move(*reader));
  auto fst = lexicon::transducer::Transducer::open(index_bytes_);
  if (!fst) fail("index transducer");
  index_fst_.emplace(std::move(*fst));
  auto syllable_fst = lexicon::transducer::Transducer::open(syllable_bytes_);
  if (!syllable_fst) fail("syllable transducer");
  syllable_fst_.emplace(std::move(*syllable_fst));
  // Both lookups are built from the transducers held in the optionals, so those must be filled
  // first.
  index_ = std::make_unique<lexicon::prefix_index::TransducerCandidateIndex>(*index_fst_);
  syllables_ = std::make_unique<TransducerSyllables>(*syllable_fst_);
}

LexiconView FixtureLexicon::view() const { return LexiconView{index_.get(), &*reader_, syllables_.get()}; }

bool FixtureLexicon::with_lexicon(const std::function<void(const LexiconView&)>& use) const {
  // Only loans made through this method are counted; a direct call to view() leaves the count
  // alone.
  ++uses;
  use(view());
  return true;
}

}  // namespace palvo::composing::testing

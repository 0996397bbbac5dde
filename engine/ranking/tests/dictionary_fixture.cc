/*
 * Builds a small dictionary and its key index in memory from a word list and opens both for
 * reading. Each word yields one record and several index entries carrying its id, and the writer
 * turns the two lists into a pair of byte buffers. The buffers move into members before the
 * readers are opened over them, and the candidate index comes last, over the open transducer. A
 * failed step prints a message and aborts the process.
 */
#include "engine/ranking/tests/dictionary_fixture.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/lexicon/writer/fixture_words.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::ranking::testing {
namespace {

[[noreturn]] void fail(std::string_view what) {
  fmt::print(stderr, "dictionary fixture: {}\n", what);
  std::abort();
}

}  // namespace

std::vector<std::string> default_keys(const std::string& roman) {
  namespace forms = lexicon::continuous::forms;
  // The numeric POJ key is made from the respelled reading, whereas the toneless one takes the TL
  // reading and a mode number.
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

DictionaryFixture::DictionaryFixture(const std::vector<FixtureWord>& words) {
  lexicon::writer::DictionaryInput spec;
  std::vector<lexicon::writer::IndexEntry> entries;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const FixtureWord& w = words[i];
    spec.records.push_back({w.roman, w.hanji, w.frequency, w.sources, w.subcollections, w.cost,
                            lexicon::continuous::candidate::tl_syllable_count(w.roman)});
    // Ids start at 1 and must follow the order of spec.records, since the index entries refer to
    // records by this number.
    const auto id = static_cast<std::uint32_t>(i + 1);
    for (const std::string& key : w.keys.empty() ? default_keys(w.roman) : w.keys) entries.push_back({key, id});
  }
  spec.token_total = 1000;
  // An empty word list still gets a vocabulary size of 1.
  spec.vocabulary_size = std::max<std::uint64_t>(words.size(), 1);
  auto pair = lexicon::writer::build_dictionary_pair(spec, entries);
  if (!pair) fail(pair.error().text);
  dictionary_bytes_ = std::move(pair->dictionary);
  index_bytes_ = std::move(pair->index);
  entry_count_ = pair->index_entries;

  // Opened over the member buffer, because `pair` is gone once the constructor returns.
  auto reader = lexicon::dictionary_reader::DictionaryReader::open(dictionary_bytes_);
  if (!reader) fail(reader.error().text);
  reader_.emplace(std::move(*reader));
  auto fst = lexicon::transducer::Transducer::open(index_bytes_);
  if (!fst) fail("transducer open");
  fst_.emplace(std::move(*fst));
  index_ = std::make_unique<lexicon::prefix_index::TransducerCandidateIndex>(*fst_);
}

}  // namespace palvo::ranking::testing

#pragma once
// "short_keys.bin" (see engine/lexicon/short_keys.h): the answers of the short keys a phrase begins with, worked
// out once by the builder with the engine's own look-ups.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/short_keys.h"
#include "engine/lexicon/transducer.h"

namespace palvo::lexicon::writer {

struct ShortKey {
  char kind;  // short_keys::kPartialPrefix, kPinnedPartialPrefix, kPinnedRomanPartialPrefix or kAbbreviation
  std::string key;
  friend auto operator<=>(const ShortKey&, const ShortKey&) = default;
};

struct ShortKeyAnswer {
  ShortKey key;
  std::vector<std::uint32_t> ids;
};

// The keys the table may answer, from the readings of the index: every beginning of up to kLongestBody
// lower-case ASCII letters of a "tl:" or "poj:" reading and of up to kLongestBody phonetic symbols
// (U+3105–U+312F, U+31A0–U+31BF) of a "tps:" reading, as partial-prefix keys; every beginning of up to
// kLongestBody phonetic symbols that a tone mark follows in a "tps:" reading, with that mark (U+02D9 keyed as
// U+0307) and the last symbol in each written form of its final-consonant group, as pinned partial-prefix keys;
// the letters of a "tl:" or "poj:" reading up to a tone digit (at most kLongestBody of them) with that digit, as
// pinned romanised partial-prefix keys; every "tl-abbrev:",
// "poj-abbrev:" and "tps-abbrev:" reading of up to kLongestAbbreviation characters, as abbreviation keys.
// Ascending, each once.
std::vector<ShortKey> covered_short_keys(const transducer::Transducer& index);

// The answers worth keeping: each abbreviation key with the ids `lookup_exact` files under it; each partial-prefix
// key whose index look-up reads at least `fewest_pairs` entries with the ids of the records
// `partial_prefix_records` admits under it with no source filter and no tone pin, in its order; each pinned
// partial-prefix key with at least one index entry with the ids the same look-up admits under the pin its key
// gives (`TonePin::of_one_mark_tps_key`, `TonePin::of_one_digit_roman_key`), with no source filter.
std::vector<ShortKeyAnswer> short_key_answers(const CandidateIndex& index,
                                              const dictionary_reader::DictionaryReader& reader,
                                              const std::vector<ShortKey>& keys,
                                              std::size_t fewest_pairs = short_keys::kFewestLookupPairs);

// The file's bytes; the answers may come in any order (each key once).
std::vector<std::uint8_t> write_short_keys(const short_keys::ArtefactIdentity& identity,
                                           std::vector<ShortKeyAnswer> answers);

}  // namespace palvo::lexicon::writer

#pragma once
// The reading-key index over "dictionary.fst": keys "<namespace><text>\xFF<id, 4 bytes LE>" where the namespace
// is "tl:", "poj:", "tps:", their "-abbrev" forms or "hanzi:". Answers look-ups by exact key, by prefix, and by
// phonetic-symbol key up to the written form of final consonants. Immutable; look-ups never fail, bad input
// finds nothing.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/lexicon_error.h"
#include "engine/lexicon/mapped_file.h"
#include "engine/lexicon/transducer.h"

namespace palvo::lexicon::prefix_index {

// The entries of the phonetic-symbol namespace whose reading matches the key up to final-consonant forms (its
// syllable ends at `positions`), in index order, mismatches counted. Follows only the written forms' bytes.
// `unmatched_prefix`, when given, receives what `TpsReadingsFound::unmatched_prefix` says (0 unless the walk
// found nothing and saw where every reading left the key).
std::vector<TpsReading> lookup_exact_tps_readings(const transducer::Transducer& fst, std::string_view key,
                                                  std::span<const std::uint32_t> positions,
                                                  std::size_t* unmatched_prefix = nullptr);

namespace internal {
// The same as one pattern-driven stream over the whole namespace; mismatches left 0. The walk answers the same,
// faster, and hands a damaged file to this one.
std::vector<TpsReading> lookup_exact_tps_readings_streamed(const transducer::Transducer& fst, std::string_view key,
                                                           std::span<const std::uint32_t> positions);
}  // namespace internal

class PrefixIndex final : public CandidateIndex {
 public:
  // Opens the mapped file as a transducer; `path` only names it in the error
  // ("invalid binary format: fst load `{path}`: FST error").
  static std::expected<PrefixIndex, LexiconError> open(MappedFile file, std::string_view path);

  PrefixIndex(PrefixIndex&&) noexcept = default;
  PrefixIndex& operator=(PrefixIndex&&) noexcept = default;

  // Ids under exactly this key text, in index order (little-endian id bytes, so 256 before 1).
  std::vector<std::uint32_t> lookup_exact(std::string_view key) const override;
  // Ids of every entry whose key begins with the prefix, in index order.
  std::vector<std::uint32_t> lookup_prefix(std::string_view prefix) const;
  // Entries whose reading matches the phonetic-symbol key up to final-consonant forms, fewest mismatches
  // first (stable). `positions`: byte offsets in the key of characters that end a syllable.
  std::vector<TpsReading> lookup_exact_tps_readings(std::string_view key,
                                                    std::span<const std::uint32_t> positions) const override;
  TpsReadingsFound find_tps_readings(std::string_view key, std::span<const std::uint32_t> positions) const override;
  std::vector<LookupPair> lookup_prefix_shortest_first(std::string_view key) const override;
  std::vector<LookupPair> lookup_prefix_shortest_first_tps_readings(std::string_view key) const override;

  // The number of keys the transducer file records.
  std::uint64_t entry_count() const { return fst_.key_count(); }
  const transducer::Transducer& transducer() const { return fst_; }

 private:
  PrefixIndex(MappedFile file, transducer::Transducer fst) : file_(std::move(file)), fst_(fst) {}

  MappedFile file_;  // fst_ reads from this mapping; a move keeps the address
  transducer::Transducer fst_;
};

}  // namespace palvo::lexicon::prefix_index

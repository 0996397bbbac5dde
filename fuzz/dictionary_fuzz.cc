// Feeds arbitrary bytes to the dictionary record reader: records, bigram heads and pair counts must stay
// inside the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/lexicon/dictionary_reader.h"

using palvo::lexicon::dictionary_reader::BigramContinuations;
using palvo::lexicon::dictionary_reader::DictionaryReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reader = DictionaryReader::open(std::span<const std::uint8_t>(data, size));
  if (!reader) return 0;
  const std::uint32_t n = reader->record_count();
  const std::uint32_t last = std::min<std::uint32_t>(n, 2000);
  for (std::uint32_t id = 0; id <= last + 1; ++id) (void)reader->record(id);
  (void)reader->record(n);
  (void)reader->record(0xFFFFFFFF);
  for (std::uint32_t left = 0; left <= std::min<std::uint32_t>(last + 1, 300); ++left) {
    auto head = reader->bigram_head(left);
    if (!head) continue;
    for (std::uint32_t right = 0; right <= std::min<std::uint32_t>(last + 1, 300); ++right) {
      (void)reader->pair_count(*head, right);
    }
  }
  // A head that did not come from the file must not lead the search outside it either.
  const BigramContinuations forged{0xFFFFFF00u, 0xFF, 1};
  for (std::uint32_t right = 1; right <= std::min<std::uint32_t>(n, 50); ++right) (void)reader->pair_count(forged, right);
  return 0;
}

// Feeds arbitrary bytes to the association reader: look-ups must stay inside the input and end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/lexicon/association_reader.h"

using palvo::lexicon::association_reader::AssociationReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reader = AssociationReader::open(std::span<const std::uint8_t>(data, size));
  if (!reader) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Probe with the file's own key records when their offsets make sense, so the search can hit.
  for (std::uint32_t i = 0; i < reader->key_count() && i < 64; ++i) {
    const std::uint64_t table = 20 + 4 * std::uint64_t{i};
    const std::uint32_t at = data[table] | data[table + 1] << 8 | data[table + 2] << 16 | std::uint32_t{data[table + 3]} << 24;
    if (at < size) {
      const std::string_view key = text.substr(at + 1, data[at]);
      (void)reader->lookup(key, 1000, 0xFFFF, true);
      (void)reader->lookup(key, 3, 0x0001, false);
    }
  }
  (void)reader->lookup(text.substr(20, 8), 10, 0x00FF, false);
  (void)reader->lookup("a", 0, 0xFFFF, true);
  return 0;
}

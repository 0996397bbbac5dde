#pragma once
// Writes "association.bin" (PKWA version 2): word keys in ascending byte order with their continuations.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "engine/lexicon/writer/writer_error.h"

namespace palvo::lexicon::writer {

struct AssociationInputEntry {
  std::string next_word;
  std::string next_tl;
  std::uint32_t weight = 0;
  std::uint16_t source_mask = 0;
};

struct AssociationInputKey {
  std::string key;  // at most 255 bytes; keys must be distinct
  std::vector<AssociationInputEntry> entries;  // kept in this order; at most 65535
};

// Keys may come in any order: the file lists them sorted bytewise.
std::expected<std::vector<std::uint8_t>, WriterError> write_associations(std::vector<AssociationInputKey> keys);

}  // namespace palvo::lexicon::writer

#pragma once
// Reader of "association.bin" (magic PKWA, version 2): for a word key, the words that commonly follow it.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexicon/lexicon_error.h"

namespace palvo::lexicon::association_reader {

struct AssociationEntry {
  std::string next_word;
  std::string next_tl;
  std::uint32_t weight = 0;
  std::uint16_t source_mask = 0;

  bool operator==(const AssociationEntry&) const = default;
};

inline constexpr std::uint32_t kAssociationVersion = 2;
inline constexpr std::uint64_t kAssociationHeaderSize = 20;

class AssociationReader {
 public:
  // Fails with InvalidBinaryFormat and the header check's text.
  static std::expected<AssociationReader, LexiconError> open(std::span<const std::uint8_t> bytes);

  // At most limit entries of the key, in stored order, whose source_mask shares a bit with mask (any mask
  // when all_sources); entries with invalid UTF-8 are skipped but count as examined.
  std::vector<AssociationEntry> lookup(std::string_view key, std::uint32_t limit, std::uint16_t mask,
                                       bool all_sources) const;

  std::uint32_t key_count() const { return key_count_; }

 private:
  AssociationReader() = default;

  std::span<const std::uint8_t> bytes_;
  std::uint32_t key_count_ = 0;
};

}  // namespace palvo::lexicon::association_reader

#pragma once
// Writes "dictionary.bin" (PKDB version 6): records in id order and the word-transition model.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/lexicon/writer/writer_error.h"

namespace palvo::lexicon::writer {

struct RecordInput {
  std::string roman;
  std::optional<std::string> hanji;  // an empty text is written as "no Han form"
  std::uint32_t frequency = 0;
  std::uint16_t sources = 0;
  std::uint16_t subcollections = 0;
  std::uint16_t cost = 0;
  std::uint8_t syllable_count = 0;
};

// How often right_id follows left_id (1-based record ids).
struct BigramPair {
  std::uint32_t left_id;
  std::uint32_t right_id;
  std::uint32_t count;
};

struct DictionaryInput {
  std::vector<RecordInput> records;  // record i has id i + 1
  std::uint64_t token_total = 0;
  std::uint64_t vocabulary_size = 1;
  double alpha = 1.0;
  double discount = 0.5;
  std::vector<BigramPair> bigrams;  // any order; a repeated pair adds up
};

std::expected<std::vector<std::uint8_t>, WriterError> write_dictionary(const DictionaryInput& input);

}  // namespace palvo::lexicon::writer

#pragma once
// A dictionary record as a look-up admits it under the source filter: what becomes a candidate once the user's
// facts are applied.
#include <cstdint>

#include "engine/lexicon/dictionary_reader.h"

namespace palvo::lexicon::continuous {

// The dictionary source filter as the look-ups apply it to a record.
struct RecordFilter {
  std::uint32_t mask = 0xFFFFFFFF;

  // The record's sources with kautian cleared when none of its sub-collections is chosen.
  std::uint16_t effective_sources(const dictionary_reader::DictionaryRecord& record) const;
  bool admits(const dictionary_reader::DictionaryRecord& record) const;
  std::uint16_t effective_sources(const dictionary_reader::RecordView& record) const;
  bool admits(const dictionary_reader::RecordView& record) const;
};

// A record a look-up admits, with its sources under the filter.
struct AdmittedRecord {
  dictionary_reader::DictionaryRecord record;
  std::uint16_t sources = 0;
};

}  // namespace palvo::lexicon::continuous

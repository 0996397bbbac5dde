#pragma once
// Reader of "dictionary.bin" (magic PKDB, version 6): the word records and the word-transition model.
// Records are decoded on demand from the mapping; after open nothing fails, a damaged record reads as absent.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/lexicon/lexicon_error.h"

namespace palvo::lexicon::dictionary_reader {

struct DictionaryRecord {
  std::uint32_t id = 0;  // 1-based
  std::string roman;
  std::optional<std::string> hanji;
  std::uint32_t frequency = 0;
  std::uint16_t sources = 0;
  std::uint16_t subcollections = 0;  // low 13 bits of the stored field
  std::uint16_t cost = 0;
  std::uint8_t syllable_count = 0;

  bool operator==(const DictionaryRecord&) const = default;
};

// A record read in place: its texts point into the mapping and stay valid as long as the reader's bytes do.
// Look-ups that refuse most of what they read test a view and copy only what they keep.
struct RecordView {
  std::uint32_t id = 0;
  std::string_view roman;
  std::optional<std::string_view> hanji;
  std::uint32_t frequency = 0;
  std::uint16_t sources = 0;
  std::uint16_t subcollections = 0;
  std::uint16_t cost = 0;
  std::uint8_t syllable_count = 0;

  DictionaryRecord to_record() const;
};

// The bigram head of one left word.
struct BigramContinuations {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t total = 0;
};

inline constexpr std::uint32_t kDictionaryVersion = 6;
inline constexpr std::uint64_t kDictionaryHeaderSize = 56;

class DictionaryReader {
 public:
  // Fails with InvalidBinaryFormat and the header check's text.
  static std::expected<DictionaryReader, LexiconError> open(std::span<const std::uint8_t> bytes);

  std::optional<DictionaryRecord> record(std::uint32_t id) const;
  // The same record without copying its texts.
  std::optional<RecordView> record_view(std::uint32_t id) const;
  std::uint32_t record_count() const { return record_count_; }
  // A hint for a loop at step `i` of `count` that reads record `id_at(k)` at step k: the offset entries a few
  // steps ahead, and the records whose entries were asked for earlier, are asked for now, so that the memory
  // waits of records lying apart in the file overlap. Reads nothing else.
  template <class IdAt>
  void prefetch_ahead(std::size_t i, std::size_t count, IdAt&& id_at) const {
    if (i + kOffsetsAhead < count) prefetch_offset(id_at(i + kOffsetsAhead));
    if (i + kRecordsAhead < count) prefetch_record(id_at(i + kRecordsAhead));
  }

  // Word-transition model, scored by the composing engine.
  double alpha() const { return alpha_; }
  double model_total() const { return model_total_; }  // vocabulary_size * alpha + token_total
  double discount() const { return discount_; }
  std::optional<BigramContinuations> bigram_head(std::uint32_t left_id) const;
  // Pair count of (left word, right id); 0 when the pair is absent.
  std::uint32_t pair_count(const BigramContinuations& head, std::uint32_t right_id) const;

  std::uint32_t bigram_head_count() const { return head_count_; }
  std::uint32_t continuation_count() const { return continuation_count_; }

 private:
  DictionaryReader() = default;
  std::optional<std::uint32_t> slot_of(std::uint32_t id) const;
  static constexpr std::size_t kOffsetsAhead = 16;
  static constexpr std::size_t kRecordsAhead = 8;
  void prefetch_offset(std::uint32_t id) const {
    const std::uint64_t at = kDictionaryHeaderSize + 4 * (std::uint64_t{id} - 1);
    if (id != 0 && id <= record_count_) __builtin_prefetch(bytes_.data() + at);
  }
  void prefetch_record(std::uint32_t id) const;

  std::span<const std::uint8_t> bytes_;
  double alpha_ = 0;
  double model_total_ = 0;
  double discount_ = 0;
  std::uint32_t record_count_ = 0;
  std::uint32_t head_count_ = 0;
  std::uint32_t continuation_count_ = 0;
  std::uint64_t slots_at_ = 0;
  std::uint64_t heads_at_ = 0;
  std::uint64_t continuations_at_ = 0;
  std::uint64_t records_at_ = 0;
};

}  // namespace palvo::lexicon::dictionary_reader

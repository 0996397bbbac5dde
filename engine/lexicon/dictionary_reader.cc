/*
 * Gives in-place access to a binary image holding word records and a bigram model. Opening checks
 * the header and section sizes once and stores where each section starts; later look-ups compute
 * their positions from those fields and give nothing, or zero, for entries that do not hold
 * together. A word id leads through the offset table to its record, and through the slot table to
 * its bigram head, whose range of continuations is then searched for a right-hand word. The bytes
 * are borrowed, so the caller must keep them alive as long as the reader and its views.
 */
#include "engine/lexicon/dictionary_reader.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "engine/lexicon/byte_reader.h"

namespace palvo::lexicon::dictionary_reader {
namespace {

using internal::in_bounds;
using internal::load_le;

// The reads of the magic and the version in open rely on at least this much being present.
constexpr std::uint64_t kMinSize = 16;
// Fixed part of a record: sources 2 bytes, frequency 4, hanji and roman lengths 1 each, syllable
// count 1, subcollections 2, cost 2. The hanji bytes follow, then the roman bytes.
constexpr std::uint64_t kRecordHeadSize = 13;
constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;

// Reinterprets the 64 bits as they stand. A numeric conversion would turn the pattern of 1.0,
// 0x3FF0000000000000, into about 4.6e18.
double load_double(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  return std::bit_cast<double>(load_le(bytes, offset, 8));
}

LexiconError format_error(std::string message) { return LexiconError::invalid_binary_format(message); }

// The cost of an unseen word, -1000 ln(alpha / Z), must fit the 16-bit cost scale.
bool model_is_valid(std::uint64_t token_total, std::uint64_t vocabulary, double alpha, double discount) {
  if (vocabulary == 0) return false;
  if (!std::isfinite(alpha) || !(alpha > 0)) return false;
  // With vocabulary 100, alpha 0.5 and token total 950, z is 1000 and the unseen cost is -1000
  // ln(0.0005), about 7601, which fits.
  const double z = static_cast<double>(vocabulary) * alpha + static_cast<double>(token_total);
  if (!std::isfinite(z)) return false;
  const double unseen = -1000.0 * std::log(alpha / z);
  if (!std::isfinite(unseen)) return false;
  const double rounded = std::nearbyint(unseen);
  if (rounded < 0 || rounded > 65535) return false;
  // A NaN discount fails the comparison, so it needs no test of its own.
  return discount > 0 && discount <= 1;
}

}  // namespace

std::expected<DictionaryReader, LexiconError> DictionaryReader::open(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  if (size < kMinSize) return std::unexpected(format_error(fmt::format("dictionary.bin: file too small ({} < {})", size, kMinSize)));
  if (std::memcmp(bytes.data(), "PKDB", 4) != 0) return std::unexpected(format_error("dictionary.bin: PKDB magic mismatch"));
  const auto version = static_cast<std::uint32_t>(load_le(bytes, 4, 4));
  if (version != kDictionaryVersion) {
    if (version >= 1 && version <= 5) {
      return std::unexpected(format_error(fmt::format(
          "dictionary.bin: unsupported version {} (expected {}; v1/v2/v3/v4/v5→v6 binary layouts are not compatible — "
          "rebuild dictionary.bin via `make dict` then redeploy artifacts in lockstep)",
          version, kDictionaryVersion)));
    }
    return std::unexpected(
        format_error(fmt::format("dictionary.bin: unsupported version {} (expected {})", version, kDictionaryVersion)));
  }
  // Tested only after the version, so that an old file shorter than this header gets the rebuild
  // message and not a truncation error.
  if (size < kDictionaryHeaderSize) return std::unexpected(format_error("dictionary.bin: model metadata header truncated"));

  const std::uint64_t token_total = load_le(bytes, 16, 8);
  const std::uint64_t vocabulary = load_le(bytes, 24, 8);
  const double alpha = load_double(bytes, 32);
  const double discount = load_double(bytes, 40);
  if (!model_is_valid(token_total, vocabulary, alpha, discount)) {
    return std::unexpected(format_error("dictionary.bin: invalid walker model metadata"));
  }
  const auto n = static_cast<std::uint32_t>(load_le(bytes, 8, 8));
  const auto a = static_cast<std::uint32_t>(load_le(bytes, 48, 4));
  const auto b = static_cast<std::uint32_t>(load_le(bytes, 52, 4));
  // Widened before multiplying: in 32 bits, 4 * 0x40000000 would wrap to 0 and let a tiny file
  // pass.
  const std::uint64_t offsets_end = kDictionaryHeaderSize + 4 * std::uint64_t{n};
  if (size < offsets_end) {
    return std::unexpected(format_error(fmt::format("dictionary.bin: offset table truncated ({} < {})", size, offsets_end)));
  }
  // After the offsets come n slots of 4 bytes, a heads of 12 and b continuations of 8. For n = 3,
  // a = 2, b = 5 the offsets end at 68, heads start at 80, continuations at 104 and records at
  // 144.
  const std::uint64_t sections_end = offsets_end + 4 * std::uint64_t{n} + 12 * std::uint64_t{a} + 8 * std::uint64_t{b};
  if (size < sections_end) {
    return std::unexpected(format_error(fmt::format("dictionary.bin: bigram section truncated ({} < {})", size, sections_end)));
  }

  DictionaryReader reader;
  reader.bytes_ = bytes;
  reader.alpha_ = alpha;
  // The same sum that model_is_valid computed as z, so it is known to be finite and above zero
  // here.
  reader.model_total_ = static_cast<double>(vocabulary) * alpha + static_cast<double>(token_total);
  reader.discount_ = discount;
  reader.record_count_ = n;
  reader.head_count_ = a;
  reader.continuation_count_ = b;
  reader.slots_at_ = offsets_end;
  reader.heads_at_ = offsets_end + 4 * std::uint64_t{n};
  reader.continuations_at_ = reader.heads_at_ + 12 * std::uint64_t{a};
  reader.records_at_ = sections_end;
  return reader;
}

// Copies both texts, so the result no longer depends on the mapping. A missing hanji stays missing
// and does not become an empty string.
DictionaryRecord RecordView::to_record() const {
  DictionaryRecord record;
  record.id = id;
  record.roman = std::string(roman);
  if (hanji) record.hanji = std::string(*hanji);
  record.sources = sources;
  record.frequency = frequency;
  record.syllable_count = syllable_count;
  record.subcollections = subcollections;
  record.cost = cost;
  return record;
}

// Has to read the offset entry to learn the address, which is why prefetch_ahead asks for entries
// 16 steps ahead and for records only 8: the entry was requested eight steps earlier. The start is
// tested only against the end of the mapping; record_view does the full check.
void DictionaryReader::prefetch_record(std::uint32_t id) const {
  if (id == 0 || id > record_count_) return;
  const std::uint64_t start = load_le(bytes_, kDictionaryHeaderSize + 4 * (std::uint64_t{id} - 1), 4);
  if (start < bytes_.size()) __builtin_prefetch(bytes_.data() + start);
}

std::optional<RecordView> DictionaryReader::record_view(std::uint32_t id) const {
  const std::uint32_t k = id - 1;  // id 0 wraps and fails the test below
  if (k >= record_count_) return std::nullopt;
  const std::uint64_t size = bytes_.size();
  const std::uint64_t start = load_le(bytes_, kDictionaryHeaderSize + 4 * std::uint64_t{k}, 4);
  // No length is stored for a whole record: it ends where the next id's record starts, and the
  // last one ends with the file. Records must therefore lie in id order.
  const std::uint64_t end =
      std::uint64_t{k} + 1 < record_count_ ? load_le(bytes_, kDictionaryHeaderSize + 4 * (std::uint64_t{k} + 1), 4) : size;
  // A start below records_at_ would read table bytes as a record. The order of the tests also
  // matters: start < end is settled before the subtraction, which could otherwise wrap.
  if (start < records_at_ || start >= end || end > size || end - start < kRecordHeadSize) return std::nullopt;
  const std::uint64_t han_length = bytes_[start + 6];
  const std::uint64_t roman_length = bytes_[start + 7];
  // For start 1000, hanji length 6 and roman length 8, the hanji begins at 1013, the roman at
  // 1019, and end must be at least 1027.
  if (start + kRecordHeadSize + han_length + roman_length > end) return std::nullopt;

  const std::string_view han = internal::as_text(bytes_, start + kRecordHeadSize, han_length);
  const std::string_view roman = internal::as_text(bytes_, start + kRecordHeadSize + han_length, roman_length);
  if ((han_length != 0 && !internal::is_valid_utf8(han)) || !internal::is_valid_utf8(roman)) return std::nullopt;

  RecordView record;
  record.id = id;
  record.roman = roman;
  if (han_length != 0) record.hanji = han;
  record.sources = static_cast<std::uint16_t>(load_le(bytes_, start, 2));
  record.frequency = static_cast<std::uint32_t>(load_le(bytes_, start + 2, 4));
  record.syllable_count = bytes_[start + 8];
  record.subcollections = static_cast<std::uint16_t>(load_le(bytes_, start + 9, 2) & 0x1FFF);
  record.cost = static_cast<std::uint16_t>(load_le(bytes_, start + 11, 2));
  return record;
}

std::optional<DictionaryRecord> DictionaryReader::record(std::uint32_t id) const {
  const auto view = record_view(id);
  if (!view) return std::nullopt;
  return view->to_record();
}

// Maps a word id to its number in the bigram tables. Left and right words share this numbering, so
// both bigram_head and pair_count go through it.
std::optional<std::uint32_t> DictionaryReader::slot_of(std::uint32_t id) const {
  if (id == 0 || id - 1 >= record_count_) return std::nullopt;
  const auto slot = static_cast<std::uint32_t>(load_le(bytes_, slots_at_ + 4 * std::uint64_t{id - 1}, 4));
  // Words outside the model carry kNoSlot. The bound on head_count_ is what keeps the head read in
  // bigram_head inside its section.
  if (slot == kNoSlot || slot >= head_count_) return std::nullopt;
  return slot;
}

std::optional<BigramContinuations> DictionaryReader::bigram_head(std::uint32_t left_id) const {
  const auto slot = slot_of(left_id);
  if (!slot) return std::nullopt;
  const std::uint64_t at = heads_at_ + 12 * std::uint64_t{*slot};
  BigramContinuations head;
  head.first = static_cast<std::uint32_t>(load_le(bytes_, at, 4));
  head.count = static_cast<std::uint32_t>(load_le(bytes_, at + 4, 4));
  head.total = static_cast<std::uint32_t>(load_le(bytes_, at + 8, 4));
  // Summed in 64 bits: first 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass the range
  // test.
  const std::uint64_t end = std::uint64_t{head.first} + head.count;
  if (end > 0xFFFFFFFFull || head.count == 0 || head.total == 0 || end > continuation_count_) return std::nullopt;
  return head;
}

// Binary search over the head's own range, comparing slots and not word ids. It relies on each
// range being sorted by ascending slot; out of order, a stored pair could be reported as 0.
std::uint32_t DictionaryReader::pair_count(const BigramContinuations& head, std::uint32_t right_id) const {
  const auto target = slot_of(right_id);
  if (!target) return 0;
  std::uint64_t lo = head.first;
  std::uint64_t hi = std::uint64_t{head.first} + head.count;
  while (lo < hi) {
    // For first 10 and count 4 the range is 10 to 14, end excluded. The first probe is 12; a
    // smaller slot there moves lo to 13, a larger one moves hi to 12.
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const std::uint64_t at = continuations_at_ + 8 * mid;
    // A head not from this file may point anywhere: stop at the end of the mapping.
    if (!in_bounds(bytes_, at, 8)) return 0;
    const auto slot = static_cast<std::uint32_t>(load_le(bytes_, at, 4));
    if (slot < *target) {
      lo = mid + 1;
    } else if (slot > *target) {
      hi = mid;
    } else {
      return static_cast<std::uint32_t>(load_le(bytes_, at + 4, 4));
    }
  }
  return 0;
}

}  // namespace palvo::lexicon::dictionary_reader

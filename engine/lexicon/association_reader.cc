/*
 * Finds a key by binary search over a table of record offsets, then walks the entry list that the
 * record points to. Opening checks the header and that the table fits, but not the records; the
 * look-up therefore checks each record offset and length against the span before following it.
 * Damage in an entry list ends the walk and keeps what was found so far. The reader holds a view
 * of the bytes, which must outlive it, while the returned entries own copies of their text.
 */
#include "engine/lexicon/association_reader.h"

#include <cstring>

#include <fmt/format.h>

#include "engine/lexicon/byte_reader.h"

namespace palvo::lexicon::association_reader {
namespace {

using internal::in_bounds;
using internal::load_le;

// Source mask (2 bytes), weight (4), then one length byte each for the word and its tl.
constexpr std::uint64_t kEntryHeadSize = 8;

LexiconError format_error(std::string message) { return LexiconError::invalid_binary_format(message); }

}  // namespace

std::expected<AssociationReader, LexiconError> AssociationReader::open(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  // This comes first because the magic comparison and load_le below read without a bounds check of
  // their own.
  if (size < kAssociationHeaderSize) {
    return std::unexpected(
        format_error(fmt::format("association.bin: file too small ({} < {})", size, kAssociationHeaderSize)));
  }
  if (std::memcmp(bytes.data(), "PKWA", 4) != 0) return std::unexpected(format_error("association.bin: PKWA magic mismatch"));
  const auto version = static_cast<std::uint32_t>(load_le(bytes, 4, 4));
  if (version == 1) {
    return std::unexpected(format_error(fmt::format(
        "association.bin: unsupported version 1 (expected {}; v1→v2 added the word-key namespace — rebuild via "
        "`make dict` then redeploy artifacts in lockstep)",
        kAssociationVersion)));
  }
  if (version != kAssociationVersion) {
    return std::unexpected(format_error(
        fmt::format("association.bin: unsupported version {} (expected {})", version, kAssociationVersion)));
  }
  const auto key_count = static_cast<std::uint32_t>(load_le(bytes, 8, 4));
  // Widened before multiplying: in 32 bits a count of 0x40000000 times 4 would wrap to 0 and pass
  // the size check. Three keys give 20 + 12 = 32.
  const std::uint64_t table_end = kAssociationHeaderSize + 4 * std::uint64_t{key_count};
  if (size < table_end) {
    return std::unexpected(format_error(fmt::format("association.bin: offset table truncated ({} < {})", size, table_end)));
  }
  AssociationReader reader;
  reader.bytes_ = bytes;
  reader.key_count_ = key_count;
  return reader;
}

std::vector<AssociationEntry> AssociationReader::lookup(std::string_view key, std::uint32_t limit, std::uint16_t mask,
                                                        bool all_sources) const {
  std::vector<AssociationEntry> found;
  if (key.empty() || key_count_ == 0) return found;

  // Signed, so that hi can fall to -1 when the key sorts before the first record; an unsigned hi
  // would wrap and keep the loop going.
  std::int64_t lo = 0;
  std::int64_t hi = std::int64_t{key_count_} - 1;
  std::uint64_t record = 0;  // offset of the key bytes' length byte
  bool hit = false;
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    // Needs no check: mid is below key_count_, and open has made sure the whole table lies inside
    // the bytes.
    const std::uint64_t at = load_le(bytes_, kAssociationHeaderSize + 4 * static_cast<std::uint64_t>(mid), 4);
    int order;  // stored key compared with the key
    // The order matters: the length byte may be read only once the first test has passed.
    if (!in_bounds(bytes_, at, 1) || !in_bounds(bytes_, at + 1, bytes_[at])) {
      order = -1;  // a damaged record counts as smaller
    } else {
      const std::string_view stored = internal::as_text(bytes_, at + 1, bytes_[at]);
      // Compares as unsigned bytes, a shorter key before its extensions, so the table must be
      // sorted that way.
      const int c = stored.compare(key);
      order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (order < 0) {
      lo = mid + 1;
    } else if (order > 0) {
      hi = mid - 1;
    } else {
      record = at;
      hit = true;
      break;
    }
  }
  if (!hit) return found;

  // After the key come the list's offset (4 bytes) and its entry count (2). For a 3-byte key
  // recorded at 40, they start at 44 and end before 50.
  const std::uint64_t after_key = record + 1 + bytes_[record];
  if (!in_bounds(bytes_, after_key, 6)) return found;
  std::uint64_t at = load_le(bytes_, after_key, 4);
  const std::uint64_t entry_count = load_le(bytes_, after_key + 4, 2);
  if (at > bytes_.size()) return found;

  for (std::uint64_t examined = 0; examined < entry_count && found.size() < limit; ++examined) {
    if (!in_bounds(bytes_, at, kEntryHeadSize)) break;
    const std::uint64_t word_length = bytes_[at + 6];
    const std::uint64_t tl_length = bytes_[at + 7];
    // Without a sound length the next entry's start is unknown, so the walk stops instead of
    // skipping.
    if (!in_bounds(bytes_, at + kEntryHeadSize, word_length + tl_length)) break;
    const auto source_mask = static_cast<std::uint16_t>(load_le(bytes_, at, 2));
    const std::string_view word = internal::as_text(bytes_, at + kEntryHeadSize, word_length);
    const std::string_view tl = internal::as_text(bytes_, at + kEntryHeadSize + word_length, tl_length);
    if ((all_sources || (source_mask & mask) != 0) && internal::is_valid_utf8(word) && internal::is_valid_utf8(tl)) {
      found.push_back(AssociationEntry{std::string(word), std::string(tl),
                                       static_cast<std::uint32_t>(load_le(bytes_, at + 2, 4)), source_mask});
    }
    // Runs for filtered entries too, or the walk would read the same entry again. A 6-byte word
    // with a 5-byte tl advances by 19.
    at += kEntryHeadSize + word_length + tl_length;
  }
  return found;
}

}  // namespace palvo::lexicon::association_reader

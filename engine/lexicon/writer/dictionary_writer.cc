/*
 * Serialises records and word-pair counts into one buffer: a 56-byte header, the record offsets,
 * the record slots, the heads, their continuations and last the records. The pairs are first
 * merged into nested ordered maps, and walking those maps gives both the slot numbers and the
 * order of heads and continuations. Counts and offsets that are known late are written as zeros
 * and patched in place.
 */
#include "engine/lexicon/writer/dictionary_writer.h"

#include <bit>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "engine/lexicon/writer/little_endian.h"

namespace palvo::lexicon::writer {
namespace {

// Marks a record that takes part in no pair. It cannot clash with a real slot: n stays below
// 0xFFFFFFFF, so the highest slot is at most 0xFFFFFFFD.
constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::expected<std::vector<std::uint8_t>, WriterError> write_dictionary(const DictionaryInput& input) {
  const std::uint64_t n = input.records.size();
  if (n >= kU32Max) return std::unexpected(WriterError{"dictionary: too many records"});

  // Every word that takes part in a pair gets a slot (a right-only word gets an empty head), in id order.
  std::map<std::uint32_t, std::map<std::uint32_t, std::uint64_t>> pairs;
  for (const BigramPair& pair : input.bigrams) {
    // Id 0 has to be refused as well, since id - 1 is used as an index into slots below.
    if (pair.left_id == 0 || pair.left_id > n || pair.right_id == 0 || pair.right_id > n) {
      return std::unexpected(WriterError{fmt::format("dictionary: bigram ({}, {}) names no record", pair.left_id, pair.right_id)});
    }
    // The sum is kept in 64 bits, so repeated 32-bit counts do not wrap before the range check
    // further down.
    pairs[pair.left_id][pair.right_id] += pair.count;
    pairs[pair.right_id];
  }
  std::vector<std::uint32_t> slots(n, kNoSlot);
  std::uint32_t next_slot = 0;
  for (const auto& [id, unused] : pairs) slots[id - 1] = next_slot++;

  std::vector<std::uint8_t> out;
  out.reserve(56 + 8 * n);
  out.insert(out.end(), {'P', 'K', 'D', 'B'});
  put_le(out, 6, 4);
  put_le(out, n, 8);
  put_le(out, input.token_total, 8);
  put_le(out, input.vocabulary_size, 8);
  put_le(out, std::bit_cast<std::uint64_t>(input.alpha), 8);
  put_le(out, std::bit_cast<std::uint64_t>(input.discount), 8);
  const std::size_t counts_at = out.size();
  put_le(out, 0, 8);  // head and continuation counts, filled below

  const std::size_t offsets_at = out.size();
  out.resize(out.size() + 4 * n);
  for (const std::uint32_t slot : slots) put_le(out, slot, 4);

  // Heads in slot order; continuations of each head sorted by the right word's slot, which follows id order.
  std::vector<std::uint8_t> continuations;
  std::uint64_t continuation_count = 0;
  // The pairs (1, 3) counted 2 and 5 times and (3, 2) counted once give ids 1, 2, 3 the slots 0,
  // 1, 2. The heads (first, size, total) are then (0, 1, 7), (0, 0, 0) and (1, 1, 1), and the
  // continuations (slot, count) are (2, 7) and (1, 1).
  for (const auto& [left, rights] : pairs) {
    std::uint64_t total = 0;
    for (const auto& [right, count] : rights) {
      if (count > kU32Max) return std::unexpected(WriterError{fmt::format("dictionary: pair count of {} overflows", left)});
      put_le(continuations, slots[right - 1], 4);
      put_le(continuations, count, 4);
      total += count;
    }
    if (total > kU32Max) return std::unexpected(WriterError{fmt::format("dictionary: pair total of {} overflows", left)});
    put_le(out, rights.empty() ? 0 : continuation_count, 4);
    put_le(out, rights.size(), 4);
    put_le(out, total, 4);
    continuation_count += rights.size();
  }
  // One check after the loop is enough for the start positions already written, as none of them
  // exceeds the final count.
  if (continuation_count > kU32Max) return std::unexpected(WriterError{"dictionary: too many continuations"});
  out.insert(out.end(), continuations.begin(), continuations.end());
  set_le(out, counts_at, pairs.size(), 4);
  set_le(out, counts_at + 4, continuation_count, 4);

  for (std::uint64_t i = 0; i < n; ++i) {
    const RecordInput& record = input.records[i];
    // A missing text and an empty one both end up as length 0 with no bytes.
    const std::string han = record.hanji.value_or("");
    if (han.size() > 255 || record.roman.size() > 255) {
      return std::unexpected(WriterError{fmt::format("dictionary: record {} has a text longer than 255 bytes", i + 1)});
    }
    if (out.size() > kU32Max) return std::unexpected(WriterError{"dictionary: file exceeds 4 GiB"});
    // A record is 13 fixed bytes followed by the two texts, whose lengths sit in the fixed part,
    // so records vary in size and are reached through this offset table.
    set_le(out, offsets_at + 4 * i, out.size(), 4);
    put_le(out, record.sources, 2);
    put_le(out, record.frequency, 4);
    out.push_back(static_cast<std::uint8_t>(han.size()));
    out.push_back(static_cast<std::uint8_t>(record.roman.size()));
    out.push_back(record.syllable_count);
    put_le(out, record.subcollections, 2);
    put_le(out, record.cost, 2);
    out.insert(out.end(), han.begin(), han.end());
    out.insert(out.end(), record.roman.begin(), record.roman.end());
  }
  return out;
}

}  // namespace palvo::lexicon::writer

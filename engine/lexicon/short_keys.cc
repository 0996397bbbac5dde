/*
 * Reads the precomputed table of short-key answers and computes the prints that tie it to the
 * files it was made from. `open` takes over the descriptor, checks the header, derives where each
 * section lies and loads the first text of each block. `ids` then bisects those texts in memory
 * and needs at most two reads of the file. Its preads carry their own offsets and it changes no
 * member, so look-ups do not depend on one another.
 */
#include "engine/lexicon/short_keys.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/lexicon/byte_reader.h"
#include "engine/lexicon/mapped_file.h"

namespace palvo::lexicon::short_keys {
namespace {

using internal::load_le;

constexpr std::uint64_t kEdge = 4096;

// FNV-1a over 64-bit words (and the tail bytes one by one).
void mix(std::uint64_t& hash, std::span<const std::uint8_t> bytes) {
  // Words are cut from the start of each call's span, so the split matters: 12 bytes in one call
  // are one word and four single bytes, but 6 and 6 are twelve single bytes.
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash ^= word;
    hash *= 0x100000001B3ULL;
  }
  for (; i < bytes.size(); ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3ULL;
  }
}

LexiconError format_error(std::string_view what) {
  return LexiconError::invalid_binary_format(fmt::format("short_keys.bin: {}", what));
}

}  // namespace

std::uint64_t print_of(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  const std::uint64_t size = bytes.size();
  std::uint8_t size_bytes[8];
  for (unsigned i = 0; i < 8; ++i) size_bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
  mix(hash, size_bytes);
  // The two ends overlap below 8 KiB: of 5000 bytes, 904 to 4095 are mixed twice, and a file of up
  // to 4096 bytes goes in whole both times.
  mix(hash, bytes.first(std::min(size, kEdge)));
  mix(hash, bytes.last(std::min(size, kEdge)));
  return hash;
}

ArtefactIdentity identity_of(std::span<const std::uint8_t> index_bytes, std::span<const std::uint8_t> dictionary_bytes) {
  return {index_bytes.size(), print_of(index_bytes), dictionary_bytes.size(), print_of(dictionary_bytes)};
}

std::expected<ShortKeyTable, LexiconError> ShortKeyTable::open(const std::string& path) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(LexiconError::mmap(path, file.error()));
  ShortKeyTable table;
  table.fd_ = file->fd.release();  // closed with the table from here on
  const std::uint64_t size = file->size;
  if (size < kHeaderSize) return std::unexpected(format_error(fmt::format("file too small ({} < {})", size, kHeaderSize)));
  std::uint8_t header[kHeaderSize];
  if (::pread(table.fd_, header, kHeaderSize, 0) != static_cast<ssize_t>(kHeaderSize)) {
    return std::unexpected(format_error("header unreadable"));
  }
  const std::span<const std::uint8_t> bytes(header, kHeaderSize);
  if (std::memcmp(header, "PKSK", 4) != 0) return std::unexpected(format_error("PKSK magic mismatch"));
  if (const auto version = load_le(bytes, 4, 4); version != kVersion) {
    return std::unexpected(format_error(fmt::format("unsupported version {} (expected {})", version, kVersion)));
  }
  table.identity_ = {load_le(bytes, 8, 8), load_le(bytes, 16, 8), load_le(bytes, 24, 8), load_le(bytes, 32, 8)};
  table.entry_count_ = static_cast<std::uint32_t>(load_le(bytes, 40, 4));
  table.block_ = static_cast<std::uint32_t>(load_le(bytes, 44, 4));
  if (table.block_ == 0) return std::unexpected(format_error("block size 0"));
  // Rounds up so that a partial last block gets its sample too. With 130 entries in blocks of 64
  // there are 3 blocks, the samples start at 48 + 48 × 130 = 6288 and the ids at 6288 + 40 × 3 =
  // 6408.
  const std::uint64_t blocks = (std::uint64_t{table.entry_count_} + table.block_ - 1) / table.block_;
  const std::uint64_t samples_at = kHeaderSize + kEntrySize * table.entry_count_;
  table.ids_at_ = samples_at + kSampleSize * blocks;
  // Comes before the resize below, so a damaged entry count cannot ask for more memory than the
  // file is long.
  if (size < table.ids_at_ || (size - table.ids_at_) % 4 != 0) {
    return std::unexpected(format_error(fmt::format("sections do not fit the file ({} bytes)", size)));
  }
  table.id_total_ = (size - table.ids_at_) / 4;
  table.samples_.resize(kSampleSize * blocks);
  if (!table.samples_.empty() &&
      ::pread(table.fd_, table.samples_.data(), table.samples_.size(), static_cast<off_t>(samples_at)) !=
          static_cast<ssize_t>(table.samples_.size())) {
    return std::unexpected(format_error("block texts unreadable"));
  }
  return table;
}

// The source keeps -1, so its destructor closes nothing and its `ids` finds nothing.
ShortKeyTable::ShortKeyTable(ShortKeyTable&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      identity_(other.identity_),
      entry_count_(other.entry_count_),
      block_(other.block_),
      samples_(std::move(other.samples_)),
      ids_at_(other.ids_at_),
      id_total_(other.id_total_) {}

ShortKeyTable& ShortKeyTable::operator=(ShortKeyTable&& other) noexcept {
  // Self-assignment would otherwise close the descriptor and go on using it.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    identity_ = other.identity_;
    entry_count_ = other.entry_count_;
    block_ = other.block_;
    samples_ = std::move(other.samples_);
    ids_at_ = other.ids_at_;
    id_total_ = other.id_total_;
  }
  return *this;
}

ShortKeyTable::~ShortKeyTable() {
  if (fd_ >= 0) ::close(fd_);
}

// The length byte is clamped so that a damaged one stays within its own sample. The view points
// into `samples_` and must not outlive it.
std::string_view ShortKeyTable::sample(std::size_t block) const {
  const std::uint8_t* at = samples_.data() + kSampleSize * block;
  return {reinterpret_cast<const char*>(at + 1), std::min<std::size_t>(at[0], kLongestText)};
}

std::optional<std::vector<std::uint32_t>> ShortKeyTable::ids(char kind, std::string_view key) const {
  if (fd_ < 0 || 1 + key.size() > kLongestText) return std::nullopt;
  std::string wanted(1, kind);
  wanted += key;
  // The block whose first text is the last one not above the key.
  std::size_t lo = 0;
  std::size_t hi = samples_.size() / kSampleSize;
  // Ends with `lo` as the number of samples not above the key. Samples "pa", "pk", "pt" and key
  // "pm" give lo = 2, so block 1. string_view compares bytes as unsigned, matching the file's
  // order for non-ASCII symbols.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (std::string_view(wanted) < sample(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo == 0) return std::nullopt;
  const std::uint64_t block = lo - 1;
  const std::uint64_t from = block * block_;
  // The last block may be short: of 130 entries, block 2 starts at 128 and holds 2.
  const std::uint64_t count_in_block = std::min<std::uint64_t>(block_, entry_count_ - from);
  std::vector<std::uint8_t> entries(kEntrySize * count_in_block);
  if (::pread(fd_, entries.data(), entries.size(), static_cast<off_t>(kHeaderSize + kEntrySize * from)) !=
      static_cast<ssize_t>(entries.size())) {
    return std::nullopt;
  }
  const std::uint8_t* entry = nullptr;
  for (std::uint64_t i = 0; i < count_in_block; ++i) {
    const std::uint8_t* at = entries.data() + kEntrySize * i;
    if (at[0] > kLongestText) continue;  // damaged
    if (std::string_view(reinterpret_cast<const char*>(at + 1), at[0]) == wanted) {
      entry = at;
      break;
    }
  }
  if (entry == nullptr) return std::nullopt;
  const std::span<const std::uint8_t> fields(entry + 1 + kLongestText, 8);
  const std::uint64_t first = load_le(fields, 0, 4);
  const std::uint64_t count = load_le(fields, 4, 4);
  // Checked before the list is allocated. With 100 ids in the file and first = 90, a count of 10
  // fits and 11 is refused.
  if (first > id_total_ || count > id_total_ - first) return std::nullopt;
  std::vector<std::uint32_t> ids(count);
  const auto bytes = static_cast<ssize_t>(4 * count);
  if (count > 0 && ::pread(fd_, ids.data(), 4 * count, static_cast<off_t>(ids_at_ + 4 * first)) != bytes) {
    return std::nullopt;
  }
  // The ids were read straight into the vector and are little-endian in the file.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::uint32_t& id : ids) id = std::byteswap(id);
  }
  return ids;
}

}  // namespace palvo::lexicon::short_keys

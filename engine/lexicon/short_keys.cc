#include "engine/lexicon/short_keys.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "engine/lexicon/byte_reader.h"

namespace palvo::lexicon::short_keys {
namespace {

using internal::load_le;

constexpr std::uint64_t kEdge = 4096;

// FNV-1a over 64-bit words (and the tail bytes one by one).
void mix(std::uint64_t& hash, std::span<const std::uint8_t> bytes) {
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
  mix(hash, bytes.first(std::min(size, kEdge)));
  mix(hash, bytes.last(std::min(size, kEdge)));
  return hash;
}

ArtefactIdentity identity_of(std::span<const std::uint8_t> index_bytes, std::span<const std::uint8_t> dictionary_bytes) {
  return {index_bytes.size(), print_of(index_bytes), dictionary_bytes.size(), print_of(dictionary_bytes)};
}

std::expected<ShortKeyTable, LexiconError> ShortKeyTable::open(MappedFile file) {
  const std::span<const std::uint8_t> bytes = file.bytes();
  const std::uint64_t size = bytes.size();
  if (size < kHeaderSize) return std::unexpected(format_error(fmt::format("file too small ({} < {})", size, kHeaderSize)));
  if (std::memcmp(bytes.data(), "PKSK", 4) != 0) return std::unexpected(format_error("PKSK magic mismatch"));
  if (const auto version = load_le(bytes, 4, 4); version != kVersion) {
    return std::unexpected(format_error(fmt::format("unsupported version {} (expected {})", version, kVersion)));
  }
  ShortKeyTable table;
  table.identity_ = {load_le(bytes, 8, 8), load_le(bytes, 16, 8), load_le(bytes, 24, 8), load_le(bytes, 32, 8)};
  table.entry_count_ = static_cast<std::uint32_t>(load_le(bytes, 40, 4));
  table.texts_size_ = load_le(bytes, 44, 4);
  table.texts_at_ = kHeaderSize + kEntrySize * table.entry_count_;
  table.ids_at_ = table.texts_at_ + table.texts_size_;
  if (size < table.ids_at_ || (size - table.ids_at_) % 4 != 0) {
    return std::unexpected(format_error(fmt::format("sections do not fit the file ({} bytes)", size)));
  }
  table.id_total_ = (size - table.ids_at_) / 4;
  table.bytes_ = bytes;
  table.file_ = std::move(file);  // the mapping keeps its address
  // A look-up reads a few scattered entries and one id list: no fault needs the pages around it.
  ::madvise(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), MADV_RANDOM);
  return table;
}

std::optional<std::string_view> ShortKeyTable::text_at(std::uint32_t entry) const {
  const std::uint64_t at = kHeaderSize + kEntrySize * entry;
  const std::uint64_t offset = load_le(bytes_, at, 4);
  const std::uint64_t length = load_le(bytes_, at + 4, 4);
  if (offset > texts_size_ || length > texts_size_ - offset) return std::nullopt;
  return internal::as_text(bytes_, texts_at_ + offset, length);
}

std::optional<std::vector<std::uint32_t>> ShortKeyTable::ids(char kind, std::string_view key) const {
  // Compares an entry's text with kind + key without building that text; a damaged entry sorts first.
  const auto below = [&](std::uint32_t entry) {
    const auto text = text_at(entry);
    if (!text || text->empty()) return true;
    if (text->front() != kind) return text->front() < kind;
    return text->substr(1) < key;
  };
  std::uint32_t lo = 0;
  std::uint32_t hi = entry_count_;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (below(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == entry_count_) return std::nullopt;
  const auto text = text_at(lo);
  if (!text || text->empty() || text->front() != kind || text->substr(1) != key) return std::nullopt;
  const std::uint64_t at = kHeaderSize + kEntrySize * lo;
  const std::uint64_t first = load_le(bytes_, at + 8, 4);
  const std::uint64_t count = load_le(bytes_, at + 12, 4);
  if (first > id_total_ || count > id_total_ - first) return std::nullopt;
  std::vector<std::uint32_t> ids(count);
  if (count > 0) std::memcpy(ids.data(), bytes_.data() + ids_at_ + 4 * first, 4 * count);
  if constexpr (std::endian::native == std::endian::big) {
    for (std::uint32_t& id : ids) id = std::byteswap(id);
  }
  // The pages stay in the page cache but leave this process: a session meets thousands of keys once each, and
  // keeping what they touched would add the table to its resident memory.
  ::madvise(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size(), MADV_DONTNEED);
  return ids;
}

}  // namespace palvo::lexicon::short_keys

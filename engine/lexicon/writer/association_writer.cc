/*
 * Turns word keys and their continuations into one byte buffer. The keys are sorted, and key
 * lengths, entry counts and text lengths are checked before any byte is laid out. The buffer then
 * holds a 20-byte header, a table of key-record offsets, the key records, and the entries of each
 * key in the same order. Offsets are unknown when their place is reserved, so zeros go in first
 * and set_le overwrites them.
 */
#include "engine/lexicon/writer/association_writer.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "engine/lexicon/writer/little_endian.h"

namespace palvo::lexicon::writer {

std::expected<std::vector<std::uint8_t>, WriterError> write_associations(std::vector<AssociationInputKey> keys) {
  // std::string compares its chars as unsigned bytes, so this gives the bytewise order of the
  // file. It also puts equal keys side by side, which the check against the previous key below
  // relies on.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].key.size() > 255) return std::unexpected(WriterError{"association: key longer than 255 bytes"});
    if (keys[i].entries.size() > 0xFFFF) {
      // The number is the key's place in the sorted list, not in the caller's order.
      return std::unexpected(WriterError{fmt::format("association: key {} has more than 65535 entries", i + 1)});
    }
    if (i > 0 && keys[i].key == keys[i - 1].key) return std::unexpected(WriterError{"association: repeated key"});
    for (const auto& entry : keys[i].entries) {
      if (entry.next_word.size() > 255 || entry.next_tl.size() > 255) {
        return std::unexpected(WriterError{"association: entry text longer than 255 bytes"});
      }
    }
  }
  if (keys.size() >= std::numeric_limits<std::uint32_t>::max()) return std::unexpected(WriterError{"association: too many keys"});

  std::vector<std::uint8_t> out{'P', 'K', 'W', 'A'};
  put_le(out, 2, 4);
  put_le(out, keys.size(), 4);
  put_le(out, 0, 8);
  const std::size_t table_at = out.size();
  out.resize(out.size() + 4 * keys.size());
  // Key records first, then each key's entries; the first-entry offsets are patched once known.
  std::vector<std::size_t> entry_offset_at(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // With the keys "a" and "bc" the table fills bytes 20 to 27, the key records start at 28 and
    // 36, and the first entries at 45.
    set_le(out, table_at + 4 * i, out.size(), 4);
    out.push_back(static_cast<std::uint8_t>(keys[i].key.size()));
    out.insert(out.end(), keys[i].key.begin(), keys[i].key.end());
    entry_offset_at[i] = out.size();
    put_le(out, 0, 4);
    put_le(out, keys[i].entries.size(), 2);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // This also covers the record offsets stored by the first pass, because the buffer only grows.
    if (out.size() > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(WriterError{"association: file exceeds 4 GiB"});
    }
    set_le(out, entry_offset_at[i], out.size(), 4);
    for (const auto& entry : keys[i].entries) {
      put_le(out, entry.source_mask, 2);
      put_le(out, entry.weight, 4);
      out.push_back(static_cast<std::uint8_t>(entry.next_word.size()));
      out.push_back(static_cast<std::uint8_t>(entry.next_tl.size()));
      out.insert(out.end(), entry.next_word.begin(), entry.next_word.end());
      out.insert(out.end(), entry.next_tl.begin(), entry.next_tl.end());
    }
  }
  if (out.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(WriterError{"association: file exceeds 4 GiB"});
  }
  return out;
}

}  // namespace palvo::lexicon::writer

#pragma once
// "short_keys.bin", the builder's optional fifth artefact: precomputed look-up answers for the short keys a
// phrase begins with, which otherwise stream hundreds of index entries and test each reading. For every key of
// up to kLongestBody letters (or phonetic symbols) that begins a reading of the index and reaches at least
// kFewestLookupPairs index entries, the ids the partial-prefix look-up admits under it when nothing filters, in
// the look-up's order; for every key of up to kLongestBody phonetic symbols closed by one tone mark that begins a
// reading (the symbol before the mark in any of its written forms), the ids the same look-up admits under the
// tone pin such a buffer gives (`TonePin::of_one_mark_tps_key`), in its order: a pinned look-up cannot take the
// unpinned answer, and walked hundreds of index entries to keep a few; likewise for every "tl:" or "poj:" key of up
// to kLongestBody letters and the tone digit after them that begins a reading (a buffer of one syllable typed
// with its tone digit), under the pin such a buffer gives (`TonePin::of_one_digit_roman_key`); for every
// abbreviation key of up to kLongestAbbreviation initials, the ids filed under it, in index order. The file names
// the prefix index and record file it was computed from; install uses it only beside those same files, and works
// without it.
//
// The table is read with pread(), not mapped: a session meets thousands of keys once each, and mapped pages
// would stay in its resident memory (letting them go after each look-up made every look-up fault its pages in
// again, slower than not having the table). Install keeps the first text of every block of kBlock entries in
// memory, so a look-up reads one block of entries and one id list.
//
// Layout (little-endian): "PKSK", u32 version, the identity (4 × u64: index size, index print, record file
// size, record file print), u32 entry count K, u32 block size kBlock; K entries of kEntrySize bytes in
// ascending byte order of their texts: u8 text length, the text (kLongestText bytes, zero-padded), u32 first id,
// u32 id count; for each block of kBlock entries its first entry's u8 text length and text (kLongestText + 1
// bytes); the ids (u32 each). An entry's text is a kind byte ('p' partial prefix, 't' partial prefix under the
// one-mark tone pin, 'r' partial prefix under the pin of one romanised syllable and its tone digit, 'a' abbreviation)
// and then the key. A table without 't' or 'r' entries (as earlier builders wrote) stays valid: those keys are
// looked up in the index; engines that know no 'r' entries never ask for them.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/lexicon/lexicon_error.h"
#include <string>

namespace palvo::lexicon::short_keys {

inline constexpr std::string_view kFileName = "short_keys.bin";
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint64_t kHeaderSize = 48;
inline constexpr std::uint64_t kLongestText = 39;
inline constexpr std::uint64_t kEntrySize = 1 + kLongestText + 8;
inline constexpr std::uint64_t kSampleSize = 1 + kLongestText;
inline constexpr std::uint32_t kBlock = 64;
inline constexpr std::size_t kLongestBody = 8;          // characters after the namespace
inline constexpr std::size_t kLongestAbbreviation = 5;  // initials after the namespace
// A partial-prefix key is worth a table entry when its index look-up reads at least this many entries; the
// look-up of a key that reaches fewer is cheap anyway.
inline constexpr std::size_t kFewestLookupPairs = 64;
inline constexpr char kPartialPrefix = 'p';
inline constexpr char kAbbreviation = 'a';
inline constexpr char kPinnedPartialPrefix = 't';
inline constexpr char kPinnedRomanPartialPrefix = 'r';

// Which prefix index and record file a table belongs to: their sizes and prints (`print_of`).
struct ArtefactIdentity {
  std::uint64_t index_size = 0;
  std::uint64_t index_print = 0;
  std::uint64_t dictionary_size = 0;
  std::uint64_t dictionary_print = 0;

  friend bool operator==(const ArtefactIdentity&, const ArtefactIdentity&) = default;
};

// A 64-bit hash of a file's size and its first and last 4 KiB: pages install reads anyway (the headers, the
// transducer's footer), so the check costs install nothing. The answers follow the index keys and the records'
// readings: another build changes the index's size or its footer (key count, root node), or the record file's
// size, header or last records.
std::uint64_t print_of(std::span<const std::uint8_t> bytes);
ArtefactIdentity identity_of(std::span<const std::uint8_t> index_bytes, std::span<const std::uint8_t> dictionary_bytes);

class ShortKeyTable {
 public:
  // Opens the file (a regular file only, without blocking on anything else) and checks its header and that the
  // sections fit it. Entries are checked as they are read, so a damaged entry finds nothing. Failures are
  // InvalidBinaryFormat with a text that starts "short_keys.bin: ", or Mmap for a file that does not open.
  static std::expected<ShortKeyTable, LexiconError> open(const std::string& path);

  ShortKeyTable(ShortKeyTable&& other) noexcept;
  ShortKeyTable& operator=(ShortKeyTable&& other) noexcept;
  ShortKeyTable(const ShortKeyTable&) = delete;
  ShortKeyTable& operator=(const ShortKeyTable&) = delete;
  ~ShortKeyTable();

  const ArtefactIdentity& identity() const { return identity_; }
  std::uint32_t entry_count() const { return entry_count_; }
  // The ids under exactly this kind and key, or none when the table does not hold the key (an empty list is an
  // answer) or the file cannot be read.
  std::optional<std::vector<std::uint32_t>> ids(char kind, std::string_view key) const;

 private:
  ShortKeyTable() = default;
  std::string_view sample(std::size_t block) const;

  int fd_ = -1;
  ArtefactIdentity identity_;
  std::uint32_t entry_count_ = 0;
  std::uint32_t block_ = kBlock;
  std::vector<std::uint8_t> samples_;  // first text of each block, kSampleSize bytes each as in the file
  std::uint64_t ids_at_ = 0;
  std::uint64_t id_total_ = 0;
};

}  // namespace palvo::lexicon::short_keys

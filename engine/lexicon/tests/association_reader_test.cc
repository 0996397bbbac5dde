/*
 * Writes small and large association files with the writer, reads them back, and damages chosen
 * bytes to pin down what the reader does. A bad header must be refused with an exact text, while
 * damage further in still opens and only shortens or empties the answers. The damage cases start
 * from the file of sample(), change a copy through put or a direct write, and open a reader over
 * that copy.
 */
#include "engine/lexicon/association_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/lexicon/writer/association_writer.h"

namespace palvo::lexicon::association_reader {
namespace {

using Bytes = std::vector<std::uint8_t>;
using writer::AssociationInputEntry;
using writer::AssociationInputKey;

Bytes write(std::vector<AssociationInputKey> keys) {
  auto bytes = writer::write_associations(std::move(keys));
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().text);
  return bytes.value_or(Bytes{});
}

// Writes the low width bytes of value, least significant first, over bytes already there; at +
// width must lie within the vector. put(b, 4, 3, 4) leaves 03 00 00 00 at byte 4.
void put(Bytes& bytes, std::size_t at, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The keys are out of order and one is the start of another, so a look-up has to match the whole
// key. 0x0801 carries two source bits, so that entry answers to either.
std::vector<AssociationInputKey> sample() {
  return {
      {"臺灣\x01tai5-uan5", {{"人", "lang5", 9, 0x0001}, {"話", "ue7", 4, 0x0002}, {"囝仔", "gin2-a2", 3, 0x0801}}},
      {"灣", {{"仔", "a2", 1, 0x0800}}},
      {"臺", {}},
      {"臺灣", {{"頭", "thau5", 2, 0x0004}}},
  };
}

TEST(AssociationOpen, HeaderChecksAnswerTheirTexts) {
  const Bytes good = write(sample());
  auto with = [&](auto change) {
    Bytes bytes = good;
    change(bytes);
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  // The huge key count needs 20 + 4 * 4294967295 = 17179869200 bytes, which doesn't fit in 32
  // bits, so the expected text also shows that the size is worked out in a wider type.
  const Case cases[] = {
      {"19 bytes", Bytes(good.begin(), good.begin() + 19), "association.bin: file too small (19 < 20)"},
      {"bad magic", with([](Bytes& b) { b[0] = 'p'; }), "association.bin: PKWA magic mismatch"},
      {"version 1", with([](Bytes& b) { put(b, 4, 1, 4); }),
       "association.bin: unsupported version 1 (expected 2; v1→v2 added the word-key namespace — rebuild via "
       "`make dict` then redeploy artifacts in lockstep)"},
      {"version 3", with([](Bytes& b) { put(b, 4, 3, 4); }), "association.bin: unsupported version 3 (expected 2)"},
      {"offset table", with([](Bytes& b) { put(b, 8, 0xFFFFFFFF, 4); }),
       "association.bin: offset table truncated (" + std::to_string(good.size()) + " < 17179869200)"},
      {"header only, no keys", Bytes{'P', 'K', 'W', 'A', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    auto reader = AssociationReader::open(c.bytes);
    // An empty text marks the case that must open: a header with a key count of 0 is a whole file
    // and answers nothing.
    if (c.text.empty()) {
      ASSERT_TRUE(reader.has_value()) << c.name;
      EXPECT_TRUE(reader->lookup("臺", 10, 0xFFFF, true).empty());
      continue;
    }
    ASSERT_FALSE(reader.has_value()) << c.name;
    EXPECT_EQ(reader.error().kind, LexiconErrorKind::InvalidBinaryFormat);
    EXPECT_EQ(reader.error().text, "invalid binary format: " + c.text) << c.name;
  }
}

TEST(AssociationLookup, LimitMaskAndMisses) {
  const Bytes bytes = write(sample());
  auto reader = AssociationReader::open(bytes);
  ASSERT_TRUE(reader.has_value());
  const std::string key = "臺灣\x01tai5-uan5";
  using E = AssociationEntry;
  // With true as the last argument the mask is ignored, so even mask 0 returns each entry.
  EXPECT_EQ(reader->lookup(key, 10, 0, true), (std::vector<E>{{"人", "lang5", 9, 0x0001}, {"話", "ue7", 4, 0x0002},
                                                               {"囝仔", "gin2-a2", 3, 0x0801}}));
  EXPECT_EQ(reader->lookup(key, 2, 0, true), (std::vector<E>{{"人", "lang5", 9, 0x0001}, {"話", "ue7", 4, 0x0002}}));
  EXPECT_TRUE(reader->lookup(key, 0, 0xFFFF, true).empty());
  EXPECT_EQ(reader->lookup(key, 10, 0x0800, false), (std::vector<E>{{"囝仔", "gin2-a2", 3, 0x0801}}));
  // 人 fails the mask and takes no place in the limit, so limit 1 still reaches 話.
  EXPECT_EQ(reader->lookup(key, 1, 0x0002 | 0x0800, false), (std::vector<E>{{"話", "ue7", 4, 0x0002}}));
  EXPECT_TRUE(reader->lookup(key, 10, 0x1000, false).empty());
  EXPECT_EQ(reader->lookup("灣", 5, 0x0800, false), (std::vector<E>{{"仔", "a2", 1, 0x0800}}));
  EXPECT_TRUE(reader->lookup("臺", 5, 0xFFFF, true).empty());  // stored with no entries
  // A stored key is a prefix of the looked-up key, and the other way round: both misses.
  EXPECT_TRUE(reader->lookup("臺灣\x01", 5, 0xFFFF, true).empty());
  EXPECT_TRUE(reader->lookup("灣仔", 5, 0xFFFF, true).empty());
  EXPECT_EQ(reader->lookup("臺灣", 5, 0xFFFF, true).size(), 1u);
  EXPECT_TRUE(reader->lookup("", 5, 0xFFFF, true).empty());
}

TEST(AssociationLookup, RoundTripOfManyKeys) {
  std::mt19937 rng(5);
  for (std::size_t count : {1u, 2u, 3u, 1000u, 100000u}) {
    std::vector<AssociationInputKey> keys;
    for (std::size_t i = 0; i < count; ++i) {
      AssociationInputKey key{"k" + std::to_string(i) + (i % 7 == 0 ? "\x01tl" : ""), {}};
      const int entries = static_cast<int>(rng() % 4);
      for (int e = 0; e < entries; ++e) {
        key.entries.push_back({"w" + std::to_string(rng() % 100), "t" + std::to_string(e), static_cast<std::uint32_t>(rng()),
                               static_cast<std::uint16_t>(rng())});
      }
      keys.push_back(key);
    }
    // Keys go in unsorted; the writer sorts them bytewise.
    std::shuffle(keys.begin(), keys.end(), rng);
    const Bytes bytes = write(keys);
    auto reader = AssociationReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->key_count(), count);
    for (const auto& key : keys) {
      std::vector<AssociationEntry> expected;
      // The weights are random and the expected list is in input order, so the entries must come
      // back as they went in, not sorted by weight.
      for (const auto& e : key.entries) expected.push_back({e.next_word, e.next_tl, e.weight, e.source_mask});
      ASSERT_EQ(reader->lookup(key.key, 100, 0, true), expected) << key.key;
    }
    // k is the start of every stored key and sorts before them all, and zz sorts after them all,
    // so the search misses at both ends of the table.
    EXPECT_TRUE(reader->lookup("k", 100, 0, true).empty());
    EXPECT_TRUE(reader->lookup("zz", 100, 0, true).empty());
  }
}

TEST(AssociationLookup, DamagedEntriesAndRecords) {
  const Bytes good = write(sample());
  const std::string key = "臺灣\x01tai5-uan5";
  // Offset of a key's first entry, found by scanning for its key record.
  auto entries_at = [&](const Bytes& bytes, std::string_view k) -> std::size_t {
    for (std::size_t i = 0; i + k.size() < bytes.size(); ++i) {
      // A key record is one length byte, the key, a 4-byte offset of the first entry and a 2-byte
      // entry count.
      if (bytes[i] == k.size() && std::string_view(reinterpret_cast<const char*>(&bytes[i + 1]), k.size()) == k) {
        const std::size_t after = i + 1 + k.size();
        // Three of the four offset bytes are enough for a file below 16 MiB.
        return bytes[after] | bytes[after + 1] << 8 | bytes[after + 2] << 16;
      }
    }
    // 0 means not found; it can't be a real offset, as the header fills the first 20 bytes.
    return 0;
  };
  const std::size_t first = entries_at(good, key);
  ASSERT_NE(first, 0u);
  {  // invalid UTF-8 in the first entry: skipped, but it counts as examined
    Bytes bytes = good;
    // 0xFF occurs in no UTF-8 text, so this one byte is enough to spoil the entry.
    bytes[first + 8] = 0xFF;
    auto reader = AssociationReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    auto found = reader->lookup(key, 10, 0, true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].next_word, "話");
    EXPECT_EQ(reader->lookup(key, 1, 0, true).size(), 1u);
  }
  // Keys sort bytewise as 灣, 臺, 臺灣, 臺灣\x01…, so this key's entries are the last bytes of the file.
  {  // an entry count beyond the stored entries stops at the end of the file
    Bytes bytes = good;
    std::size_t record = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == key.size() && std::string_view(reinterpret_cast<const char*>(&bytes[i + 1]), key.size()) == key) record = i;
    }
    // The count sits after the 4-byte offset. 0xFFFF claims 65535 entries where three are stored.
    put(bytes, record + 1 + key.size() + 4, 0xFFFF, 2);
    auto reader = AssociationReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    // The limit is set out of reach, so only the end of the file can stop the walk.
    EXPECT_EQ(reader->lookup(key, 0xFFFFFFFF, 0, true).size(), 3u);
    put(bytes, record + 1 + key.size(), bytes.size() + 1, 4);  // first entry past the end
    reader = AssociationReader::open(bytes);
    EXPECT_TRUE(reader->lookup(key, 10, 0, true).empty());
  }
  {  // every key-table offset points past the file: records count as smaller, nothing is found
    Bytes bytes = good;
    for (int k = 0; k < 4; ++k) put(bytes, 20 + 4 * k, 0xFFFFFFF0u, 4);
    auto reader = AssociationReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_TRUE(reader->lookup(key, 10, 0, true).empty());
  }
  {  // the file ends inside an entry's texts: the walk keeps what it took before
    Bytes bytes = good;
    // The last entry, 囝仔, loses its final two bytes; the entries of 灣 lie earlier in the file and
    // stay whole.
    bytes.resize(bytes.size() - 2);
    auto reader = AssociationReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    auto found = reader->lookup(key, 10, 0, true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].next_word, "話");
    EXPECT_EQ(reader->lookup("灣", 10, 0, true).size(), 1u);
  }
}

}  // namespace
}  // namespace palvo::lexicon::association_reader

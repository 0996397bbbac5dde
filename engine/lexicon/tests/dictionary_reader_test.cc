/*
 * Writes small dictionary files with the project's own writer, damages chosen bytes and checks
 * what DictionaryReader answers. A fault in the header or the section sizes must fail in open with
 * an exact text; a fault inside a record or a bigram head must leave open successful and make the
 * affected look-up come back empty. The damage tests patch fixed positions, so they depend on the
 * layout: a 56-byte header, an offset and a slot per record, 12-byte heads, 8-byte continuations,
 * then the records.
 */
#include "engine/lexicon/dictionary_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/lexicon/writer/dictionary_writer.h"

namespace palvo::lexicon::dictionary_reader {
namespace {

using Bytes = std::vector<std::uint8_t>;
using writer::BigramPair;
using writer::DictionaryInput;
using writer::RecordInput;

Bytes write(const DictionaryInput& input) {
  auto bytes = writer::write_dictionary(input);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().text);
  return bytes.value_or(Bytes{});
}

// Stores the low `width` bytes of the value, least significant first: put(b, 4, 5, 4) writes 05 00
// 00 00 at bytes 4 to 7. The range must already exist, because the vector is not grown.
void put(Bytes& bytes, std::size_t at, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

DictionaryInput three_words() {
  DictionaryInput input;
  input.token_total = 87;
  input.vocabulary_size = 3;
  input.alpha = 0.5;
  input.discount = 0.75;
  // The fields are romanisation, Han text, frequency, sources, sub-collections, cost and syllable
  // count. Tests patch bytes by the lengths of these texts, so changing one moves their targets.
  input.records = {
      {"tai5-uan5", "臺灣", 50, 0x0003, 0x0001, 900, 2},
      {"a", std::nullopt, 7, 0x1000, 0, 2000, 1},
      {"gua2", "我", 30, 0x0801, 0x1FFF, 1200, 1},
  };
  // Each entry is left id, right id, count. The pair 3, 1 comes twice and must add up to 2 + 3 =
  // 5; word 2 is never on the left, so it gets no head.
  input.bigrams = {{1, 3, 4}, {3, 1, 2}, {3, 2, 1}, {3, 1, 3}};
  return input;
}

TEST(DictionaryOpen, HeaderChecksAnswerTheirTexts) {
  const Bytes good = write(three_words());
  auto with = [&](auto change) {
    Bytes bytes = good;
    change(bytes);
    return bytes;
  };
  // Overwrites the four model fields at bytes 16, 24, 32 and 40. The doubles go in as their 64-bit
  // patterns, so a case can store NaN or infinity.
  auto model = [&](std::uint64_t tokens, std::uint64_t vocabulary, double alpha, double discount) {
    return with([=](Bytes& b) {
      put(b, 16, tokens, 8);
      put(b, 24, vocabulary, 8);
      put(b, 32, std::bit_cast<std::uint64_t>(alpha), 8);
      put(b, 40, std::bit_cast<std::uint64_t>(discount), 8);
    });
  };
  const std::string kModel = "dictionary.bin: invalid walker model metadata";
  const double inf = std::numeric_limits<double>::infinity();
  // Every ordered comparison with NaN is false, so a check that only looks for values too low or
  // too high would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;  // empty: opens
  };
  // The sizes in the texts follow from the layout: 1000 claimed records need 56 + 4 * 1000 = 4056
  // bytes up to the end of the offsets. A count of 0x1'0000'0003 opens because its low 32 bits are
  // 3. In "total infinite" the product 10 * 1e308 is beyond the largest double. In "unseen cost 0"
  // the total is 1 * 0.5 + 0, equal to alpha, and that is still accepted.
  const Case cases[] = {
      {"15 bytes", Bytes(good.begin(), good.begin() + 15), "dictionary.bin: file too small (15 < 16)"},
      {"bad magic", with([](Bytes& b) { b[3] = 'X'; }), "dictionary.bin: PKDB magic mismatch"},
      {"version 5", with([](Bytes& b) { put(b, 4, 5, 4); }),
       "dictionary.bin: unsupported version 5 (expected 6; v1/v2/v3/v4/v5→v6 binary layouts are not compatible — "
       "rebuild dictionary.bin via `make dict` then redeploy artifacts in lockstep)"},
      {"version 1", with([](Bytes& b) { put(b, 4, 1, 4); }),
       "dictionary.bin: unsupported version 1 (expected 6; v1/v2/v3/v4/v5→v6 binary layouts are not compatible — "
       "rebuild dictionary.bin via `make dict` then redeploy artifacts in lockstep)"},
      {"version 7", with([](Bytes& b) { put(b, 4, 7, 4); }), "dictionary.bin: unsupported version 7 (expected 6)"},
      {"version 0", with([](Bytes& b) { put(b, 4, 0, 4); }), "dictionary.bin: unsupported version 0 (expected 6)"},
      {"55 bytes", Bytes(good.begin(), good.begin() + 55), "dictionary.bin: model metadata header truncated"},
      {"discount 1", model(87, 3, 0.5, 1.0), ""},
      {"discount 0", model(87, 3, 0.5, 0.0), kModel},
      {"discount 1.5", model(87, 3, 0.5, 1.5), kModel},
      {"discount NaN", model(87, 3, 0.5, nan), kModel},
      {"vocabulary 0", model(87, 0, 0.5, 0.5), kModel},
      {"alpha 0", model(87, 3, 0.0, 0.5), kModel},
      {"alpha negative", model(87, 3, -1.0, 0.5), kModel},
      {"alpha infinite", model(87, 3, inf, 0.5), kModel},
      {"alpha NaN", model(87, 3, nan, 0.5), kModel},
      {"total infinite", model(87, 10, 1e308, 0.5), kModel},
      {"unseen cost above 65535", model(1000000, 1, 1e-30, 0.5), kModel},
      {"unseen cost 0", model(0, 1, 0.5, 0.5), ""},
      {"offset table", with([](Bytes& b) { put(b, 8, 1000, 8); }),
       "dictionary.bin: offset table truncated (" + std::to_string(good.size()) + " < 4056)"},
      {"offsets use the low 32 bits", with([](Bytes& b) { put(b, 8, 0x1'0000'0003ull, 8); }), ""},
      {"bigram section", with([](Bytes& b) { put(b, 52, 0x4000'0000u, 4); }),
       "dictionary.bin: bigram section truncated (" + std::to_string(good.size()) + " < " +
           std::to_string(56 + 8 * 3 + 12 * 3 + 8ull * 0x4000'0000u) + ")"},
  };
  for (const auto& c : cases) {
    auto reader = DictionaryReader::open(c.bytes);
    if (c.text.empty()) {
      EXPECT_TRUE(reader.has_value()) << c.name << ": " << (reader ? "" : reader.error().text);
      continue;
    }
    ASSERT_FALSE(reader.has_value()) << c.name;
    EXPECT_EQ(reader.error().kind, LexiconErrorKind::InvalidBinaryFormat) << c.name;
    EXPECT_EQ(reader.error().text, "invalid binary format: " + c.text) << c.name;
  }
}

TEST(DictionaryRecords, SmallFileDecodesEveryField) {
  const DictionaryInput input = three_words();
  const Bytes bytes = write(input);
  auto reader = DictionaryReader::open(bytes);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->record_count(), 3u);
  EXPECT_DOUBLE_EQ(reader->alpha(), 0.5);
  EXPECT_DOUBLE_EQ(reader->model_total(), 3 * 0.5 + 87);
  EXPECT_DOUBLE_EQ(reader->discount(), 0.75);
  EXPECT_EQ(reader->record(1), (DictionaryRecord{1, "tai5-uan5", "臺灣", 50, 0x0003, 0x0001, 900, 2}));
  EXPECT_EQ(reader->record(2), (DictionaryRecord{2, "a", std::nullopt, 7, 0x1000, 0, 2000, 1}));
  EXPECT_EQ(reader->record(3), (DictionaryRecord{3, "gua2", "我", 30, 0x0801, 0x1FFF, 1200, 1}));
  // Ids start at 1, so 0 and 4 lie just outside the three records. For 0xFFFFFFFF a 32-bit id + 1
  // would wrap to 0.
  EXPECT_FALSE(reader->record(0));
  EXPECT_FALSE(reader->record(4));
  EXPECT_FALSE(reader->record(0xFFFFFFFF));
}

TEST(DictionaryRecords, EmptyFileOpensWithNoRecords) {
  // The default input must still give metadata that passes the model checks, since a vocabulary of
  // 0 would be refused.
  DictionaryInput input;
  const Bytes bytes = write(input);
  EXPECT_EQ(bytes.size(), 56u);
  auto reader = DictionaryReader::open(bytes);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->record_count(), 0u);
  for (std::uint32_t id : {0u, 1u, 2u}) {
    EXPECT_FALSE(reader->record(id));
    EXPECT_FALSE(reader->bigram_head(id));
  }
}

TEST(DictionaryRecords, RoundTripOfManyRecords) {
  std::mt19937 rng(17);
  static const char* kHan[] = {"人", "臺灣", "𠢕", "食飯", "ㄅ"};
  // 255 and 256 sit on either side of what one byte can count, and 100000 is past the 16-bit
  // range.
  for (std::size_t count : {1u, 2u, 255u, 256u, 100000u}) {
    DictionaryInput input;
    for (std::size_t i = 0; i < count; ++i) {
      RecordInput r;
      r.roman = "r" + std::to_string(i) + std::string(rng() % 20, 'a');
      // About one record in three has no Han text. In the list 𠢕 takes four bytes in UTF-8, the
      // other characters three each.
      if (rng() % 3 != 0) r.hanji = kHan[rng() % 5];
      r.frequency = static_cast<std::uint32_t>(rng());
      r.sources = static_cast<std::uint16_t>(rng());
      // The reader returns only the low 13 bits of this field, so higher bits would not survive
      // the round trip and the comparison below would fail.
      r.subcollections = static_cast<std::uint16_t>(rng() & 0x1FFF);
      r.cost = static_cast<std::uint16_t>(rng());
      r.syllable_count = static_cast<std::uint8_t>(rng());
      input.records.push_back(r);
    }
    const Bytes bytes = write(input);
    auto reader = DictionaryReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    ASSERT_EQ(reader->record_count(), count);
    for (std::uint32_t id = 1; id <= count; ++id) {
      const RecordInput& r = input.records[id - 1];
      const DictionaryRecord expected{id, r.roman, r.hanji, r.frequency, r.sources, r.subcollections, r.cost,
                                      r.syllable_count};
      ASSERT_EQ(reader->record(id), expected) << count << " records, id " << id;
    }
    EXPECT_FALSE(reader->record(static_cast<std::uint32_t>(count) + 1));
  }
}

// Each block damages a fresh copy. open succeeds every time because a record is checked when it is
// asked for, so one bad record does not cost the others.
TEST(DictionaryRecords, DamageMakesOnlyThatRecordAbsent) {
  const Bytes good = write(three_words());
  const std::size_t offsets = 56;
  // Joins the two low bytes of the stored 32-bit offset, which is enough while the file stays
  // below 65536 bytes.
  auto offset_of = [&](int k) { return good[offsets + 4 * k] | good[offsets + 4 * k + 1] << 8; };

  {  // the first record's romanisation length runs into the second record
    Bytes bytes = good;
    // Byte 7 of a record is the romanisation length. Record 1 takes 13 bytes of fixed fields, 6 of
    // Han text and 9 of romanisation, 28 in all; with a length of 40 it would end at 59.
    bytes[offset_of(0) + 7] = 40;
    auto reader = DictionaryReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_FALSE(reader->record(1));
    EXPECT_TRUE(reader->record(2));
    EXPECT_TRUE(reader->record(3));
  }
  {  // invalid UTF-8 in the Han text, then in the romanisation
    Bytes bytes = good;
    // The text starts at byte 13 with the Han form. In record 3 that is one three-byte character,
    // so 13 + 3 is the first byte of "gua2". Neither 0xFF nor 0xC0 occurs in valid UTF-8.
    bytes[offset_of(0) + 13] = 0xFF;
    bytes[offset_of(2) + 13 + 3] = 0xC0;
    auto reader = DictionaryReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_FALSE(reader->record(1));
    EXPECT_TRUE(reader->record(2));
    EXPECT_FALSE(reader->record(3));
  }
  {  // offsets into the sections, backwards, and past the end
    Bytes bytes = good;
    // The offset table covers bytes 56 to 67, so 60 would start record 1 inside the table itself.
    put(bytes, offsets, 60, 4);
    put(bytes, offsets + 8, 0xFFFFFF00u, 4);
    auto reader = DictionaryReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_FALSE(reader->record(1));
    EXPECT_FALSE(reader->record(2));  // ends where record 3 would start: past the end
    EXPECT_FALSE(reader->record(3));
  }
  {  // stored sub-collections 0xFFFF read as the low 13 bits; trailing bytes after the last record are ignored
    Bytes bytes = good;
    put(bytes, offset_of(1) + 9, 0xFFFF, 2);
    // No offset follows the last record to bound it, so its own lengths must decide where it ends.
    // Taken into the text, 0xFF would make it invalid.
    bytes.insert(bytes.end(), {0xFF, 0xFE, 0x00});
    auto reader = DictionaryReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->record(2)->subcollections, 0x1FFF);
    EXPECT_EQ(reader->record(3)->roman, "gua2");
  }
  {  // a file cut inside the last record
    // The romanisation comes last, so the cut leaves "gu" of "gua2" and the stored length points
    // past the end.
    Bytes bytes(good.begin(), good.end() - 2);
    auto reader = DictionaryReader::open(bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_TRUE(reader->record(2));
    EXPECT_FALSE(reader->record(3));
  }
}

TEST(DictionaryBigrams, HeadsAndPairCounts) {
  const Bytes bytes = write(three_words());
  auto reader = DictionaryReader::open(bytes);
  ASSERT_TRUE(reader.has_value());
  // In a head, count is the number of different right-hand words and total is the sum of their
  // counts.
  auto head1 = reader->bigram_head(1);
  ASSERT_TRUE(head1);
  EXPECT_EQ(head1->count, 1u);
  EXPECT_EQ(head1->total, 4u);
  EXPECT_EQ(reader->pair_count(*head1, 3), 4u);
  EXPECT_EQ(reader->pair_count(*head1, 2), 0u);
  auto head3 = reader->bigram_head(3);
  ASSERT_TRUE(head3);
  EXPECT_EQ(head3->count, 2u);
  EXPECT_EQ(head3->total, 6u);
  EXPECT_EQ(reader->pair_count(*head3, 1), 5u);  // a repeated pair adds up
  EXPECT_EQ(reader->pair_count(*head3, 2), 1u);
  EXPECT_EQ(reader->pair_count(*head3, 0), 0u);
  EXPECT_EQ(reader->pair_count(*head3, 4), 0u);
  // Word 2 only follows others: it has a slot but no head of its own.
  EXPECT_FALSE(reader->bigram_head(2));
  EXPECT_FALSE(reader->bigram_head(0));
  EXPECT_FALSE(reader->bigram_head(4));
}

TEST(DictionaryBigrams, ManyPairsAgreeWithTheModel) {
  std::mt19937 rng(23);
  DictionaryInput input;
  const std::uint32_t n = 3000;
  for (std::uint32_t i = 0; i < n; ++i) input.records.push_back({"w" + std::to_string(i), std::nullopt, 1, 1, 0, 1, 1});
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> model;
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t left = 1 + rng() % n;
    const std::uint32_t right = 1 + rng() % n;
    const std::uint32_t count = 1 + rng() % 9;
    input.bigrams.push_back({left, right, count});
    model[{left, right}] += count;
  }
  const Bytes bytes = write(input);
  auto reader = DictionaryReader::open(bytes);
  ASSERT_TRUE(reader.has_value());
  // With 20000 draws over 3000 * 3000 = 9 million possible pairs, these probes mostly hit absent
  // pairs. The loop over the model afterwards covers each stored one.
  for (int i = 0; i < 50000; ++i) {
    const std::uint32_t left = 1 + rng() % n;
    const std::uint32_t right = 1 + rng() % n;
    auto it = model.find({left, right});
    auto head = reader->bigram_head(left);
    const std::uint32_t got = head ? reader->pair_count(*head, right) : 0;
    ASSERT_EQ(got, it == model.end() ? 0u : it->second) << left << " -> " << right;
  }
  for (const auto& [pair, count] : model) {
    auto head = reader->bigram_head(pair.first);
    ASSERT_TRUE(head);
    ASSERT_EQ(reader->pair_count(*head, pair.second), count);
  }
}

TEST(DictionaryBigrams, DamagedHeadsAreAbsent) {
  const Bytes good = write(three_words());
  // The heads begin at 56 + 8 * 3 = 80. A head is first continuation, count and total, 4 bytes
  // each, so slot 2 starts 24 bytes in. The slot table begins at 56 + 12, after the offsets, and
  // record 3's entry is 8 bytes further.
  const std::size_t heads = 56 + 8 * 3;
  auto open_with = [&](auto change) {
    Bytes bytes = good;
    change(bytes);
    auto reader = DictionaryReader::open(bytes);
    EXPECT_TRUE(reader.has_value());
    return reader->bigram_head(3).has_value();
  };
  // Record 3 has slot 2 (slots follow id order of words in pairs: 1, 2, 3).
  EXPECT_TRUE(open_with([](Bytes&) {}));
  EXPECT_FALSE(open_with([&](Bytes& b) { put(b, heads + 24 + 4, 0, 4); }));           // count 0
  EXPECT_FALSE(open_with([&](Bytes& b) { put(b, heads + 24 + 8, 0, 4); }));           // total 0
  // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would pass for an end inside the table of three
  // continuations.
  EXPECT_FALSE(open_with([&](Bytes& b) { put(b, heads + 24, 0xFFFFFFFF, 4); }));      // first + count overflows
  EXPECT_FALSE(open_with([&](Bytes& b) { put(b, heads + 24 + 4, 5, 4); }));           // past the continuations
  // Three heads leave 0 to 2 as valid slots.
  EXPECT_FALSE(open_with([&](Bytes& b) { put(b, 56 + 12 + 8, 3, 4); }));              // slot not below A
  EXPECT_FALSE(open_with([&](Bytes& b) { put(b, 56 + 12 + 8, 0xFFFFFFFF, 4); }));     // no slot
  // A head made up by the caller stops at the end of the file.
  auto reader = DictionaryReader::open(good);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->pair_count(BigramContinuations{0x7FFFFFFF, 0x7FFFFFFF, 1}, 1), 0u);
}

}  // namespace
}  // namespace palvo::lexicon::dictionary_reader

#include "engine/lexicon/prefix_index.h"

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lexicon/syllable_inventory.h"
#include "engine/lexicon/tests/lexicon_state_fixture.h"

namespace palvo::lexicon::prefix_index {
namespace {

using testing::IndexEntry;
using testing::TempDir;

PrefixIndex open_index(const TempDir& dir, const std::vector<IndexEntry>& entries) {
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(testing::index_key(e.key, e.id));
  dir.write("dictionary.fst", testing::build_set(keys));
  auto file = MappedFile::open_readonly(dir.file("dictionary.fst"));
  EXPECT_TRUE(file.has_value());
  auto index = PrefixIndex::open(std::move(*file), dir.file("dictionary.fst"));
  EXPECT_TRUE(index.has_value());
  return std::move(*index);
}

class PrefixIndexTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(PrefixIndexTest, ExactAndPrefixLookups) {
  const PrefixIndex index = open_index(dir_, {
                                                 {"tl:tai5", 1},
                                                 {"tl:tai5", 256},
                                                 {"tl:tai5uan5", 2},
                                                 {"tl:taiuan", 2},
                                                 {"tl:tak4", 3},
                                                 {"tl-abbrev:tu", 2},
                                                 {"poj:tai5", 1},
                                             });
  EXPECT_EQ(index.entry_count(), 7u);
  // Little-endian id bytes: 256 sorts before 1.
  EXPECT_EQ(index.lookup_exact("tl:tai5"), (std::vector<std::uint32_t>{256, 1}));
  // An entry whose key text only begins with the looked-up text is not exact.
  EXPECT_EQ(index.lookup_exact("tl:tai"), (std::vector<std::uint32_t>{}));
  EXPECT_EQ(index.lookup_exact("tl:tak4"), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(index.lookup_exact(""), (std::vector<std::uint32_t>{}));
  EXPECT_EQ(index.lookup_exact("\xFF\xFF"), (std::vector<std::uint32_t>{}));

  // Byte order: "tl:tai5uan5" sorts before "tl:tai5\xFF...".
  EXPECT_EQ(index.lookup_prefix("tl:tai"), (std::vector<std::uint32_t>{2, 256, 1, 2}));
  EXPECT_EQ(index.lookup_prefix("tl:ta"), (std::vector<std::uint32_t>{2, 256, 1, 2, 3}));
  EXPECT_EQ(index.lookup_prefix("tl-abbrev:"), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(index.lookup_prefix(""), (std::vector<std::uint32_t>{}));
  EXPECT_EQ(index.lookup_prefix("zz"), (std::vector<std::uint32_t>{}));
}

TEST_F(PrefixIndexTest, PrefixOfHighBytesStreamsToTheEnd) {
  const PrefixIndex index = open_index(dir_, {{"a", 1}, {"\xFF\xFF" "b", 2}});
  // No successor exists, so the look-up runs to the end of the index.
  EXPECT_EQ(index.lookup_prefix("\xFF\xFF"), (std::vector<std::uint32_t>{2}));
}

TEST_F(PrefixIndexTest, TpsReadingsFindBothFinalForms) {
  // Index order: ㄅㄚㄅˋ, ㄅㄚㆴˋ, ㆴㄚㄅˋ (ㄅ U+3105 sorts before ㆴ U+31B4).
  const PrefixIndex index = open_index(dir_, {
                                                 {"tps:ㄅㄚㄅˋ", 1},
                                                 {"tps:ㄅㄚㆴˋ", 2},
                                                 {"tps:ㆴㄚㄅˋ", 3},
                                                 {"tps:ㄅㄚㄉˋ", 4},
                                                 {"tl:pah4", 5},
                                             });
  EXPECT_EQ(index.lookup_exact_tps_readings("tps:ㄅㄚㄅˋ", {}), (std::vector<TpsReading>{
                                                                    {"tps:ㄅㄚㄅˋ", 1, 0},
                                                                    {"tps:ㄅㄚㆴˋ", 2, 1},
                                                                    {"tps:ㆴㄚㄅˋ", 3, 1},
                                                                }));
  // Typed ㆴ ending its syllable matches only ㆴ; the ㆴ-spelled reading now comes first.
  EXPECT_EQ(index.lookup_exact_tps_readings("tps:ㄅㄚㆴˋ", {}), (std::vector<TpsReading>{
                                                                    {"tps:ㄅㄚㆴˋ", 2, 0},
                                                                }));
  // Without a group character the answer is the exact look-up, 0 mismatches.
  const PrefixIndex plain = open_index(dir_, {{"tps:ㄚˋ", 256}, {"tps:ㄚˋ", 9}, {"tps:ㄚˋㄚ", 3}});
  EXPECT_EQ(plain.lookup_exact_tps_readings("tps:ㄚˋ", {}), (std::vector<TpsReading>{
                                                                {"tps:ㄚˋ", 256, 0},
                                                                {"tps:ㄚˋ", 9, 0},
                                                            }));
}

TEST_F(PrefixIndexTest, TpsSyllableEndsComeFromPositionsToo) {
  const PrefixIndex index = open_index(dir_, {{"tps:ㄚㄫ", 1}, {"tps:ㄚㆭ", 2}, {"tps:ㄚㄥ", 3}});
  // "tps:ㄚㄥ": ㄥ at byte offset 7 ends the syllable, so ㄫ is no longer accepted.
  EXPECT_EQ(index.lookup_exact_tps_readings("tps:ㄚㄥ", std::vector<std::uint32_t>{7}),
            (std::vector<TpsReading>{{"tps:ㄚㄥ", 3, 0}, {"tps:ㄚㆭ", 2, 1}}));
  EXPECT_EQ(index.lookup_exact_tps_readings("tps:ㄚㄥ", {}),
            (std::vector<TpsReading>{{"tps:ㄚㄥ", 3, 0}, {"tps:ㄚㄫ", 1, 1}, {"tps:ㄚㆭ", 2, 1}}));
}

TEST_F(PrefixIndexTest, TpsReadingThatIsNotUtf8IsSkipped) {
  const PrefixIndex index = open_index(dir_, {{"tps:ㄅ", 1}, {"tps:ㄅ\xE3\x84", 2}});
  std::vector<std::uint32_t> ids;
  for (const auto& r : index.lookup_exact_tps_readings("tps:ㄅ", {})) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1}));
  // A typed key with the same broken byte reaches that reading through the pattern, which then skips it.
  const PrefixIndex broken = open_index(dir_, {{"tps:ㄅ\xFE", 3}, {"tps:ㆴ", 4}});
  ids.clear();
  for (const auto& r : broken.lookup_exact_tps_readings("tps:ㄅ\xFE", {})) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{}));
}

TEST_F(PrefixIndexTest, TpsPrefixShortestFirstUsesThePattern) {
  const PrefixIndex index = open_index(dir_, {{"tps:ㆴㄚ", 1}, {"tps:ㄅㄚˋ", 2}, {"tps:ㄉㄚ", 3}});
  std::vector<std::uint32_t> ids;
  for (const auto& p : index.lookup_prefix_shortest_first_tps_readings("tps:ㄅ")) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2}));
}

// Random phonetic-symbol readings filed in a transducer: group characters in both forms (ㄅ/ㆴ, ㄥ/ㆭ/ㄫ,
// ㄏ/ㆷ), others, a tone mark, and a broken byte.
struct RandomTpsIndex {
  explicit RandomTpsIndex(std::uint32_t seed) : rng(seed) {
    std::set<std::string> sorted_keys;
    for (int i = 0; i < 250; ++i) {
      const std::string reading = "tps:" + text(5);
      readings.push_back(reading);
      sorted_keys.insert(testing::index_key(reading, 1 + rng() % 70000));
      if (rng() % 4 == 0) sorted_keys.insert(testing::index_key(reading, 256 + rng() % 3));
    }
    sorted_keys.insert(testing::index_key("tl:pah4", 5));
    sorted_keys.insert(testing::index_key("tps-abbrev:ㄅ", 6));
    bytes = testing::build_set({sorted_keys.begin(), sorted_keys.end()});
  }

  std::string text(int most) {
    static const std::vector<std::string> symbols = {"ㄅ", "ㆴ", "ㄥ", "ㆭ", "ㄫ", "ㄏ", "ㆷ", "ㄚ", "ㄧ", "ˋ", "\xE3\x84"};
    std::string out;
    for (int c = 1 + static_cast<int>(rng() % most); c > 0; --c) out += symbols[rng() % symbols.size()];
    return out;
  }
  // Some of the key's character offsets past the namespace, as syllable ends.
  std::vector<std::uint32_t> ends(const std::string& key, std::uint32_t from = 4) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t at = from; at < key.size(); at += 3) {
      if (rng() % 3 == 0) out.push_back(at);
    }
    return out;
  }
  // The same file with a few bytes changed.
  std::vector<std::uint8_t> damaged() {
    std::vector<std::uint8_t> file = bytes;
    for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips) {
      file[16 + rng() % (file.size() - 32)] = static_cast<std::uint8_t>(rng());
    }
    return file;
  }

  std::mt19937 rng;
  std::vector<std::string> readings;
  std::vector<std::uint8_t> bytes;
};

// The walk along the written forms must answer what the pattern stream answers, entry for entry and in order, on
// sound files and on damaged ones, for keys with and without syllable ends given.
TEST(TpsExactWalk, SameAsThePatternStreamAlsoOnDamagedFiles) {
  RandomTpsIndex index(20261217);
  // Keys: the readings themselves, their final forms swapped, and random ones, each with and without ends given.
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> keys;
  for (const std::string& reading : index.readings) {
    std::string swapped = reading;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"ㆴ", "ㄅ"}, {"ㆭ", "ㄥ"}, {"ㄏ", "ㆷ"}}) {
      for (std::size_t at = swapped.find(from); at != std::string::npos; at = swapped.find(from, at + to.size())) {
        swapped.replace(at, from.size(), to);
      }
    }
    for (const std::string& key : {reading, swapped, "tps:" + index.text(6)}) {
      keys.emplace_back(key, std::vector<std::uint32_t>{});
      keys.emplace_back(key, index.ends(key));
    }
  }
  keys.emplace_back("tps:", std::vector<std::uint32_t>{});
  keys.emplace_back("ㄅㄚ", std::vector<std::uint32_t>{});

  const auto compare = [&](const std::vector<std::uint8_t>& file, std::size_t& answered) {
    const auto fst = transducer::Transducer::open(file);
    if (!fst) return;
    for (const auto& [key, ends] : keys) {
      std::vector<TpsReading> streamed = internal::lookup_exact_tps_readings_streamed(*fst, key, ends);
      for (TpsReading& r : streamed) r.mismatches = count_mismatches(key, r.reading);
      const std::vector<TpsReading> walked = lookup_exact_tps_readings(*fst, key, ends);
      ASSERT_EQ(walked, streamed) << ::testing::PrintToString(key);
      answered += walked.size();
    }
  };
  std::size_t sound = 0;
  compare(index.bytes, sound);
  EXPECT_GE(sound, 2 * index.readings.size());  // every reading is found under itself, with and without ends

  std::size_t damaged = 0;
  for (int round = 0; round < 60; ++round) compare(index.damaged(), damaged);
  EXPECT_GT(damaged, 0u);
}

// A key that finds nothing reports a beginning that rules out every key beginning with it (with the same syllable
// ends among its bytes), whatever follows: checked against the pattern stream on those longer keys, on sound
// files and damaged ones.
TEST(TpsExactWalk, AnUnmatchedBeginningRulesOutEveryKeyBeginningWithIt) {
  RandomTpsIndex index(20261218);
  std::size_t ruled = 0;
  const auto check = [&](const std::vector<std::uint8_t>& file) {
    const auto fst = transducer::Transducer::open(file);
    if (!fst) return;
    for (int k = 0; k < 400; ++k) {
      const std::string key = k % 2 == 0 ? index.readings[index.rng() % index.readings.size()] + index.text(4)
                                         : "tps:" + index.text(6);
      const std::vector<std::uint32_t> ends = index.ends(key);
      std::size_t unmatched = 99;
      const auto found = lookup_exact_tps_readings(*fst, key, ends, &unmatched);
      if (unmatched == 0) continue;
      ASSERT_TRUE(found.empty()) << key;
      ASSERT_LE(unmatched, key.size());
      const std::string beginning = key.substr(0, unmatched);
      std::vector<std::uint32_t> kept_ends;
      for (const std::uint32_t end : ends) {
        if (end < unmatched) kept_ends.push_back(end);
      }
      // The beginning alone, and with more typed after it (tone marks, group characters, ends of its own).
      for (int more = 0; more < 6; ++more) {
        const std::string longer = more == 0 ? beginning : beginning + index.text(4);
        std::vector<std::uint32_t> longer_ends = kept_ends;
        for (const std::uint32_t end : index.ends(longer, static_cast<std::uint32_t>(unmatched))) {
          longer_ends.push_back(end);
        }
        EXPECT_EQ(internal::lookup_exact_tps_readings_streamed(*fst, longer, longer_ends), std::vector<TpsReading>{})
            << ::testing::PrintToString(key) << " ruled out up to " << unmatched << ": " << ::testing::PrintToString(longer);
        ++ruled;
      }
    }
  };
  check(index.bytes);
  EXPECT_GT(ruled, 600u);  // most random keys leave the index early
  for (int round = 0; round < 30; ++round) check(index.damaged());
}

// Where the walk stops: through the character after the first slot no reading takes, or the whole key when that
// slot is its last; nothing for a key found, or one that reads to the end of a reading.
TEST_F(PrefixIndexTest, UnmatchedBeginningOfAKeyThatFindsNothing) {
  const PrefixIndex index = open_index(dir_, {{"tps:ㄅㄚ", 1}, {"tps:ㄅㄚㄅㄧ", 2}});
  const struct {
    std::string key;
    std::size_t unmatched;
  } cases[] = {
      {"tps:ㄉㄚㄅㄚ", 10},  // ㄉ (or its final form) is filed nowhere: "tps:ㄉㄚ"
      {"tps:ㄅㄚㄉ", 13},    // the key's last character
      {"tps:ㄅㄚ", 0},       // found
      {"tps:ㄅ", 0},         // the beginning of a reading
      {"tps:ㄅㄚㄅ", 0},
  };
  for (const auto& c : cases) {
    const TpsReadingsFound found = index.find_tps_readings(c.key, {});
    EXPECT_EQ(found.unmatched_prefix, c.unmatched) << c.key;
    EXPECT_EQ(found.readings.empty(), c.key != "tps:ㄅㄚ") << c.key;
  }
}

TEST_F(PrefixIndexTest, DamagedFileFailsToOpen) {
  dir_.write("bad.fst", std::string(35, '\0'));
  auto file = MappedFile::open_readonly(dir_.file("bad.fst"));
  ASSERT_TRUE(file.has_value());
  auto index = PrefixIndex::open(std::move(*file), dir_.file("bad.fst"));
  ASSERT_FALSE(index.has_value());
  EXPECT_EQ(index.error().kind, LexiconErrorKind::InvalidBinaryFormat);
  EXPECT_EQ(index.error().text, "invalid binary format: fst load `" + dir_.file("bad.fst") + "`: FST error");
}

TEST_F(PrefixIndexTest, SyllableInventory) {
  dir_.write("syllables.fst", testing::build_set({"tl:tai", "tl:tai5", "tps:", "tps:ㄉㄞ"}));
  auto file = MappedFile::open_readonly(dir_.file("syllables.fst"));
  ASSERT_TRUE(file.has_value());
  auto inventory = syllable_inventory::SyllableInventory::open(std::move(*file), dir_.file("syllables.fst"));
  ASSERT_TRUE(inventory.has_value());
  EXPECT_TRUE(inventory->contains_prefixed("tl:", "tai5"));
  EXPECT_TRUE(inventory->contains_prefixed("tl:", "tai"));
  EXPECT_FALSE(inventory->contains_prefixed("tl:", "ta"));       // a prefix of a syllable is none
  EXPECT_FALSE(inventory->contains_prefixed("poj:", "tai5"));
  EXPECT_TRUE(inventory->contains_prefixed("tps:", ""));         // "tps:" itself is a key here
  EXPECT_FALSE(inventory->contains_prefixed("tl:", ""));
}

}  // namespace
}  // namespace palvo::lexicon::prefix_index

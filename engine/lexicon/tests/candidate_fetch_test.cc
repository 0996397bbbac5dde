/*
 * Checks the candidate look-ups against hand-made tables and, for random data, against reference
 * versions in internal that must give the same answer. Index builds a transducer from (reading,
 * id) pairs, which the tests then query for exact or shortest-first matches. The large comparisons
 * count how often the cap was met or a damaged file still answered, and fail if that was too
 * seldom, so they can't pass on empty work. The random generators have fixed seeds, so a failure
 * repeats.
 */
#include "engine/lexicon/candidate_fetch.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lexicon/tps_key_pattern.h"
#include "engine/lexicon/transducer.h"
#include "engine/lexicon/writer/transducer_writer.h"

namespace palvo::lexicon::prefix_index {
namespace {

// An index key is the reading, a 0xFF separator and the id as four bytes, lowest first:
// entry("ab", 256) is 61 62 FF 00 01 00 00. Because of that byte order, ids under one reading
// don't sort by value.
std::string entry(std::string_view reading, std::uint32_t id) {
  std::string key(reading);
  key.push_back(static_cast<char>(0xFF));
  for (int i = 0; i < 4; ++i) key.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
  return key;
}

// An index over (reading, id) pairs, written by our own writer.
class Index {
 public:
  explicit Index(const std::vector<std::pair<std::string, std::uint32_t>>& entries) {
    std::set<std::string> keys;
    for (const auto& [reading, id] : entries) keys.insert(entry(reading, id));
    const std::vector<std::string> sorted(keys.begin(), keys.end());
    auto bytes = writer::build_transducer_set(sorted);
    EXPECT_TRUE(bytes.has_value());
    // bytes_ is filled before the transducer is opened over it, and has to live as long as fst_.
    bytes_ = std::move(*bytes);
    auto fst = transducer::Transducer::open(bytes_);
    EXPECT_TRUE(fst.has_value());
    fst_.emplace(std::move(*fst));
  }
  const transducer::Transducer& fst() const { return *fst_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::optional<transducer::Transducer> fst_;
};

// Hands `use` each of 200 copies of the index over `entries` with one to four bytes changed that still open.
template <class Use>
void each_damaged_copy(const std::vector<std::pair<std::string, std::uint32_t>>& entries, unsigned seed, Use&& use) {
  std::set<std::string> sorted_keys;
  for (const auto& [reading, id] : entries) sorted_keys.insert(entry(reading, id));
  const auto bytes = writer::build_transducer_set(std::vector<std::string>(sorted_keys.begin(), sorted_keys.end()));
  ASSERT_TRUE(bytes.has_value());
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> file = *bytes;
    for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips) {
      // The first and last 16 bytes stay as written, and the file must be longer than 32 bytes for
      // the range to hold. A 100-byte file is changed within bytes 16 to 83.
      file[16 + rng() % (file.size() - 32)] = static_cast<std::uint8_t>(rng());
    }
    // Copies the reader refuses are passed over without a word, which is why callers add up their
    // answers and check that the sum isn't zero.
    if (const auto fst = transducer::Transducer::open(file)) use(*fst);
  }
}

std::vector<std::string> shown(const std::vector<LookupPair>& pairs) {
  std::vector<std::string> out;
  for (const auto& p : pairs) out.push_back(p.key + "#" + std::to_string(p.id));
  return out;
}

std::vector<std::uint32_t> ids_of(const std::vector<LookupPair>& pairs) {
  std::vector<std::uint32_t> ids;
  for (const auto& p : pairs) ids.push_back(p.id);
  return ids;
}

TEST(FetchSuccessor, Table) {
  // The successor is the smallest string above everything that starts with the key: trailing 0xFF
  // bytes are dropped and the last byte left is raised by one. If none is left there is no upper
  // bound.
  EXPECT_EQ(successor("tl:a"), "tl:b");
  EXPECT_EQ(successor(std::string("ab\xFF\xFF", 4)), "ac");
  EXPECT_EQ(successor(std::string("\xFF\xFF", 2)), std::nullopt);
  EXPECT_EQ(successor(""), std::nullopt);
}

TEST(FetchEntryLenBand, AcceptsOnlyWholeEntriesInBand) {
  // The bounds count the whole entry, which is the reading plus 5 bytes. The lower one is left out
  // and the upper one taken in: "ab" gives 7 and fails, "abcd" gives 9 and passes.
  const EntryLenBand band(7, 9);  // readings of 3 or 4 bytes
  auto run = [&](std::string_view key) {
    auto state = band.start();
    for (const char c : key) {
      if (!band.can_continue(state)) return false;
      state = band.accept(state, static_cast<std::uint8_t>(c));
    }
    return band.can_continue(state) && band.matches(state);
  };
  EXPECT_FALSE(run(entry("ab", 1)));
  EXPECT_TRUE(run(entry("abc", 1)));
  EXPECT_TRUE(run(entry("abcd", 1)));
  EXPECT_FALSE(run(entry("abcde", 1)));
  EXPECT_FALSE(run("abc"));                         // no separator
  EXPECT_FALSE(run(entry("abc", 1) + "x"));         // runs past the id
  EXPECT_TRUE(run(entry("abc", 0xFFFFFFFF)));       // 0xFF bytes in the id are not a separator
  // No upper bound: a reading of 300 bytes, 305 with separator and id, still matches.
  const EntryLenBand open(9, std::nullopt);
  auto state = open.start();
  for (const char c : entry(std::string(300, 'a'), 7)) state = open.accept(state, static_cast<std::uint8_t>(c));
  EXPECT_TRUE(open.matches(state));
}

TEST(FetchLookupExact, OnlyTheWholeKeyInIndexOrder) {
  // tl:ts and tl:tsai are the key cut short and the key extended, and neither may be answered.
  const Index index({{"tl:tsa", 1}, {"tl:tsa", 256}, {"tl:tsa", 3}, {"tl:tsai", 4}, {"tl:ts", 5}});
  // Little-endian id bytes order the entries: 256 (00 01 ..) before 1 and 3.
  EXPECT_EQ(lookup_exact(index.fst(), "tl:tsa"), (std::vector<std::uint32_t>{256, 1, 3}));
  EXPECT_TRUE(lookup_exact(index.fst(), "tl:tsx").empty());
  EXPECT_TRUE(lookup_exact(index.fst(), "").empty());
  EXPECT_TRUE(lookup_exact(index.fst(), std::string("\xFF\xFF", 2)).empty());
}

// The direct walk must answer what the range stream answers, on sound files and on damaged ones alike.
TEST(FetchLookupExact, SameAsTheRangeStreamAlsoOnDamagedFiles) {
  std::mt19937 rng(20261216);
  // The bytes of ㄅ are drawn one at a time, so readings can hold broken UTF-8. The final 0xFF is
  // left out of the draw because it would read as a separator.
  const std::string letters = "abt\xE3\x84\x85\xFF";
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::vector<std::string> keys = {"", "t", std::string("\xFF", 1), std::string("a\xFF", 2)};
  for (int i = 0; i < 150; ++i) {
    std::string reading = "tl:";
    const int length = 1 + static_cast<int>(rng() % 5);
    for (int c = 0; c < length; ++c) reading.push_back(letters[rng() % (letters.size() - 1)]);  // never 0xFF
    entries.emplace_back(reading, 1 + rng() % 70000);
    keys.push_back(reading);
    // Besides the reading itself, one byte less, one more, and the reading with the separator's
    // own byte added are looked up: near misses at each edge of an exact match.
    keys.push_back(reading.substr(0, reading.size() - 1));
    keys.push_back(reading + "a");
    keys.push_back(reading + "\xFF");
  }
  std::set<std::string> sorted_keys;
  for (const auto& [reading, id] : entries) sorted_keys.insert(entry(reading, id));
  const std::vector<std::string> sorted(sorted_keys.begin(), sorted_keys.end());
  const auto bytes = writer::build_transducer_set(sorted);
  ASSERT_TRUE(bytes.has_value());

  // An ASSERT inside this lambda leaves only the lambda, so after a mismatch the remaining rounds
  // still run. Files that don't open add nothing to answered.
  const auto compare = [&](const std::vector<std::uint8_t>& file, std::size_t& answered) {
    const auto fst = transducer::Transducer::open(file);
    if (!fst) return;
    for (const std::string& key : keys) {
      const auto ids = lookup_exact(*fst, key);
      ASSERT_EQ(ids, internal::lookup_exact_streamed(*fst, key)) << ::testing::PrintToString(key);
      answered += ids.size();
    }
  };
  std::size_t sound = 0;
  compare(*bytes, sound);
  EXPECT_GE(sound, entries.size());  // every entry is found under its own reading

  std::size_t damaged = 0;
  for (int round = 0; round < 100; ++round) {
    std::vector<std::uint8_t> file = *bytes;
    for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips) {
      file[16 + rng() % (file.size() - 32)] = static_cast<std::uint8_t>(rng());
    }
    compare(file, damaged);
  }
  EXPECT_GT(damaged, 0u);
}

TEST(FetchShortestFirst, ShortReadingsFirstAcrossBands) {
  // Key "tl:tsiann" (9 bytes): band 1 holds readings of 9 to 11 bytes, band 2 of 12 and 13, and so on.
  const Index index({{"tl:tsiann7", 1},
                     {"tl:tsiann", 2},
                     {"tl:tsiannbo5", 3},            // 12 bytes: band 2
                     {"tl:tsiann2a2", 4},            // 12 bytes
                     {"tl:tsiann5-hau7-bo", 5},      // long
                     {"tl:tsiann55", 6},             // 11 bytes: band 1
                     {"tl:tsia", 7},                 // shorter than the key: not a prefix match
                     {"tl:tsiao", 8},
                     {"poj:chiann", 9}});
  const auto pairs = lookup_prefix_shortest_first(index.fst(), "tl:tsiann");
  // 4 comes before 3 because both readings have 12 bytes and, after the shared key, 2 sorts before
  // b.
  EXPECT_EQ(ids_of(pairs), (std::vector<std::uint32_t>{2, 1, 6, 4, 3, 5}));
  // The pair carries the key that was asked for, not the longer reading it was found under.
  for (const auto& p : pairs) EXPECT_EQ(p.key, "tl:tsiann");
  EXPECT_TRUE(lookup_prefix_shortest_first(index.fst(), "").empty());
  EXPECT_TRUE(lookup_prefix_shortest_first(index.fst(), "tl:x").empty());
}

TEST(FetchShortestFirst, CapsAtTheShortest500) {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::uint32_t id = 1;
  // 600 ids in the first band (readings "tl:a" + one letter), then longer ones beyond the cap.
  for (int i = 0; i < 600; ++i) entries.emplace_back("tl:a" + std::string(1, static_cast<char>('a' + i % 26)), id++);
  // These have 12 bytes against 5, and 600 ids are already more than the cap, so none may appear.
  for (int i = 0; i < 50; ++i) entries.emplace_back("tl:aaaaaaaaa", id++);
  const Index index(entries);
  const auto pairs = lookup_prefix_shortest_first(index.fst(), "tl:a");
  ASSERT_EQ(pairs.size(), kShortestFirstCap);
  for (const auto& p : pairs) EXPECT_LE(p.id, 600u);
}

TEST(FetchShortestFirst, LaterBandsFillUpToTheCap) {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::uint32_t id = 1;
  for (int i = 0; i < 300; ++i) entries.emplace_back("tl:ka", id++);           // band 1
  for (int i = 0; i < 300; ++i) entries.emplace_back("tl:kaaaaa", id++);       // band 2 (n + 4 bytes longer)
  for (int i = 0; i < 10; ++i) entries.emplace_back("tl:ka" + std::string(40, 'u'), id++);
  const Index index(entries);
  const auto ids = ids_of(lookup_prefix_shortest_first(index.fst(), "tl:ka"));
  ASSERT_EQ(ids.size(), kShortestFirstCap);
  EXPECT_TRUE(std::all_of(ids.begin(), ids.begin() + 300, [](std::uint32_t i) { return i <= 300; }));
  EXPECT_TRUE(std::all_of(ids.begin() + 300, ids.end(), [](std::uint32_t i) { return i > 300 && i <= 600; }));
}

TEST(FetchShortestFirst, SkipsReadingsThatAreNotUtf8) {
  // 0xC3 begins a two-byte character that never ends. Both ids under that reading are dropped,
  // while tl:ab of the same length stays.
  const Index index({{"tl:a", 1}, {std::string("tl:a\xC3", 5), 2}, {std::string("tl:a\xC3", 5), 3}, {"tl:ab", 4}});
  EXPECT_EQ(ids_of(lookup_prefix_shortest_first(index.fst(), "tl:a")), (std::vector<std::uint32_t>{1, 4}));
}

// The level walk must answer exactly what the banded streams answer: order within a length (key order,
// little-endian ids), the cut at the cap inside a length, readings that are not UTF-8, keys with 0xFF.
TEST(FetchShortestFirst, LevelWalkAnswersAsTheBandedStreams) {
  std::mt19937 rng(7);
  // The first eight are well formed. The rest are a lone lead byte, a surrogate, a code point
  // above U+10FFFF and a lone continuation byte.
  const std::vector<std::string> letters = {"a", "t", "s", "h", "5", "-", "\xC3\xA2", "\xE3\x84\x85",
                                            "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"};
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::vector<std::string> keys = {"", "t", "tl:", std::string("tl:\xFF", 4), std::string("tl:\x80", 4), "tl:\xC3",
                                   "tl:zz", "poj:"};
  for (int i = 0; i < 3000; ++i) {
    std::string reading = i % 7 == 0 ? "poj:" : "tl:";
    const int length = 1 + static_cast<int>(rng() % 9);
    // Mostly well-formed text, with an occasional broken sequence.
    for (int c = 0; c < length; ++c) reading += letters[rng() % (c % 4 == 3 ? letters.size() : 8)];
    // One id in fifty ends in three 0xFF bytes, which a walk must not take for the separator; the
    // rest come from 600 values, so that readings share ids.
    const std::uint32_t id = i % 50 == 0 ? 0xFFFFFF00u + static_cast<std::uint32_t>(rng() % 256)
                                         : 1 + static_cast<std::uint32_t>(rng() % 600);
    entries.emplace_back(reading, id);
    if (i % 30 == 0) {
      for (std::size_t cut = 1; cut <= reading.size(); ++cut) keys.push_back(reading.substr(0, cut));
    }
  }
  const Index index(entries);
  std::size_t capped = 0;
  for (const std::string& key : keys) {
    const auto pairs = lookup_prefix_shortest_first(index.fst(), key);
    ASSERT_EQ(pairs, internal::lookup_prefix_shortest_first_banded(index.fst(), key)) << ::testing::PrintToString(key);
    if (pairs.size() == kShortestFirstCap) ++capped;
  }
  EXPECT_GT(capped, 3u);  // the cut inside a length was met
}

// Ids spread over all four bytes and shared between readings: the walk works out each node's id tails once
// per look-up in a small table, so it meets tails it has worked out before and tails that pushed others out,
// and one reading ("tl:m", alone under its key) holds more ids under one low byte than the cap.
TEST(FetchShortestFirst, LevelWalkAnswersAsTheBandedStreamsForSpreadIds) {
  std::mt19937 rng(29);
  std::vector<std::uint32_t> shared_ids(1200);
  for (std::size_t i = 0; i < shared_ids.size(); ++i) {
    // One id in ten can use all 32 bits; the others stay below 2^24, so their highest byte is 0
    // and their last steps coincide.
    shared_ids[i] = i % 10 == 0 ? static_cast<std::uint32_t>(rng()) : static_cast<std::uint32_t>(rng() % (1u << 24));
  }
  const std::string letters = "aegiknst";
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::set<std::string> readings;
  for (int i = 0; i < 400; ++i) {
    std::string reading = "tl:";
    for (int c = 1 + static_cast<int>(rng() % 4); c > 0; --c) reading.push_back(letters[rng() % letters.size()]);
    readings.insert(reading);
    for (int n = 1 + static_cast<int>(rng() % 30); n > 0; --n) {
      entries.emplace_back(reading, shared_ids[rng() % shared_ids.size()]);
    }
  }
  // Each id has 07 as its first byte and 00 as its second and differs only in the upper two. m is
  // not among the letters, so no random reading falls under this key.
  for (std::uint32_t k = 0; k < kShortestFirstCap + 100; ++k) entries.emplace_back("tl:m", 7 + (k << 16));
  const Index index(entries);
  std::vector<std::string> keys = {"tl:", "tl:m"};
  for (const std::string& reading : readings) {
    for (std::size_t cut = 4; cut <= reading.size(); ++cut) keys.push_back(reading.substr(0, cut));
  }
  std::size_t capped = 0;
  for (const std::string& key : keys) {
    const auto pairs = lookup_prefix_shortest_first(index.fst(), key);
    ASSERT_EQ(pairs, internal::lookup_prefix_shortest_first_banded(index.fst(), key)) << key;
    if (pairs.size() == kShortestFirstCap) ++capped;
  }
  EXPECT_GT(capped, 10u);
  EXPECT_EQ(lookup_prefix_shortest_first(index.fst(), "tl:m").size(), kShortestFirstCap);
}

TEST(FetchShortestFirst, DamagedFilesStayBounded) {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  // Lengths 1 to 6 and five vowels give 30 readings for 800 ids, more than the cap under tl:t.
  for (std::uint32_t i = 0; i < 800; ++i) entries.emplace_back("tl:t" + std::string(1 + i % 6, "aeiou"[i % 5]), i);
  std::size_t answered = 0;
  each_damaged_copy(entries, 11, [&](const transducer::Transducer& fst) {
    for (const char* key : {"tl:", "tl:t", "tl:ta"}) {
      const auto pairs = lookup_prefix_shortest_first(fst, key);
      // Damage may change which ids come out, so only the number of pairs is checked: the cap must
      // hold whatever the changed bytes say.
      ASSERT_LE(pairs.size(), kShortestFirstCap);
      answered += pairs.size();
    }
  });
  EXPECT_GT(answered, 0u);
}

// Accepts "tps:" + key where the character ㄅ also matches ㆴ, so mismatches can be counted.
class PTolerantPrefix {
 public:
  // pos counts the bytes read, past the key too; dead stays set once a byte has failed.
  struct State {
    std::size_t pos = 0;
    bool dead = false;
  };
  explicit PTolerantPrefix(std::string key) : key_(std::move(key)) {}
  State start() const { return {}; }
  State accept(State s, std::uint8_t byte) const {
    // Past the key any byte is taken, including the separator and id.
    if (s.dead || s.pos >= key_.size()) return {s.pos + 1, s.dead};
    // The comparisons look back by one or two bytes to find whether the current byte is the second
    // or third of a ㄅ in the key; the guards on pos keep the subtraction from wrapping.
    const auto expected = static_cast<std::uint8_t>(key_[s.pos]);
    // ㄅ is E3 84 85, ㆴ is E3 86 B4: equal first bytes, then either pair.
    const bool ok = byte == expected || (s.pos >= 1 && key_.compare(s.pos - 1, 3, "\xE3\x84\x85") == 0 && byte == 0x86) ||
                    (s.pos >= 2 && key_.compare(s.pos - 2, 3, "\xE3\x84\x85") == 0 && byte == 0xB4);
    return {s.pos + 1, !ok};
  }
  // A stored entry runs at least 5 bytes beyond the key, so asking for more bytes than the key has
  // doesn't shut out the reading equal to it.
  bool matches(State s) const { return !s.dead && s.pos > key_.size(); }
  bool can_continue(State s) const { return !s.dead; }

 private:
  std::string key_;
};

TEST(FetchShortestFirstTps, OrdersByLengthThenMismatches) {
  const std::string p = "ㄅ", p_final = "ㆴ", a = "ㄚ";
  const Index index({{"tps:" + a + p_final + a, 1},
                     {"tps:" + a + p + a, 2},
                     {"tps:" + a + p + a + a, 3},
                     {"tps:" + a + a + a, 4},
                     {"tl:a", 5}});
  const std::string key = "tps:" + a + p;
  const auto pairs = lookup_prefix_shortest_first_tps_readings(index.fst(), key, PTolerantPrefix(key));
  // 1 and 2 have the same length, and 2 leads with no mismatch against one. 3 has no mismatch
  // either but is a character longer, so length wins. 4 has ㄚ where ㄅ is needed and is left out.
  // Here the pair carries the stored reading, not the key.
  EXPECT_EQ(shown(pairs), (std::vector<std::string>{"tps:" + a + p + a + "#2", "tps:" + a + p_final + a + "#1",
                                                    "tps:" + a + p + a + a + "#3"}));
  // Counted in characters, not bytes: ㄅ and ㆴ differ in two bytes.
  EXPECT_EQ(count_mismatches(key, "tps:" + a + p_final + a), 1u);
}

// The phonetic-symbol level walk against the banded streams, with the dictionary's own pattern (group forms
// of final consonants, so mismatches reorder a length) and the test pattern above: many readings of one length
// so that the cap falls inside a level, ids spread over four bytes and shared, broken text, other namespaces,
// and keys cut inside a character.
TEST(FetchShortestFirstTps, LevelWalkAnswersAsTheBandedStreams) {
  std::mt19937 rng(41);
  // The last two are broken text: a character cut after two bytes and a lone continuation byte.
  const std::vector<std::string> symbols = {"ㄅ", "ㆴ", "ㄉ", "ㆵ", "ㄚ", "ㄧ", "ㄥ",
                                            "ㆭ", "ㄫ", "ˊ", "˫", "\xE3\x84", "\x80"};
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::vector<std::string> keys = {"tps:", "tps", "tl:", "tps:ㄅ", "tps:ㆴ", "tps:ㄅㄚ", "tps:ㄥ", "tps:ㄅˊ"};
  for (int i = 0; i < 4000; ++i) {
    std::string reading = i % 9 == 0 ? "tl:" : "tps:";
    const int length = 1 + static_cast<int>(rng() % 4);
    // Only the third symbol can be one of the two broken ones.
    for (int c = 0; c < length; ++c) reading += symbols[rng() % (c == 2 ? symbols.size() : symbols.size() - 2)];
    const std::uint32_t id =
        i % 10 == 0 ? static_cast<std::uint32_t>(rng()) : 1 + static_cast<std::uint32_t>(rng() % 3000);
    entries.emplace_back(reading, id);
    if (i % 40 == 0) {
      // The cuts start at 3, which gives tps without its colon but tl: whole.
      for (std::size_t cut = 3; cut <= reading.size(); ++cut) keys.push_back(reading.substr(0, cut));
    }
  }
  const Index index(entries);
  std::size_t capped = 0;
  for (const std::string& key : keys) {
    const tps_pattern::TpsKeyPattern pattern(key, tps_pattern::PatternMode::Prefix);
    const auto pairs = lookup_prefix_shortest_first_tps_readings(index.fst(), key, pattern);
    ASSERT_EQ(pairs, internal::lookup_prefix_shortest_first_tps_readings_banded(index.fst(), key, pattern))
        << ::testing::PrintToString(key);
    ASSERT_EQ(lookup_prefix_shortest_first_tps_readings(index.fst(), key, PTolerantPrefix(key)),
              internal::lookup_prefix_shortest_first_tps_readings_banded(index.fst(), key, PTolerantPrefix(key)))
        << ::testing::PrintToString(key);
    if (pairs.size() == kShortestFirstCap) ++capped;
  }
  EXPECT_GT(capped, 3u);
}

TEST(FetchShortestFirstTps, DamagedFilesStayBounded) {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  const std::vector<std::string> finals = {"ㄚ", "ㄧ", "ㄥ", "ㆭ", "ㆴ"};
  for (std::uint32_t i = 0; i < 800; ++i) {
    std::string reading = "tps:ㄅ";
    // One to four symbols, with the starting place in the list moving on by one for each id, give
    // 20 readings with 40 ids each.
    for (std::uint32_t c = 0; c <= i % 4; ++c) reading += finals[(i + c) % finals.size()];
    entries.emplace_back(reading, i);
  }
  std::size_t answered = 0;
  each_damaged_copy(entries, 13, [&](const transducer::Transducer& fst) {
    for (const std::string key : {"tps:", "tps:ㄅ", "tps:ㄅㄚ"}) {
      const auto pairs = lookup_prefix_shortest_first_tps_readings(
          fst, key, tps_pattern::TpsKeyPattern(key, tps_pattern::PatternMode::Prefix));
      ASSERT_LE(pairs.size(), kShortestFirstCap);
      answered += pairs.size();
    }
  });
  EXPECT_GT(answered, 0u);
}

TEST(FetchTransducerIndex, ServesTheLookUps) {
  const Index index({{"tl:tsa", 1}, {"tl:tsai", 2}, {"tps:ㄗㄚ", 3}, {"tps:ㄗㄚㄧ", 4}});
  const TransducerCandidateIndex candidates(index.fst());
  EXPECT_EQ(candidates.lookup_exact("tl:tsa"), std::vector<std::uint32_t>{1});
  // The exact look-up leaves out ㄗㄚㄧ, which only starts with the key, and reports the stored
  // reading with its mismatch count.
  const auto readings = candidates.lookup_exact_tps_readings("tps:ㄗㄚ", {});
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0].reading, "tps:ㄗㄚ");
  EXPECT_EQ(readings[0].id, 3u);
  EXPECT_EQ(readings[0].mismatches, 0u);
  EXPECT_EQ(ids_of(candidates.lookup_prefix_shortest_first("tl:ts")), (std::vector<std::uint32_t>{1, 2}));
  // ㄗㄚ comes first as the shorter reading, and each pair names the reading it was found under,
  // unlike the tl look-up.
  EXPECT_EQ(shown(candidates.lookup_prefix_shortest_first_tps_readings("tps:ㄗㄚ")),
            (std::vector<std::string>{"tps:ㄗㄚ#3", "tps:ㄗㄚㄧ#4"}));
}

}  // namespace
}  // namespace palvo::lexicon::prefix_index

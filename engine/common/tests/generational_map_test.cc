#include "engine/common/generational_map.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace palvo::common {
namespace {

using Map = GenerationalMap<std::string, int>;

TEST(GenerationalMap, KeepsTheLastTwoGenerationsAndMovesFoundEntriesForward) {
  Map map(3);
  for (const char* key : {"a", "b", "c"}) map.insert_or_assign(key, 1);
  EXPECT_EQ(map.generation(), 0u);
  map.insert_or_assign("d", 2);  // a, b, c are the older generation now
  EXPECT_EQ(map.generation(), 1u);
  ASSERT_NE(map.find(std::string("a")), nullptr);  // found: current again
  map.insert_or_assign("e", 3);                    // current: d, a, e
  map.insert_or_assign("f", 4);                    // a new generation: b and c go
  EXPECT_EQ(map.generation(), 2u);
  EXPECT_EQ(map.find(std::string("b")), nullptr);
  EXPECT_EQ(map.find(std::string("c")), nullptr);
  for (const char* key : {"a", "d", "e", "f"}) EXPECT_NE(map.find(std::string(key)), nullptr) << key;
  EXPECT_EQ(*map.find(std::string("f")), 4);
}

TEST(GenerationalMap, ReplacesAnOlderEntryInsteadOfKeepingTwo) {
  Map map(2);
  map.insert_or_assign("a", 1);
  map.insert_or_assign("b", 1);
  map.insert_or_assign("c", 1);  // a and b older
  map.insert_or_assign("a", 7);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(*map.find(std::string("a")), 7);
  EXPECT_EQ(map.find_or_add(std::string("a"), [] { return 9; }), 7);
  EXPECT_EQ(map.find_or_add(std::string("z"), [] { return 9; }), 9);
}

// Against a plain map that forgets what the generational one may forget: every entry still held answers with its
// latest value and the size stays bounded. An entry found keeps its address while its generation or the next is
// current, unless it is replaced (AddressSanitizer reports a read of a freed entry).
TEST(GenerationalMap, AnswersAsAPlainMapAndStaysBounded) {
  constexpr std::size_t kPerGeneration = 50;
  GenerationalMap<std::string, std::unique_ptr<int>> map(kPerGeneration);
  std::map<std::string, int> latest;
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> pick(0, 300);
  const std::unique_ptr<int>* kept = nullptr;
  std::string kept_key;
  std::uint64_t kept_generation = 0;
  for (int step = 0; step < 20000; ++step) {
    std::string key = "k";
    key += std::to_string(pick(random));
    if (step % 7 == 0) {
      map.insert_or_assign(key, std::make_unique<int>(step));
      latest[key] = step;
      if (key == kept_key) kept = nullptr;
    } else if (auto* found = map.find(key)) {
      ASSERT_EQ(**found, latest.at(key)) << step;
      if (!kept) {
        kept = found;
        kept_key = key;
        kept_generation = map.generation();
      }
    }
    if (step % 1000 == 999) {
      map.clear();
      kept = nullptr;
    }
    ASSERT_LE(map.size(), 2 * kPerGeneration);
    if (kept && map.generation() > kept_generation + 1) kept = nullptr;
    if (kept) {
      ASSERT_EQ(**kept, latest.at(kept_key)) << step;
    }
  }
}

// A dropped generation is freed while the next ones fill: what is alive stays within three generations.
TEST(GenerationalMap, FreesDroppedGenerationsAsItGoes) {
  struct Counted {
    explicit Counted(int& live) : live(&live) { ++live; }
    Counted(Counted&& other) noexcept : live(std::exchange(other.live, nullptr)) {}
    Counted& operator=(Counted&&) = delete;
    ~Counted() {
      if (live) --*live;
    }
    int* live;
  };
  constexpr std::size_t kPerGeneration = 100;
  int live = 0;
  {
    GenerationalMap<int, Counted> map(kPerGeneration);
    for (int key = 0; key < 10000; ++key) {
      map.find_or_add(key, [&] { return Counted(live); });
      ASSERT_LE(live, static_cast<int>(3 * kPerGeneration)) << key;
    }
    map.clear();
    for (int key = 0; key < static_cast<int>(kPerGeneration); ++key) map.find_or_add(-1 - key, [&] { return Counted(live); });
    EXPECT_EQ(live, static_cast<int>(kPerGeneration));
  }
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace palvo::common

/*
 * Runs the index through random inserts, truncations and lookups beside a list and a map,
 * comparing them after each step. The index gets a hash and a callback that tells whether the text
 * at a place is the wanted one, so the texts themselves live in the list. The map says which place
 * each text should be found at.
 */
#include "engine/common/place_index.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palvo::common {
namespace {

// A list of texts indexed by place, checked against a map after every step. Hashes come from a small range, so
// probe runs are long, cross each other and wrap around the table.
TEST(PlaceIndex, FindsWhatWasFiledThroughGrowthCollisionsAndTruncation) {
  std::mt19937 random(7);
  std::vector<std::string> items;
  std::map<std::string, std::uint32_t> reference;
  PlaceIndex index;
  // The 40 possible texts share at most 13 hashes, so the callback is needed to tell texts with
  // equal hashes apart.
  const auto hash_of = [](const std::string& text) { return std::uint64_t{std::hash<std::string>{}(text) % 13}; };
  const auto check = [&] {
    ASSERT_EQ(index.size(), items.size());
    for (int probe = 0; probe < 40; ++probe) {
      const std::string text = std::to_string(probe);
      const auto found = index.find(hash_of(text), [&](std::uint32_t place) { return items[place] == text; });
      const auto expected = reference.find(text);
      if (expected == reference.end()) {
        EXPECT_FALSE(found) << text;
      } else {
        ASSERT_TRUE(found) << text;
        EXPECT_EQ(*found, expected->second) << text;
      }
    }
  };
  for (int step = 0; step < 3000; ++step) {
    if (random() % 8 == 0) {
      // Ranges from 0 to the full size, so emptying the index and removing nothing can both come
      // up.
      const std::size_t n = items.empty() ? 0 : random() % (items.size() + 1);
      index.truncate(n);
      // The cut texts serve as map keys here, so the map is trimmed before the list.
      for (std::size_t i = n; i < items.size(); ++i) reference.erase(items[i]);
      items.resize(n);
    } else {
      const std::string text = std::to_string(random() % 40);
      const bool filed = index.insert(hash_of(text), [&](std::uint32_t place) { return items[place] == text; });
      EXPECT_EQ(filed, !reference.contains(text)) << text;
      // A new text's place is the list's size before the append. A duplicate is refused and must
      // leave the size alone.
      if (filed) {
        reference.emplace(text, static_cast<std::uint32_t>(items.size()));
        items.push_back(text);
      }
    }
    check();
  }
}

TEST(PlaceIndex, AnEmptyIndexFindsNothing) {
  PlaceIndex index;
  // The callback accepts any place, so a miss shows that none was offered to it.
  EXPECT_FALSE(index.find(0, [](std::uint32_t) { return true; }));
  index.reserve(100);
  EXPECT_FALSE(index.find(5, [](std::uint32_t) { return true; }));
  index.truncate(0);
  EXPECT_EQ(index.size(), 0u);
}

}  // namespace
}  // namespace palvo::common

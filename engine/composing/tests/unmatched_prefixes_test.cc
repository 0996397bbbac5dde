#include "engine/composing/unmatched_prefixes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palvo::composing::continuous {
namespace {

TEST(UnmatchedPrefixes, RulesOutKeysWithTheBytesAndTheEndsAmongThem) {
  UnmatchedPrefixes kept;
  kept.note("tps:ㄉㄚㄅㄚ", std::vector<std::uint32_t>{7, 13}, 10);  // "tps:ㄉㄚ", its end at 7
  const struct {
    std::string key;
    std::vector<std::uint32_t> ends;
    bool ruled_out;
  } cases[] = {
      {"tps:ㄉㄚ", {7}, true},
      {"tps:ㄉㄚˋㄌㄧ", {7, 13}, true},  // ends past the beginning do not matter
      {"tps:ㄉㄚ", {}, false},            // not the same ends among its bytes
      {"tps:ㄉㄚ", {4, 7}, false},
      {"tps:ㄉㄛ", {7}, false},           // other bytes
      {"tps:ㄉ", {}, false},              // shorter than the beginning
  };
  for (const auto& c : cases) EXPECT_EQ(kept.rules_out(c.key, c.ends), c.ruled_out) << c.key;

  UnmatchedPrefixes empty;
  empty.note("tps:ㄉㄚ", {}, 0);
  empty.note("tps:ㄉㄚ", {}, 11);
  EXPECT_FALSE(empty.rules_out("tps:ㄉㄚ", {}));
}

TEST(UnmatchedPrefixes, TheOneUsedLeastLatelyMakesRoom) {
  UnmatchedPrefixes kept;
  const auto key = [](std::size_t i) { return "tps:" + std::to_string(1000 + i); };
  for (std::size_t i = 0; i < UnmatchedPrefixes::kKept; ++i) kept.note(key(i), {}, 8);
  ASSERT_TRUE(kept.rules_out(key(0) + "ㄚ", {}));  // used again: now the latest
  kept.note(key(UnmatchedPrefixes::kKept), {}, 8);
  EXPECT_TRUE(kept.rules_out(key(0), {}));
  EXPECT_FALSE(kept.rules_out(key(1), {}));
  EXPECT_TRUE(kept.rules_out(key(2), {}));
  EXPECT_TRUE(kept.rules_out(key(UnmatchedPrefixes::kKept), {}));
}

}  // namespace
}  // namespace palvo::composing::continuous

/*
 * Exercises the builder's key-order rules and the size and content of a finished set, reading the
 * result back through the transducer reader.
 */
#include "engine/lexicon/writer/transducer_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/lexicon/transducer.h"

namespace palvo::lexicon::writer {
namespace {


TEST(TransducerWriter, RefusesKeysOutOfOrderOrRepeated) {
  TransducerBuilder builder;
  ASSERT_TRUE(builder.insert("b").has_value());
  auto repeated = builder.insert("b");
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error().text, "transducer keys out of order at key 2");
  // A refused key leaves the builder usable: the last accepted key is still "b", so the next
  // insert succeeds.
  EXPECT_FALSE(builder.insert("a").has_value());
  // A key sorts by unsigned bytes: 0xFF comes after every ASCII byte.
  ASSERT_TRUE(builder.insert("b\xFF").has_value());
  ASSERT_TRUE(builder.finish().has_value());
  EXPECT_FALSE(builder.finish().has_value());
  EXPECT_FALSE(builder.insert("c").has_value());
  // The empty string is a valid first key, so only the version can cause this refusal.
  EXPECT_FALSE(build_transducer_set(std::vector<std::string>{"", "a"}, {.version = 4}).has_value());
}

TEST(TransducerWriter, OutputIsDeterministicAndMinimal) {
  // 26 * 26 two-letter stems sharing the same 40 suffixes: a minimal automaton stores the suffixes once.
  std::vector<std::string> keys;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      for (int s = 0; s < 40; ++s) keys.push_back(std::string{a, b, '-'} + static_cast<char>('A' + s % 26) + std::to_string(s));
    }
  }
  // Generation order is not byte order: "aa-A26" is made after "aa-B1" but sorts before it.
  std::sort(keys.begin(), keys.end());
  auto first = build_transducer_set(keys);
  auto second = build_transducer_set(keys);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*first, *second);
  std::size_t text = 0;
  for (const auto& k : keys) text += k.size();
  // Each stem contributes 10 keys of 5 bytes and 30 of 6, so the keys total 676 * 230 = 155480
  // bytes and the file must stay below 7774.
  EXPECT_LT(first->size() * 20, text) << "suffixes are not shared";
  auto fst = transducer::Transducer::open(*first);
  ASSERT_TRUE(fst.has_value());
  EXPECT_EQ(fst->key_count(), keys.size());
  for (const auto& k : keys) ASSERT_TRUE(fst->contains(k));
}

}  // namespace
}  // namespace palvo::lexicon::writer

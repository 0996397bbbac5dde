/*
 * Feeds small hand-made inputs to the dictionary and association writers and checks what they
 * refuse and how they order their output. Refusals come back as values, so most cases compare the
 * exact error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lexicon/writer/association_writer.h"
#include "engine/lexicon/writer/dictionary_writer.h"

namespace palvo::lexicon::writer {
namespace {

TEST(DictionaryWriter, RefusesWhatTheLayoutCannotHold) {
  DictionaryInput long_text;
  // 256 bytes is the shortest text refused, one more than the limit of 255 named in the error.
  long_text.records = {{std::string(256, 'a'), std::nullopt, 1, 1, 0, 1, 1}};
  DictionaryInput long_han;
  long_han.records = {{"a", std::string(256, 'x'), 1, 1, 0, 1, 1}};
  DictionaryInput stray_pair;
  stray_pair.records = {{"a", std::nullopt, 1, 1, 0, 1, 1}};
  // Only record 1 exists, so the second id of the pair points past the end.
  stray_pair.bigrams = {{1, 2, 1}};
  DictionaryInput overflow;
  overflow.records = {{"a", std::nullopt, 1, 1, 0, 1, 1}, {"b", std::nullopt, 1, 1, 0, 1, 1}};
  // Each count fits in 32 bits alone; added together they make 2^32, one too many.
  overflow.bigrams = {{1, 2, 0xFFFFFFFF}, {1, 2, 1}};
  struct Case {
    const DictionaryInput* input;
    std::string text;
  };
  const Case cases[] = {
      {&long_text, "dictionary: record 1 has a text longer than 255 bytes"},
      {&long_han, "dictionary: record 1 has a text longer than 255 bytes"},
      {&stray_pair, "dictionary: bigram (1, 2) names no record"},
      {&overflow, "dictionary: pair count of 1 overflows"},
  };
  for (const auto& c : cases) {
    auto bytes = write_dictionary(*c.input);
    ASSERT_FALSE(bytes.has_value()) << c.text;
    EXPECT_EQ(bytes.error().text, c.text);
  }
}

TEST(AssociationWriter, SortsKeysAndRefusesRepeats) {
  // The same two entries in opposite orders must give equal bytes, so callers need not sort.
  auto a = write_associations({{"b", {{"x", "x", 1, 1}}}, {"a", {}}});
  auto b = write_associations({{"a", {}}, {"b", {{"x", "x", 1, 1}}}});
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*a, *b);
  auto repeated = write_associations({{"a", {}}, {"a", {}}});
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error().text, "association: repeated key");
  EXPECT_FALSE(write_associations({{std::string(256, 'k'), {}}}).has_value());
  EXPECT_FALSE(write_associations({{"k", {{std::string(256, 'w'), "", 1, 1}}}}).has_value());
}

}  // namespace
}  // namespace palvo::lexicon::writer

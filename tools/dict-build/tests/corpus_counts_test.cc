/*
 * Checks how two parallel texts, one Han and one TL, become word counts, counts of neighbouring
 * pairs and a held-out set. count_corpus takes a function that turns each Han and TL word into a
 * WordKey, and the tests pass simple ones so that the counting is tested apart from the spelling
 * rules. Pairs refer to words by their position in the words list, which the look-up helpers here
 * resolve.
 */
#include "tools/dict-build/corpus_counts.h"

#include <gtest/gtest.h>

namespace palvo::dict_build {
namespace {

// Takes words as they stand; a TL word with "?" in it counts as unreadable.
std::optional<WordKey> plain(std::string_view han, std::string_view tl) {
  if (tl.find('?') != std::string_view::npos) return std::nullopt;
  return WordKey{std::string(tl), std::string(han)};
}

// Matches on the TL alone and stops at the first hit, so test words need distinct TL. A word that
// was never counted reads as 0.
std::uint64_t count_of(const CorpusCounts& c, std::string_view tl) {
  for (std::size_t i = 0; i < c.words.size(); ++i) {
    if (c.words[i].roman == tl) return c.counts[i];
  }
  return 0;
}

std::uint32_t pair_count(const CorpusCounts& c, std::string_view left, std::string_view right) {
  for (const auto& p : c.pairs) {
    if (c.words[p.left].roman == left && c.words[p.right].roman == right) return p.count;
  }
  return 0;
}

TEST(CorpusCounts, WordsPairsAndBreaks) {
  const std::string han = "甲 乙 ， 乙 丙\n甲 乙 丙\n甲 乙\n丁 戊 己\n";
  const std::string tl = "kah it ， it piann\nkah it piann\nkah it zz\nting bu? ki\n";
  const auto c = count_corpus(han, tl, plain);
  EXPECT_EQ(c.lines, 4u);
  EXPECT_EQ(c.training_lines, 3u);
  EXPECT_EQ(c.skipped[SkipCause::corpus_line_misaligned], 1u);  // line 3: two Han words, three TL words
  EXPECT_EQ(c.skipped[SkipCause::corpus_word_unreadable], 1u);
  EXPECT_EQ(count_of(c, "kah"), 2u);
  EXPECT_EQ(count_of(c, "it"), 3u);
  EXPECT_EQ(count_of(c, "ting"), 1u);
  EXPECT_EQ(c.tokens, 9u);
  EXPECT_EQ(pair_count(c, "kah", "it"), 2u);
  EXPECT_EQ(pair_count(c, "it", "piann"), 2u);
  EXPECT_EQ(pair_count(c, "it", "it"), 0u);     // the comma breaks the chain
  EXPECT_EQ(pair_count(c, "ting", "ki"), 0u);   // so does an unreadable word
  for (std::size_t i = 1; i < c.pairs.size(); ++i) {
    // Strictly ascending order also proves that no pair is listed twice.
    EXPECT_TRUE(std::pair(c.pairs[i - 1].left, c.pairs[i - 1].right) < std::pair(c.pairs[i].left, c.pairs[i].right));
  }
}

TEST(CorpusCounts, EveryFiftiethLineIsHeldOut) {
  std::string han, tl;
  for (int i = 1; i <= 120; ++i) {
    han += "詞" + std::to_string(i) + "\n";
    tl += "su" + std::to_string(i) + "\n";
  }
  const auto c = count_corpus(han, tl, plain);
  ASSERT_EQ(c.held_out.size(), 2u);
  // Lines count from 1, so of 120 lines the 50th and 100th are held out and 118 remain. Their
  // words must add nothing to the counts, or the evaluation would run on text the build has
  // already seen.
  EXPECT_EQ(c.held_out[0], "詞50\tsu50");
  EXPECT_EQ(c.held_out[1], "詞100\tsu100");
  EXPECT_EQ(c.training_lines, 118u);
  EXPECT_EQ(count_of(c, "su50"), 0u);
  EXPECT_EQ(count_of(c, "su100"), 0u);
  EXPECT_EQ(count_of(c, "su51"), 1u);
}

TEST(CorpusCounts, CanonicalFormsPoolTheirCounts) {
  // Two spellings of one word count as one once canonicalised.
  auto lower = [](std::string_view han, std::string_view tl) -> std::optional<WordKey> {
    std::string r(tl);
    // tolower is undefined for negative values other than EOF, and the bytes of non-ASCII text can
    // be negative as plain char, hence the cast.
    for (auto& ch : r) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return WordKey{r, std::string(han)};
  };
  const auto c = count_corpus("甲 甲\n", "Kah kah\n", lower);
  ASSERT_EQ(c.words.size(), 1u);
  EXPECT_EQ(c.counts[0], 2u);
  ASSERT_EQ(c.pairs.size(), 1u);
  // Both spellings share one entry, so the pair joins that word to itself.
  EXPECT_EQ(c.pairs[0].count, 1u);
}

}  // namespace
}  // namespace palvo::dict_build

// Joining nailed words: spaces between romanised words, compounds found in the dictionary, typed hyphen runs
// under the separator setting, and the neutral-tone joiner in Han text.
#include "engine/composing/nailed.h"

#include <gtest/gtest.h>

#include "engine/composing/tests/lexicon_fixture.h"

namespace palvo::composing::nailed {
namespace {

// Builds a picked segment whose shown and picked texts are the same. The typed text is passed
// separately because it can carry hyphens that the shown text lacks.
NailedSegment seg(std::string shown, std::string typed, std::string reading, std::uint8_t syllables = 1,
                  std::optional<std::string> hanji = std::nullopt) {
  NailedSegment s;
  // This must stay a copy made before the move on the next line; in the other order shown_text
  // would be read from a moved-from string.
  s.shown_text = shown;
  s.picked_text = std::move(shown);
  s.typed_text = std::move(typed);
  s.reading = std::move(reading);
  s.hanji = std::move(hanji);
  s.picked = true;
  s.syllable_count = syllables;
  return s;
}

engine::AppConfig with_separator(engine::SyllableSeparator separator) {
  engine::AppConfig config;
  config.set_syllable_separator(separator);
  return config;
}

TEST(NailedJoin, SingleSyllablesThatFormADictionaryWord) {
  // A dictionary word whose written form is the two picked spellings together, filed under "hanzi:".
  testing::Word word("tsa1-bo2", "tsabó");
  // Setting a key here keeps the fixture from filing the romanised ones, so the index holds the
  // pair only under its joined spelling, "tsa" + "bó".
  word.keys = {"hanzi:tsabó"};
  const testing::FixtureLexicon lexicon({word}, {});
  const std::vector<NailedSegment> nailed = {seg("tsa", "tsa", "tsa1"), seg("bó", "bo2", "bo2")};
  EXPECT_EQ(nailed_join(nailed, JoinMode::Shown, {}, &lexicon), "tsa-bó");
  EXPECT_EQ(nailed_join(nailed, JoinMode::Shown, with_separator(engine::SYLLABLE_SEPARATOR_SPACE), &lexicon),
            "tsa bó");
  EXPECT_EQ(nailed_join(nailed, JoinMode::Shown, with_separator(engine::SYLLABLE_SEPARATOR_NONE), &lexicon), "tsabó");
  // Reading mode joins the reading fields, so the tone digits appear instead of the marked
  // spelling.
  EXPECT_EQ(nailed_join(nailed, JoinMode::Reading, {}, &lexicon), "tsa1-bo2");
  EXPECT_EQ(nailed_join(nailed, JoinMode::Shown, {}, nullptr), "tsa bó") << "no lexicon: two words";
  // These two form no word in the lexicon, so the space stays even under the setting that ran
  // "tsa" and "bó" together.
  const std::vector<NailedSegment> other = {seg("tsa", "tsa", "tsa1"), seg("lâng", "lang5", "lang5")};
  EXPECT_EQ(nailed_join(other, JoinMode::Shown, with_separator(engine::SYLLABLE_SEPARATOR_NONE), &lexicon),
            "tsa lâng")
      << "the separator never changes the space between words";
}

TEST(NailedJoin, ScriptsHyphenRunsAndTheNeutralToneJoiner) {
  engine::AppConfig khinsiann;
  khinsiann.set_khinsiann_in_hanji(true);
  const auto han_a = seg("我", "gua2", "guá", 1, "我");
  // The double hyphen is in the typed text and the reading but not in the shown "的", so the join
  // has to add it when the setting asks for it.
  const auto han_b = seg("的", "--e5", "--ê", 1, "的");
  const auto roman = seg("lâng", "lang5", "lâng");
  EXPECT_EQ(nailed_join({han_a, roman}, JoinMode::Shown, {}, nullptr), "我lâng");
  EXPECT_EQ(nailed_join({roman, han_a}, JoinMode::Shown, {}, nullptr), "lâng我");
  EXPECT_EQ(nailed_join({han_a, han_b}, JoinMode::Shown, khinsiann, nullptr), "我--的");
  EXPECT_EQ(nailed_join({han_a, han_b}, JoinMode::Shown, {}, nullptr), "我的");
  // This reading has no hyphens, so the "--" expected in Reading mode below has to come from the
  // typed text.
  const auto neutral = seg("ê", "--e5", "ê");
  EXPECT_EQ(nailed_join({roman, neutral}, JoinMode::Shown, {}, nullptr), "lâng--ê");
  // Under the space separator the typed double hyphen is shown as a space and a raised dot.
  EXPECT_EQ(nailed_join({roman, neutral}, JoinMode::Shown, with_separator(engine::SYLLABLE_SEPARATOR_SPACE), nullptr),
            "lâng ·ê");
  EXPECT_EQ(nailed_join({roman, neutral}, JoinMode::Reading, {}, nullptr), "lâng--ê");
  engine::AppConfig both;
  both.set_output_both_scripts(true);
  // With both scripts output, a space also parts a Han word from a romanised one; the same pair
  // joined without it in the first check.
  EXPECT_EQ(nailed_join({han_a, roman}, JoinMode::Shown, both, nullptr), "我 lâng");
}

TEST(JoinPrefixAndTail, SpaceOnlyBetweenRomanisedEdges) {
  const auto roman = seg("lâng", "lang5", "lâng");
  const auto han = seg("我", "gua2", "guá", 1, "我");
  auto joined = join_nailed_prefix_and_tail({}, "tâi", {}, nullptr);
  EXPECT_EQ(joined.text, "tâi");
  EXPECT_EQ(joined.tail_offset, 0u);
  joined = join_nailed_prefix_and_tail({roman}, "tâi", {}, nullptr);
  EXPECT_EQ(joined.text, "lâng tâi");
  // The offset counts bytes: "lâng" takes 5, since "â" is two bytes in UTF-8, and the added space
  // makes 6, where the tail begins.
  EXPECT_EQ(joined.tail_offset, 6u);
  EXPECT_EQ(join_nailed_prefix_and_tail({han}, "tâi", {}, nullptr).text, "我tâi");
  // The tail's own leading hyphen already joins it to the word, so no space is added.
  EXPECT_EQ(join_nailed_prefix_and_tail({roman}, "-tâi", {}, nullptr).text, "lâng-tâi");
  // An empty tail brings no trailing space, and its offset is the end of the text, 5.
  joined = join_nailed_prefix_and_tail({roman}, "", {}, nullptr);
  EXPECT_EQ(joined.text, "lâng");
  EXPECT_EQ(joined.tail_offset, 5u);
}

}  // namespace
}  // namespace palvo::composing::nailed

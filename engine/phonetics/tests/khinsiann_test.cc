/*
 * Checks how the neutral-tone join "--" is taken out of hanji text and put back. The learning key
 * drops the join, rendering copies it from a reading onto plain hanji, and the interword helper
 * adds it between two words as text is built up. The first two return a HanjiText that tells
 * whether anything changed.
 */
#include "engine/phonetics/khinsiann.h"

#include <gtest/gtest.h>

namespace palvo::phonetics::khinsiann {
namespace {

TEST(Khinsiann, LearningKeyDropsJoins) {
  // From "--" on, the single hyphens of the same word go too, up to the next space: the first row
  // loses both joins, while the third keeps the hyphen after its space. A hyphen before the "--"
  // stays, as in the second row.
  const std::pair<std::string_view, std::string_view> changed[] = {
      {"\u8D70--\u51FA-\u53BB", "\u8D70\u51FA\u53BB"},
      {"\u98DF-\u98FD--\u672A", "\u98DF-\u98FD\u672A"},
      {"\u8D70--\u51FA \u53BB-\u4E86", "\u8D70\u51FA \u53BB-\u4E86"},
      {"\u597D--", "\u597D"},
      {"\u304B\u306A--\u3067\u3059", "\u304B\u306A\u3067\u3059"},
      {"\u8D70--\u51FA\u3000\u53BB-", "\u8D70\u51FA\u3000\u53BB-"},
  };
  for (const auto& [in, want] : changed) {
    const HanjiText key = learning_hanji_key(in);
    EXPECT_TRUE(key.is_changed()) << in;
    EXPECT_EQ(key.view(), want) << in;
    EXPECT_EQ(strip_khinsiann_hanji(in), want) << in;
  }
  // A bare "--" and texts with a Latin letter or a digit come back as they are. Comparing data
  // pointers shows that the view still points into the caller's text, so the caller must keep that
  // text alive.
  for (std::string_view same : {"\u8D70\u51FA\u53BB", "--", "A\u5496--\u5566", "3--\u500B", ""}) {
    const HanjiText key = learning_hanji_key(same);
    EXPECT_FALSE(key.is_changed()) << same;
    EXPECT_EQ(key.view().data(), same.data()) << same;  // handed back, not copied
  }
}

TEST(Khinsiann, RenderCarriesTheReadingsJoins) {
  struct Case {
    std::string_view hanji, reading;
    bool on;
    std::string_view want;
  };
  // Characters pair with syllables one to one, so two characters against three syllables change
  // nothing. Hanji that already holds a "--" is also left alone, and so is a reading with single
  // hyphens only. A space where the join belongs is replaced by it, but a trailing space stays.
  const Case cases[] = {
      {"\u8D70\u51FA\u53BB", "ts\u00E1u--tshut-kh\u00EC", true, "\u8D70--\u51FA-\u53BB"},
      {"\u8D70 \u51FA\u53BB", "ts\u00E1u --tshut-kh\u00EC", true, "\u8D70--\u51FA-\u53BB"},
      {"A\u5496", "A--kha", true, "A--\u5496"},
      {"\u8D70\u51FA\u53BB ", "ts\u00E1u--tshut-kh\u00EC", true, "\u8D70--\u51FA-\u53BB "},
      {"\u8D70\u51FA", "ts\u00E1u--tshut-kh\u00EC", true, "\u8D70\u51FA"},
      {"\u8D70--\u51FA\u53BB", "ts\u00E1u--tshut-kh\u00EC", true, "\u8D70--\u51FA\u53BB"},
      {"\u8D70\u51FA\u53BB", "ts\u00E1u--tshut-kh\u00EC", false, "\u8D70\u51FA\u53BB"},
      {"\u8D70!", "ts\u00E1u--a", true, "\u8D70!"},
      {"\u8D70\u51FA\u53BB", "ts\u00E1u-tshut-kh\u00EC", true, "\u8D70\u51FA\u53BB"},
      {"", "a--b", true, ""},
      {"\u98DF\u98FD\u672A", "tsi\u030Dh-p\u00E1--b\u014De", true, "\u98DF\u98FD--\u672A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_hanji_khinsiann(c.hanji, c.reading, c.on).view(), c.want) << c.hanji << " / " << c.reading;
  }
  EXPECT_FALSE(render_hanji_khinsiann("\u8D70\u51FA", "ts\u00E1u--tshut-kh\u00EC", true).is_changed());
}

TEST(Khinsiann, InterwordJoin) {
  // The join goes in only when the text so far is not empty and neither side has a hyphen at the
  // seam. An empty word does not stop it: the fifth row ends in "--".
  const std::tuple<std::string_view, std::string_view, bool, std::string_view> cases[] = {
      {"\u8D70", "\u51FA\u53BB", true, "\u8D70--\u51FA\u53BB"},
      {"", "\u51FA\u53BB", true, "\u51FA\u53BB"},
      {"\u8D70-", "\u51FA", true, "\u8D70-\u51FA"},
      {"\u8D70", "-\u51FA", true, "\u8D70-\u51FA"},
      {"\u8D70", "", true, "\u8D70--"},
      {"\u8D70", "\u51FA", false, "\u8D70\u51FA"},
  };
  for (const auto& [out, word, join, want] : cases) {
    std::string text(out);
    push_hanji_with_interword_khinsiann(text, word, join);
    EXPECT_EQ(text, want);
  }
}

}  // namespace
}  // namespace palvo::phonetics::khinsiann

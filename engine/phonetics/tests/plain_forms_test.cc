// The short roads for text that is ASCII but for tone marks answer what the Unicode round trip answers.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/common/unicode.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/normalize.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"

namespace palvo::phonetics {
namespace {

// strip_tone_mark by decomposition, removal of the first tone mark and recomposition.
syllable::BaseTone strip_by_round_trip(std::string_view s) {
  if (unicode::is_ascii(s)) return syllable::strip_tone_mark(s);
  return syllable::internal::strip_tone_mark_by_round_trip(s);
}

std::string toneless_by_normalisation(std::string_view text) {
  std::string out;
  for (const char c : normalization::normalize_input(text)) {
    if (c < '0' || c > '9') out.push_back(c);
  }
  return out;
}

// Latin letters with and without marks, and the combining marks themselves, in the places a syllable has them.
TEST(PlainForms, EveryLatinLetterAndMarkInContext) {
  std::size_t listed = 0;
  std::size_t plain = 0;
  std::vector<std::pair<char32_t, char32_t>> ranges = {{0x00C0, 0x024F}, {0x0300, 0x036F}, {0x1E00, 0x1EFF}};
  for (const auto& [from, to] : ranges) {
    for (char32_t c = from; c <= to; ++c) {
      const std::string letter = unicode::encode(c);
      if (const auto marked = syllable::marked_ascii_letter(c)) {
        ++listed;
        EXPECT_EQ(unicode::nfd(letter), std::string(1, marked->base) + unicode::encode(marked->mark)) << letter;
        EXPECT_FALSE(tables::tone_of_combining(marked->mark).empty()) << letter;
      }
      for (const std::string& text : {letter, "t" + letter + "ng5", "TSH" + letter + "I", "k" + letter + "-" + letter,
                                      "a" + letter + "h8", letter + "\t" + letter, "tâi-" + letter + "n"}) {
        EXPECT_EQ(syllable::strip_tone_mark(text), strip_by_round_trip(text)) << text;
        const std::string face = key_family::KeyFamily(key_family::KeyFamily::kTl).toneless_face(text);
        EXPECT_EQ(face, toneless_by_normalisation(text)) << text;
        if (key_family::plain_tl_toneless_face(text)) ++plain;
      }
    }
  }
  EXPECT_GT(listed, 60u);
  EXPECT_GT(plain, 400u);  // the short road was taken, not only the long one
}

TEST(PlainForms, WholeReadings) {
  for (const std::string_view text :
       {"Tâi-uân", "TÂI-UÂN-LÂNG", "tâi-pak tshia-thâu", "Ta̍k-ke", "a\u0301\u0300", "ḿ", "ǹg-á", "tai5-uan5",
        "tsiⁿ", "o͘", "tâi\t5uân", "ŋ̄", "--ê", "Tsa̍p-jī", "\xC3-tâi", "ΣΑΣ-tâi", "", "-"}) {
    EXPECT_EQ(key_family::KeyFamily(key_family::KeyFamily::kTl).toneless_face(text), toneless_by_normalisation(text))
        << text;
    EXPECT_EQ(syllable::strip_tone_mark(text), strip_by_round_trip(text)) << text;
  }
  EXPECT_EQ(key_family::plain_tl_toneless_face("TÂI-uân5"), "taiuan");
  EXPECT_EQ(key_family::plain_tl_toneless_face("tsiⁿ"), std::nullopt);  // the nasal sign takes the long road
  for (const std::string_view ascii : {"tai5", "TSHIANN", "a-b c\td"}) {
    EXPECT_EQ(normalization::palvo_unicode_base_form(ascii), ascii);
  }
}

}  // namespace
}  // namespace palvo::phonetics

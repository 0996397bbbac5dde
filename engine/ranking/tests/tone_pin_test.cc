/*
 * Checks which dictionary readings a tone pin lets through. A pin is either off, or holds what was
 * typed as roman letters or as phonetic symbols, and the helpers below build the two typed forms.
 * The first table calls admits with a reading that is already in numeric form; the second calls
 * admits_custom, which must first convert an entry as the user stored it. Rows are independent
 * apart from one conversion store shared in the second test, which must not change an answer.
 */
#include "engine/ranking/tone_pin.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ranking/reading_forms.h"

namespace palvo::lexicon::continuous::tone_pin {
namespace {

// Marks are pairs of a byte offset into the typed text and a flag that is true for "--" and false
// for a single hyphen. Unbroken holds pairs of offsets between which no syllable may end.
TonePin roman(std::string typed, std::vector<std::pair<std::uint32_t, bool>> marks = {},
              std::vector<std::pair<std::uint32_t, std::uint32_t>> unbroken = {}, std::uint8_t mode = 0) {
  return TonePin{TonePin::Roman{std::move(typed), std::move(marks), std::move(unbroken), mode}};
}

// A close gives the byte offset at which a syllable ends, counted in the symbols after "tps:" with
// tone marks left out, together with what is known of its tone.
TonePin tps(std::string key, std::vector<TpsClose> closes) {
  return TonePin{TonePin::Tps{std::move(key), std::move(closes)}};
}

struct Case {
  const char* what;
  TonePin pin;
  // Without a key, a symbol pin judges the reading against the key it holds itself; a key given
  // here replaces that one.
  std::optional<std::string> key;
  std::string reading;
  bool admitted;
};

TEST(TonePin, Admits) {
  const std::string tsa = "ㄗㄚ";  // 6 bytes
  // For typed "tsabo" against "tsa1 bo5" the syllables end at 3 and 5. A mark at 3 therefore holds
  // and a mark at 2 falls inside "tsa" and refuses. The range 1 to 4 has the end 3 strictly inside
  // it and refuses, while 3 to 5 has ends only on its edges and passes. In the symbol rows each
  // symbol takes 3 bytes, so ㄗㄚ closes at 6 and ㄗㄚㆷ at 9. For "a1-a5" a close at 6 covers both
  // syllables, and the tone compared is that of the last, 5.
  const Case cases[] = {
      {"off admits anything", TonePin{}, std::nullopt, "tsa1 bo5", true},
      {"off admits the empty reading", TonePin{}, std::nullopt, "", true},
      {"typed tone digit must agree", roman("tsa2bo"), std::nullopt, "tsa1 bo5", false},
      {"typed tone digit agrees", roman("tsa2bo"), std::nullopt, "tsa2 bo5", true},
      {"toneless typing admits any tone", roman("tsabo"), std::nullopt, "tsa1 bo5", true},
      {"toneless typing admits any tone (2)", roman("tsabo"), std::nullopt, "tsa2 bo5", true},
      {"typing beyond the reading refuses", roman("tsabok"), std::nullopt, "tsa1 bo5", false},
      {"neutral mark met by a neutral syllable", roman("tsabo", {{3, true}}), std::nullopt, "tsa1 --bo5", true},
      // The dictionaries mark the neutral tone unevenly: a typed one does not refuse a reading without it.
      {"neutral mark admits a plain syllable", roman("tsabo", {{3, true}}), std::nullopt, "tsa1 bo5", true},
      {"neutral mark still wants a boundary there", roman("tsabo", {{2, true}}), std::nullopt, "tsa1 --bo5", false},
      {"single hyphen admits a neutral syllable", roman("tsabo", {{3, false}}), std::nullopt, "tsa1 --bo5", true},
      {"plain barrier met", roman("tsabo", {{3, false}}), std::nullopt, "tsa1 bo5", true},
      {"barrier inside a syllable refuses", roman("tsabo", {{2, false}}), std::nullopt, "tsa1 bo5", false},
      {"barrier at the last end only needs the offset", roman("tsabo", {{5, true}}), std::nullopt, "tsa1 bo5", true},
      {"leading single hyphen admits a neutral start", roman("bo", {{0, false}}), std::nullopt, "--bo5", true},
      {"leading neutral mark with a neutral start", roman("bo", {{0, true}}), std::nullopt, "--bo5", true},
      {"leading mark ignored without a neutral start", roman("bo", {{0, true}}), std::nullopt, "bo5", true},
      {"empty typing, neutral start, neutral mark", roman("", {{0, true}}), std::nullopt, "--bo5", true},
      {"empty typing, neutral start, plain mark", roman("", {{0, false}}), std::nullopt, "--bo5", true},
      {"single hyphen between syllables needs the end there", roman("tsabo", {{2, false}}), std::nullopt,
       "tsa1 --bo5", false},
      {"empty typing, mark past the start", roman("", {{2, false}}), std::nullopt, "bo5", false},
      {"no syllable may end inside an unbroken range", roman("tsabo", {}, {{1, 4}}), std::nullopt, "tsa1 bo5", false},
      {"ends on the range's edges are fine", roman("tsabo", {}, {{3, 5}}), std::nullopt, "tsa1 bo5", true},
      {"roman pin in symbol mode refuses", roman("tsabo", {}, {}, 2), std::nullopt, "tsa1 bo5", false},
      {"tps pin leaves other namespaces alone", tps("tps:" + tsa, {TpsClose::marked(6, '2')}), "tl:tsa", "tsa5", true},
      {"tps key too short to judge", tps("tps:" + tsa, {TpsClose::marked(6, '2')}), "t:", "tsa5", true},
      {"tps digit agrees", tps("tps:" + tsa, {TpsClose::marked(6, '2')}), std::nullopt, "tsa2", true},
      {"tps digit disagrees", tps("tps:" + tsa, {TpsClose::marked(6, '2')}), std::nullopt, "tsa3", false},
      {"tps key with its tone mark", tps("tps:" + tsa + "ˋ", {TpsClose::marked(6, '2')}), std::nullopt, "tsa2", true},
      {"unmarked close admits tone 1", tps(tsa, {TpsClose::unmarked(6)}), std::nullopt, "tsa1", true},
      {"unmarked close admits tone 4", tps("tps:ㄗㄚㆷ", {TpsClose::unmarked(9)}), std::nullopt, "tsah4", true},
      {"unmarked close refuses tone 5", tps(tsa, {TpsClose::unmarked(6)}), std::nullopt, "tsa5", false},
      {"any close admits every tone", tps(tsa, {TpsClose::any(6)}), std::nullopt, "tsa5", true},
      {"close beyond the reading refuses", tps(tsa + tsa, {TpsClose::any(12)}), std::nullopt, "tsa1", false},
      {"close at zero refuses", tps(tsa, {TpsClose::any(0)}), std::nullopt, "tsa1", false},
      {"close must match the typed symbols", tps("ㄅㄚ", {TpsClose::any(6)}), std::nullopt, "tsa1", false},
      {"close spanning two syllables", tps("ㄚㄚ", {TpsClose::marked(6, '5')}), std::nullopt, "a1-a5", true},
      {"syllables after the last close are not examined", tps(tsa + "ㄅ", {TpsClose::any(6)}), std::nullopt,
       "tsa5 xyz", true},
      {"no closes admits", tps(tsa, {}), std::nullopt, "", true},
  };
  for (const auto& c : cases) {
    // The view points into the string held by the case, which outlives the call.
    EXPECT_EQ(c.pin.admits(c.key ? std::optional<std::string_view>(*c.key) : std::nullopt, c.reading), c.admitted)
        << c.what;
  }
}

TEST(TonePin, AdmitsCustomReadsTheStoredForm) {
  struct Case {
    TonePin pin;
    std::string roman;
    std::uint8_t mode;
    bool admitted;
  };
  // The same pin meets entries stored as symbols, as letters with a digit and as letters with an
  // accent; in mode 2 all of them have to end up as one numeric reading, so ㄗㄚˋ, tsa2 and tsá pass
  // and tone 3 or 5 fails.
  const TonePin symbols = tps("tps:ㄗㄚ", {TpsClose::marked(6, '2')});
  const TonePin typed = roman("tsa2bo");
  const Case cases[] = {
      {symbols, "ㄗㄚˋ", 2, true},  // read through the symbol reading, tsa2
      {symbols, "ㄗㄚˊ", 2, false},
      {symbols, "tsa2", 2, true},  // romanised entry in symbol mode
      {symbols, "tsá", 2, true},
      {symbols, "tsa3", 2, false},
      {typed, "Tsá-bô", 0, true},
      {typed, "tsā-bô", 0, false},
      {TonePin{}, "anything", 0, true},
  };
  // Kept syllable conversions, shared by every entry as a look-up shares them, give the same answers.
  forms::SyllableForms kept;
  // The overload without a store runs first and gives the reference answer. The second call then
  // meets a store already filled by earlier rows, which would show up a conversion kept under the
  // wrong syllable.
  for (const auto& c : cases) {
    EXPECT_EQ(c.pin.admits_custom(c.roman, c.mode), c.admitted) << c.roman;
    EXPECT_EQ(c.pin.admits_custom(c.roman, c.mode, kept), c.admitted) << c.roman;
  }
}

}  // namespace
}  // namespace palvo::lexicon::continuous::tone_pin

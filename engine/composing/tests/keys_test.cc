#include "engine/composing/keys.h"

#include <optional>
#include <random>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/lattice.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/phonetics/tps.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::composing::shadow::keys {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using lexicon::continuous::TpsClose;
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// The start of the UTF-8 character that holds byte `at`.
std::size_t char_start(const std::string& s, std::size_t at) {
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The text's UTF-8 characters, each as its own string.
std::vector<std::string> chars_of(const std::string& text) {
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    chars.push_back(text.substr(i, n));
    i += n;
  }
  return chars;
}

// Takes out the character that holds byte `at`.
void erase_char_at(std::string& s, std::size_t at) {
  at = char_start(s, at);
  std::size_t end = at + 1;
  while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
  s.erase(at, end - at);
}

const testing::FixtureLexicon& tl_inventory() {
  static const testing::FixtureLexicon lexicon({}, {"tl:ang", "tl:ang5", "tl:ai", "tl:ai5"});
  return lexicon;
}

TEST(SpanKey, RomanKeysAndPins) {
  // ang5-ai5: tonal key, the barrier after "ang5" points at the 5.
  auto key = span_key("ang5ai5", 0, 7, 0, {4}, {{4, 1}}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:ang5ai5");
  EXPECT_THAT(key->key_barriers, ElementsAre(6u));
  const auto* roman = std::get_if<TonePin::Roman>(&key->pin.form);
  ASSERT_TRUE(roman);
  EXPECT_EQ(roman->typed, "ang5ai5");
  EXPECT_EQ(roman->neutral_marks, (std::vector<std::pair<std::uint32_t, bool>>{{4, false}}));

  // ang-ai: toneless, but the typed boundary still pins.
  key = span_key("angai", 0, 5, 0, {3}, {{3, 1}}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:angai");
  EXPECT_THAT(key->key_barriers, ElementsAre(5u));
  EXPECT_TRUE(std::holds_alternative<TonePin::Roman>(key->pin.form));

  // The last syllable without its digit: toneless key, digits kept in the pin.
  key = span_key("ang5ai", 0, 6, 0, {}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:angai");
  EXPECT_THAT(key->key_barriers, IsEmpty());
  ASSERT_TRUE(std::holds_alternative<TonePin::Roman>(key->pin.form));
  EXPECT_EQ(std::get<TonePin::Roman>(key->pin.form).typed, "ang5ai");

  key = span_key("angai", 0, 5, 0, {}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->pin.is_off());

  // A barrier inside a syllable's letters makes the key toneless.
  key = span_key("ai5", 0, 3, 0, {1}, {{1, 1}}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:ai");
  EXPECT_THAT(key->key_barriers, ElementsAre(3u));

  // A double hyphen flags a neutral-tone boundary.
  key = span_key("aai5", 0, 4, 0, {1}, {{1, 2}}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(std::get<TonePin::Roman>(key->pin.form).neutral_marks, (std::vector<std::pair<std::uint32_t, bool>>{{1, true}}));

  EXPECT_FALSE(span_key("55", 0, 2, 0, {}, {}, {}));
  EXPECT_FALSE(span_key("ˋ", 0, 2, 2, {}, {}, {}));
  key = span_key("ang5", 0, 4, 3, {}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:ang");
  EXPECT_TRUE(key->pin.is_off());
}

TEST(SpanKey, TpsClosesFromMarksAndBoundaries) {
  // ㄅㄚˋ ㄅㄚ: the space after the mark adds no close of its own.
  auto key = span_key("ㄅㄚˋㄅㄚ", 0, 14, 2, {8}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tps:ㄅㄚㄅㄚ");
  EXPECT_THAT(key->key_barriers, ElementsAre(7u));
  const auto* tps = std::get_if<TonePin::Tps>(&key->pin.form);
  ASSERT_TRUE(tps);
  EXPECT_EQ(tps->key, "ㄅㄚㄅㄚ");
  EXPECT_THAT(tps->closes, ElementsAre(TpsClose::marked(6, '2')));

  // ㄅㄚ ㄅㄚˋ: tonal key; the inner boundary closes unmarked.
  key = span_key("ㄅㄚㄅㄚˋ", 0, 14, 2, {6}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tps:ㄅㄚㄅㄚˋ");
  EXPECT_THAT(key->key_barriers, ElementsAre(7u));
  EXPECT_THAT(std::get<TonePin::Tps>(key->pin.form).closes, ElementsAre(TpsClose::any(6), TpsClose::marked(12, '2')));
}

// The short-key table's pinned answers were worked out under the pin `of_one_mark_tps_key` gives a key; they
// serve a buffer only when its own pin is that one, so symbols closed by one mark must give it.
TEST(SpanKey, OneMarkBuffersGiveThePinTheirKeyNames) {
  struct Case {
    const char* buffer;
    const char* key;
    bool one_mark;
  };
  const Case cases[] = {
      {"ㄒㄧㄚ˫", "tps:ㄒㄧㄚ˫", true},
      {"ㄚˋ", "tps:ㄚˋ", true},
      {"ㄗㄚㆴ\u02D9", "tps:ㄗㄚㆴ\u0307", true},  // the dot above is keyed as the combining one
      {"ㄉㆭˊ", "tps:ㄉㆭˊ", true},
      {"ㄏㄨㄣ\u02C6", "tps:ㄏㄨㄣ\u02C6", true},
      {"ㄅㄚˋㄅㄚˋ", "tps:ㄅㄚˋㄅㄚˋ", false},  // two closes
      {"ㄅㄚˋㄅㄚ", "tps:ㄅㄚㄅㄚ", false},
      {"ㄅㄚ", "tps:ㄅㄚ", false},
  };
  for (const Case& c : cases) {
    const auto key = whole_buffer_span_key(c.buffer, 2, nullptr);
    ASSERT_TRUE(key) << c.buffer;
    EXPECT_EQ(key->key, c.key) << c.buffer;
    const auto pin = TonePin::of_one_mark_tps_key(key->key);
    EXPECT_EQ(pin.has_value(), c.one_mark) << c.buffer;
    if (pin) {
      EXPECT_EQ(*pin, key->pin) << c.buffer;
    }
  }
  // Keys of other families or without symbols before the mark name no pin.
  for (const char* key : {"tl:ba2", "tps:ˋ", "tps:", "tps:ㄅㄚ\u02D9", "tps:aˋ", "tps-abbrev:ㄅㄅ"}) {
    EXPECT_FALSE(TonePin::of_one_mark_tps_key(key)) << key;
  }
}

// Likewise the romanised pinned answers: worked out under the pin `of_one_digit_roman_key` gives a key, they serve
// a buffer of one syllable typed with its tone digit, and no buffer whose pin says more (a typed hyphen).
TEST(SpanKey, OneSyllableWithItsDigitGivesThePinItsKeyNames) {
  struct Case {
    const char* buffer;
    std::uint8_t mode;
    const char* key;
    bool served;
  };
  const Case cases[] = {
      {"tsit4", 0, "tl:tsit4", true},
      {"Tsiann5", 0, "tl:tsiann5", true},
      {"a1", 0, "tl:a1", true},
      {"chit4", 1, "poj:chit4", true},
      {"tsit4-", 0, "tl:tsit4", false},  // the hyphen pins a syllable end
      {"tsit--4", 0, "tl:tsit4", false},
      {"tsit4e5", 0, "tl:tsit4e5", false},  // two syllables
      {"tsit", 0, "tl:tsit", false},
  };
  for (const Case& c : cases) {
    const auto key = whole_buffer_span_key(c.buffer, c.mode, nullptr);
    ASSERT_TRUE(key) << c.buffer;
    EXPECT_EQ(key->key, c.key) << c.buffer;
    const auto pin = TonePin::of_one_digit_roman_key(key->key);
    EXPECT_EQ(pin.has_value() && *pin == key->pin, c.served) << c.buffer;
  }
  for (const char* key : {"tl:4", "tl:", "tl:tsiT4", "tl:ts4a", "tl:tsit44", "tl-abbrev:ts", "tps:ㄅㄚˋ", "poj:o͘1"}) {
    EXPECT_FALSE(TonePin::of_one_digit_roman_key(key)) << key;
  }
}

TEST(CustomTonelessKey, ByMode) {
  EXPECT_EQ(custom_toneless_key("Ang5 ai5", 0), "tl:angai");
  EXPECT_EQ(custom_toneless_key("lü", 0), std::nullopt);
  EXPECT_EQ(custom_toneless_key("55", 0), std::nullopt);
  EXPECT_EQ(custom_toneless_key("ㄅㄚˋ ㄅㄚ", 2), "tps:ㄅㄚㄅㄚ");
}

// Keys made with the syllables' symbols kept across entries answer as keys made afresh, in every mode.
TEST(CustomTonelessKey, KeptSyllableFormsAnswerAsAfresh) {
  static const std::vector<std::string> syllables = {"Tâi", "uân", "tsa̍p", "Pe̍h", "uē", "jī", "bô", "kah", "a", "ê",
                                                     "ng", "hm̍h", "sió", "oo", "tshiūnn", "lâng", "ㄅㄚˋ", "tsa1", "55"};
  static const std::vector<std::string> separators = {"-", " ", "--", "\t", ""};
  std::mt19937 rng(31);
  lexicon::continuous::forms::SyllableForms kept;
  int keyed = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string reading = syllables[rng() % syllables.size()];
    for (std::size_t n = rng() % 4; n > 0; --n) {
      reading += separators[rng() % separators.size()] + syllables[rng() % syllables.size()];
    }
    for (std::uint8_t mode = 0; mode < 4; ++mode) {
      const auto fresh = custom_toneless_key(reading, mode);
      EXPECT_EQ(custom_toneless_key(reading, mode, kept), fresh) << reading << " mode " << int(mode);
      keyed += fresh.has_value();
    }
  }
  EXPECT_GT(keyed, 2000);
}

TEST(ContinuousKeys, LatticeOffsetsAndFirstWords) {
  const ContinuousKeys keys = build_continuous_keys("Ang5-ai5", tl_inventory().syllables(), 0);
  EXPECT_EQ(keys.text, "ang5ai5");
  EXPECT_THAT(keys.barriers, ElementsAre(4u));
  EXPECT_EQ(keys.offsets, (OffsetMap{0, 1, 2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(keys.edges, (Pairs{{0, 4}, {0, 7}, {4, 7}}));
  ASSERT_EQ(keys.keys.size(), 2u);
  EXPECT_EQ(keys.keys[0].first, (std::pair<std::uint32_t, std::uint32_t>{0, 4}));
  EXPECT_EQ(keys.keys[0].second, "tl:ang5");
  EXPECT_EQ(keys.keys[1].first, (std::pair<std::uint32_t, std::uint32_t>{0, 8}));
  EXPECT_EQ(keys.keys[1].second, "tl:ang5ai5");
  EXPECT_EQ(keys.pins.size(), 2u);

  const auto lattice = lattice::build_shadow_lattice_with_barriers("ang-ai", tl_inventory().syllables(), 0);
  EXPECT_EQ(lattice.offsets[3], 3u);
  EXPECT_EQ(lattice.offsets[4], 5u);

  // No first syllable: no first words; the letter no syllable covers is stepped over so the rest still has edges.
  const auto x = build_continuous_keys("xang", tl_inventory().syllables(), 0);
  EXPECT_TRUE(x.keys.empty());
  EXPECT_EQ(x.skips, (std::vector<lattice::Edge>{{0, 1}}));
  EXPECT_EQ(x.edges, (std::vector<lattice::Edge>{{0, 1}, {1, 4}}));
}

// Letters no syllable covers inside a phrase are stepped over only when the end cannot be reached otherwise, and
// only when the steps reach it: everything a syllable path covers, and a trailing half-typed syllable, stay as
// they were.
TEST(ContinuousKeys, LettersNoSyllableCoversAreSteppedOverToReachTheEnd) {
  const auto& syllables = tl_inventory().syllables();
  struct Case {
    const char* buffer;
    std::vector<lattice::Edge> skips;
  };
  const Case cases[] = {
      {"ang5ai5", {}},           // syllables all the way
      {"ang5xxai5", {{4, 6}}},   // two letters in the middle
      {"xang5", {{0, 1}}},       // at the start
      {"ang5x", {}},             // at the end: nothing after to reach
      {"ang5xai5x", {}},         // the end stays out of reach: no steps at all
      {"ang5x-ai5", {{4, 5}}},   // up to a typed hyphen
  };
  for (const Case& c : cases) {
    const auto lattice = lattice::build_shadow_lattice_with_barriers(c.buffer, syllables, 0);
    EXPECT_EQ(lattice.skips, c.skips) << c.buffer;
    for (const auto& skip : lattice.skips) {
      EXPECT_TRUE(std::binary_search(lattice.edges.begin(), lattice.edges.end(), skip)) << c.buffer;
    }
  }
  // Phonetic symbols have no such steps.
  const testing::FixtureLexicon lexicon({}, {"tps:ㄅㄚ", "tps:ㄅㄚˋ"});
  EXPECT_TRUE(lattice::build_shadow_lattice_with_barriers("ㄅㄚˋxㄅㄚˋ", lexicon.syllables(), 2).skips.empty());
}

TEST(ContinuousKeys, TpsTrailingSpacesBelongToTheLastSyllable) {
  const testing::FixtureLexicon lexicon({}, {"tps:ㄅㄚ", "tps:ㄅㄚˋ"});
  const auto spaced = lattice::build_shadow_lattice_with_barriers("ㄅㄚˋ  ", lexicon.syllables(), 2);
  EXPECT_EQ(spaced.offsets.back(), 10u);
  const auto hyphen = lattice::build_shadow_lattice_with_barriers("ㄅㄚˋ-", lexicon.syllables(), 2);
  EXPECT_EQ(hyphen.offsets.back(), 8u);
}

// A lattice built with the steps of the last one (as the conversion builds one a key after another) is the lattice
// built afresh. A random table of typing, one character at a time, with keys taken back, characters deleted and
// syllables inserted inside, spaces and neutral-tone dots, in phonetic symbols and in TL.
TEST(ContinuousKeys, StepsTakenUpFromTheLastLatticeBuildTheSameKeys) {
  const std::vector<std::string> readings = {"tit4", "pak8", "kim1", "sann1", "tai5",  "uan5", "gua2",     "bah4",
                                             "ah4",  "e5",   "a",    "lang5", "ang5",  "hoo7", "tsit8",    "kah4",
                                             "siang1", "khuann3", "tshiang1", "tshiaunn7"};
  std::vector<std::string> syllables;
  for (const auto& r : readings) {
    for (auto& key : testing::builder_keys(r)) syllables.push_back(std::move(key));
  }
  const testing::FixtureLexicon lexicon({}, syllables);
  // By mode: each reading as the characters that type it.
  std::vector<std::vector<std::vector<std::string>>> typed(3);
  for (const auto& r : readings) {
    for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}}) {
      typed[mode].push_back(chars_of(mode == 2 ? phonetics::tps::to_zhuyin(r, true) : r));
    }
  }
  typed[2].push_back({"\u02D9"});
  typed[2].push_back({" "});
  typed[0].push_back({"-"});
  typed[0].push_back({" "});
  std::mt19937 random(20261217);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (const std::uint8_t mode : {std::uint8_t{2}, std::uint8_t{0}}) {
    syllabifier::StepTrail trail;
    std::size_t taken = 0;
    std::string buffer;
    for (int step = 0; step < 1500; ++step) {
      const std::size_t what = pick(20);
      if (what < 12 || buffer.empty()) {
        for (const std::string& ch : typed[mode][pick(typed[mode].size())]) {
          buffer += ch;
          if (pick(6) == 0) break;  // a syllable typed in part
        }
      } else if (what < 15) {
        erase_char_at(buffer, buffer.size() - 1);
      } else if (what < 17) {
        erase_char_at(buffer, pick(buffer.size()));
      } else {
        // A syllable, or half of the time a separator (the last two pieces), inserted inside.
        const auto& pieces = typed[mode];
        std::string piece;
        for (const std::string& ch : pieces[pick(2) == 0 ? pieces.size() - 1 - pick(2) : pick(pieces.size())]) piece += ch;
        buffer.insert(char_start(buffer, pick(buffer.size())), piece);
      }
      if (buffer.size() > 180) buffer.erase(0, char_start(buffer, 90));
      const auto shadow = lattice::shadow_of(buffer, mode);
      taken += syllabifier::StepCache(shadow.text, lexicon.syllables(), mode, shadow.barriers).take_up(trail);
      const ContinuousKeys fresh = build_continuous_keys(buffer, lexicon.syllables(), mode);
      const ContinuousKeys kept = build_continuous_keys(buffer, lexicon.syllables(), mode, &trail);
      ASSERT_EQ(fresh, kept) << "mode " << int{mode} << ": " << buffer;
    }
    // Separators typed inside the text the last lattice read: the letters are the same, the barriers are not.
    const std::string tail = mode == 2 ? "ㄌㄤˊㄍㄧㆬㄅㄚㆻㄉㄞˊㄨㄢˊㄌㄤˊ" : "lang5kim1pak8tai5uan5lang5";
    const std::vector<std::pair<std::string, std::string>> split =
        mode == 2 ? std::vector<std::pair<std::string, std::string>>{{"ㄍㄨㄚˋ", "ㄍㄨ ㄚˋ"}, {"ㄉㄞˊㄨㄢˊ", "ㄉㄞˊ ㄨㄢˊ"}}
                  : std::vector<std::pair<std::string, std::string>>{{"gua2", "gu a2"}, {"tai5uan5", "tai5-uan5"}};
    for (const auto& [whole, parted] : split) {
      build_continuous_keys(whole + tail, lexicon.syllables(), mode, &trail);
      EXPECT_EQ(build_continuous_keys(parted + tail, lexicon.syllables(), mode),
                build_continuous_keys(parted + tail, lexicon.syllables(), mode, &trail))
          << parted;
    }
    EXPECT_GT(taken, 1000u) << "mode " << int{mode};
  }
}

// Keys built from the last buffer's (as the conversion builds them a closing key after another) are the keys built
// afresh, field by field. A random table typed a character at a time: syllables with their tone marks, some typed
// in part, neutral-tone dots, spaces, hyphens and letters no syllable covers, with keys taken back, characters
// deleted and pieces inserted inside; in phonetic symbols and in TL (each takes the edges and span keys up).
TEST(ContinuousKeys, KeysTakenUpFromTheLastBuildEqualFreshOnes) {
  const std::vector<std::string> readings = {"tit4", "pak8", "kim1", "sann1", "tai5", "uan5", "gua2", "bah4", "ah4",
                                             "e5",   "a",    "lang5", "ang5", "hoo7", "tsit8", "kah4", "ing1", "gin5",
                                             "tshiang1", "khuann3", "siang1", "tshiaunn7"};
  std::vector<std::string> syllables;
  for (const auto& r : readings) {
    for (auto& key : testing::builder_keys(r)) syllables.push_back(std::move(key));
  }
  const testing::FixtureLexicon lexicon({}, syllables);
  const std::vector<std::string> others = {" ", "-", "--", "\u02D9", "b", "x", "\u02CA", "  "};
  std::mt19937 random(31);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (const std::uint8_t mode : {std::uint8_t{2}, std::uint8_t{0}}) {
    std::vector<std::vector<std::string>> typed;
    for (const auto& r : readings) typed.push_back(chars_of(mode == 2 ? phonetics::tps::to_zhuyin(r, true) : r));
    KeysTrail trail;
    std::string buffer;
    for (int step = 0; step < 4000; ++step) {
      const std::size_t what = pick(24);
      // Typing at the end, a character at a time, each state asked for.
      std::vector<std::string> keys;
      if (what < 14 || buffer.empty()) {
        keys = typed[pick(typed.size())];
        if (pick(5) == 0) keys.resize(1 + pick(keys.size()));  // a syllable typed in part
      } else if (what < 17) {
        keys = chars_of(others[pick(others.size())]);
      } else if (what < 20) {
        erase_char_at(buffer, buffer.size() - 1);
      } else if (what < 22) {
        erase_char_at(buffer, pick(buffer.size()));
      } else {
        std::string piece;
        for (const std::string& ch : pick(2) == 0 ? chars_of(others[pick(others.size())]) : typed[pick(typed.size())]) piece += ch;
        buffer.insert(char_start(buffer, pick(buffer.size())), piece);
      }
      if (keys.empty()) keys.emplace_back();
      for (const std::string& key : keys) {
        buffer += key;
        if (buffer.size() > 300 || pick(400) == 0) buffer.erase(0, char_start(buffer, pick(buffer.size())));
        const ContinuousKeys& kept = continuous_keys_after(buffer, lexicon.syllables(), mode, trail);
        ASSERT_EQ(build_continuous_keys(buffer, lexicon.syllables(), mode), kept) << "mode " << int{mode} << ": " << buffer;
      }
    }
    EXPECT_GT(trail.extended, mode == 2 ? 5000u : 3000u) << "mode " << int{mode};
    EXPECT_GT(trail.keys_taken, 5000u) << "mode " << int{mode};
  }
}

// An inventory that fails after a number of questions, as a fault half-way through a build would.
class FailingSyllables final : public SyllableLookup {
 public:
  explicit FailingSyllables(const SyllableLookup& inner) : inner_(inner) {}
  bool contains_prefixed(std::string_view prefix, std::string_view text) const override {
    if (questions_left_ && (*questions_left_)-- == 0) throw std::runtime_error("inventory fault");
    return inner_.contains_prefixed(prefix, text);
  }
  bool any_match(const lexicon::tps_pattern::TpsKeyPattern& pattern) const override {
    if (questions_left_ && (*questions_left_)-- == 0) throw std::runtime_error("inventory fault");
    return inner_.any_match(pattern);
  }
  void fail_after(std::optional<std::size_t> questions) { questions_left_ = questions; }

 private:
  const SyllableLookup& inner_;
  mutable std::optional<std::size_t> questions_left_;
};

// A build that fails half-way leaves its trail nothing wrong to take up: the next keys and reach are the plain ones.
TEST(ContinuousKeys, AFailedBuildLeavesNothingWrongToTakeUp) {
  std::vector<std::string> syllables;
  for (const char* r : {"tai5", "uan5", "lang5", "gua2", "kim1", "sann1", "tit4"}) {
    for (auto& key : testing::builder_keys(r)) syllables.push_back(std::move(key));
  }
  const testing::FixtureLexicon lexicon({}, syllables);
  FailingSyllables failing(lexicon.syllables());
  std::string phrase;
  for (const char* r : {"tai5", "uan5", "lang5", "gua2", "kim1", "sann1", "tit4", "tai5", "uan5", "lang5", "gua2", "kim1"}) {
    phrase += phonetics::tps::to_zhuyin(r, true);
  }
  KeysTrail trail;
  syllabifier::StepTrail reach_trail;
  std::vector<bool> reached;
  std::size_t faults = 0;
  std::string buffer;
  for (std::size_t i = 0; i < phrase.size();) {
    std::size_t n = 1;
    while (i + n < phrase.size() && (static_cast<unsigned char>(phrase[i + n]) & 0xC0) == 0x80) ++n;
    buffer += phrase.substr(i, n);
    i += n;
    const auto shadow = lattice::shadow_of(buffer, 2);
    const std::size_t known_to = shadow.text.size() > 40 ? shadow.text.size() - 40 : 0;
    if (buffer.size() % 3 == 0) {
      // A longer buffer's build fails once it has taken up the last one's steps.
      const std::string longer = buffer + "ㄍㄨㄚˋㄉㄞ";
      const auto longer_shadow = lattice::shadow_of(longer, 2);
      failing.fail_after(buffer.size() % 5);
      try {
        continuous_keys_after(longer, failing, 2, trail);
      } catch (const std::runtime_error&) {
        ++faults;
      }
      failing.fail_after(buffer.size() % 5);
      try {
        lattice::reachable_tps_positions(longer_shadow, failing, reached, known_to, &reach_trail);
      } catch (const std::runtime_error&) {
        ++faults;
      }
      failing.fail_after(std::nullopt);
    }
    ASSERT_EQ(continuous_keys_after(buffer, failing, 2, trail), build_continuous_keys(buffer, lexicon.syllables(), 2))
        << buffer;
    reached = lattice::reachable_tps_positions(shadow, failing, reached, known_to, &reach_trail);
    ASSERT_EQ(reached, lattice::reachable_positions(shadow, lexicon.syllables(), 2)) << buffer;
  }
  EXPECT_GT(faults, 20u);
}

TEST(Greedy, LongestSyllablesCoverTheText) {
  const auto& inv = tl_inventory().syllables();
  EXPECT_EQ(greedy_longest_syllabification("angai", 0, {}, inv), (Pairs{{0, 3}, {3, 5}}));
  EXPECT_EQ(greedy_longest_syllabification("angx", 0, {}, inv), std::nullopt);
  EXPECT_EQ(greedy_longest_syllabification("", 0, {}, inv), Pairs{});
}

}  // namespace
}  // namespace palvo::composing::shadow::keys

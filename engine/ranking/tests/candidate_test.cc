/*
 * Checks how dictionary records, custom entries and learned entries become candidates, how
 * duplicates are removed, and how the merge joins these sources into one sorted list. Small
 * builders make the inputs, and helpers flatten result lists into strings so that one comparison
 * covers both content and order. The scoring checks run against a fixed clock value, which makes
 * the expected decay a plain number. The merge tests share a fixture whose context is filled
 * before each test and then adjusted by the test.
 */
#include "engine/ranking/candidate.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palvo::lexicon::continuous::candidate {
namespace {

using dictionary_reader::DictionaryRecord;
using ranking::context::ContextRanks;
using ranking::score::FrequencyMap;

constexpr std::int64_t kNow = 1'700'000'000'000;
// Thirty days in milliseconds (30 × 86,400,000), the unit of kNow.
constexpr std::int64_t kMonth = 2'592'000'000;

DictionaryRecord record(std::uint32_t id, std::string roman, std::optional<std::string> hanji,
                        std::uint32_t frequency = 100, std::uint8_t syllables = 1, std::uint16_t cost = 4000) {
  DictionaryRecord r;
  r.id = id;
  r.roman = std::move(roman);
  r.hanji = std::move(hanji);
  r.frequency = frequency;
  r.syllable_count = syllables;
  r.cost = cost;
  r.sources = 0x0001;
  return r;
}

TEST(RecordToCandidate, CopiesTheRecordAndWeighsIt) {
  const FrequencyMap none;
  const auto plain = record_to_candidate(record(7, "tsiann5", std::nullopt, 120, 1), 0x0081, 2, 9, none, kNow,
                                         ContextRanks::empty(), 0);
  // Without a Han form the display text falls back to the reading.
  EXPECT_EQ(plain.text, "tsiann5");
  EXPECT_FALSE(plain.hanji);
  EXPECT_EQ(plain.roman, "tsiann5");
  EXPECT_EQ(plain.canonical_tl, "tsiann5");
  EXPECT_EQ(plain.span, (Span{2, 9}));
  EXPECT_EQ(plain.record_id, 7u);
  // The record carries source bits 0x0001 and the call passes 0x0081, so the candidate's sources
  // come from the argument, not from the record.
  EXPECT_EQ(plain.sources, 0x0081);
  EXPECT_EQ(plain.cost, 4000);
  // With no ranks at all the result is 2; the next test gets 0 for a word that is ranked, so
  // smaller is better.
  EXPECT_EQ(plain.context_rank, 2);
  EXPECT_EQ(plain.user_score, 0.0);
  EXPECT_FALSE(plain.is_custom);

  struct Case {
    std::uint8_t syllables;
    float weighted;
  };
  // Zero syllables weigh the same as one. Three raise 100 by a fifth, and the literal is the float
  // just above 120, so a weight of exactly 120 would fail this equality.
  for (const auto& c : {Case{0, 100.0f}, Case{1, 100.0f}, Case{3, 120.00000762939453f}}) {
    const auto cand = record_to_candidate(record(1, "a", "阿", 100, c.syllables), 0, 0, 1, none, kNow,
                                          ContextRanks::empty(), 0);
    EXPECT_EQ(cand.weighted_frequency, c.weighted) << int(c.syllables);
  }
}

TEST(RecordToCandidate, UserFactsByLearningKeyAndReading) {
  FrequencyMap frequencies;
  // Two pairs of use count and last use: the first (45 uses, a month ago) answers match kind 0,
  // the second (5 uses, just now) answers kind 2, as the two scores below show.
  frequencies.by_display["走出去"]["tsau2--tshut4-khi3"] = {45, kNow - kMonth, 5, kNow};
  ContextRanks ranks;
  ranks.insert("走出去", "", 0);
  // The Han form carries a neutral-tone join; user data is keyed without it.
  const auto exact = record_to_candidate(record(1, "tsau2--tshut4-khi3", "走--出-去"), 0, 0, 5, frequencies, kNow,
                                         ranks, 0);
  // One month of age multiplies the score by exp(-1). The factor 4.0 is below 45 × 0.1 = 4.5, the
  // step per use seen in the abbreviation check.
  EXPECT_NEAR(exact.user_score, 4.0 * std::exp(-1.0), 1e-9);
  EXPECT_EQ(exact.context_rank, 0);
  const auto abbrev = record_to_candidate(record(1, "tsau2--tshut4-khi3", "走--出-去"), 0, 0, 5, frequencies, kNow,
                                          ranks, 2);
  // The second pair has no age, so nothing decays: 5 × 0.1 + 1 - 1 = 0.5. The sum is done in float
  // first, hence the tolerance.
  EXPECT_NEAR(abbrev.user_score, static_cast<double>(5 * 0.1f + 1.0f) - 1.0, 1e-9);
  // Use counts are looked up by Han form and reading together, so the uses stored for the longer
  // reading do not leak to "tsau2".
  const auto other_reading = record_to_candidate(record(2, "tsau2", "走--出-去"), 0, 0, 5, frequencies, kNow, ranks, 0);
  EXPECT_EQ(other_reading.user_score, 0.0);
  EXPECT_EQ(other_reading.context_rank, 0);  // the rank under "" covers every reading
}

TEST(EntryToCandidate, CustomAndLearned) {
  const FrequencyMap none;
  // One row: the entry, the input mode it is read in (0 TL, 1 POJ, 2 phonetic symbols), then the
  // expected canonical reading, display text and syllable count.
  struct Case {
    CustomEntry entry;
    std::uint8_t mode;
    std::string canonical;
    std::string text;
    std::uint8_t syllables;
  };
  const Case cases[] = {
      {{"台灣", "Tâi-uân"}, 0, "tâi-uân", "台灣", 2},
      {{std::nullopt, "chiâⁿ"}, 1, "tsiânn", "tsiânn", 1},
      {{"台", "tâi"}, 2, "tâi", "台", 1},          // romanised entry in symbol mode: read as TL
      {{"台", "ㄉㄞˊ"}, 2, "ㄉㄞˊ", "台", 1},       // symbols stay symbols
  };
  for (const auto& c : cases) {
    const auto cand = custom_entry_to_candidate(c.entry, 0, 6, none, kNow, ContextRanks::empty(), 0, c.mode);
    EXPECT_EQ(cand.canonical_tl, c.canonical) << c.entry.roman;
    EXPECT_EQ(cand.text, c.text) << c.entry.roman;
    // The typed spelling survives beside the canonical one: "chiâⁿ" stays in roman while
    // canonical_tl and, for lack of a Han form, text become "tsiânn".
    EXPECT_EQ(cand.roman, c.entry.roman);
    EXPECT_EQ(cand.hanji, c.entry.hanji);
    EXPECT_EQ(cand.syllable_count, c.syllables) << c.entry.roman;
    EXPECT_TRUE(cand.is_custom);
    // No dictionary record stands behind a user entry, so the cost is the 16-bit maximum and id,
    // frequencies and sources are zero.
    EXPECT_EQ(cand.cost, 0xFFFF);
    EXPECT_EQ(cand.record_id, 0u);
    EXPECT_EQ(cand.frequency, 0u);
    EXPECT_EQ(cand.weighted_frequency, 0.0f);
    EXPECT_EQ(cand.sources, 0);
  }

  // No input mode is passed here: the learned reading is taken as canonical already and comes back
  // unchanged in both roman and canonical_tl.
  const auto learned = learned_entry_to_candidate({"食飽", "tsiah8-pa2"}, 0, 8, none, kNow, ContextRanks::empty(), 1);
  EXPECT_EQ(learned.text, "食飽");
  EXPECT_EQ(learned.hanji, "食飽");
  EXPECT_EQ(learned.roman, "tsiah8-pa2");
  EXPECT_EQ(learned.canonical_tl, "tsiah8-pa2");
  EXPECT_EQ(learned.cost, 0xFFFF);
  EXPECT_EQ(learned.frequency, 0u);
  EXPECT_EQ(learned.weighted_frequency, 0.0f);
  EXPECT_EQ(learned.record_id, 0u);
  EXPECT_EQ(learned.sources, 0);
  EXPECT_EQ(learned.syllable_count, 2);
  EXPECT_EQ(learned.match_kind, 1);
  EXPECT_FALSE(learned.is_custom);
}

TEST(TlSyllableCount, Table) {
  // 300 syllables do not fit the 8-bit count. The expected 255 means it saturates; wrapping would
  // give 44. At the other end, a reading made of separators alone still counts as one syllable.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "a-";
  const std::pair<std::string, std::uint8_t> cases[] = {
      {"tai5-uan5", 2}, {"a--b", 2}, {"", 1}, {"-", 1}, {" \t-", 1}, {"tsa1 bo5\tsiann", 3}, {many, 255}};
  for (const auto& [reading, count] : cases) EXPECT_EQ(tl_syllable_count(reading), count) << reading;
}

// Builds a candidate directly, with canonical_tl equal to roman; tests that need the two to differ
// overwrite canonical_tl afterwards.
RawCandidate cand(std::string roman, std::optional<std::string> hanji, std::uint16_t sources, bool custom = false,
                  Span span = {0, 6}) {
  RawCandidate c;
  c.roman = roman;
  c.canonical_tl = std::move(roman);
  c.hanji = hanji;
  // Reads c.roman because the parameter was moved from above.
  c.text = hanji.value_or(c.roman);
  c.sources = sources;
  c.is_custom = custom;
  c.span = span;
  return c;
}

// Renders each candidate as roman/text/sources, with a trailing "c" for custom ones: "tsa/査/0c" is
// a custom entry with no source bits.
std::vector<std::string> tags(const std::vector<RawCandidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.roman + "/" + c.text + "/" + std::to_string(c.sources) + (c.is_custom ? "c" : ""));
  return out;
}

TEST(Dedupe, KeepsTheBestSourceAndTheEarlierOnTies) {
  std::vector<RawCandidate> list = {
      cand("tsa", "査", 0x0002),                 // palvotv
      cand("tsa", "査", 0x0001),                 // kautian beats it
      cand("tsa", "査", 0x0001),                 // tie: the earlier stays
      cand("tsa", "査", 0x0002, false, {0, 3}),  // other span
      cand("tsa", std::nullopt, 0x0040),         // no Han form
      cand("tsa", "", 0x0040),                   // empty Han form is a different key
      cand("tsa", "査", 0x0000, true),           // custom beats everything
      cand("tsa", "渣", 0x0080),
  };
  dedupe_by_roman_hanji_span(list, false);
  // A winner keeps its own place, not that of the first duplicate: the custom 査 stands seventh in
  // the input and so comes after the entries without a Han form.
  EXPECT_EQ(tags(list), (std::vector<std::string>{"tsa/査/2", "tsa/tsa/64", "tsa//64", "tsa/査/0c", "tsa/渣/128"}));

  // The second pass by canonical reading lets a custom entry typed differently replace the word.
  std::vector<RawCandidate> second = {cand("tsiânn", "正", 0x0001), cand("chiâⁿ", "正", 0, true)};
  // The typed readings differ, so the first pass keeps both; equal canonical readings are what
  // make the second pass see one word.
  second[1].canonical_tl = "tsiânn";
  dedupe_by_roman_hanji_span(second, false);
  EXPECT_EQ(tags(second), (std::vector<std::string>{"chiâⁿ/正/0c"}));

  // Without a custom entry there is no second pass.
  std::vector<RawCandidate> words = {cand("tsiânn", "正", 0x0001), cand("chiâⁿ", "正", 0x0002)};
  words[1].canonical_tl = "tsiânn";
  dedupe_by_roman_hanji_span(words, false);
  EXPECT_EQ(words.size(), 2u);
}

TEST(Dedupe, RendersNeutralToneJoinsWhenAsked) {
  // With khinsiann on both Han forms render as 走--出-去 and collapse; off, they stay apart.
  auto make = [] {
    std::vector<RawCandidate> list = {cand("tsau2--tshut4-khi3", "走出去", 0x0001),
                                      cand("tsau2--tshut4-khi3", "走--出-去", 0x0002)};
    return list;
  };
  // Duplicate removal edits the list in place, so each setting starts from a fresh one.
  auto on = make();
  dedupe_by_roman_hanji_span(on, true);
  EXPECT_EQ(on.size(), 1u);
  auto off = make();
  dedupe_by_roman_hanji_span(off, false);
  EXPECT_EQ(off.size(), 2u);
}

// Holds user entries of one to three syllables and a context pointing the merge at them. A test
// that changes an entry list must assign it to the context again.
class Merge : public ::testing::Test {
 protected:
  std::vector<CustomEntry> custom = {{"正無", "tsiann5-bo5"}, {"正無啊", "tsiann5-bo5-a2"}, {"驚", "kiann"}};
  std::vector<LearnedEntry> learned = {{"誠好", "tsiann5-ho2"}, {"食", "tsiah8"}};
  ContinuousFetchCtx ctx;
  void SetUp() override {
    ctx.custom = custom;
    ctx.learned = learned;
    ctx.now_ms = kNow;
  }
  std::vector<std::string> texts(std::vector<RawCandidate> list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.text);
    return out;
  }
};

// A custom entry needs its last syllable reached: "tsiannbo" completes 正無 but stops before the
// third syllable of 正無啊. "tsiannb" is inside the last syllable of 正無, which is enough for kind 1
// (partial) and not for kind 0 (exact). Learned entries appear in every row because no key holds
// them back.
TEST_F(Merge, CustomEntriesByReach) {
  struct Case {
    std::optional<std::string> key;
    std::uint8_t kind;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"tl:tsiannbo", 0, {"正無", "誠好", "食"}},
      {"tl:tsiannbo", 1, {"正無", "誠好", "食"}},
      {"tl:tsiann-bo", 0, {"正無", "誠好", "食"}},  // separators are dropped from the key
      {"tl:tsiannb", 0, {"誠好", "食"}},
      {"tl:tsiannb", 1, {"正無", "誠好", "食"}},
      {"tsiannbo", 1, {"誠好", "食"}},  // no namespace: no custom entries
      {std::nullopt, 1, {"誠好", "食"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(merge_custom_dedupe_sort({}, ctx, 8, c.key, c.kind)), c.texts) << c.key.value_or("(none)") << int(c.kind);
  }
}

TEST_F(Merge, PinFiltersEntriesAndTheListIsSorted) {
  // The key below has no tone; the typed 5 reaches the merge through this pin. 正無 and 正無啊 drop out
  // for another reason: "tsiann" ends before their second syllable.
  ctx.pin = TonePin{TonePin::Roman{"tsiann5", {}, {}, 0}};
  custom.push_back({"晶", "tsiann1"});
  // The context was filled in SetUp, before the push_back, and would not take in the added entry
  // by itself.
  ctx.custom = custom;
  FrequencyMap frequencies;
  // Recent uses do not help 晶 past the pin, since a refused entry is never ranked.
  frequencies.by_display["晶"][""] = {3, kNow, 0, 0};
  ctx.frequencies = &frequencies;
  std::vector<RawCandidate> fetched = {cand("tsiann5", "成", 0x0001, false, {0, 6}),
                                       cand("tsiann5", "城", 0x0002, false, {0, 7})};
  fetched[0].cost = 3000;
  fetched[1].cost = 100;
  // "晶" is refused by the typed tone 5, the learned "誠好" passes (only its first syllable is typed), "食" not.
  EXPECT_EQ(texts(merge_custom_dedupe_sort(fetched, ctx, 7, "tl:tsiann", 1)),
            (std::vector<std::string>{"城", "誠好", "成"}));
}

}  // namespace
}  // namespace palvo::lexicon::continuous::candidate

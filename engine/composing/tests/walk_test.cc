#include "engine/composing/walk.h"

#include <cmath>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/lattice.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/tone_pin.h"

namespace palvo::composing::continuous::walk {
namespace {

using testing::Bigram;
using testing::FixtureLexicon;
using testing::Model;
using testing::Word;
using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

const std::vector<std::string> kTlSyllables = {"tl:ang", "tl:ang5", "tl:ai", "tl:ai5"};

// ang5-ai5 as one word of cost `whole`, or ang5 (2.000) followed by ai5 (1.500); record 4 only serves as a
// bigram continuation.
std::vector<Word> words(std::uint16_t whole) {
  return {
      {"ang5-ai5", "翁姨", whole},
      {"ang5", "紅", 2000},
      {"ai5", "鞋", 1500},
      {"ai", "哀", 9000},
  };
}

ContinuousFetchCtx context(const FixtureLexicon& lexicon, std::uint8_t family = 0) {
  ContinuousFetchCtx ctx;
  ctx.index = &lexicon.index();
  ctx.reader = &lexicon.reader();
  ctx.input_mode = family;
  return ctx;
}

std::optional<WalkResult> walk(const FixtureLexicon& lexicon, std::string_view buffer, const ContinuousFetchCtx& ctx) {
  const auto keys = shadow::keys::build_continuous_keys(buffer, lexicon.syllables(), ctx.input_mode);
  return walk_buffer(keys, lexicon.syllables(), ctx);
}

std::vector<std::optional<std::string>> han(const WalkResult& r) {
  std::vector<std::optional<std::string>> out;
  for (const auto& c : r.choices) out.push_back(c.hanji);
  return out;
}

// Costs computed by hand from the formula: a unigram edge costs w / chars^0.2 * syllables^0.2.
TEST(Walk, CheaperWholeWordBeatsTwoWords) {
  const FixtureLexicon lexicon(words(3000), kTlSyllables);
  const auto result = walk(lexicon, "ang5ai5", context(lexicon));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->spans, (Spans{{0, 7}}));
  EXPECT_THAT(han(*result), ::testing::ElementsAre("翁姨"));
  EXPECT_NEAR(result->total_cost, 3.0 * std::pow(2.0 / 5.0, 0.2), 1e-12);  // 2.4976596...
  EXPECT_EQ(result->choices[0].record_id, 1u);
  EXPECT_EQ(result->choices[0].cost, 3000);
  EXPECT_EQ(result->choices[0].chars, 5u);
  EXPECT_EQ(result->choices[0].syllable_count, 2);
}

TEST(Walk, DearerWholeWordLosesToTwoWords) {
  const FixtureLexicon lexicon(words(4000), kTlSyllables);
  const auto result = walk(lexicon, "ang5ai5", context(lexicon));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->spans, (Spans{{0, 4}, {4, 7}}));
  EXPECT_THAT(han(*result), ::testing::ElementsAre("紅", "鞋"));
  EXPECT_NEAR(result->total_cost, 2.0 / std::pow(3.0, 0.2) + 1.5 / std::pow(2.0, 0.2), 1e-12);  // 2.9113089...
}

TEST(Walk, BigramBackOffChangesTheWinner) {
  // After 紅 the model has only seen 哀 (50 times): 鞋 gets the back-off mass alone.
  Model model;
  model.bigrams = {Bigram{2, 4, 50}};
  const FixtureLexicon lexicon(words(4000), kTlSyllables, model);
  const auto result = walk(lexicon, "ang5ai5", context(lexicon));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->spans, (Spans{{0, 7}}));
  EXPECT_NEAR(result->total_cost, 4.0 * std::pow(2.0 / 5.0, 0.2), 1e-12);  // 3.3302128...

  // The path it beat, scored by hand: P = (1 * 0.5 / 50) * e^-1.5, c0 = -ln P.
  const double p = (0.5 / 50.0) * std::exp(-1.5);
  const double split = 2.0 / std::pow(3.0, 0.2) + (-std::log(p)) / std::pow(2.0, 0.2);
  EXPECT_NEAR(split, 6.920342467951096, 1e-9);
  EXPECT_GT(split, result->total_cost);
}

TEST(Walk, SeenBigramNeverLowersTheUnigramCost) {
  Model model;
  model.bigrams = {Bigram{2, 3, 50}};
  const FixtureLexicon lexicon(words(4000), kTlSyllables, model);
  const auto result = walk(lexicon, "ang5ai5", context(lexicon));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->spans, (Spans{{0, 4}, {4, 7}}));
  EXPECT_NEAR(result->total_cost, 2.0 / std::pow(3.0, 0.2) + 1.5 / std::pow(2.0, 0.2), 1e-12);
}

TEST(Walk, UserEntryIsCappedAtTheUserFloor) {
  // T0 = 10 * 1 + 100000; floor = round(-1000 ln(2001 / 100010)) / 1000 = 3.912.
  Model model;
  model.token_total = 100000;
  const FixtureLexicon lexicon({{"ang5", "紅", 2000}, {"ai5", "鞋", 9000}}, kTlSyllables, model);
  EXPECT_DOUBLE_EQ(user_floor(1.0, 100010.0), 3.912);
  const std::vector<lexicon::LearnedEntry> learned = {{"紅鞋", "ang5-ai5"}};
  auto ctx = context(lexicon);
  ctx.learned = learned;
  const auto result = walk(lexicon, "ang5ai5", ctx);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->spans, (Spans{{0, 7}}));
  const EdgeChoice& choice = result->choices[0];
  EXPECT_EQ(choice.hanji, "紅鞋");
  EXPECT_EQ(choice.cost, 0xFFFF);  // no dictionary record: w = 65.535 before the cap
  EXPECT_TRUE(choice.has_user_entry);
  EXPECT_EQ(choice.record_id, 0u);
  EXPECT_NEAR(result->total_cost, 3.912 / std::pow(5.0, 0.2) * std::pow(2.0, 0.2), 1e-12);
}

TEST(Walk, UnmatchedSyllablesCostPerCharacter) {
  const FixtureLexicon lexicon({{"ang5", "紅", 2000}}, kTlSyllables);
  const auto result = walk(lexicon, "ang5ai", context(lexicon));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->choices.size(), 2u);
  EXPECT_TRUE(result->choices[0].has_word);
  EXPECT_FALSE(result->choices[1].has_word);
  EXPECT_EQ(result->choices[1].roman, "ai");
  EXPECT_NEAR(result->total_cost, 2.0 / std::pow(3.0, 0.2) + 2 * kUnmatchedSpanPenalty, 1e-3);
}

TEST(Walk, HyphenInsideAnUnmatchedSpanRejectsIt) {
  // "ang-ai" can be read as two unmatched syllables but not as one span across the barrier.
  const FixtureLexicon lexicon({}, kTlSyllables);
  const auto result = walk(lexicon, "ang-ai", context(lexicon));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->spans, (Spans{{0, 3}, {3, 5}}));
  EXPECT_NEAR(result->total_cost, 5 * kUnmatchedSpanPenalty, 1e-3);
}

// Each word alone is cheaper than the compound, but two words cost more than it.
TEST(Walk, HyphensTypedOneOrTwoFindTheNeutralToneWord) {
  const FixtureLexicon lexicon({{"tsiah8-pa2--bue7", "食飽未", 2500}, {"tsiah8-pa2", "食飽", 1800},
                                {"bue7", "賣", 1800}},
                               {"tl:tsiah", "tl:tsiah8", "tl:pa", "tl:pa2", "tl:bue", "tl:bue7"});
  for (const std::string_view typed : {"tsiah8pa2bue7", "tsiah8-pa2-bue7", "tsiah8-pa2--bue7", "tsiahpa-bue"}) {
    const auto result = walk(lexicon, typed, context(lexicon));
    ASSERT_TRUE(result) << typed;
    EXPECT_THAT(han(*result), ::testing::ElementsAre("食飽未")) << typed;
  }
}

TEST(Walk, ASyllableClosedByItsToneDigitStaysWhole) {
  // 是 + 尪 is cheaper than 雙, but the user closed siang with its tone digit.
  const FixtureLexicon lexicon({{"siang1", "雙", 6000}, {"si7", "是", 1000}, {"ang1", "尪", 1000}},
                               {"tl:si", "tl:si7", "tl:ang", "tl:ang1", "tl:siang", "tl:siang1"});
  const auto toned = walk(lexicon, "siang1", context(lexicon));
  ASSERT_TRUE(toned);
  EXPECT_THAT(han(*toned), ::testing::ElementsAre("雙"));
  const auto toneless = walk(lexicon, "siang", context(lexicon));
  ASSERT_TRUE(toneless);
  EXPECT_THAT(han(*toneless), ::testing::ElementsAre("是", "尪"));
}

TEST(Walk, NoPathNoResult) {
  const FixtureLexicon lexicon(words(3000), kTlSyllables);
  EXPECT_FALSE(walk(lexicon, "", context(lexicon)));
  EXPECT_FALSE(walk(lexicon, "ang5x", context(lexicon)));
}

TEST(Walk, CustomEntryFoundUnderItsOonnSpelling) {
  const FixtureLexicon lexicon({}, {"tl:hoonn", "tl:honn"});
  const std::vector<lexicon::CustomEntry> custom = {{"好", "honn"}};
  auto ctx = context(lexicon);
  ctx.custom = custom;
  const auto result = walk(lexicon, "hoonn", ctx);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->choices.size(), 1u);
  EXPECT_EQ(result->choices[0].hanji, "好");
  EXPECT_TRUE(result->choices[0].is_custom);
}

TEST(Walk, LearnedPhraseFoundUnderItsPojKey) {
  const FixtureLexicon lexicon({}, {"poj:chhoa", "poj:chhoa7"});
  const std::vector<lexicon::LearnedEntry> learned = {{"娶", "tshua7"}};
  auto ctx = context(lexicon, 1);
  ctx.learned = learned;
  const auto result = walk(lexicon, "chhoa", ctx);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->choices[0].hanji, "娶");
}

TEST(SegmentText, HanFormOrTypedBytes) {
  EdgeChoice with_han;
  with_han.hanji = "紅";
  EXPECT_EQ(segment_text(2, "ㄤˊ", {0, 3, 5}, 0, 2, with_han, "x"), "紅");
  EdgeChoice plain;
  EXPECT_EQ(segment_text(2, "ㄤˊ ", {0, 3, 6}, 0, 2, plain, "x"), "ㄤˊ ");
  EXPECT_EQ(segment_text(2, "ㄤ", {0, 2, 2}, 0, 1, plain, "fallback"), "fallback");  // not a boundary
  EXPECT_EQ(segment_text(0, "ang", {0, 3}, 0, 1, plain, "ang"), "ang");
}

// The user's rows choose among the words of one span: a stored use lifts a dearer word over a cheaper one, and
// among words the use does not part, the context's rank comes before the dictionary's cost.
TEST(Walk, UserRowsChooseTheWordOfASpan) {
  const FixtureLexicon lexicon({{"tai5", "臺", 3000}, {"tai5", "台", 4000}, {"tai5", "抬", 5000}}, {"tl:tai5", "tl:tai"});
  const auto chosen = [&](const ContinuousFetchCtx& ctx) {
    const auto result = walk(lexicon, "tai5", ctx);
    return result && result->choices.size() == 1 ? result->choices[0].hanji.value_or("") : std::string("none");
  };
  ContinuousFetchCtx ctx = context(lexicon);
  ctx.now_ms = 1'700'000'000'000;
  EXPECT_EQ(chosen(ctx), "臺");

  ranking::score::FrequencyMap used;
  used.by_display["抬"][""] = ranking::score::FrequencyData{3, ctx.now_ms - 1000, 0, 0};
  ctx.frequencies = &used;
  EXPECT_EQ(chosen(ctx), "抬");

  ranking::context::ContextRanks ranks;
  ranks.insert("台", "", 0);
  ctx.frequencies = &lexicon::continuous::ContinuousFetchCtx::no_frequencies();
  ctx.context_ranks = &ranks;
  EXPECT_EQ(chosen(ctx), "台");
}

// The walk of `buffer` with the memo answers what it answers without it.
void expect_same_walk(const FixtureLexicon& lexicon, std::string_view buffer, const ContinuousFetchCtx& ctx,
                      EdgeMemo& memo, EdgeMemo::Lane lane = EdgeMemo::Lane::Listing, bool leave_lattice = true) {
  const auto keys = shadow::keys::build_continuous_keys(buffer, lexicon.syllables(), ctx.input_mode);
  const auto fresh = walk_buffer(keys, lexicon.syllables(), ctx);
  const auto remembered = walk_buffer(keys, lexicon.syllables(), ctx, &memo, lane, leave_lattice);
  ASSERT_EQ(fresh.has_value(), remembered.has_value()) << buffer;
  if (!fresh) return;
  EXPECT_EQ(fresh->spans, remembered->spans) << buffer;
  EXPECT_EQ(fresh->choices, remembered->choices) << buffer;
  EXPECT_EQ(fresh->total_cost, remembered->total_cost) << buffer;
}

// Every edge's words from the memo are the words the plain homophone look-up lists for it, and the memo's
// toneless texts those of the plain listing.
void expect_same_words(const FixtureLexicon& lexicon, std::string_view buffer, const ContinuousFetchCtx& ctx,
                       EdgeMemo& memo) {
  const auto keys = shadow::keys::build_continuous_keys(buffer, lexicon.syllables(), ctx.input_mode);
  for (const auto& [start, end] : keys.edges) {
    std::vector<std::string> plain;
    if (const auto edge = edge_lookup(keys, start, end, ctx.input_mode)) {
      lexicon::continuous::exact::homophone_words_for_key(
          ctx, ctx.filter_mask, edge->span_key.pin, edge->span_key.key, edge->span_key.key_barriers,
          lexicon::continuous::Span{edge->buffer_start, edge->buffer_end}, plain);
    }
    std::vector<std::string> remembered;
    edge_words(keys, start, end, ctx, memo, remembered);
    EXPECT_EQ(plain, remembered) << buffer << " " << start << "-" << end;
  }
  EXPECT_EQ(edge_toneless_bodies(keys, ctx.input_mode), edge_toneless_bodies(keys, ctx, memo)) << buffer;
}

// The words the memo tests type over (overlapping spans such as 臺灣人 / 臺灣 / 臺), with all their syllables.
FixtureLexicon memo_lexicon(Model model = {}) {
  const std::vector<std::string> readings = {"tai5", "uan5", "gua2", "li2", "lang5", "ang5", "ai5", "e5", "a"};
  std::vector<std::string> syllables;
  for (const auto& r : readings) {
    for (auto& key : composing::testing::builder_keys(r)) syllables.push_back(std::move(key));
  }
  return FixtureLexicon({{"tai5-uan5", "臺灣", 3000},
                        {"tai5", "臺", 4000},
                        {"tai5", "台", 4200},
                        {"uan5", "員", 5000},
                        {"gua2", "我", 1500},
                        {"li2", "你", 1800},
                        {"tai5-uan5-lang5", "臺灣人", 4500},
                        {"lang5", "人", 2500},
                        {"ang5-ai5", "翁姨", 3500},
                        {"ai5", "鞋", 2000},
                        {"e5", "的", 1000}},
                        syllables, std::move(model));
}

// A memo lent from walk to walk, as keystrokes lend it, must never change a walk's answer: every prefix of each
// typed text (and the same texts again in another family and under another filter) walks the same with and
// without it and lists the same words per edge, and the memo starts empty only once.
TEST(WalkMemo, RememberedEdgesWalkLikeFreshOnes) {
  const FixtureLexicon lexicon = memo_lexicon();
  const std::vector<std::pair<std::uint8_t, std::string>> typed = {
      {0, "gua2tai5uan5lang5"}, {0, "guataiuanlang"},   {0, "tai5-uan5 lang5e5"}, {0, "tai5--uan5ang5ai5"},
      {0, "li2ang5ai5e5tai5uan5"}, {1, "goa2tai5oan5lang5"}, {2, "ㄍㄨㄚˋㄉㄞˊㄨㄢˊ"}};
  for (const std::uint32_t mask : {0xFFFFFFFFu, 0x0001u, 0x0002u}) {
    EdgeMemo memo;
    for (const auto& [family, text] : typed) {
      ContinuousFetchCtx ctx = context(lexicon, family);
      ctx.filter_mask = mask;
      for (std::size_t end = 1; end <= text.size(); ++end) {
        const std::string_view buffer = std::string_view(text).substr(0, end);
        expect_same_walk(lexicon, buffer, ctx, memo);
        expect_same_words(lexicon, buffer, ctx, memo);
      }
    }
    EXPECT_GT(memo.size(), 0u);
  }
}

// What the memo keeps of a custom entry's romanisation answers as deriving it afresh, in every family, for
// romanisations written in TL, POJ and phonetic symbols, also once its bound emptied it.
TEST(WalkMemo, KeptCustomFormsAnswerAsDerivedAfresh) {
  const std::vector<std::string> written = {"tai5-uan5", "Tâi-uân", "goa2", "tsiann1", "ㄍㄨㄚˋ", "ㄉㄞˊㄨㄢˊ",
                                            "Chhiūⁿ", "lang5--e5", "m7-tsai1", "ㄋㄧ"};
  std::mt19937 random(31);
  EdgeMemo memo;
  for (std::size_t i = 0; i < 3 * EdgeMemo::kMaxEdges; ++i) {
    const std::string roman = written[random() % written.size()] + (i % 2 ? std::to_string(i) : "");
    const auto family = static_cast<std::uint8_t>(random() % 3);
    const EdgeMemo::CustomForms& kept = memo.custom_forms(roman, family);
    ASSERT_EQ(kept.pin_reading, lexicon::continuous::TonePin::custom_reading(roman, family)) << roman;
    ASSERT_EQ(kept.canonical_tl, lexicon::continuous::candidate::custom_entry_canonical_tl(roman, family)) << roman;
  }
}

// The same text under different barriers (a typed hyphen, a space) is a different edge, not a remembered one.
TEST(WalkMemo, BarriersArePartOfTheEdge) {
  const FixtureLexicon lexicon(words(3000), kTlSyllables);
  EdgeMemo memo;
  const ContinuousFetchCtx ctx = context(lexicon);
  for (const std::string_view buffer : {"ang5ai5", "ang5-ai5", "ang5 ai5", "ang5--ai5", "ang5ai5", "ang5-ai5"}) {
    expect_same_walk(lexicon, buffer, ctx, memo);
    expect_same_words(lexicon, buffer, ctx, memo);
  }
}

// Keystrokes lend the memo to walk after walk, and a walk takes up the lattice of the last one of its lane over the
// same beginning. A random table of typing (keys added and taken back, edits inside, hyphens, spaces and letters no
// syllable covers) in each family, with the user's rows, context, clock, stored frequencies and filter changing now and
// then, every buffer walked twice as a listing does (without, then with stored frequencies) and, as a conversion does
// in between, a beginning of it walked in the other lane, and the edges' texts and words read in one pass as the
// conversion reads them, must walk and list exactly as without the memo; a memo of a few edges, which passes from
// generation to generation all the time, too. The stored rows change between keys as picks change them (a count
// raised and stamped with the clock, a row added, dropped or damaged, one stamped after the clock), and the clock
// moves by a few milliseconds, not at all, backwards, by days, or to either side of a row's last use.
// The index of distinct texts against a plain search of the list, over random adds and cuts (cuts leave the
// places after them free in the middle of probe runs).
TEST(WalkMemo, TextIndexAnswersAsTheListHoldsIt) {
  std::mt19937 random(20261217);
  EdgeMemo::TextIndex index;
  std::vector<std::string> items;
  std::vector<std::string> plain;
  const auto text = [&] {
    std::string made = "w";  // appended, not "w" + ...: GCC 12 at -O3 warns falsely on that form here
    made += std::to_string(std::uniform_int_distribution<int>(0, 400)(random));
    return made;
  };
  for (int step = 0; step < 20000; ++step) {
    const int what = std::uniform_int_distribution<int>(0, 99)(random);
    if (what < 3) {
      const std::size_t n = std::uniform_int_distribution<std::size_t>(0, plain.size())(random);
      index.truncate(items, n);
      plain.resize(n);
    } else {
      const std::string t = text();
      const bool listed = std::find(plain.begin(), plain.end(), t) != plain.end();
      ASSERT_EQ(index.contains(items, t), listed) << step;
      if (what < 60) {
        ASSERT_EQ(index.add(items, t), !listed) << step;
        if (!listed) plain.push_back(t);
      }
    }
    ASSERT_EQ(items, plain) << step;
  }
}

// Two used words of one span whose order the clock changes: one stamped ahead of the clock scores its whole
// weight until the clock reaches it, the other fades from its last use. A day on, the fading one (31 uses) falls
// below the other (30), and the kept lattice must give the span the new winner, for a user's entry too.
TEST(WalkMemo, AContenderOvertakenAsTheClockMovesWinsTheKeptEdge) {
  const FixtureLexicon lexicon = memo_lexicon();
  constexpr std::int64_t kDay = 86'400'000;
  const std::vector<lexicon::LearnedEntry> learned = {{"代", "tai5"}};
  for (const bool with_entry : {false, true}) {
    SCOPED_TRACE(with_entry ? "with a learned phrase" : "dictionary words");
    EdgeMemo memo;
    ContinuousFetchCtx ctx = context(lexicon);
    ctx.now_ms = 1'800'000'000'000;
    ranking::score::FrequencyMap stored;
    const std::string fading = with_entry ? "代" : "台";
    stored.by_display[fading][""] = ranking::score::FrequencyData{31, ctx.now_ms, 0, 0};
    stored.by_display["臺"][""] = ranking::score::FrequencyData{30, ctx.now_ms + 2 * kDay, 0, 0};
    ctx.frequencies = &stored;
    if (with_entry) ctx.learned = learned;
    const auto winner = [&] {
      const auto result = walk(lexicon, "li2tai5", ctx);
      return result && result->choices.size() == 2 ? result->choices[1].hanji.value_or("") : std::string("none");
    };
    for (const std::int64_t step : {std::int64_t{0}, std::int64_t{250}, kDay}) {
      ctx.now_ms += step;
      expect_same_walk(lexicon, "li2tai5", ctx, memo);
    }
    EXPECT_EQ(winner(), "臺");  // the scenario does turn the order over
    ctx.now_ms -= kDay;
    EXPECT_EQ(winner(), fading);
    expect_same_walk(lexicon, "li2tai5", ctx, memo);
  }
}

// A word of two syllables wins on its boost until the boost fades: walks that take up the last lattice choose as
// walks afresh do on both sides of the turn, whether they walk the same buffer again, one a syllable longer or one
// that ends where the last lattice went on; a day or so apart over a year, and seconds to minutes apart around
// the turn, where the two paths' costs lie closest.
TEST(WalkMemo, AFadingBoostTurnsThePathWhenAFreshWalkDoes) {
  const FixtureLexicon lexicon(words(4000), kTlSyllables);
  constexpr std::int64_t kSecond = 1000;
  constexpr std::int64_t kHour = 3600 * kSecond;
  constexpr std::int64_t kStart = 1'800'000'000'000;
  ranking::score::FrequencyMap stored;
  stored.by_display["翁姨"][""] = ranking::score::FrequencyData{40, kStart, 0, 0};
  const auto words_at = [&](std::int64_t now) {
    ContinuousFetchCtx ctx = context(lexicon);
    ctx.frequencies = &stored;
    ctx.now_ms = now;
    return walk(lexicon, "ang5ai5", ctx)->choices.size();
  };
  // The turn, to the millisecond.
  std::int64_t before = kStart;
  std::int64_t after = kStart + 400 * 24 * kHour;
  ASSERT_EQ(words_at(before), 1u);
  ASSERT_EQ(words_at(after), 2u);
  while (after - before > 1) {
    const std::int64_t middle = before + (after - before) / 2;
    (words_at(middle) == 1u ? before : after) = middle;
  }
  struct Run {
    std::int64_t from;
    std::int64_t to;
    std::int64_t shortest_step;
    std::int64_t longest_step;
  };
  for (const Run& run : {Run{kStart, kStart + 400 * 24 * kHour, 6 * kHour, 40 * kHour},
                         Run{after - 6 * kHour, after + 6 * kHour, 10 * kSecond, 300 * kSecond}}) {
    for (const EdgeMemo::Lane lane :
         {EdgeMemo::Lane::Listing, EdgeMemo::Lane::Conversion, EdgeMemo::Lane::ListingWithRows}) {
      EdgeMemo memo;
      ContinuousFetchCtx ctx = context(lexicon);
      ctx.frequencies = &stored;
      std::mt19937 random(5);
      for (ctx.now_ms = run.from; ctx.now_ms < run.to;
           ctx.now_ms += std::uniform_int_distribution<std::int64_t>(run.shortest_step, run.longest_step)(random)) {
        // Each step begins on the lattice the last one ended on, a syllable longer than the buffer it walks next.
        for (const std::string_view buffer : {"ang5ai5ai5", "ang5ai5", "ang5ai5", "ang5ai5ai5"}) {
          expect_same_walk(lexicon, buffer, ctx, memo, lane);
        }
      }
    }
  }
}

TEST(WalkMemo, TakenUpLatticeWalksLikeAFreshOne) {
  Model model;
  model.bigrams = {Bigram{1, 7, 40}, Bigram{4, 1, 30}, Bigram{2, 9, 20}, Bigram{6, 10, 10}, Bigram{7, 2, 5}};
  const FixtureLexicon lexicon = memo_lexicon(model);
  const std::vector<std::vector<std::string>> pieces = {
      {"gua2", "tai5", "uan5", "lang5", "ang5", "ai5", "e5", "li2", "a", "gua", "tai", "-", "--", " ", "bmw"},
      {"goa2", "tai5", "oan5", "lang5", "ang5", "ai5", "e5", "li2", "a", "-", " ", "x"},
      {"ㄍㄨㄚˋ", "ㄉㄞˊ", "ㄨㄢˊ", "ㄌㄤˊ", "ㄤˊ", "ㄞˊ", "ㄝˊ", "ㄌㄧˋ", "ㄚ"}};
  const std::vector<lexicon::CustomEntry> customs = {
      {"台", "tai5"}, {"臺員", "tai5-uan5"}, {std::nullopt, "ang5-ai5"}, {"ㄍㄨㄚ", "ㄍㄨㄚˋ"}};
  const std::vector<lexicon::LearnedEntry> learneds = {{"我臺", "gua2-tai5"}, {"人", "lang5"}, {"的", "e5"}};
  // As many rows with other readings in their places: a walk must not take them for the rows before.
  const std::vector<lexicon::CustomEntry> other_customs = {
      {"臺員", "tai5-uan5"}, {"台", "tai5"}, {"ㄍㄨㄚ", "ㄍㄨㄚˋ"}, {std::nullopt, "ang5-ai5"}};
  const std::vector<lexicon::LearnedEntry> other_learneds = {{"人", "lang5"}, {"我臺", "gua2-tai5"}, {"的", "e5"}};
  // The same readings in the same places with other Han forms: an edited entry.
  const std::vector<lexicon::CustomEntry> edited_customs = {
      {"臺", "tai5"}, {"台員", "tai5-uan5"}, {"翁", "ang5-ai5"}, {std::nullopt, "ㄍㄨㄚˋ"}};
  const std::vector<lexicon::LearnedEntry> edited_learneds = {{"我台", "gua2-tai5"}, {"儂", "lang5"}, {"兮", "e5"}};
  std::mt19937 random(20261217);
  const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
  // One of the lists, or none.
  const auto one_of = [&](const auto& a, const auto& b, const auto& c) {
    const int pick = std::uniform_int_distribution<int>(0, 3)(random);
    using List = std::decay_t<decltype(a)>;
    return pick == 0 ? a : pick == 1 ? b : pick == 2 ? c : List{};
  };
  for (const std::size_t capacity : {EdgeMemo::kMaxEdges, std::size_t{6}}) {
    for (std::uint8_t family = 0; family <= 2; ++family) {
      SCOPED_TRACE(::testing::Message() << "memo of " << capacity << " edges, family " << int{family});
      EdgeMemo memo(capacity);
      ContinuousFetchCtx ctx = context(lexicon, family);
      std::vector<lexicon::CustomEntry> custom;
      std::vector<lexicon::LearnedEntry> learned;
      ranking::context::ContextRanks ranks;
      ranking::score::FrequencyMap stored;
      ctx.now_ms = 1'800'000'000'000;
      stored.by_display["臺"]["tai5"] = ranking::score::FrequencyData{4, ctx.now_ms - 5000, 0, 0};
      stored.by_display["人"][""] = ranking::score::FrequencyData{2, ctx.now_ms - 90000, 0, 0};
      stored.by_display["臺灣"]["tai5-uan5"] = ranking::score::FrequencyData{1, ctx.now_ms - 7000, 0, 0};
      // The words a pick may store, words of several syllables among them (their cost follows their score).
      const std::vector<std::pair<std::string, std::string>> pickable = {
          {"臺", "tai5"},       {"人", ""},     {"臺灣", "tai5-uan5"}, {"臺灣人", "tai5-uan5-lang5"},
          {"翁姨", "ang5-ai5"}, {"鞋", "ai5"}, {"我", ""},           {"的", "e5"},
          {"員", "uan5"},       {"我臺", ""},   {"台", "tai5"},          {"台員", "tai5-uan5"},
          {"儂", ""},           {"兮", "e5"}};
      const auto any_row = [&]() -> std::pair<std::string, std::string> {
        return pickable[std::uniform_int_distribution<std::size_t>(0, pickable.size() - 1)(random)];
      };
      const auto days = [](std::int64_t d) { return d * 86'400'000; };
      std::string buffer;
      for (int step = 0; step < 400; ++step) {
        // The buffer: mostly a piece typed a character at a time, sometimes a key taken back or an edit inside.
        const int what = std::uniform_int_distribution<int>(0, 9)(random);
        if (what < 6 || buffer.empty()) {
          const auto& list = pieces[family];
          buffer += list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
        } else if (what < 9) {
          buffer.pop_back();
          while (!buffer.empty() && (static_cast<unsigned char>(buffer.back()) & 0xC0) == 0x80) buffer.pop_back();
        } else {
          std::size_t at = std::uniform_int_distribution<std::size_t>(0, buffer.size() - 1)(random);
          while (at > 0 && (static_cast<unsigned char>(buffer[at]) & 0xC0) == 0x80) --at;
          std::size_t length = 1;
          while (at + length < buffer.size() && (static_cast<unsigned char>(buffer[at + length]) & 0xC0) == 0x80) {
            ++length;
          }
          buffer.erase(at, length);
        }
        if (buffer.size() > 60) buffer.clear();
        // The rest of what a walk reads.
        if (chance(20)) custom = one_of(customs, other_customs, edited_customs);
        if (chance(20)) learned = one_of(learneds, other_learneds, edited_learneds);
        if (chance(10)) {
          ranks = {};
          if (chance(50)) ranks.insert(chance(50) ? "臺" : "台", "", 0);
        }
        if (chance(5)) ctx.khinsiann = !ctx.khinsiann;
        if (chance(5)) ctx.filter_mask = chance(50) ? 0xFFFFFFFFu : 0x0001u;
        switch (std::uniform_int_distribution<int>(0, 9)(random)) {
          case 0:
            break;  // the same millisecond
          case 1:
            ctx.now_ms -= std::uniform_int_distribution<std::int64_t>(1, days(3))(random);  // set back
            break;
          case 2:
            ctx.now_ms += std::uniform_int_distribution<std::int64_t>(days(1), days(90))(random);
            break;
          case 3: {
            // Just before, at or just after a stored row's last use.
            const auto [word, reading] = any_row();
            const auto found = stored.by_display.find(word);
            if (found != stored.by_display.end() && !found->second.empty()) {
              ctx.now_ms =
                  found->second.begin()->second.last_used_ms + std::uniform_int_distribution<int>(-1, 1)(random);
            }
            break;
          }
          default:
            ctx.now_ms += std::uniform_int_distribution<int>(1, 400)(random);
        }
        if (chance(30)) {
          // A pick: the word used once more, now; now and then a few times at once, or stamped ahead of the clock.
          const auto [word, reading] = any_row();
          ranking::score::FrequencyData& row = stored.by_display[word][reading];
          row.count += chance(20) ? 5 : 1;
          const std::int64_t ahead = chance(15) ? std::uniform_int_distribution<std::int64_t>(1, days(2))(random) : 0;
          row.last_used_ms = ctx.now_ms + ahead;
        }
        if (chance(8)) {
          const auto [word, reading] = any_row();
          if (chance(50)) {
            stored.by_display.erase(word);
          } else {
            // A damaged or unused row: it scores nothing whatever the clock says.
            stored.by_display[word][reading] =
                chance(50) ? ranking::score::FrequencyData{chance(50) ? 0 : -3, ctx.now_ms - 10, 0, 0}
                           : ranking::score::FrequencyData{7, chance(50) ? 0 : -5, 0, 0};
          }
        }
        ctx.custom = custom;
        ctx.learned = learned;
        ctx.context_ranks = &ranks;
        if (buffer.empty()) continue;
        ctx.frequencies = chance(60) ? &stored : &ContinuousFetchCtx::no_frequencies();
        if (chance(40)) {
          // The conversion's beginning: up to a character boundary, its texts and words read first.
          std::size_t cut = std::uniform_int_distribution<std::size_t>(1, buffer.size())(random);
          while (cut < buffer.size() && (static_cast<unsigned char>(buffer[cut]) & 0xC0) == 0x80) ++cut;
          const std::string_view head = std::string_view(buffer).substr(0, cut);
          const auto keys = shadow::keys::build_continuous_keys(head, lexicon.syllables(), family);
          std::vector<std::string> plain_words;
          for (const auto& [start, end] : keys.edges) {
            if (const auto edge = edge_lookup(keys, start, end, family)) {
              lexicon::continuous::exact::homophone_words_for_key(
                  ctx, ctx.filter_mask, edge->span_key.pin, edge->span_key.key, edge->span_key.key_barriers,
                  lexicon::continuous::Span{edge->buffer_start, edge->buffer_end}, plain_words);
            }
          }
          std::vector<std::string> distinct_words;
          for (const std::string& word : plain_words) {
            if (std::find(distinct_words.begin(), distinct_words.end(), word) == distinct_words.end()) {
              distinct_words.push_back(word);
            }
          }
          const EdgeMemo::EdgeTexts& texts = edge_bodies_and_words(keys, ctx, memo, EdgeMemo::Lane::Conversion);
          EXPECT_EQ(edge_toneless_bodies(keys, family), texts.bodies) << head;
          EXPECT_EQ(distinct_words, texts.words) << head;
          // What the conversion asks of the kept list: every word listed is found, another is not.
          for (const std::string& word : distinct_words) EXPECT_TRUE(texts.has_word(word)) << head << " " << word;
          EXPECT_FALSE(texts.has_word("\x01" + std::string(head))) << head;
          expect_same_walk(lexicon, head, ctx, memo, EdgeMemo::Lane::Conversion);
        }
        ctx.frequencies = &ContinuousFetchCtx::no_frequencies();
        expect_same_walk(lexicon, buffer, ctx, memo);
        if (chance(70)) {
          // The fetch's second listing, with stored rows: it leaves the first one's lattice for the next key, or
          // its own in the lane of listings with rows (now and then over the first one's); now and then with other
          // entries than the first one filed.
          ctx.frequencies = &stored;
          const bool own_lane = chance(50);
          const bool leave = own_lane || chance(30);
          if (chance(10)) {
            custom = one_of(customs, other_customs, edited_customs);
            ctx.custom = custom;
          }
          expect_same_walk(lexicon, buffer, ctx, memo,
                           own_lane ? EdgeMemo::Lane::ListingWithRows : EdgeMemo::Lane::Listing, leave);
        }
      }
    }
  }
}

}  // namespace
}  // namespace palvo::composing::continuous::walk

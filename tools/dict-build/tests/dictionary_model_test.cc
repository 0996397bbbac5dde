#include "tools/dict-build/dictionary_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace palvo::dict_build {
namespace {

LexiconEntry entry(std::string roman, std::optional<std::string> han, std::uint16_t sources,
                   std::uint32_t frequency = 0) {
  return LexiconEntry{std::move(roman), std::move(han), sources, 0, frequency};
}

constexpr std::uint16_t kTaihoa = source_bit(SourceCode::taihoa);
constexpr std::uint16_t kIpalvo = source_bit(SourceCode::ipalvo);

TEST(MergeEntries, SameReadingAndHanFormBecomeOneRecord) {
  auto merged = merge_entries({
      entry("tâi-uân", "臺灣", kTaihoa | kVariantBit, 2),
      entry("a", std::nullopt, kIpalvo),
      entry("tâi-uân", "臺灣", kIpalvo, 3),
      entry("tâi-uân", "台灣", kTaihoa | kVariantBit),
      entry("tâi-uân", "台灣", kIpalvo | kVariantBit),
  });
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].roman, "a");
  EXPECT_EQ(merged[1].han, "台灣");
  // Variant only when every contributor is one.
  EXPECT_EQ(merged[1].sources, kTaihoa | kIpalvo | kVariantBit);
  EXPECT_EQ(merged[2].han, "臺灣");
  EXPECT_EQ(merged[2].sources, kTaihoa | kIpalvo);
  EXPECT_EQ(merged[2].frequency, 5u);
}

TEST(InRecordOrder, FewerSyllablesFirstThenAsMerged) {
  const auto ordered = in_record_order(merge_entries({
      entry("tâi-uân", "臺灣", kTaihoa),
      entry("bô-tsit-ê", "無這个", kIpalvo),
      entry("guá", "我", kTaihoa),
      entry("tâi-uân", "台灣", kTaihoa),
      entry("a", std::nullopt, kIpalvo),
      entry("a-pa", std::nullopt, kIpalvo),
  }));
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const auto& e : ordered) got.emplace_back(e.roman, e.han);
  const std::vector<std::pair<std::string, std::optional<std::string>>> want = {
      {"a", std::nullopt},   {"guá", "我"},         {"a-pa", std::nullopt},
      {"tâi-uân", "台灣"}, {"tâi-uân", "臺灣"}, {"bô-tsit-ê", "無這个"}};
  EXPECT_EQ(got, want);
}

CorpusCounts corpus_of(std::vector<WordKey> words, std::vector<std::uint64_t> counts, std::vector<WordPair> pairs) {
  CorpusCounts c;
  c.words = std::move(words);
  c.counts = std::move(counts);
  c.pairs = std::move(pairs);
  for (auto n : c.counts) c.tokens += n;
  return c;
}

TEST(CompileDictionary, FrequenciesCostsAndPairs) {
  const auto merged = merge_entries({
      entry("guá", "我", kTaihoa, 1),
      entry("tsia̍h", "食", kTaihoa),
      entry("pn̄g", "飯", kIpalvo),
      entry("bô-tsit-ê", "無這个", kIpalvo),
  });
  // "tsia̍h-pn̄g" is a corpus word outside the dictionary.
  const auto corpus = corpus_of({{"guá", "我"}, {"tsia̍h", "食"}, {"pn̄g", "飯"}, {"tsia̍h-pn̄g", "食飯"}}, {10, 6, 3, 2},
                                {{0, 1, 5}, {1, 2, 2}, {0, 3, 1}});
  const auto d = compile_dictionary(merged, corpus);
  ASSERT_EQ(d.records.size(), 4u);
  // Records come in reading order: bô-tsit-ê, guá, pn̄g, tsia̍h.
  EXPECT_EQ(d.records[1].entry.roman, "guá");
  EXPECT_EQ(d.records[1].entry.frequency, 11u);  // own weight plus corpus count
  EXPECT_EQ(d.records[0].entry.frequency, 0u);
  EXPECT_EQ(d.records[0].syllable_count, 3);
  EXPECT_EQ(d.model.token_total, 21u + 1u);
  EXPECT_EQ(d.model.vocabulary_size, 5u);  // four records and one corpus-only word
  const double z = 5 * d.model.alpha + 22;
  EXPECT_EQ(d.records[1].cost, static_cast<std::uint16_t>(std::nearbyint(-1000 * std::log((11 + d.model.alpha) / z))));
  EXPECT_GT(d.records[0].cost, d.records[2].cost);  // unseen costs more than seen
  // Pairs between records only, by record index.
  ASSERT_EQ(d.pairs.size(), 2u);
  EXPECT_EQ(d.pairs[0].left, 1u);
  EXPECT_EQ(d.pairs[0].right, 3u);
  EXPECT_EQ(d.pairs[0].count, 5u);
  EXPECT_EQ(d.pairs[1].left, 3u);
  EXPECT_EQ(d.pairs[1].right, 2u);
}

TEST(CompileDictionary, WordBonusLowersEveryCostThroughTheModelTotal) {
  const auto merged = merge_entries({
      entry("guá", "我", kTaihoa, 4),
      entry("tsia̍h", "食", kTaihoa),
      entry("pn̄g", "飯", kIpalvo),
  });
  // Every cost well above the bonus, so none is clamped at 0.
  const auto corpus = corpus_of({{"guá", "我"}, {"tsia̍h", "食"}, {"in", "𪜶"}}, {5, 4, 300}, {});
  const auto plain = compile_dictionary(merged, corpus);
  ModelOptions options;
  options.word_bonus = 0.5;
  const auto lowered = compile_dictionary(merged, corpus, options);
  ASSERT_EQ(plain.records.size(), lowered.records.size());
  for (std::size_t i = 0; i < plain.records.size(); ++i) {
    EXPECT_NEAR(plain.records[i].cost - lowered.records[i].cost, 500, 2) << plain.records[i].entry.roman;
  }
  // The header describes the lowered model: its total gives the costs back, so the walk's floor for user entries
  // moves with them.
  EXPECT_LT(lowered.model.token_total, plain.model.token_total);
  const double z = static_cast<double>(lowered.model.vocabulary_size) * lowered.model.alpha +
                   static_cast<double>(lowered.model.token_total);
  for (const auto& r : lowered.records) {
    EXPECT_EQ(r.cost, static_cast<std::uint16_t>(std::nearbyint(-1000 * std::log((r.entry.frequency + 0.5) / z))));
  }

  // A bonus the smoothing mass cannot give leaves a total of 0, never a negative one.
  options.word_bonus = 50;
  EXPECT_EQ(compile_dictionary(merged, corpus, options).model.token_total, 0u);
}

TEST(CharacterReadings, OnlyWordsWhoseCharactersAndSyllablesPairUp) {
  const std::vector<LexiconEntry> entries = {
      entry("sann-tsap", "三十", kTaihoa),     // counted once
      entry("sann-á", "衫仔", kTaihoa),
      entry("lōo--lí", "路裡", kTaihoa),       // neutral-tone join: the reading of 裡 is not its own
      entry("a2-bô", "a2無", kTaihoa),         // romanisation in the Han form
      entry("tsa-bóo-gín-á", "查某囡", kIpalvo),  // four syllables, three characters
      entry("sann", "衫", kTaihoa),            // one character: nothing to align
  };
  const auto corpus = corpus_of({{"sann-pah", "三百"}, {"sann", "三"}}, {4, 9}, {});
  const auto readings = character_readings(entries, corpus);
  const CharacterReadings want = {{{"三", "sann"}, 5}, {{"十", "tsap"}, 1}, {{"衫", "sann"}, 1},
                                  {{"仔", "á"}, 1},    {{"百", "pah"}, 4}};
  EXPECT_EQ(readings, want);

  // Records for readings seen with weight 2 or more that no entry lists as one character.
  const auto added = character_entries(readings, entries, 2, source_bit(SourceCode::dev));
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].han, "三");
  EXPECT_EQ(added[0].roman, "sann");
  EXPECT_EQ(added[0].sources, source_bit(SourceCode::dev));
  EXPECT_EQ(added[1].han, "百");
}

TEST(CompileDictionary, CharacterCountsAndRomanisedRowsBelowHanRecords) {
  const auto merged = merge_entries({
      entry("sann", "三", kTaihoa),
      entry("sann", "衫", kTaihoa),
      entry("leh", std::nullopt, kTaihoa, 40),
      entry("leh", "咧", kTaihoa),
      entry("ê", std::nullopt, kTaihoa),
      entry("siânn-lâng", "siânn人", kTaihoa, 30),
      entry("siânn-lâng", "唌人", kIpalvo),
      entry("khá-bô", "khá無", kTaihoa, 30),
      entry("tsiânn-hó", "誠好", kTaihoa, 30),
  });
  const CharacterReadings characters = {{{"三", "sann"}, 400}, {{"衫", "sann"}, 20}};
  ModelOptions options;
  options.character_weight = 0.05;
  const auto d = compile_dictionary(merged, corpus_of({}, {}, {}), options, characters);
  std::map<std::pair<std::string, std::string>, const CompiledRecord*> by;
  for (const auto& r : d.records) by[{r.entry.roman, r.entry.han.value_or("")}] = &r;
  // A share of the count inside longer words: 三 is read alone more often than 衫 would be.
  EXPECT_EQ(by.at({"sann", "三"})->entry.frequency, 20u);
  EXPECT_EQ(by.at({"sann", "衫"})->entry.frequency, 1u);
  EXPECT_LT(by.at({"sann", "三"})->cost, by.at({"sann", "衫"})->cost);
  // The romanised row, though weighted, costs one more than the Han record of its reading; a reading without a
  // Han record keeps its own cost.
  EXPECT_EQ(by.at({"leh", ""})->cost, by.at({"leh", "咧"})->cost + 1);
  EXPECT_EQ(by.at({"ê", ""})->cost, by.at({"leh", "咧"})->cost);
  // A Han form with a romanised syllable in it goes below the all-Han form of its reading, whatever its weight;
  // without one it keeps its own cost.
  EXPECT_EQ(by.at({"siânn-lâng", "siânn人"})->cost, by.at({"siânn-lâng", "唌人"})->cost + 1);
  EXPECT_EQ(by.at({"khá-bô", "khá無"})->cost, by.at({"tsiânn-hó", "誠好"})->cost);  // the same weight
}

TEST(CompileDictionary, CharactersReadOnlyInsideWordsTakeTheirOwnShare) {
  const auto dev = source_bit(SourceCode::dev);
  const auto merged = merge_entries({
      entry("tō", "就", kTaihoa),   // listed alone
      entry("tō", "導", dev),       // only ever inside words (報導, 指導)
      entry("tsiâ", "遮", dev),     // derived, but the corpus writes it alone
  });
  const CharacterReadings characters = {{{"就", "tō"}, 20}, {{"導", "tō"}, 2000}, {{"遮", "tsiâ"}, 2000}};
  const auto corpus = corpus_of({{"tsiâ", "遮"}}, {1}, {});
  ModelOptions options;
  options.character_weight = 0.05;
  options.unlisted_character_weight = 0.0002;
  const auto d = compile_dictionary(merged, corpus, options, characters);
  std::map<std::string, const CompiledRecord*> by;
  for (const auto& r : d.records) by[*r.entry.han] = &r;
  EXPECT_EQ(by.at("就")->entry.frequency, 1u);   // 0.05 × 20
  EXPECT_EQ(by.at("導")->entry.frequency, 0u);   // 0.0002 × 2000, rounded
  EXPECT_LT(by.at("就")->cost, by.at("導")->cost);
  EXPECT_EQ(by.at("遮")->entry.frequency, 101u);  // once alone, so the full share: 1 + 0.05 × 2000
  EXPECT_LT(by.at("遮")->cost, by.at("就")->cost);

  // With one share for both, the character common inside words wins over the listed one.
  options.unlisted_character_weight = options.character_weight;
  const auto same = compile_dictionary(merged, corpus, options, characters);
  std::map<std::string, std::uint16_t> cost;
  for (const auto& r : same.records) cost[*r.entry.han] = r.cost;
  EXPECT_LT(cost["導"], cost["就"]);
}

TEST(CompileDictionary, EachListingDictionaryAddsToTheCount) {
  const auto merged = merge_entries({
      entry("tâi", "台", kTaihoa),
      entry("tâi", "台", kIpalvo),
      entry("tâi", "臺", kTaihoa),
      entry("tâi", "抬", source_bit(SourceCode::dev)),  // derived records are not a listing
      entry("tâi", "颱", kTaihoa | kVariantBit),
  });
  const auto corpus = corpus_of({{"tâi", "臺"}, {"guá", "我"}}, {1, 1000}, {});
  ModelOptions options;
  options.listing_weight = 2;
  const auto d = compile_dictionary(merged, corpus, options);
  std::map<std::string, std::uint16_t> cost;
  for (const auto& r : d.records) cost[*r.entry.han] = r.cost;
  const double z = static_cast<double>(d.model.vocabulary_size) * d.model.alpha + static_cast<double>(d.model.token_total);
  const auto expected = [&](double count) {
    return static_cast<std::uint16_t>(std::nearbyint(-1000 * std::log((count + d.model.alpha) / z)));
  };
  EXPECT_EQ(cost["台"], expected(4));  // two dictionaries
  EXPECT_EQ(cost["臺"], expected(3));  // one, and once in the corpus
  EXPECT_EQ(cost["颱"], expected(2));  // a variant listing counts as a listing
  EXPECT_EQ(cost["抬"], expected(0));
  EXPECT_LT(cost["台"], cost["臺"]);

  // Off by default: the corpus alone decides.
  const auto plain = compile_dictionary(merged, corpus);
  std::map<std::string, std::uint16_t> plain_cost;
  for (const auto& r : plain.records) plain_cost[*r.entry.han] = r.cost;
  EXPECT_LT(plain_cost["臺"], plain_cost["台"]);
  EXPECT_EQ(plain_cost["台"], plain_cost["抬"]);
}

TEST(PhraseWords, WordsOfMultiWordRowsWithTheirCharacters) {
  const std::vector<LexiconEntry> entries = {
      entry("guá bē-hiáu", "我袂曉", kIpalvo),
      entry("lí hó", "你好", kIpalvo),
      entry("lí hó", "你好", kTaihoa),                          // each row counts
      entry("khuànn--tio̍h guá", "看著我", kIpalvo),             // a neutral-tone join is one more syllable
      entry("bô  tsînn", "無錢", kIpalvo),                       // doubled space
      entry("guá bē-hiáu", "我袂", kIpalvo),                     // syllables and characters do not pair up
      entry("tsi̍t ê lâng", "1个人", kIpalvo),                   // not all Han
      entry("guá ài", std::nullopt, kIpalvo),                    // no Han form
      entry("tsia̍h-pn̄g", "食飯", kIpalvo),                     // one word only
      entry("guá hó", "我好", source_bit(SourceCode::palvotv)),  // excluded source
  };
  const auto counts = phrase_words(entries, source_bit(SourceCode::palvotv));
  const PhraseWordCounts expected = {
      {{"bô", "無"}, 1},   {{"bē-hiáu", "袂曉"}, 1}, {{"guá", "我"}, 2},          {{"hó", "好"}, 2},
      {{"khuànn--tio̍h", "看著"}, 1}, {{"lí", "你"}, 2}, {{"tsînn", "錢"}, 1},
  };
  EXPECT_EQ(counts, expected);
}

TEST(CompileDictionary, PhraseWordsArePriorsOfTheirRecords) {
  const auto dev = source_bit(SourceCode::dev);
  const auto merged = merge_entries({
      entry("tsiânn", "誠", kTaihoa),
      entry("tsiânn", "成", kTaihoa),
      entry("tō", "就", kTaihoa),
      entry("tō", "道", dev),  // read tō only inside words; one phrase writes it alone
  });
  const auto corpus = corpus_of({{"tsiânn", "成"}, {"guá", "我"}}, {3, 1000}, {});
  const CharacterReadings characters = {{{"道", "tō"}, 1000}, {{"就", "tō"}, 100}};
  const PhraseWordCounts phrases = {{{"tsiânn", "誠"}, 4}, {{"tō", "道"}, 1}, {{"lí", "你"}, 9}};
  ModelOptions options;
  options.character_weight = 0.1;
  options.unlisted_character_weight = 0.001;
  const auto plain = compile_dictionary(merged, corpus, options, characters, {}, phrases);
  options.phrase_weight = 1;
  const auto d = compile_dictionary(merged, corpus, options, characters, {}, phrases);
  std::map<std::string, const CompiledRecord*> by, plain_by;
  for (const auto& r : d.records) by[*r.entry.han] = &r;
  for (const auto& r : plain.records) plain_by[*r.entry.han] = &r;
  // Off by default; with a weight, 誠 gains its four phrases and passes 成, which the corpus writes three times.
  EXPECT_LT(plain_by.at("成")->cost, plain_by.at("誠")->cost);
  EXPECT_LT(by.at("誠")->cost, by.at("成")->cost);
  EXPECT_EQ(by.at("成")->cost, plain_by.at("成")->cost);
  // A prior only: the token total stays, and 道 keeps the small share of a character read only inside words
  // (1 + 0.001 × 1000) rather than becoming a word of its own (0.1 × 1000), so the listed 就 stays ahead.
  EXPECT_EQ(d.model.token_total, plain.model.token_total);
  EXPECT_EQ(by.at("道")->entry.frequency, 2u);
  EXPECT_LT(by.at("就")->cost, by.at("道")->cost);
}

TEST(PairPhrases, NeighboursSeenOftenEnoughInHanOnly) {
  const auto corpus = corpus_of({{"hōo", "予"}, {"i", "伊"}, {"tsia̍h", "食"}, {"pn̄g", "飯"}, {"teh", std::nullopt},
                                 {"khì", "去a"}, {"tsiânn hó", "誠好"}},
                                {9, 9, 9, 9, 9, 9, 9},
                                {{0, 1, 5},    // 予伊: seen often enough
                                 {2, 3, 2},    // 食飯: too rarely
                                 {4, 2, 7},    // no Han form on the left
                                 {0, 5, 7},    // a Latin letter in the Han form
                                 {6, 1, 3},    // a space in a word's reading becomes a hyphen
                                 {1, 0, 3}});  // order matters: 伊予 is its own phrase
  const PairCounts expected = {
      {{"hōo-i", "予伊"}, 5}, {{"i-hōo", "伊予"}, 3}, {{"tsiânn-hó-i", "誠好伊"}, 3}};
  EXPECT_EQ(pair_phrases(corpus, 3), expected);
  EXPECT_EQ(pair_phrases(corpus, 2).size(), 4u);

  // Records only for the phrases no entry holds already, whatever the entry's source.
  const std::vector<LexiconEntry> entries = {entry("i-hōo", "伊予", kTaihoa), entry("hōo-i", "雨衣", kTaihoa)};
  const auto added = phrase_entries(expected, entries, source_bit(SourceCode::dev));
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].roman, "hōo-i");
  EXPECT_EQ(added[0].han, "予伊");
  EXPECT_EQ(added[0].sources, source_bit(SourceCode::dev));
  EXPECT_EQ(added[1].han, "誠好伊");
}

TEST(CompileDictionary, APairTheCorpusKnowsOutranksItsHomophone) {
  const auto dev = source_bit(SourceCode::dev);
  const auto merged = merge_entries({
      entry("hōo", "予", kTaihoa),
      entry("i", "伊", kTaihoa),
      entry("hōo-i", "雨衣", kTaihoa | kIpalvo),  // listed twice, never in the corpus
      entry("hōo-i", "予伊", dev),
  });
  const auto corpus = corpus_of({{"hōo", "予"}, {"i", "伊"}, {"guá", "我"}}, {40, 40, 1000}, {{0, 1, 30}});
  const PairCounts pairs = {{{"hōo-i", "予伊"}, 30}};
  ModelOptions options;
  options.listing_weight = 1;
  const auto plain = compile_dictionary(merged, corpus, options, {}, pairs);
  options.pair_weight = 1;
  const auto d = compile_dictionary(merged, corpus, options, {}, pairs);
  std::map<std::string, std::uint16_t> cost, plain_cost;
  for (const auto& r : d.records) cost[*r.entry.han] = r.cost;
  for (const auto& r : plain.records) plain_cost[*r.entry.han] = r.cost;
  EXPECT_LT(plain_cost["雨衣"], plain_cost["予伊"]);
  EXPECT_LT(cost["予伊"], cost["雨衣"]);
  const double z = static_cast<double>(d.model.vocabulary_size) * d.model.alpha + static_cast<double>(d.model.token_total);
  EXPECT_EQ(cost["予伊"], static_cast<std::uint16_t>(std::nearbyint(-1000 * std::log((30 + d.model.alpha) / z))));
  // A prior: the words' own counts and the model total do not change.
  EXPECT_EQ(d.model.token_total, plain.model.token_total);
  EXPECT_EQ(cost["予"], plain_cost["予"]);
}

TEST(CompileAssociations, FullKeysAndLastCharacterPools) {
  const auto merged = merge_entries({
      entry("tsia̍h", "食", kTaihoa),
      entry("pn̄g", "飯", kIpalvo | kVariantBit),
      entry("mī", "麵", kTaihoa),
  });
  const auto corpus = corpus_of({{"tsia̍h", "食"}, {"pn̄g", "飯"}, {"mī", "麵"}, {"ài-tsia̍h", "愛食"}, {"lâng", std::nullopt}},
                                {5, 3, 1, 2, 1},
                                {{0, 1, 3}, {0, 2, 1}, {3, 2, 3}, {4, 2, 1}, {1, 4, 1}});
  const auto d = compile_dictionary(merged, corpus);
  const auto keys = compile_associations(d, corpus);
  std::map<std::string, std::vector<AssociationContinuation>> by_key;
  for (const auto& k : keys) by_key[k.key] = k.entries;
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1].key, keys[i].key);

  const auto& full = by_key[std::string("食\x01tsia̍h")];
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0].next_word, "飯");  // heavier first
  EXPECT_EQ(full[0].next_tl, "pn̄g");
  EXPECT_EQ(full[0].weight, 3u);
  EXPECT_EQ(full[0].source_mask, kIpalvo);  // the variant mark is no source
  EXPECT_EQ(full[1].next_word, "麵");

  // "食" and "愛食" both end in 食: their continuations pool under it.
  const auto& pooled = by_key["食"];
  ASSERT_EQ(pooled.size(), 2u);
  EXPECT_EQ(pooled[0].next_word, "麵");
  EXPECT_EQ(pooled[0].weight, 4u);
  EXPECT_EQ(pooled[1].next_word, "飯");

  // A word without Han form is keyed by its reading and has no pooled key; a follower outside the dictionary
  // gives nothing.
  EXPECT_EQ(by_key.count(std::string("lâng\x01lâng")), 1u);
  EXPECT_EQ(by_key.count("g"), 0u);
  EXPECT_EQ(by_key.count(std::string("飯\x01pn̄g")), 0u);
}

TEST(LearningKey, DropsNeutralToneJoins) {
  struct Case {
    std::string_view in, out;
  };
  constexpr Case cases[] = {
      {"走--出-去", "走出去"}, {"食-飽--未", "食-飽未"}, {"走--出 去-了", "走出 去-了"}, {"好--", "好"},
      {"走出去", "走出去"},    {"A咖--啦", "A咖--啦"},   {"かな--です", "かなです"},
  };
  for (const auto& c : cases) EXPECT_EQ(learning_key(c.in), c.out) << c.in;
}

TEST(SyllableCount, CountsPiecesBetweenSeparators) {
  EXPECT_EQ(syllable_count_of("tsáu--tshut-khì"), 3u);
  EXPECT_EQ(syllable_count_of("tōa-lâng tshuā gín-á"), 5u);
  EXPECT_EQ(syllable_count_of(""), 0u);
}

}  // namespace
}  // namespace palvo::dict_build

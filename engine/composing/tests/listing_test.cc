#include "engine/composing/listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/tests/lexicon_fixture.h"

namespace palvo::composing::listing {
namespace {

using ::testing::ElementsAre;
using testing::FixtureLexicon;
using testing::Word;

// Stand-ins for the preedit and commit-text units: the preedit shows the buffer, the literal reading is the
// listing text itself.
class PlainTexts final : public ListingTexts {
 public:
  engine::ComposingResponse::Preedit preedit(const std::optional<EngineState>& state,
                                             const engine::AppConfig&) const override {
    engine::ComposingResponse::Preedit p;
    p.set_raw_input(state ? state->buffer : "");
    return p;
  }
  std::string derived_display(std::string_view text) const override { return std::string(text); }
  std::string learning_text(std::string_view text, const engine::AppConfig&) const override {
    return std::string(text);
  }
};

class EmptyLexicon final : public LexiconAccess {
 public:
  bool with_lexicon(const std::function<void(const LexiconView&)>&) const override { return false; }
};

Word with_abbreviation(Word w, std::string abbreviation) {
  w.keys = testing::builder_keys(w.roman);
  w.keys.push_back(std::move(abbreviation));
  return w;
}

std::vector<Word> words() {
  return {
      {"tai5-uan5", "臺灣", 2000},
      {"tai5", "臺", 3000},
      {"tai5", "抬", 4000},
      {"uan5", "完", 3000},
      with_abbreviation({"tai5-bun5", "臺文", 3000}, "tl-abbrev:tb"),
      {"tai7", "事", 3500},
  };
}

const std::vector<std::string> kSyllables = {"tl:tai", "tl:tai5", "tl:tai7", "tl:uan", "tl:uan5", "tl:bun", "tl:bun5",
                                             "tps:ㄉㄞ", "tps:ㄨㄢ", "tps:ㄅㄨㄣ"};

EngineSnapshot composing(std::string buffer) {
  EngineState state;
  state.caret = buffer.size();
  state.buffer = std::move(buffer);
  return EngineSnapshot{std::nullopt, std::move(state)};
}

std::vector<std::string> cells(const ListingAnswer& a) {
  std::vector<std::string> out;
  for (const auto& c : a.response.continuous().candidates()) {
    out.push_back(c.display_text() + "|" + c.roman() + "|" + std::to_string(c.consumed_span_end()) + "|" +
                  std::to_string(c.cell_script()));
  }
  return out;
}

class Listing : public ::testing::Test {
 protected:
  ListingAnswer list(const EngineSnapshot& snapshot, const engine::AppConfig& config = {},
                     intent::FetchAtPos fetch = {}) const {
    return list_candidates(snapshot, fetch, config, lexicon, texts);
  }
  FixtureLexicon lexicon{words(), kSyllables};
  PlainTexts texts;
};

TEST_F(Listing, NoCompositionAnswersTheIdlePreeditOnly) {
  const auto a = list(EngineSnapshot{});
  EXPECT_FALSE(a.response.is_composing());
  EXPECT_TRUE(a.response.has_preedit());
  EXPECT_FALSE(a.response.has_continuous());
  EXPECT_EQ(a.response.effect_size(), 0);
  EXPECT_FALSE(a.listing);
}

TEST_F(Listing, CandidateOrderForExactPartialAndAbbreviation) {
  struct Case {
    std::string buffer;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // The literal reading, the lead (merged with the exact word), then shorter words by cost.
      {"tai5uan5", {"tai5uan5|tai5uan5|8|0", "臺灣|tai5-uan5|8|0", "臺|tai5|4|0", "抬|tai5|4|0"}},
      // Typed case carries into every reading.
      {"Tai5", {"Tai5|Tai5|4|0", "臺|Tai5|4|0", "抬|Tai5|4|0"}},
      // Toneless: 事 (tai7) is cheaper than 抬.
      {"tai", {"tai|tai|3|0", "臺|tai5|3|0", "事|tai7|3|0", "抬|tai5|3|0"}},
      // The last syllable still being typed: the partial prefix reaches the end.
      {"taiuan", {"taiuan|taiuan|6|0", "臺灣|tai5-uan5|6|0", "臺|tai5|3|0", "事|tai7|3|0", "抬|tai5|3|0"}},
      {"tb", {"tb|tb|2|0", "臺文|tai5-bun5|2|0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cells(list(composing(c.buffer))), c.want) << c.buffer;
}

TEST_F(Listing, RemembersAbbreviationsWithTheirBasis) {
  const auto a = list(composing("tb"));
  ASSERT_TRUE(a.listing);
  EXPECT_EQ(a.listing->basis.buffer, "tb");
  EXPECT_FALSE(a.listing->basis.start);  // no conversion is asked for: the whole buffer is listed
  EXPECT_THAT(a.listing->entries, ElementsAre(ListedAbbreviation{2, "臺文", "tai5-bun5"}));
}

TEST_F(Listing, CustomAndLearnedEntriesJoinTheList) {
  intent::FetchAtPos fetch;
  fetch.user_rows.custom = {{"大灣", "tai5-uan5"}};
  // An entry without Han text and a repeat of a kept one never reach the look-up.
  fetch.user_rows.learned = {{"台灣", "tâi-uân"}, {"", "tâi-uân"}, {"台灣", "tâi uân"}};
  EXPECT_EQ(cells(list(composing("tai5uan5"), {}, fetch)),
            (std::vector<std::string>{"tai5uan5|tai5uan5|8|0", "大灣|tai5-uan5|8|0", "臺灣|tai5-uan5|8|0",
                                      "台灣|tâi-uân|8|0", "臺|tai5|4|0", "抬|tai5|4|0"}));
}

TEST_F(Listing, LiteralCandidateCanBeTurnedOff) {
  intent::FetchAtPos fetch;
  fetch.literal_roman_candidate_disabled = true;
  EXPECT_EQ(cells(list(composing("tai5"), {}, fetch)), (std::vector<std::string>{"臺|tai5|4|0", "抬|tai5|4|0"}));

  // Without dictionaries only the literal is listed; its syllables count its hyphens.
  const EmptyLexicon none;
  const auto a = list_candidates(composing("tai5-uan5"), {}, {}, none, texts);
  ASSERT_EQ(a.response.continuous().candidates_size(), 1);
  EXPECT_EQ(a.response.continuous().candidates(0).display_text(), "tai5-uan5");
  EXPECT_EQ(a.response.continuous().candidates(0).syllable_count(), 2u);
}

TEST_F(Listing, CombinedModeSplitsHanAndRomanCells) {
  engine::AppConfig combined;
  combined.set_candidate_display_mode(engine::CANDIDATE_DISPLAY_MODE_COMBINED);
  // The literal borrows the first Han candidate's display and shows only its (new) romanisation; 臺 and 抬 share
  // that romanisation, so each gives a Han cell only.
  EXPECT_EQ(cells(list(composing("tai5"), combined)),
            (std::vector<std::string>{"臺|tai5|4|2", "臺|tai5|4|1", "抬|tai5|4|1"}));

  engine::AppConfig roman_only;
  roman_only.set_candidate_display_mode(engine::CANDIDATE_DISPLAY_MODE_ROMAN_ONLY);
  EXPECT_EQ(cells(list(composing("tai5"), roman_only)), (std::vector<std::string>{"臺|tai5|4|0"}));
}

// A deferred listing leaves its candidates unbuilt; made into cells later they are the cells a listing makes at
// once, and the display texts read off them beforehand are those of those cells.
TEST_F(Listing, DeferredCellsAreTheCellsOfAListingAtOnce) {
  engine::AppConfig combined;
  combined.set_candidate_display_mode(engine::CANDIDATE_DISPLAY_MODE_COMBINED);
  engine::AppConfig tps;
  tps.set_input_mode("tps");
  const struct {
    std::string buffer;
    engine::AppConfig config;
  } cases[] = {{"tai5uan5", {}}, {"tai5", combined}, {"taiuan", combined}, {"tb", {}}, {"ㄉㄞ", tps}};
  intent::FetchAtPos fetch;
  fetch.user_rows.custom = {{std::nullopt, "Tai5"}, {"大灣", "tai5-uan5"}};
  for (const auto& c : cases) {
    fetch.cells_deferred = false;
    ListingAnswer at_once = list(composing(c.buffer), c.config, fetch);
    fetch.cells_deferred = true;
    ListingAnswer deferred = list(composing(c.buffer), c.config, fetch);
    ASSERT_TRUE(deferred.unbuilt) << c.buffer;
    EXPECT_EQ(deferred.response.continuous().candidates_size(), 0) << c.buffer;

    const std::vector<std::string> texts = distinct_display_texts(deferred, c.config);
    EXPECT_EQ(texts, distinct_display_texts(at_once, c.config)) << c.buffer;
    EXPECT_FALSE(texts.empty()) << c.buffer;
    build_cells(deferred, c.config);
    EXPECT_FALSE(deferred.unbuilt);
    EXPECT_EQ(deferred.response.SerializeAsString(), at_once.response.SerializeAsString()) << c.buffer;
  }
}

TEST_F(Listing, PhoneticSymbolModeFillsTheSymbolTextAndHasNoLiteral) {
  engine::AppConfig tps;
  tps.set_input_mode("tps");
  const auto a = list(composing("ㄉㄞ"), tps);
  std::vector<std::string> shown;
  for (const auto& c : a.response.continuous().candidates()) shown.push_back(c.tps_text() + "|" + c.roman());
  EXPECT_THAT(shown, ElementsAre("臺|tai5", "事|tai7", "抬|tai5"));

  // A TL configuration typing symbols is listed in the symbol family but shows no symbol text.
  const auto tl = list(composing("ㄉㄞ"));
  ASSERT_GT(tl.response.continuous().candidates_size(), 0);
  EXPECT_EQ(tl.response.continuous().candidates(0).tps_text(), "");
  EXPECT_EQ(tl.response.continuous().candidates(0).display_text(), "臺");
}

TEST_F(Listing, HanTextInTheListingIsNotLookedUp) {
  const auto a = list(composing("tai5臺"));
  EXPECT_TRUE(a.response.has_continuous());
  EXPECT_EQ(a.response.continuous().candidates_size(), 0);
  ASSERT_TRUE(a.listing);
  EXPECT_TRUE(a.listing->entries.empty());
}

TEST_F(Listing, SegmentListingCountsSpansFromTheBufferStart) {
  engine::AppConfig config;
  config.mutable_hanji_conversion();
  EngineState state;
  state.buffer = "ㄉㄞˊㄉㄞ";  // 8 + 6 bytes
  state.caret = state.buffer.size();
  state.conversion = Conversion{{{"臺", "tai5", "臺", 0, 8, 1}, {"事", "tai7", "事", 8, 14, 1}}};
  const auto a = list(EngineSnapshot{std::nullopt, state}, config);
  ASSERT_TRUE(a.listing);
  EXPECT_EQ(a.listing->basis.start, (std::optional<WordListStart>(InBuffer{8})));
  ASSERT_GT(a.response.continuous().candidates_size(), 0);
  for (const auto& c : a.response.continuous().candidates()) EXPECT_EQ(c.consumed_span_end(), 14u) << c.display_text();
}

TEST_F(Listing, ReopenedNailedWordIsListedWithTheBuffer) {
  engine::AppConfig config;
  config.mutable_hanji_conversion();
  EngineState state;
  state.buffer = "ㄉㄞ";
  state.caret = 0;
  NailedSegment nailed;
  nailed.typed_text = "ㄉㄞˊ";
  nailed.picked_text = "臺";
  state.nailed = {nailed};
  const auto [text, offset] = listed(ReopenLastNailed{}, state.nailed, state.buffer);
  EXPECT_EQ(text, "ㄉㄞˊㄉㄞ");
  EXPECT_EQ(offset, 0u);
  const auto a = list(EngineSnapshot{std::nullopt, state}, config);
  ASSERT_TRUE(a.listing);
  EXPECT_EQ(a.listing->basis.start, (std::optional<WordListStart>(ReopenLastNailed{})));
  EXPECT_EQ(a.listing->basis.nailed, state.nailed);
  for (const auto& c : a.response.continuous().candidates()) EXPECT_LE(c.consumed_span_end(), 14u);
}

}  // namespace
}  // namespace palvo::composing::listing

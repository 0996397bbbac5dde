/*
 * Checks how a fetch at a position gathers user rows and the previous word, lists candidates in
 * one or two passes, and remembers the resulting listing in the engine. A real EngineHandle runs
 * over scripted transitions, so listing content is fixed and the recorded queries show what each
 * pass was given. FakeRows and the service lambdas stand for the stores, the dictionary and the
 * next-word engine and note what they were asked. A test first calls compose to put a state into
 * the engine, then fetch, and then reads the recordings.
 */
#include "engine/dispatch/fetch_at_position.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace palvo::dispatch::fetch {
namespace {

using composing::EngineState;
using composing::ListingAnswer;

// Lists what it is told to and records every listing query; a Start request installs `next_state`.
class ScriptedTransitions final : public composing::Transitions {
 public:
  composing::Applied apply(const composing::Intent&, const engine::AppConfig&, composing::ConversionFrequency*,
                           const composing::ListedAbbreviations*, std::optional<EngineState>& state) override {
    // Whatever the intent says, the prepared state is installed, so the text that compose sends
    // has no influence.
    state = next_state;
    return {};
  }
  ListingAnswer list(const composing::EngineSnapshot& snapshot, const composing::intent::FetchAtPos& fetch,
                     const engine::AppConfig& config) override {
    seen.push_back(fetch);
    ListingAnswer answer;
    answer.response.set_is_composing(snapshot.state.has_value());
    // A preedit given by the caller is shown again, while a new one is numbered by pass. "preedit
    // 1" in the answer to a second pass thus proves that the first one was handed over.
    answer.response.mutable_preedit()->set_display_text(
        fetch.preedit ? fetch.preedit->display_text() : "preedit " + std::to_string(seen.size()));
    // Without a composition there are no candidates and no listing to remember.
    if (!snapshot.state) return answer;
    for (const auto& word : words) answer.response.mutable_continuous()->add_candidates()->set_display_text(word);
    composing::ListedAbbreviations listing;
    // The basis records the start, buffer and nailed words the listing was made for, which tie it
    // to this composition.
    listing.basis = {composing::listing_basis::start_of(snapshot.state, config), snapshot.state->buffer,
                     snapshot.state->nailed};
    // The span end is misused as the pass number, so a test can tell from the remembered listing
    // which pass was kept.
    listing.entries.push_back({static_cast<std::uint32_t>(seen.size()), "pass", ""});
    answer.listing = std::move(listing);
    return answer;
  }
  engine::ComposingResponse idle_response(const engine::AppConfig&) override { return {}; }

  EngineState next_state;
  // One word is listed twice on purpose, to show that frequencies are asked for once per text.
  std::vector<std::string> words = {"臺", "抬", "臺"};
  std::vector<composing::intent::FetchAtPos> seen;
};

class FakeRows final : public UserRowSource {
 public:
  std::vector<lexicon::CustomEntry> custom_entries(const CustomSearchKey& key, const engine::AppConfig&) override {
    custom_keys.push_back(key.key);
    return {{"大", "tai7"}};
  }
  std::vector<lexicon::LearnedEntry> learned_entries(const CustomSearchKey& key) override {
    learned_keys.push_back(key.key);
    return {{"台", "tâi"}};
  }
  std::vector<std::pair<std::string, std::string>> continuations(const PreviousWord& word, std::uint64_t limit) override {
    continuation_of.push_back(word.text + "/" + word.reading);
    // The user's rows and the dictionary are both expected to be asked for 30 continuations.
    EXPECT_EQ(limit, 30u);
    return typed;
  }
  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) override {
    asked_words = words;
    ranking::score::FrequencyMap map;
    // With known set to false the map stays empty, which is how a test keeps a fetch to a single
    // pass.
    if (known) map.by_display["臺"]["tâi"] = {3, 1000, 0, 0};
    return map;
  }

  bool known = true;
  std::vector<std::pair<std::string, std::string>> typed = {{"灣", "uân"}};
  std::vector<std::string> custom_keys, learned_keys, continuation_of, asked_words;
};

class FetchAtPosition : public ::testing::Test {
 protected:
  FetchAtPosition() {
    auto owned = std::make_unique<ScriptedTransitions>();
    // The plain pointer is taken before ownership moves into the engine; it stays valid as long as
    // the engine does.
    transitions = owned.get();
    engine = std::make_unique<composing::EngineHandle>(std::move(owned));
    // The lambdas read the fixture's members at call time, so a test can change the remembered
    // word between two fetches.
    services.remembered_word = [this](std::int64_t) { return remembered; };
    services.bundled_continuations = [this](const PreviousWord& word, std::uint64_t limit) {
      bundled_of.push_back(word.text + "/" + word.reading);
      EXPECT_EQ(limit, 30u);
      return std::vector<std::pair<std::string, std::string>>{{"灣", "uân"}, {"完", "uân"}};
    };
  }

  // Goes through the engine's own handle call, so the state is stored under the given generation
  // just as a real request would do it.
  void compose(EngineState state, std::uint64_t generation = 7) {
    transitions->next_state = std::move(state);
    engine::ComposingRequest start;
    start.mutable_start()->set_text("x");
    ASSERT_TRUE(engine->handle(start, config, generation));
  }

  static EngineState buffer(std::string text) {
    EngineState state;
    // The size must be read before the text is moved into the buffer on the next line. The caret
    // ends up behind the last byte.
    state.caret = text.size();
    state.buffer = std::move(text);
    return state;
  }

  ListingAnswer fetch(UserRowSource* source, std::uint64_t generation = 7) {
    return fetch_at_pos(*engine, source, services, 50'000, false, config, generation);
  }

  engine::AppConfig config;
  ScriptedTransitions* transitions = nullptr;
  std::unique_ptr<composing::EngineHandle> engine;
  FetchServices services;
  std::optional<PreviousWord> remembered;
  std::vector<std::string> bundled_of;
};

TEST_F(FetchAtPosition, GenerationMovedOnAnswersNoCompositionAndKeepsTheListing) {
  compose(buffer("tai"));
  FakeRows rows;
  fetch(&rows);
  const auto before = engine->engine_at(7)->listed;
  ASSERT_TRUE(before);

  // The composition lives under generation 7 and the fetch asks for 8. The question is answered as
  // if nothing were composed, and the listing kept under 7 stays as it was.
  const auto answer = fetch(&rows, 8);
  EXPECT_FALSE(answer.response.is_composing());
  EXPECT_FALSE(answer.response.has_continuous());
  EXPECT_FALSE(answer.listing);
  EXPECT_EQ(engine->engine_at(7)->listed, before);
}

TEST_F(FetchAtPosition, WithoutUserDataOnePassWithDictionaryContextOnly) {
  compose(buffer("tai"));
  remembered = PreviousWord{"臺", "tâi"};
  // A null source means no user data: empty custom and learned rows, and no second pass, since
  // there are no frequencies to add.
  const auto answer = fetch(nullptr);
  ASSERT_EQ(transitions->seen.size(), 1u);
  const auto& asked = transitions->seen[0];
  EXPECT_EQ(asked.now_ms, 50'000);
  EXPECT_TRUE(asked.user_rows.custom.empty());
  EXPECT_TRUE(asked.user_rows.learned.empty());
  // Both continuations come from the dictionary and share rank 1; rank 0 appears only with
  // continuations typed by the user.
  EXPECT_EQ(asked.context->rank("灣", "uân"), 1);
  EXPECT_EQ(asked.context->rank("完", "uân"), 1);
  EXPECT_THAT(bundled_of, ::testing::ElementsAre("臺/tâi"));
  EXPECT_EQ(answer.response.continuous().candidates_size(), 3);
  // The listing is remembered for the composition it was built on.
  ASSERT_TRUE(engine->engine_at(7)->listed);
  EXPECT_EQ(engine->engine_at(7)->listed->entries[0].span_end, 1u);
}

TEST_F(FetchAtPosition, UserRowsAndASecondPassWithStoredFrequencies) {
  compose(buffer("tai"));
  remembered = PreviousWord{"臺", "tâi"};
  FakeRows rows;
  const auto answer = fetch(&rows);
  EXPECT_THAT(rows.custom_keys, ::testing::SizeIs(1));
  EXPECT_THAT(rows.learned_keys, ::testing::SizeIs(1));
  EXPECT_THAT(rows.continuation_of, ::testing::ElementsAre("臺/tâi"));
  // Each listed text once, in order of first appearance.
  EXPECT_THAT(rows.asked_words, ::testing::ElementsAre("臺", "抬"));

  ASSERT_EQ(transitions->seen.size(), 2u);
  // The words to look up are known only after a first listing, so the first pass runs without
  // frequencies and the second repeats it with them.
  EXPECT_TRUE(transitions->seen[0].user_rows.frequency.by_display.empty());
  const auto& second = transitions->seen[1];
  EXPECT_EQ(second.user_rows.frequency.get("臺", "tâi").count, 3);
  ASSERT_EQ(second.user_rows.custom.size(), 1u);
  EXPECT_EQ(second.user_rows.learned.size(), 1u);
  EXPECT_EQ(second.context->rank("灣", "uân"), 0);  // typed by the user beats the dictionary's rank 1
  EXPECT_EQ(second.context->rank("完", "uân"), 1);
  // The second pass stands and is the one remembered; it shows the first pass's preedit, made once.
  EXPECT_EQ(engine->engine_at(7)->listed->entries[0].span_end, 2u);
  EXPECT_FALSE(transitions->seen[0].preedit);
  ASSERT_TRUE(second.preedit);
  EXPECT_EQ(answer.response.preedit().display_text(), "preedit 1");
}

TEST_F(FetchAtPosition, NoStoredFrequencyKeepsTheFirstPass) {
  compose(buffer("tai"));
  FakeRows rows;
  rows.known = false;
  fetch(&rows);
  // An empty frequency map would change nothing in a second listing, so the first pass is the
  // answer.
  EXPECT_EQ(transitions->seen.size(), 1u);
  EXPECT_TRUE(bundled_of.empty());  // no remembered word, no previous word
}

TEST_F(FetchAtPosition, CustomDictionaryDisabledStillReadsLearnedPhrases) {
  // The setting stops the custom lookup before the source is asked at all, not by dropping rows
  // afterwards.
  config.set_custom_dictionary_disabled(true);
  compose(buffer("tai"));
  FakeRows rows;
  fetch(&rows);
  EXPECT_TRUE(rows.custom_keys.empty());
  EXPECT_THAT(rows.learned_keys, ::testing::SizeIs(1));
  EXPECT_TRUE(transitions->seen[0].user_rows.custom.empty());
}

TEST_F(FetchAtPosition, EmptyListingTextLooksNothingUp) {
  // An empty buffer leaves no text to make a search key from, so neither kind of row is asked for.
  compose(buffer(""));
  FakeRows rows;
  fetch(&rows);
  EXPECT_TRUE(rows.custom_keys.empty());
  EXPECT_TRUE(rows.learned_keys.empty());
}

TEST_F(FetchAtPosition, PreviousWordComesFromTheNailedOrConvertedWordBeforeTheListing) {
  config.mutable_hanji_conversion();
  composing::NailedSegment picked;
  picked.picked_text = "臺";
  picked.typed_text = "ㄉㄞˊ";
  picked.picked = true;  // no reading: the typed text stands in

  // Offset 0 after a nailed word.
  EngineState after_nail = buffer("ㄨㄢˊ");
  after_nail.nailed = {picked};
  compose(after_nail);
  // A remembered word is present but must lose: the nailed word before offset 0 is closer to the
  // listing.
  remembered = PreviousWord{"never", ""};
  fetch(nullptr);
  EXPECT_THAT(bundled_of, ::testing::ElementsAre("臺/ㄉㄞˊ"));

  // ReopenLastNailed with one nailed word: the next-word engine's word instead.
  bundled_of.clear();
  EngineState reopened = after_nail;
  // With the caret at 0 the single nailed word is the one being listed again, so it cannot be its
  // own previous word.
  reopened.caret = 0;
  compose(reopened);
  fetch(nullptr);
  EXPECT_THAT(bundled_of, ::testing::ElementsAre("never/"));

  // Inside the buffer: the converted word that ends where the listing starts.
  bundled_of.clear();
  EngineState converted = buffer("ㄉㄞˊㄨㄢˊ");
  // The offsets are UTF-8 bytes: each of the two symbols takes 3 and the tone mark 2, so one
  // syllable is 8 bytes and the words cover 0 to 8 and 8 to 16. The listing is for the second
  // word, and the one ending at 8 comes before it.
  converted.conversion = composing::Conversion{{{"臺", "tai5", "臺", 0, 8, 1}, {"完", "uan5", "完", 8, 16, 1}}};
  compose(converted);
  fetch(nullptr);
  EXPECT_THAT(bundled_of, ::testing::ElementsAre("臺/tai5"));
}

// The keys typed after one word list under that word's context: the context is made once and taken again while
// it would be made of the same word, dictionary and typed continuations, and made afresh when any of them changes.
TEST_F(FetchAtPosition, ContextKeptWhileMadeOfTheSame) {
  auto dictionary = std::make_shared<int>(1);
  // Only the identity of the dictionary pointer counts, not the number behind it. The lambda
  // captures the variable by reference, so a later replacement is seen by the next fetch.
  services.dictionary = [&] { return std::shared_ptr<const void>(dictionary); };
  FakeRows rows;
  rows.known = false;  // one listing a fetch
  // Returns the context of the latest listing as a shared pointer, so that equal pointers mean
  // reuse and different ones mean a new build.
  const auto context_of_fetch = [&](std::string word) {
    remembered = PreviousWord{std::move(word), "tâi"};
    compose(buffer("uan"));
    fetch(&rows);
    return transitions->seen.back().context;
  };

  const auto first = context_of_fetch("臺");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rank("灣", "uân"), 0);
  EXPECT_EQ(first->rank("完", "uân"), 1);
  // Comparing pointers, not ranks, is what proves the reuse; a rebuilt context would have the same
  // ranks.
  EXPECT_EQ(context_of_fetch("臺"), first);
  EXPECT_THAT(bundled_of, ::testing::ElementsAre("臺/tâi"));
  EXPECT_THAT(rows.continuation_of, ::testing::SizeIs(2));  // the user's rows are read on every fetch

  struct Change {
    const char* what;
    std::function<void()> make;
    std::string word;
    std::uint8_t rank_of_wan;  // 灣 after the change
  };
  // The steps build on each other and each is compared with the one before. Going back to the
  // first word builds again, so only the latest context is kept. From the third step on 灣 is no
  // longer typed by the user and falls from rank 0 to the dictionary's 1.
  const Change changes[] = {
      {"another word", [] {}, "抬", 0},
      {"back to the first word", [] {}, "臺", 0},
      {"other typed continuations", [&] { rows.typed = {{"完", "uân"}}; }, "臺", 1},
      {"another dictionary", [&] { dictionary = std::make_shared<int>(2); }, "臺", 1},
  };
  std::shared_ptr<const ranking::context::ContextRanks> before = first;
  for (const auto& change : changes) {
    change.make();
    bundled_of.clear();
    const auto now = context_of_fetch(change.word);
    ASSERT_TRUE(now) << change.what;
    // The variable before still owns the old context, so a new one cannot land at the same address
    // and pass for it.
    EXPECT_NE(now, before) << change.what;
    EXPECT_THAT(bundled_of, ::testing::SizeIs(1)) << change.what;
    EXPECT_EQ(now->rank("灣", "uân"), change.rank_of_wan) << change.what;
    // 完 has rank 0 only while it is the typed continuation, and otherwise the dictionary's 1.
    EXPECT_EQ(now->rank("完", "uân"), rows.typed.front().first == "完" ? 0 : 1) << change.what;
    before = now;
  }

  // Nothing installed: nothing kept.
  services.dictionary = [] { return std::shared_ptr<const void>(); };
  bundled_of.clear();
  context_of_fetch("臺");
  context_of_fetch("臺");
  // Without a dictionary pointer there is nothing to compare a kept context with, so two equal
  // fetches build it twice.
  EXPECT_THAT(bundled_of, ::testing::SizeIs(2));
}

TEST(FetchAtPositionRoad, AnswersThroughTheProcessEngines) {
  // Generation 0 of a fresh process: no composition, no candidates, never a failure.
  engine::AppConfig config;
  const RequestContext context{1, 0, config};
  engine::ComposingRequest request;
  request.mutable_fetch_at_pos()->set_now_ms(1);
  engine::ComposingResponse answer;
  // Calls the production road, which uses the engine of the process and not the fixture's, so no
  // state is prepared first.
  ASSERT_TRUE(fetch_at_position(context, request, answer));
  EXPECT_FALSE(answer.is_composing());
  // Reading an unset message gives its default instance, so the count is 0 whether or not the
  // member is present.
  EXPECT_EQ(answer.continuous().candidates_size(), 0);
}

}  // namespace
}  // namespace palvo::dispatch::fetch

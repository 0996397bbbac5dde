/*
 * Tests the two sources that feed next-word predictions: continuations from the installed
 * dictionary and associations from the user store. The dictionary lookup is checked directly on a
 * lexicon of the test's own, then without a usable dictionary, then end to end with an install, a
 * reset and a predict request sharing the process-wide lexicon and engine. The user store is
 * checked through a handle that lends its associations once user data has been opened. Expected
 * words and weights come from the small lexicon fixture.
 */
#include "engine/dispatch/nextword_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/common/tests/log_capture.h"
#include "engine/dispatch/tests/dispatch_fixture.h"
#include "engine/dispatch/tests/lexicon_fixture.h"
#include "engine/dispatch/user_data_road.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/requests.h"
#include "engine/userdata/handle.h"

namespace palvo::dispatch {
namespace {

using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using testing::answer_of;
using testing::LexiconFiles;
using testing::TempDir;
using Words = std::vector<std::string>;

constexpr std::string_view kTaiuanHanji = "\u81FA\u7063";  // 臺灣
constexpr std::string_view kTaiuanTl = "t\u00E2i-u\u00E2n";
constexpr std::string_view kLang = "\u4EBA";          // 人
constexpr std::string_view kUe = "\u8A71";            // 話
constexpr std::string_view kPinn = "\u908A";          // 邊

Words hanji_of(const std::vector<nextword::AssociationHit>& hits) {
  Words out;
  for (const auto& hit : hits) out.push_back(hit.hanji);
  return out;
}

class BundledContinuations : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fills the fixture's own lexicon_, so these lookups do not depend on what the process has
    // installed.
    auto installed = lexicon::requests::handle(testing::install_request(files_), lexicon_);
    ASSERT_TRUE(installed.has_value()) << installed.error().error.text;
  }
  // Declaration order matters: files_ is written into dir_, and lexicon_ is destroyed before the
  // folder is removed.
  TempDir dir_;
  LexiconFiles files_ = testing::write_small_lexicon(dir_);
  lexicon::handle::Lexicon lexicon_;
};

TEST_F(BundledContinuations, KeyFallbackSourceMaskAndLimit) {
  const std::string lang(kLang), ue(kUe), pinn(kPinn);
  struct Case {
    const char* name;
    std::string_view word;
    std::string_view roman;
    std::uint64_t limit;
    std::uint32_t mask;
    Words hanji;
  };
  // The fixture gives 臺灣 with its reading two continuations: 人 from source bit 0x001 and 話 from
  // 0x002. Without a matching reading the lookup falls back to the last character, 灣, whose one
  // entry 邊 has bit 0x001, so mask 0x002 leaves nothing. Nine sources use bits 0 to 8, which puts
  // 0x200, bit 9, outside them. The limit 2^32 + 1 cut to 32 bits would be 1 and give 人 alone;
  // both words show that it is capped.
  const Case cases[] = {
      {"word and reading", kTaiuanHanji, kTaiuanTl, 10, nextword::kAllSources, {lang, ue}},
      {"first source only", kTaiuanHanji, kTaiuanTl, 10, 0x001, {lang}},
      {"second source only", kTaiuanHanji, kTaiuanTl, 10, 0x002, {ue}},
      {"no source", kTaiuanHanji, kTaiuanTl, 10, 0, {}},
      {"only bits past the nine sources", kTaiuanHanji, kTaiuanTl, 10, 0x200, {}},
      {"limit", kTaiuanHanji, kTaiuanTl, 1, nextword::kAllSources, {lang}},
      {"limit 0", kTaiuanHanji, kTaiuanTl, 0, nextword::kAllSources, {}},
      {"limit past 32 bits is capped, not wrapped", kTaiuanHanji, kTaiuanTl, (1ull << 32) + 1, nextword::kAllSources,
       {lang, ue}},
      {"no reading: the last character", kTaiuanHanji, "", 10, nextword::kAllSources, {pinn}},
      {"unknown reading falls back to the last character", kTaiuanHanji, "t\u00E2i-o\u00E2n", 10, nextword::kAllSources,
       {pinn}},
      {"fallback keeps the source mask", kTaiuanHanji, "", 10, 0x002, {}},
      {"empty word", "", kTaiuanTl, 10, nextword::kAllSources, {}},
      {"word without entries", kLang, "l\u00E2ng", 10, nextword::kAllSources, {}},
  };
  for (const Case& c : cases) {
    const auto hits = context::bundled_continuations_in(lexicon_, c.word, c.roman, c.limit, c.mask);
    EXPECT_EQ(hanji_of(hits), c.hanji) << c.name;
  }

  // The table compares Han text only; this lookup also checks the other fields. word is the word
  // asked about, not the continuation, and the weights arrive as 40 before 30.
  const auto hits = context::bundled_continuations_in(lexicon_, kTaiuanHanji, kTaiuanTl, 10, nextword::kAllSources);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].word, kTaiuanHanji);
  EXPECT_EQ(hits[0].tl, "l\u00E2ng");
  EXPECT_EQ(hits[0].weight, 40u);
  EXPECT_EQ(hits[1].weight, 30u);
}

// Covers two states, nothing installed and an installed state without an association reader. Both
// answer an empty list and log one Debug line, and the reason in that line tells them apart.
TEST(BundledContinuationsWithoutDictionary, AnswerNothingWithTheLexiconsReason) {
  lexicon::handle::Lexicon empty;
  {
    // The inner scope ends this capture before the second one starts, so each comparison sees the
    // log of a single lookup.
    Capture logs;
    EXPECT_TRUE(context::bundled_continuations_in(empty, kTaiuanHanji, kTaiuanTl, 10, nextword::kAllSources).empty());
    EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Debug, "dispatch::context",
                                                    "assoc.bundled_lookup_skipped: not initialized \u2014 call "
                                                    "install before search"}}));
  }
  // Moves the lexicon from not installed to installed but hollow: a default EngineState has no
  // association reader.
  empty.replace(std::make_unique<lexicon::handle::EngineState>());
  Capture logs;
  EXPECT_TRUE(context::bundled_continuations_in(empty, kTaiuanHanji, kTaiuanTl, 10, nextword::kAllSources).empty());
  EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Debug, "dispatch::context",
                                                  "assoc.bundled_lookup_skipped: internal lexicon error: association "
                                                  "reader unavailable"}}));
}

// Through the byte entry: the lexicon installed by a lexicon request feeds the predictions.
TEST(NextWordWithInstalledLexicon, PredictionsIncludeTheDictionaryContinuations) {
  TempDir dir;
  const LexiconFiles files = testing::write_small_lexicon(dir);
  engine::Request install;
  install.set_id(1);
  *install.mutable_lexicon() = testing::install_request(files);
  ASSERT_EQ(answer_of(install).error(), engine::OK);

  engine::Request reset;
  reset.set_id(2);
  // The predict request below repeats the caller generation 77. A different value would clear the
  // context and move the engine past the generation read here.
  reset.set_generation(77);
  reset.mutable_nextword()->mutable_reset_all()->mutable_input()->set_now_ms(1'000);
  const engine::Response reset_answer = answer_of(reset);
  ASSERT_EQ(reset_answer.error(), engine::OK);
  const std::uint64_t generation = reset_answer.nextword().decide().current_generation();

  engine::Request request;
  request.set_id(3);
  request.set_generation(77);
  request.mutable_config_snapshot()->set_input_mode("tl");
  engine::PredictNext& predict = *request.mutable_nextword()->mutable_predict_next();
  predict.set_word(std::string(kTaiuanHanji));
  predict.set_roman(std::string(kTaiuanTl));
  // Taken from the reset's answer, because a query with any other generation comes back stale and
  // empty.
  predict.set_query_generation(generation);
  predict.set_limit(5);
  // Only kautian is switched on, so 人 (source 0x0001, weight 40) passes and 話 (0x0002, weight 30)
  // is dropped. The weight of 40 becomes the score.
  predict.mutable_toggles()->set_kautian(true);
  const engine::Response answer = answer_of(request);
  // Done before the assertions, since a failing ASSERT returns at once and would leave the lexicon
  // installed for later tests. It also releases the lexicon before dir deletes its files.
  lexicon::handle::state().replace(nullptr);

  ASSERT_EQ(answer.error(), engine::OK);
  ASSERT_TRUE(answer.nextword().has_filter());
  const auto& predictions = answer.nextword().filter().predictions();
  ASSERT_EQ(predictions.size(), 1) << "only the kautian continuation passes the toggles";
  EXPECT_EQ(predictions[0].hanji(), kLang);
  EXPECT_EQ(predictions[0].tl(), "l\u00E2ng");
  EXPECT_DOUBLE_EQ(predictions[0].score(), 40.0);
}

TEST(UserAssociations, LentOnlyWhileUserDataIsOpenAndBackedByTheStore) {
  TempDir dir;
  // Declared after dir so that it is destroyed first, while the store's folder still exists.
  userdata::handle::UserDataHandle handle;
  // Null is the normal answer before user data is opened, so callers have to check for it.
  EXPECT_EQ(open_user_associations(handle), nullptr);

  engine::UserDataRequest open;
  open.mutable_open()->set_directory(dir.path());
  engine::UserDataResponse opened;
  ASSERT_TRUE(serve_user_data_on(handle, open, opened).has_value());
  const auto associations = open_user_associations(handle);
  ASSERT_NE(associations, nullptr);

  associations->record({{std::string(kTaiuanHanji), std::string(kTaiuanTl), std::string(kLang), "l\u00E2ng"}});
  // The write is queued to the store's worker; wait for it to land.
  std::vector<nextword::UserAssociationRow> rows;
  // Polls until the row appears, at most 500 times with 10 ms between tries, about 5 seconds. If
  // it never lands, the size check below fails instead of the test hanging.
  for (int attempt = 0; attempt < 500 && rows.empty(); ++attempt) {
    rows = associations->rows_following(kTaiuanHanji, kTaiuanTl, 10);
    if (rows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].next_word, kLang);
  EXPECT_EQ(rows[0].next_tl, "l\u00E2ng");
  // One recorded pair gives a count of 1, so the queued write was applied once.
  EXPECT_EQ(rows[0].count, 1);
}

}  // namespace
}  // namespace palvo::dispatch

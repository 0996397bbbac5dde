// The page models over the real core with a fresh user-data folder: the custom dictionary from adding to
// importing its own export, and the learning records from typing to restoring a backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "shell/app/user_data_client.h"
#include "shell/controller/testing/framework_harness.h"
#include "shell/controller/testing/real_core.h"
#include "shell/platform/local_files.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/user_data_pages/custom_dictionary_page_model.h"
#include "shell/user_data_pages/dictionary_search_model.h"
#include "shell/user_data_pages/learning_records_page_model.h"
#include "shell/user_data_pages/sheets.h"
#include "shell/user_data_pages/tests/fake_client.h"

namespace palvo::shell::user_data_pages {
namespace {
namespace fs = std::filesystem;

using testing::runUntil;

// The core is started once and shared by the whole suite, while the client, panels and request
// queue are made anew for each test. Tests therefore share stored data, and SetUp has to empty it.
class RealEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto core = shell::testing::RealCore::start("palvo-user-data-pages", fs::path(PALVO_SAMPLE_DICTIONARY),
                                                shell::testing::RealCore::UserData::inFolder);
    // A failed start returns here with core_ still null, which is why the teardown checks it
    // before removing the folder.
    ASSERT_TRUE(core) << core.error();
    core_ = *core;
  }
  static void TearDownTestSuite() {
    if (core_) core_->removeFolder();
  }

  // Each test starts from empty user data.
  void SetUp() override {
    ASSERT_TRUE(client.deleteAll());
    ASSERT_TRUE(client.clearLearningRecords());
  }

  // Turns an operation with a completion callback into a blocking step: it hands over a callback
  // that sets a flag, then drives the loop until the flag is set. Answers are delivered on that
  // loop, so without running it the callback would not come.
  template <class Op>
  void await(Op operation) {
    bool finished = false;
    operation([&] { finished = true; });
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(runUntil(core_->loop, [&] { return finished; }));
  }

  inline static shell::testing::RealCore* core_ = nullptr;

  platform::LocalFiles files;
  EngineUserDataClient client{EngineBridge::shared(), files, "1.0"};
  // Tests queue the paths here that the save and open panels will return, before they start the
  // operation that asks for one.
  platform::testing::ScriptedDesktopServices desktop;
  SystemFilePanels panels{desktop, files};
  // Declared last so that it is destroyed first: jobs still queued use the client, which must
  // outlive them.
  UserDataRequests requests{client, core_->loop};
};

TEST_F(RealEngine, CustomDictionaryRoundTripsThroughItsOwnCsvExport) {
  CustomDictionaryPageModel model(requests, panels, core_->clock);
  // Twelve words: two pages.
  std::vector<CustomDictionaryRow> added;
  for (int i = 0; i < 12; ++i) {
    // Even numbers get ka1-pi1 and odd ones tai5-uan5, six of each, which the filter step below
    // relies on. The number in the hanji keeps the twelve words distinct.
    const CustomDictionaryRow row{newEntryID(), i % 2 ? "tai5-uan5" : "ka1-pi1", "詞" + std::to_string(i)};
    added.push_back(row);
    await([&](auto done) { model.save(row, done); });
    ASSERT_EQ(model.message(), std::nullopt) << i;
  }
  EXPECT_EQ(model.list().totalCount, 12);
  EXPECT_EQ(model.list().pageCount(), 2);
  // The first page is full with ten rows; the other two are on the second page.
  EXPECT_EQ(model.list().rows.size(), 10u);

  // Edit one: the same id gets the new texts.
  auto edited = added[3];
  edited.hanji = "臺灣";
  await([&](auto done) { model.save(edited, done); });
  // The expected rows follow the edit, so the full comparison further down also proves that the
  // edit was stored under the old id and added no thirteenth row.
  added[3] = edited;

  // Filter: six of the twelve, one page, the count label shows both counts.
  model.setFilter("ka1");
  // Setting a filter neither moves the page nor fetches rows, so the page is reset and a load is
  // started by hand.
  model.setPage(0);
  await([&](auto done) { model.load(done); });
  EXPECT_EQ(model.list().matchCount, 6);
  EXPECT_EQ(model.list().countLabel(), "6 / 12");
  for (const auto& row : model.list().rows) EXPECT_EQ(row.roman, "ka-pi");  // the engine's spelling of ka1-pi1

  // Page through everything.
  model.setFilter("");
  model.setPage(0);
  await([&](auto done) { model.load(done); });
  // Copied, because turning the page replaces the model's rows.
  std::vector<CustomDictionaryRow> listed = model.list().rows;
  await([&](auto done) { model.pageForward(done); });
  EXPECT_EQ(model.list().page, 1);
  listed.insert(listed.end(), model.list().rows.begin(), model.list().rows.end());
  // Sorting makes the comparison independent of the order in which the engine lists the words. The
  // romanisation is left out because the engine returns its own spelling, not the one that was
  // saved.
  auto idsAndHanji = [](std::vector<CustomDictionaryRow> rows) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : rows) out.emplace_back(r.id, r.hanji);
    std::ranges::sort(out);
    return out;
  };
  EXPECT_EQ(idsAndHanji(listed), idsAndHanji(added));

  // Export, delete all, import the export back.
  const fs::path csv = core_->folder / "export.csv";
  desktop.saveChoices.push_back(csv);
  await([&](auto done) { model.exportCSV(done); });
  ASSERT_EQ(model.message(), std::nullopt);
  ASSERT_TRUE(fs::exists(csv));
  EXPECT_EQ(desktop.choices.back().extensions, std::vector<std::string>{"csv"});

  await([&](auto done) { model.deleteAll(done); });
  // The model was on page 1 before the deletion, so this also checks that it goes back to the
  // first page.
  EXPECT_EQ(model.list().totalCount, 0);
  EXPECT_EQ(model.list().page, 0);

  desktop.openChoices.push_back(csv);
  await([&](auto done) { model.importCSV(done); });
  // All twelve rows are new to the emptied dictionary: twelve imported, none skipped.
  EXPECT_EQ(model.message(), UserDataPageMessage::imported(12, 0));
  model.setPage(0);
  await([&](auto done) { model.load(done); });
  std::vector<CustomDictionaryRow> back = model.list().rows;
  await([&](auto done) { model.pageForward(done); });
  back.insert(back.end(), model.list().rows.begin(), model.list().rows.end());
  // Compares texts and not ids. The yardstick is the listing taken before the export, since that
  // already has the engine's spelling.
  auto texts = [](std::vector<CustomDictionaryRow> rows) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : rows) out.emplace_back(r.roman, r.hanji);
    std::ranges::sort(out);
    return out;
  };
  EXPECT_EQ(texts(back), texts(listed));
}

TEST_F(RealEngine, LearningRecordsRoundTripThroughABackup) {
  // Typing makes the records: 臺灣 picked one syllable at a time is learned as a phrase.
  {
    // The harness lives in its own block, so the typing session is closed and gone before the page
    // model reads the records.
    shell::testing::FrameworkHarness typing(DesktopCoreBridge::send, [] { return core_->runtime; });
    typing.addClient("editor");
    typing.activate("editor");
    ASSERT_TRUE(typing.type("editor", "tai5uan5"));
    ASSERT_TRUE(typing.key("editor", shell::testing::keys::down()));
    ASSERT_TRUE(typing.key("editor", shell::testing::keys::returnKey()));
    ASSERT_TRUE(typing.key("editor", shell::testing::keys::returnKey()));
    // One word is typed twice and the other once, which gives the frequency list more than one
    // row.
    for (const char* phrase : {"lau2su1", "lau2su1", "ka1pi1"}) {
      ASSERT_TRUE(typing.type("editor", phrase));
      ASSERT_TRUE(typing.key("editor", shell::testing::keys::returnKey()));
    }
    EXPECT_EQ(typing.client("editor").text(), "臺灣老師老師咖啡");
    typing.close("editor");
  }
  // The model's settings use this same store, so a kind remembered there is removed before the
  // model is built.
  core_->store.remove("learningRecordsKind");
  LearningRecordsPageModel model(requests, settings::SettingsStore(core_->store), panels, core_->clock);
  await([&](auto done) { model.load(done); });
  ASSERT_EQ(model.message(), std::nullopt);
  ASSERT_GE(model.list().rows.size(), 2u);
  // A copy, so that it stays valid when the rows are replaced after the count is changed.
  const auto frequent = model.list().rows.front();

  await([&](auto done) { model.setCount(frequent, 37, done); });
  EXPECT_EQ(model.message(), std::nullopt);
  // Looked up by id because a new count may move the row to another place in the list.
  const auto* changed = model.list().row(frequent.id());
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->count(), 37);

  model.setKind(engine::LEARNING_RECORD_KIND_LEARNED_PHRASE);
  model.setPage(0);
  await([&](auto done) { model.load(done); });
  const engine::LearningRecord* phrase = nullptr;
  for (const auto& r : model.list().rows)
    if (r.text() == "臺灣") phrase = &r;
  ASSERT_NE(phrase, nullptr);
  EXPECT_TRUE(phrase->can_add_to_custom_dictionary());
  // The pointer refers into the model's rows, which a reload would replace, so the record is
  // copied before the next operation starts.
  const auto learned = *phrase;
  await([&](auto done) { model.addToCustomDictionary(learned, learned.tl(), learned.text(), done); });
  EXPECT_EQ(model.message(), UserDataPageMessage::done(StringKey::dictionaryLearningRecordsAddedToCustomDictionary));
  model.dismissMessage();
  // Asks the client directly, past the model. SetUp emptied the dictionary, so the single row must
  // be the one just added.
  const auto custom = client.list("", 10, 0);
  ASSERT_TRUE(custom.has_value());
  ASSERT_EQ(custom->rows.size(), 1u);
  EXPECT_EQ(custom->rows.front().hanji, "臺灣");

  // Everything learned, both kinds, as the pages list it.
  auto everything = [&] {
    std::vector<std::tuple<int, std::string, std::string, std::int64_t>> out;
    for (const auto kind : {engine::LEARNING_RECORD_KIND_FREQUENCY, engine::LEARNING_RECORD_KIND_LEARNED_PHRASE}) {
      model.setKind(kind);
      model.setPage(0);
      await([&](auto done) { model.load(done); });
      for (const auto& r : model.list().rows) out.emplace_back(kind, r.text(), r.tl(), r.count());
    }
    std::ranges::sort(out);
    return out;
  };
  const auto before = everything();
  // Without this, a comparison of two empty snapshots would pass and prove nothing about the
  // backup.
  ASSERT_FALSE(before.empty());

  const fs::path backup = core_->folder / "all.palvo";
  desktop.saveChoices.push_back(backup);
  await([&](auto done) { model.exportBackup(done); });
  ASSERT_EQ(model.message(), std::nullopt);
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_EQ(desktop.choices.back().extensions, std::vector<std::string>{"palvo"});

  await([&](auto done) { model.clearAll(done); });
  EXPECT_EQ(model.message(), std::nullopt);
  // Confirms that the records are really gone, so what is found after the import must come from
  // the backup.
  EXPECT_TRUE(everything().empty());

  desktop.openChoices.push_back(backup);
  await([&](auto done) { model.importBackup(done); });
  ASSERT_TRUE(model.message());
  // Only the type of the message is checked here; the snapshot comparison below covers the
  // contents.
  EXPECT_TRUE(std::holds_alternative<UserDataPageMessage::BackupImported>(model.message()->value));
  EXPECT_EQ(everything(), before);
}

TEST_F(RealEngine, DictionarySearchFindsDictionaryAndCustomWordsUnderTheStoredSettings) {
  // Not in the sample dictionary's part of the results: this entry gives the search a custom word
  // to find beside 老師.
  ASSERT_TRUE(client.save({newEntryID(), "lau2-su1-a2", "老師仔"}));
  DictionarySearchModel model(core_->loop);  // the default look-up and settings: the configured core
  // The spaces around the query must not keep it from matching.
  model.setQuery(" lau ");
  bool finished = false;
  model.search([&] { finished = true; });
  ASSERT_TRUE(runUntil(core_->loop, [&] { return finished; }));
  ASSERT_FALSE(model.hits().empty());
  EXPECT_LE(model.hits().size(), 5u);
  // The prefix of a hit's key tells where it came from, so both sources have to appear among the
  // at most five hits.
  bool dictionaryWord = false, customWord = false;
  for (const auto& hit : model.hits()) {
    if (hit.key().starts_with("system:") && hit.hanji() == "老師") {
      dictionaryWord = true;
      EXPECT_TRUE(hit.has_moe_url());
    }
    if (hit.key().starts_with("custom:") && hit.hanji() == "老師仔") customWord = true;
  }
  EXPECT_TRUE(dictionaryWord);
  EXPECT_TRUE(customWord);
  EXPECT_FALSE(model.isSearching());
}

}  // namespace
}  // namespace palvo::shell::user_data_pages

/*
 * Tests a page model for learning records, whose kind and order are kept in a preference store.
 * The model reads both when it is built, so a test prepares the store before calling make().
 * Operations then go to the scripted client on the worker, and the tests wait on the loop for the
 * done callback. Changes and imports are followed by a reload, whether they succeed or fail, while
 * an export is not. One operation runs at a time; others started meanwhile are dropped, yet still
 * call back.
 */
#include "shell/user_data_pages/learning_records_page_model.h"

#include <gtest/gtest.h>

#include "shell/platform/testing/memory_preference_store.h"
#include "shell/user_data_pages/tests/fake_client.h"
#include "shell/user_data_pages/tests/recording_panels.h"

namespace palvo::shell::user_data_pages {
namespace {

using platform::testing::ManualClock;
using platform::testing::ManualLoop;
using platform::testing::MemoryPreferenceStore;
using testing::FakeClient;
using testing::RecordingPanels;
using testing::runUntil;
using Calls = std::vector<std::string>;
using Listing = UserDataListing<engine::LearningRecord>;

// The text fields are the same for every record, so the id alone tells them apart in the log.
engine::LearningRecord record(std::int64_t id, std::int64_t count = 1) {
  engine::LearningRecord r;
  r.set_id(id);
  r.set_text("臺灣");
  r.set_tl("tai5-uan5");
  r.set_count(count);
  return r;
}

Listing listing(std::int64_t offset, std::int64_t count, std::int64_t matching) {
  Listing l;
  // Ids start one above the offset: offset 10 with 10 rows gives ids 11 to 20, so no record has id
  // 0.
  for (std::int64_t i = 0; i < count; ++i) l.rows.push_back(record(offset + i + 1));
  l.offset = offset;
  l.matchingTotal = matching;
  l.total = matching;
  return l;
}

struct LearningRecordsModel : ::testing::Test {
  ManualClock clock{platform::WallTime(std::chrono::milliseconds(1'767'225'600'000))};  // 2026-01-01 00:00 UTC
  ManualLoop loop{clock};
  MemoryPreferenceStore store{loop};
  FakeClient client;
  RecordingPanels panels;
  UserDataRequests requests{client, loop};

  // The model is built on request rather than as a member, so that a test can fill the store
  // first. Held in a local of the test, it is also destroyed before the fixture's members.
  std::unique_ptr<LearningRecordsPageModel> make() {
    return std::make_unique<LearningRecordsPageModel>(requests, settings::SettingsStore(store), panels, clock);
  }
  template <class Op>
  void await(Op operation) {
    bool finished = false;
    operation([&] { finished = true; });
    ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  }
};

TEST_F(LearningRecordsModel, KindAndOrderComeFromThePreferencesAndAreStoredOnChange) {
  struct Case {
    std::optional<std::string> kind, order;
    LearningRecordKind expectedKind;
    LearningRecordOrder expectedOrder;
  };
  // The names must match exactly. "LearnedPhrase" differs in its capital and "most recent" in its
  // space, so both fall back to the defaults, as a missing key does.
  const Case cases[] = {
      {std::nullopt, std::nullopt, engine::LEARNING_RECORD_KIND_FREQUENCY, engine::LEARNING_RECORD_ORDER_MOST_USED},
      {"learnedPhrase", "mostRecent", engine::LEARNING_RECORD_KIND_LEARNED_PHRASE,
       engine::LEARNING_RECORD_ORDER_MOST_RECENT},
      {"LearnedPhrase", "most recent", engine::LEARNING_RECORD_KIND_FREQUENCY, engine::LEARNING_RECORD_ORDER_MOST_USED},
  };
  for (const auto& c : cases) {
    // Removes the key when the case has none; otherwise the value of the case before would still
    // be read.
    if (c.kind) store.set("learningRecordsKind", *c.kind); else store.remove("learningRecordsKind");
    if (c.order) store.set("learningRecordsOrder", *c.order); else store.remove("learningRecordsOrder");
    const auto model = make();
    EXPECT_EQ(model->kind(), c.expectedKind);
    EXPECT_EQ(model->order(), c.expectedOrder);
  }

  // The last case left unknown names in the store; clearing them starts this part from missing
  // keys.
  store.remove("learningRecordsKind");
  store.remove("learningRecordsOrder");
  const auto model = make();
  model->setSelectedRowID(3);
  const auto generation = model->list().loadGeneration;
  model->setOrder(engine::LEARNING_RECORD_ORDER_MOST_RECENT);
  EXPECT_EQ(*store.object("learningRecordsOrder")->text(), "mostRecent");
  // Changing the order outdates a running load and drops the selection, because the rows on the
  // page may be different ones.
  EXPECT_EQ(model->list().loadGeneration, generation + 1);
  EXPECT_EQ(model->selectedRowID(), std::nullopt);
  model->setOrder(engine::LEARNING_RECORD_ORDER_MOST_RECENT);
  // Setting the same order again must not count as a change, or it would throw away a load that is
  // still valid.
  EXPECT_EQ(model->list().loadGeneration, generation + 1);
  model->setKind(engine::LEARNING_RECORD_KIND_LEARNED_PHRASE);
  EXPECT_EQ(*store.object("learningRecordsKind")->text(), "learnedPhrase");
  model->setKind(static_cast<LearningRecordKind>(7));  // a number without a name removes the key
  EXPECT_EQ(store.object("learningRecordsKind"), std::nullopt);
}

TEST_F(LearningRecordsModel, AnAnswerForTheOldKindIsDroppedWithItsFailure) {
  const auto model = make();
  client.onRecords = [] { return listing(0, 3, 3); };
  bool finished = false;
  model->load([&] { finished = true; });
  // The load was sent for the earlier kind and its answer has not been delivered yet, so its three
  // rows must not appear under the new one.
  model->setKind(engine::LEARNING_RECORD_KIND_LEARNED_PHRASE);
  ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  EXPECT_TRUE(model->list().rows.empty());

  client.onRecords = [] { return UserDataResult<Listing>(std::unexpected(UserDataClientError::engineUnavailable("learningRecordsList"))); };
  // This load starts after the switch, so its failure belongs to the current kind and is shown.
  await([&](auto done) { model->load(done); });
  EXPECT_EQ(model->message(), UserDataPageMessage::failure(StringKey::dictionaryLearningRecordsReadFailed,
                                                           "the engine did not answer learningRecordsList"));
  // The 1 after "records" shows that the request carries the new kind.
  EXPECT_EQ(client.calls().back(), "records 1  10 0 0");
}

TEST_F(LearningRecordsModel, PagingStopsAtBothEnds) {
  const auto model = make();
  // Twenty matches fill two pages exactly. The second page is full, so the end has to be found
  // from the total and not from a short page.
  client.onRecords = [] { return listing(0, 10, 20); };
  await([&](auto done) { model->load(done); });
  await([&](auto done) { model->pageBackward(done); });
  client.onRecords = [] { return listing(10, 10, 20); };
  await([&](auto done) { model->pageForward(done); });
  // The next page would start at offset 20, equal to the number of matches, so no request goes
  // out.
  await([&](auto done) { model->pageForward(done); });
  // Four operations after the model was built, two of them at an end, leave two requests; the page
  // number shows up as offset 0 and then 10.
  EXPECT_EQ(client.calls(), (Calls{"records 0  10 0 0", "records 0  10 10 0"}));
  EXPECT_EQ(model->list().page, 1);
}

TEST_F(LearningRecordsModel, EachEditingOutcomeBecomesItsMessageAndTheListIsReloaded) {
  const auto model = make();
  using Message = std::optional<UserDataPageMessage>;
  // An empty `message` means that the outcome is silent. `script` sets the client's answer before
  // `run` starts the operation.
  struct Case {
    const char* name;
    std::function<void()> script;
    std::function<void(LearningRecordsPageModel::Done)> run;
    Message message;
  };
  // A record that is gone is reported as a plain notice rather than a failure, since the client
  // did answer. When clearing fails, the separate reasons are joined with line breaks into one
  // detail. The order of the cases matters to the index checks after the loop.
  const Case cases[] = {
      {"count saved", [&] { client.onSetCount = [] { return true; }; },
       [&](auto done) { model->setCount(record(1), 12, done); }, std::nullopt},
      {"count of a gone record", [&] { client.onSetCount = [] { return false; }; },
       [&](auto done) { model->setCount(record(1), 12, done); },
       UserDataPageMessage::done(StringKey::dictionaryLearningRecordGone)},
      {"delete of a gone record", [&] { client.onDeleteRecord = [] { return false; }; },
       [&](auto done) { model->deleteRecord(record(2), done); },
       UserDataPageMessage::done(StringKey::dictionaryLearningRecordGone)},
      {"delete without answer",
       [&] { client.onDeleteRecord = [] { return UserDataResult<bool>(std::unexpected(UserDataClientError::engineUnavailable("learningRecordDelete"))); }; },
       [&](auto done) { model->deleteRecord(record(2), done); },
       UserDataPageMessage::failure(StringKey::dictionaryLearningRecordsWriteFailed, "the engine did not answer learningRecordDelete")},
      {"added", [&] { client.onAdd = [] { return UserDataResult<void>{}; }; },
       [&](auto done) { model->addToCustomDictionary(record(3), "tai5", "臺", done); },
       UserDataPageMessage::done(StringKey::dictionaryLearningRecordsAddedToCustomDictionary)},
      {"add refused",
       [&] { client.onAdd = [] { return UserDataResult<void>(std::unexpected(UserDataClientError::refused("romanization has no search key"))); }; },
       [&](auto done) { model->addToCustomDictionary(record(3), "--", "臺", done); },
       UserDataPageMessage::failure(StringKey::dictionaryLearningRecordsWriteFailed, "romanization has no search key")},
      {"clear not emptied",
       [&] { client.onClear = [] { return UserDataResult<void>(std::unexpected(UserDataClientError::notEmptied({"frequency: busy", "association: busy"}))); }; },
       [&](auto done) { model->clearAll(done); },
       UserDataPageMessage::failure(StringKey::dictionaryClearLearningRecordsFailed, "frequency: busy\nassociation: busy")},
      {"backup of the wrong kind",
       [&] { client.onImportBackup = [] { return UserDataResult<BackupImportResult>(std::unexpected(UserDataClientError::refused("not a .palvo backup"))); }; },
       [&](auto done) { model->importBackup("/tmp/x.palvo", done); },
       UserDataPageMessage::failure(StringKey::commonImportFailed, "not a .palvo backup")},
      {"backup restored", [&] { client.onImportBackup = [] { return BackupImportResult{1, 2, 3, 4}; }; },
       [&](auto done) { model->importBackup("/tmp/x.palvo", done); },
       UserDataPageMessage::backupImported({1, 2, 3, 4})},
  };
  for (const auto& c : cases) {
    // A successful change leaves an older message standing, so each case must start without one.
    model->dismissMessage();
    c.script();
    const auto before = client.calls().size();
    await(c.run);
    EXPECT_EQ(model->message(), c.message) << c.name;
    const auto calls = client.calls();
    // Each case adds exactly two calls, the operation and then the reload, even when the operation
    // was refused or went unanswered.
    ASSERT_EQ(calls.size(), before + 2) << c.name;
    EXPECT_TRUE(calls.back().starts_with("records")) << c.name;
    EXPECT_TRUE(model->activity().isIdle()) << c.name;
  }
  EXPECT_EQ(client.calls()[0], "setCount 1 12");
  // With two calls a case, the fifth case, "added", starts at index 8.
  EXPECT_EQ(client.calls()[8], "add 3 tai5 臺");
}

TEST_F(LearningRecordsModel, ASuccessfulChangeLeavesAnEarlierMessageAndABusyModelDropsNewOperations) {
  const auto model = make();
  // Produces a notice that the later, successful change could wrongly clear.
  client.onDeleteRecord = [] { return false; };
  await([&](auto done) { model->deleteRecord(record(1), done); });
  const auto earlier = model->message();
  ASSERT_TRUE(earlier);
  // Succeeds and reloads the list, and neither step may remove the notice before the user has
  // dismissed it.
  await([&](auto done) { model->setCount(record(1), 3, done); });
  EXPECT_EQ(model->message(), earlier);

  bool finished = false;
  const auto sent = client.calls().size();
  // Left running on purpose: its answer is not delivered until the loop runs, so the model is busy
  // for the calls that follow.
  model->addToCustomDictionary(record(1), "a", "b", [&] { finished = true; });
  int dropped = 0;
  model->deleteRecord(record(2), [&] { ++dropped; });
  model->clearAll([&] { ++dropped; });
  model->exportBackup([&] { ++dropped; });
  model->importBackup([&] { ++dropped; });
  // All four callbacks have run before the loop does, so a dropped operation reports back within
  // its own call.
  EXPECT_EQ(dropped, 4);
  // This import was given no path and would have to ask for one; the busy check comes first, so no
  // panel opens.
  EXPECT_EQ(panels.opened, 0);
  ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  EXPECT_EQ(client.calls().size(), sent + 2);  // only the add and its reload reached the engine
}

TEST_F(LearningRecordsModel, BackupExportAndImportUseTheirPanelsAndReloadOnlyAfterImport) {
  setenv("TZ", "CST-8", 1);  // a POSIX zone: no time-zone database needed
  tzset();
  const auto model = make();
  panels.saveTo = "/tmp/b.palvo";
  await([&](auto done) { model->exportBackup(done); });
  // Eight hours east, midnight UTC is 08:00 on the same day, so the date stays at 1 January.
  EXPECT_EQ(panels.suggestedNames, std::vector<std::string>{"palvo_backup_2026-01-01.palvo"});
  EXPECT_EQ(panels.saveTypes, std::vector<ContentType>{ContentType::backup});
  EXPECT_EQ(panels.written, (std::vector<std::uint8_t>{'{', '}'}));
  // Exporting changes no records, so there is no reload after it.
  EXPECT_EQ(client.calls(), Calls{"exportBackup"});
  EXPECT_EQ(model->message(), std::nullopt);

  client.onExportBackup = [] { return UserDataResult<std::vector<std::uint8_t>>(std::unexpected(UserDataClientError::engineUnavailable("backupExport"))); };
  await([&](auto done) { model->exportBackup(done); });
  EXPECT_EQ(model->message(), UserDataPageMessage::failure(StringKey::commonExportFailed, "the engine did not answer backupExport"));
  EXPECT_EQ(panels.suggestedNames.size(), 1u);  // no panel after a failed request

  model->dismissMessage();
  // No file is queued, so the panel is cancelled and the two exports remain the only calls in the
  // log.
  await([&](auto done) { model->importBackup(done); });  // cancelled
  EXPECT_EQ(panels.openTypes, (std::vector<ContentType>{ContentType::backup, ContentType::json}));
  EXPECT_EQ(client.calls().size(), 2u);
  EXPECT_EQ(model->message(), std::nullopt);
  EXPECT_TRUE(model->activity().isIdle());
  setenv("TZ", "UTC0", 1);
  tzset();
}

TEST(LastUsedLabel, IsTheCalendarDateInTheGivenZone) {
  using std::chrono::hours;
  const std::int64_t at2213 = 1'767'305'580'000;  // 2026-01-01 22:13 UTC
  struct Case {
    std::int64_t ms;
    std::chrono::seconds offset;
    std::string label;
  };
  // Zero and negative times give an empty label. The test for that looks at the time itself,
  // before the offset is added: 1 ms at five hours west falls on 1969-12-31 and still gets its
  // date. At 22:13 UTC, eight hours east is already the next day. The largest 64-bit value lies
  // far beyond year 9999, and the label stops at that year's last day, keeping four digits for the
  // year.
  const Case cases[] = {
      {0, hours(0), ""},
      {-5, hours(0), ""},
      {1, -hours(5), "1969-12-31"},
      {at2213, hours(0), "2026-01-01"},
      {at2213, hours(8), "2026-01-02"},
      {std::numeric_limits<std::int64_t>::max(), hours(0), "9999-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(LearningRecordsPageModel::lastUsedLabel(c.ms, c.offset), c.label) << c.ms;
}

}  // namespace
}  // namespace palvo::shell::user_data_pages

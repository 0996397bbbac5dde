/*
 * Drives a custom dictionary page model against a scripted client, recording panels and a clock
 * set by hand. An operation puts a request on the worker, and its answer reaches the model only
 * when the test runs the loop, so the tests can change the filter, start a second change or
 * destroy the model while an answer is still outstanding. Results are read from the client's call
 * log and from the model's list, message and activity. The scripted answers are swapped between
 * operations, after the previous one has called its done callback.
 */
#include "shell/user_data_pages/custom_dictionary_page_model.h"

#include <gtest/gtest.h>

#include "shell/user_data_pages/tests/fake_client.h"
#include "shell/user_data_pages/tests/recording_panels.h"

namespace palvo::shell::user_data_pages {
namespace {

using platform::testing::ManualClock;
using platform::testing::ManualLoop;
using testing::customListing;
using testing::FakeClient;
using testing::RecordingPanels;
using testing::runUntil;
using Calls = std::vector<std::string>;

UserDataResult<void> refused(std::string detail) { return std::unexpected(UserDataClientError::refused(detail)); }

// The declaration order matters: the loop is built from the clock, the requests from client and
// loop, and the model from the requests, panels and clock. Members are destroyed in reverse, so
// the model goes before what it was built from.
struct CustomDictionaryModel : ::testing::Test {
  ManualClock clock{platform::WallTime(std::chrono::milliseconds(1'767'225'600'000))};  // 2026-01-01 00:00 UTC
  ManualLoop loop{clock};
  FakeClient client;
  RecordingPanels panels;
  UserDataRequests requests{client, loop};
  CustomDictionaryPageModel model{requests, panels, clock};

  // Runs `operation` with a done callback and waits for it.
  template <class Op>
  void await(Op operation) {
    // The done callback sets this flag from inside the loop, so the helper returns after the model
    // has handled the answer. On a timeout the fatal assertion leaves this helper only, and the
    // calling test goes on.
    bool finished = false;
    operation([&] { finished = true; });
    ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  }
};

TEST_F(CustomDictionaryModel, LoadsTheCurrentPageWithTheUntrimmedFilter) {
  // Fits the third page: rows 20 to 22 are the last three of 23 matches, out of 40 entries in
  // total.
  client.onList = [] { return customListing(20, 3, 23, 40); };
  model.setFilter(" tai ");
  model.setPage(2);
  await([&](auto done) { model.load(done); });
  // The log puts one space around the filter, and the filter " tai " brings its own, hence two
  // spaces on each side. Page 2 with 10 rows a page gives offset 20.
  EXPECT_EQ(client.calls(), Calls{"list  tai  10 20"});
  EXPECT_EQ(model.list().rows.size(), 3u);
  EXPECT_EQ(model.list().countLabel(), "23 / 40");
  EXPECT_EQ(model.list().page, 2);
  EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(CustomDictionaryModel, ANewFilterDropsTheOutstandingAnswerAndItsFailure) {
  client.onList = [] { return customListing(0, 4, 4, 4); };
  bool finished = false;
  model.load([&] { finished = true; });
  // The generation is what tells a current load from an outdated one. It is read after the load
  // starts, so the change of filter alone accounts for the step of one.
  const auto generation = model.list().loadGeneration;
  model.setFilter("x");
  EXPECT_EQ(model.list().loadGeneration, generation + 1);
  model.setFilter("x");  // the same text again is no change
  EXPECT_EQ(model.list().loadGeneration, generation + 1);
  // The done callback still runs for an outdated answer. Without that a caller waiting for it
  // would hang, though the four rows themselves are dropped.
  ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  EXPECT_TRUE(model.list().rows.empty());

  client.onList = [] {
    return UserDataResult<UserDataListing<CustomDictionaryRow>>(
        std::unexpected(UserDataClientError::engineUnavailable("customDictionaryList")));
  };
  finished = false;
  model.load([&] { finished = true; });
  // Makes the failing load outdated before its answer is delivered, so the error belongs to a
  // filter no longer in use and must not be shown.
  model.setFilter("xy");
  ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  EXPECT_EQ(model.message(), std::nullopt);

  // The current load's failure is shown, and the rows stay.
  client.onList = [] { return customListing(0, 2, 2, 2); };
  // Fills the list with two rows, so that the next failure has something it could wrongly clear.
  await([&](auto done) { model.load(done); });
  client.onList = [] {
    return UserDataResult<UserDataListing<CustomDictionaryRow>>(
        std::unexpected(UserDataClientError::engineUnavailable("customDictionaryList")));
  };
  await([&](auto done) { model.load(done); });
  EXPECT_EQ(model.message(), UserDataPageMessage::failure(StringKey::desktopCustomDictReadFailed,
                                                          "the engine did not answer customDictionaryList"));
  EXPECT_EQ(model.list().rows.size(), 2u);
}

TEST_F(CustomDictionaryModel, PagingStaysWithinThePagesAndSendsNothingAtTheEnds) {
  // Eleven matches at ten a page make two pages, 0 and 1.
  client.onList = [] { return customListing(0, 10, 11, 11); };
  await([&](auto done) { model.load(done); });
  // Already on page 0, so no request is sent, but the done callback must still run or this wait
  // would time out.
  await([&](auto done) { model.pageBackward(done); });
  EXPECT_EQ(client.calls().size(), 1u);
  client.onList = [] { return customListing(10, 1, 11, 11); };
  await([&](auto done) { model.pageForward(done); });
  EXPECT_EQ(model.list().page, 1);
  EXPECT_EQ(client.calls().back(), "list  10 10");
  // Another step would start at offset 20, past the eleven matches, so the call count stays at 2.
  await([&](auto done) { model.pageForward(done); });
  EXPECT_EQ(client.calls().size(), 2u);
}

TEST_F(CustomDictionaryModel, DeletingTheOnlyRowOfTheLastPageShowsThePageBeforeWithoutTheSelection) {
  client.onList = [] { return customListing(10, 1, 11, 11); };
  model.setPage(1);
  await([&](auto done) { model.load(done); });
  model.setSelectedRowID("r10");
  ASSERT_NE(model.list().selectedRow(), nullptr);
  client.onList = [] { return customListing(0, 10, 10, 10); };  // the core serves the last page that remains
  await([&](auto done) { model.deleteRow(*model.list().selectedRow(), done); });
  // The reload after the delete still asks for offset 10. The answer comes back with offset 0, and
  // the model takes its page from there instead of keeping page 1.
  EXPECT_EQ(client.calls(), (Calls{"list  10 10", "delete r10", "list  10 10"}));
  EXPECT_EQ(model.list().page, 0);
  // The selected "r10" is gone and the new rows are "r0" to "r9", so keeping the selection would
  // point at no row.
  EXPECT_EQ(model.selectedRowID(), std::nullopt);
  EXPECT_TRUE(model.activity().isIdle());
}

TEST_F(CustomDictionaryModel, ChangesRunOnlyFromIdleAndEveryFailureGetsItsTitle) {
  // A save while another change runs is dropped: nothing reaches the engine, no message.
  bool first = false, second = false;
  model.save({"A", "a", ""}, [&] { first = true; });
  // The activity changes within the call to save, before the loop has run. That is what lets the
  // next two calls be turned away.
  EXPECT_EQ(model.activity(), UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  model.save({"B", "b", ""}, [&] { second = true; });
  model.deleteAll();
  // A dropped operation calls its done callback at once, without the loop, so its caller is not
  // left waiting.
  EXPECT_TRUE(second);
  ASSERT_TRUE(runUntil(loop, [&] { return first; }));
  // The empty hanji leaves a trailing space after "save A a". Neither "B" nor the delete appears,
  // and the one accepted save is followed by its reload.
  EXPECT_EQ(client.calls(), (Calls{"save A a ", "list  10 0"}));
  EXPECT_TRUE(model.activity().isIdle());
  EXPECT_EQ(model.message(), std::nullopt);

  // `fail` installs the scripted error and `run` starts the operation that meets it; keeping them
  // apart lets the loop below count calls between the two.
  struct Case {
    std::function<void(CustomDictionaryPageModel::Done)> run;
    std::function<void()> fail;
    UserDataPageMessage message;
  };
  // The three kinds of write share one title, while export and import have their own. The client's
  // error text becomes the detail unchanged.
  const Case cases[] = {
      {[&](auto done) { model.save({"C", " ", ""}, done); }, [&] { client.onSave = [] { return refused("empty roman"); }; },
       UserDataPageMessage::failure(StringKey::desktopCustomDictWriteFailed, "empty roman")},
      {[&](auto done) { model.deleteRow({"C", "", ""}, done); },
       [&] { client.onDelete = [] { return refused("the entry was not found, so nothing was deleted"); }; },
       UserDataPageMessage::failure(StringKey::desktopCustomDictWriteFailed,
                                    "the entry was not found, so nothing was deleted")},
      {[&](auto done) { model.deleteAll(done); },
       [&] { client.onDeleteAll = [] { return UserDataResult<void>(std::unexpected(UserDataClientError::engineUnavailable("userDataReset"))); }; },
       UserDataPageMessage::failure(StringKey::desktopCustomDictWriteFailed, "the engine did not answer userDataReset")},
      {[&](auto done) { model.exportCSV(done); },
       [&] { client.onExportCSV = [] { return UserDataResult<std::vector<std::uint8_t>>(std::unexpected(UserDataClientError::engineUnavailable("customDictionaryExportCSV"))); }; },
       UserDataPageMessage::failure(StringKey::commonExportFailed, "the engine did not answer customDictionaryExportCSV")},
      {[&](auto done) { model.importCSV("/tmp/big.csv", done); },
       [&] { client.onImportCSV = [] { return UserDataResult<CustomDictionaryImportResult>(std::unexpected(UserDataClientError::refused("file is larger than 5 MB"))); }; },
       UserDataPageMessage::failure(StringKey::commonImportFailed, "file is larger than 5 MB")},
  };
  for (const auto& c : cases) {
    // The script must be in place before the request starts, because the worker reads it when it
    // makes the call.
    c.fail();
    const auto before = client.calls().size();
    await(c.run);
    // The list reload after a failed change succeeds here, and it must not wipe out the failure
    // message.
    EXPECT_EQ(model.message(), c.message);
    EXPECT_TRUE(model.activity().isIdle());
    const auto calls = client.calls();
    // After every change and import the list is reloaded; an export reloads nothing.
    const bool isExport = calls.back() == "exportCSV";
    // The first case starts with two logged calls and ends with four, the save and its reload. The
    // export adds one, so failures reload the list just as successes do.
    EXPECT_EQ(calls.size(), before + (isExport ? 1 : 2)) << calls.back();
    // Clears the message so that the next case cannot pass on one left over from this case.
    model.dismissMessage();
  }
}

TEST_F(CustomDictionaryModel, ExportSuggestsADatedNameAndACancelledPanelIsNoFailure) {
  client.onExportCSV = [] { return std::vector<std::uint8_t>{'i', 'd'}; };
  // The suggested name uses the local date. The clock stands at midnight UTC, so a zone west of it
  // would give 2025-12-31; tzset makes the C library take up the new value.
  setenv("TZ", "UTC0", 1);
  tzset();
  // No save target is set yet, which the panel treats as a cancel: the name and type are recorded,
  // but nothing is written.
  await([&](auto done) { model.exportCSV(done); });
  EXPECT_EQ(panels.suggestedNames, std::vector<std::string>{"palvo_custom_dictionary_2026-01-01.csv"});
  EXPECT_EQ(panels.saveTypes, std::vector<ContentType>{ContentType::commaSeparatedText});
  EXPECT_TRUE(panels.written.empty());
  EXPECT_EQ(model.message(), std::nullopt);
  EXPECT_TRUE(model.activity().isIdle());

  panels.saveTo = "/tmp/out.csv";
  await([&](auto done) { model.exportCSV(done); });
  EXPECT_EQ(panels.written, (std::vector<std::uint8_t>{'i', 'd'}));
  // The cancelled export is logged too, since the engine is asked for the bytes before the panel
  // opens.
  EXPECT_EQ(client.calls(), (Calls{"exportCSV", "exportCSV"}));

  // The request succeeds and the write fails, which gives the same title as a failed request, with
  // the panel's error as the detail.
  panels.writeError = "Permission denied";
  await([&](auto done) { model.exportCSV(done); });
  EXPECT_EQ(model.message(), UserDataPageMessage::failure(StringKey::commonExportFailed, "Permission denied"));
}

TEST_F(CustomDictionaryModel, ImportAsksForACsvOrTextFileAndReportsTheCounts) {
  // With no choice queued the panel is cancelled, so the import must end idle without asking the
  // engine for anything, not even a reload.
  await([&](auto done) { model.importCSV(done); });  // cancelled
  EXPECT_EQ(panels.openTypes, (std::vector<ContentType>{ContentType::commaSeparatedText, ContentType::plainText}));
  EXPECT_TRUE(client.calls().empty());
  EXPECT_TRUE(model.activity().isIdle());

  client.onImportCSV = [] { return CustomDictionaryImportResult{3, 1}; };
  panels.openChoices.push_back("/tmp/words.csv");
  bool finished = false;
  model.importCSV([&] { finished = true; });
  // Once a file is chosen the model is busy straight away, before any answer arrives.
  EXPECT_FALSE(model.activity().isIdle());
  ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  EXPECT_EQ(client.calls(), (Calls{"importCSV /tmp/words.csv", "list  10 0"}));
  EXPECT_EQ(model.message(), UserDataPageMessage::imported(3, 1));
  EXPECT_TRUE(model.activity().isIdle());
}

TEST_F(CustomDictionaryModel, AnAnswerArrivingAfterTheModelIsGoneIsDropped) {
  client.onList = [] { return customListing(0, 1, 1, 1); };
  // A second model on the same requests object, so it can be destroyed while the queue it used
  // keeps running.
  auto other = std::make_unique<CustomDictionaryPageModel>(requests, panels, clock);
  bool called = false;
  other->load([&] { called = true; });
  other.reset();
  // A job queued behind the load answers after it, so the load's answer has been through the loop by then.
  bool flushed = false;
  requests.run([](UserDataClient& c) { return c.exportCSV(); }, [&](auto) { flushed = true; });
  ASSERT_TRUE(runUntil(loop, [&] { return flushed; }));
  // Unlike an outdated load, whose done callback still runs, a load whose model is gone must not
  // call back at all.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace palvo::shell::user_data_pages

/*
 * Sends user-data requests through the dispatcher and checks the decoded answer together with the
 * log records it leaves. One ordered scenario takes the process-wide handle from not open, through
 * refused and accepted opens, to a reset, and its later steps rely on the state left by earlier
 * ones. The fixture tests instead build a handle with chosen store setups and route requests to it
 * through a file-level pointer, so they don't depend on whether the process handle is open.
 */
#include "engine/dispatch/user_data_road.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/common/tests/log_capture.h"
#include "engine/dispatch/tests/dispatch_fixture.h"
#include "engine/userdata/handle.h"

namespace palvo::dispatch {
namespace {

namespace fs = std::filesystem;
using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using testing::answer_of;
using testing::as_span;

// Both refusals and store failures are logged under this category; the level tells them apart.
constexpr std::string_view kCategory = "dispatch::user_data::with_stores";

// mkdtemp overwrites the X's in place with the name it picked, so the pattern has to be a writable
// string, and the returned path is a directory that already exists.
fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "palvo-dispatch-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Selects the user-data payload but no method. Sent as it is, this is the request refused for
// having no method; the builders below add one.
engine::Request user_data_request(std::uint32_t id) {
  engine::Request request;
  request.set_id(id);
  request.mutable_user_data();
  return request;
}

// The journal defaults to WAL, which is what makes the scenario's later open with DELETE a
// mismatch with the handle already open. An empty association path is still set explicitly.
engine::Request open_request(std::string_view directory, std::string_view association_path = "",
                             engine::UserDataJournal journal = engine::USER_DATA_JOURNAL_WAL) {
  engine::Request request = user_data_request(2);
  engine::OpenUserData& open = *request.mutable_user_data()->mutable_open();
  open.set_directory(std::string(directory));
  open.set_association_path(std::string(association_path));
  open.set_journal(journal);
  return request;
}

engine::Request list_request() {
  engine::Request request = user_data_request(3);
  request.mutable_user_data()->mutable_list_custom_entries();
  return request;
}

// Leaves the romanization unset; a test that needs one adds it to the returned request.
engine::Request usage_request(std::string_view display_text) {
  engine::Request request = user_data_request(4);
  request.mutable_user_data()->mutable_record_usage()->set_display_text(std::string(display_text));
  return request;
}

// A refusal: the request's id, FAIL_INVARIANT, no payload and the refusal's one warning.
void expect_refused(const engine::Request& request, std::string_view text) {
  // Capturing has to start before the request is served. Comparing the whole list of records also
  // catches a second warning or a missing one.
  Capture logs;
  const engine::Response answer = answer_of(request);
  EXPECT_EQ(answer.id(), request.id()) << text;
  EXPECT_EQ(answer.error(), engine::FAIL_INVARIANT) << text;
  EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET) << text;
  EXPECT_EQ(logs.records(),
            (std::vector<Record>{{Level::Warn, std::string(kCategory),
                                  fmt::format("user-data request refused (id={}): {}", request.id(), text)}}));
}

// The process has one user-data handle and it can be opened only once, so the whole life of user data as a
// client meets it is one scenario, in order.
TEST(UserDataRoad, OpenRefusalsOpeningAndRequestsOnTheProcessHandle) {
  constexpr std::string_view kNotOpen = "user data is not open yet";
  constexpr std::string_view kNotAbsolute = "user-data paths must be absolute and non-empty";
  constexpr std::string_view kOtherPaths = "user data is already open at other paths or with another journal";

  expect_refused(user_data_request(1), "user-data request has no method");
  expect_refused(list_request(), kNotOpen);
  // An empty display text is wrong too, but the closed handle is reported first. The same request
  // sent after opening gets the complaint about the text instead.
  expect_refused(usage_request(""), kNotOpen);

  const fs::path directory = make_temp_dir();
  const fs::path elsewhere = make_temp_dir();
  const fs::path association = elsewhere / "assoc.db";
  // Each of these four opens breaks the path rule differently: a relative directory, an empty one,
  // an empty one beside a valid association path, and a valid directory beside a relative
  // association path.
  expect_refused(open_request("relative/dir"), kNotAbsolute);
  expect_refused(open_request(""), kNotAbsolute);
  expect_refused(open_request("", association.string()), kNotAbsolute);
  expect_refused(open_request(directory.string(), "assoc.db"), kNotAbsolute);
  // The explicit length of 2 keeps the NUL and the x after it. Built from the literal alone, the
  // string would end at the NUL and add nothing to the directory, leaving a valid path.
  expect_refused(open_request(directory.string() + std::string("\0x", 2)),
                 "user-data paths must be UTF-8 text without NUL bytes");
  // None of the refused opens created the handle or a file.
  expect_refused(list_request(), kNotOpen);
  EXPECT_TRUE(fs::is_empty(directory));

  const engine::Request open = open_request(directory.string(), association.string());
  {
    const engine::Response answer = answer_of(open);
    EXPECT_EQ(answer.id(), 2u);
    EXPECT_EQ(answer.error(), engine::OK);
    EXPECT_TRUE(answer.user_data().has_opened());
  }
  // Opened in the foreground: the files are there when the answer comes, the association store where asked.
  EXPECT_TRUE(fs::exists(directory / "user_frequency.db"));
  EXPECT_TRUE(fs::exists(directory / "custom_dictionary.db"));
  EXPECT_TRUE(fs::exists(directory / "learned_phrases.db"));
  EXPECT_TRUE(fs::exists(association));
  // The association store went to the requested path, so no file under this name may appear in the
  // main directory.
  EXPECT_FALSE(fs::exists(directory / "user_association.db"));

  // The same paths again (a trailing slash makes no difference) are accepted; anything else is refused.
  EXPECT_EQ(answer_of(open).error(), engine::OK);
  EXPECT_EQ(answer_of(open_request(directory.string() + "/", association.string())).error(), engine::OK);
  // Each of these three opens differs from the accepted one in a single setting: the directory,
  // the association path, then the journal.
  expect_refused(open_request(elsewhere.string(), association.string()), kOtherPaths);
  expect_refused(open_request(directory.string()), kOtherPaths);
  expect_refused(open_request(directory.string(), association.string(), engine::USER_DATA_JOURNAL_DELETE),
                 kOtherPaths);

  expect_refused(usage_request(""), "usage without a display text");

  engine::Request reset = user_data_request(5);
  // Creates the reset method with no flag set, which is refused rather than taken to mean every
  // store.
  reset.mutable_user_data()->mutable_reset();
  expect_refused(reset, "reset selects no store");
  // Returns the reset message already inside the request, so setting the flags here turns the
  // refused request into a valid one with the same id, 5.
  engine::ResetUserData& all = *reset.mutable_user_data()->mutable_reset();
  all.set_frequency(true);
  all.set_association(true);
  all.set_custom_dictionary(true);
  all.set_learned_phrases(true);
  {
    const engine::Response answer = answer_of(reset);
    EXPECT_EQ(answer.id(), 5u);
    EXPECT_EQ(answer.error(), engine::OK);
    ASSERT_TRUE(answer.user_data().has_reset());
    EXPECT_TRUE(answer.user_data().reset().failures().empty());
  }

  // The handle lives as long as the process; its files go once its queued writes have landed.
  const auto opened = userdata::handle::UserDataHandle::process().instance();
  ASSERT_NE(opened, nullptr);
  for (const auto* store : {&opened->stores->frequency, &opened->stores->association,
                            &opened->stores->custom_dictionary, &opened->stores->learned_phrases}) {
    // A store pointer may be null, so each is checked first. Waiting matters because a queued
    // write could otherwise reach files that are being removed.
    if (*store) (*store)->wait_for_queued_writes();
  }
  std::error_code ignored;
  // The error-code overload keeps a failed cleanup from throwing and failing the scenario.
  fs::remove_all(directory, ignored);
  fs::remove_all(elsewhere, ignored);
}

// The road is passed as a plain function address, which can't carry a handle, so answer_on leaves
// the handle here for it. It is set just around one request, so two requests must not run through
// it at once.
userdata::handle::UserDataHandle* own_handle = nullptr;

RoadResult serve_on_own_handle(const RequestContext&, const engine::UserDataRequest& request,
                               engine::UserDataResponse& answer) {
  return serve_user_data_on(*own_handle, request, answer);
}

// Sets the handle before dispatching and clears it afterwards. The request goes through real
// encoding and decoding, so the dispatcher's id and error handling is tested along with the road.
engine::Response answer_on(userdata::handle::UserDataHandle& handle, const engine::Request& request) {
  own_handle = &handle;
  // Kept in a named string because the span passed on the next line only points into it.
  const std::string bytes = request.SerializeAsString();
  const std::vector<std::uint8_t> encoded = process_request(as_span(bytes), Roads{.user_data = &serve_on_own_handle});
  own_handle = nullptr;
  engine::Response answer;
  EXPECT_TRUE(answer.ParseFromArray(encoded.data(), static_cast<int>(encoded.size())));
  return answer;
}

// Handles of the test's own, so that what the stores can do is fixed here.
class UserDataOnOwnHandle : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = make_temp_dir(); }
  // A test's local handle is destroyed when its body ends, which is before this runs, so the
  // directory is removed after the handle is gone.
  void TearDown() override { fs::remove_all(directory_); }
  fs::path directory_;
};

TEST_F(UserDataOnOwnHandle, UsageIsHandedToTheFrequencyStoresPick) {
  std::vector<std::pair<std::string, std::string>> picks;
  userdata::handle::UserDataHandle::Options options;
  // The callback holds a reference to picks, so picks is declared before the handle and outlives
  // it.
  options.setups.write_pick = [&](const userdata::stores::UserDataStores&, std::string_view text,
                                  std::string_view tl) { picks.emplace_back(text, tl); };
  userdata::handle::UserDataHandle handle(std::move(options));
  ASSERT_EQ(answer_on(handle, open_request(directory_.string())).error(), engine::OK);

  engine::Request usage = usage_request("\u98DF\u98EF");
  // The tone marks are combining characters here, and the expected pick repeats the same sequence,
  // so a change of Unicode form on the way would fail the comparison.
  usage.mutable_user_data()->mutable_record_usage()->set_canonical_tl("tsia\u030Dh-p\u0304ng");
  const engine::Response answer = answer_on(handle, usage);
  EXPECT_EQ(answer.id(), 4u);
  EXPECT_EQ(answer.error(), engine::OK);
  EXPECT_TRUE(answer.user_data().has_usage_recorded());
  EXPECT_EQ(picks, (std::vector<std::pair<std::string, std::string>>{
                       {"\u98DF\u98EF", "tsia\u030Dh-p\u0304ng"}}));
}

TEST_F(UserDataOnOwnHandle, StoreFailureIsAnsweredIoAtErrorLevel) {
  // Stores that cannot take a usage pick: recording fails rather than reporting success.
  userdata::handle::UserDataHandle::Options options;
  // Opening still succeeds without a pick writer; the failure appears only when a usage is
  // recorded.
  options.setups.write_pick = nullptr;
  userdata::handle::UserDataHandle handle(std::move(options));
  ASSERT_EQ(answer_on(handle, open_request(directory_.string())).error(), engine::OK);

  // Started after the open, so the single record expected below can only come from the usage
  // request.
  Capture logs;
  const engine::Response answer = answer_on(handle, usage_request("\u98DF"));
  EXPECT_EQ(answer.id(), 4u);
  EXPECT_EQ(answer.error(), engine::FAIL_IO);
  EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET);
  const std::vector<Record> records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::Error);
  EXPECT_EQ(records[0].category, kCategory);
  // Only the prefix is compared; the rest is the store's own failure text.
  EXPECT_TRUE(records[0].message.starts_with("user-data store failed (id=4): ")) << records[0].message;
}

}  // namespace
}  // namespace palvo::dispatch

// The user-data handle: one opening per handle, fixed paths and journal, the opening thread.
#include "engine/userdata/handle.h"

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/userdata/custom_view.h"
#include "engine/userdata/frequency_store.h"
#include "engine/userdata/frequency_view.h"
#include "engine/userdata/learned_view.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::handle {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Tallies shared between a test and the setups made by counting_setups. The counts are atomic
// because the callbacks can run on threads other than the test's. takeover_thread is a plain
// string, so a test may read it only after the opening is known to be done.
struct Counters {
  std::atomic<int> schema_runs{0};
  std::atomic<int> takeovers{0};
  std::string takeover_thread;
};

// Keeps each store's own known_version and mark_on_open but swaps in a test schema, so version
// refusal and adoption marks still differ per store as they do by default. The callbacks hold the
// counters by shared pointer, which keeps them alive on whichever thread the opening runs.
StoreSetups counting_setups(const std::shared_ptr<Counters>& counters) {
  StoreSetups setups = stores::default_store_setups();
  for (auto* setup : {&setups.frequency, &setups.association, &setups.custom_dictionary, &setups.learned_phrases}) {
    auto schema = testing::table_schema(setup->schema.known_version, setup->schema.mark_on_open);
    // The original function is copied out first because apply_schema is overwritten next. The
    // wrapper adds one to the count and then calls this copy, so a full opening of four stores
    // counts 4.
    auto create = schema.apply_schema;
    schema.apply_schema = [counters, create](Connection& c) {
      ++counters->schema_runs;
      return create(c);
    };
    setup->schema = schema;
  }
  // Replaces the default takeover step, so these tests see only whether, how often and on which
  // thread it ran. The name is stored before the count goes up, so a seen count implies a written
  // name.
  setups.finish_takeover = [counters](const UserDataStores&) {
    // Zero-filled, so the name reads as empty if the call fails.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    counters->takeover_thread = name;
    ++counters->takeovers;
  };
  return setups;
}

// association_path stays unset, which puts the association file inside the directory as
// user_association.db.
OpenRequest request_for(const TempDir& dir, std::int32_t journal = 0, bool in_background = false) {
  OpenRequest request;
  request.directory = dir.path().string();
  request.journal = journal;
  request.in_background = in_background;
  return request;
}

// One handle serves all the cases, so the test also shows that a refused request leaves nothing
// behind that changes the answer to the next one.
TEST(HandleOpen, RefusesBadPathsAndStaysEmpty) {
  struct Case {
    std::string directory;
    std::string association;
    std::string_view refusal;
  };
  // The explicit length 8 keeps the NUL inside "/tmp/a\0b"; without it the string would end after
  // "/tmp/a" and be a valid path. The byte FF never occurs in UTF-8, and C3 must be followed by a
  // continuation byte, which "(" is not. A bad association path is refused even when the directory
  // is good.
  const Case cases[] = {
      {"", "", "user-data paths must be absolute and non-empty"},
      {"relative/dir", "", "user-data paths must be absolute and non-empty"},
      {"", "/x/assoc.db", "user-data paths must be absolute and non-empty"},
      {"/tmp/ok", "assoc.db", "user-data paths must be absolute and non-empty"},
      {std::string("/tmp/a\0b", 8), "", "user-data paths must be UTF-8 text without NUL bytes"},
      {"/tmp/\xFF\xFE", "", "user-data paths must be UTF-8 text without NUL bytes"},
      {"/tmp/ok", "/tmp/\xC3(", "user-data paths must be UTF-8 text without NUL bytes"},
  };
  UserDataHandle handle;
  for (const auto& c : cases) {
    OpenRequest request;
    request.directory = c.directory;
    request.association_path = c.association;
    auto opened = handle.open(request);
    // Must be an ASSERT: error() may not be called on a result that holds a value.
    ASSERT_FALSE(opened) << c.directory;
    EXPECT_EQ(opened.error(), c.refusal) << c.directory;
    EXPECT_EQ(handle.instance(), nullptr);
  }
}

TEST(HandleOpen, OpensFourStoresAndFinishesBeforeAnswering) {
  LogCapture logs;
  TempDir dir;
  TempDir elsewhere;
  auto counters = std::make_shared<Counters>();
  UserDataHandle handle({counting_setups(counters)});
  // Journal number 1 selects the Delete mode, which is checked below on the handle and on each
  // store. Only the association file has a path of its own; the other three must stay in the
  // directory.
  OpenRequest request = request_for(dir, 1);
  request.association_path = (elsewhere / "assoc.db").string();
  ASSERT_TRUE(handle.open(request));
  auto opened = handle.instance();
  ASSERT_NE(opened, nullptr);
  // No waiting is needed here: without in_background, open returns only after the opening has
  // ended, takeover included.
  EXPECT_TRUE(opened->finished->done());
  EXPECT_EQ(opened->journal, JournalMode::Delete);
  for (const auto& db : {opened->stores->frequency, opened->stores->association, opened->stores->custom_dictionary,
                         opened->stores->learned_phrases}) {
    EXPECT_TRUE(db->ready()) << db->name();
    EXPECT_TRUE(std::filesystem::exists(db->path())) << db->path();
    EXPECT_EQ(db->journal(), JournalMode::Delete);
  }
  EXPECT_EQ(opened->stores->frequency->path(), dir / "user_frequency.db");
  EXPECT_EQ(opened->stores->association->path(), elsewhere / "assoc.db");
  EXPECT_EQ(opened->stores->custom_dictionary->path(), dir / "custom_dictionary.db");
  EXPECT_EQ(opened->stores->learned_phrases->path(), dir / "learned_phrases.db");
  EXPECT_EQ(opened->stores->custom_dictionary->name(), "CustomDictionaryStore");
  EXPECT_EQ(counters->takeovers.load(), 1);
  // The custom dictionary is left for its own adoption step to mark.
  EXPECT_EQ(testing::query_file(dir / "custom_dictionary.db", "PRAGMA application_id;"), 0);
  // An SQLite file that was never marked has application_id 0. The two stores differ because
  // counting_setups passes on each one's mark_on_open.
  EXPECT_EQ(testing::query_file(dir / "user_frequency.db", "PRAGMA application_id;"), database::kAdoptionMark);
  EXPECT_TRUE(logs.contains("Info userdata::handle: user_data.open frequency=true association=true "
                            "custom_dictionary=true learned_phrases=true"));
}

TEST(HandleOpen, LaterRequestsMustNameTheSamePathsAndJournal) {
  TempDir dir;
  TempDir other;
  auto counters = std::make_shared<Counters>();
  UserDataHandle handle({counting_setups(counters)});
  ASSERT_TRUE(handle.open(request_for(dir, 0)));
  // Kept to compare by pointer: a later request, accepted or refused, must leave this same
  // instance in place.
  const auto first = handle.instance();

  struct Case {
    std::string directory;
    std::string association;
    std::int32_t journal;
    bool accepted;
  };
  const std::string d = dir.path().string();
  // Paths are compared after normalising, not as text: with /tmp/x as the directory, the second
  // case asks for "//tmp/x//." and still matches. An empty association path counts as the default
  // file in the directory, so naming that file outright is the same request.
  const Case cases[] = {
      {d + "/", "", 0, true},                               // trailing separator
      {"/" + d + "//.", "", 0, true},                       // doubled separators and "."
      {d, "", 7, true},                                     // an unnamed journal number is the write-ahead log
      {d, "", 1, false},                                    // another journal
      {other.path().string(), "", 0, false},                // another directory
      {d, (other / "a.db").string(), 0, false},             // another association file
      {d, (dir / "user_association.db").string(), 0, true}, // the same file named outright
  };
  for (const auto& c : cases) {
    OpenRequest request;
    request.directory = c.directory;
    request.association_path = c.association;
    request.journal = c.journal;
    auto opened = handle.open(request);
    EXPECT_EQ(opened.has_value(), c.accepted) << c.directory << " " << c.association << " " << c.journal;
    if (!opened) {
      EXPECT_EQ(opened.error(), "user data is already open at other paths or with another journal");
    }
    EXPECT_EQ(handle.instance(), first);
  }
  // Four is one schema run per store from the first open. The four accepted repeats and the three
  // refusals add none.
  EXPECT_EQ(counters->schema_runs.load(), 4) << "the files open once";
  EXPECT_EQ(counters->takeovers.load(), 1);
}

TEST(HandleOpen, ConcurrentFirstOpensBuildTheStoresOnce) {
  TempDir dir;
  auto counters = std::make_shared<Counters>();
  UserDataHandle handle({counting_setups(counters)});
  std::vector<std::thread> threads;
  std::atomic<int> accepted{0};
  for (int i = 0; i < 8; ++i) {
    // The loop counter is captured by value because it changes while the threads start. The rest
    // may be captured by reference since all threads are joined before those objects go away. Even
    // numbers ask for a background opening, odd ones for one on the calling thread.
    threads.emplace_back([&, i] {
      if (handle.open(request_for(dir, 0, i % 2 == 0))) ++accepted;
    });
  }
  for (auto& t : threads) t.join();
  auto opened = handle.instance();
  ASSERT_NE(opened, nullptr);
  // The request that won may have been a background one, so joining the callers does not prove
  // that the opening is over. The counters are settled only after this call.
  handle.finish(*opened);
  // The seven that lost the race are accepted as well, since they name the same paths and journal.
  EXPECT_EQ(accepted.load(), 8);
  EXPECT_EQ(counters->schema_runs.load(), 4);
  EXPECT_EQ(counters->takeovers.load(), 1);
}

TEST(HandleOpen, BackgroundOpeningRunsOnItsOwnThread) {
  TempDir dir;
  auto counters = std::make_shared<Counters>();
  UserDataHandle handle({counting_setups(counters)});
  ASSERT_TRUE(handle.open(request_for(dir, 0, /*in_background=*/true)));
  auto opened = handle.instance();
  ASSERT_NE(opened, nullptr);
  // Not through the guard: this thread would run the opening itself if it got there first.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline turns an opening that never ends into a failed test instead of a hang. The ASSERT
  // after the loop also stops the test before it reads takeover_thread while the opening could
  // still be writing it.
  while (!opened->finished->done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(opened->finished->done());
  EXPECT_EQ(counters->takeovers.load(), 1);
  // At 15 characters the name just fits the Linux limit of 16 bytes with its terminator.
  EXPECT_EQ(counters->takeover_thread, "palvo-user-data");
  EXPECT_TRUE(opened->stores->learned_phrases->ready());
}

TEST(HandleOpen, OpeningThreadThatCannotStartRunsHere) {
  LogCapture logs;
  TempDir dir;
  auto counters = std::make_shared<Counters>();
  // An atomic cannot be copied, so it sits behind a shared pointer; copies of the callback then
  // count together.
  auto starts = std::make_shared<std::atomic<int>>(0);
  UserDataHandle::Options options{counting_setups(counters)};
  // The four workers start first; the fifth thread is the opening thread.
  options.start_thread = [starts](std::move_only_function<void()> body)
      -> std::expected<std::thread, std::error_code> {
    // Only the fifth start fails. The workers, numbers 1 to 4, get real threads, so the stores
    // themselves can still open.
    if (++*starts == 5) return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    return database::start_std_thread(std::move(body));
  };
  UserDataHandle handle(std::move(options));
  // A thread that cannot start is no failure for the caller: open still succeeds, and done() holds
  // at once, without polling, because the work was done before it returned.
  ASSERT_TRUE(handle.open(request_for(dir, 0, /*in_background=*/true)));
  EXPECT_TRUE(handle.instance()->finished->done()) << "the opening ran on the calling thread";
  EXPECT_EQ(counters->takeovers.load(), 1);
  // Only the start of the line is matched, as the error text after it depends on the platform.
  EXPECT_TRUE(logs.contains("Error userdata::handle: user_data.open_thread_failed error="));
}

TEST(HandleOpen, AStoreThatFailsIsReportedAndTheOthersWork) {
  LogCapture logs;
  TempDir dir;
  // Must exist before the open. Version 11 is above the store's known_version, which
  // counting_setups took over from the default setup, so the store refuses the file.
  testing::make_sqlite_file(dir / "custom_dictionary.db", 1, /*user_version=*/11);
  auto counters = std::make_shared<Counters>();
  UserDataHandle handle({counting_setups(counters)});
  // open succeeds although one store stays closed, so callers must ask each store for ready()
  // before relying on it.
  ASSERT_TRUE(handle.open(request_for(dir)));
  auto opened = handle.instance();
  EXPECT_FALSE(opened->stores->custom_dictionary->ready());
  EXPECT_TRUE(opened->stores->frequency->ready());
  EXPECT_TRUE(opened->stores->association->ready());
  EXPECT_TRUE(opened->stores->learned_phrases->ready());
  EXPECT_EQ(counters->takeovers.load(), 0) << "no adoption for a store that did not open";
  EXPECT_TRUE(logs.contains("user_data.open frequency=true association=true custom_dictionary=false "
                            "learned_phrases=true"));
  EXPECT_EQ(logs.count(fmt::format("Warn userdata::handle: user_data.store_closed name=CustomDictionaryStore "
                                        "error={}: user_version 11 is newer than this build knows",
                                        (dir / "custom_dictionary.db").string())),
            1u);
}

TEST(HandleOpen, OpeningReadsTheViewsTheFirstKeyNeeds) {
  TempDir dir;
  // Uses the default setups, because the held views read the real tables that the test schema
  // would not provide.
  UserDataHandle handle;
  ASSERT_TRUE(handle.open(request_for(dir, 0, /*in_background=*/true)));
  const auto opened = handle.instance();
  ASSERT_NE(opened, nullptr);
  handle.finish(*opened);
  const auto& stores = *opened->stores;
  // The held view belongs to the reader connection, so its counter has to be read through read().
  // A failed read yields an error, which never equals 1u, so it fails the checks too.
  const auto frequency_whole_reads = [&] {
    return stores.frequency->read([](Connection& reader) -> std::expected<std::uint64_t, SqliteError> {
      return reader.kept<frequency::HeldFrequencyView>().whole_reads;
    });
  };
  EXPECT_EQ(frequency_whole_reads(), 1u) << "read once by the opening";
  EXPECT_EQ(stores.learned_phrases->read([](Connection& reader) -> std::expected<std::uint64_t, SqliteError> {
    return reader.kept<learned_phrases::HeldLearnedView>().whole_reads;
  }),
            1u);
  EXPECT_EQ(stores.custom_dictionary->read([](Connection& reader) -> std::expected<bool, SqliteError> {
    return reader.kept<custom_dictionary::HeldView>().view.has_value();
  }),
            true);

  // A word learned after opening reaches the held rows through the change log, not by a whole read.
  stores.record_usage("台灣", "tai5-uan5", std::string("台灣"), false);
  // The usage record is only queued; without this wait the look-up could run before the row is
  // written.
  stores.frequency->wait_for_queued_writes();
  auto rows = frequency::UserFrequencyStore::of(stores).rows_for_words(std::vector<std::string>{"台灣"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().count, 1);
  // Still 1 after both the write and the look-up, so the new row did not come from a second whole
  // read.
  EXPECT_EQ(frequency_whole_reads(), 1u);
}

TEST(HandleProcess, OneHandlePerProcess) {
  // Only the address is compared and nothing is opened: the process handle outlives this test, and
  // its first opening would fix the paths for everything after it.
  EXPECT_EQ(&UserDataHandle::process(), &UserDataHandle::process());
}

}  // namespace
}  // namespace palvo::userdata::handle

// Serving open, usage recording and reset over the protocol messages.
#include "engine/userdata/requests.h"

#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::requests {
namespace {

using testing::LogCapture;
using testing::open_request;
using testing::TempDir;

// Filled by the stubbed write_pick and read back by the test. Both hold it through a shared_ptr,
// so the callback can still append safely if it outlives the test's own reference. Pairs stay in
// arrival order, text first and tl second.
struct Picks {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> seen;
};

// Four stores over the test table; the association store's reset fails when `failing_association` is set.
handle::UserDataHandle::Options test_options(const std::shared_ptr<Picks>& picks, bool failing_association = false) {
  handle::UserDataHandle::Options options;
  options.setups = stores::default_store_setups();
  // The known version and the mark_on_open flag are read from the production schema before the
  // assignment replaces it, so versions stay real while the tables shrink to the single table t.
  // One INSERT and one COUNT then work on any of the four files.
  for (auto* setup : {&options.setups.frequency, &options.setups.association, &options.setups.custom_dictionary,
                      &options.setups.learned_phrases}) {
    setup->schema = testing::table_schema(setup->schema.known_version, setup->schema.mark_on_open);
    setup->delete_all = [](Connection& c) { return stores::empty_tables(c, {"t"}); };
  }
  if (failing_association) {
    // This has to follow the loop above, which would otherwise overwrite it with the working
    // delete. The error is returned without touching the database, so the failure is the same on
    // each run and its text can be compared exactly.
    options.setups.association.delete_all = [](Connection&) -> std::expected<void, database::UserDataDatabaseError> {
      return std::unexpected(SqliteError{5, "database is locked"});
    };
  }
  // The callback takes the place of the frequency store's write, so a recorded usage adds nothing
  // to user_frequency.db here. It captures the shared_ptr by value because the options are moved
  // into a handle after this function has returned.
  options.setups.write_pick = [picks](const stores::UserDataStores&, std::string_view text, std::string_view tl) {
    std::lock_guard lock(picks->mutex);
    picks->seen.emplace_back(text, tl);
  };
  return options;
}

// Calling mutable_reset() selects the method even when the four flags are false, so an all-false
// request gets as far as the "reset selects no store" answer instead of being taken for a request
// without a method.
engine::UserDataRequest reset_request(bool frequency, bool association, bool custom, bool learned) {
  engine::UserDataRequest request;
  auto* reset = request.mutable_reset();
  reset->set_frequency(frequency);
  reset->set_association(association);
  reset->set_custom_dictionary(custom);
  reset->set_learned_phrases(learned);
  return request;
}

// An empty text still selects the record-usage method, because mutable_record_usage() creates the
// submessage. That is what lets a test tell "no method" from "method with an empty text".
engine::UserDataRequest usage_request(std::string text, std::string tl = "") {
  engine::UserDataRequest request;
  request.mutable_record_usage()->set_display_text(std::move(text));
  request.mutable_record_usage()->set_canonical_tl(std::move(tl));
  return request;
}

// Writes through a connection of its own, separate from the handle's, and closes it on return. The
// file and its table t must already exist, because the open flag does not create a file. A failed
// ASSERT leaves only this helper; the calling test goes on.
void add_rows(const std::filesystem::path& path, int rows) {
  auto c = Connection::open(path.string(), 2 /* SQLITE_OPEN_READWRITE */);
  ASSERT_TRUE(c);
  for (int i = 0; i < rows; ++i) ASSERT_TRUE(c->execute("INSERT INTO t(v) VALUES ('x');"));
}

// The handle is built but never opened, so a request with a method must get the "not open yet"
// text, and only the request without a method gets a different one. The exact texts matter because
// they show which check answered first.
TEST(Serve, RefusalsBeforeTheHandleIsOpen) {
  auto picks = std::make_shared<Picks>();
  handle::UserDataHandle handle(test_options(picks));
  struct Case {
    engine::UserDataRequest request;
    std::string_view refusal;
  };
  engine::UserDataRequest list;
  // Touching the mutable field is enough to select the method; the message itself stays empty.
  list.mutable_list_custom_entries();
  const Case cases[] = {
      {engine::UserDataRequest(), "user-data request has no method"},
      {usage_request(""), "user data is not open yet"},  // the handle test comes before the text test
      {usage_request("好"), "user data is not open yet"},
      {reset_request(true, false, false, false), "user data is not open yet"},
      {list, "user data is not open yet"},
  };
  for (const auto& c : cases) {
    auto served = serve(handle, c.request);
    // This must be an ASSERT: reading error() from a result that holds a value is undefined
    // behaviour.
    ASSERT_FALSE(served) << c.refusal;
    EXPECT_EQ(served.error().kind, PageFailure::Kind::Refused);
    EXPECT_EQ(served.error().text, c.refusal);
  }
  EXPECT_TRUE(picks->seen.empty());
}

// Opening is repeatable with the same directory and journal, and refused with a different
// directory. The handle therefore keeps its first paths for the rest of its life in this test.
TEST(Serve, OpenAnswersOpenedAndRefusesOtherPaths) {
  TempDir dir;
  TempDir other;
  auto picks = std::make_shared<Picks>();
  handle::UserDataHandle handle(test_options(picks));
  auto opened = serve(handle, open_request(dir));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->has_opened());
  EXPECT_TRUE(serve(handle, open_request(dir)));

  auto elsewhere = serve(handle, open_request(other));
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().text, "user data is already open at other paths or with another journal");
  engine::UserDataRequest relative;
  // The handle is already open at another place, yet the answer names the relative path. The check
  // of the path's form thus comes before the comparison with the open paths.
  relative.mutable_open()->set_directory("data");
  auto refused = serve(handle, relative);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, PageFailure::Kind::Refused);
  EXPECT_EQ(refused.error().text, "user-data paths must be absolute and non-empty");
}

// Only a text of length zero is refused. Two spaces are a valid text and must reach the pick
// untrimmed, and a missing tl arrives as an empty string.
TEST(Serve, RecordUsageHandsThePickOnAsSent) {
  TempDir dir;
  auto picks = std::make_shared<Picks>();
  handle::UserDataHandle handle(test_options(picks));
  ASSERT_TRUE(serve(handle, open_request(dir)));
  auto empty = serve(handle, usage_request(""));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text, "usage without a display text");
  auto spaces = serve(handle, usage_request("  "));
  ASSERT_TRUE(spaces);
  EXPECT_TRUE(spaces->has_usage_recorded());
  ASSERT_TRUE(serve(handle, usage_request("台灣", "tai5-uan5")));
  std::lock_guard lock(picks->mutex);
  // Two pairs for three requests: the refused empty text never reached the callback.
  EXPECT_EQ(picks->seen, (std::vector<std::pair<std::string, std::string>>{{"  ", ""}, {"台灣", "tai5-uan5"}}));
}

// A valid request that no store can take must fail as StoreFailed and not as Refused, so the
// caller can tell a request it should not have sent from a pick that was not kept.
TEST(Serve, RecordUsageWithoutAFrequencyStoreIsNotReportedAsRecorded) {
  TempDir dir;
  handle::UserDataHandle handle;  // production setups before the frequency store plugs in its pick
  if (handle.setups().write_pick) GTEST_SKIP() << "the frequency store provides its pick";
  engine::UserDataRequest open = open_request(dir);
  ASSERT_TRUE(serve(handle, open));
  auto recorded = serve(handle, usage_request("好"));
  ASSERT_FALSE(recorded);
  EXPECT_EQ(recorded.error().kind, PageFailure::Kind::StoreFailed);
}

TEST(Reset, EmptiesTheSelectedStoresOnly) {
  TempDir dir;
  auto picks = std::make_shared<Picks>();
  handle::UserDataHandle handle(test_options(picks));
  ASSERT_TRUE(serve(handle, open_request(dir)));
  // Rows can be added only after the open above, since opening runs the schema that creates table
  // t in the four files.
  for (auto file : {"user_frequency.db", "user_association.db", "custom_dictionary.db", "learned_phrases.db"}) {
    add_rows(dir / file, 3);
  }
  auto nothing = serve(handle, reset_request(false, false, false, false));
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().text, "reset selects no store");

  // The custom dictionary is left out on purpose. Its three rows must survive, while the other
  // three counts drop from 3 to 0.
  auto reset = serve(handle, reset_request(true, true, false, true));
  ASSERT_TRUE(reset);
  ASSERT_TRUE(reset->has_reset());
  EXPECT_EQ(reset->reset().failures_size(), 0);
  EXPECT_EQ(testing::query_file(dir / "user_frequency.db", "SELECT COUNT(*) FROM t;"), 0);
  EXPECT_EQ(testing::query_file(dir / "user_association.db", "SELECT COUNT(*) FROM t;"), 0);
  EXPECT_EQ(testing::query_file(dir / "custom_dictionary.db", "SELECT COUNT(*) FROM t;"), 3);
  EXPECT_EQ(testing::query_file(dir / "learned_phrases.db", "SELECT COUNT(*) FROM t;"), 0);
}

TEST(Reset, AFailingStoreIsListedAndTheOthersAreStillEmptied) {
  // Declared first and so destroyed last: the sink stays installed while the handle below shuts
  // down.
  LogCapture logs;
  TempDir dir;
  testing::make_sqlite_file(dir / "user_frequency.db", 1, /*user_version=*/99);  // stays closed
  auto picks = std::make_shared<Picks>();
  handle::UserDataHandle handle(test_options(picks, /*failing_association=*/true));
  ASSERT_TRUE(serve(handle, open_request(dir)));
  // These rows give the zero count at the end its meaning. Without them the file would look
  // emptied even if the association failure had stopped the reset early.
  add_rows(dir / "learned_phrases.db", 2);

  // Three outcomes meet in one request: the closed frequency store is replaced by a fresh file,
  // the association store fails through the injected error, and the custom and learned stores are
  // emptied. Only the second one counts as a failure.
  auto reset = serve(handle, reset_request(true, true, true, true));
  ASSERT_TRUE(reset) << "a store that cannot be emptied is no failure of the request";
  const auto& failures = reset->reset().failures();
  ASSERT_EQ(failures.size(), 1) << "the closed frequency store got a fresh file";
  // A failure entry is the store's name, a colon and the error text. The same name and text must
  // also reach the log, which is checked last.
  EXPECT_EQ(failures[0], "user_association: database is locked");
  EXPECT_EQ(testing::query_file(dir / "learned_phrases.db", "SELECT COUNT(*) FROM t;"), 0);
  EXPECT_TRUE(logs.contains(
      "Error userdata::requests: user_data.reset_failed store=user_association error=database is locked"));
}

// Midnight UTC, which gives the suffix 20240101T000000Z in the name of a moved-aside file.
const auto kResetTime = std::chrono::system_clock::time_point(std::chrono::seconds(1704067200));  // 2024-01-01

// The real stores, with the clock fixed so a moved-aside file has a known name.
handle::UserDataHandle::Options real_store_options() {
  handle::UserDataHandle::Options options;
  options.clock = [] { return kResetTime; };
  return options;
}

// Searches the raw bytes and not the rows, so it also finds text left in free pages or in the log,
// which no query would return.
bool file_holds(const std::filesystem::path& path, std::string_view text) {
  return testing::read_file(path).find(text) != std::string::npos;
}

// The cleared text must be gone from every file of the store, the write-ahead log included.
TEST(Reset, ClearedTextIsGoneFromTheDisk) {
  // Each case has a text of its own, so a hit in one store's files cannot come from another store,
  // and its reset selects just the store that the text was written to.
  struct Case {
    std::string_view file;
    std::string_view insert;
    std::string_view secret;
    engine::UserDataRequest reset;
  };
  const Case cases[] = {
      {"user_frequency.db", "INSERT INTO user_frequency (word, tl) VALUES ('SECRET-frequency', 'x');",
       "SECRET-frequency", reset_request(true, false, false, false)},
      {"user_association.db", "INSERT INTO user_association (prev_word, next_word) VALUES ('SECRET-association', 'y');",
       "SECRET-association", reset_request(false, true, false, false)},
      {"custom_dictionary.db", "INSERT INTO custom_dictionary (id, roman, hanzi) VALUES ('A', 'SECRET-custom', 'z');",
       "SECRET-custom", reset_request(false, false, true, false)},
      {"learned_phrases.db",
       "INSERT INTO learned_phrases (roman, hanzi, updated_at) VALUES ('SECRET-learned', 'w', '2024-01-01 00:00:00');",
       "SECRET-learned", reset_request(false, false, false, true)},
  };
  TempDir dir;
  handle::UserDataHandle handle(real_store_options());
  engine::UserDataRequest open = open_request(dir);
  // open_request asks for the DELETE journal, so this must come after it. With the write-ahead
  // log, inserted text can sit in a second file beside the database, which is the harder case for
  // a reset.
  open.mutable_open()->set_journal(engine::USER_DATA_JOURNAL_WAL);
  ASSERT_TRUE(serve(handle, open));
  for (const Case& c : cases) {
    const auto path = dir / c.file;
    testing::exec_file(path, c.insert);
    // The copy kept when the file was taken over from an older program holds typed text too.
    testing::write_file(dir / (std::string(c.file) + ".pre-engine"), std::string(c.secret));
    // Matches by the start of the file name, so for user_frequency.db it also covers
    // user_frequency.db-wal and user_frequency.db.pre-engine. It lists the directory anew on each
    // call, because the reset may add or remove files.
    const auto files_holding = [&] {
      int n = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with(c.file) && file_holds(entry.path(), c.secret)) ++n;
      }
      return n;
    };
    ASSERT_GT(files_holding(), 0) << c.file << ": the text is on disk before the reset";
    auto reset = serve(handle, c.reset);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->reset().failures_size(), 0) << c.file;
    // Emptying the tables alone would not get here: SQLite can leave deleted bytes in free pages
    // and in the log, and the .pre-engine copy is no part of the database at all.
    EXPECT_EQ(files_holding(), 0) << c.file;
  }
}

// A store whose file did not open keeps the person from emptying it and from exporting a backup; a reset puts
// the file aside, untouched, and starts a fresh one.
TEST(Reset, AStoreThatDidNotOpenGetsAFreshFileAndTheOldOneIsKept) {
  struct Case {
    std::string_view name;
    std::function<void(const std::filesystem::path&)> damage;
  };
  // Three ways for the open to fail: bytes that are no SQLite database, a valid database with a
  // newer version number, and a directory where the file should be. The damage is done before the
  // handle opens.
  const Case cases[] = {
      {"corrupt", [](const std::filesystem::path& p) { testing::write_file(p, std::string(4096, 'x')); }},
      {"too new", [](const std::filesystem::path& p) { testing::make_sqlite_file(p, 1, /*user_version=*/99); }},
      {"a folder in its place",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
         // The file inside lets the test see that the folder was moved whole, with its content.
         testing::write_file(p / "inside", "kept");
       }},
  };
  // A new directory and a new log capture per case keep the expected warning count at exactly one.
  for (const Case& c : cases) {
    LogCapture logs;
    TempDir dir;
    const auto path = dir / "user_frequency.db";
    c.damage(path);
    // Both facts are taken before the handle opens, because after the reset a fresh regular file
    // stands at this path. A folder has no bytes to compare, so its `before` stays empty.
    const bool was_folder = std::filesystem::is_directory(path);
    const std::string before = was_folder ? std::string() : testing::read_file(path);
    handle::UserDataHandle handle(real_store_options());
    ASSERT_TRUE(serve(handle, open_request(dir))) << c.name;
    // The fragment stops at "error=" because the text after it differs between the cases.
    EXPECT_EQ(logs.count("Warn userdata::handle: user_data.store_closed name=UserFrequencyStore error="), 1u)
        << c.name;

    // The custom dictionary opened normally, so saving works while the frequency store is closed.
    // The entry is looked for in the backup at the end, to show that resetting one store leaves
    // another's data alone.
    engine::UserDataRequest save;
    save.mutable_save_custom_entry()->set_roman("tai5");
    save.mutable_save_custom_entry()->set_hanji("臺");
    ASSERT_TRUE(serve(handle, save)) << c.name;
    engine::UserDataRequest backup;
    backup.mutable_export_backup();
    // The same request is sent again after the reset and must then succeed, so the refusal here
    // comes from the closed store and not from the request.
    EXPECT_FALSE(serve(handle, backup)) << c.name << ": a closed store fails the export";

    auto reset = serve(handle, reset_request(true, false, false, false));
    ASSERT_TRUE(reset) << c.name;
    EXPECT_EQ(reset->reset().failures_size(), 0) << c.name << ": " << reset->reset().DebugString();
    const auto aside = dir / "user_frequency.db.damaged-20240101T000000Z";
    if (was_folder) {
      EXPECT_EQ(testing::read_file(aside / "inside"), "kept") << c.name;
    } else {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing the files' raw bytes, which
      // EXPECT_EQ would do.
      EXPECT_TRUE(testing::read_file(aside) == before) << c.name << ": the old file is kept as it was";
    }
    // The store is ready on the same handle, without another open request.
    EXPECT_TRUE(handle.instance()->stores->frequency->ready()) << c.name;
    // The query throws if the table is missing, so a zero also shows that the fresh file has the
    // store's real schema.
    EXPECT_EQ(testing::query_file(path, "SELECT COUNT(*) FROM user_frequency;"), 0) << c.name;

    auto exported = serve(handle, backup);
    ASSERT_TRUE(exported) << c.name << ": " << exported.error().text;
    EXPECT_NE(exported->backup_exported().backup().find("臺"), std::string::npos) << c.name;
  }
}

TEST(HandlePage, RefusesWhatIsNotAPageRequest) {
  TempDir dir;
  auto picks = std::make_shared<Picks>();
  handle::UserDataHandle handle(test_options(picks));
  ASSERT_TRUE(serve(handle, open_request(dir)));
  // Both requests are valid for serve, which handles opening and usage itself. Given straight to
  // handle_page they must be refused even though the handle is open.
  for (const auto& request : {open_request(dir), usage_request("好")}) {
    auto page = handle_page(handle, *handle.instance(), request);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().text, "not a page request");
  }
}

TEST(HandlePage, WaitsForABackgroundOpeningFirst) {
  TempDir dir;
  auto picks = std::make_shared<Picks>();
  auto options = test_options(picks);
  // Declared before the handle, so it is destroyed after it; the callback below writes to it by
  // reference from the background opening.
  std::atomic<bool> adopted{false};
  options.setups.finish_takeover = [&](const stores::UserDataStores&) {
    // The delay makes the order visible. A reset that did not wait would most likely be answered
    // within these 30 ms, while `adopted` is still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    adopted = true;
  };
  handle::UserDataHandle handle(std::move(options));
  engine::UserDataRequest open = open_request(dir);
  open.mutable_open()->set_in_background(true);
  ASSERT_TRUE(serve(handle, open));
  auto reset = serve(handle, reset_request(false, false, true, false));
  ASSERT_TRUE(reset);
  EXPECT_TRUE(adopted.load()) << "a page request is served only after the opening has finished";
}

}  // namespace
}  // namespace palvo::userdata::requests

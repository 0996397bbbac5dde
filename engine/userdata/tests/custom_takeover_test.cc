// Adoption of a custom-dictionary file at the end of opening: key re-derivation with version and mark, and
// normalisation of rows into stored form.
#include "engine/userdata/custom_takeover.h"

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "engine/userdata/requests.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata {
namespace {

using custom_dictionary::derive_search_keys;
using database::UserDataDatabase;
using testing::exec_file;
using testing::LogCapture;
using testing::stored_keys;
using testing::TempDir;
using testing::texts_of;

// SQLite keeps application_id as a signed 32-bit header field, so the mark is held in the same
// width. A file that never had one set reads back 0.
constexpr std::int32_t kMark = database::kAdoptionMark;

// Expected keys come from the real derivation, so the tests follow it when its rules change
// instead of pinning literal keys. The optional is dereferenced unchecked: pass only romanisations
// that do yield keys. Results are compared as vectors, so order counts too.
std::vector<std::string> key_texts(std::string_view roman) {
  std::vector<std::string> out;
  const auto keys = derive_search_keys(roman);
  for (const auto& k : *keys) out.push_back(k.family + "/" + k.form + "/" + k.key);
  return out;
}

// Counts calls per romanisation; answers nothing for the romanisations in `refuse`.
struct CountingDeriver {
  // Shared pointers let copies of the deriver add to the same map, so a test can hand one to a
  // store and read the counts from its own instance. They also keep the struct copyable, which a
  // bare mutex would prevent.
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::map<std::string, int>> calls = std::make_shared<std::map<std::string, int>>();
  // A plain member, unlike the two above: each copy carries its own list, so a change on one
  // instance does not reach copies made earlier.
  std::vector<std::string> refuse;

  // The call is counted before the refusal is checked, so refused romanisations show up in the
  // counts as well. The lock covers the map alone and is released before the derivation runs.
  std::optional<std::vector<CustomSearchKey>> operator()(std::string_view roman) const {
    {
      std::lock_guard lock(*mutex);
      ++(*calls)[std::string(roman)];
    }
    for (const auto& r : refuse) {
      if (r == roman) return std::nullopt;
    }
    return derive_search_keys(roman);
  }
  int count(std::string_view roman) const {
    std::lock_guard lock(*mutex);
    auto it = calls->find(std::string(roman));
    return it == calls->end() ? 0 : it->second;
  }
};

// Members are destroyed in reverse order, so db_ lets go of the database before dir_ goes. Keep
// that declaration order when adding members.
class TakeoverTest : public ::testing::Test {
 protected:
  std::filesystem::path path() const { return dir_ / "custom_dictionary.db"; }
  // The database is also kept in db_, so a test can build a second store with another deriver over
  // the same open file, as if the process had started again.
  CustomDictionaryStore open_store(SearchKeyDeriver deriver = derive_search_keys) {
    db_ = testing::open_ready_database(std::string(stores::kCustomDictionaryStore), path(),
                                       custom_dictionary::store_schema());
    return CustomDictionaryStore(db_, std::move(deriver));
  }
  std::int64_t version() const { return testing::query_file(path(), "PRAGMA user_version;"); }
  std::int64_t mark() const { return testing::query_file(path(), "PRAGMA application_id;"); }

  TempDir dir_;
  std::shared_ptr<UserDataDatabase> db_;
};

// Logs are captured after the opening, so the checks cover what finish_takeover itself reports.
// With no rows to convert, it must not claim to have normalised anything.
TEST_F(TakeoverTest, NewFileIsStampedAndMarked) {
  CustomDictionaryStore store = open_store();
  LogCapture logs;
  store.finish_takeover();
  EXPECT_EQ(version(), 4);
  EXPECT_EQ(mark(), kMark);
  EXPECT_FALSE(logs.contains("custom_dictionary.normalized_rows"));
  EXPECT_FALSE(logs.contains("failed"));
}

// Runs the re-derivation step alone, without the normalisation. The entry's one stored key,
// old/old/old, tells the outcome: it survives if the step leaves the keys alone and gives way to
// the derived keys of "tâi" otherwise.
TEST_F(TakeoverTest, RederivationFollowsVersionAndMark) {
  struct Case {
    std::int64_t version;
    bool marked;
    bool rederives;
    std::int64_t version_after;
  };
  // Keys are derived again when the version is below 4 or the mark is absent, and the version is
  // raised to 4 but never lowered. So 3 with a mark becomes 4, 7 without one is re-derived yet
  // stays 7, and 10 with one keeps both keys and version.
  const Case cases[] = {
      {4, true, false, 4}, {7, false, true, 7}, {3, true, true, 4}, {-2, false, true, 4}, {10, true, false, 10},
  };
  for (const Case& c : cases) {
    // A fresh directory per case, so the keys, version and mark of one case cannot leak into the
    // next.
    TempDir dir;
    const auto file = dir / "custom_dictionary.db";
    exec_file(file, "CREATE TABLE custom_dictionary (id TEXT PRIMARY KEY, roman TEXT NOT NULL, hanzi TEXT NOT NULL,"
                    " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"
                    "CREATE TABLE custom_search_key (entry_id TEXT NOT NULL, family TEXT NOT NULL,"
                    " form TEXT NOT NULL, key TEXT NOT NULL);"
                    "INSERT INTO custom_dictionary (id, roman, hanzi) VALUES ('A', 'tâi', '臺');"
                    "INSERT INTO custom_search_key VALUES ('A', 'old', 'old', 'old');");
    exec_file(file, fmt::format("PRAGMA user_version = {}; PRAGMA application_id = {};", c.version,
                                c.marked ? kMark : 0));
    auto db =
        testing::open_database(std::string(stores::kCustomDictionaryStore), file, custom_dictionary::store_schema());
    ASSERT_TRUE(db->ready()) << c.version;
    ASSERT_TRUE(CustomDictionaryStore(db, derive_search_keys).rederive_search_keys_if_needed()) << c.version;
    EXPECT_EQ(stored_keys(file, "A"), c.rederives ? key_texts("tâi") : std::vector<std::string>{"old/old/old"})
        << c.version;
    EXPECT_EQ(testing::query_file(file, "PRAGMA user_version;"), c.version_after) << c.version;
    // Expected in each case: a file that lacked the mark gains it, and one that had it keeps it.
    EXPECT_EQ(testing::query_file(file, "PRAGMA application_id;"), kMark) << c.version;
  }
}

// The file of an earlier build: learned rows mixed in, digits in romanisations, Han texts that repeat the
// romanisation, an entry whose romanisation gives no key, and a row that is not text at all.
TEST_F(TakeoverTest, LegacyFileIsAdoptedAndNormalised) {
  // Version 2 without a mark forces the re-derivation. D and R need normalising, S and S2 are
  // already in stored form and share "guá", B has a blank romanisation, X has NULL for one, and L
  // is a learned row (origin 1). S has a learn_count of 2 but origin 0, and it must stay.
  exec_file(path(),
            "CREATE TABLE custom_dictionary (id TEXT PRIMARY KEY, roman TEXT, hanzi TEXT,"
            " created_at TIMESTAMP, updated_at TIMESTAMP, origin INTEGER DEFAULT 0, learn_count INTEGER DEFAULT 0);"
            "CREATE INDEX idx_custom_learned_pair ON custom_dictionary(hanzi, roman) WHERE origin = 1;"
            "CREATE TABLE custom_search_key (entry_id TEXT NOT NULL, family TEXT NOT NULL, form TEXT NOT NULL,"
            " key TEXT NOT NULL);"
            "INSERT INTO custom_dictionary VALUES ('D', 'tai5-uan5', '臺灣', '2020-01-01 00:00:00', NULL, 0, 0);"
            "INSERT INTO custom_dictionary VALUES ('R', 'gua2', 'gua2', '2020-01-02 00:00:00', "
            " '2020-01-03 00:00:00', 0, 0);"
            "INSERT INTO custom_dictionary VALUES ('S', 'guá', '我', '2020-01-01 00:00:00', 5, 0, 2);"
            "INSERT INTO custom_dictionary VALUES ('S2', 'guá', '吾', '2020-01-01 00:00:00', 6, 0, 0);"
            "INSERT INTO custom_dictionary VALUES ('B', ' ', '空', NULL, NULL, 0, 0);"
            "INSERT INTO custom_dictionary VALUES ('X', NULL, '壞', NULL, NULL, 0, 0);"
            "INSERT INTO custom_dictionary VALUES ('L', 'lí', '你', NULL, NULL, 1, 9);"
            "INSERT INTO custom_search_key VALUES ('B', 'tl', 'num', 'blank'), ('L', 'tl', 'num', 'li2');"
            "PRAGMA user_version = 2;");
  CountingDeriver deriver;
  CustomDictionaryStore store = open_store(deriver);
  LogCapture logs;
  store.finish_takeover();

  EXPECT_EQ(version(), 4);
  EXPECT_EQ(mark(), kMark);
  // The learned row has to go together with its key; a key left behind would point at an entry
  // that no longer exists.
  EXPECT_EQ(texts_of(path(), "SELECT id FROM custom_dictionary WHERE id = 'L';"), std::vector<std::string>{});
  EXPECT_TRUE(stored_keys(path(), "L").empty());
  // Rows in stored form, same ids and times.
  EXPECT_EQ(texts_of(path(), "SELECT id || '|' || roman || '|' || hanzi || '|' || IFNULL(created_at, '-') "
                             "FROM custom_dictionary WHERE id IN ('D', 'R') ORDER BY id;"),
            (std::vector<std::string>{"D|tâi-uân|臺灣|2020-01-01 00:00:00", "R|guá||2020-01-02 00:00:00"}));
  // Keys must match the rewritten romanisation, not the "tai5-uan5" the row came with, so row and
  // keys have to change together.
  EXPECT_EQ(stored_keys(path(), "D"), key_texts("tâi-uân"));
  EXPECT_EQ(stored_keys(path(), "R"), key_texts("guá"));
  // Two entries sharing a romanisation share one derivation (the normalisation derives "guá" once more for R).
  EXPECT_EQ(stored_keys(path(), "S"), key_texts("guá"));
  EXPECT_EQ(stored_keys(path(), "S2"), key_texts("guá"));
  // Three rows end up on "guá" for two calls. Without sharing, S and S2 would take two by
  // themselves and R would make it three.
  EXPECT_EQ(deriver.count("guá"), 2);
  // The blank entry keeps what it had; the unreadable row is left alone and counted.
  EXPECT_EQ(stored_keys(path(), "B"), std::vector<std::string>{"tl/num/blank"});
  // The counts keep the outcomes apart: X is unreadable, B is readable but gives no key, and D and
  // R are rewritten. None of these is a failure, so neither failed line may appear.
  EXPECT_TRUE(logs.contains("custom_dictionary.unreadable_rows_skipped count=1"));
  EXPECT_TRUE(logs.contains("custom_dictionary.rederive_skipped count=1"));
  EXPECT_TRUE(logs.contains("custom_dictionary.normalized_rows count=2"));
  EXPECT_FALSE(logs.contains("custom_dictionary.rederive_failed"));
  EXPECT_FALSE(logs.contains("custom_dictionary.normalize_failed"));
  // No typed text above debug level.
  for (const std::string& line : logs.lines()) {
    // A captured line begins with its level, so the prefix decides whether it is exempt; the three
    // spellings keep the test independent of how the level is written.
    if (line.rfind("debug", 0) == 0 || line.rfind("Debug", 0) == 0 || line.rfind("DEBUG", 0) == 0) continue;
    EXPECT_EQ(line.find("tâi"), std::string::npos) << line;
  }
}

TEST_F(TakeoverTest, UnsearchableRowDoesNotHoldBackTheOthers) {
  // Opened for its effect on the file: the table has to exist before the rows go in. Its
  // finish_takeover is not called, so the rows are still untouched when the second store takes
  // over.
  CustomDictionaryStore plain = open_store();
  exec_file(path(), "INSERT INTO custom_dictionary (id, roman, hanzi) VALUES ('A', 'tai5', '臺'), "
                    "('B', 'gua2', '我'), ('C', 'li2', '你');");
  CountingDeriver deriver;
  // The refusal names the converted form, not the typed "gua2", so row B fails at the point where
  // keys for its new romanisation are asked for. It has to be set before the store receives the
  // deriver.
  deriver.refuse = {"guá"};
  CustomDictionaryStore store(db_, deriver);
  LogCapture logs;
  store.finish_takeover();
  // B keeps its typed form rather than being rewritten without keys, while A before it and C after
  // it are converted.
  EXPECT_EQ(texts_of(path(), "SELECT roman FROM custom_dictionary ORDER BY id;"),
            (std::vector<std::string>{"tâi", "gua2", "lí"}));
  EXPECT_TRUE(logs.contains("custom_dictionary.normalize_skipped count=1"));
  EXPECT_TRUE(logs.contains("custom_dictionary.normalized_rows count=2"));
  EXPECT_FALSE(logs.contains("custom_dictionary.normalize_failed"));
  // The next start tries the skipped row again, and only that one.
  deriver.refuse.clear();
  // Built after the list is cleared, so this store gets a deriver that refuses nothing.
  CustomDictionaryStore again(db_, deriver);
  LogCapture later;
  again.finish_takeover();
  EXPECT_EQ(texts_of(path(), "SELECT roman FROM custom_dictionary WHERE id = 'B';"), std::vector<std::string>{"guá"});
  // A count of 1 shows that A and C, already in stored form, are not rewritten on a second run.
  EXPECT_TRUE(later.contains("custom_dictionary.normalized_rows count=1"));
}

TEST_F(TakeoverTest, FailingStepIsLoggedAndTheTimeoutRestored) {
  CustomDictionaryStore store = open_store();
  // Drop the table under the store: both steps fail, neither stops the other.
  exec_file(path(), "DROP TABLE custom_dictionary;");
  LogCapture logs;
  store.finish_takeover();
  EXPECT_TRUE(logs.contains("custom_dictionary.rederive_failed error=no such table: custom_dictionary"));
  EXPECT_TRUE(logs.contains("custom_dictionary.normalize_failed error=no such table: custom_dictionary"));
  // A failed re-derivation must leave the file unmarked. An unmarked file is derived again, so the
  // work is retried at a later start instead of being taken as done.
  EXPECT_EQ(mark(), 0);
  // The writer is back at its short wait: a lock held elsewhere fails fast.
  auto locker = Connection::open(path().string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(locker);
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so it is already
  // held when the clock starts.
  ASSERT_TRUE(locker->execute("BEGIN IMMEDIATE;"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(store.upsert(CustomDictionaryRow::create("tai5", "臺")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_TRUE(locker->execute("ROLLBACK;"));
}

// Through the handle: the adoption runs once per process, after the open.
TEST(TakeoverOnOpen, RunsOnceThroughTheHandle) {
  TempDir dir;
  // No key table, no version and no mark: opening has to supply the table before the adoption can
  // store keys in it.
  exec_file(dir / "custom_dictionary.db",
            "CREATE TABLE custom_dictionary (id TEXT PRIMARY KEY, roman TEXT NOT NULL, hanzi TEXT NOT NULL,"
            " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"
            "INSERT INTO custom_dictionary (id, roman, hanzi) VALUES ('A', 'tai5', '臺');");
  handle::UserDataHandle handle;
  const engine::UserDataRequest open = testing::open_request(dir);
  LogCapture logs;
  ASSERT_TRUE(requests::serve(handle, open));
  // The file is read as soon as serve returns, so the adoption has to be finished by then, not
  // left running behind the answer.
  EXPECT_EQ(testing::query_file(dir / "custom_dictionary.db", "PRAGMA application_id;"), kMark);
  EXPECT_EQ(texts_of(dir / "custom_dictionary.db", "SELECT roman FROM custom_dictionary;"),
            std::vector<std::string>{"tâi"});
  EXPECT_EQ(stored_keys(dir / "custom_dictionary.db", "A"), key_texts("tâi"));

  // A row in need of normalisation written now stays as it is: no second adoption in this process.
  exec_file(dir / "custom_dictionary.db",
            "INSERT INTO custom_dictionary (id, roman, hanzi) VALUES ('B', 'gua2', '我');");
  ASSERT_TRUE(requests::serve(handle, open));
  engine::UserDataRequest list;
  // In protobuf, calling the mutable accessor is enough to mark the field as set, so the request
  // needs no further content.
  list.mutable_list_custom_entries();
  ASSERT_TRUE(requests::serve(handle, list));
  // The capture spans both opens and the list request, so exactly one line means the first open
  // alone normalised rows.
  EXPECT_EQ(logs.count("custom_dictionary.normalized_rows"), 1u);
  EXPECT_EQ(texts_of(dir / "custom_dictionary.db", "SELECT roman FROM custom_dictionary WHERE id = 'B';"),
            std::vector<std::string>{"gua2"});
}

}  // namespace
}  // namespace palvo::userdata

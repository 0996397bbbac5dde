// The composing engine's user-row port over opened stores.
#include "engine/dispatch/stored_rows_port.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/dispatch/tests/lexicon_fixture.h"
#include "engine/dispatch/user_data_road.h"
#include "engine/userdata/handle.h"

namespace palvo::dispatch::user_data {
namespace {

void exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string error = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << error << "\n" << sql;
}

class Port : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::UserDataRequest open;
    open.mutable_open()->set_directory(dir_.path());
    open.mutable_open()->set_journal(engine::USER_DATA_JOURNAL_DELETE);
    engine::UserDataResponse opened;
    ASSERT_TRUE(serve_user_data_on(handle_, open, opened).has_value());
    stores_ = handle_.instance()->stores;
  }
  testing::TempDir dir_;
  userdata::handle::UserDataHandle handle_;
  std::shared_ptr<const userdata::stores::UserDataStores> stores_;
};

TEST_F(Port, CustomAndLearnedEntriesUnderTheEdgeKeys) {
  exec(dir_.file("custom_dictionary.db"),
       "INSERT INTO custom_dictionary (id, roman, hanzi) VALUES ('e1', 'tâi', '臺'), ('e2', 'tâi-tē', '');"
       "INSERT INTO custom_search_key VALUES ('e1', 'tps', 'notone', 'k1'), ('e1', 'tps', 'notone', 'k2'),"
       " ('e2', 'tps', 'notone', 'k2'), ('e2', 'tl', 'notone', 'k1');");
  exec(dir_.file("learned_phrases.db"),
       "INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) VALUES"
       " (1, 'TÂI-uân', '臺灣', 3, '2024-01-01 00:00:00');"
       "INSERT INTO learned_search_key VALUES (1, 'tps', 'notone', 'k2');");
  engine::AppConfig config;
  StoredRows port(*stores_, config);
  auto rows = port.rows_for_edge_keys({"k1", "k2"});
  ASSERT_EQ(rows.custom.size(), 2u) << "e1 once, at its first key";
  EXPECT_EQ(rows.custom[0].roman, "tâi");
  EXPECT_EQ(rows.custom[0].hanji, "臺");
  EXPECT_EQ(rows.custom[1].roman, "tâi-tē");
  EXPECT_FALSE(rows.custom[1].hanji) << "an empty stored Han text gives no Han form";
  ASSERT_EQ(rows.learned.size(), 1u);
  EXPECT_EQ(rows.learned[0].hanji, "臺灣");
  EXPECT_EQ(rows.learned[0].canonical_tl, "tâi-uân") << "readings in lower case";
  EXPECT_TRUE(rows.frequency.by_display.empty());

  config.set_custom_dictionary_disabled(true);
  rows = port.rows_for_edge_keys({"k1", "k2"});
  EXPECT_TRUE(rows.custom.empty());
  EXPECT_EQ(rows.learned.size(), 1u);
}

TEST_F(Port, FrequenciesByWordAndReading) {
  exec(dir_.file("user_frequency.db"),
       "INSERT INTO user_frequency (word, tl, count, last_used, abbrev_count) VALUES"
       " ('食飯', 'tsia̍h-pn̄g', 5, '2024-03-09 12:00:00', 2), ('食飯', '', 1, NULL, 0);");
  StoredRows port(*stores_, engine::AppConfig::default_instance());
  const auto map = port.rows_for_words({"食--飯"});
  EXPECT_EQ(map.get("食飯", "tsia̍h-pn̄g"), (ranking::score::FrequencyData{3, 1709985600000, 2, 0}));
  EXPECT_EQ(map.get("食飯", "other").count, 1) << "the reading-less row stands for the others";
  EXPECT_TRUE(port.rows_for_words({}).by_display.empty());
}

TEST(EpochMs, ClampedAtTheEpoch) {
  using std::chrono::system_clock;
  EXPECT_EQ(epoch_ms(system_clock::time_point{} - std::chrono::seconds(5)), 0);
  EXPECT_EQ(epoch_ms(system_clock::time_point{} + std::chrono::milliseconds(1234) + std::chrono::microseconds(999)),
            1234);
  const userdata::stores::UserDataStores none;
  StoredRows port(none, engine::AppConfig::default_instance(),
                  [] { return system_clock::time_point{} + std::chrono::seconds(7); });
  EXPECT_EQ(port.now_ms(), 7000);
}

}  // namespace
}  // namespace palvo::dispatch::user_data

// The composing engine's user-row port over opened stores.
#include "engine/dispatch/stored_rows_port.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <set>

#include <fmt/core.h>

#include "engine/dispatch/tests/lexicon_fixture.h"
#include "engine/dispatch/user_data_road.h"
#include "engine/userdata/handle.h"

namespace palvo::dispatch::user_data {
namespace {

// Writes through a connection of its own, so the stores meet the change as one made from outside.
// Without SQLITE_OPEN_CREATE a missing file is a failure and is not silently created. The fatal
// assertions leave this function but not the calling test.
void exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // The message is copied before it is freed, and the connection closed before the result is
  // asserted, so a failed statement leaks neither.
  const std::string error = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << error << "\n" << sql;
}

// Each test gets freshly opened stores in its own directory. Members are destroyed in reverse
// order, so the stores and the handle are released before dir_.
class Port : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::UserDataRequest open;
    open.mutable_open()->set_directory(dir_.path());
    open.mutable_open()->set_journal(engine::USER_DATA_JOURNAL_DELETE);
    engine::UserDataResponse opened;
    // Opening goes through the user-data road and creates the database files that exec later
    // expects to find. A failure here is fatal, and the test body is then skipped.
    ASSERT_TRUE(serve_user_data_on(handle_, open, opened).has_value());
    // Sharing ownership keeps the stores alive for the ports, which are built from a plain
    // dereference of this pointer.
    stores_ = handle_.instance()->stores;
  }
  testing::TempDir dir_;
  userdata::handle::UserDataHandle handle_;
  std::shared_ptr<const userdata::stores::UserDataStores> stores_;
};

TEST_F(Port, CustomAndLearnedEntriesUnderTheEdgeKeys) {
  // e1 is stored under both keys and e2 has no Han text, so this one look-up covers both the
  // removal of duplicates and the absent form.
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

  // The port was built before this change and must still notice it, so the setting has to be read
  // at each look-up. It affects custom entries alone; the learned row stays.
  config.set_custom_dictionary_disabled(true);
  rows = port.rows_for_edge_keys({"k1", "k2"});
  EXPECT_TRUE(rows.custom.empty());
  EXPECT_EQ(rows.learned.size(), 1u);
}

TEST_F(Port, FrequenciesByWordAndReading) {
  // Two rows for one word: one with a reading, and one with an empty reading and no last use.
  exec(dir_.file("user_frequency.db"),
       "INSERT INTO user_frequency (word, tl, count, last_used, abbrev_count) VALUES"
       " ('食飯', 'tsia̍h-pn̄g', 5, '2024-03-09 12:00:00', 2), ('食飯', '', 1, NULL, 0);");
  StoredRows port(*stores_, engine::AppConfig::default_instance());
  // The word is asked for with hyphens yet finds the row stored without them, and the result is
  // keyed by the form without hyphens.
  const auto map = port.rows_for_words({"食--飯"});
  // The stored count 5 includes 2 abbreviated uses, which are reported apart, leaving 3. The
  // stored time is read as UTC and becomes milliseconds since the epoch.
  EXPECT_EQ(map.get("食飯", "tsia̍h-pn̄g"), (ranking::score::FrequencyData{3, 1709985600000, 2, 0}));
  EXPECT_EQ(map.get("食飯", "other").count, 1) << "the reading-less row stands for the others";
  EXPECT_TRUE(port.rows_for_words({}).by_display.empty());
}

// The rows of the keys one by one, joined as a look-up of all of them joins them.
composing::UserRows joined(const composing::EdgeRowsByKey& each) {
  composing::UserRows rows;
  // Custom and learned ids are tracked apart, because the same number may occur in both tables.
  std::set<std::uint64_t> custom_seen;
  std::set<std::uint64_t> learned_seen;
  bool unreadable = false;
  for (const auto& key : each.rows) {
    for (const auto& [id, entry] : key.custom) {
      // The first key that yields an entry fixes its place; later keys add nothing for it.
      if (custom_seen.insert(id).second) rows.custom.push_back(entry);
    }
    unreadable = unreadable || key.learned_unreadable;
    for (const auto& [id, entry] : key.learned) {
      if (learned_seen.insert(id).second) rows.learned.push_back(entry);
    }
  }
  // One unreadable key empties the learned rows of all keys, while custom rows are kept. This
  // waits until after the loop, since later keys could otherwise add rows again.
  if (unreadable) rows.learned.clear();
  return rows;
}

// Reduces rows to values that can be compared while keeping their order. The Han form stays
// optional, so an absent one differs from an empty one.
std::vector<std::pair<std::optional<std::string>, std::string>> custom_of(const composing::UserRows& rows) {
  std::vector<std::pair<std::optional<std::string>, std::string>> out;
  for (const auto& entry : rows.custom) out.emplace_back(entry.hanji, entry.roman);
  return out;
}

std::vector<std::pair<std::string, std::string>> learned_of(const composing::UserRows& rows) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : rows.learned) out.emplace_back(entry.hanji, entry.canonical_tl);
  return out;
}

// A random table of writes to the files (custom entries and their keys added and removed, learned phrases added,
// strengthened and removed, custom entries turned off and on): after each, the rows asked key by key join into
// what the whole look-up answers, and the marks move exactly when something the look-ups read changed.
TEST_F(Port, RowsKeyByKeyJoinIntoTheLookUpAndMarksFollowEveryChange) {
  const std::string custom_file = dir_.file("custom_dictionary.db");
  const std::string learned_file = dir_.file("learned_phrases.db");
  const std::vector<std::string> keys = {"k1", "k2", "k3", "k4", "k5"};
  const std::vector<std::string> romans = {"tâi", "tâi-uân", "ㄌㄧˋ", "guá", "Lâng"};
  engine::AppConfig config;
  StoredRows port(*stores_, config);
  // The seed fixes the generator but not the whole run: SQLite's random() picks the affected rows
  // by itself, and the order in which the picks inside one argument list are evaluated is up to
  // the compiler.
  std::mt19937 random(31);
  // The distribution includes both ends, hence below - 1; below must be at least 1, or the
  // subtraction wraps around.
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  int next = 1;
  int custom_changes = 0;
  int learned_changes = 0;
  auto marks = port.edge_rows_marks();
  ASSERT_TRUE(marks);
  for (int step = 0; step < 120; ++step) {
    bool custom_changed = false;
    bool learned_changed = false;
    // Taken in each step, even when no row is inserted, so an id is not used twice.
    const int id = next++;
    switch (pick(8)) {
      case 0:
      case 1:
        exec(custom_file, fmt::format("INSERT INTO custom_dictionary (id, roman, hanzi) VALUES ('e{0}', '{1}', '{2}');"
                                      "INSERT INTO custom_search_key VALUES ('e{0}', 'tps', 'notone', '{3}'),"
                                      " ('e{0}', 'tps', 'notone', '{4}');",
                                      id, romans[pick(romans.size())], pick(3) == 0 ? "" : "字" + std::to_string(id),
                                      keys[pick(keys.size())], keys[pick(keys.size())]));
        // While custom entries are turned off, the look-ups do not read them, so a write to their
        // file must leave the mark alone.
        custom_changed = !config.custom_dictionary_disabled();
        break;
      case 2:
        // Removes the keys of one entry but not the entry, which then can no longer be found by
        // key. With an empty table, or an entry already without keys, nothing changes.
        exec(custom_file, fmt::format("DELETE FROM custom_search_key WHERE entry_id = (SELECT id FROM custom_dictionary "
                                      "ORDER BY random() LIMIT 1);"));
        custom_changed = !config.custom_dictionary_disabled();
        break;
      case 3:
      case 4:
        exec(learned_file, fmt::format("INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) VALUES"
                                       " ({0}, '{1}', '詞{0}', {2}, '2024-01-01 00:00:00');"
                                       "INSERT INTO learned_search_key VALUES ({0}, 'tps', 'notone', '{3}');",
                                       id, romans[pick(romans.size())], 1 + pick(4), keys[pick(keys.size())]));
        learned_changed = true;
        break;
      case 5:
        // Touches neither keys nor text, yet the mark must move, since the count is part of the
        // stored row.
        exec(learned_file, "UPDATE learned_phrases SET learn_count = learn_count + 3 WHERE id = (SELECT id FROM "
                           "learned_phrases ORDER BY random() LIMIT 1);");
        learned_changed = true;
        break;
      case 6:
        exec(learned_file, "DELETE FROM learned_phrases WHERE id = (SELECT id FROM learned_phrases ORDER BY random() "
                           "LIMIT 1);");
        learned_changed = true;
        break;
      default:
        // No file is written here; the mark must follow the setting as well as the data.
        config.set_custom_dictionary_disabled(!config.custom_dictionary_disabled());
        custom_changed = true;
        break;
    }
    std::vector<std::string> asked;
    for (const std::string& key : keys) {
      // Each key is asked with a chance of two in three, so the list varies, keeps its order and
      // may be empty.
      if (pick(3) != 0) asked.push_back(key);
    }
    const auto now = port.edge_rows_marks();
    ASSERT_TRUE(now);
    // A write that changed no row leaves a mark as it was; one that did changes it.
    if (custom_changed && marks->custom != now->custom) ++custom_changes;
    if (learned_changed && marks->learned != now->learned) ++learned_changes;
    // Checked in this direction alone, because a step flagged as a change may have matched no row.
    if (!custom_changed) {
      EXPECT_EQ(marks->custom, now->custom) << step;
    }
    if (!learned_changed) {
      EXPECT_EQ(marks->learned, now->learned) << step;
    }
    EXPECT_EQ(*now, port.edge_rows_marks()) << "no change, the same marks";
    const auto each = port.rows_for_each_edge_key(asked);
    ASSERT_TRUE(each);
    // The marks returned with the rows must be those of the state the rows were read from.
    EXPECT_EQ(each->marks, *now);
    ASSERT_EQ(each->rows.size(), asked.size());
    const auto whole = port.rows_for_edge_keys(asked);
    EXPECT_EQ(custom_of(joined(*each)), custom_of(whole)) << step;
    EXPECT_EQ(learned_of(joined(*each)), learned_of(whole)) << step;
    // The next step is compared with this one and not with the start, so each change is judged
    // alone.
    marks = now;
  }
  // Every write that reached a row moved its mark (writes that removed nothing do not count).
  EXPECT_GT(custom_changes, 30);
  // Four of the eight picks write learned phrases, about 60 of 120 steps, so the bound leaves room
  // for updates and deletions that hit an empty table.
  EXPECT_GT(learned_changes, 30);
}

TEST(EpochMs, ClampedAtTheEpoch) {
  using std::chrono::system_clock;
  // Times before the epoch give 0 and not a negative number. In the next check 1234 ms plus 999 µs
  // stays 1234, so fractions are cut off and not rounded.
  EXPECT_EQ(epoch_ms(system_clock::time_point{} - std::chrono::seconds(5)), 0);
  EXPECT_EQ(epoch_ms(system_clock::time_point{} + std::chrono::milliseconds(1234) + std::chrono::microseconds(999)),
            1234);
  const userdata::stores::UserDataStores none;
  // The clock is passed in, so 7 seconds after the epoch must come back as exactly 7000; no store
  // has to be open for this.
  StoredRows port(none, engine::AppConfig::default_instance(),
                  [] { return system_clock::time_point{} + std::chrono::seconds(7); });
  EXPECT_EQ(port.now_ms(), 7000);
}

}  // namespace
}  // namespace palvo::dispatch::user_data

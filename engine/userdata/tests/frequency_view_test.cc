// The reader's held frequency rows against the look-up statement over the file, after every kind of write.
#include "engine/userdata/frequency_view.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

#include "engine/phonetics/khinsiann.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::frequency {
namespace {

using testing::exec_file;
using testing::TempDir;

// The look-up as plain statements over the file: at most 500 keys a statement, times held to the clock.
std::optional<std::vector<FrequencyRow>> plain_rows(const std::filesystem::path& path,
                                                    const std::vector<std::string>& keys) {
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  if (!connection) return std::nullopt;
  std::vector<FrequencyRow> rows;
  for (std::size_t start = 0; start < keys.size(); start += 500) {
    const std::size_t end = std::min(keys.size(), start + 500);
    std::string marks;
    for (std::size_t i = start; i < end; ++i) marks += i == start ? "?" : ",?";
    auto statement = connection->prepare(fmt::format(
        "SELECT word, tl, count, {}, abbrev_count, {} FROM user_frequency\nWHERE word IN ({});",
        capacity::sql_time_ms("last_used"), capacity::sql_time_ms("abbrev_last_used"), marks));
    if (!statement) return std::nullopt;
    for (std::size_t i = start; i < end; ++i) {
      if (!statement->bind(static_cast<int>(i - start + 1), keys[i])) return std::nullopt;
    }
    while (true) {
      auto more = statement->step();
      if (!more) return std::nullopt;
      if (!*more) break;
      auto row = decode_row(*statement);
      if (!row) return std::nullopt;
      rows.push_back(std::move(*row));
    }
  }
  return rows;
}

std::vector<FrequencyRow> sorted(std::vector<FrequencyRow> rows) {
  std::sort(rows.begin(), rows.end(), [](const FrequencyRow& a, const FrequencyRow& b) {
    return std::tie(a.word, a.tl, a.count) < std::tie(b.word, b.tl, b.count);
  });
  return rows;
}

std::string shown(const std::optional<std::vector<FrequencyRow>>& rows) {
  if (!rows) return "unreadable";
  std::string text;
  for (const auto& r : *rows) {
    text += fmt::format("{}/{} {} {} {} {}; ", r.word, r.tl, r.count, r.last_used_ms, r.abbrev_count,
                        r.abbrev_last_used_ms);
  }
  return text;
}

constexpr std::string_view kTableWithoutLog =
    "DROP TABLE user_frequency;\n"
    "CREATE TABLE user_frequency (id INTEGER PRIMARY KEY AUTOINCREMENT, word TEXT NOT NULL, tl TEXT NOT NULL "
    "DEFAULT '', count INTEGER DEFAULT 1, last_used TIMESTAMP DEFAULT CURRENT_TIMESTAMP, created_at TIMESTAMP "
    "DEFAULT CURRENT_TIMESTAMP, abbrev_count INTEGER NOT NULL DEFAULT 0, abbrev_last_used TIMESTAMP, "
    "UNIQUE(word, tl));\n"
    "INSERT INTO user_frequency (word, tl, count) VALUES ('好', 'ho2', 3), ('人', 'lâng', 2);";

// Random picks (the store's own writer), imports, resets and edits from another connection (odd counts and
// times: in the future, missing, unreadable, the text "now", a Julian day number; a word stored as a blob; a
// count that does not decode; a REPLACE that displaces a row; the table re-created without the logging triggers
// and the triggers made again by a later open), the change log trimmed, a saved copy of the file put back, each
// followed by look-ups of random words: the held rows must answer what the statement over the file answers, also
// on the first look-up after the write.
TEST(FrequencyView, AnswersAsTheStatementAfterEveryKindOfWrite) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  auto s = testing::open_counted_store<UserFrequencyStore>("UserFrequencyStore", path, capacity::frequency_capacity(),
                                                           {apply_schema, kSchemaVersion, true});
  auto store = s.store();
  const std::vector<std::string> words = {"好", "食飯", "食--飯", "臺灣", "人", "真好", "a", "好人", "走", "來"};
  const std::vector<std::string> readings = {"ho2", "hónn", "tsia̍h-pn̄g", "", "lâng"};
  const std::vector<std::string> edits = {
      "UPDATE user_frequency SET last_used = '2999-01-01 00:00:00' WHERE id IN (SELECT id FROM user_frequency "
      "ORDER BY random() LIMIT 2);",
      "UPDATE user_frequency SET abbrev_last_used = '2999-05-01 10:00:00', abbrev_count = 2 WHERE id IN "
      "(SELECT id FROM user_frequency ORDER BY random() LIMIT 2);",
      "UPDATE user_frequency SET last_used = NULL WHERE id IN (SELECT id FROM user_frequency ORDER BY random() "
      "LIMIT 1);",
      "UPDATE user_frequency SET last_used = 'not a time' WHERE id IN (SELECT id FROM user_frequency ORDER BY "
      "random() LIMIT 1);",
      "UPDATE user_frequency SET last_used = 'Now' WHERE id IN (SELECT id FROM user_frequency ORDER BY random() "
      "LIMIT 1);",
      "UPDATE user_frequency SET abbrev_last_used = X'6E6F77' WHERE id IN (SELECT id FROM user_frequency ORDER BY "
      "random() LIMIT 1);",
      "UPDATE user_frequency SET last_used = 2460000.5 WHERE id IN (SELECT id FROM user_frequency ORDER BY "
      "random() LIMIT 1);",
      "UPDATE user_frequency SET count = -4, abbrev_count = 9 WHERE id IN (SELECT id FROM user_frequency ORDER BY "
      "random() LIMIT 1);",
      "UPDATE user_frequency SET count = 5000000000, abbrev_count = -1 WHERE id IN (SELECT id FROM "
      "user_frequency ORDER BY random() LIMIT 1);",
      "UPDATE user_frequency SET count = 2.5 WHERE id IN (SELECT id FROM user_frequency ORDER BY random() LIMIT 1);",
      "UPDATE user_frequency SET count = NULL WHERE typeof(count) = 'real';",
      "INSERT OR IGNORE INTO user_frequency (word, tl, count) VALUES (CAST('好' AS BLOB), 'ho2', 40);",
      "DELETE FROM user_frequency WHERE id IN (SELECT id FROM user_frequency ORDER BY random() LIMIT 3);",
      "INSERT OR IGNORE INTO user_frequency (word, tl, count, last_used, abbrev_count, abbrev_last_used) VALUES "
      "('走', 'tsau2', 7, '2021-03-04 05:06:07', 3, '2030-01-01');",
      "INSERT OR REPLACE INTO user_frequency (id, word, tl, count) SELECT id, '來', 'lai5', 9 FROM user_frequency "
      "ORDER BY random() LIMIT 1;",
      "UPDATE OR REPLACE user_frequency SET id = (SELECT MAX(id) FROM user_frequency) WHERE id IN (SELECT id FROM "
      "user_frequency ORDER BY random() LIMIT 1);",
      // Displacing by word and reading, then the displacing row deleted before any look-up.
      "INSERT OR REPLACE INTO user_frequency (word, tl, count) SELECT word, tl, 6 FROM user_frequency ORDER BY "
      "random() LIMIT 1;",
      "BEGIN; INSERT OR REPLACE INTO user_frequency (word, tl, count) SELECT word, tl, 8 FROM user_frequency ORDER "
      "BY random() LIMIT 1; DELETE FROM user_frequency WHERE id = (SELECT MAX(id) FROM user_frequency); COMMIT;",
      "UPDATE OR REPLACE user_frequency SET word = '人', tl = 'lâng' WHERE id IN (SELECT id FROM user_frequency "
      "ORDER BY random() LIMIT 1);",
      "UPDATE OR IGNORE user_frequency SET word = '真好' WHERE id IN (SELECT id FROM user_frequency ORDER BY "
      "random() LIMIT 1);",
      "BEGIN; INSERT OR IGNORE INTO user_frequency (word, tl) VALUES ('臺灣', 'x'); DELETE FROM user_frequency WHERE "
      "word = '臺灣' AND tl = 'x'; COMMIT;",
  };
  const auto copy = dir / "saved.db";
  bool saved = false;
  std::mt19937 random(3106);
  const auto pick = [&](const auto& list) -> const auto& { return list[random() % list.size()]; };
  int compared = 0;
  int with_rows = 0;
  int unreadable = 0;
  std::optional<UserFrequencyStore::MarkedRows> last_marked;
  int same_serial = 0;
  int new_serial = 0;
  for (int round = 0; round < 200; ++round) {
    const auto roll = random() % 16;
    if (roll < 5) {
      for (int i = 0, n = 1 + static_cast<int>(random() % 6); i < n; ++i) {
        store.write_pick(pick(words), pick(readings), random() % 3 == 0);
      }
      s.settle();
    } else if (roll < 9) {
      exec_file(path, testing::seeded_sql(pick(edits), random()));
    } else if (roll == 9) {
      std::vector<FrequencyImportRow> imported;
      for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i) {
        imported.push_back({pick(words), pick(readings), static_cast<std::int64_t>(random() % 9),
                            random() % 2 ? "2024-02-03 04:05:06" : "2999-01-01", static_cast<std::int64_t>(random() % 4),
                            random() % 2 ? "" : "2025-01-01 00:00:00"});
      }
      ASSERT_TRUE(store.import_merge(std::move(imported)));
    } else if (roll == 10 && round % 3 == 0) {
      ASSERT_TRUE(store.delete_all());
    } else if (roll == 11) {
      testing::trim_log(path, random() % 3);
    } else if (roll == 12) {
      testing::save_copy(path, copy);
      saved = true;
    } else if (roll == 13 && saved) {
      testing::restore_copy(copy, path);
    } else if (roll == 14 && round % 4 == 0) {
      exec_file(path, kTableWithoutLog);
    } else if (roll == 15) {
      // A later open makes the triggers again.
      auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(c && change_log::ensure(*c, log_triggers()));
    }
    for (int q = 0; q < 4; ++q) {
      std::vector<std::string> keys;
      for (int k = 0, n = static_cast<int>(random() % 5); k < n; ++k) {
        const std::string& word = pick(words);
        std::string key = random() % 4 == 0 ? word : phonetics::khinsiann::learning_hanji_key(word).to_string();
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
      }
      if (random() % 4 == 0) keys.push_back("nowhere");
      // The typing path's words: repeated, with and without neutral-tone joins; asked by their learning keys.
      std::vector<std::string> typed;
      std::vector<std::string> typed_keys;
      for (int k = 0, n = static_cast<int>(random() % 7); k < n; ++k) {
        typed.push_back(pick(words));
        std::string key = phonetics::khinsiann::learning_hanji_key(typed.back()).to_string();
        if (std::find(typed_keys.begin(), typed_keys.end(), key) == typed_keys.end()) typed_keys.push_back(key);
      }
      // Both reads in the same second, so a time held to the clock is held to the same second.
      for (int attempt = 0; attempt < 5; ++attempt) {
        const std::int64_t before = clock_seconds();
        const auto expected = plain_rows(path, keys);
        const auto held = store.rows_for_word_keys(keys);
        const auto expected_typed = plain_rows(path, typed_keys);
        const auto held_typed = store.rows_for_words(typed);
        if (clock_seconds() != before && attempt < 4) continue;
        EXPECT_EQ(shown(held ? std::optional(sorted(*held)) : std::nullopt),
                  shown(expected ? std::optional(sorted(*expected)) : std::nullopt))
            << "round " << round;
        EXPECT_EQ(shown(held_typed ? std::optional(sorted(*held_typed)) : std::nullopt),
                  shown(expected_typed ? std::optional(sorted(*expected_typed)) : std::nullopt))
            << "round " << round;
        ++compared;
        with_rows += expected && !expected->empty() ? 1 : 0;
        unreadable += expected ? 0 : 1;
        break;
      }
    }
    // The marked rows of every word: as `rows_for_words` reads them, at the clock they tell, and the same while
    // the view's serial stays (read at the same clock: times ahead of it are held to it).
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::int64_t before = clock_seconds();
      const auto marked = store.marked_rows_for_words(words);
      const auto plain = store.rows_for_words(words);
      if (clock_seconds() != before && attempt < 4) continue;
      ASSERT_EQ(marked.has_value(), plain.has_value()) << "round " << round;
      if (!marked) break;
      EXPECT_EQ(shown(sorted(marked->rows)), shown(sorted(*plain))) << "round " << round;
      EXPECT_EQ(marked->now_s, before) << "round " << round;
      if (last_marked && last_marked->serial == marked->serial && last_marked->now_s == marked->now_s) {
        EXPECT_EQ(shown(sorted(last_marked->rows)), shown(sorted(marked->rows))) << "round " << round;
        ++same_serial;
      } else if (last_marked && last_marked->serial != marked->serial) {
        ++new_serial;
      }
      last_marked = marked;
      break;
    }
  }
  // Rows, no rows and unreadable rows were all met; serials stayed and moved.
  EXPECT_GT(same_serial, 10);
  EXPECT_GT(new_serial, 50);
  EXPECT_GT(with_rows, 150);
  EXPECT_GT(unreadable, 3);
  EXPECT_LT(with_rows + unreadable, compared - 20);
}

// The store's own picks, imports and another connection's writes are read again word by word; only what the log
// cannot tell (a reset, entries trimmed past the reader, a saved copy put back, the logging triggers missing) has
// the table read whole. Every look-up answers as the statement.
TEST(FrequencyView, ACommitIsReadAloneAndWhatTheLogCannotTellIsReadWhole) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  const auto copy = dir / "saved.db";
  auto s = testing::open_counted_store<UserFrequencyStore>("UserFrequencyStore", path, capacity::frequency_capacity(),
                                                           {apply_schema, kSchemaVersion, true});
  auto store = s.store();
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) {
    keys.push_back(fmt::format("word{}", i));
    store.write_pick(keys.back(), "tl", false);
  }
  s.settle();
  // Words the events write later.
  keys.push_back("word40");
  keys.push_back("word41");
  const auto whole_reads = [&] {
    return s.database
        ->read([](Connection& reader) -> std::expected<std::uint64_t, SqliteError> {
          return reader.kept<HeldFrequencyView>().whole_reads;
        })
        .value_or(0);
  };
  const auto look = [&](const std::string& event) {
    const auto held = store.rows_for_word_keys(keys);
    const auto plain = plain_rows(path, keys);
    EXPECT_EQ(shown(held ? std::optional(sorted(*held)) : std::nullopt),
              shown(plain ? std::optional(sorted(*plain)) : std::nullopt))
        << event;
  };
  const auto pick = [&](const std::string& word) {
    store.write_pick(word, "tl", false);
    s.settle();
  };
  look("first look-up");
  EXPECT_EQ(whole_reads(), 1u);
  testing::save_copy(path, copy);
  struct Event {
    std::string name;
    std::function<void()> run;
    bool read_whole;
  };
  const Event events[] = {
      {"a pick of a stored word", [&] { pick("word3"); }, false},
      {"a pick of a new word", [&] { pick("word40"); }, false},
      {"picks in a row", [&] { for (int i = 0; i < 30; ++i) store.write_pick(keys[i], "tl2", true); s.settle(); },
       false},
      {"another connection's update and delete",
       [&] { exec_file(path, "UPDATE user_frequency SET count = 7 WHERE word = 'word5';"
                             "DELETE FROM user_frequency WHERE word = 'word6';"); },
       false},
      {"a word renamed, and a row moved to another id",
       [&] { exec_file(path, "UPDATE user_frequency SET word = 'word41' WHERE word = 'word17';"
                             "UPDATE user_frequency SET id = id + 1000 WHERE word = 'word18';"); },
       false},
      // The displaced row shares no id with the logged rows: only its own entry names its word.
      {"a row displaced by word and reading, the new row then deleted",
       [&] {
         exec_file(path, "BEGIN; INSERT OR REPLACE INTO user_frequency (word, tl, count) VALUES ('word19', 'tl', 9);"
                         "DELETE FROM user_frequency WHERE word = 'word19'; COMMIT;");
       },
       false},
      {"a row renamed over another by UPDATE OR REPLACE, then deleted",
       [&] { exec_file(path, "BEGIN; UPDATE OR REPLACE user_frequency SET word = 'word20' WHERE word = 'word24';"
                             "DELETE FROM user_frequency WHERE word = 'word20'; COMMIT;"); },
       false},
      {"a word inserted and deleted in one transaction",
       [&] { exec_file(path, "BEGIN; INSERT INTO user_frequency (word, tl) VALUES ('word25', 'x');"
                             "DELETE FROM user_frequency WHERE word = 'word25'; COMMIT;"); },
       false},
      {"an import", [&] { ASSERT_TRUE(store.import_merge({{"word7", "x", 3, "", 0, ""}})); }, false},
      // So many rows go unlogged, and the readers read whole.
      {"a large import",
       [&] {
         std::vector<FrequencyImportRow> rows;
         for (std::size_t i = 0; i < change_log::kRowsWrittenUnlogged; ++i) {
           rows.push_back({fmt::format("word{}", i % 45), fmt::format("i{}", i), 2, "", 1, ""});
         }
         ASSERT_TRUE(store.import_merge(std::move(rows)));
       },
       true},
      {"a pick after the large import", [&] { pick("word2"); }, false},
      {"a trim keeping what the reader has not read", [&] { pick("word8"); testing::trim_log(path, 50); }, false},
      {"a trim past the reader", [&] { pick("word9"); testing::trim_log(path, 0); }, true},
      {"a pick after the trim", [&] { pick("word10"); }, false},
      {"a saved copy put back", [&] { testing::restore_copy(copy, path); }, true},
      {"a reset", [&] { ASSERT_TRUE(store.delete_all()); }, true},
      // The reader saw an empty log: entries it has not read, trimmed before it looks, leave it nothing to find.
      {"picks unseen, then a trim past them",
       [&] {
         for (const char* word : {"word14", "word15", "word16"}) pick(word);
         testing::trim_log(path, 1);
       },
       true},
      {"a pick after the reset", [&] { pick("word11"); }, false},
      // A copy whose log went another way from the reader's place, put in place with the schema's counter as the
      // reader last saw it (as a copy made outside SQLite would be): only the entry at the reader's place differs.
      {"another copy whose log went another way",
       [&] {
         const auto other = dir / "other.db";
         testing::save_copy(path, other);
         for (const char* word : {"word21", "word22", "word23"}) pick(word);
         look("before the other copy");
         exec_file(other, "UPDATE user_frequency SET count = 42 WHERE word IN ('word14', 'word15', 'word16');");
         const std::int64_t schema = testing::query_file(path, "PRAGMA schema_version;");
         testing::restore_copy(other, path);
         exec_file(path, fmt::format("PRAGMA schema_version = {};", schema));
       },
       true},
      {"the table re-created without the triggers", [&] { exec_file(path, kTableWithoutLog); }, true},
      {"a pick without the triggers", [&] { pick("word12"); }, true},
      {"a later open makes the triggers again",
       [&] {
         auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
         ASSERT_TRUE(c && change_log::ensure(*c, log_triggers()));
       },
       true},
      {"a pick with the triggers back", [&] { pick("word13"); }, false},
  };
  for (const Event& event : events) {
    const std::uint64_t before = whole_reads();
    event.run();
    look(event.name);
    EXPECT_EQ(whole_reads() - before, event.read_whole ? 1u : 0u) << event.name;
  }
}

// The change log's keys as stored, each shown with its type.
std::vector<std::string> logged_keys(const std::filesystem::path& path) {
  return testing::rows_of(path, "SELECT typeof(key) || ' ' || CAST(key AS TEXT) FROM change_log ORDER BY seq;");
}

bool file_holds(const std::filesystem::path& path, std::string_view text) {
  return testing::read_file(path).find(text) != std::string::npos;
}

// A word gone from the table (deleted as the records page deletes, with secure_delete; evicted past the cap;
// inserted and deleted at once; displaced; renamed) leaves only row ids in the change log, and once the store is
// closed its text is nowhere in the file. The reader still sees it gone without reading the table whole.
TEST(FrequencyChangeLog, AWordGoneFromTheTableLeavesNoTextInTheLogOrTheFile) {
  const std::string gone = "拍散字";
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&, UserFrequencyStore&, const std::function<void()>&)> run;
  };
  const std::string delete_sql =
      fmt::format("PRAGMA secure_delete = ON; DELETE FROM user_frequency WHERE word = '{}';", gone);
  const Case cases[] = {
      {"picked, then deleted",
       [&](const auto& path, auto& store, const auto& settle) {
         store.write_pick(gone, "phah-suànn", false);
         settle();
         exec_file(path, delete_sql);
       }},
      {"inserted and deleted in one transaction",
       [&](const auto& path, auto&, const auto&) {
         exec_file(path, fmt::format("PRAGMA secure_delete = ON; BEGIN; INSERT INTO user_frequency (word, tl) VALUES "
                                     "('{0}', 'x'); DELETE FROM user_frequency WHERE word = '{0}'; COMMIT;",
                                     gone));
       }},
      {"evicted past the cap",
       [&](const auto& path, auto& store, const auto& settle) {
         store.write_pick(gone, "phah-suànn", false);
         settle();
         exec_file(path, fmt::format("UPDATE user_frequency SET last_used = '2001-01-01' WHERE word = '{}';", gone));
         for (const char* word : {"甲", "乙"}) store.write_pick(word, "", false);
       }},
      {"displaced by a REPLACE",
       [&](const auto& path, auto& store, const auto& settle) {
         store.write_pick(gone, "phah-suànn", false);
         settle();
         exec_file(path, fmt::format("PRAGMA secure_delete = ON; INSERT OR REPLACE INTO user_frequency (id, word, tl) "
                                     "SELECT id, '甲', '' FROM user_frequency WHERE word = '{}';",
                                     gone));
       }},
      {"renamed",
       [&](const auto& path, auto& store, const auto& settle) {
         store.write_pick(gone, "phah-suànn", false);
         settle();
         exec_file(path, fmt::format("PRAGMA secure_delete = ON; UPDATE user_frequency SET word = '乙' WHERE word = "
                                     "'{}';",
                                     gone));
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "user_frequency.db";
    // The cap is small enough for the eviction case; the least used row goes first.
    auto s = testing::open_counted_store<UserFrequencyStore>(
        "UserFrequencyStore", path, std::make_shared<capacity::LearningCapacity>(capacity::kFrequencyTable, 3, 1, 1),
        {apply_schema, kSchemaVersion, true});
    auto store = s.store();
    store.write_pick("丁", "", false);
    s.settle();
    const auto whole_reads = [&] {
      return s.database
          ->read([](Connection& reader) -> std::expected<std::uint64_t, SqliteError> {
            return reader.kept<HeldFrequencyView>().whole_reads;
          })
          .value_or(0);
    };
    ASSERT_TRUE(store.rows_for_word_keys(std::vector<std::string>{gone, "丁"}));
    const std::uint64_t before = whole_reads();
    c.run(path, store, [&] {
      s.settle();
      // The reader holds the word before it goes.
      const auto held = store.rows_for_word_keys(std::vector<std::string>{gone});
      EXPECT_TRUE(held && held->size() == 1) << c.name;
    });
    s.settle();
    ASSERT_EQ(testing::query_file(path, fmt::format("SELECT COUNT(*) FROM user_frequency WHERE word = '{}';", gone)),
              0)
        << c.name;
    const auto held = store.rows_for_word_keys(std::vector<std::string>{gone});
    ASSERT_TRUE(held) << c.name;
    EXPECT_TRUE(held->empty()) << c.name;
    EXPECT_EQ(whole_reads(), before) << c.name;
    const auto logged = logged_keys(path);
    EXPECT_FALSE(logged.empty()) << c.name;
    for (const std::string& key : logged) {
      EXPECT_TRUE(key.starts_with("integer ")) << c.name << ": " << key;
      EXPECT_EQ(key.find(gone), std::string::npos) << c.name << ": " << key;
    }
    s.database.reset();
    EXPECT_FALSE(file_holds(path, gone)) << c.name;
  }
}

// The text-logging triggers of an earlier build: the next open makes ours again and restarts the log, and the old
// entries, with the words they named, are deleted from the file.
TEST(FrequencyChangeLog, TextLoggingTriggersAreMadeAgainAndTheirEntriesGo) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  testing::open_counted_store<UserFrequencyStore>("UserFrequencyStore", path, capacity::frequency_capacity(),
                                                  {apply_schema, kSchemaVersion, true});
  std::string old_triggers;
  for (const change_log::TriggerSql& trigger : log_triggers()) {
    old_triggers += fmt::format("DROP TRIGGER {};\n", trigger.name);
  }
  old_triggers +=
      "CREATE TRIGGER change_log_frequency_insert AFTER INSERT ON user_frequency BEGIN\n"
      "  INSERT INTO change_log (key, tag) VALUES (NEW.word, random());\n"
      "END;\n"
      "CREATE TRIGGER change_log_frequency_update AFTER UPDATE ON user_frequency BEGIN\n"
      "  INSERT INTO change_log (key, tag) VALUES (OLD.word, random());\n"
      "  INSERT INTO change_log (key, tag) SELECT NEW.word, random() WHERE NEW.word IS NOT OLD.word;\n"
      "END;\n"
      "CREATE TRIGGER change_log_frequency_delete AFTER DELETE ON user_frequency BEGIN\n"
      "  INSERT INTO change_log (key, tag) VALUES (OLD.word, random());\n"
      "END;\n"
      "CREATE TRIGGER change_log_frequency_displaced_insert BEFORE INSERT ON user_frequency BEGIN\n"
      "  INSERT INTO change_log (key, tag) SELECT word, random() FROM user_frequency WHERE id = NEW.id;\n"
      "END;\n"
      "CREATE TRIGGER change_log_frequency_displaced_update BEFORE UPDATE OF id ON user_frequency BEGIN\n"
      "  INSERT INTO change_log (key, tag)\n"
      "    SELECT word, random() FROM user_frequency WHERE id = NEW.id AND NEW.id IS NOT OLD.id;\n"
      "END;\n";
  exec_file(path, old_triggers);
  exec_file(path,
            "PRAGMA secure_delete = ON;"
            "INSERT INTO user_frequency (word, tl) VALUES ('舊字', 'ku7-ji7'), ('留字', 'lau5-ji7');"
            "DELETE FROM user_frequency WHERE word = '舊字';");
  ASSERT_TRUE(file_holds(path, "舊字")) << "the earlier build's log keeps the deleted word";
  const auto file_id = testing::rows_of(path, "SELECT hex(file_id) FROM change_log_file;");

  {
    auto s = testing::open_counted_store<UserFrequencyStore>("UserFrequencyStore", path, capacity::frequency_capacity(),
                                                             {apply_schema, kSchemaVersion, true});
    for (const change_log::TriggerSql& trigger : log_triggers()) {
      std::string_view create = trigger.create;
      create.remove_suffix(1);
      EXPECT_EQ(testing::rows_of(path, fmt::format("SELECT sql FROM sqlite_master WHERE name = '{}';", trigger.name)),
                std::vector<std::string>{std::string(create)});
    }
    EXPECT_TRUE(logged_keys(path).empty());
    EXPECT_NE(testing::rows_of(path, "SELECT hex(file_id) FROM change_log_file;"), file_id);
    // The new triggers log ids, and the reader reads changes by them.
    auto store = s.store();
    ASSERT_TRUE(store.rows_for_word_keys(std::vector<std::string>{"留字"}));
    exec_file(path, "DELETE FROM user_frequency WHERE word = '留字';");
    const auto held = store.rows_for_word_keys(std::vector<std::string>{"留字"});
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->empty());
    const auto logged = logged_keys(path);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("integer "));
  }
  EXPECT_FALSE(file_holds(path, "舊字"));
}

// A table of thousands of words, as a person's is: the words held share slots and the bits of their hashes the
// slots keep, so every held word must still be found with its own rows and no other word found at all.
TEST(FrequencyView, ThousandsOfWordsAreEachFoundAndOthersAreNot) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  auto s = testing::open_counted_store<UserFrequencyStore>("UserFrequencyStore", path, capacity::frequency_capacity(),
                                                           {apply_schema, kSchemaVersion, true});
  constexpr int kWords = 6000;
  std::string insert = "BEGIN;";
  for (int i = 0; i < kWords; ++i) {
    insert += fmt::format("INSERT INTO user_frequency (word, tl, count, last_used) VALUES ('w{0}', 'a', {1}, "
                          "'2021-03-04 05:06:07'), ('w{0}', 'b', {2}, NULL);",
                          i, 1 + i % 13, 1 + i % 7);
  }
  exec_file(path, insert + "COMMIT;");
  auto reader = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(reader);
  auto view = FrequencyView::load(*reader);
  ASSERT_TRUE(view);
  std::vector<std::string> held;
  std::vector<std::string> absent;
  for (int i = 0; i < kWords; ++i) {
    held.push_back(fmt::format("w{}", i));
    absent.push_back(fmt::format("x{}", i));
    absent.push_back(fmt::format("w{}", i + kWords));
  }
  const std::int64_t now_s = 4102444800;
  auto found = view->rows_for_keys(held, now_s);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u * kWords);
  for (int i = 0; i < kWords; ++i) {
    const FrequencyRow& a = (*found)[2 * static_cast<std::size_t>(i)];
    const FrequencyRow& b = (*found)[2 * static_cast<std::size_t>(i) + 1];
    ASSERT_EQ(fmt::format("{}/{} {} {}", a.word, a.tl, a.count, a.last_used_ms),
              fmt::format("{}/a {} 1614834367000", held[i], 1 + i % 13));
    ASSERT_EQ(fmt::format("{}/{} {} {}", b.word, b.tl, b.count, b.last_used_ms),
              fmt::format("{}/b {} 0", held[i], 1 + i % 7));
  }
  auto none = view->rows_for_keys(absent, now_s);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty()) << none->front().word;
}

// Stored times as the look-up reads them, held to the clock of the look-up rather than of the load: the text
// "now" (in any case, also as a blob and up to a NUL) is the clock itself.
TEST(FrequencyView, TimesAreHeldToTheClockOfTheLookUp) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  auto s = testing::open_counted_store<UserFrequencyStore>("UserFrequencyStore", path, capacity::frequency_capacity(),
                                                           {apply_schema, kSchemaVersion, true});
  exec_file(path,
            "INSERT INTO user_frequency (word, tl, count, last_used) VALUES ('a', '', 1, '2021-03-04 05:06:07'), "
            "('b', '', 1, 'now'), ('c', '', 1, X'4E6F77'), ('d', '', 1, NULL), ('e', '', 1, '2999-01-01'), "
            "('f', '', 1, 2460000.5), ('g', '', 1, 'soon'), ('h', '', 1, X'6E6F770078'), ('i', '', 1, ' now');");
  auto reader = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(reader);
  auto view = FrequencyView::load(*reader);
  ASSERT_TRUE(view);
  struct Case {
    std::string word;
    std::int64_t now_s;
    std::int64_t last_used_ms;
  };
  const Case cases[] = {
      {"a", 4102444800, 1614834367000}, {"a", 1000000000, 1000000000000}, {"b", 4102444800, 4102444800000},
      {"b", 1000000000, 1000000000000}, {"c", 4102444800, 4102444800000}, {"d", 4102444800, 0},
      {"e", 4102444800, 4102444800000}, {"f", 4102444800, 1677283200000}, {"g", 4102444800, 0},
      {"h", 4102444800, 4102444800000}, {"i", 4102444800, 0},
  };
  for (const Case& c : cases) {
    auto rows = view->rows_for_keys(std::vector<std::string>{c.word}, c.now_s);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u) << c.word;
    EXPECT_EQ((*rows)[0].last_used_ms, c.last_used_ms) << c.word << " at " << c.now_s;
    EXPECT_EQ((*rows)[0].abbrev_last_used_ms, 0) << c.word;
  }
}

}  // namespace
}  // namespace palvo::userdata::frequency

// The reader's held learned phrases against the look-up statement over the file, after every kind of write.
#include "engine/userdata/learned_view.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>

#include "engine/phonetics/custom_search.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::learned_phrases {
namespace {

using testing::exec_file;
using testing::TempDir;

// One "tl"/"num" key per space-separated word and a "tl"/"abbrev" key of the first letters.
std::optional<std::vector<CustomSearchKey>> keys_with_initials(std::string_view roman) {
  std::vector<CustomSearchKey> keys;
  std::string initials;
  std::size_t start = 0;
  while (start < roman.size()) {
    // For the last word find returns npos, which min turns into the length of the text. With "tai
    // uan" the words end at 3 and 7, and start then moves to 8, which ends the loop.
    const std::size_t end = std::min(roman.find(' ', start), roman.size());
    // Two spaces in a row, or one at either end, give an empty stretch with end equal to start. It
    // adds neither a key nor an initial.
    if (end > start) {
      keys.push_back(CustomSearchKey{std::string(roman.substr(start, end - start)), "tl", "num"});
      initials += roman[start];
    }
    start = end + 1;
  }
  // Text without a word has no keys at all, not a lone "abbrev" key with empty text.
  if (keys.empty()) return std::nullopt;
  // The initials are gathered across all words, so this key can only be added after the loop: "tai
  // uan" gives "tai", "uan" and then "tu".
  keys.push_back(CustomSearchKey{initials, "tl", "abbrev"});
  return keys;
}

// The look-up as plain statements over the file: per key its five strongest phrases, each phrase once.
std::optional<std::vector<LearnedPhraseRow>> plain_phrases(const std::filesystem::path& path,
                                                        const std::vector<CustomSearchKey>& keys) {
  // A connection of its own reads what is committed in the file and shares nothing with the
  // store's reader, so phrases held there cannot colour the expected answer.
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  if (!connection) return std::nullopt;
  std::vector<LearnedPhraseRow> rows;
  for (const CustomSearchKey& key : keys) {
    auto statement = connection->prepare(
        "SELECT p.hanzi, p.roman, p.learn_count\nFROM learned_phrases p\n"
        "JOIN learned_search_key k ON k.phrase_id = p.id\n"
        "WHERE k.family = ? AND k.form = ? AND k.key = ?\n"
        "ORDER BY p.learn_count DESC, p.updated_at DESC\nLIMIT ?;");
    // The limit counts rows of one key before repeats are dropped. A key whose strongest phrases
    // were all found under earlier keys therefore adds nothing, and weaker phrases do not move up
    // to take their places.
    if (!statement || !statement->bind_all(key.family, key.form, key.key, kRowsPerKey)) return std::nullopt;
    while (true) {
      auto more = statement->step();
      if (!more) return std::nullopt;
      if (!*more) break;
      auto row = decode_row(*statement);
      // One row that does not decode makes the whole look-up nullopt, even if earlier keys gave
      // rows. It only matters when it ranks inside the limit of a key that was asked for.
      if (!row) return std::nullopt;
      // The search runs over the rows of all keys so far, so a phrase keeps the place where it was
      // first found. The order of the keys is thus part of the answer.
      if (std::find(rows.begin(), rows.end(), *row) == rows.end()) rows.push_back(std::move(*row));
    }
  }
  return rows;
}

// Turns an answer into one line of text so that a failed comparison prints both lists. An empty
// answer gives "", which stays distinct from "unreadable".
std::string shown_phrases(const std::optional<std::vector<LearnedPhraseRow>>& rows) {
  if (!rows) return "unreadable";
  std::string text;
  for (const auto& r : *rows) text += fmt::format("{}/{}/{}; ", r.hanzi, r.roman, r.learn_count);
  return text;
}

// Random learns (past a small cap, so the weakest are evicted), touches, imports, resets and edits from another
// connection (equal counts and times, so ties are common; keys deleted, repeated for another phrase or left without
// their phrase; a key stored as a blob; a count that does not decode), each followed by look-ups of random keys: the
// held phrases must answer what the statements over the file answer, order and ties included.
TEST(LearnedView, AnswersAsTheStatementsAfterEveryKindOfWrite) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto database = testing::open_ready_database("LearnedPhraseStore", path, {apply_schema, kSchemaVersion, true});
  LearnedPhraseStore store(*database, keys_with_initials, 40);
  const std::vector<std::string> syllables = {"tai", "uan", "ho", "lang", "tsin", "a", "si", "be"};
  const std::vector<std::string> hanji = {"臺灣", "好人", "真", "阿", "是", "馬", "食--飯", "人"};
  // Each entry is run straight on the file, past the store. Many pick their rows with ORDER BY
  // random(), and the OR IGNORE and OR REPLACE forms let an edit that meets a unique index skip or
  // replace rows where it would otherwise fail.
  const std::vector<std::string> edits = {
      "UPDATE learned_phrases SET learn_count = 1 + abs(random()) % 3 WHERE id IN (SELECT id FROM learned_phrases "
      "ORDER BY random() LIMIT 6);",
      "UPDATE learned_phrases SET updated_at = '2026-01-01 00:00:00' WHERE id IN (SELECT id FROM learned_phrases "
      "ORDER BY random() LIMIT 8);",
      "UPDATE learned_phrases SET updated_at = 5 WHERE id IN (SELECT id FROM learned_phrases ORDER BY random() "
      "LIMIT 1);",
      "DELETE FROM learned_search_key WHERE rowid IN (SELECT rowid FROM learned_search_key ORDER BY random() "
      "LIMIT 3);",
      "INSERT OR IGNORE INTO learned_search_key SELECT (SELECT id FROM learned_phrases ORDER BY random() LIMIT 1), "
      "family, form, key FROM learned_search_key ORDER BY random() LIMIT 4;",
      "INSERT OR IGNORE INTO learned_search_key VALUES (999999, 'tl', 'num', 'tai');",
      "INSERT OR IGNORE INTO learned_search_key SELECT phrase_id, family, form, CAST(key AS BLOB) FROM "
      "learned_search_key ORDER BY random() LIMIT 2;",
      "UPDATE learned_phrases SET learn_count = 'many' WHERE id IN (SELECT id FROM learned_phrases ORDER BY "
      "random() LIMIT 1);",
      "UPDATE learned_phrases SET learn_count = 2 WHERE typeof(learn_count) = 'text';",
      "DELETE FROM learned_phrases WHERE id IN (SELECT id FROM learned_phrases ORDER BY random() LIMIT 2);",
      "INSERT OR REPLACE INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) SELECT id, 'tai uan', "
      "'臺灣', 3, '2026-02-02' FROM learned_phrases ORDER BY random() LIMIT 1;",
      "INSERT OR REPLACE INTO learned_search_key (rowid, phrase_id, family, form, key) SELECT rowid, (SELECT MAX(id) "
      "FROM learned_phrases), 'tl', 'num', 'ho' FROM learned_search_key ORDER BY random() LIMIT 1;",
      "UPDATE OR REPLACE learned_phrases SET hanzi = '好人', roman = 'ho lang' WHERE id IN (SELECT id FROM "
      "learned_phrases ORDER BY random() LIMIT 1);",
      "UPDATE OR IGNORE learned_search_key SET phrase_id = (SELECT MIN(id) FROM learned_phrases) WHERE rowid IN (SELECT rowid "
      "FROM learned_search_key ORDER BY random() LIMIT 2);",
  };
  const auto copy = dir / "saved.db";
  // A copy can only be put back once one was saved; until then a roll of 13 changes nothing.
  bool saved = false;
  // The fixed seed makes this generator give the same sequence on every run, which helps to repeat
  // a failing round.
  std::mt19937 random(3107);
  // Returns a reference into the list, so the list must outlive the use and must not be empty,
  // since the remainder by a size of 0 is undefined.
  const auto pick = [&](const auto& list) -> const auto& { return list[random() % list.size()]; };
  const auto roman = [&] {
    std::string text = pick(syllables);
    for (int i = 0, n = static_cast<int>(random() % 3); i < n; ++i) text += " " + pick(syllables);
    return text;
  };
  int compared = 0;
  int with_rows = 0;
  int unreadable = 0;
  for (int round = 0; round < 150; ++round) {
    // Rolls 0 to 4 learn, 5 touches, 6 to 9 edit the file, and 10 to 15 take one rarer event each.
    // Rolls whose extra condition fails leave the file as it is, and the look-ups then repeat over
    // unchanged data.
    const auto roll = random() % 16;
    if (roll < 5) {
      for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n; ++i) store.learn_phrase(pick(hanji), roman());
      // Learning only queues the write. Without this wait the statements over the file could run
      // before the commit and the two answers would belong to different states.
      database->wait_for_queued_writes();
    } else if (roll == 5) {
      store.touch_phrase(pick(hanji), roman());
      database->wait_for_queued_writes();
    } else if (roll < 10) {
      exec_file(path, testing::seeded_sql(pick(edits), random()));
    } else if (roll == 10) {
      std::vector<LearnedPhraseImportRow> imported;
      for (int i = 0, n = 1 + static_cast<int>(random() % 5); i < n; ++i) {
        imported.push_back({pick(hanji), roman(), static_cast<std::int64_t>(random() % 4),
                            random() % 2 ? "2026-01-01 00:00:00" : ""});
      }
      ASSERT_TRUE(store.import_merge(std::move(imported)));
    } else if (roll == 11 && round % 4 == 0) {
      // A reset is held to rounds divisible by 4; the other rolls of 11 trim the log. More
      // frequent resets would leave few phrases to compare.
      ASSERT_TRUE(store.delete_all());
    } else if (roll == 11) {
      testing::trim_log(path, random() % 3);
    } else if (roll == 12) {
      testing::save_copy(path, copy);
      saved = true;
    } else if (roll == 13 && saved) {
      testing::restore_copy(copy, path);
    } else if (roll == 14 && round % 5 == 0) {
      // Another program re-creates the key table without the logging triggers; a later open makes them again.
      exec_file(path,
                "CREATE TABLE keys_copy AS SELECT rowid AS r, * FROM learned_search_key;\n"
                "DROP TABLE learned_search_key;\n"
                "CREATE TABLE learned_search_key (phrase_id INTEGER NOT NULL, family TEXT NOT NULL, form TEXT NOT "
                "NULL, key TEXT NOT NULL);\n"
                "CREATE INDEX idx_lsk_lookup ON learned_search_key(family, form, key);\n"
                "CREATE UNIQUE INDEX idx_lsk_phrase ON learned_search_key(phrase_id, family, form, key);\n"
                "INSERT INTO learned_search_key (rowid, phrase_id, family, form, key) SELECT r, phrase_id, family, "
                "form, key FROM keys_copy;\n"
                "DROP TABLE keys_copy;");
    } else if (roll == 15) {
      auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(c && change_log::ensure(*c, log_triggers()));
    }
    // The keys are read after this round's write, so the look-ups below also ask for keys that
    // were only just added. Joining with || yields text whatever type the key was stored as.
    const auto stored = testing::rows_of(path, "SELECT family || '|' || form || '|' || key FROM learned_search_key;");
    for (int q = 0; q < 4; ++q) {
      std::vector<CustomSearchKey> keys;
      // The number of keys runs from 0 to 5, so a look-up without keys is covered too, and the
      // same key may be drawn twice.
      for (int k = 0, n = static_cast<int>(random() % 6); k < n; ++k) {
        // About two draws in three take a key that exists. The rest, and all draws while the table
        // is empty, build one from a syllable, which may match nothing.
        if (!stored.empty() && random() % 3 != 0) {
          const std::string& row = pick(stored);
          const auto bar = row.find('|');
          const auto second = row.find('|', bar + 1);
          // Splits at the first two bars only. For "tl|num|tai" they stand at 2 and 6, giving key
          // "tai", family "tl" and form "num"; a bar inside the key itself would stay in the key.
          keys.push_back({row.substr(second + 1), row.substr(0, bar), row.substr(bar + 1, second - bar - 1)});
        } else {
          keys.push_back({pick(syllables), "tl", random() % 2 ? "num" : "abbrev"});
        }
      }
      // The typing path's keys of one family and form, by their texts.
      std::vector<std::string> texts;
      std::vector<CustomSearchKey> same_form;
      for (const CustomSearchKey& key : keys) {
        if (key.family == "tl" && key.form == "num") {
          texts.push_back(key.key);
          same_form.push_back(key);
        }
      }
      // Where the statements meet a row that does not decode, the store is expected to answer with
      // no phrases, hence the empty list in place of nullopt.
      EXPECT_EQ(shown_phrases(store.rows_under_keys("tl", "num", texts)),
                shown_phrases(plain_phrases(path, same_form).value_or(std::vector<LearnedPhraseRow>{})))
          << "round " << round;
      const auto expected = plain_phrases(path, keys);
      const auto held = store.rows_matching_any(keys);
      EXPECT_EQ(shown_phrases(held), shown_phrases(expected ? expected : std::optional(std::vector<LearnedPhraseRow>{})))
          << "round " << round;
      ++compared;
      // Only answers with at least two phrases count here, because a single phrase cannot show a
      // wrong order.
      with_rows += expected && expected->size() > 1 ? 1 : 0;
      unreadable += expected ? 0 : 1;
    }
  }
  // These bounds keep the test from passing on empty answers: of the 600 comparisons, more than
  // 200 must hold several phrases and more than 3 must meet a row that does not decode.
  EXPECT_GT(with_rows, 200);
  EXPECT_GT(unreadable, 3);
}

// Learns, touches, imports and another connection's edits are read again phrase by phrase; only what the log
// cannot tell (a reset, entries trimmed past the reader, a saved copy put back, the logging triggers missing) has
// the phrases read whole. Every look-up answers as the statements.
TEST(LearnedView, ACommitIsReadAloneAndWhatTheLogCannotTellIsReadWhole) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  const auto copy = dir / "saved.db";
  auto database = testing::open_ready_database("LearnedPhraseStore", path, {apply_schema, kSchemaVersion, true});
  LearnedPhraseStore store(*database, keys_with_initials, 40);
  const std::vector<std::string> syllables = {"tai", "uan", "ho", "lang", "tsin"};
  std::vector<CustomSearchKey> keys;
  for (const std::string& syllable : syllables) keys.push_back({syllable, "tl", "num"});
  // Initials as keys_with_initials derives them: "th" stands for a reading such as "tai ho" and
  // "hl" for "ho lang", so the events below change answers under both forms.
  keys.push_back({"th", "tl", "abbrev"});
  keys.push_back({"hl", "tl", "abbrev"});
  const auto learn = [&](const std::string& hanji, const std::string& roman) {
    store.learn_phrase(hanji, roman);
    // Each learn is committed before the next step, so a look-up after it finds the change in the
    // file.
    database->wait_for_queued_writes();
  };
  // The two indexes spread the 20 phrases over different syllable pairs. For i = 3 they are 3 and
  // 10 % 5 = 0, giving "lang tai", the reading that the touch event below must name exactly.
  for (int i = 0; i < 20; ++i) learn(fmt::format("詞{}", i), syllables[i % 5] + " " + syllables[(i * 3 + 1) % 5]);
  const auto whole_reads = [&] {
    // The counter belongs to the view kept with the reader connection, so it is fetched through a
    // read on the database.
    return database
        ->read([](Connection& reader) -> std::expected<std::uint64_t, SqliteError> {
          return reader.kept<HeldLearnedView>().whole_reads;
        })
        .value_or(0);
  };
  const auto look = [&](const std::string& event) {
    EXPECT_EQ(shown_phrases(store.rows_matching_any(keys)), shown_phrases(plain_phrases(path, keys))) << event;
  };
  look("first look-up");
  // Nothing is held before the first look-up, so that one has to read all phrases. The later
  // events are measured as differences from this state.
  EXPECT_EQ(whole_reads(), 1u);
  // This copy holds just the first 20 phrases. Putting it back later takes the file to a state
  // older than what the reader has seen.
  testing::save_copy(path, copy);
  struct Event {
    std::string name;
    // Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves only
    // this event's function, and the look-up after it still runs.
    std::function<void()> run;
    bool read_whole;
  };
  // The events run in this order on one file and build on each other. The first learn makes 21
  // phrases, so the 30 further ones would reach 51 and pass the cap of 40; the later edits name
  // phrases that these events added.
  const Event events[] = {
      {"a new phrase", [&] { learn("新詞", "tai ho"); }, false},
      {"a phrase learnt again", [&] { learn("新詞", "tai ho"); }, false},
      {"a touch", [&] { store.touch_phrase("詞3", "lang tai"); database->wait_for_queued_writes(); }, false},
      {"learns past the cap evict the weakest",
       [&] { for (int i = 0; i < 30; ++i) learn(fmt::format("多{}", i), "ho lang"); },
       false},
      {"another connection's edits",
       [&] {
         exec_file(path,
                   "UPDATE learned_phrases SET learn_count = 50 WHERE hanzi = '詞4';"
                   "DELETE FROM learned_search_key WHERE rowid = (SELECT MIN(rowid) FROM learned_search_key);"
                   "DELETE FROM learned_phrases WHERE hanzi = '多29';");
       },
       false},
      {"an import", [&] { ASSERT_TRUE(store.import_merge({{"匯入", "tsin tai", 9, ""}})); }, false},
      {"a large import",
       [&] {
         std::vector<LearnedPhraseImportRow> rows;
         // The row count equals kRowsWrittenUnlogged, the size at which the phrases are expected
         // to be read whole, while the import of one row above is read alone. Each row has its own
         // hanji, so none merges with another, and the readings run through all 25 syllable pairs.
         for (std::size_t i = 0; i < change_log::kRowsWrittenUnlogged; ++i) {
           rows.push_back({fmt::format("匯{}", i), syllables[i % 5] + " " + syllables[(i / 5) % 5], 2, ""});
         }
         ASSERT_TRUE(store.import_merge(std::move(rows)));
       },
       true},
      {"a learn after the large import", [&] { learn("後來", "lang ho"); }, false},
      {"a trim past the reader", [&] { learn("剪", "uan"); testing::trim_log(path, 0); }, true},
      {"a learn after the trim", [&] { learn("後", "uan ho"); }, false},
      {"a saved copy put back", [&] { testing::restore_copy(copy, path); }, true},
      {"a reset", [&] { ASSERT_TRUE(store.delete_all()); }, true},
      {"a learn after the reset", [&] { learn("再", "tai"); }, false},
      {"the triggers dropped", [&] { exec_file(path, "DROP TRIGGER change_log_search_key_insert;"); }, true},
      {"a learn without them", [&] { learn("無", "tai lang"); }, true},
      {"a later open makes them again",
       [&] {
         auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
         // What was written while a trigger was missing left a gap in the log. Making the triggers
         // again cannot fill it, so one more whole read is expected before single commits can be
         // followed again.
         ASSERT_TRUE(c && change_log::ensure(*c, log_triggers()));
       },
       true},
      {"a learn with them back", [&] { learn("有", "tai ho"); }, false},
  };
  for (const Event& event : events) {
    // The order matters: the count is taken before the event, the look-up makes the reader catch
    // up, and only then is the difference checked. It must be exactly 1 or 0, so a second whole
    // read for one event fails as well.
    const std::uint64_t before = whole_reads();
    event.run();
    look(event.name);
    EXPECT_EQ(whole_reads() - before, event.read_whole ? 1u : 0u) << event.name;
  }
}

// A typed key as plain statements over the file: the phrases under the key itself, then those under its untoned
// key whose toned key agrees with the tones typed, strongest first, five at most.
std::vector<LearnedPhraseRow> plain_typed(const std::filesystem::path& path, const CustomSearchKey& key) {
  if (testing::query_file(path, "SELECT EXISTS (SELECT 1 FROM learned_search_key);") == 0) return {};
  // An exact key whose rows cannot be decoded counts as having none, and the untoned look-up below
  // still goes on.
  std::vector<LearnedPhraseRow> rows = plain_phrases(path, {key}).value_or(std::vector<LearnedPhraseRow>{});
  const auto untoned = phonetics::custom_search::untoned_query_key(key);
  // A key without an untoned form is answered by its exact rows alone, already ordered and limited
  // by the statement.
  if (!untoned) return rows;
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  // Finds the untoned key first, then its phrase, then that phrase's keys in the typed form.
  // SQLite does not reorder tables joined by CROSS JOIN, so the nesting stays as written.
  auto statement = connection->prepare(
      "SELECT p.hanzi, p.roman, p.learn_count, toned.key\n"
      "FROM learned_search_key AS k\n"
      "CROSS JOIN learned_phrases AS p\n"
      "CROSS JOIN learned_search_key AS toned\n"
      "WHERE k.family = ?1 AND k.form = 'notone' AND k.key = ?2 AND p.id = k.phrase_id\n"
      "  AND toned.phrase_id = p.id AND toned.family = k.family AND toned.form = ?3\n"
      "ORDER BY p.learn_count DESC, p.updated_at DESC\n"
      "LIMIT ?4;");
  // The limit of 500 applies to joined rows before tones are compared, so it has to be far above
  // the number of phrases in the final answer.
  EXPECT_TRUE(statement && statement->bind_all(untoned->family, untoned->key, key.form, std::int64_t{500}));
  std::vector<LearnedPhraseRow> found;
  bool readable = true;
  while (*statement->step()) {
    // Rows whose tones disagree are skipped before decoding, so an undecodable phrase spoils the
    // answer only if its toned key agrees.
    if (!phonetics::custom_search::toned_key_agrees(key.family, key.key, statement->column_text(3), true)) continue;
    auto row = decode_row(*statement);
    if (!row) {
      // One undecodable row drops everything found under the untoned key, while the exact rows
      // stay in the answer.
      readable = false;
      break;
    }
    // A phrase with several agreeing toned keys comes out of the join once per key and is kept
    // once.
    if (std::find(found.begin(), found.end(), *row) == found.end()) found.push_back(std::move(*row));
  }
  if (readable) {
    for (auto& row : found) {
      if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(std::move(row));
    }
  }
  // The sort must be stable and look at the count alone. Exact rows with counts 3 and 1 and
  // untoned ones with 3 and 2 become exact 3, untoned 3, untoned 2, exact 1; within equal counts
  // each part keeps its order by time.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.learn_count > b.learn_count; });
  if (rows.size() > static_cast<std::size_t>(kRowsPerKey)) rows.resize(static_cast<std::size_t>(kRowsPerKey));
  return rows;
}

// Typed keys with and without tones over phrases whose readings share syllables and differ in tones (counts and
// times often equal): the held phrases must answer what the statements over the file answer.
TEST(LearnedView, TypedKeysAnswerAsTheStatements) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto database = testing::open_ready_database("LearnedPhraseStore", path, {apply_schema, kSchemaVersion, true});
  // Uses the store's default key derivation, since the stand-alone one above makes no "notone"
  // keys.
  LearnedPhraseStore store(*database);
  const std::vector<std::string> syllables = {"tai", "uan", "ho", "lang", "tsin", "a"};
  const std::vector<std::string> hanji = {"臺灣", "好人", "真", "阿", "是", "馬"};
  std::mt19937 random(3108);
  const auto pick = [&](const auto& list) -> const auto& { return list[random() % list.size()]; };
  const auto reading = [&](bool tones) {
    std::string text;
    for (int i = 0, n = 1 + static_cast<int>(random() % 2); i < n; ++i) {
      if (i > 0) text += "-";
      text += pick(syllables);
      // Learned readings carry a digit from 1 to 8 on each syllable. Typed ones carry it on about
      // half, so fully toned, partly toned and untoned input all occur.
      if (tones || random() % 2 == 0) text += static_cast<char>('1' + random() % 8);
    }
    return text;
  };
  int compared = 0;
  int found = 0;
  for (int round = 0; round < 60; ++round) {
    const auto roll = random() % 8;
    if (roll < 5) {
      for (int i = 0, n = 1 + static_cast<int>(random() % 10); i < n; ++i) store.learn_phrase(pick(hanji), reading(true));
      database->wait_for_queued_writes();
    } else if (roll == 5) {
      exec_file(path, "UPDATE learned_phrases SET learn_count = 1 + abs(random()) % 2, updated_at = "
                      "'2026-01-01 00:00:00' WHERE id IN (SELECT id FROM learned_phrases ORDER BY random() LIMIT 10);");
    } else if (roll == 6) {
      exec_file(path, "UPDATE learned_phrases SET hanzi = CAST(hanzi AS BLOB) WHERE id IN (SELECT id FROM "
                      "learned_phrases ORDER BY random() LIMIT 1);");
    } else if (round % 3 == 0) {
      ASSERT_TRUE(store.delete_all());
    }
    for (int q = 0; q < 10; ++q) {
      std::string typed = reading(false);
      std::erase(typed, '-');
      // Cuts about a third of the inputs to a random prefix of at least one character, so that
      // "tai5uan" may become "tai5u". A reading is never empty, so the remainder is defined.
      if (random() % 3 == 0) typed.resize(1 + random() % typed.size());
      const auto key = phonetics::custom_search::derive_custom_query_key(typed, "tl");
      // Text from which no key can be derived is left out of the comparison. The lower bound on
      // compared after the loop makes sure that this stays the smaller part of the 600 inputs.
      if (!key) continue;
      const auto expected = plain_typed(path, *key);
      EXPECT_EQ(shown_phrases(store.rows_for_typed_key(*key)), shown_phrases(expected))
          << typed << " round " << round;
      ++compared;
      found += expected.size() > 1 ? 1 : 0;
    }
  }
  EXPECT_GT(compared, 400);
  EXPECT_GT(found, 40);
}

}  // namespace
}  // namespace palvo::userdata::learned_phrases

// Backups against real stores: export, import into empty and filled stores, damaged files that must change
// nothing, and the export's patience with a busy reader.
#include "engine/userdata/backup_merge.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "engine/phonetics/display.h"
#include "engine/userdata/association_store.h"
#include "engine/userdata/frequency_store.h"
#include "engine/userdata/handle.h"
#include "engine/userdata/learned_phrases.h"
#include "engine/userdata/requests.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::backup {
namespace {

using testing::TempDir;
using std::chrono::system_clock;

constexpr std::uint64_t kExportSeconds = 1704067200;  // 2024-01-01T00:00:00Z

// Fixed creation times keep the exported text the same from run to run.
const auto at = [](std::int64_t seconds) { return system_clock::time_point(std::chrono::seconds(seconds)); };

// The four stores of one handle over a fresh directory.
class OpenedStores {
 public:
  // `prepare` may lay files in the directory before the stores open.
  explicit OpenedStores(const std::function<void(const TempDir&)>& prepare = {}) {
    // This has to run before the stores open, since a file laid down later could not affect how
    // they open.
    if (prepare) prepare(dir_);
    auto opened = requests::serve(handle_, testing::open_request(dir_));
    EXPECT_TRUE(opened) << opened.error().text;
    handle_.finish(*handle_.instance());
  }

  // The reference points into the handle's instance, so it must not be used after this object is
  // gone.
  const stores::UserDataStores& stores() const { return *handle_.instance()->stores; }
  const TempDir& dir() const { return dir_; }

  // Platform, app version and time are fixed, so two exports differ just when the stores' contents
  // differ. The tests rely on this to compare stores as text. A failed export is recorded as a
  // test failure and gives an empty string.
  std::string exported() const {
    auto text = export_backup(stores(), "linux", "3.9.0", kExportSeconds);
    EXPECT_TRUE(text) << text.error().text;
    return text ? *text : std::string();
  }

  // What a user would call the store's contents: every column but the custom rows' fresh ids.
  std::vector<std::string> custom_entries() const {
    std::vector<std::string> out;
    auto rows = custom_dictionary::store_of(stores()).all_rows();
    EXPECT_TRUE(rows);
    for (const auto& r : *rows) out.push_back(r.roman + "|" + r.hanzi + "|" + r.created_at + "|" + r.updated_at);
    return out;
  }

 private:
  // The directory is declared before the handle so that it is destroyed after it, and the stores
  // are gone before the directory they live in.
  TempDir dir_;
  handle::UserDataHandle handle_;
};

// A little of everything, through the stores' own operations.
void fill(const stores::UserDataStores& stores) {
  const CustomDictionaryStore custom = custom_dictionary::store_of(stores);
  ASSERT_TRUE(custom.upsert(CustomDictionaryRow::create("tai5-gi2", "臺語", at(1700000000))));
  ASSERT_TRUE(custom.upsert(CustomDictionaryRow::create("kiâu", "𠢕", at(1700000100))));
  ASSERT_TRUE(custom.upsert(CustomDictionaryRow::create("sió-bē", "", at(1700000200))));  // empty Han text
  ASSERT_TRUE(custom.upsert(CustomDictionaryRow::create("Tâi-oân", "臺灣 \"島\"", at(1700000200))));

  // The same word appears with the reading "gí" and with none, and both rows have to survive, so a
  // row is told apart by word and reading together. Importing instead of learning lets the test
  // set exact counts and times.
  auto frequency = frequency::UserFrequencyStore::of(stores).import_merge({
      {"臺", "tâi", 5, "2023-11-14 22:13:20", 0, ""},
      {"語", "gí", 3, "2023-11-14 22:13:21", 2, "2023-11-14 22:13:21"},
      {"語", "", 3, "2023-11-14 22:13:21", 0, ""},
  });
  ASSERT_TRUE(frequency) << frequency.error().text;
  auto association = association::UserAssociationStore::of(stores).import_merge({
      {{"好", "hó", "勢", "sè"}, 4, "2023-11-14 22:13:22"},
      {{"臺", "", "語", "gí"}, 1, "2023-11-14 22:13:23"},
  });
  ASSERT_TRUE(association) << association.error().text;
  auto learned = learned_phrases::LearnedPhraseStore::of(stores).import_merge({
      {"好勢", "hó-sè", 3, "2023-11-14 22:13:24"},
      {"臺語", "tâi-gí", 1, "2023-11-14 22:13:25"},
  });
  ASSERT_TRUE(learned) << learned.error().text;
  ASSERT_EQ(*learned, 2u);
}

TEST(BackupRoundTrip, EmptyStoresExportTheEmptyLayout) {
  OpenedStores empty;
  EXPECT_EQ(empty.exported(),
            "{\n  \"appVersion\": \"3.9.0\",\n  \"customDictionary\": [],\n  \"exportedAt\": \"2024-01-01T00:00:00Z\",\n"
            "  \"learnedPhrases\": [],\n  \"platform\": \"linux\",\n  \"userAssociation\": [],\n"
            "  \"userFrequency\": [],\n  \"version\": 4\n}");
}

TEST(BackupRoundTrip, ImportIntoEmptyStoresGivesTheSameStores) {
  OpenedStores source;
  fill(source.stores());
  const std::string first = source.exported();
  // These two checks make sure that the source really contains an empty Han text and an
  // abbreviation count. Without them the comparison below could pass without covering either.
  EXPECT_NE(first.find("\"hanzi\": \"\""), std::string::npos);
  EXPECT_NE(first.find("\"abbrevCount\": 2"), std::string::npos);

  OpenedStores target;
  auto counts = import_backup(target.stores(), first);
  ASSERT_TRUE(counts) << counts.error().text;
  // The order is custom rows, frequency, association, learned phrases.
  EXPECT_EQ(*counts, (BackupImportCounts{4, 3, 2, 2}));
  EXPECT_EQ(target.custom_entries(), source.custom_entries());
  // Equal text means that counts and times arrived as they were, not as if the words had been
  // learned at import time.
  EXPECT_EQ(target.exported(), first);

  // A second import finds everything stored already and leaves the stores as they are.
  auto again = import_backup(target.stores(), first);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(again->custom_dictionary, 0u);
  // Merging must not add counts up: a word stored with count 5 has to remain at 5 after the same
  // backup comes in twice, not grow to 10.
  EXPECT_EQ(target.exported(), first);
}

// Several cases carry a valid row for 我 ahead of or beside the fault. Nothing of it may be stored,
// which requires the whole text to be read and its version checked before the first store is
// written.
TEST(BackupImport, DamagedOrHostileBackupsChangeNothing) {
  OpenedStores stores;
  fill(stores.stores());
  const std::string before = stores.exported();

  struct Case {
    std::string_view name;
    std::string bytes;
    BackupError::Kind kind;
  };
  // 60 shifted left by 20 is 62914560 bytes. It serves both a file that is refused for the junk
  // after it and one that is readable despite its size.
  const std::string padding(60u << 20, ' ');
  // The kind tells how far each text got. A readable file with no version counts as version 0, so
  // "{}" and the padded unknown member end as UnsupportedVersion, while a fault in the text itself
  // is Unreadable.
  const Case cases[] = {
      {"empty", "", BackupError::Kind::Unreadable},
      {"truncated", before.substr(0, before.size() - 40), BackupError::Kind::Unreadable},
      {"no version", "{}", BackupError::Kind::UnsupportedVersion},
      {"version 0", R"({"version": 0, "customDictionary": [{"roman": "gua2", "hanzi": "我"}]})",
       BackupError::Kind::UnsupportedVersion},
      {"version -1", R"({"version": -1, "userFrequency": [{"word": "我", "count": 9}]})",
       BackupError::Kind::UnsupportedVersion},
      {"version as text", R"({"version": "4", "customDictionary": [{"roman": "gua2", "hanzi": "我"}]})",
       BackupError::Kind::Unreadable},
      {"wrong type late in the file",
       R"({"version": 4, "customDictionary": [{"roman": "gua2", "hanzi": "我"}], "learnedPhrases": [{"learnCount": "1"}]})",
       BackupError::Kind::Unreadable},
      {"duplicate key", R"({"version": 4, "userFrequency": [{"word": "我", "word": "你"}]})",
       BackupError::Kind::Unreadable},
      {"deep nesting", R"({"version": 4, "x": )" + std::string(200000, '['), BackupError::Kind::Unreadable},
      {"count beyond 64 bits", R"({"version": 4, "userFrequency": [{"word": "我", "count": 18446744073709551616}]})",
       BackupError::Kind::Unreadable},
      {"60 MB of padding, then junk", "{\"version\": 4}" + padding + "]", BackupError::Kind::Unreadable},
      {"60 MB inside an unknown member", R"({"pad": ")" + padding + R"("})", BackupError::Kind::UnsupportedVersion},
  };
  for (const Case& c : cases) {
    auto imported = import_backup(stores.stores(), c.bytes);
    ASSERT_FALSE(imported) << c.name;
    EXPECT_EQ(imported.error().kind, c.kind) << c.name << ": " << imported.error().text;
    // Comparing after each case, not once at the end, names the case that changed a store.
    EXPECT_EQ(stores.exported(), before) << c.name;
  }
}

TEST(BackupImport, PassesOverWhatAStoreCannotTakeAndClampsCounts) {
  OpenedStores stores;
  const std::string legacy_reading = "tai5 gi2";
  const std::string rewritten = phonetics::display_rewrite::rewrite_display(legacy_reading, false, false, false);
  // Guards the test itself: if the rewrite left this reading as it is, the association check below
  // could not tell whether the import had rewritten it.
  ASSERT_NE(rewritten, legacy_reading);
  // Rows are judged one by one, so a row that cannot be taken does not stop those after it.
  // Version 2 also makes this a legacy backup, whose association readings are rewritten on the way
  // in.
  auto counts = import_backup(stores.stores(), R"({
    "version": 2,
    "customDictionary": [
      {"roman": "gua2", "hanzi": "我", "origin": 1},
      {"roman": "li2", "hanzi": "你", "origin": 0},
      {"roman": "i1", "hanzi": "伊", "origin": null},
      {"roman": " ", "hanzi": "空"},
      {"roman": "", "hanzi": "無"},
      {"roman": "bo5", "hanzi": ""}
    ],
    "userFrequency": [
      {"word": "大", "tl": null, "count": 9223372036854775807, "abbrevCount": 9223372036854775807},
      {"word": "", "count": 3},
      {"word": "細", "count": -5}
    ],
    "userAssociation": [{"prevWord": "臺", "prevTl": "tai5 gi2", "nextWord": "語", "nextTl": "gi2", "count": 0}],
    "learnedPhrases": [{"hanzi": "好勢", "roman": "ho2-se3", "learnCount": 9223372036854775807}]
  })");
  ASSERT_TRUE(counts) << counts.error().text;
  // Of six custom rows, the one with origin 1 and the two with a blank or empty roman are left
  // out, while origin 0, a null origin and an empty Han text are accepted. The frequency row with
  // an empty word is dropped, which leaves two.
  EXPECT_EQ(*counts, (BackupImportCounts{3, 2, 1, 1}));

  auto custom = custom_dictionary::store_of(stores.stores()).all_rows();
  ASSERT_TRUE(custom);
  std::vector<std::string> hanzi;
  for (const auto& row : *custom) hanzi.push_back(row.hanzi);
  // Sorting frees the check from the order in which the store returns its rows.
  std::sort(hanzi.begin(), hanzi.end());
  EXPECT_EQ(hanzi, (std::vector<std::string>{"", "伊", "你"}));

  auto frequency = frequency::UserFrequencyStore::of(stores.stores()).all_rows();
  ASSERT_TRUE(frequency);
  ASSERT_EQ(frequency->size(), 2u);
  EXPECT_EQ((*frequency)[0].word, "大");
  // A null reading is stored as an empty string.
  EXPECT_EQ((*frequency)[0].tl, "");
  EXPECT_EQ((*frequency)[0].count, capacity::MAX_LEARN_COUNT);
  EXPECT_EQ((*frequency)[0].abbrev_count, capacity::MAX_LEARN_COUNT);
  // The count of -5 is raised to 1, as is the association's 0 further down: an imported row counts
  // as used at least once, and the upper end is capped in the same way.
  EXPECT_EQ((*frequency)[1].count, 1);

  auto association = association::UserAssociationStore::of(stores.stores()).all_rows();
  ASSERT_TRUE(association);
  ASSERT_EQ(association->size(), 1u);
  EXPECT_EQ((*association)[0].pair.prev_tl, rewritten);
  EXPECT_EQ((*association)[0].pair.next_tl, phonetics::display_rewrite::rewrite_display("gi2", false, false, false));
  EXPECT_EQ((*association)[0].count, 1);

  auto learned = learned_phrases::LearnedPhraseStore::of(stores.stores()).backup_rows();
  ASSERT_TRUE(learned);
  ASSERT_EQ(learned->size(), 1u);
  EXPECT_EQ((*learned)[0].phrase.learn_count, 1000000);
}

TEST(BackupImport, NewerVersionsAndPositionalRecordsImport) {
  OpenedStores stores;
  // The outer values are app version, custom rows, export time, learned phrases, platform,
  // associations, frequency and version. Version 99 is accepted, so a newer number alone does not
  // refuse a backup. The association record starts with its count and ends with the previous word.
  auto counts = import_backup(stores.stores(),
                              R"(["", [["", "臺", null, "tai5"]], "", [], "", [[2, "", "sè", "勢", "tai5", "臺"]], [], 99])");
  ASSERT_TRUE(counts) << counts.error().text;
  EXPECT_EQ(*counts, (BackupImportCounts{1, 0, 1, 0}));
  auto association = association::UserAssociationStore::of(stores.stores()).all_rows();
  ASSERT_TRUE(association);
  ASSERT_EQ(association->size(), 1u);
  EXPECT_EQ((*association)[0].pair.prev_tl, "tai5");  // not a legacy backup: readings kept as written
}

TEST(BackupImport, AStoreThatFailsStopsTheImportAfterTheStoresBeforeIt) {
  // A frequency file of a newer build stays closed.
  OpenedStores stores([](const TempDir& dir) { testing::make_sqlite_file(dir / "user_frequency.db", 0, 99); });
  // The backup has no frequency entries, yet the import still fails at the closed store. Stores
  // are written in a fixed order with frequency after custom rows and before learned phrases, and
  // there is no rollback: the custom row stays and the phrase is not reached.
  auto imported = import_backup(stores.stores(), R"({"version": 4,
      "customDictionary": [{"roman": "gua2", "hanzi": "我"}],
      "learnedPhrases": [{"hanzi": "好勢", "roman": "ho2-se3", "learnCount": 1}]})");
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().kind, BackupError::Kind::Store);
  EXPECT_EQ(imported.error().text, "user_frequency.db is not open");
  EXPECT_EQ(stores.custom_entries().size(), 1u);
  auto learned = learned_phrases::LearnedPhraseStore::of(stores.stores()).backup_rows();
  ASSERT_TRUE(learned);
  EXPECT_TRUE(learned->empty());

  // Export refuses as a whole when one store cannot be read, rather than writing a backup with an
  // empty list in its place.
  auto exported = export_backup(stores.stores(), "", "", 0);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().text, "frequency store not readable");
}

TEST(BackupExport, WaitsForAReaderHeldByTyping) {
  OpenedStores stores;
  fill(stores.stores());
  const std::string expected = stores.exported();

  // Two signals fix the order of events: holding tells the test that the reader is taken, and
  // release tells the thread to give it back.
  std::promise<void> holding;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The callback does not return until it is released, so the association store's reader stays in
  // use for that whole time, as it would during a long look-up.
  std::thread look_up([&] {
    stores.stores().association->read([&](Connection&) -> std::expected<int, SqliteError> {
      holding.set_value();
      released.wait();
      return 0;
    });
  });
  // Without this wait the export could run before the thread has the reader, and the impatient
  // case would then succeed by chance.
  holding.get_future().wait();

  // With a patience of zero the export gives up on the busy store instead of waiting.
  auto impatient = export_backup(stores.stores(), "linux", "3.9.0", kExportSeconds,
                                 ExportOptions{std::chrono::milliseconds(0)});
  ASSERT_FALSE(impatient);
  EXPECT_EQ(impatient.error().text, "association store not readable");

  // The reader is freed about 150 ms after this thread starts, so the default patience of the next
  // export has to be longer than that.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    release.set_value();
  });
  auto patient = export_backup(stores.stores(), "linux", "3.9.0", kExportSeconds);
  // Both threads are joined before the next assertion, because a failed ASSERT returns at once and
  // destroying a thread that is still joinable ends the program.
  releaser.join();
  look_up.join();
  ASSERT_TRUE(patient) << patient.error().text;
  EXPECT_EQ(*patient, expected);
}

TEST(BackupImport, CustomRowsWithoutSearchKeysAreSkippedNotFatal) {
  OpenedStores stores;
  const CustomDictionaryStore store = custom_dictionary::store_of(stores.stores());
  // A deriver that keys less than the store's own: the store's refusal is caught the same way.
  const SearchKeyDeriver picky = [](std::string_view roman) -> std::optional<std::vector<CustomSearchKey>> {
    if (roman.starts_with("x")) return std::nullopt;
    return custom_dictionary::derive_search_keys(roman);
  };
  // One row is added and three are skipped: both "xa1" rows get no keys from the deriver, and the
  // second "gua2" row repeats the first.
  auto counts = import_custom_rows(store, picky,
                                   {CustomDictionaryRow::create("xa1", "甲"), CustomDictionaryRow::create("gua2", "我"),
                                    CustomDictionaryRow::create("xa1", "乙"), CustomDictionaryRow::create("gua2", "我")});
  ASSERT_TRUE(counts) << counts.error().text;
  EXPECT_EQ(*counts, (ImportCounts{1, 3}));

  // Rows the caller's deriver accepts but the store's refuses are left out after the store says so.
  counts = import_custom_rows(store, [](std::string_view) { return std::vector<CustomSearchKey>{{"k", "tl", "num"}}; },
                              {CustomDictionaryRow::create(" ", "空"), CustomDictionaryRow::create("li2", "你")});
  ASSERT_TRUE(counts) << counts.error().text;
  EXPECT_EQ(*counts, (ImportCounts{1, 1}));
  // The two rows are "gua2" from the first import and "li2" from the second, so the skipped rows
  // left nothing behind.
  EXPECT_EQ(*store.count(), 2u);
}

}  // namespace
}  // namespace palvo::userdata::backup

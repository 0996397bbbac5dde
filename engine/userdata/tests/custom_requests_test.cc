// The custom-entry page methods through the user-data serve function, and the dictionary search's look-up.
#include <sqlite3.h>

#include <atomic>

#include <gtest/gtest.h>

#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/requests.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::requests {
namespace {

using testing::TempDir;

const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1704067200));  // 2024-01-01

// Each helper builds one request message and passes it through serve, as a page call would.
// Opening is left to the test body, so a test can first put a file into dir_ or check how an
// unopened handle answers.
class CustomRequestsTest : public ::testing::Test {
 protected:
  CustomRequestsTest() : handle_(options()) {}

  // Static because the constructor calls it while initializing handle_. The counter sits behind a
  // shared pointer, so copies of the clock advance one count: the first reading is kNow, the next
  // kNow plus one second. Stored times have whole seconds, so a smaller step could leave two saves
  // with equal times.
  static handle::UserDataHandle::Options options() {
    handle::UserDataHandle::Options options;
    // The clock moves one second per reading, so each save is a later change.
    options.clock = [tick = std::make_shared<std::atomic<int>>(0)] { return kNow + std::chrono::seconds((*tick)++); };
    return options;
  }

  void open() {
    auto opened = serve(handle_, testing::open_request(dir_));
    ASSERT_TRUE(opened) << opened.error().text;
  }

  // No id leaves the field unset, while an empty string sets it to empty, so both forms can be
  // tested. A refusal arrives inside a successful response; only a failed request trips the
  // expectation. The helper returns a value, which rules out ASSERT macros, so a failure yields an
  // empty message instead.
  engine::CustomEntrySaved save(std::optional<std::string> id, std::string roman, std::string hanji) {
    engine::UserDataRequest request;
    auto* save = request.mutable_save_custom_entry();
    if (id) save->set_id(*id);
    save->set_roman(std::move(roman));
    save->set_hanji(std::move(hanji));
    auto response = serve(handle_, request);
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // result that holds a value.
    EXPECT_TRUE(response) << response.error().text;
    if (!response) return {};
    EXPECT_TRUE(response->has_custom_entry_saved());
    return response->custom_entry_saved();
  }

  // A limit of 0 lists every match, which the tests use when they want totals or the whole
  // dictionary.
  engine::CustomEntries list(std::string filter, std::uint32_t limit, std::uint32_t offset) {
    engine::UserDataRequest request;
    auto* list = request.mutable_list_custom_entries();
    list->set_filter(std::move(filter));
    list->set_limit(limit);
    list->set_offset(offset);
    auto response = serve(handle_, request);
    EXPECT_TRUE(response) << response.error().text;
    if (!response) return {};
    EXPECT_TRUE(response->has_custom_entries());
    return response->custom_entries();
  }

  // Returns the raw result, since one test needs the error of a failed delete.
  std::expected<engine::UserDataResponse, PageFailure> remove(std::string id) {
    engine::UserDataRequest request;
    request.mutable_delete_custom_entry()->set_id(std::move(id));
    return serve(handle_, request);
  }

  static std::vector<std::string> hanji_of(const engine::CustomEntries& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries.entries()) out.push_back(e.hanji());
    return out;
  }

  // Declared before handle_, so the handle is destroyed first, while the directory object still
  // exists.
  TempDir dir_;
  handle::UserDataHandle handle_;
};

TEST_F(CustomRequestsTest, SaveListAndDelete) {
  open();
  const auto saved = save(std::nullopt, "  tai5-uan5 \n", " 臺灣 ");
  EXPECT_EQ(saved.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  EXPECT_EQ(saved.detail(), "");
  ASSERT_TRUE(saved.has_entry());
  EXPECT_EQ(saved.entry().id().size(), 36u);
  EXPECT_EQ(saved.entry().roman(), "tâi-uân");
  EXPECT_EQ(saved.entry().hanji(), "臺灣");

  // A present but empty id makes a new entry too; a given id is kept.
  const auto second = save(std::string(), "gua2", "gua2");
  ASSERT_TRUE(second.has_entry());
  EXPECT_NE(second.entry().id(), saved.entry().id());
  // The Hanji repeats the romanization, so it is stored empty; the listing below shows this entry
  // as "".
  EXPECT_EQ(second.entry().hanji(), "");
  const auto named = save(std::string("MY-ID"), "li2", "你");
  EXPECT_EQ(named.entry().id(), "MY-ID");

  auto page = list("", 10, 0);
  // The latest change comes first, which relies on the ticking clock.
  EXPECT_EQ(hanji_of(page), (std::vector<std::string>{"你", "", "臺灣"}));
  EXPECT_EQ(page.total(), 3u);
  EXPECT_EQ(page.matching_total(), 3u);

  // Editing moves the entry to the head and keeps its id.
  const auto edited = save(saved.entry().id(), "tai5-uan5", "台灣");
  EXPECT_EQ(edited.entry().id(), saved.entry().id());
  EXPECT_EQ(hanji_of(list("", 10, 0)), (std::vector<std::string>{"台灣", "你", ""}));

  // Ids are compared with case, so "my-id" does not match "MY-ID". Deleting an unknown id still
  // succeeds and reports removed as false.
  auto removed = remove("my-id");
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->custom_entry_deleted().removed());
  removed = remove("MY-ID");
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->custom_entry_deleted().removed());
  EXPECT_EQ(list("", 0, 0).total(), 2u);
}

TEST_F(CustomRequestsTest, Refusals) {
  open();
  // A blank romanization is refused both for a new entry and for a given id, and the ideographic
  // space counts as blank.
  for (const auto& id : {std::optional<std::string>(), std::optional<std::string>("X")}) {
    const auto refused = save(id, " \t\u3000", "臺");
    EXPECT_EQ(refused.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_EMPTY_ROMAN);
    EXPECT_EQ(refused.detail(), "an entry needs a romanization");
    EXPECT_FALSE(refused.has_entry());
  }
  EXPECT_EQ(list("", 0, 0).total(), 0u);

  // A full dictionary refuses a new id and still takes an edit.
  ASSERT_TRUE(save(std::string("KEEP"), "tai5", "臺").has_entry());
  {
    auto c = Connection::open((dir_ / "custom_dictionary.db").string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(c);
    // Rows go in through a second connection, which avoids 29999 saves. With KEEP already stored,
    // 1 + 29999 reaches the limit of 30000 exactly.
    ASSERT_TRUE(c->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 29999)"
                           " INSERT INTO custom_dictionary (id, roman, hanzi) "
                           "SELECT printf('X%05d', i), 'a', printf('h%d', i) FROM n;"));
  }
  const auto full = save(std::nullopt, "gua2", "我");
  EXPECT_EQ(full.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_FULL);
  EXPECT_EQ(full.detail(), "custom dictionary is full (max 30000 entries)");
  EXPECT_FALSE(full.has_entry());
  const auto edit = save(std::string("KEEP"), "gua2", "我");
  EXPECT_EQ(edit.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  EXPECT_EQ(edit.entry().roman(), "guá");
}

TEST_F(CustomRequestsTest, ListingLowersAnOffsetPastTheLastPage) {
  open();
  // The Hanji run from "00" to "24", so newest first the entry at position p is 24 - p.
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(save(std::nullopt, "tai5", fmt::format("{:02}", i)).has_entry());
  struct Case {
    std::string filter;
    std::uint32_t limit, offset;
    std::uint32_t used_offset;
    std::size_t entries;
    std::string first;
  };
  // With 25 entries and a limit of 10, the last page starts at 20 and holds "04" to "00", even for
  // the largest 32-bit offset. An offset of 15 is within range and stays, though it is no multiple
  // of 10. A limit of 0 resets the offset to 0, and a blank filter matches everything.
  const Case cases[] = {
      {"", 10, 30, 20, 5, "04"},          {"", 10, 4294967295u, 20, 5, "04"}, {"", 10, 15, 15, 10, "09"},
      {"", 0, 7, 0, 25, "24"},            {" ", 10, 0, 0, 10, "24"},          {"tai5", 10, 20, 20, 5, "04"},
      {"1", 5, 100, 10, 2, "10"},  // "21", "19" … "10", "01": 12 matches, last page from 10
  };
  for (const Case& c : cases) {
    const auto page = list(c.filter, c.limit, c.offset);
    EXPECT_EQ(page.offset(), c.used_offset) << c.filter << " " << c.limit << " " << c.offset;
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(static_cast<std::size_t>(page.entries_size()), c.entries) << c.filter << " " << c.offset;
    EXPECT_EQ(page.entries(0).hanji(), c.first) << c.filter << " " << c.offset;
    EXPECT_EQ(page.total(), 25u);
  }
  EXPECT_EQ(list("1", 0, 0).matching_total(), 12u);
  // The percent sign is escaped and matches literally; as a wildcard it would match all 25.
  EXPECT_EQ(list("%", 10, 0).matching_total(), 0u);
}

TEST_F(CustomRequestsTest, EmptyDictionaryListsNothing) {
  open();
  // With no matches there is no last page, and the offset drops to 0.
  const auto page = list("x", 10, 99);
  EXPECT_EQ(page.entries_size(), 0);
  EXPECT_EQ(page.total(), 0u);
  EXPECT_EQ(page.matching_total(), 0u);
  EXPECT_EQ(page.offset(), 0u);
}

TEST_F(CustomRequestsTest, StoreThatDidNotOpenFailsTheRequest) {
  // The file must exist before open. Opening as a whole still succeeds; the store that failed is
  // reported by the requests that need it.
  testing::make_sqlite_file(dir_ / "custom_dictionary.db", 1, /*user_version=*/11);
  open();
  engine::UserDataRequest request;
  request.mutable_list_custom_entries();
  auto listed = serve(handle_, request);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, PageFailure::Kind::StoreFailed);
  EXPECT_EQ(listed.error().text, "custom_dictionary.db is not open");
  auto removed = remove("A");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, PageFailure::Kind::StoreFailed);
}

TEST_F(CustomRequestsTest, DictionarySearchLookUp) {
  // Must run before open, as it checks the error of a handle not opened yet.
  EXPECT_EQ(handle::custom_entries_matching(handle_, "tai", "tl", 10).error(), kNotOpenYet);
  open();
  ASSERT_TRUE(save(std::nullopt, "tai5-uan5", "臺灣").has_entry());
  ASSERT_TRUE(save(std::nullopt, "gua2", "我").has_entry());
  auto hits = handle::custom_entries_matching(handle_, "tai", "tl", 10);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].roman(), "tâi-uân");
  EXPECT_EQ((*hits)[0].hanji(), "臺灣");
  // Unlike the listing, a blank query finds nothing here, and a limit of 0 means no results rather
  // than all.
  EXPECT_TRUE(handle::custom_entries_matching(handle_, "   ", "tl", 10)->empty());
  EXPECT_TRUE(handle::custom_entries_matching(handle_, "tai", "tl", 0)->empty());
}

// An entry's texts are counted in characters, not bytes: 1000 Han characters pass, one more is refused, whichever
// way the entry comes in.
TEST_F(CustomRequestsTest, EntriesOverAThousandCharactersAreRefusedEverywhere) {
  // One such character takes three bytes in UTF-8, so the accepted text is 3000 bytes long and a
  // byte count would refuse it.
  std::string at_limit;
  for (int i = 0; i < 1000; ++i) at_limit += "臺";
  const std::string over_limit = at_limit + "臺";
  // 3 + 998 gives 1001 characters, one over the limit on the romanization side.
  const std::string long_roman = "tai" + std::string(998, 'a');
  struct Entry {
    std::string roman;
    std::string hanji;
    bool kept;
  };
  const Entry entries[] = {{"tai5", at_limit, true}, {"tai5", over_limit, false}, {long_roman, "臺", false}};
  open();

  for (const Entry& e : entries) {
    const auto saved = save(std::nullopt, e.roman, e.hanji);
    EXPECT_EQ(saved.refusal() == engine::CUSTOM_DICTIONARY_REFUSAL_NONE, e.kept) << e.hanji.size();
    if (!e.kept) {
      EXPECT_EQ(saved.detail(), "an entry's romanization and Hanji are at most 1000 characters each");
      EXPECT_FALSE(saved.has_entry());
    }
  }
  EXPECT_EQ(list("", 0, 0).total(), 1u);

  // Empties the dictionary so the next route counts from zero; the same message is sent again
  // before the backup import.
  engine::UserDataRequest reset;
  reset.mutable_reset()->set_custom_dictionary(true);
  ASSERT_TRUE(serve(handle_, reset));
  engine::UserDataRequest csv;
  // Over-long rows are skipped one by one and do not refuse the import: three rows give one
  // imported and two skipped.
  for (const Entry& e : entries) *csv.mutable_import_custom_csv()->mutable_csv() += e.roman + "," + e.hanji + "\n";
  auto csv_imported = serve(handle_, csv);
  ASSERT_TRUE(csv_imported) << csv_imported.error().text;
  EXPECT_EQ(csv_imported->custom_csv_imported().refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  EXPECT_EQ(csv_imported->custom_csv_imported().imported(), 1u);
  EXPECT_EQ(csv_imported->custom_csv_imported().skipped(), 2u);
  EXPECT_EQ(list("", 0, 0).total(), 1u);

  ASSERT_TRUE(serve(handle_, reset));
  // The texts hold no quotes or backslashes, so they go into the JSON unescaped. The backup key is
  // "hanzi", while the messages call the field hanji.
  std::string backup = R"({"version": 4, "customDictionary": [)";
  for (const Entry& e : entries) {
    // e refers into the array, so comparing addresses finds the first element, which takes no
    // comma before it.
    if (&e != &entries[0]) backup += ",";
    backup += R"({"roman": ")" + e.roman + R"(", "hanzi": ")" + e.hanji + R"("})";
  }
  backup += "]}";
  engine::UserDataRequest restore;
  restore.mutable_import_backup()->set_backup(backup);
  auto restored = serve(handle_, restore);
  ASSERT_TRUE(restored) << restored.error().text;
  EXPECT_EQ(restored->backup_imported().refusal(), engine::BACKUP_REFUSAL_NONE);
  EXPECT_EQ(restored->backup_imported().custom_dictionary(), 1u);
  const auto listed = list("", 0, 0);
  ASSERT_EQ(listed.entries_size(), 1);
  // The text at the limit must come back whole, not cut short.
  EXPECT_EQ(listed.entries(0).hanji(), at_limit);
}

}  // namespace
}  // namespace palvo::userdata::requests

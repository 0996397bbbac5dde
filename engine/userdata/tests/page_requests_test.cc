// The file-moving page methods through the user-data serve function: CSV import and export, backup export and
// import, with their refusals, 32-bit counts and failure mapping.
#include "engine/userdata/page_requests.h"

#include <limits>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "engine/userdata/custom_csv.h"
#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/frequency_store.h"
#include "engine/userdata/frequency_view.h"
#include "engine/userdata/handle.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::requests {
namespace {

using testing::TempDir;

// Given to the handle as its clock, so that a backup's exportedAt is the same on each run:
// 1704067200 seconds is 2024-01-01T00:00:00Z.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1704067200));  // 2024-01-01

// Googletest builds a new fixture for each test, so the tests share no folder or stores. Opening
// is left to the test body because StoreFailuresFailTheRequest has to place its files in the
// folder first.
class PageRequestsTest : public ::testing::Test {
 protected:
  PageRequestsTest() : handle_(options()) {}

  // Static, so the constructor can call it while the members are still being built.
  static handle::UserDataHandle::Options options() {
    handle::UserDataHandle::Options options;
    options.clock = [] { return kNow; };
    return options;
  }

  // A failed ASSERT_TRUE returns from this helper and not from the test that called it.
  void open() {
    auto opened = serve(handle_, testing::open_request(dir_));
    ASSERT_TRUE(opened) << opened.error().text;
  }

  std::expected<engine::UserDataResponse, PageFailure> send(const engine::UserDataRequest& request) {
    return serve(handle_, request);
  }

  // For imports that are expected to get an answer. A refusal is such an answer and is carried in
  // the reply's refusal and detail, while a PageFailure is recorded as a test failure and gives
  // back an empty message with zero counts. Tests that want the failure itself use send.
  engine::CustomCsvImported import_csv(std::string bytes) {
    engine::UserDataRequest request;
    request.mutable_import_custom_csv()->set_csv(std::move(bytes));
    auto response = send(request);
    EXPECT_TRUE(response) << response.error().text;
    if (!response) return {};
    EXPECT_TRUE(response->has_custom_csv_imported());
    return response->custom_csv_imported();
  }

  std::expected<engine::UserDataResponse, PageFailure> export_csv() {
    engine::UserDataRequest request;
    // The message needs no fields here; calling mutable_ is what marks it as present and so
    // selects the method.
    request.mutable_export_custom_csv();
    return send(request);
  }

  std::expected<engine::UserDataResponse, PageFailure> import_backup(std::string bytes) {
    engine::UserDataRequest request;
    request.mutable_import_backup()->set_backup(std::move(bytes));
    return send(request);
  }

  std::expected<engine::UserDataResponse, PageFailure> export_backup() {
    engine::UserDataRequest request;
    request.mutable_export_backup()->set_platform("linux");
    // The second mutable_ call returns the same message as the first, so both fields end up in one
    // request.
    request.mutable_export_backup()->set_app_version("3.9.0");
    return send(request);
  }

  // Reads the store directly instead of through a request, so an import is checked apart from the
  // export code. Sorting by romanisation and then hanzi, in byte order, keeps the comparisons free
  // of the order of the rows.
  std::vector<std::pair<std::string, std::string>> entries() {
    auto rows = custom_dictionary::store_of(*handle_.instance()->stores).all_rows();
    EXPECT_TRUE(rows);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& row : *rows) out.emplace_back(row.roman, row.hanzi);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Declared before handle_ because members are destroyed in reverse order: the handle goes first,
  // while the folder its stores use still exists.
  TempDir dir_;
  handle::UserDataHandle handle_;
};

TEST_F(PageRequestsTest, CsvImportRefusalsLeaveTheDictionaryAlone) {
  open();
  // The entry that each refused import below must leave in place.
  ASSERT_EQ(import_csv("gua2,我\n").imported(), 1u);
  std::string too_many;
  // The loop includes 30000 and so writes 30001 lines, one over the limit. The lines are
  // identical, which shows that the limit counts rows and not distinct entries.
  for (int i = 0; i <= 30000; ++i) too_many += "a,b\n";
  // One byte over the limit. The first four bytes are then replaced by a usable row of the same
  // length, so size is the one reason left to refuse the file.
  std::string too_large(csv::kMaxImportBytes + 1, ' ');
  too_large.replace(0, 4, "a,b\n");

  struct Case {
    std::string_view name;
    std::string csv;
    engine::CustomDictionaryRefusal refusal;
    std::string_view detail;
  };
  // The byte E9 opens a three-byte sequence in UTF-8, but a line break follows it. The "no usable
  // rows" text has one line with a single field and one with an empty romanisation.
  const Case cases[] = {
      {"too large", too_large, engine::CUSTOM_DICTIONARY_REFUSAL_FILE_TOO_LARGE, "file is larger than 5 MB"},
      {"not UTF-8", "li2,\xE9\n", engine::CUSTOM_DICTIONARY_REFUSAL_NOT_UTF8, "file is not UTF-8 text"},
      {"no usable rows", "abc\n,x\n", engine::CUSTOM_DICTIONARY_REFUSAL_NO_USABLE_ROWS, "no usable rows in the file"},
      {"too many rows", too_many, engine::CUSTOM_DICTIONARY_REFUSAL_FULL, "file holds more than 30000 entries"},
  };
  for (const Case& c : cases) {
    const auto reply = import_csv(c.csv);
    EXPECT_EQ(reply.refusal(), c.refusal) << c.name;
    EXPECT_EQ(reply.detail(), c.detail) << c.name;
    EXPECT_EQ(reply.imported(), 0u) << c.name;
    // A refusal reports no skipped lines even where lines were unusable: "abc\n,x\n" gives 0 and
    // not 2.
    EXPECT_EQ(reply.skipped(), 0u) << c.name;
  }
  // gua2 is stored with its tone as a mark, guá, and is still the one entry after the four
  // refusals.
  EXPECT_EQ(entries(), (std::vector<std::pair<std::string, std::string>>{{"guá", "我"}}));
}

TEST_F(PageRequestsTest, CsvImportCountsEveryLineLeftOut) {
  open();
  // Imported: li2, i1. Skipped: a repeat, a one-field line, an empty romanisation.
  const auto reply = import_csv("\xEF\xBB\xBFli2,你\nli2,你\ni1,伊\nonly-one-field\n,無\n\n");
  EXPECT_EQ(reply.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  EXPECT_EQ(reply.detail(), "");
  EXPECT_EQ(reply.imported(), 2u);
  // Five lines have content, 2 imported and 3 skipped; the blank line at the end is not counted.
  // The byte order mark at the front must be dropped, or the first line would not be stored as lí.
  EXPECT_EQ(reply.skipped(), 3u);
  // A repeat of an entry that is already stored is skipped, just like a repeat within the file,
  // and is not a refusal.
  const auto again = import_csv("li2,你\n");
  EXPECT_EQ(again.imported(), 0u);
  EXPECT_EQ(again.skipped(), 1u);

  // Blank lines alone are an empty import and not a refusal. The "no usable rows" refusal needs
  // lines with content, none of which can be used.
  const auto empty = import_csv("\n \n");
  EXPECT_EQ(empty.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  EXPECT_EQ(empty.imported(), 0u);
  EXPECT_EQ(empty.skipped(), 0u);
  EXPECT_EQ(entries(), (std::vector<std::pair<std::string, std::string>>{{"i", "伊"}, {"lí", "你"}}));
}

TEST_F(PageRequestsTest, CsvExportImportsBackTheSameEntries) {
  open();
  auto empty = export_csv();
  ASSERT_TRUE(empty) << empty.error().text;
  ASSERT_TRUE(empty->has_custom_csv_exported());
  // An empty dictionary gives an empty text, without a header line.
  EXPECT_EQ(empty->custom_csv_exported().csv(), "");

  // Values that a careless CSV writer or reader would change: a comma, quotes, a line break inside
  // a field, a leading equals sign, a character of four UTF-8 bytes, a space and an empty hanzi.
  const std::vector<std::pair<std::string, std::string>> awkward = {
      {"a-tai5", "臺,灣"},        {"bo5", "\"無\""},        {"ho2-se3", "好\n勢"}, {"ke1", "=1+1"},
      {"kiâu", "𠢕"},            {"Tâi-oân", "臺灣 島"},    {"sio2", ""},
  };
  const CustomDictionaryStore store = custom_dictionary::store_of(*handle_.instance()->stores);
  // Written through the store and not through an import, so the export is the first CSV code to
  // meet these values.
  for (const auto& [roman, hanzi] : awkward) ASSERT_TRUE(store.upsert(CustomDictionaryRow::create(roman, hanzi)));
  // Taken from the store because romanisations may be stored in another form than they were given,
  // as gua2 is stored as guá.
  const auto stored = entries();

  auto exported = export_csv();
  ASSERT_TRUE(exported) << exported.error().text;
  const std::string csv = exported->custom_csv_exported().csv();
  EXPECT_NE(csv.find("\"臺,灣\""), std::string::npos);

  // Without this the import would find its entries already stored and count them as skipped, not
  // imported.
  ASSERT_TRUE(store.delete_all());
  const auto reply = import_csv(csv);
  EXPECT_EQ(reply.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE) << reply.detail();
  // All seven come back, including the one with an empty hanzi, so an empty second field does not
  // make a row unusable.
  EXPECT_EQ(reply.imported(), awkward.size());
  EXPECT_EQ(reply.skipped(), 0u);
  EXPECT_EQ(entries(), stored);
}

TEST_F(PageRequestsTest, BackupThroughRequests) {
  open();
  ASSERT_EQ(import_csv("gua2,我\n").imported(), 1u);
  auto exported = export_backup();
  ASSERT_TRUE(exported) << exported.error().text;
  ASSERT_TRUE(exported->has_backup_exported());
  const std::string backup = exported->backup_exported().backup();
  EXPECT_NE(backup.find("\"exportedAt\": \"2024-01-01T00:00:00Z\""), std::string::npos);
  EXPECT_NE(backup.find("\"platform\": \"linux\""), std::string::npos);
  EXPECT_NE(backup.find("\"appVersion\": \"3.9.0\""), std::string::npos);

  // A repeated key makes the backup unreadable even though both values agree. The version 0 case
  // holds an entry that is usable elsewhere, so its zero count shows that nothing is taken from an
  // unsupported version.
  const std::pair<std::string, engine::BackupRefusal> refusals[] = {
      {"not a backup", engine::BACKUP_REFUSAL_UNREADABLE},
      {R"({"version": 4, "version": 4})", engine::BACKUP_REFUSAL_UNREADABLE},
      {R"({"version": 0, "customDictionary": [{"roman": "li2", "hanzi": "你"}]})",
       engine::BACKUP_REFUSAL_UNSUPPORTED_VERSION},
  };
  for (const auto& [bytes, refusal] : refusals) {
    auto reply = import_backup(bytes);
    // A refused backup is still a successful reply; PageFailure is kept for cases such as a store
    // that is not open.
    ASSERT_TRUE(reply) << bytes;
    ASSERT_TRUE(reply->has_backup_imported());
    EXPECT_EQ(reply->backup_imported().refusal(), refusal);
    EXPECT_EQ(reply->backup_imported().custom_dictionary(), 0u);
    EXPECT_EQ(reply->backup_imported().frequency(), 0u);
  }

  auto merged = import_backup(R"({"version": 4, "customDictionary": [{"roman": "li2", "hanzi": "你"}],
      "userFrequency": [{"word": "你", "tl": "lí", "count": 2}],
      "learnedPhrases": [{"hanzi": "好勢", "roman": "ho2-se3", "learnCount": 1}]})");
  ASSERT_TRUE(merged) << merged.error().text;
  EXPECT_EQ(merged->backup_imported().refusal(), engine::BACKUP_REFUSAL_NONE);
  EXPECT_EQ(merged->backup_imported().custom_dictionary(), 1u);
  EXPECT_EQ(merged->backup_imported().frequency(), 1u);
  // The backup has no association section, which counts as zero rows and does not stop the other
  // sections.
  EXPECT_EQ(merged->backup_imported().association(), 0u);
  EXPECT_EQ(merged->backup_imported().learned_phrases(), 1u);
}

TEST_F(PageRequestsTest, AnImportReadsTheHeldViewsBeforeItAnswers) {
  open();
  const auto& stores = *handle_.instance()->stores;
  // The counter lives in the view that is kept on the reader connection, so it is fetched through
  // the frequency store's own read.
  const auto whole_reads = [&] {
    return stores.frequency->read([](Connection& reader) -> std::expected<std::uint64_t, SqliteError> {
      return reader.kept<frequency::HeldFrequencyView>().whole_reads;
    });
  };
  // Opening has already read the table once, before any look-up was made.
  ASSERT_EQ(whole_reads(), 1u);
  // Enough rows that the import stops logging them one by one: the view must read the table whole again.
  std::string rows;
  // Builds 300 distinct rows, 字0 to 字299. The doubled braces are fmt's way to write a plain one,
  // and the separator is left out before the first row because JSON allows no stray comma.
  for (int i = 0; i < 300; ++i) {
    rows += fmt::format(R"({}{{"word": "字{}", "tl": "ji{}", "count": 3}})", i ? ", " : "", i, i);
  }
  auto imported = import_backup(fmt::format(R"({{"version": 4, "userFrequency": [{}]}})", rows));
  ASSERT_TRUE(imported) << imported.error().text;
  ASSERT_EQ(imported->backup_imported().frequency(), 300u);
  // The count is taken before any look-up, so the second whole read must belong to the import and
  // not to the first reader after it.
  EXPECT_EQ(whole_reads(), 2u) << "read again by the import";

  auto found = frequency::UserFrequencyStore::of(stores).rows_for_words(std::vector<std::string>{"字7", "字299"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 2u);
  EXPECT_EQ(whole_reads(), 2u) << "the first look-up after the import found the rows held";
}

TEST_F(PageRequestsTest, StoreFailuresFailTheRequest) {
  // Both files come from a newer build and stay closed.
  testing::make_sqlite_file(dir_ / "custom_dictionary.db", 0, 99);
  testing::make_sqlite_file(dir_ / "user_frequency.db", 0, 99);
  // The open request succeeds although two stores stay closed; the error appears when a request
  // needs one of them.
  open();
  // The requests run while the array is built, from top to bottom, and the loop then checks the
  // stored outcomes.
  const std::pair<std::string_view, std::expected<engine::UserDataResponse, PageFailure>> failures[] = {
      {"custom_dictionary.db is not open", export_csv()},
      {"custom_dictionary.db is not open", export_backup()},  // the custom rows are read first
      // Without custom entries the import needs no custom job and meets the frequency store first.
      {"user_frequency.db is not open", import_backup(R"({"version": 4})")},
  };
  for (const auto& [text, outcome] : failures) {
    ASSERT_FALSE(outcome) << text;
    EXPECT_EQ(outcome.error().kind, PageFailure::Kind::StoreFailed) << text;
    EXPECT_EQ(outcome.error().text, text);
  }
  // Uses send because import_csv would record the expected failure as a test failure.
  auto imported = [&] {
    engine::UserDataRequest request;
    request.mutable_import_custom_csv()->set_csv("gua2,我\n");
    return send(request);
  }();
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().kind, PageFailure::Kind::StoreFailed);
  EXPECT_EQ(imported.error().text, "custom_dictionary.db is not open");
}

TEST(PageRequests, CountsAndTimesInAnswers) {
  // Counts that fit in 32 bits pass unchanged. 4294967296 is one too many and is held at
  // 4294967295, where a plain cast would wrap it to 0.
  const std::pair<std::uint64_t, std::uint32_t> counts[] = {
      {0, 0},
      {4294967295u, 4294967295u},
      {4294967296u, 4294967295u},
      {std::numeric_limits<std::uint64_t>::max(), 4294967295u},
  };
  for (const auto& [count, answered] : counts) EXPECT_EQ(clamped_u32(count), answered) << count;

  using std::chrono::system_clock;
  // A time before 1970 answers 0 and does not turn into a huge unsigned number. Part seconds are
  // cut off, not rounded: 1999 ms gives 1.
  EXPECT_EQ(whole_seconds(system_clock::time_point(std::chrono::milliseconds(-1))), 0u);
  EXPECT_EQ(whole_seconds(system_clock::time_point(std::chrono::milliseconds(1999))), 1u);
  EXPECT_EQ(store_error(backup::BackupError::store("x.db is not open")), "x.db is not open");
}

}  // namespace
}  // namespace palvo::userdata::requests

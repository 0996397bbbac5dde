/*
 * Exercises lexicon requests at two levels. The LexiconRoad tests send whole envelopes through
 * answer_of and work on the process-wide lexicon, checking the echoed id, the error code, the
 * payload and the warnings logged. The CustomEntriesInSearch tests call serve_lexicon_on with a
 * lexicon and a user-data handle of their own, to check how custom entries mix with dictionary
 * rows. Both install the small three-word lexicon from a temporary folder and flatten search
 * answers into strings, so that a row's origin and text compare in one step.
 */
#include "engine/dispatch/lexicon_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/tests/log_capture.h"
#include "engine/dispatch/tests/dispatch_fixture.h"
#include "engine/dispatch/tests/lexicon_fixture.h"
#include "engine/dispatch/user_data_road.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/userdata/handle.h"

namespace palvo::dispatch {
namespace {

using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using testing::answer_of;
using testing::LexiconFiles;
using testing::TempDir;
using Rows = std::vector<std::string>;

constexpr std::string_view kTai = "\u81FA";             // 臺
constexpr std::string_view kTaiuan = "\u81FA\u7063";    // 臺灣
constexpr std::string_view kWithStores = "dispatch::user_data::with_stores";

engine::Request lexicon_envelope(std::uint32_t id, engine::LexiconRequest lexicon) {
  engine::Request request;
  request.set_id(id);
  *request.mutable_lexicon() = std::move(lexicon);
  return request;
}

// Both sources of the fixture's records are switched on and the limit of 20 is far above its three
// words, so neither toggles nor limit hide a row in these tests.
engine::LexiconRequest search(std::string_view query, bool custom = false, std::string_view mode = "tl") {
  engine::LexiconRequest request;
  engine::DictionarySearchRequest& search = *request.mutable_dictionary_search();
  search.set_query(std::string(query));
  search.set_input_mode(std::string(mode));
  search.mutable_toggles()->set_kautian(true);
  search.mutable_toggles()->set_palvotv(true);
  search.set_custom_dictionary_enabled(custom);
  search.set_limit(20);
  return request;
}

// "system:<id> <hanji>" or "custom:<hanji>" per row (custom ids are made by the store).
Rows rows_of(const engine::DictionarySearchResponse& response) {
  Rows out;
  for (const auto& row : response.rows()) {
    out.push_back(row.id_case() == engine::DictionarySearchRow::kSystemId
                      ? "system:" + std::to_string(row.system_id()) + " " + row.hanji()
                      : "custom:" + row.hanji());
  }
  return out;
}

// The checks are EXPECT because ASSERT cannot be used in a function that returns a value. When the
// result is absent, the protobuf getter yields an empty default message, so the caller gets no
// rows on top of the failure reported here.
Rows rows_of(const engine::Response& answer) {
  EXPECT_EQ(answer.error(), engine::OK);
  EXPECT_TRUE(answer.lexicon().has_dictionary_search_result());
  return rows_of(answer.lexicon().dictionary_search_result());
}

std::vector<Record> warnings(const Capture& logs) {
  std::vector<Record> out;
  for (const Record& record : logs.records()) {
    // Keeps Warn and the levels that order before it; the Debug lines a search may log are not
    // meant to count.
    if (record.level <= Level::Warn) out.push_back(record);
  }
  return out;
}

// The process-wide lexicon starts and ends every test empty.
class LexiconRoad : public ::testing::Test {
 protected:
  void SetUp() override { lexicon::handle::state().replace(nullptr); }
  // Runs before the fixture's members are destroyed, so the process lets go of the lexicon before
  // dir_ deletes its files.
  void TearDown() override { lexicon::handle::state().replace(nullptr); }

  // A failed ASSERT returns from this helper only; the calling test goes on.
  void install() {
    const engine::Response answer = answer_of(lexicon_envelope(1, testing::install_request(files_)));
    ASSERT_EQ(answer.error(), engine::OK);
  }

  // dir_ must stay declared before files_: members are initialised in declaration order, and
  // files_ is written into dir_.
  TempDir dir_;
  LexiconFiles files_ = testing::write_small_lexicon(dir_);
};

TEST_F(LexiconRoad, SearchBeforeInstallAnswersNoRowsAndNoError) {
  Capture logs;
  // One query by reading, one in Han text and an empty one: having no lexicon is an ordinary state
  // for each of them, answered with OK and an empty result.
  for (std::string_view query : {std::string_view("tai"), kTaiuan, std::string_view()}) {
    const engine::Response answer = answer_of(lexicon_envelope(3, search(query)));
    EXPECT_EQ(answer.id(), 3u);
    EXPECT_EQ(rows_of(answer), Rows{}) << query;
  }
  EXPECT_EQ(warnings(logs), std::vector<Record>{});
}

TEST_F(LexiconRoad, InstallThenSearchByReadingAndByHanText) {
  const engine::Response installed = answer_of(lexicon_envelope(2, testing::install_request(files_)));
  EXPECT_EQ(installed.id(), 2u);
  ASSERT_EQ(installed.error(), engine::OK);
  ASSERT_TRUE(installed.lexicon().has_install_result());
  EXPECT_EQ(installed.lexicon().install_result().dictionary_record_count(), 3u);
  // Three words with three index keys each: numbered reading, toneless reading and Han text.
  EXPECT_EQ(installed.lexicon().install_result().prefix_index_entry_count(), 9u);

  // "tai" is the toneless key of record 1. Record 3 is keyed under "lang" and must stay out.
  // Whether record 2, "taiuan", also appears is left open here.
  const Rows by_reading = rows_of(answer_of(lexicon_envelope(3, search("tai"))));
  EXPECT_NE(std::find(by_reading.begin(), by_reading.end(), "system:1 " + std::string(kTai)), by_reading.end());
  EXPECT_EQ(std::find(by_reading.begin(), by_reading.end(), "system:3 \u4EBA"), by_reading.end());

  const Rows by_hanji = rows_of(answer_of(lexicon_envelope(4, search(kTaiuan))));
  ASSERT_FALSE(by_hanji.empty());
  EXPECT_EQ(by_hanji.front(), "system:2 " + std::string(kTaiuan));

  // English mode searches the TL keys.
  const engine::Response english = answer_of(lexicon_envelope(5, search("lang", false, "EN")));
  EXPECT_EQ(rows_of(english), Rows{"system:3 \u4EBA"});
}

TEST_F(LexiconRoad, RefusedInstallsAnswerTheLexiconCodeAndKeepTheInstalledLexicon) {
  install();
  struct Case {
    const char* name;
    void (*change)(engine::InstallRequest&, const LexiconFiles&);
    engine::ErrorCode code;
    std::string_view text_start;
  };
  // Each case spoils one path of an otherwise valid request, so the code and text belong to that
  // path alone. The NUL case gives the length 4 explicitly, because a plain C string would end at
  // the NUL. The last case passes an existing file of the wrong format, which is a parse failure,
  // while a file that cannot be opened is an I/O failure.
  const Case cases[] = {
      {"relative path", [](auto& r, const auto&) { r.set_dictionary_bin_path("dictionary.bin"); },
       engine::FAIL_PARSE, "path `dictionary.bin` is not absolute"},
      {"NUL in a path", [](auto& r, const auto&) { r.set_trie_path(std::string("/a\0b", 4)); }, engine::FAIL_PARSE,
       "path `"},
      {"missing file", [](auto& r, const auto& f) { r.set_association_bin_path(f.association + ".gone"); },
       engine::FAIL_IO, "mmap `"},
      {"not a record file", [](auto& r, const auto& f) { r.set_dictionary_bin_path(f.association); },
       engine::FAIL_PARSE, "invalid binary format: "},
  };
  for (const Case& c : cases) {
    engine::LexiconRequest request = testing::install_request(files_);
    c.change(*request.mutable_install(), files_);
    Capture logs;
    const engine::Response answer = answer_of(lexicon_envelope(7, request));
    EXPECT_EQ(answer.id(), 7u) << c.name;
    EXPECT_EQ(answer.error(), c.code) << c.name;
    EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET) << c.name;
    const std::vector<Record> records = warnings(logs);
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].category, "dispatch");
    // Only the start of the text is compared, since the rest can contain the temporary folder's
    // changing name.
    EXPECT_TRUE(records[0].message.starts_with("lexicon dispatch failed (id=7): " + std::string(c.text_start)))
        << records[0].message;
  }
  // After four refusals the lexicon from install() still answers, so a refused request must not
  // clear or half replace it.
  EXPECT_EQ(rows_of(answer_of(lexicon_envelope(8, search(kTaiuan)))).front(), "system:2 " + std::string(kTaiuan));
}

// The log line has its own wording here, "missing method" with the id at the end, instead of the
// "lexicon dispatch failed" form that the other refusals use.
TEST_F(LexiconRoad, RequestWithoutMethodIsAnInvariantFailure) {
  Capture logs;
  const engine::Response answer = answer_of(lexicon_envelope(6, engine::LexiconRequest{}));
  EXPECT_EQ(answer.id(), 6u);
  EXPECT_EQ(answer.error(), engine::FAIL_INVARIANT);
  EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET);
  EXPECT_EQ(warnings(logs), (std::vector<Record>{{Level::Warn, "dispatch", "lexicon request missing method (id=6)"}}));
}

TEST_F(LexiconRoad, InstalledLexiconWithoutItsIndexIsAnInternalFailure) {
  // A default EngineState counts as installed but has no index. That differs from
  // replace(nullptr), where the same search answers OK with no rows.
  lexicon::handle::state().replace(std::make_unique<lexicon::handle::EngineState>());
  Capture logs;
  const engine::Response answer = answer_of(lexicon_envelope(9, search("tai")));
  EXPECT_EQ(answer.id(), 9u);
  EXPECT_EQ(answer.error(), engine::FAIL_INTERNAL);
  EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET);
  EXPECT_EQ(warnings(logs), (std::vector<Record>{{Level::Warn, "dispatch",
                                                  "lexicon dispatch failed (id=9): internal lexicon error: "
                                                  "prefix_index unavailable"}}));
}

// Custom entries come from a user-data handle of the test's own, on a lexicon of its own.
class CustomEntriesInSearch : public ::testing::Test {
 protected:
  // Installs straight into lexicon_, so the process-wide lexicon is neither read nor changed.
  void SetUp() override {
    auto installed = lexicon::requests::handle(testing::install_request(files_), lexicon_);
    ASSERT_TRUE(installed.has_value()) << installed.error().error.text;
  }

  // Opens the store in user_dir_ and saves one entry, tâi-gí, whose reading the query "tai" finds.
  // A save can be served and still not store anything, so has_entry() is checked as well as
  // has_value(), and the detail is printed on failure.
  void open_user_data() {
    engine::UserDataRequest open;
    open.mutable_open()->set_directory(user_dir_.path());
    engine::UserDataResponse opened;
    ASSERT_TRUE(serve_user_data_on(user_data_, open, opened).has_value());
    engine::UserDataRequest save;
    save.mutable_save_custom_entry()->set_roman("t\u00E2i-g\u00ED");
    save.mutable_save_custom_entry()->set_hanji("\u53F0\u8A9E");
    engine::UserDataResponse saved;
    ASSERT_TRUE(serve_user_data_on(user_data_, save, saved).has_value());
    ASSERT_TRUE(saved.custom_entry_saved().has_entry()) << saved.custom_entry_saved().detail();
  }

  Rows search_rows(std::string_view query, bool custom = true) {
    engine::LexiconResponse answer;
    // The third argument is the same request an envelope would carry; going in below the envelope
    // lets the test pass its own lexicon and user data.
    const RoadResult served = serve_lexicon_on(lexicon_, user_data_, search(query, custom), answer);
    EXPECT_TRUE(served.has_value());
    return rows_of(answer.dictionary_search_result());
  }

  // The folders come first because members are destroyed in reverse order: user_data_ and lexicon_
  // are gone before the directories holding their files are removed.
  TempDir dir_;
  TempDir user_dir_;
  LexiconFiles files_ = testing::write_small_lexicon(dir_);
  lexicon::handle::Lexicon lexicon_;
  userdata::handle::UserDataHandle user_data_;
};

TEST_F(CustomEntriesInSearch, CustomRowsComeFirstForAReadingQueryOnly) {
  open_user_data();
  const Rows by_reading = search_rows("tai");
  ASSERT_GE(by_reading.size(), 2u);
  EXPECT_EQ(by_reading.front(), "custom:\u53F0\u8A9E");
  // The custom entry must show up once, not again among the dictionary rows that follow it.
  EXPECT_EQ(std::count(by_reading.begin(), by_reading.end(), "custom:\u53F0\u8A9E"), 1);
  EXPECT_TRUE(by_reading[1].starts_with("system:"));

  // "system:" is 7 characters long, hence the length given to substr.
  EXPECT_EQ(search_rows("tai", /*custom=*/false).front().substr(0, 7), "system:");
  // A Han query never consults the custom entries.
  const Rows by_hanji = search_rows(kTaiuan);
  for (const std::string& row : by_hanji) EXPECT_TRUE(row.starts_with("system:")) << row;
}

TEST_F(CustomEntriesInSearch, WithoutDictionariesOnlyCustomRowsAreAnswered) {
  open_user_data();
  // A fresh lexicon stands in for lexicon_, which SetUp has filled. The missing dictionary must
  // neither fail the search nor suppress the custom row.
  lexicon::handle::Lexicon not_installed;
  engine::LexiconResponse answer;
  ASSERT_TRUE(serve_lexicon_on(not_installed, user_data_, search("tai", true), answer).has_value());
  EXPECT_EQ(rows_of(answer.dictionary_search_result()), Rows{"custom:\u53F0\u8A9E"});
}

TEST_F(CustomEntriesInSearch, UserDataNotOpenGivesSystemRowsAndOneDebugLine) {
  Capture logs;
  // open_user_data() is deliberately not called, while the query still asks for custom entries.
  const Rows rows = search_rows("tai");
  ASSERT_FALSE(rows.empty());
  for (const std::string& row : rows) EXPECT_TRUE(row.starts_with("system:")) << row;
  std::vector<Record> from_user_data;
  for (const Record& record : logs.records()) {
    // Other categories may log during the search, so the comparison is narrowed to the one that
    // reports on the user stores.
    if (record.category == kWithStores) from_user_data.push_back(record);
  }
  EXPECT_EQ(from_user_data,
            (std::vector<Record>{{Level::Debug, std::string(kWithStores),
                                  "dictionary search without custom entries: user data is not open yet"}}));
}

}  // namespace
}  // namespace palvo::dispatch

/*
 * Drives the lexicon's request handler from end to end: an install request loads files written to
 * a temporary directory, and search requests are then answered from them and from an optional
 * source of custom entries. Small builders make the word list and the requests, and each answer is
 * flattened to strings such as "system:3 tâi-uân", so whole results compare at once. System rows
 * need an install first, while custom rows do not. The later tests cover broken state and installs
 * racing with searches.
 */
#include "engine/lexicon/requests.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "engine/lexicon/tests/lexicon_state_fixture.h"

namespace palvo::lexicon::requests {
namespace {

using testing::ArtefactPaths;
using testing::LexiconSpec;
using testing::TempDir;

// Only record 1 and its "hanzi:" key depend on the argument. Lexicons built with 臺 and with 台
// therefore answer reading searches alike and differ on Han searches, which lets a test tell which
// one is installed.
LexiconSpec words(std::string hanji_of_tai) {
  LexiconSpec spec;
  spec.records = {
      {.roman = "tâi", .hanji = hanji_of_tai, .frequency = 10, .sources = 0x0001, .cost = 300},
      {.roman = "tsiânn", .hanji = "成", .frequency = 10, .sources = 0x0002, .cost = 100},
      {.roman = "tâi-uân", .hanji = "臺灣", .frequency = 10, .sources = 0x0001, .cost = 200},
  };
  // The ids are 1-based positions in the records above: 1 is tâi, 2 is tsiânn, 3 is tâi-uân.
  // Several keys may lead to one record.
  spec.index = {{"tl:tai5", 1},      {"tl:tai", 1},        {"hanzi:" + hanji_of_tai, 1}, {"tl:tsiann5", 2},
                {"tl:tsiann", 2},    {"poj:chiann5", 2},   {"hanzi:成", 2},             {"tl:tai5uan5", 3},
                {"tl:taiuan", 3},    {"hanzi:臺灣", 3}};
  return spec;
}

engine::LexiconRequest install_request(const ArtefactPaths& p, std::uint32_t version = 5) {
  engine::LexiconRequest request;
  auto* install = request.mutable_install();
  install->set_trie_path(p.trie);
  install->set_dictionary_bin_path(p.dictionary);
  install->set_association_bin_path(p.association);
  install->set_syllable_inventory_path(p.syllables);
  install->set_dictionary_version(version);
  return request;
}

// Without toggles the field stays unset in the message, and such a search yields no system rows.
engine::LexiconRequest search_request(std::string query, std::string mode = "tl", bool with_toggles = true,
                                      bool custom = true, std::uint32_t limit = 20) {
  engine::LexiconRequest request;
  auto* search = request.mutable_dictionary_search();
  search->set_query(std::move(query));
  search->set_input_mode(std::move(mode));
  if (with_toggles) {
    search->mutable_toggles()->set_kautian(true);
    search->mutable_toggles()->set_palvotv(true);
  }
  search->set_custom_dictionary_enabled(custom);
  search->set_limit(limit);
  return request;
}

// Records the calls; answers one custom entry.
struct FakeCustom {
  int calls = 0;
  std::string query;
  std::string mode;
  std::uint32_t limit = 0;
  // The returned function holds a pointer to this object, so the FakeCustom must outlive the call
  // it is passed to. It ignores the limit and hands back two entries whatever is asked, so any
  // shortening seen in a result was done by the handler.
  CustomHitSource source() {
    return [this](std::string_view q, std::string_view m, std::uint32_t l) {
      ++calls;
      query = q;
      mode = m;
      limit = l;
      return std::vector<api::CustomHit>{{"c-1", "tâi-gí", ""}, {"c-2", "tâi-gí", "台語"}};
    };
  }
};

// "system:<id>" or "custom:<id>" followed by the shown romanisation, per row.
std::vector<std::string> rows_of(const std::expected<engine::LexiconResponse, RequestError>& answer) {
  std::vector<std::string> out;
  if (!answer) return {"error: " + answer.error().error.text};
  for (const auto& row : answer->dictionary_search_result().rows()) {
    out.push_back(row.id_case() == engine::DictionarySearchRow::kSystemId
                      ? "system:" + std::to_string(row.system_id()) + " " + row.roman()
                      : "custom:" + row.custom_id() + " " + row.roman());
  }
  return out;
}

using Rows = std::vector<std::string>;

class RequestsTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper; the calling test goes on without the installed words.
  void install_words() {
    auto answer = handle(install_request(testing::write_lexicon(dir_, words("臺"))), lexicon_);
    ASSERT_TRUE(answer.has_value()) << answer.error().error.text;
  }
  // Declared first and so destroyed last, after the lexicon that was installed from paths inside
  // it.
  TempDir dir_;
  handle::Lexicon lexicon_;
  FakeCustom custom_;
};

TEST_F(RequestsTest, InstallAnswersTheCounts) {
  auto answer = handle(install_request(testing::write_lexicon(dir_, words("臺"))), lexicon_);
  ASSERT_TRUE(answer.has_value()) << answer.error().error.text;
  ASSERT_EQ(answer->result_case(), engine::LexiconResponse::kInstallResult);
  EXPECT_EQ(answer->install_result().dictionary_record_count(), 3u);
  EXPECT_EQ(answer->install_result().prefix_index_entry_count(), 10u);
}

TEST_F(RequestsTest, InstallFailuresAndTheirCodes) {
  install_words();
  // The "new-" names keep these files beside the installed ones. They spell record 1 with 台, so if
  // a failing install took effect, the search for 臺 below would lose "system:1 tâi" and keep only
  // 臺灣.
  const ArtefactPaths good = testing::write_lexicon(dir_, words("台"), "new-");
  struct Case {
    const char* name;
    std::function<void(engine::InstallRequest&)> change;
    engine::ErrorCode code;
  };
  const Case cases[] = {
      {"relative record file", [](auto& r) { r.set_dictionary_bin_path("dictionary.bin"); }, engine::FAIL_PARSE},
      {"NUL in trie path", [](auto& r) { r.set_trie_path(std::string("/a\0b", 4)); }, engine::FAIL_PARSE},
      {"relative syllables", [](auto& r) { r.set_syllable_inventory_path("syllables.fst"); }, engine::FAIL_PARSE},
      {"missing association", [&](auto& r) { r.set_association_bin_path(dir_.file("none.bin")); }, engine::FAIL_IO},
      {"association where the records go", [&](auto& r) { r.set_dictionary_bin_path(good.association); },
       engine::FAIL_PARSE},
  };
  for (const auto& c : cases) {
    // Each case starts from a request that would succeed and spoils one path, so the failure can
    // come only from that path.
    engine::LexiconRequest request = install_request(good);
    c.change(*request.mutable_install());
    auto answer = handle(request, lexicon_);
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_FALSE(answer.error().missing_method);
    EXPECT_EQ(error_code(answer.error()), c.code) << c.name << ": " << answer.error().error.text;
    // The earlier lexicon still answers.
    EXPECT_EQ(rows_of(handle(search_request("臺"), lexicon_)), (Rows{"system:3 tâi-uân", "system:1 tâi"})) << c.name;
  }
}

TEST_F(RequestsTest, MissingMethodAndCodeTable) {
  // A request with no method set is flagged by missing_method, which the failed installs above
  // leave false.
  auto answer = handle(engine::LexiconRequest{}, lexicon_);
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().missing_method);
  EXPECT_EQ(error_code(answer.error()), engine::FAIL_INVARIANT);

  EXPECT_EQ(error_code(LexiconErrorKind::PathContainsNul), engine::FAIL_PARSE);
  EXPECT_EQ(error_code(LexiconErrorKind::PathNotAbsolute), engine::FAIL_PARSE);
  EXPECT_EQ(error_code(LexiconErrorKind::Mmap), engine::FAIL_IO);
  EXPECT_EQ(error_code(LexiconErrorKind::NotInitialized), engine::FAIL_INVARIANT);
  EXPECT_EQ(error_code(LexiconErrorKind::InvalidBinaryFormat), engine::FAIL_PARSE);
  EXPECT_EQ(error_code(LexiconErrorKind::Internal), engine::FAIL_INTERNAL);
}

TEST_F(RequestsTest, SearchBeforeInstallAnswersCustomRowsOnly) {
  EXPECT_EQ(rows_of(handle(search_request("tai"), lexicon_, custom_.source())),
            (Rows{"custom:c-1 tâi-gí", "custom:c-2 tâi-gí"}));
  // With neither a lexicon nor a custom source the answer is an empty success, not a
  // NotInitialized error.
  EXPECT_EQ(rows_of(handle(search_request("tai"), lexicon_)), (Rows{}));
}

TEST_F(RequestsTest, SearchTable) {
  install_words();
  struct Case {
    const char* name;
    engine::LexiconRequest request;
    Rows rows;
    bool custom_asked;
  };
  // "tai" begins four "tl:" keys that lead to two records, and each record is shown once. Record 3
  // costs 200 and record 1 costs 300, so 3 comes first. The limit counts custom and system rows
  // separately, which is why limit 1 still gives two rows.
  const Case cases[] = {
      {"reading: custom rows first, then by cost with kautian ahead", search_request("tai"),
       {"custom:c-1 tâi-gí", "custom:c-2 tâi-gí", "system:3 tâi-uân", "system:1 tâi"}, true},
      {"custom off", search_request("tai", "tl", true, false), {"system:3 tâi-uân", "system:1 tâi"}, false},
      {"empty query", search_request(""), {}, false},
      {"limit 0", search_request("tai", "tl", true, true, 0), {}, false},
      {"limit 1 cuts both kinds", search_request("tai", "tl", true, true, 1), {"custom:c-1 tâi-gí", "system:3 tâi-uân"},
       true},
      {"no toggles: custom rows only", search_request("tai", "tl", false), {"custom:c-1 tâi-gí", "custom:c-2 tâi-gí"},
       true},
      {"Han among Latin letters: Han search, no custom rows", search_request("a臺"), {}, false},
      {"Han query", search_request("臺"), {"system:3 tâi-uân", "system:1 tâi"}, false},
      {"POJ shows POJ", search_request("chiann", "POJ", true, false), {"system:2 chiâⁿ"}, false},
      {"English searches TL keys", search_request("tsiann", "EN", true, false), {"system:2 tsiânn"}, false},
      {"an unknown mode is TL", search_request("tsiann", "xx", true, false), {"system:2 tsiânn"}, false},
  };
  for (const auto& c : cases) {
    // A fresh fake per case starts its count at 0. The count tells a source that was never asked
    // from one whose rows were dropped, which the rows alone cannot show.
    FakeCustom custom;
    EXPECT_EQ(rows_of(handle(c.request, lexicon_, custom.source())), c.rows) << c.name;
    EXPECT_EQ(custom.calls, c.custom_asked ? 1 : 0) << c.name;
  }
}

TEST_F(RequestsTest, CustomSourceGetsTheQueryModeAndLimit) {
  install_words();
  (void)handle(search_request("tai", "poj", true, true, 7), lexicon_, custom_.source());
  EXPECT_EQ(custom_.query, "tai");
  // The mode reaches the source as the request spelled it.
  EXPECT_EQ(custom_.mode, "poj");
  EXPECT_EQ(custom_.limit, 7u);
}

TEST_F(RequestsTest, SystemRowKeepsTheStoredReading) {
  install_words();
  auto answer = handle(search_request("chiann", "poj", true, false), lexicon_);
  ASSERT_TRUE(answer.has_value());
  const auto& row = answer->dictionary_search_result().rows(0);
  EXPECT_EQ(row.roman(), "chiâⁿ");
  // Record 2 is stored as tsiânn. The POJ search changes only the shown form to chiâⁿ, and
  // lookup_tl still carries the stored spelling.
  EXPECT_EQ(row.lookup_tl(), "tsiânn");
  EXPECT_EQ(row.hanji(), "成");
  EXPECT_EQ(std::vector<int>(row.sources().begin(), row.sources().end()), (std::vector<int>{2}));
}

TEST_F(RequestsTest, StateWithoutItsReadersIsAnInternalFailure) {
  // A state is present here but holds no readers. That differs from having no state at all, where
  // a search succeeds with custom rows.
  lexicon_.replace(std::make_unique<handle::EngineState>());
  auto answer = handle(search_request("tai"), lexicon_, custom_.source());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().error.text, "internal lexicon error: prefix_index unavailable");
  EXPECT_EQ(error_code(answer.error()), engine::FAIL_INTERNAL);
  EXPECT_EQ(custom_.calls, 0);  // no rows at all, custom ones included
  // An empty query is answered before the slot is looked at.
  EXPECT_TRUE(handle(search_request(""), lexicon_).has_value());
}

// Eight threads search while the main thread keeps swapping two lexicons. Each answer must match
// one lexicon entirely; a mixture, an error or an empty result counts as bad.
TEST_F(RequestsTest, SearchesDuringInstallsSeeOneLexiconOrTheOther) {
  const ArtefactPaths a = testing::write_lexicon(dir_, words("臺"), "a-");
  const ArtefactPaths b = testing::write_lexicon(dir_, words("台"), "b-");
  ASSERT_TRUE(handle(install_request(a), lexicon_).has_value());
  const engine::LexiconRequest query = search_request("tai");
  const Rows rows_a = rows_of(handle(query, lexicon_));
  const engine::LexiconRequest han_query = search_request("臺");
  const Rows han_a = rows_of(handle(han_query, lexicon_));
  ASSERT_TRUE(handle(install_request(b), lexicon_).has_value());
  const Rows han_b = rows_of(handle(han_query, lexicon_));
  ASSERT_NE(han_a, han_b);  // the two lexicons answer the Han query differently

  std::atomic<bool> stop{false};
  std::atomic<int> searches{0};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        const Rows reading = rows_of(handle(query, lexicon_));
        const Rows han = rows_of(handle(han_query, lexicon_));
        // The reading query has the same rows in both lexicons, so one expected value is enough.
        // The Han rows may come from either one, whichever the reading query saw, because an
        // install can fall between the two calls.
        if (reading != rows_a || (han != han_a && han != han_b)) bad.fetch_add(1);
        searches.fetch_add(1);
      }
    });
  }
  // Lexicon b is installed when the loop begins and i = 0 installs a, so each round really changes
  // the lexicon.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(handle(install_request(i % 2 == 0 ? a : b), lexicon_).has_value());
  }
  while (searches.load() < 200) std::this_thread::yield();
  // Set only after at least 200 search rounds, so the test cannot pass merely because the installs
  // finished before the threads got going.
  stop = true;
  for (auto& t : threads) t.join();
  // Read after the joins, when no thread can still add to it.
  EXPECT_EQ(bad.load(), 0);
}

// Installs nothing itself, since a lexicon put into the process-wide slot would remain there for
// tests that run later.
TEST(ProcessWide, HandleUsesTheProcessWideLexicon) {
  // Whatever other tests installed, an empty query is answered without rows.
  auto answer = handle(search_request(""));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->dictionary_search_result().rows_size(), 0);
}

}  // namespace
}  // namespace palvo::lexicon::requests

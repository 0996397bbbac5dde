#include "engine/composing/lexicon_access.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/composing/keys.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/composing/walk.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/transducer.h"
#include "engine/lexicon/writer/fixture_words.h"

namespace palvo::composing {
namespace {

namespace writer = lexicon::writer;

// Installs a one-word lexicon (tâi written `hanji`) into the process-wide state; the folder goes with the test.
class InstalledMemo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-memo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    lexicon::handle::state().replace(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void install(const std::string& hanji) {
    writer::FixtureLexicon small;
    small.records.push_back({.roman = "tâi", .hanji = hanji, .frequency = 10, .sources = 0x0001, .cost = 300,
                             .syllable_count = 1});
    small.index = {{"tl:tai5", 1}, {"tl:tai", 1}};
    small.syllables = {"tl:tai5", "tl:tai"};
    const auto paths = writer::write_fixture_lexicon(dir_, small, hanji);
    ASSERT_TRUE(paths) << paths.error().text;
    const auto installed =
        lexicon::handle::state().install(paths->trie, paths->dictionary, paths->association, paths->syllables, 1);
    ASSERT_TRUE(installed) << installed.error().text;
  }

  // The walk's word for "tai5" through the installed lexicon and its lent memo; the memo's size after it.
  std::pair<std::string, std::size_t> walk_tai5() {
    std::pair<std::string, std::size_t> out;
    InstalledLexicon::instance().with_lexicon([&](const LexiconView& view) {
      ASSERT_NE(view.memo, nullptr);
      lexicon::continuous::ContinuousFetchCtx ctx;
      ctx.index = view.index;
      ctx.reader = view.reader;
      const auto keys = shadow::keys::build_continuous_keys("tai5", *view.syllables, 0);
      const auto walked = continuous::walk::walk_buffer(keys, *view.syllables, ctx, &view.memo->edges);
      ASSERT_TRUE(walked && walked->choices.size() == 1 && walked->choices[0].hanji);
      out = {*walked->choices[0].hanji, view.memo->edges.size()};
    });
    return out;
  }

  std::string dir_;
};

TEST_F(InstalledMemo, ANewInstallStartsANewMemo) {
  install("臺");
  const auto first = walk_tai5();
  EXPECT_EQ(first.first, "臺");
  EXPECT_GT(first.second, 0u);
  // The same install lends the same memo: nothing new to learn.
  EXPECT_EQ(walk_tai5(), first);

  install("台");
  EXPECT_EQ(walk_tai5().first, "台") << "a remembered edge of the replaced lexicon answered";
}

TEST_F(InstalledMemo, LentToOneCallAtATime) {
  install("臺");
  InstalledLexicon::instance().with_lexicon([&](const LexiconView& outer) {
    EXPECT_NE(outer.memo, nullptr);
    InstalledLexicon::instance().with_lexicon([&](const LexiconView& inner) {
      EXPECT_EQ(inner.memo, nullptr);
      EXPECT_NE(inner.reader, nullptr);
    });
  });
  // Given back once the outer call is done.
  InstalledLexicon::instance().with_lexicon([&](const LexiconView& view) { EXPECT_NE(view.memo, nullptr); });
}

// The remembered keys are those of the buffer and mode asked for, never the previous buffer's.
TEST(LookupMemo, ContinuousKeysFollowTheBuffer) {
  const auto bytes = writer::build_key_set({"tl:tai5", "tl:tai", "tl:uan5", "tl:uan", "poj:tai5", "poj:tai"});
  ASSERT_TRUE(bytes);
  const auto fst = lexicon::transducer::Transducer::open(*bytes);
  ASSERT_TRUE(fst);
  const TransducerSyllables inventory(*fst);
  LookupMemo memo;
  const std::pair<std::string_view, std::uint8_t> asks[] = {
      {"tai5", 0}, {"tai5", 0}, {"tai5", 1}, {"tai5uan", 1}, {"tai5uan", 0}, {"tai5-uan5", 0}, {"", 0}};
  for (const auto& [buffer, mode] : asks) {
    EXPECT_EQ(memo.continuous_keys(buffer, mode, inventory), shadow::keys::build_continuous_keys(buffer, inventory, mode))
        << buffer << " in mode " << int{mode};
  }
}

// Remembered partial-prefix records are those of the key, filter and pin asked for, also past the memo's bound.
TEST(LookupMemo, PartialPrefixRecordsFollowKeyFilterAndPin) {
  const testing::FixtureLexicon lexicon({{"tai5", "臺", 3000},
                                         {"tai5-uan5", "臺灣", 2000},
                                         {"tai7", "代", 4000},
                                         {"ta1", "焦", 5000},
                                         {"uan5", "員", 3000}},
                                        {"tl:tai5", "tl:tai", "tl:tai7", "tl:ta1", "tl:ta", "tl:uan5", "tl:uan"});
  lexicon::continuous::ContinuousFetchCtx toned;
  toned.index = &lexicon.index();
  toned.reader = &lexicon.reader();
  const auto pinned = shadow::keys::whole_buffer_span_key("tai5", 0, &lexicon.syllables());
  ASSERT_TRUE(pinned);
  toned.pin = pinned->pin;
  lexicon::continuous::ContinuousFetchCtx plain = toned;
  plain.pin = {};
  lexicon::continuous::ContinuousFetchCtx filtered = plain;
  filtered.filter_mask = 0x0002;

  const auto ids = [](const std::vector<lexicon::continuous::AdmittedRecord>& records) {
    std::vector<std::uint32_t> out;
    for (const auto& a : records) out.push_back(a.record.id);
    return out;
  };
  LookupMemo memo;
  std::vector<std::pair<std::string, const lexicon::continuous::ContinuousFetchCtx*>> asks = {
      {"tl:ta", &plain}, {"tl:tai", &plain}, {"tl:tai", &toned}, {"tl:tai", &filtered}, {"tl:ta", &plain}};
  for (int k = 0; k < static_cast<int>(LookupMemo::kPartialPrefixKeys) + 2; ++k) asks.push_back({"tl:u" + std::to_string(k), &plain});
  asks.push_back({"tl:ta", &plain});
  asks.push_back({"tl:tai", &toned});
  for (const auto& [key, ctx] : asks) {
    EXPECT_EQ(ids(memo.partial_prefix_records(key, *ctx)),
              ids(lexicon::continuous::partial_prefix::partial_prefix_records(key, *ctx)))
        << key;
  }
  EXPECT_FALSE(ids(lexicon::continuous::partial_prefix::partial_prefix_records("tl:ta", plain)).empty());
  EXPECT_NE(ids(lexicon::continuous::partial_prefix::partial_prefix_records("tl:tai", toned)),
            ids(lexicon::continuous::partial_prefix::partial_prefix_records("tl:tai", plain)));
}

}  // namespace
}  // namespace palvo::composing

/*
 * Searches a lexicon of nine words by reading and by Han text, and checks how result rows become
 * messages. SetUp writes the words to a temporary folder, installs them and takes a snapshot,
 * whose prefix index and record reader go to the search functions. The table tests reduce rows to
 * ids in their order, so one comparison covers matching, ranking and the limit. The last tests
 * need no lexicon and use hand-made rows.
 */
#include "engine/lexicon/dictionary_search.h"

#include <gtest/gtest.h>

#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/source_filter.h"
#include "engine/lexicon/tests/lexicon_state_fixture.h"

namespace palvo::lexicon::search {
namespace {

using phonetics::key_family::KeyFamily;
using testing::LexiconSpec;

constexpr std::uint16_t kKautian = 0x0001;
constexpr std::uint16_t kPalvotv = 0x0002;
constexpr std::uint16_t kStti = 0x0080;
constexpr std::uint16_t kKhiin = 0x0200;
constexpr std::uint16_t kLkk = 0x0800;
constexpr std::uint16_t kVariant = 0x1000;

// A handful of words with the keys the builder gives them.
LexiconSpec sample() {
  LexiconSpec spec;
  // A word's id is its place in this list plus one, and the index below refers to it, so a word
  // inserted in the middle means renumbering the index.
  spec.records = {
      {.roman = "Tâi-uân", .hanji = "臺灣", .frequency = 100, .sources = kKautian, .subcollections = 1, .cost = 500},
      {.roman = "tâi-gí", .hanji = "台語", .frequency = 50, .sources = kPalvotv, .cost = 100},
      {.roman = "tâi", .hanji = "臺", .frequency = 10, .sources = kKautian, .subcollections = 1, .cost = 900},
      {.roman = "tsiânn", .hanji = "成", .frequency = 30, .sources = kKautian | kPalvotv | kStti,
       .subcollections = 0x0002, .cost = 200},
      {.roman = "ba̍k", .hanji = std::nullopt, .frequency = 5, .sources = kLkk, .cost = 300},
      {.roman = "Tâi-uân-lâng", .hanji = "臺灣人", .frequency = 5, .sources = kKautian | kVariant, .subcollections = 1,
       .cost = 700},
      {.roman = "tâi", .hanji = "抬", .frequency = 5, .sources = kKautian | kKhiin, .subcollections = 1, .cost = 50},
      {.roman = "pak", .hanji = "北", .frequency = 5, .sources = kPalvotv, .cost = 400},
      {.roman = "pak", .hanji = "腹", .frequency = 9, .sources = kPalvotv, .cost = 400},
  };
  // A key begins with its namespace, so readings in different systems do not mix. One word has
  // several keys, such as with and without tone numbers, and one key can lead to several words:
  // "tl:tai5" belongs to 3 and 7.
  spec.index = {
      {"tl:tai5uan5", 1}, {"tl:taiuan", 1}, {"tl-abbrev:tu", 1}, {"poj:tai5oan5", 1}, {"poj:taioan", 1},
      {"tps:ㄉㄞˊㄨㄢˊ", 1}, {"tps:ㄉㄞㄨㄢ", 1}, {"hanzi:臺灣", 1}, {"tps:ㄉㄞ\u0307ㄨㄢ", 6},
      {"tl:tai5gi2", 2}, {"tl:taigi", 2}, {"tl-abbrev:tg", 2}, {"hanzi:台語", 2},
      {"tl:tai5", 3}, {"tl:tai", 3}, {"hanzi:臺", 3},
      {"tl:tsiann5", 4}, {"tl:tsiann", 4}, {"poj:chiann5", 4}, {"poj:chiann", 4}, {"hanzi:成", 4},
      {"tl:bak8", 5}, {"tl:bak", 5},
      {"tl:tai5uan5lang5", 6}, {"tl:taiuanlang", 6}, {"hanzi:臺灣人", 6},
      {"tl:tai5", 7}, {"tl:tai", 7}, {"hanzi:抬", 7},
      {"tl:pak4", 8}, {"tl:pak", 8}, {"tps:ㄅㄚㆶ", 8}, {"tl:pak4", 9}, {"tl:pak", 9},
  };
  return spec;
}

class DictionarySearchTest : public ::testing::Test {
 protected:
  // If the install fails, the ASSERT keeps the test body from running, which dereferences state_
  // without a check.
  void SetUp() override {
    const auto p = testing::write_lexicon(dir_, sample());
    ASSERT_TRUE(lexicon_.install(p.trie, p.dictionary, p.association, p.syllables, 1).has_value());
    state_ = lexicon_.snapshot();
  }

  std::vector<std::uint32_t> ids(std::string_view query, KeyFamily family, std::uint32_t limit, std::uint32_t mask) {
    std::vector<std::uint32_t> out;
    for (const auto& row : search(*state_->prefix_index, *state_->dictionary_reader, query, family, limit, mask)) {
      out.push_back(row.id);
    }
    return out;
  }
  std::vector<std::uint32_t> hanji_ids(std::string_view text, std::uint32_t limit, std::uint32_t mask) {
    std::vector<std::uint32_t> out;
    for (const auto& row : search_by_hanji(*state_->prefix_index, *state_->dictionary_reader, text, limit, mask)) {
      out.push_back(row.id);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the snapshot and the lexicon are released before
  // the folder is removed.
  testing::TempDir dir_;
  handle::Lexicon lexicon_;
  std::shared_ptr<const handle::EngineState> state_;
};

using Ids = std::vector<std::uint32_t>;

std::vector<int> codes(const engine::DictionarySearchRow& row) { return {row.sources().begin(), row.sources().end()}; }
constexpr std::uint32_t kKautianPalvotv = kKautian | kPalvotv;

TEST_F(DictionarySearchTest, ReadingSearchTable) {
  constexpr std::uint32_t kAll = dictionary_filters::kNoFilter;
  struct Case {
    const char* query;
    KeyFamily family;
    std::uint32_t limit;
    std::uint32_t mask;
    Ids ids;
  };
  // With every source on, "tai" reaches 1, 2, 3, 6 and 7, each listed once although several of its
  // keys match. The kautian words lead, ordered by cost: 7 (50), 1 (500), 6 (700), 3 (900); then
  // comes 2, despite its cost of 100. A mask of 0 admits nothing, unlike kNoFilter. The two "bak"
  // cases differ in one bit, and that word's only source is 0x0800.
  const Case cases[] = {
      // Admitted by cost: 台語 100, 臺灣 500, 臺 900; the limit keeps the two cheapest, then kautian moves ahead.
      {"tai", KeyFamily::kTl, 2, kKautianPalvotv, {1, 2}},
      {"tai", KeyFamily::kTl, 20, kKautianPalvotv, {1, 3, 2}},
      // Khiin and variant records need their own toggles.
      {"tai", KeyFamily::kTl, 20, kKautianPalvotv | 0x0200 | 0x1000, {7, 1, 6, 3, 2}},
      {"tai", KeyFamily::kTl, 20, kAll, {7, 1, 6, 3, 2}},
      {"tai", KeyFamily::kTl, 0, kAll, {}},
      {"tai", KeyFamily::kTl, 20, 0, {}},
      // Marks and separators normalise to the numeric key; the exact match stays ahead.
      {"Tâi-uân", KeyFamily::kTl, 20, kAll, {1, 6}},
      {"tai5 uan5", KeyFamily::kTl, 20, kAll, {1, 6}},
      // The abbreviation namespace.
      {"tu", KeyFamily::kTl, 20, kAll, {1}},
      {"chiann", KeyFamily::kPoj, 20, kAll, {4}},
      {"tsiann", KeyFamily::kPoj, 20, kAll, {}},
      // Equal cost: the higher frequency first.
      {"pak", KeyFamily::kTl, 20, kAll, {9, 8}},
      {"bak", KeyFamily::kTl, 20, 0x0800, {5}},
      {"bak", KeyFamily::kTl, 20, 0x0400, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.query, c.family, c.limit, c.mask), c.ids) << c.query;
}

TEST_F(DictionarySearchTest, PhoneticSymbolQueryIgnoresSeparators) {
  const Ids plain = ids("ㄉㄞ\u0307ㄨㄢ", KeyFamily::kTps, 20, dictionary_filters::kNoFilter);
  EXPECT_EQ(plain, (Ids{6}));
  EXPECT_EQ(ids("ㄉㄞ ㄨㄢ", KeyFamily::kTps, 20, dictionary_filters::kNoFilter), (Ids{1}));
  EXPECT_EQ(ids("ㄉㄞ-ㄨ\tㄢ", KeyFamily::kTps, 20, dictionary_filters::kNoFilter), (Ids{1}));
  // U+02D9 is the free-standing dot. It has to become the combining U+0307 before the look-up, or
  // the key of record 6 is not reached.
  EXPECT_EQ(ids("ㄉㄞ\u02D9 ㄨㄢ", KeyFamily::kTps, 20, dictionary_filters::kNoFilter), plain);
  // Shows the preparation directly: the dot changes form, space, hyphen and tab drop out, and ㆳ is
  // replaced by ㆪ.
  EXPECT_EQ(prepare_tps_query("ㄉㄞ\u02D9 -\tㆳ"), "ㄉㄞ\u0307ㆪ");
}

TEST_F(DictionarySearchTest, HanTextSearch) {
  // Exact first, then the longer words that begin with the text; no normalisation.
  EXPECT_EQ(hanji_ids("臺灣", 20, dictionary_filters::kNoFilter), (Ids{1, 6}));
  EXPECT_EQ(hanji_ids("臺灣", 20, kKautianPalvotv), (Ids{1}));
  // Record 3 is 臺 itself, but its cost of 900 places it after 500 and 700. 台語 stays out, since 台
  // and 臺 are different characters.
  EXPECT_EQ(hanji_ids("臺", 20, dictionary_filters::kNoFilter), (Ids{1, 6, 3}));
  EXPECT_EQ(hanji_ids("臺", 0, dictionary_filters::kNoFilter), (Ids{}));
  // 灣 occurs in two of the words but begins neither, and keys are matched from their start.
  EXPECT_EQ(hanji_ids("灣", 20, dictionary_filters::kNoFilter), (Ids{}));
}

TEST_F(DictionarySearchTest, RowsCarryEffectiveSources) {
  // kautian + palvotv with every sub-collection off: the regional record keeps only palvotv.
  const std::uint32_t narrowed = kKautianPalvotv | 0x6000;
  auto rows = search(*state_->prefix_index, *state_->dictionary_reader, "tsiann", KeyFamily::kTl, 20, narrowed);
  ASSERT_EQ(rows.size(), 1u);
  // The row keeps stti although the mask lacks it. Building the message leaves it out, so the two
  // sources in the row become the single code 2.
  EXPECT_EQ(rows[0].sources, kPalvotv | kStti);
  EXPECT_EQ(codes(api::system_search_row(rows[0], phonetics::kModeTl, narrowed)), (std::vector<int>{2}));
  // Without the sub-collection message kautian counts; stti is not switched on, so it is not listed.
  rows = search(*state_->prefix_index, *state_->dictionary_reader, "tsiann", KeyFamily::kTl, 20, kKautianPalvotv);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(codes(api::system_search_row(rows[0], phonetics::kModeTl, kKautianPalvotv)), (std::vector<int>{1, 2}));
}

TEST(SearchRows, SystemRowShowsPojAndKeepsTheStoredReading) {
  // The fields are reading, Han text, source bits and id. 0x0C01 has three bits set and gives the
  // codes 1, 12 and 11, so the list is not in numeric order.
  const SearchRow row{"tsiânn", "成", 0x0C01, 4};
  const auto poj = api::system_search_row(row, phonetics::kModePoj, dictionary_filters::kNoFilter);
  EXPECT_EQ(poj.system_id(), 4);
  EXPECT_EQ(poj.roman(), "chiâⁿ");
  EXPECT_EQ(poj.lookup_tl(), "tsiânn");
  EXPECT_EQ(poj.hanji(), "成");
  EXPECT_EQ(codes(poj), (std::vector<int>{1, 12, 11}));
  for (const auto mode : {phonetics::kModeTl, phonetics::kModeTps, phonetics::kModeEnglish}) {
    const auto plain = api::system_search_row(row, mode, 0x0001);
    EXPECT_EQ(plain.roman(), "tsiânn");
    EXPECT_EQ(codes(plain), (std::vector<int>{1}));
  }
  const auto no_hanji = api::system_search_row(SearchRow{"ba̍k", std::nullopt, 0x0800, 0}, phonetics::kModeTl, 0x0800);
  // A missing Han form leaves the field unset, which differs from an empty text.
  EXPECT_FALSE(no_hanji.has_hanji());
  EXPECT_EQ(no_hanji.id_case(), engine::DictionarySearchRow::kSystemId);  // id 0 is still written
}

TEST(SearchRows, CustomRow) {
  // A custom row has a text id and takes neither mode nor mask: the reading fills both roman and
  // lookup_tl unchanged, and the source list is the custom code alone.
  const auto with_hanji = api::custom_search_row({"1b4e28ba-2fa1-11d2-883f-0016d3cca427", "tsiânn", "成"});
  EXPECT_EQ(with_hanji.custom_id(), "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  EXPECT_EQ(with_hanji.roman(), "tsiânn");
  EXPECT_EQ(with_hanji.lookup_tl(), "tsiânn");
  EXPECT_EQ(with_hanji.hanji(), "成");
  EXPECT_EQ(codes(with_hanji), (std::vector<int>{engine::DICT_SOURCE_CUSTOM}));
  EXPECT_FALSE(api::custom_search_row({"x", "tsiânn", ""}).has_hanji());
}

TEST(SearchFamily, OfInputMode) {
  EXPECT_EQ(family_of_mode(phonetics::kModeTl), KeyFamily::kTl);
  EXPECT_EQ(family_of_mode(phonetics::kModePoj), KeyFamily::kPoj);
  EXPECT_EQ(family_of_mode(phonetics::kModeTps), KeyFamily::kTps);
  // English mode has no key family of its own here and falls back to TL.
  EXPECT_EQ(family_of_mode(phonetics::kModeEnglish), KeyFamily::kTl);
}

}  // namespace
}  // namespace palvo::lexicon::search

/*
 * Feeds small in-memory CSV and TSV texts to the importers and checks which entries come out,
 * which are marked as variants, and how rejected rows are counted. Most tests reduce the entries
 * to reading, Han form and variant flag and compare the whole list, so the order of entries
 * matters too. A bad row is expected to raise a counter for its cause while the import goes on; a
 * wrong header fails the import as a whole.
 */
#include "tools/dict-build/importers.h"

#include <gtest/gtest.h>

namespace palvo::dict_build {
namespace {

// The defaulted == lets gtest compare whole vectors of these, and the stream operator makes a
// failed comparison print readable entries.
struct Pair {
  std::string reading;
  std::string han;
  bool variant;
  friend bool operator==(const Pair&, const Pair&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Pair& p) {
    return os << "(" << p.reading << ", " << p.han << (p.variant ? ", variant)" : ")");
  }
};

// Leaves out source, script, frequency and line number; a test that cares about those must look at
// the entries themselves.
std::vector<Pair> pairs_of(const ImportResult& r) {
  std::vector<Pair> out;
  for (const auto& e : r.entries) out.push_back({e.reading, e.han, e.variant});
  return out;
}

constexpr std::string_view kTaihoaHeader = "ID,台語羅馬字,台語羅馬字2,台語漢字,華語對譯,英文,freq,pos_h\n";

TEST(TaihoaImport, MainAndAlternativeReadings) {
  // Row 1 takes its variant from the second reading column, row 3 from a full-width semicolon
  // inside the first. Row 4 has no reading in either column, and row 5 has four cells where the
  // header has eight.
  const std::string text = std::string(kTaihoaHeader) +
                           "1,a-bo2,a-bu2,阿母,;母親;,mother,1884,Na\n"
                           "2,a2-bo5,,a2無,;不然;,,5447,\n"
                           "3,tang7-li7；tang7-lai7,,動力,;x;,,1,\n"
                           "4,,,空,;;,,1,\n"
                           "5,too,few,cells\n";
  auto r = import_taihoa(text);
  ASSERT_TRUE(r) << r.error().text;
  // Skipped rows count as well: three rows gave entries and two were rejected.
  EXPECT_EQ(r->rows, 5u);
  const std::vector<Pair> want = {
      {"a-bo2", "阿母", false},   {"a-bu2", "阿母", true},      {"a2-bo5", "a2無", false},
      {"tang7-li7", "動力", false}, {"tang7-lai7", "動力", true},
  };
  EXPECT_EQ(pairs_of(*r), want);
  EXPECT_EQ(r->skipped[SkipCause::missing_reading], 1u);
  EXPECT_EQ(r->skipped[SkipCause::malformed_row], 1u);
  for (const auto& e : r->entries) {
    EXPECT_EQ(e.source, SourceCode::taihoa);
    EXPECT_EQ(e.reading_script, Script::poj_ascii);
  }
}

TEST(TaihoaImport, WrongHeaderIsRefused) {
  auto r = import_taihoa("ID,reading\n1,a\n");
  ASSERT_FALSE(r);
  // Matches only part of the message, so the text after it may change freely.
  EXPECT_NE(r.error().text.find("taihoa.csv: unexpected header"), std::string::npos);
}

TEST(IpalvoImport, BomQuotedFieldsAndSlashReadings) {
  // The byte order mark stands before the first quote and must not spoil the header match. Row 2
  // shows that the Han form comes from HanLoTaibunKip (一个), not from the Poj column (一個). Row 3
  // has three readings for two Han forms, so no pairing is possible and the whole row is dropped.
  const std::string text =
      "\xEF\xBB\xBF\"DictWordID\",\"PojUnicode\",\"PojInput\",\"KipUnicode\",\"KipInput\",\"HanLoTaibunPoj\","
      "\"HanLoTaibunKip\",\"HoaBun\",\"DataProvidedBy\"\n"
      "\"1\",\"x\",\"x\",\"tsuí-ti/tsuí-tu\",\"tsui2-ti/tsui2-tu\",\"水豬\",\"水豬\",\"水豚\",\"A, B\"\n"
      "\"2\",\"x\",\"x\",\"tsit-ê\",\"\",\"一個\",\"一个\",\"一個\",\"C\"\n"
      "\"3\",\"x\",\"x\",\"a/b/c\",\"a/b/c\",\"甲/乙\",\"甲/乙\",\"\",\"\"\n";
  auto r = import_ipalvo(text);
  ASSERT_TRUE(r) << r.error().text;
  const std::vector<Pair> want = {
      {"tsui2-ti", "水豬", false},
      {"tsui2-tu", "水豬", true},
      {"tsit-ê", "一个", false},  // no digit reading: the tone-marked one serves
  };
  EXPECT_EQ(pairs_of(*r), want);
  EXPECT_EQ(r->skipped[SkipCause::reading_count_mismatch], 1u);
}

// A "/" inside a phrase may bind the variants of one word: the phrase is read with each word's first variant,
// then with each word's last; a "/" between whole readings keeps its meaning.
TEST(IpalvoImport, SlashesBetweenTheVariantsOfOneWordOfAPhrase) {
  // The number of characters decides how a slash is read. In row 1 the ending "--ah" is written
  // after the last variant only, yet both readings get it: six syllables for the six characters.
  // In row 2, cutting at the slash already gives three syllables on each side for 按怎講, so both
  // halves stand as whole readings.
  const std::string text =
      "\xEF\xBB\xBF\"DictWordID\",\"PojUnicode\",\"PojInput\",\"KipUnicode\",\"KipInput\",\"HanLoTaibunPoj\","
      "\"HanLoTaibunKip\",\"HoaBun\",\"DataProvidedBy\"\n"
      "\"1\",\"x\",\"x\",\"x\",\"Gua2 teh4-beh4/teh4-bueh4 be7-hu3/bue7-hu3--ah\",\"x\",\"我咧欲袂赴矣\",\"\",\"\"\n"
      "\"2\",\"x\",\"x\",\"x\",\"an2-tsuann2 kong2/an2-na2-kong2\",\"x\",\"按怎講\",\"\",\"\"\n"
      "\"3\",\"x\",\"x\",\"x\",\"hoo7 tih4-beh4/teh4-beh4 lai5\",\"x\",\"雨咧欲來\",\"\",\"\"\n"
      "\"4\",\"x\",\"x\",\"x\",\"a b/c\",\"x\",\"甲乙丙丁\",\"\",\"\"\n";
  auto r = import_ipalvo(text);
  ASSERT_TRUE(r) << r.error().text;
  const std::vector<Pair> want = {
      {"Gua2 teh4-beh4 be7-hu3--ah", "我咧欲袂赴矣", false},
      {"Gua2 teh4-bueh4 bue7-hu3--ah", "我咧欲袂赴矣", true},
      {"an2-tsuann2 kong2", "按怎講", false},
      {"an2-na2-kong2", "按怎講", true},
      {"hoo7 tih4-beh4 lai5", "雨咧欲來", false},
      {"hoo7 teh4-beh4 lai5", "雨咧欲來", true},
      {"a b", "甲乙丙丁", false},  // neither way reads four characters: cut as before
      {"c", "甲乙丙丁", true},
  };
  EXPECT_EQ(pairs_of(*r), want);
}

TEST(SttiImport, MultiLineCellsPairByPosition) {
  // Quoted cells hold line breaks, and each line in a cell is one value. Row 1 has two readings
  // that share a single Han form, row 2 pairs two with two by position, and row 3 has three Han
  // forms for two readings, so it is dropped.
  const std::string text =
      "編號,中文,分類,臺灣台語詞彙(漢字),KPL\n"
      "1,24時制,\"數學\n數學\",24小時制,\"jī-sì sió-sî-tsè\njī-tsa̍p-sì sió-sî-tsè\"\n"
      "2,x,y,\"甲\n乙\",\"kah\nit\"\n"
      "3,x,y,\"甲\n乙\n丙\",\"kah\nit\"\n";
  auto r = import_stti(text);
  ASSERT_TRUE(r) << r.error().text;
  const std::vector<Pair> want = {
      {"jī-sì sió-sî-tsè", "24小時制", false},
      {"jī-tsa̍p-sì sió-sî-tsè", "24小時制", true},
      {"kah", "甲", false},
      {"it", "乙", true},
  };
  EXPECT_EQ(pairs_of(*r), want);
  EXPECT_EQ(r->skipped[SkipCause::reading_count_mismatch], 1u);
  // Counts CSV records, not lines of text, which are more because of the breaks inside quotes.
  EXPECT_EQ(r->rows, 3u);
}

TEST(PalvotvImport, SlashReadingsShareTheHanForm) {
  // The readings come from the KPL column and the POJ spellings give no entries. The commas inside
  // the quoted example sentences must not shift the columns.
  const std::string text =
      "id,漢字,KPL,POJ,對應華語,標籤,例句漢羅,例句KPL\n"
      "19,水豬,tsuí-ti/tsuí-tu,chúi-ti/chúi-tu,水豚,生物/動物,\"水豬佇籠仔內，看起來\",\"Tsuí-ti, tsin.\"\n";
  auto r = import_palvotv(text);
  ASSERT_TRUE(r) << r.error().text;
  const std::vector<Pair> want = {{"tsuí-ti", "水豬", false}, {"tsuí-tu", "水豬", true}};
  EXPECT_EQ(pairs_of(*r), want);
}

TEST(TsvImport, FieldsDefaultsAndBadRows) {
  // The columns are reading, Han form, source with an optional variant mark, subcollections and
  // frequency; only the reading is required here. The three malformed rows have an unknown source,
  // a number that does not parse and a sixth field. The row ending in \r\n must still give
  // frequency 7.
  const std::string text =
      "# comment\n"
      "\n"
      "tai5-uan5\t臺灣\tdev\t0\t500\n"
      "tai5-uan5\t台灣\tdev,variant\n"
      "oo-too-bai\n"
      "kah4\t佮\tstti\t3\t7\r\n"
      "x\ty\tnosuch\n"
      "x\ty\tdev\tabc\n"
      "x\ty\tdev\t0\t1\textra\n"
      "\t空\n";
  auto r = import_tsv(text);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->entries.size(), 4u);
  EXPECT_EQ(r->entries[0].frequency, 500u);
  EXPECT_EQ(r->entries[0].source, SourceCode::dev);
  EXPECT_FALSE(r->entries[0].variant);
  EXPECT_TRUE(r->entries[1].variant);
  EXPECT_EQ(r->entries[2].han, "");
  EXPECT_EQ(r->entries[3].source, SourceCode::stti);
  EXPECT_EQ(r->entries[3].subcollections, 3u);
  EXPECT_EQ(r->entries[3].frequency, 7u);
  // Line numbers start at 1 and include the comment and the blank line, so they point into the
  // file as an editor shows it.
  EXPECT_EQ(r->entries[3].line, 6u);
  EXPECT_EQ(r->skipped[SkipCause::malformed_row], 3u);
  EXPECT_EQ(r->skipped[SkipCause::missing_reading], 1u);
  // Ten lines less the comment and the blank one: four entries, three malformed rows and one
  // without a reading.
  EXPECT_EQ(r->rows, 8u);
}

TEST(SplitValues, TrimsAndDropsEmptyPieces) {
  // The literal is split before "c" because a hex escape takes every hex digit that follows, and c
  // is one. The three bytes are the UTF-8 form of the ideographic space, which is trimmed like an
  // ordinary one.
  EXPECT_EQ(split_values(" a / b //\xE3\x80\x80" "c\xE3\x80\x80", {"/"}), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(split_values("a；b,c", {"；", ","}), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_values("  ", {"/"}).empty());
}

}  // namespace
}  // namespace palvo::dict_build

// The custom-dictionary CSV: reading lenient text, writing quoted fields, and the import's size and encoding
// checks.
#include "engine/userdata/custom_csv.h"

#include <gtest/gtest.h>

namespace palvo::userdata::csv {
namespace {

using Record = std::pair<std::string, std::string>;

// Leaves out ids and times, which the case table has no values for, and keeps file order.
std::vector<Record> records_of(const DecodedCSV& decoded) {
  std::vector<Record> out;
  for (const auto& row : decoded.rows) out.emplace_back(row.roman, row.hanzi);
  return out;
}

struct DecodeCase {
  std::string_view name;
  std::string text;
  std::vector<Record> records;
  std::uint64_t dropped;
};

TEST(CustomDictionaryCSV, DecodesLenientText) {
  // A quoted field may run over line ends when its closing quote stands before a comma, a line end
  // or the end of the text. In the tai5 case the next quote stands before 人, so the field ends at
  // its own line and the four lines after it survive. An unclosed quote that hides the comma
  // leaves one field, so that line is dropped and counted once.
  const DecodeCase cases[] = {
      {"plain", "a,b", {{"a", "b"}}, 0},
      {"line feed", "a,b\n", {{"a", "b"}}, 0},
      {"cr lf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, 0},
      {"bare cr ends a line", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, 0},
      {"byte-order mark dropped", "\xEF\xBB\xBFtai5,臺\n", {{"tai5", "臺"}}, 0},
      {"trimmed fields", " a , b ", {{"a", "b"}}, 0},
      {"unicode white space trimmed", "\u3000a\u00A0,\tb\u3000", {{"a", "b"}}, 0},
      {"header line is an entry", "roman,hanzi\n", {{"roman", "hanzi"}}, 0},
      {"one field dropped and counted", "abc\nx,y\n", {{"x", "y"}}, 1},
      {"empty hanzi kept", "abc,\n", {{"abc", ""}}, 0},
      {"empty roman dropped", ",x\na,b\n", {{"a", "b"}}, 1},
      {"extra fields ignored", "a,b,c", {{"a", "b"}}, 0},
      {"quoted comma", "\"a,b\",c", {{"a,b", "c"}}, 0},
      {"doubled quotes inside quotes", "\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}, 0},
      {"doubled quotes outside quotes give nothing", "a\"\"b,c", {{"ab", "c"}}, 0},
      {"quote mid-field dropped", "ab\"cd\"e,f", {{"abcde", "f"}}, 0},
      {"spaces inside quotes trimmed", "\" a \",\" b \"", {{"a", "b"}}, 0},
      {"quoted line feed read whole", "\"two\nlines\",x\ny,z\n", {{"two\nlines", "x"}, {"y", "z"}}, 0},
      {"quoted cr lf read whole", "a,\"b\r\nc\"\r\nd,e", {{"a", "b\r\nc"}, {"d", "e"}}, 0},
      {"unclosed quote ends at its line", "\"a,b\nc,d\n", {{"c", "d"}}, 1},
      {"quote closed mid-field later does not swallow lines",
       "tai5,\"台\ngi2,語\nkok4,國\nlang5,\"人\"\nka1,家",
       {{"tai5", "台"}, {"gi2", "語"}, {"kok4", "國"}, {"lang5", "人"}, {"ka1", "家"}},
       0},
      {"stray quote at the start of the file",
       "\"tai5,台\ngi2,語\nlang5,\"人\"\n",
       {{"gi2", "語"}, {"lang5", "人"}},
       1},
      {"quoted field over three lines", "\"one\ntwo\nthree\",x\ny,z\n", {{"one\ntwo\nthree", "x"}, {"y", "z"}}, 0},
      {"quoted line feed closed at the end of the text", "a,\"b\nc\"", {{"a", "b\nc"}}, 0},
      {"doubled quotes after a quoted line feed", "a,\"b\n\"\"c\"\"\"\nd,e", {{"a", "b\n\"c\""}, {"d", "e"}}, 0},
      {"mid-field quote never spans lines", "a\"b,c\nd,\"e\"\n", {{"d", "e"}}, 1},
      {"blank lines neither read nor counted", "\n  \n\ta,b\n\r\n", {{"a", "b"}}, 0},
      {"tone marks and non-BMP Han", "Tâi-gí,臺語\nkiâu,𠢕\n", {{"Tâi-gí", "臺語"}, {"kiâu", "𠢕"}}, 0},
  };
  for (const DecodeCase& c : cases) {
    auto decoded = CustomDictionaryCSV::decode(c.text);
    // A failed decode ends the test here, since there would be no rows to compare; the two checks
    // below let the remaining cases run.
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().text;
    EXPECT_EQ(records_of(*decoded), c.records) << c.name;
    EXPECT_EQ(decoded->dropped_lines, c.dropped) << c.name;
  }
}

TEST(CustomDictionaryCSV, DecodedRowsAreNewEntries) {
  // The passed time reaches both time columns as UTC text: 1704067200 seconds reads 2024-01-01
  // 00:00:00.
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1704067200));
  auto decoded = CustomDictionaryCSV::decode("a,b\na,b\n", now);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->rows.size(), 2u);
  // Decoding does not fold equal lines: both come back, each under its own id.
  EXPECT_NE(decoded->rows[0].id, decoded->rows[1].id);
  EXPECT_EQ(decoded->rows[0].id.size(), 36u);
  EXPECT_EQ(decoded->rows[0].created_at, "2024-01-01 00:00:00");
  EXPECT_EQ(decoded->rows[0].updated_at, "2024-01-01 00:00:00");
}

TEST(CustomDictionaryCSV, NoRecordsAndTooManyRecords) {
  // Text with nothing in it but blank lines or a byte-order mark is a success with no rows, unlike
  // the next group, where lines were present and all of them were dropped.
  for (const std::string text : {"", "\n\n  \r\n", "\xEF\xBB\xBF"}) {
    auto decoded = CustomDictionaryCSV::decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->rows.empty());
    EXPECT_EQ(decoded->dropped_lines, 0u);
  }
  // The first text has a line with one field and a line with an empty roman. In the second the
  // open quote swallows the comma, which also leaves one field.
  for (const std::string text : {"abc\n,x\n", "\"open,quote\n"}) {
    auto decoded = CustomDictionaryCSV::decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().kind, CustomDictionaryCSVError::Kind::NoUsableRows);
    EXPECT_EQ(decoded.error().text, "no usable rows in the file");
  }

  // The limit is inclusive: 30000 records pass, and one more fails the whole decode instead of
  // returning the first 30000.
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "a,b\n";
  auto at_limit = CustomDictionaryCSV::decode(text);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->rows.size(), 30000u);
  text += "c,d\n";
  auto over = CustomDictionaryCSV::decode(text);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, CustomDictionaryCSVError::Kind::TooManyEntries);
  EXPECT_EQ(over.error().text, "file holds more than 30000 entries");
}

TEST(CustomDictionaryCSV, ImportChecksSizeThenEncoding) {
  // Four bytes replace four, so the text stays exactly at the limit. The spaces after the first
  // line form one blank line, which is neither a row nor a dropped line.
  std::string text(kMaxImportBytes, ' ');
  text.replace(0, 4, "a,b\n");
  auto at_limit = CustomDictionaryCSV::read_import(text);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->rows.size(), 1u);

  text += "\xE9";  // too large wins over not UTF-8
  // The added byte makes the text one byte too long and malformed at once, so the error kind shows
  // which check runs first.
  auto too_large = CustomDictionaryCSV::read_import(text);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind, CustomDictionaryCSVError::Kind::FileTooLarge);
  EXPECT_EQ(too_large.error().text, "file is larger than 5 MB");

  // The literal is split because a hex escape takes every hex digit that follows, and c and d are
  // hex digits. The byte E9 opens a longer sequence that the letter c cannot continue.
  auto not_utf8 = CustomDictionaryCSV::read_import("ab\xE9" "cd,x\n");
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().kind, CustomDictionaryCSVError::Kind::NotUtf8);
  EXPECT_EQ(not_utf8.error().text, "file is not UTF-8 text");
}

TEST(UserDataCSV, QuotesOnlyWhatWouldNotReadBack) {
  // A comma, a quote, either line-end character or a leading byte-order mark brings quotes around
  // the field, with inner quotes doubled. Padding and a leading equals sign are written as they
  // are.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"tâi", "tâi"},
      {" padded\t", " padded\t"},
      {"=SUM(A1)", "=SUM(A1)"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"\xEF\xBB\xBFtai", "\"\xEF\xBB\xBFtai\""},
  };
  for (const auto& [field, written] : cases) EXPECT_EQ(UserDataCSV::escape(field), written) << field;
}

TEST(CustomDictionaryCSV, EncodedEntriesReadBackTheSame) {
  // No text here has white space at its ends, because decode trims it and the comparison would
  // fail. An empty hanzi may appear, an empty roman may not, since decode drops such a line.
  const std::vector<Record> entries = {
      {"tai5", "臺"},
      {"a,b", "c,d"},
      {"\"quoted\"", "say \"\"twice\"\""},
      {"two\nlines", "三\n行"},
      {"cr\rinside", "x\r\ny"},
      {"=cmd|' /C calc'!A0", "=1+1"},
      {"Tâi-gí", "臺語"},
      {"kiâu", "𠢕𠢕"},
      {"o͘", ""},
      {",", "\""},
  };
  std::vector<CustomDictionaryRow> rows;
  for (const auto& [roman, hanzi] : entries) rows.push_back(CustomDictionaryRow::create(roman, hanzi));
  const std::string text = CustomDictionaryCSV::encode(rows);
  EXPECT_TRUE(text.ends_with('\n'));
  // A single row is written without a header and with tai5 as typed: neither create nor encode
  // turns the digit into a tone mark.
  EXPECT_EQ(CustomDictionaryCSV::encode(rows[0]), "tai5,臺\n");

  auto decoded = CustomDictionaryCSV::decode(text);
  ASSERT_TRUE(decoded) << decoded.error().text;
  EXPECT_EQ(records_of(*decoded), entries);
  EXPECT_EQ(decoded->dropped_lines, 0u);
  // No entries give an empty text, not even a line end, which decode reads as no rows.
  EXPECT_EQ(CustomDictionaryCSV::encode(std::vector<CustomDictionaryRow>{}), "");
}

TEST(CustomDictionaryCSV, AFirstTextThatBeginsLikeAByteOrderMarkReadsBack) {
  // Written bare, the import would take the U+FEFF for a byte-order mark and lose the row.
  const std::vector<Record> entries = {{"\xEF\xBB\xBFtai5", "臺"}, {"uan5", "\xEF\xBB\xBF灣"}};
  std::vector<CustomDictionaryRow> rows;
  for (const auto& [roman, hanzi] : entries) rows.push_back(CustomDictionaryRow::create(roman, hanzi));
  // The first entry puts the mark's bytes at the very start of the text, where decode drops them;
  // the quote written before them prevents that. The second entry has them after a comma.
  auto decoded = CustomDictionaryCSV::decode(CustomDictionaryCSV::encode(rows));
  ASSERT_TRUE(decoded) << decoded.error().text;
  EXPECT_EQ(records_of(*decoded), entries);
}

}  // namespace
}  // namespace palvo::userdata::csv

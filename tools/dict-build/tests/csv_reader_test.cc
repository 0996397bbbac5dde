/*
 * Fixes the CSV dialect that the importers depend on: quoted cells may hold commas, doubled quotes
 * and line breaks, and rows may end in LF, CRLF or the end of the text. The cases compare fields
 * alone, while the later tests check line numbers, which error messages need to lead back to the
 * source.
 */
#include "tools/dict-build/csv_reader.h"

#include <gtest/gtest.h>

namespace palvo::dict_build {
namespace {

std::vector<std::vector<std::string>> fields_of(std::string_view text) {
  auto rows = parse_csv(text);
  // Records a parse failure but carries on with no rows, so the caller's comparison fails as well
  // and adds the case name.
  EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().text);
  std::vector<std::vector<std::string>> out;
  if (rows) {
    for (auto& r : *rows) out.push_back(r.fields);
  }
  return out;
}

TEST(CsvReader, QuotingBomAndLineEnds) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<std::vector<std::string>> rows;
  };
  const Case cases[] = {
      {"bare fields", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"byte-order mark dropped", "\xEF\xBB\xBF\"id\",\"x\"\n", {{"id", "x"}}},
      {"doubled quote", "\"say \"\"hi\"\"\",b\n", {{"say \"hi\"", "b"}}},
      {"comma inside quotes", "\"a,b\",c\n", {{"a,b", "c"}}},
      {"cell over several lines", "1,\"x\ny\nz\",2\n3,4,5\n", {{"1", "x\ny\nz", "2"}, {"3", "4", "5"}}},
      {"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"no final newline", "a,b", {{"a", "b"}}},
      {"empty fields kept", "a,,\n", {{"a", "", ""}}},
      {"blank lines skipped", "a\n\n\nb\n", {{"a"}, {"b"}}},
      {"stray quote in a bare field", "ab\"c,d\n", {{"ab\"c", "d"}}},
      {"quoted empty field", "\"\",x\n", {{"", "x"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(fields_of(c.text), c.rows) << c.name;
}

TEST(CsvReader, RowsKnowTheirStartLine) {
  auto rows = parse_csv("h\n\"a\nb\",c\nd\n");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[1].line, 2u);
  EXPECT_EQ((*rows)[2].line, 4u);
}

TEST(CsvReader, UnclosedQuoteIsAnError) {
  auto rows = parse_csv("a,b\n\"open,c\nd,e\n");
  ASSERT_FALSE(rows);
  // The error points to where the quote opened, not to the end of the text where the parser
  // noticed it.
  EXPECT_EQ(rows.error().line, 2u);
  EXPECT_EQ(rows.error().text, "quoted field opened on line 2 is never closed");
}

}  // namespace
}  // namespace palvo::dict_build

/*
 * Feeds small in-memory tables to parse_string_table and checks either the rows it returns or the
 * text of its error, then passes a parsed table to emit_header and emit_source and searches the
 * generated C++ for fragments. The parse result has to be tested for truth before it is
 * dereferenced, and the error is read when that test fails. The file name given to the parser is
 * only a label here, and it comes back in front of the line number in error messages.
 */
#include "shell/strings/table/string_table.h"

#include <gtest/gtest.h>

#include <string>

namespace palvo::shell::strings::table {
namespace {

constexpr std::string_view kHeader = "key\thanji\ttailo\tpoj\tja\ten\n";

std::string file_of(std::string_view rows) { return std::string(kHeader) + std::string(rows); }

TEST(StringTable, ReadsRowsInOrderWithCaseNamesAndEscapes) {
  // The input starts with a UTF-8 byte order mark, which must not become part of the first header
  // cell. Comments and blank lines give no row but still count as lines: header 1, comment 2,
  // first key 3.
  const auto table = parse_string_table(
      "\xEF\xBB\xBF" + file_of("# a comment\n"
                               "i18n_settings_displayLanguageAutomatic\t自動\tTsū-tōng\tChū-tōng\t自動\tAutomatic\r\n"
                               "\n"
                               "i18n_common_ok\ta\\tb\tc\\nd\te\\\\f\tOK\tOK\n"),
      "strings.tsv");
  ASSERT_TRUE(table) << table.error().text;
  ASSERT_EQ(table->rows.size(), 2u);
  // The prefix goes, and the letter after the next underscore becomes a capital: i18n_common_ok
  // gives commonOk.
  EXPECT_EQ(table->rows[0].case_name, "settingsDisplayLanguageAutomatic");
  EXPECT_EQ(table->rows[0].texts[4], "Automatic");  // the carriage return is not part of the text
  EXPECT_EQ(table->rows[0].line, 3u);
  EXPECT_EQ(table->rows[1].case_name, "commonOk");
  // In the test source "\\t" is a backslash and a letter within one cell, while "\t" is the real
  // tab that parts the columns. The parser must split first and unescape afterwards, or this cell
  // would become two.
  EXPECT_EQ(table->rows[1].texts[0], "a\tb");
  EXPECT_EQ(table->rows[1].texts[1], "c\nd");
  EXPECT_EQ(table->rows[1].texts[2], "e\\f");
}

// Every fault a translator can make stops the build with the line and the reason.
TEST(StringTable, RefusesFaultyFiles) {
  struct Case {
    std::string contents;
    std::string_view error;
  };
  const Case cases[] = {
      {"key\thanji\ttailo\tpoj\ten\tja\n", "strings.tsv:1: the header must be"},
      {"", "strings.tsv:1: the file has no header"},
      {file_of(""), "strings.tsv:2: the file has no keys"},
      {file_of("i18n_common_ok\tOK\tOK\tOK\tOK\n"), "strings.tsv:2: 5 columns where 6 are expected"},
      {file_of("i18n_common_ok\tOK\tOK\tOK\tOK\tOK\tOK\n"), "strings.tsv:2: 7 columns"},
      {file_of("i18n_misc_ok\tOK\tOK\tOK\tOK\tOK\n"), "strings.tsv:2: \"i18n_misc_ok\" is not a key"},
      {file_of("common_ok\tOK\tOK\tOK\tOK\tOK\n"), "is not a key"},
      {file_of("i18n_common_Ok\tOK\tOK\tOK\tOK\tOK\n"), "is not a key"},
      {file_of("i18n_common_o-k\tOK\tOK\tOK\tOK\tOK\n"), "is not a key"},
      {file_of("i18n_common_ok\tOK\tOK\tOK\tOK\tOK\ni18n_common_ok\tOK\tOK\tOK\tOK\tOK\n"),
       "strings.tsv:3: \"i18n_common_ok\" appears twice"},
      {file_of("i18n_common_ok\tOK\tOK\t\tOK\tOK\n"), "strings.tsv:2: empty text in column poj"},
      {file_of("i18n_common_ok\tOK\tOK\tOK\ti18n_common_ok\tOK\n"), "the text in column ja is the key itself"},
      {file_of("i18n_common_ok\tOK\tTODO\tOK\tOK\tOK\n"), "the text in column tailo is marked unfinished"},
      {file_of("i18n_common_ok\tOK\tOK\tOK\tOK\ta\\qb\n"), "a backslash starts no known escape in column en"},
      {file_of("i18n_common_ok\t%1$@\t%1$@\t%1$@\t%1$@\t%1$lld\n"),
       "column en has the placeholders [%1$lld] where column hanji has [%1$@]"},
      {file_of("i18n_common_ok\t%1$@ %2$@\t%1$@\t%1$@ %2$@\t%1$@ %2$@\t%1$@ %2$@\n"), "column tailo has the placeholders"},
      {file_of("i18n_common_ok\t50%\t50%\t50%\t50%\t50%\n"), "a '%' in column hanji starts no placeholder"},
      {file_of("i18n_common_ok\t%0$@\t%0$@\t%0$@\t%0$@\t%0$@\n"), "starts no placeholder"},
      {file_of("i18n_common_ok\tOK\tOK\tOK\tOK\t\xC3\n"), "strings.tsv:1: the file is not UTF-8"},
  };
  for (const auto& c : cases) {
    const auto table = parse_string_table(c.contents, "strings.tsv");
    ASSERT_FALSE(table) << c.contents;
    EXPECT_NE(table.error().text.find(c.error), std::string::npos) << table.error().text;
  }
}

TEST(StringTable, PlaceholdersMayMoveAndPercentSignsDouble) {
  // Placeholders are compared without regard to order: hanji has 1 then 2, tailo has 2 then 1, and
  // both pass. The doubled percent sign in the English text counts as a literal, not as a third
  // placeholder.
  const auto table = parse_string_table(
      file_of("i18n_common_ok\t%1$@ 的 %2$lld\t%2$lld %1$@\t%2$lld %1$@\t%1$@ の %2$lld\t%2$lld%% of %1$@\n"),
      "strings.tsv");
  EXPECT_TRUE(table) << table.error().text;
}

TEST(StringTable, EmitsEnumerationAndTablesThatKeepTheTexts) {
  const auto table = parse_string_table(
      file_of("i18n_common_ok\t好\tHó\tHó\tOK\tSay \"OK\"\\n\n"
              "i18n_theme_customFont\t字型\tJī-hîng\tJī-hêng\tフォント\tFont\n"),
      "strings.tsv");
  ASSERT_TRUE(table);
  const std::string header = emit_header(*table);
  // Enumerators follow the order of the rows with no explicit values, so commonOk is 0 and
  // themeCustomFont is 1. The emitted tables can be indexed by key only while both keep this
  // order.
  EXPECT_NE(header.find("enum class StringKey : std::uint16_t {\n  commonOk,\n  themeCustomFont,\n};"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("kStringKeyCount = 2;"), std::string::npos);
  const std::string source = emit_source(*table, "shell/strings/generated_tables.h");
  EXPECT_NE(source.find("#include \"shell/strings/generated_tables.h\""), std::string::npos);
  // After parsing, the text holds bare quotes and a real line feed. Both must be escaped again, or
  // the generated literal would end early or break across lines.
  EXPECT_NE(source.find("\"Say \\\"OK\\\"\\n\""), std::string::npos) << source;
  EXPECT_NE(source.find("\"Jī-hêng\""), std::string::npos);
}

}  // namespace
}  // namespace palvo::shell::strings::table

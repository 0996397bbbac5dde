/*
 * Checks the symbol table and the recent list through their public functions. The table tests
 * cover the bundled content, the exact validation texts, the position in parse failures and the
 * single log record of a failed table. The recent tests follow a list from raw texts or a settings
 * document through cleaning, merging with the bundled table and noting a pick. Most inputs are
 * small JSON texts or lists written in the test, so an expected result can be traced by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/core/symbols/recent_symbols.h"
#include "desktop/core/symbols/symbol_table.h"
#include "engine/common/tests/log_capture.h"

namespace palvo_desktop_core::symbols {
namespace {

using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using Texts = std::vector<std::string>;

// Passes the texts through the same cleaning as stored ones, so a test may start from repeats,
// empty texts or too many entries.
RecentSymbols recent(const Texts& texts) { return RecentSymbols::from_texts(texts); }

TEST(SymbolTable, BundledTableHas123SymbolsInThreeCategories) {
  const auto& table = SymbolTable::bundled();
  // An assertion, not an expectation, because the lines below dereference the table.
  ASSERT_TRUE(table);
  ASSERT_EQ(table->categories.size(), 3u);
  EXPECT_EQ(table->categories[0].id, SymbolCategoryId::Punctuation);
  EXPECT_EQ(table->categories[1].id, SymbolCategoryId::Brackets);
  EXPECT_EQ(table->categories[2].id, SymbolCategoryId::SpecialSymbols);
  // Any symbol added to or removed from the bundled table changes these counts and their sum: 37 +
  // 24 + 62 = 123. The index checks below also catch a symbol moved ahead of the ones they name.
  EXPECT_EQ(table->categories[0].symbols.size(), 37u);
  EXPECT_EQ(table->categories[1].symbols.size(), 24u);
  EXPECT_EQ(table->categories[2].symbols.size(), 62u);
  EXPECT_EQ(table->categories[0].symbols[12], "……");  // two characters, one symbol
  EXPECT_EQ(table->categories[1].symbols[0], "「」");
  EXPECT_EQ(table->categories[1].symbols[13], "()");
  EXPECT_EQ(table->categories[2].symbols[11], "↵");

  const Texts list = symbol_list(*table, {});
  ASSERT_EQ(list.size(), 123u);
  EXPECT_EQ((Texts{list[0], list[1], list[2]}), (Texts{"·", "，", "。"}));
  EXPECT_EQ((Texts{list[121], list[122]}), (Texts{"♥", "♡"}));
  // With no recent symbols the picker's order is exactly the table's order.
  EXPECT_EQ(list, table->flattened());
}

TEST(SymbolTable, ValidationFailuresHaveTheirTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The last two cases fix which fault wins when there are two. In the first of them the empty
  // text at index 1 comes before the repeat at index 2; in the other the repeat at index 2 comes
  // before the empty text at index 3.
  const Case cases[] = {
      {R"({"categories": []})", "the symbol table has no categories"},
      {R"({"categories": [{"id": "brackets", "symbols": ["<>"]}, {"id": "brackets", "symbols": ["[]"]}]})",
       "category Brackets appears twice"},
      {R"({"categories": [{"id": "specialSymbols", "symbols": []}]})", "category SpecialSymbols has no symbols"},
      {R"({"categories": [{"id": "punctuation", "symbols": ["。", "", "。"]}]})",
       "category Punctuation has an empty symbol"},
      {R"({"categories": [{"id": "punctuation", "symbols": ["。", "，", "。", ""]}]})",
       "symbol 。 appears twice in Punctuation"},
  };
  for (const Case& c : cases) {
    const auto table = parse_symbol_table(c.text);
    ASSERT_FALSE(table) << c.text;
    EXPECT_EQ(table.error().text, c.error);
  }
  // The same symbol may stand in two categories; unknown members are skipped, repeated or not.
  const auto table = parse_symbol_table(
      R"({"comment": 1, "comment": "", "extra": {"id": 1, "id": 2, "categories": [], "categories": []},
          "categories": [{"id": "punctuation", "symbols": ["。"], "note": null, "note": {}},
          {"id": "brackets", "symbols": ["。"]}]})");
  ASSERT_TRUE(table) << table.error().text;
  // Uniqueness holds per category only, so the flattened list keeps both copies.
  EXPECT_EQ(table->flattened(), (Texts{"。", "。"}));
}

TEST(SymbolTable, UnreadableTextsFailToParseWithAPosition) {
  // The first and last texts fail in the JSON reader, the two with a repeated member are caught by
  // the parser callback, and the others fail the shape checks in read_table.
  const std::string texts[] = {
      "{\n  \"categories\": [\n    {\"id\": \"punctuation\", \"symbols\": [\"a\",]}\n  ]\n}\n",  // syntax
      R"({"categories": [{"id": "punctuation", "symbols": ["a"]}], "categories": []})",       // member twice
      R"({"categories": [{"id": "punctuation", "id": "brackets", "symbols": ["a"]}]})",
      R"({"categories": [{"symbols": ["a"]}]})",                                               // no id
      R"({"categories": [{"id": "punctuation"}]})",                                            // no symbols
      R"({"comment": "no categories"})",
      R"({"categories": [{"id": "emoji", "symbols": ["a"]}]})",
      R"({"categories": [{"id": "punctuation", "symbols": ["a", 1]}]})",
      R"({"categories": {"id": "punctuation"}})",
      R"([])",
      "",
  };
  for (const std::string& text : texts) {
    const auto table = parse_symbol_table(text);
    ASSERT_FALSE(table) << text;
    // Only the fixed frame of the message is compared, so the JSON library's own wording can
    // differ without breaking the test.
    EXPECT_TRUE(table.error().text.starts_with("the symbol table does not parse: ")) << table.error().text;
    EXPECT_NE(table.error().text.find(" at line "), std::string::npos) << table.error().text;
    EXPECT_NE(table.error().text.find(" column "), std::string::npos) << table.error().text;
  }
  const auto syntax = parse_symbol_table(texts[0]);
  // Column 43 of the third line is the closing bracket after the trailing comma, the first byte
  // the reader cannot accept. The four leading spaces count as columns.
  EXPECT_TRUE(syntax.error().text.ends_with(" at line 3 column 43")) << syntax.error().text;
}

TEST(SymbolTable, AFailedTableIsLoggedOnceAndStaysMissing) {
  Capture logs;
  // A separate holder with a bad text, so the shared bundled table is not touched. The log capture
  // above must exist before the first get, which is when the error is written.
  const BundledSymbolTable table(R"({"categories": []})");
  EXPECT_FALSE(table.get());
  EXPECT_FALSE(table.get());
  // Compares the whole list of records, so a second record from the second get would fail here.
  EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Error, "palvo_desktop_core::symbols",
                                                  "symbols.bundled_table_invalid error=the symbol table has no "
                                                  "categories"}}));
}

TEST(RecentSymbols, RecentSymbolsComeFirstWithoutRepeats) {
  const auto& table = *SymbolTable::bundled();
  // x is not in the table: kept in the recent list, never shown.
  const RecentSymbols read = recent({"→", "x", "→", ""});
  EXPECT_EQ(read.texts(), (Texts{"→", "x"}));
  const Texts list = symbol_list(table, read);
  // Still 123: a recent symbol moves to the front and is not added again, and "x" is left out.
  ASSERT_EQ(list.size(), 123u);
  EXPECT_EQ(list[0], "→");
  EXPECT_EQ(list[1], "·");
  EXPECT_EQ(std::count(list.begin(), list.end(), "→"), 1);

  const Texts two = symbol_list(table, recent({"♡", "「」"}));
  EXPECT_EQ((Texts{two[0], two[1], two[2]}), (Texts{"♡", "「」", "·"}));
  // "♡" is the last symbol of the table; once it has moved to the front, "♥" before it becomes the
  // last.
  EXPECT_EQ(two.back(), "♥");
}

TEST(RecentSymbols, ReadFromADocument) {
  SettingsDocument doc;
  EXPECT_EQ(recent_symbols(doc), RecentSymbols());
  // Stored as given, with a repeat and an empty text; the cleaning happens on reading.
  doc.set_string_list("recentSymbols", {"→", "", "→", "x"});
  EXPECT_EQ(recent_symbols(doc).texts(), (Texts{"→", "x"}));
  doc.set_raw("recentSymbols", std::string("→"));  // not a list
  // A text in place of a list reads as no recent symbols, not as a list of one.
  EXPECT_EQ(recent_symbols(doc), RecentSymbols());
}

TEST(RecentSymbols, NotingAPickedSymbol) {
  struct Case {
    Texts before;
    std::string picked;
    bool changed;
    Texts after;
  };
  // `before` is cleaned before the pick is noted, and `changed` compares against that cleaned
  // list. Picking "5" from nine makes ten texts, of which the older "5" is dropped, so nine remain
  // and "9" stays. With eleven stored, picking "1" reports no change, although the stored list is
  // longer than the result.
  const Case cases[] = {
      {{"。", "，"}, "。", false, {"。", "，"}},
      {{"。", "，"}, "，", true, {"，", "。"}},
      {{}, "→", true, {"→"}},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "0", true, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "5", true, {"5", "1", "2", "3", "4", "6", "7", "8", "9"}},
      // The empty text notes nothing, but the answer is the cleaned list.
      {{"。", "", "。", "，"}, "", false, {"。", "，"}},
      // Eleven stored: read as the first nine.
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, "1", false,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const Case& c : cases) {
    const NotedSymbol noted = note_recent_symbol(recent(c.before), c.picked);
    EXPECT_EQ(noted.changed, c.changed) << c.picked;
    EXPECT_EQ(noted.recent.texts(), c.after) << c.picked;
  }
}

}  // namespace
}  // namespace palvo_desktop_core::symbols

/*
 * Drives the test text client as an input method would, marking text, committing it and replacing
 * ranges, and compares the document, the ranges and the recorded calls after each step. Offsets
 * count UTF-16 units throughout, which is why the texts mix characters of one and two units.
 */
#include <gtest/gtest.h>

#include "shell/platform/testing/test_text_client.h"

namespace palvo::shell::platform {
namespace {

using testing::TestTextClient;

TEST(TestTextClient, MarkedTextAndCommitsCountUtf16Units) {
  TestTextClient client("𠢕 ");  // one character outside the BMP: two UTF-16 units
  EXPECT_EQ(client.selectedRange(), (TextRange{3, 0}));

  // The given selection is relative to the marked text: the mark starts at 3, so a caret of 3
  // inside it is reported as 3 + 3 = 6.
  client.setMarkedText("tâi", {3, 0}, std::nullopt);
  EXPECT_EQ(client.markedRange(), (TextRange{3, 3}));
  EXPECT_EQ(client.selectedRange(), (TextRange{6, 0}));
  client.setMarkedText("tâi-uân", {7, 0}, std::nullopt);  // replaces the marked text
  EXPECT_EQ(client.text(), "𠢕 tâi-uân");
  EXPECT_EQ(client.markedText(), "tâi-uân");

  client.insertText("臺灣", std::nullopt);  // replaces the marked text and ends it
  EXPECT_EQ(client.text(), "𠢕 臺灣");
  EXPECT_FALSE(client.markedRange());
  EXPECT_EQ(client.selectedRange(), (TextRange{5, 0}));

  // The space after a commit swapped for punctuation, by explicit range.
  client.insertText(" ", std::nullopt);
  // Unit 5 is the space just committed, after 2 + 1 + 2 units.
  client.insertText("，", TextRange{5, 1});
  EXPECT_EQ(client.text(), "𠢕 臺灣，");
  EXPECT_EQ(client.attributedSubstring({0, 2}), "𠢕");
  EXPECT_EQ(client.attributedSubstring({3, 99}), "臺灣，") << "ranges past the end are cut";

  const std::vector<std::string> calls{
      "setMarkedText(\"tâi\", 3+0, none)", "setMarkedText(\"tâi-uân\", 7+0, none)", "insertText(\"臺灣\", none)",
      "insertText(\" \", none)", "insertText(\"，\", 5+1)"};
  EXPECT_EQ(client.calls(), calls);
}

TEST(TestTextClient, EmptyMarkedTextClearsAndSelectionIsReplaced) {
  TestTextClient client("abc");
  client.select({1, 1});
  // With nothing marked yet, the marked text takes the place of the selected b.
  client.setMarkedText("x", {1, 0}, std::nullopt);
  EXPECT_EQ(client.text(), "axc");
  // Clearing the mark does not bring the replaced b back, and the caret stays where the mark
  // began.
  client.setMarkedText("", {0, 0}, std::nullopt);
  EXPECT_EQ(client.text(), "ac");
  EXPECT_FALSE(client.markedRange());
  EXPECT_EQ(client.selectedRange(), (TextRange{1, 0}));

  client.reportsSelection = false;
  client.exposesText = false;
  EXPECT_FALSE(client.selectedRange());
  EXPECT_FALSE(client.attributedSubstring({0, 1}));
}

TEST(Utf16, RoundTripsAndReplacesLoneHalves) {
  const std::string text = "Tâi-uân 臺灣 𠢕";
  EXPECT_EQ(testing::to_utf8(testing::to_utf16(text)), text);
  EXPECT_EQ(testing::to_utf16("𠢕").size(), 2u);
  // A high surrogate without its partner has no UTF-8 form, so it becomes U+FFFD, the three bytes
  // EF BF BD.
  EXPECT_EQ(testing::to_utf8(std::u16string(1, char16_t(0xD840))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace palvo::shell::platform

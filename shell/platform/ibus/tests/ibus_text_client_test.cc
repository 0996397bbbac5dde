/*
 * Drives the text client through a recording sink and checks both sides of it: the calls that
 * reach IBus, counted in code points, and the ranges the shell reads back, counted in UTF-16
 * units. The caret conversion is tested apart, as a plain function over a list of screens.
 */
#include "shell/platform/ibus/ibus_text_client.h"

#include <gtest/gtest.h>

#include <vector>

namespace palvo::shell::platform::ibus {
namespace {

// All three kinds of call go into one list as text, so a comparison checks their order as well as
// their arguments.
struct RecordingWrites final : IbusWrites {
  void updatePreedit(const std::string& text, std::uint32_t cursor, bool visible) override {
    calls.push_back("preedit(" + text + ", " + std::to_string(cursor) + (visible ? ")" : ", hidden)"));
  }
  void commit(const std::string& text) override { calls.push_back("commit(" + text + ")"); }
  void deleteSurrounding(std::int32_t offset, std::uint32_t length) override {
    calls.push_back("delete(" + std::to_string(offset) + ", " + std::to_string(length) + ")");
  }
  std::vector<std::string> calls;
};

class IbusTextClientTest : public ::testing::Test {
 protected:
  // Starts each test with focus; a client without a sink would drop its writes.
  IbusTextClientTest() { client.attach(&writes); }
  RecordingWrites writes;
  IbusTextClient client{"gtk3-im:gedit"};
};

// "𠊎" is one code point and two UTF-16 units: every position after it differs between the two counts.
TEST_F(IbusTextClientTest, RangesCountUtf16UnitsAndIbusGetsCodePoints) {
  // Three code points but four units (2 + 1 + 1), so the cursor at 3 reads back as 4.
  client.setSurrounding("𠊎講 ", 3, 3);
  EXPECT_EQ(client.selectedRange(), (TextRange{4, 0}));
  EXPECT_EQ(client.attributedSubstring(TextRange{3, 1}), " ");
  EXPECT_EQ(client.attributedSubstring(TextRange{0, 2}), "𠊎");
  EXPECT_EQ(client.attributedSubstring(TextRange{1, 1}), std::nullopt);  // inside the pair

  client.setMarkedText("𠊎a", TextRange{3, 0}, std::nullopt);
  EXPECT_EQ(client.markedRange(), (TextRange{4, 3}));
  // The preedit starts at unit 4 and its caret is 3 units in, hence 7.
  EXPECT_EQ(client.selectedRange(), (TextRange{7, 0}));
  EXPECT_EQ(client.attributedSubstring(TextRange{4, 3}), "𠊎a");

  // The automatic-space swap: the space before the preedit is replaced.
  client.insertText("，", TextRange{3, 1});
  // The preedit caret is 2 here, not 3, and the deletion is one code point left of the cursor.
  EXPECT_EQ(writes.calls, (std::vector<std::string>{"preedit(𠊎a, 2)", "preedit(, 0, hidden)", "delete(-1, 1)",
                                                    "commit(，)"}));
  EXPECT_EQ(client.markedRange(), std::nullopt);
  // The comma took the place of the space, so the cursor is at four units again without a new
  // report from the client.
  EXPECT_EQ(client.selectedRange(), (TextRange{4, 0}));
  EXPECT_EQ(client.attributedSubstring(TextRange{0, 4}), "𠊎講，");
}

TEST_F(IbusTextClientTest, ReplacementsItCannotReachAreLeftAlone) {
  client.setSurrounding("ab", 1, 1);
  // With the cursor at 1 this range ends at 2, beyond it, so the deletion is refused and the text
  // still goes in.
  client.insertText("x", TextRange{1, 1});  // after the cursor
  client.insertText("y", TextRange{-1, 1});
  EXPECT_EQ(writes.calls, (std::vector<std::string>{"commit(x)", "commit(y)"}));
  // Without surrounding text nothing is deleted, yet the text is committed.
  client.clearSurrounding();
  writes.calls.clear();
  client.insertText("z", TextRange{0, 1});
  EXPECT_EQ(writes.calls, (std::vector<std::string>{"commit(z)"}));
  // With neither surrounding text nor preedit there is no document to give a position in.
  EXPECT_EQ(client.selectedRange(), std::nullopt);
}

TEST_F(IbusTextClientTest, NothingIsWrittenOnceFocusHasLeft) {
  client.setMarkedText("tâi", TextRange{3, 0}, std::nullopt);
  client.detach();
  client.insertText("臺", std::nullopt);
  client.setMarkedText("x", TextRange{1, 0}, std::nullopt);
  // `detach()` adds no call of its own, not even one to hide the preedit.
  EXPECT_EQ(writes.calls, (std::vector<std::string>{"preedit(tâi, 3)"}));
  EXPECT_EQ(client.markedRange(), std::nullopt);
  EXPECT_EQ(client.bundleIdentifier(), "gtk3-im:gedit");
}

// Two screens side by side in points: a plain one and, right of it, one at twice the density.
TEST(CaretInPointsTest, ScalesFromTheOriginOfTheScreenHoldingTheCaret) {
  // In device pixels the dense screen covers 1000 to 3400 across and 0 to 1800 down.
  const std::vector<Screen> screens{{Rect{0, 0, 1000, 800}, Rect{0, 0, 1000, 770}, 1},
                                    {Rect{1000, 0, 1200, 900}, Rect{1000, 0, 1200, 900}, 2}};
  struct Case {
    const char* what;
    Rect reported;
    Rect expected;
  };
  // The far-right case works out as 1000 + 2300 / 2 = 2150 across and 1700 / 2 = 850 down.
  const Case cases[] = {
      {"plain screen: unchanged", {120, 300, 2, 20}, {120, 300, 2, 20}},
      {"dense screen: halved from its origin", {1400, 200, 4, 40}, {1200, 100, 2, 20}},
      {"dense screen, far right: its device pixels reach past its points", {3300, 1700, 4, 40}, {2150, 850, 2, 20}},
      {"on no screen: as reported", {-50, -50, 2, 20}, {-50, -50, 2, 20}},
  };
  for (const auto& c : cases) EXPECT_EQ(caretInPoints(c.reported, screens), c.expected) << c.what;
  // With no screens known the caret comes back unchanged.
  EXPECT_EQ(caretInPoints({1400, 200, 4, 40}, {}), (Rect{1400, 200, 4, 40}));
}

}  // namespace
}  // namespace palvo::shell::platform::ibus

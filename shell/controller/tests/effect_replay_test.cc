// Replaying the core's effects into a client: UTF-16 carets, the armed automatic-space caret and its swap, the
// candidate list on screen, and a replay that stops when the client ends the session.
#include <gtest/gtest.h>

#include "shell/app/debug_logger.h"
#include "shell/controller/testing/framework_harness.h"

namespace palvo::shell::testing {
namespace {
namespace ds = desktop_shell;
using platform::TextRange;
using Effects = std::vector<ComposingEffect>;

// A client that forwards to a test client, records which caret rectangles were asked for, and can run a step
// (as a real application may, deactivating the input method) when text is inserted.
class HookedClient final : public platform::TextInputClient {
 public:
  // Keeps a reference, so the wrapped client has to outlive this one. Because the calls are
  // forwarded, tests check text and selection on the inner client.
  explicit HookedClient(platform::testing::TestTextClient& inner) : inner_(inner) {}
  std::optional<TextRange> markedRange() const override { return inner_.markedRange(); }
  std::optional<TextRange> selectedRange() const override { return inner_.selectedRange(); }
  void setMarkedText(const std::string& text, TextRange selection, std::optional<TextRange> replacement) override {
    inner_.setMarkedText(text, selection, replacement);
  }
  void insertText(const std::string& text, std::optional<TextRange> replacement) override {
    inner_.insertText(text, replacement);
    // The exchange empties the hook before it runs. It fires once, and an insert made by the step
    // itself cannot start it again.
    if (onInsert) std::exchange(onInsert, nullptr)();
  }
  std::optional<std::string> attributedSubstring(TextRange range) const override {
    return inner_.attributedSubstring(range);
  }
  std::optional<platform::Rect> caretRect(std::int64_t index) const override {
    asked.push_back(index);
    // Recording comes before this check, so lookups that give an empty rectangle are listed in
    // asked as well.
    if (index >= zeroFrom) return platform::Rect{};
    return inner_.caretRect(index);
  }
  int windowLevel() const override { return 0; }
  std::optional<std::string> bundleIdentifier() const override { return std::nullopt; }
  void overrideKeyboard(const std::string& layout) override { inner_.overrideKeyboard(layout); }

  std::function<void()> onInsert;
  mutable std::vector<std::int64_t> asked;
  std::int64_t zeroFrom = 1 << 30;  // indices from here report an all-zero rectangle

 private:
  platform::testing::TestTextClient& inner_;
};

// The client starts with ten characters and its caret at offset 10, so the offsets expected in
// these tests count from there.
struct ReplayTest : ::testing::Test {
  ReplayTest() {
    h.addClient("A", "0123456789");
    h.activate("A");
  }
  PalvoInputController& controller() { return h.controller("A"); }
  platform::testing::TestTextClient& client() { return h.client("A"); }
  FrameworkHarness h;
};

// The marked text starts at 10. The first string has 2 + 1 + 1 = 4 units, which gives the range
// {10, 4}, and its caret 3 becomes 10 + 3 = 13 in the document. Counting code points or bytes
// would put the caret elsewhere. The second call replaces the first marked text instead of adding
// to it.
TEST_F(ReplayTest, MarkedTextCaretsCountUtf16UnitsOutsideTheBasicPlaneToo) {
  // "𠊎" is two UTF-16 units: caret 3 stands after "𠊎a".
  controller().replay({effect::SetMarkedText{"𠊎ab", 3}}, client(), std::nullopt);
  EXPECT_EQ(client().markedRange(), (TextRange{10, 4}));
  EXPECT_EQ(client().selectedRange(), (TextRange{13, 0}));
  controller().replay({effect::SetMarkedText{"tâi", 3}}, client(), std::nullopt);
  EXPECT_EQ(client().calls().back(), "setMarkedText(\"tâi\", 3+0, none)") << "at the insertion point";
  EXPECT_EQ(client().text(), "0123456789tâi");
}

// The armed caret is worked out from the position before the replay plus the UTF-16 length of what
// was inserted: 10 + 1 + 2 = 13 in the first case, and 10 with no insert. A non-empty selection
// without marked text arms nothing, and neither does offset 0, which has no character before it to
// swap.
TEST_F(ReplayTest, InsertsArmTheCaretAfterWhatTheyInserted) {
  struct Case {
    const char* name;
    Effects effects;
    std::optional<TextRange> selectionBefore;  // none: leave the caret at the end (10)
    std::optional<std::int64_t> armed;
  };
  const Case cases[] = {
      {"one and two units", {effect::InsertText{"x"}, effect::InsertText{"𠊎"}, effect::ArmSwap{}}, std::nullopt, 13},
      {"no insert", {effect::ArmSwap{}}, std::nullopt, 10},
      {"a non-empty selection and no marked text", {effect::InsertText{"x "}, effect::ArmSwap{}}, TextRange{2, 3},
       std::nullopt},
      {"at the document's start nothing is armed", {effect::ArmSwap{}}, TextRange{0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    FrameworkHarness fresh;
    fresh.addClient("A", "0123456789");
    fresh.activate("A");
    if (c.selectionBefore) fresh.client("A").select(*c.selectionBefore);
    fresh.controller("A").replay(c.effects, fresh.client("A"), std::nullopt);
    EXPECT_EQ(fresh.controller("A").armedAutoSpaceCaret(), c.armed) << c.name;
  }
}

// "tai" stands at 10 to 13 and the inserted text takes its place. The base is therefore 10, and
// two inserted units give 12. Counting from the caret at 13 would give 15, which lies beyond the
// end of the text.
TEST_F(ReplayTest, TheArmingBaseIsTheMarkedTextsStartWhenThereIsOne) {
  controller().replay({effect::SetMarkedText{"tai", 3}}, client(), std::nullopt);
  controller().replay({effect::InsertText{"臺 "}, effect::ArmSwap{}}, client(), std::nullopt);
  EXPECT_EQ(client().text(), "0123456789臺 ");
  EXPECT_EQ(controller().armedAutoSpaceCaret(), 12);
}

TEST_F(ReplayTest, TheSwapReplacesTheOneSpaceBeforeTheArmedCaret) {
  // Selecting the whole text first makes the insert replace it, so the document is "abcd " with
  // the caret at 5.
  client().select(TextRange{0, 10});
  client().insertText("abcd ", std::nullopt);
  ASSERT_EQ(client().selectedRange(), (TextRange{5, 0}));
  const auto request = controller().request(&client(), 5);
  ASSERT_TRUE(request.isArmedSwapIntact);
  EXPECT_TRUE(request.isArmedSwapIntact());

  // The space lies in the unit before the armed caret, so the range replaced is {4, 1}. The new
  // mark is one unit long as well, which leaves the caret at 5, and the ArmSwap that follows arms
  // the same offset again.
  controller().replay({effect::SwapPrecedingSpace{"，"}, effect::ArmSwap{}}, client(), 5);
  EXPECT_EQ(client().text(), "abcd，");
  EXPECT_EQ(client().calls().back(), "insertText(\"，\", 4+1)");
  EXPECT_EQ(controller().armedAutoSpaceCaret(), 5);
}

// The check needs an empty selection at the armed offset and a space just before it. In the last
// case "ab " becomes "abx", which is equally long, so only a look at the character itself shows
// that the space is gone.
TEST_F(ReplayTest, TheSpaceCountsAsInPlaceOnlyBeforeAnUnchangedEmptySelection) {
  client().select(TextRange{0, 10});
  client().insertText("ab ", std::nullopt);
  struct Case {
    const char* name;
    std::function<void(platform::testing::TestTextClient&)> change;
    bool intact;
  };
  const Case cases[] = {
      {"unchanged", [](auto&) {}, true},
      {"the caret moved", [](auto& c) { c.select(TextRange{2, 0}); }, false},
      {"a selection", [](auto& c) { c.select(TextRange{2, 1}); }, false},
      {"typed over", [](auto& c) { c.insertText("x", TextRange{2, 1}); }, false},
  };
  for (const auto& c : cases) {
    platform::testing::TestTextClient local("ab ");
    c.change(local);
    const auto request = controller().request(&local, 3);
    EXPECT_EQ(request.isArmedSwapIntact(), c.intact) << c.name;
  }
  // Without an armed caret the request carries no check at all, so the function is empty and must
  // be tested before it is called.
  EXPECT_FALSE(controller().request(&client(), std::nullopt).isArmedSwapIntact);
  EXPECT_FALSE(controller().request(&client(), 0).isArmedSwapIntact()) << "nothing stands before offset 0";
}

// A swap that cannot be done is skipped on its own: the "!" after it is still inserted. The first
// replay has no armed caret, and the second has one at 0, where no space can stand before it. Each
// writes one debug line.
TEST_F(ReplayTest, ASwapWithoutAnArmedCaretIsIgnoredWithADebugLine) {
  std::vector<std::string> lines;
  DebugLogger::set_sink_for_testing([&](std::string_view line) { lines.emplace_back(line); });
  controller().replay({effect::SwapPrecedingSpace{","}, effect::InsertText{"!"}}, client(), std::nullopt);
  controller().replay({effect::SwapPrecedingSpace{","}}, client(), 0);
  // The sink refers to the local vector, so it has to be removed before the test returns.
  DebugLogger::set_sink_for_testing({});
  EXPECT_EQ(client().text(), "0123456789!");
  EXPECT_EQ(lines.size(), 2u);
}

// The hook runs inside the first insert, so the session ends while the replay is still going
// through its list. The remaining effects belong to a finished session and must not reach the
// client: neither "b" nor the marked "c" arrives.
TEST_F(ReplayTest, AReplayStopsAtTheFirstEffectAfterTheClientEndedTheSession) {
  HookedClient hooked(client());
  hooked.onInsert = [&] { h.deactivate("A"); };
  controller().replay({effect::InsertText{"a"}, effect::InsertText{"b"}, effect::SetMarkedText{"c", 1}}, hooked,
                      std::nullopt);
  EXPECT_EQ(client().text(), "0123456789a");
  EXPECT_FALSE(controller().isSessionActive());
}

// Here A is still active but has lost ownership to B, so asking whether the session is active
// would not be enough. The replay has to check the owner again between effects.
TEST_F(ReplayTest, AReplayStopsWhenAnotherSessionTookInput) {
  h.addClient("B");
  h.activate("B");
  HookedClient hooked(client());
  hooked.onInsert = [&] { h.type("B", "x"); };
  controller().replay({effect::InsertText{"a"}, effect::InsertText{"b"}}, hooked, std::nullopt);
  EXPECT_EQ(client().text(), "0123456789a");
  EXPECT_EQ(h.client("B").markedText(), "x");
}

// With 0 in the update's last field the lookup asks for index 0. With 4 it starts one lower, at 3,
// and goes down: 3 and 2 give empty rectangles because zeroFrom is 2, and 1 gives a usable one.
// When index 0 is empty too, there is nowhere to place the list and it is taken off the screen.
TEST_F(ReplayTest, TheCaretRectangleIsLookedUpFromTheAnchorDownToTheFirstThatIsNotEmpty) {
  HookedClient hooked(client());
  controller().presentCandidates(CandidateListUpdate{{{"臺", std::nullopt}}, false, 0}, hooked);
  EXPECT_EQ(hooked.asked, std::vector<std::int64_t>{0});
  hooked.asked.clear();
  hooked.zeroFrom = 2;
  controller().presentCandidates(CandidateListUpdate{{{"臺", std::nullopt}}, false, 4}, hooked);
  EXPECT_EQ(hooked.asked, (std::vector<std::int64_t>{3, 2, 1}));
  EXPECT_TRUE(controller().isCandidateListOnScreen());

  hooked.zeroFrom = 0;
  controller().presentCandidates(CandidateListUpdate{{{"臺", std::nullopt}}, false, 2}, hooked);
  EXPECT_FALSE(controller().isCandidateListOnScreen()) << "no rectangle: the list goes";
  EXPECT_EQ(h.candidates.shown(), "");
}

TEST_F(ReplayTest, AListThatCouldNotBePlacedIsNotOnScreenForTheCore) {
  h.candidates.placeable = false;
  h.type("A", "ta");
  EXPECT_FALSE(controller().isCandidateListOnScreen());
  // Cleared so that the first request recorded next is the one for the key, with the panel state
  // as it was sent.
  h.core.requests.clear();
  h.type("A", "i");
  ASSERT_EQ(h.core.requests.front().request_case(), ds::DesktopRequest::kKey);
  const auto& panel = h.core.requests.front().key().panel();
  EXPECT_FALSE(panel.is_list_on_screen());
  EXPECT_TRUE(panel.slot_indices().empty());
  EXPECT_FALSE(panel.has_selected_index());

  // A list that could not be placed is not given up for good: the next key's update tries again
  // and succeeds.
  h.candidates.placeable = true;
  h.type("A", "w");
  EXPECT_TRUE(controller().isCandidateListOnScreen());
  h.core.requests.clear();
  h.key("A", keys::down());
  const auto& shown = h.core.requests.front().key().panel();
  EXPECT_TRUE(shown.is_list_on_screen());
  EXPECT_EQ(shown.slot_indices().size(), 2u) << "two candidates: slots without one are left out";
  // The panel state is taken before the key acts, so the request still reports the first candidate
  // although this key moves the highlight down.
  EXPECT_EQ(shown.selected_index(), 0u);

  // The controller is not told about this, yet the next key reports no list. The state therefore
  // has to come from the window and not from a flag left over from the last update.
  h.candidates.dismiss(std::nullopt);  // the window went away on its own (its screen was removed)
  h.core.requests.clear();
  h.key("A", keys::down());
  EXPECT_FALSE(h.core.requests.front().key().panel().is_list_on_screen());
}

TEST_F(ReplayTest, NavigationAndClosingReachTheSessionsOwnWindow) {
  h.type("A", "ta");
  EXPECT_EQ(h.candidates.shown(), "TA ta!");
  h.key("A", keys::down());
  EXPECT_EQ(h.candidates.selectedIndex(controller().sessionToken()), 1);
  h.key("A", keys::escape());
  EXPECT_EQ(h.candidates.shown(), "");
  EXPECT_FALSE(controller().isCandidateListOnScreen());
  EXPECT_EQ(client().markedText(), "");
}

// The down key moves the highlight from "TA" to "ta!". Space commits that candidate with an
// automatic space, four units in all, so the armed caret is 10 + 4 = 14.
TEST_F(ReplayTest, TheHighlightedCandidateIsWhatSpaceCommitsAndItsAutomaticSpaceIsArmed) {
  h.type("A", "ta");
  h.key("A", keys::down());
  h.key("A", keys::space());
  EXPECT_EQ(client().text(), "0123456789ta! ");
  EXPECT_EQ(controller().armedAutoSpaceCaret(), 14);
}

// Typing "ta " leaves "TA " with the caret armed at 13. The comma's log line ends in "swap", so
// the core was told that the space can be replaced. The comma takes the place of the space, and
// the text keeps its length.
TEST_F(ReplayTest, APunctuationKeyAfterAnAutomaticSpaceSwapsIt) {
  h.type("A", "ta ");
  EXPECT_EQ(client().text(), "0123456789TA ");
  EXPECT_TRUE(h.key("A", keys::character(",")));
  EXPECT_EQ(h.core.log.back(), "key " + std::to_string(controller().sessionToken().value) + " , swap");
  EXPECT_EQ(client().text(), "0123456789TA,");
  EXPECT_EQ(controller().armedAutoSpaceCaret(), 13) << "armed again after the swap";
}

// The first half shows that a key passed through to the client drops the armed caret. The second
// half arms it again and then moves the selection to 0: the key still reaches the core, but its
// log line no longer ends in "swap".
TEST_F(ReplayTest, TheSwapIsNotOfferedOnceTheSpaceMovedOrForAKeyTheCoreDoesNotSwap) {
  h.type("A", "ta ");
  h.key("A", keys::character("1"));  // passes through unchanged
  EXPECT_EQ(controller().armedAutoSpaceCaret(), std::nullopt);

  h.type("A", "ta ");
  client().select(TextRange{0, 0});
  h.key("A", keys::character(","));
  EXPECT_EQ(h.core.log.back(), "key " + std::to_string(controller().sessionToken().value) + " ,");
}

TEST_F(ReplayTest, ACompositionOpenAtTheKeyOffersNoSwapAndAsksTheCoreNothing) {
  h.type("A", "ta ");
  // The shell does not see this change by itself. The activation on the next line fetches an
  // answer that carries the composition, and from then on the backend treats the session as
  // composing although an armed space is still in the text.
  h.core.composition = "x";  // the core opened a composition meanwhile and says so in its next answer
  h.backend.activate(controller().sessionToken(), h.preferences);
  h.core.requests.clear();
  h.key("A", keys::character(","));
  for (const auto& request : h.core.requests)
    EXPECT_NE(request.request_case(), ds::DesktopRequest::kPassThroughSwap);
  EXPECT_FALSE(h.core.requests.back().key().panel().swap_available());
}

}  // namespace
}  // namespace palvo::shell::testing

// The controller over the real core, through its byte entry: the phrases a user types most, committed into a
// fake client, give the same Han text as palvo-type types over the same dictionary. The core is configured once
// per process, so every test here shares one configured core.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/controller/testing/framework_harness.h"
#include "shell/controller/testing/real_core.h"

extern char** environ;

namespace palvo::shell::testing {
namespace {
namespace fs = std::filesystem;

// Common phrases in TL with tone numbers, one per line, and one without tones.
const std::vector<std::string> kPhrases = {
    "tai5uan5", "tsiah8png7", "hak8sing1", "gua2beh4khi3tai5pak4", "lau2su1", "pang5iu2", "lim1tsui2",
    "ko1hiong5", "a1ma2",     "tai5gi2",   "gin2a2",               "ka1pi1",  "taiuan",
};

fs::path dictionary() {
  const fs::path bundled = PALVO_BUNDLED_DICTIONARY;
  if (fs::exists(bundled / "dictionary.fst")) return bundled;
  return PALVO_SAMPLE_DICTIONARY;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// palvo-type's commits, one line per phrase, without user data.
std::vector<std::string> typedByPalvoType(const fs::path& folder, const fs::path& dictionary,
                                          const std::vector<std::string>& phrases = kPhrases) {
  const fs::path in = folder / "in.txt", out = folder / "out.txt", err = folder / "err.txt";
  {
    std::ofstream input(in, std::ios::binary);
    for (const auto& phrase : phrases) input << phrase << "\n";
  }
  std::vector<std::string> args = {PALVO_TYPE_BINARY, "--mode", "tl", "--dictionary", dictionary.string(),
                                   "--no-user-data"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, PALVO_TYPE_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(err);
  std::vector<std::string> lines;
  std::istringstream output(slurp(out));
  for (std::string line; std::getline(output, line);) lines.push_back(line);
  return lines;
}

std::string withoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

class RealCoreScenario : public ::testing::Test {
 protected:
  // Without user data, as palvo-type runs.
  static void SetUpTestSuite() {
    auto core = RealCore::start("palvo-controller-test", dictionary(), RealCore::UserData::none);
    ASSERT_TRUE(core) << core.error();
    core_ = *core;
  }
  static void TearDownTestSuite() {
    if (core_) core_->removeFolder();
  }

  static FrameworkHarness::Runtime runtime() {
    return [] { return core_->runtime; };
  }

  inline static RealCore* core_ = nullptr;
};

TEST_F(RealCoreScenario, CommonPhrasesCommitWhatPalvoTypeCommits) {
  RecordProperty("dictionary", dictionary().string());
  const auto expected = typedByPalvoType(core_->folder, dictionary());
  ASSERT_EQ(expected.size(), kPhrases.size());
  EXPECT_EQ(expected.front(), "臺灣");
  EXPECT_EQ(expected[3], "我欲去臺北");

  FrameworkHarness h(DesktopCoreBridge::send, runtime());
  h.addClient("editor");
  h.activate("editor");
  for (std::size_t i = 0; i < kPhrases.size(); ++i) {
    const std::string before = h.client("editor").text();
    EXPECT_TRUE(h.type("editor", kPhrases[i])) << kPhrases[i];
    EXPECT_FALSE(h.client("editor").markedText().empty()) << kPhrases[i];
    EXPECT_FALSE(h.candidates.shown().empty()) << kPhrases[i];
    EXPECT_TRUE(h.key("editor", keys::returnKey())) << kPhrases[i];
    EXPECT_EQ(h.client("editor").markedRange(), std::nullopt) << kPhrases[i];
    const std::string committed = h.client("editor").text().substr(before.size());
    EXPECT_EQ(withoutSpaces(committed), expected[i]) << kPhrases[i];
  }
  h.close("editor");
}

TEST_F(RealCoreScenario, DeactivationCommitsIntoTheClientThatComposedAndTheOtherClientTakesOver) {
  FrameworkHarness h(DesktopCoreBridge::send, runtime());
  h.addClient("A");
  h.addClient("B");
  h.activate("A");
  h.activate("B");
  h.type("A", "tai5uan5");
  EXPECT_FALSE(h.client("A").markedText().empty());
  h.deactivate("A");
  EXPECT_EQ(h.client("A").markedRange(), std::nullopt);
  EXPECT_FALSE(h.client("A").text().empty()) << "the composition reached A";
  EXPECT_EQ(h.client("B").text(), "");
  EXPECT_EQ(h.coordinator.currentOwner(), h.controller("B").sessionToken());

  EXPECT_TRUE(h.type("B", "tsiah8png7"));
  EXPECT_TRUE(h.key("B", keys::escape()));
  EXPECT_EQ(h.client("B").text(), "") << "Escape cancels the composition";
  EXPECT_FALSE(h.key("B", keys::returnKey())) << "Return without a composition reaches the client";
  h.close("A");
  h.close("B");
}

TEST_F(RealCoreScenario, TheSymbolPickerCommitsFirstAndInsertsThePickedSymbolThroughTheCore) {
  FrameworkHarness h(DesktopCoreBridge::send, runtime());
  constexpr std::uint16_t kChordKey = 41;
  h.shortcuts.declare("showSymbolPicker", platform::Shortcut{kChordKey, platform::modifier::control});
  h.addClient("editor");
  h.activate("editor");
  h.type("editor", "tai5uan5");
  auto chord = keys::character(";", platform::modifier::control);
  chord.keyCode = kChordKey;
  EXPECT_TRUE(h.key("editor", chord));
  EXPECT_EQ(h.client("editor").text(), "臺灣 ") << "committed, then the placeholder";
  EXPECT_EQ(h.client("editor").markedText(), " ");
  ASSERT_TRUE(h.controller("editor").isSymbolPickerOpen());
  const std::string first = h.controller("editor").symbolPickerCells().front();

  EXPECT_TRUE(h.key("editor", keys::character("q")));  // the first slot key of the default set
  EXPECT_EQ(h.client("editor").text(), "臺灣" + first);
  EXPECT_FALSE(h.controller("editor").isSymbolPickerOpen());
  const auto recent = h.preferences.object("recentSymbols");
  ASSERT_TRUE(recent && recent->list());
  EXPECT_EQ(recent->list()->front(), first);
  h.close("editor");
}

// A romanised commit earns the automatic space; the comma that follows takes its place.
TEST_F(RealCoreScenario, APunctuationKeyTakesThePlaceOfTheAutomaticSpace) {
  FrameworkHarness h(DesktopCoreBridge::send, runtime());
  h.preferences.set("autoSpaceEnabled", true);
  h.preferences.set("candidateDisplayMode", "romanOnly");
  h.addClient("editor");
  h.activate("editor");
  h.type("editor", "tai5uan5");
  EXPECT_TRUE(h.key("editor", keys::space()));
  EXPECT_EQ(h.client("editor").text(), "tâi-uân ");
  EXPECT_EQ(h.controller("editor").armedAutoSpaceCaret(), 8);
  EXPECT_TRUE(h.key("editor", keys::character(",")));
  EXPECT_EQ(h.client("editor").text(), "tâi-uân, ") << "the comma took the space's place and spaced again";
  EXPECT_EQ(h.controller("editor").armedAutoSpaceCaret(), 9);
  h.close("editor");
}

// When a session ends mid-composition the core commits the picks and the rest as shown, never a conversion: the
// text is exactly the marked text on screen. The IBus front end relies on this, since there the daemon commits
// the shown preedit itself when focus leaves.
TEST_F(RealCoreScenario, ASessionEndingMidCompositionCommitsExactlyTheMarkedTextShown) {
  struct Case {
    const char* mode;
    const char* keys;
    std::vector<platform::KeyEvent> then;
    const char* shown;  // none where it depends on the dictionary's candidates
  };
  const Case cases[] = {
      {"tl", "tai5uan5", {}, "tâiuân"},
      {"tl", "Tai5-gi2", {}, "Tâi-gí"},
      {"tl", "tai5-", {}, "tâi-"},
      {"tl", "tai5uan5", {keys::backspace()}, "tâiuan"},
      {"tl", "gua2beh4khi3tai5pak4", {keys::character("w")}, nullptr},  // a pick, then the rest
      {"poj", "chhit4", {}, "chhit"},
      {"tps", "296j06", {}, "臺灣"},
  };
  for (const auto& c : cases) {
    FrameworkHarness h(DesktopCoreBridge::send, runtime());
    h.preferences.set("inputMode", std::string(c.mode));
    h.addClient("A");
    h.addClient("B");
    h.activate("A");
    h.type("A", c.keys);
    for (const auto& key : c.then) h.key("A", key);
    const std::string what = std::string(c.mode) + " " + c.keys;
    const std::string shown = h.client("A").markedText();
    if (c.shown) {
      EXPECT_EQ(shown, c.shown) << what;
    }
    EXPECT_FALSE(shown.empty()) << what;
    h.activate("B");
    h.deactivate("A");
    EXPECT_EQ(h.client("A").markedRange(), std::nullopt) << what;
    EXPECT_EQ(h.client("A").text(), shown) << what;
    EXPECT_EQ(h.client("B").text(), "") << what;
    h.close("A");
    h.close("B");
  }
}

// In the phonetic-symbol mode the core opens no list while symbols are typed, a lone initial included; asked for
// one, with Down or with a space after a tone mark, it answers the list, which the window shows and a digit picks
// from.
TEST_F(RealCoreScenario, APhoneticSymbolListOpensOnRequestAndADigitPicksFromIt) {
  // A lone syllable shows the character the dictionary ranks first for it (the bundled one 台, the sample 臺):
  // the same character the engine commits for it typed in TL.
  RecordProperty("dictionary", dictionary().string());
  const auto tai = typedByPalvoType(core_->folder, dictionary(), {"tai5"});
  ASSERT_EQ(tai.size(), 1u);
  ASSERT_TRUE(tai.front() == "台" || tai.front() == "臺") << tai.front();
  struct Case {
    const char* keys;
    platform::KeyEvent open;
    const char* marked;
  };
  const Case cases[] = {
      {"2", keys::down(), "ㄉ"},
      {"296", keys::space(), tai.front().c_str()},
      {"296j06", keys::down(), "臺灣"},
  };
  for (const auto& c : cases) {
    FrameworkHarness h(DesktopCoreBridge::send, runtime());
    h.preferences.set("inputMode", std::string("tps"));
    h.addClient("editor");
    h.activate("editor");
    EXPECT_TRUE(h.type("editor", c.keys)) << c.keys;
    EXPECT_EQ(h.client("editor").markedText(), c.marked) << c.keys;
    EXPECT_TRUE(h.key("editor", c.open)) << c.keys;
    ASSERT_FALSE(h.candidates.cells.empty()) << c.keys;
    EXPECT_TRUE(h.candidates.isShowing(h.controller("editor").sessionToken())) << c.keys;
    const std::string first = h.candidates.cells.front().text;
    // The pick takes the composition's place and closes the list; Return commits it.
    EXPECT_TRUE(h.key("editor", keys::digit(1))) << c.keys;
    EXPECT_EQ(h.client("editor").markedText(), first) << c.keys;
    EXPECT_EQ(h.candidates.shown(), "") << c.keys;
    EXPECT_TRUE(h.key("editor", keys::returnKey())) << c.keys;
    EXPECT_EQ(h.client("editor").markedRange(), std::nullopt) << c.keys;
    EXPECT_EQ(h.client("editor").text(), first) << c.keys;
    h.close("editor");
  }
}

}  // namespace
}  // namespace palvo::shell::testing

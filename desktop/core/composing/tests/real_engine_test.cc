// The composing road end to end: the key-intent executor and the composing manager over the real engine
// dispatcher, with a small lexicon written by our own writers at test time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include <fmt/format.h>
#include <stdexcept>

#include "desktop/core/composing/intent_executor.h"
#include "desktop/core/composing/tests/composing_fixture.h"
#include "desktop/core/keys/tps_keyboard_rows.h"
#include "engine/lexicon/writer/fixture_words.h"

namespace palvo_desktop_core::composing {
namespace {

using testing::describe;
using testing::panel;
using Kind = ComposingKeyIntent::Kind;
using ::testing::ElementsAre;

// Owns a fresh directory for the lexicon files and removes it with its contents on destruction.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-desktop-composing-XXXXXX").string();
    // `mkdtemp` overwrites the X's in place, so it needs the writable buffer; afterwards `pattern`
    // holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The real dispatcher, counting the whole-composition commits that reach it.
class CountingTransport final : public engine::bridge::EngineTransport {
 public:
  std::vector<std::uint8_t> exchange(std::span<const std::uint8_t> bytes) override {
    palvo::engine::Request request;
    // Only looks at the request: bytes that do not parse are not counted but still go on to the
    // dispatcher unchanged. The count is of requests sent, whatever the engine answers.
    if (request.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) && request.has_composing() &&
        (request.composing().has_commit_raw() || request.composing().has_commit_as_shown())) {
      ++commits;
    }
    return engine::bridge::dispatcher_transport().exchange(bytes);
  }
  int commits = 0;
};

// 臺 tâi, 臺灣 tâi-uân, 人 lâng; installed once into the process's engine.
class RealEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    palvo::lexicon::writer::FixtureLexicon small;
    // Each number is the one-based position of a record below, so `tl:tai5uan5` with 2 finds
    // tâi-uân. Words are keyed with and without tones, by Han form and, for the first two, by
    // phonetic symbols.
    small.index = {{"tl:tai5", 1},     {"tl:tai", 1},    {"hanzi:臺", 1},
                   {"tl:tai5uan5", 2}, {"tl:taiuan", 2}, {"hanzi:臺灣", 2},
                   {"tl:lang5", 3},    {"tl:lang", 3},   {"hanzi:人", 3},
                   {"tps:ㄉㄞˊ", 1},   {"tps:ㄉㄞ", 1},  {"tps:ㄉㄞˊㄨㄢˊ", 2}, {"tps:ㄉㄞㄨㄢ", 2}};
    small.records = {
        {.roman = "tâi", .hanji = "臺", .frequency = 10, .sources = 0x0002, .cost = 300},
        {.roman = "tâi-uân", .hanji = "臺灣", .frequency = 10, .sources = 0x0002, .cost = 200},
        {.roman = "lâng", .hanji = "人", .frequency = 10, .sources = 0x0002, .cost = 100},
    };
    small.syllables = {"tl:tai5", "tl:tai",  "tl:uan5",  "tl:uan",   "tl:lang5",
                       "tl:lang", "tps:ㄉㄞ", "tps:ㄉㄞˊ", "tps:ㄨㄢ", "tps:ㄨㄢˊ"};
    auto paths = palvo::lexicon::writer::write_fixture_lexicon(dir_->path(), small);
    if (!paths) throw std::runtime_error("fixture lexicon: " + paths.error().text);
    palvo::engine::LexiconRequest install;
    install.mutable_install()->set_trie_path(paths->trie);
    install.mutable_install()->set_dictionary_bin_path(paths->dictionary);
    install.mutable_install()->set_association_bin_path(paths->association);
    install.mutable_install()->set_syllable_inventory_path(paths->syllables);
    install.mutable_install()->set_dictionary_version(1);
    // Installs over a bridge of its own, so nothing here reaches a test's counter. The tests see
    // these words because `CountingTransport` forwards to the same process-wide dispatcher.
    const EngineBridge bridge;
    if (!bridge.lexicon_response(install, "lexiconInstall")) throw std::runtime_error("install failed");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  RealEngine() {
    // Each test is its own owner of the composing context: the engine drops whatever an earlier test left.
    static std::uint64_t generation = 100;
    // The static counter outlives the fixture objects: the first test gets 101, the next 102, so
    // no two tests in a process share a generation.
    manager.set_generation(++generation);
  }

  struct Outcome {
    bool consumed;
    std::vector<std::string> effects;
  };
  // Performs one intent on a new surface, so the effects returned belong to this intent alone. The
  // settings are read again on each call, which lets a test change them between two keys.
  Outcome run(const ComposingKeyIntent& intent, palvo::desktop_shell::PanelState state = {},
              KeyEventSnapshot key = {}) {
    RecordingSurface surface(std::move(state), candidates);
    const bool consumed = executor.perform_intent(intent, key, *settings->current(), surface);
    // The anchor comes from the manager's state after the intent and must be set before
    // `describe`, which prints it with the list.
    surface.set_candidate_anchors(manager.candidate_anchor_utf16());
    return {consumed, describe(surface.effects())};
  }
  // Sends one intent per byte, so it suits ASCII keys only. Effects of earlier keys are dropped
  // and the last key's outcome is returned; empty input gives an unconsumed outcome without
  // effects.
  Outcome type(std::string_view keys) {
    Outcome last{};
    for (char c : keys) last = run(ComposingKeyIntent::with_text(Kind::Input, std::string(1, c)));
    return last;
  }
  // Publishes a new copy of `building_`, so values set earlier in the test stay in force and a
  // document already handed out does not change.
  void set(std::string_view name, bool value) {
    building_.set_raw(name, value);
    settings->replace(std::make_shared<const SettingsDocument>(building_));
  }
  // The index of the cell whose text is `text`.
  std::optional<std::uint32_t> index_of(std::string_view text) const {
    const auto& cells = candidates.presented();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].text == text) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
  }

  static TempDir* dir_;
  // Members are built in declaration order, and later ones take earlier ones in their
  // constructors: the transport before the bridge, the bridge before the next-word engine and the
  // manager, and the manager and candidates before the executor.
  CountingTransport recorded;
  const EngineBridge bridge{recorded};
  EngineNextWord next_word{bridge};
  SystemClock clock;
  std::shared_ptr<SnapshotSettings> settings = std::make_shared<SnapshotSettings>();
  ComposingManager manager{settings, next_word, clock, bridge};
  CandidateSource candidates;
  IntentExecutor executor{manager, candidates};

  SettingsDocument building_;
};

TempDir* RealEngine::dir_ = nullptr;

TEST_F(RealEngine, TypedKeysGiveMarkedTextCandidatesAndTheCommittedWord) {
  // The caret counts UTF-16 units of the marked text, not keys typed: eight keys give tâiuân, six
  // units long.
  EXPECT_THAT(type("tai5uan5").effects, ElementsAre("marked tâiuân|6", "list 臺灣(tâi-uân) 臺(tâi) anchor=6"));
  EXPECT_TRUE(manager.is_composing());
  EXPECT_EQ(manager.raw_input(), "tai5uan5");
  const auto committed = run(ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), panel(0));
  EXPECT_TRUE(committed.consumed);
  EXPECT_THAT(committed.effects, ElementsAre("insert 臺灣", "closed"));
  EXPECT_FALSE(manager.is_composing());
  EXPECT_FALSE(candidates.is_open());
}

TEST_F(RealEngine, AlternateScriptAndSlotKeys) {
  type("tai5uan5");
  // The Han form leads in this list, so the alternate script of the highlighted 臺灣 is its
  // romanisation.
  EXPECT_THAT(run(ComposingKeyIntent::of(Kind::CommitAlternateScript), panel(0)).effects,
              ElementsAre("insert tâi-uân", "closed"));
  type("tai5");
  // The cell is looked up by its text so the test does not depend on where 臺 stands; slot 1 is
  // then mapped to that index.
  const auto slot = index_of("臺");
  ASSERT_TRUE(slot);
  EXPECT_THAT(run(ComposingKeyIntent::select_slot(1, false), panel(0, false, {{1, *slot}})).effects,
              ElementsAre("insert 臺", "closed"));
}

TEST_F(RealEngine, RomanFirstCommitEarnsTheAutomaticSpaceAndAPunctuationKeySwapsIt) {
  set("autoSpaceEnabled", true);
  set("isTranslateSwapped", false);
  EXPECT_THAT(type("lang5").effects, ElementsAre("marked lâng|4", "list lâng(人) anchor=4"));
  // Roman leads here, so the highlighted word is written as lâng. The space follows as an
  // insertion of its own, and `arm` records that it may be swapped.
  EXPECT_THAT(run(ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), panel(0)).effects,
              ElementsAre("insert lâng", "closed", "insert  ", "arm"));
  KeyEventSnapshot comma;
  comma.characters = ",";
  comma.characters_ignoring_modifiers = ",";
  EXPECT_TRUE(intent_executor::pass_through_may_swap(comma, *settings->current(), bridge));
  const auto swapped = run(ComposingKeyIntent::of(Kind::PassThrough), panel(std::nullopt, true), comma);
  EXPECT_TRUE(swapped.consumed);
  // The space already written gives way to a comma followed by a space, and the swap is armed
  // again for the next mark.
  EXPECT_THAT(swapped.effects, ElementsAre("swap , ", "arm"));
}

TEST_F(RealEngine, CommitCancelAndDeleteOnTheComposition) {
  set("autoSpaceEnabled", true);
  set("isTranslateSwapped", false);
  EXPECT_THAT(type("tai5").effects, ElementsAre("marked tâi|3", "list tâi(臺) anchor=3"));
  // No panel state is passed: the commit key writes the marked text tâi, while a highlighted pick
  // would need an index.
  EXPECT_THAT(run(ComposingKeyIntent::of(Kind::Commit)).effects, ElementsAre("insert tâi", "closed", "insert  ", "arm"));
  type("tai5");
  EXPECT_THAT(run(ComposingKeyIntent::of(Kind::Cancel)).effects, ElementsAre("clear", "closed"));
  EXPECT_FALSE(manager.is_composing());
  type("la");
  // Deleting from la leaves l, still the start of a known key, so the list is made again with
  // lâng. Deleting the last letter ends the composition with the same effects as cancelling.
  EXPECT_THAT(run(ComposingKeyIntent::of(Kind::DeleteBackward)).effects, ElementsAre("marked l|1", "list lâng(人) anchor=1"));
  EXPECT_THAT(run(ComposingKeyIntent::of(Kind::DeleteBackward)).effects, ElementsAre("clear", "closed"));
  EXPECT_FALSE(manager.is_composing());
}

TEST_F(RealEngine, PunctuationCommitsTheCompositionAndIsWrittenFullWidth) {
  type("tai5uan5");
  const auto committed = run(ComposingKeyIntent::with_text(Kind::CommitThenInsert, ","), panel(0));
  EXPECT_TRUE(committed.consumed);
  // Word and mark arrive as one insertion, already full-width.
  EXPECT_THAT(committed.effects, ElementsAre("insert 臺灣，", "closed"));
  KeyEventSnapshot comma;
  comma.characters = ",";
  // With no composition open, the plain comma is still consumed, because the full-width mark is
  // written in its place.
  const auto passed = run(ComposingKeyIntent::of(Kind::PassThrough), {}, comma);
  EXPECT_TRUE(passed.consumed);
  EXPECT_THAT(passed.effects, ElementsAre("insert ，"));
}

TEST_F(RealEngine, SwitchingToPhoneticSymbolsCommitsTheRomanisedCompositionFirst) {
  type("tai5");
  building_.set_raw("inputMode", std::string("tps"));
  settings->replace(std::make_shared<const SettingsDocument>(building_));
  // The mode changed with tâi still marked, and this is the first intent to see the new settings.
  // The old composition must be written once as romanised text; the count of 1 shows that the
  // commit key did not send a second commit.
  const auto outcome = run(ComposingKeyIntent::of(Kind::Commit));
  EXPECT_THAT(outcome.effects, ElementsAre("insert tâi", "closed"));
  EXPECT_FALSE(manager.is_composing());
  EXPECT_EQ(recorded.commits, 1);
}
// Phonetic-symbol input: each glyph flashes its key cap, the space at the end opens the list (anchored at the
// caret), a pick converts and the commit key writes what is shown.
TEST_F(RealEngine, PhoneticSymbolKeysConvertAndCommit) {
  building_.set_raw("inputMode", std::string("tps"));
  settings->replace(std::make_shared<const SettingsDocument>(building_));
  // A tone mark completes a syllable and converts it, so the caret can move back: ㄉㄞ ends at 2,
  // and ˊ turns it into 臺, ending at 1. The second tone mark converts 臺ㄨㄢ to 臺灣, ending at 2.
  const std::pair<std::string, std::string> steps[] = {
      {"ㄉ", "marked ㄉ|1"},      {"ㄞ", "marked ㄉㄞ|2"},     {"ˊ", "marked 臺|1"},
      {"ㄨ", "marked 臺ㄨ|2"},    {"ㄢ", "marked 臺ㄨㄢ|3"},   {"ˊ", "marked 臺灣|2"},
  };
  for (const auto& [glyph, marked] : steps) {
    const auto cap = keys::tps_keyboard_rows::tps_keyboard_cap_of(glyph);
    ASSERT_TRUE(cap) << glyph;
    // Exactly two effects are allowed, so this also shows that no list opens while glyphs are
    // typed.
    EXPECT_THAT(run(ComposingKeyIntent::with_text(Kind::TpsKey, glyph)).effects,
                ElementsAre(marked, fmt::format("cap {}/{}", cap->first, cap->second)));
  }
  EXPECT_THAT(run(ComposingKeyIntent::with_text(Kind::TpsKey, " ")).effects, ElementsAre("list 臺灣 臺 anchor=2"));
  // A pick here only rewrites the marked text and closes the list; nothing is inserted until the
  // commit key.
  EXPECT_THAT(run(ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), panel(0)).effects,
              ElementsAre("marked 臺灣|2", "closed"));
  EXPECT_THAT(run(ComposingKeyIntent::of(Kind::Commit)).effects, ElementsAre("insert 臺灣", "closed"));
  EXPECT_FALSE(manager.is_composing());
  // The pick is not a whole-composition commit, so only the commit key's request is counted.
  EXPECT_EQ(recorded.commits, 1);
}

}  // namespace
}  // namespace palvo_desktop_core::composing

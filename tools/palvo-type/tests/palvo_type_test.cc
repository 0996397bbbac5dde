// Drives the palvo-type program through a pipe, as a script would, over the sample dictionary and, in builds that
// compile it, over the bundled dictionary.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PalvoTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/palvo-type-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Runs palvo-type with `input` on standard input and XDG_DATA_HOME inside the test's folder.
  Outcome run(const std::string& input, std::vector<std::string> args) {
    const fs::path in = dir_ / "in.txt", out = dir_ / "out.txt", err = dir_ / "err.txt";
    std::ofstream(in, std::ios::binary) << input;

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with("XDG_DATA_HOME=") || std::string_view(*e).starts_with("PALVO_DICTIONARY_DIR=")) continue;
      env_text.emplace_back(*e);
    }
    env_text.push_back("XDG_DATA_HOME=" + (dir_ / "xdg").string());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    args.insert(args.begin(), PALVO_TYPE_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, PALVO_TYPE_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome result;
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
  }

  Outcome type(const std::string& input, const std::string& mode,
               const std::string& dictionary = PALVO_TYPE_SAMPLE_DICTIONARY) {
    return run(input, {"--mode", mode, "--dictionary", dictionary});
  }

  void expect_common_phrases(const std::string& dictionary);

  fs::path dir_;
};

struct Phrase {
  std::string typed;  // one line per phrase
  std::string committed;
};

struct ModeCase {
  std::string mode;
  std::vector<Phrase> phrases;
};

void PalvoTypeTest::expect_common_phrases(const std::string& dictionary) {
  const ModeCase cases[] = {
      {"tl",
       {{"tai5uan5", "臺灣"},
        {"tsiah8png7", "食飯"},
        {"taiuan", "臺灣"},  // without tones
        {"hak8sing1", "學生"},
        {"gua2beh4khi3tai5pak4", "我欲去臺北"}}},
      {"poj", {{"chiah8png7", "食飯"}, {"tai5oan5", "臺灣"}, {"hak8seng1", "學生"}}},
      {"tps",
       {{"296j06", "臺灣"},      // ㄉㄞˊㄨㄢˊ typed on the phonetic-symbol layout
        {"ㄉㄞˊㄨㄢˊ", "臺灣"},  // the glyphs themselves
        {"ru8z71?5", "食飯"}}},  // ㄐㄧㄚㆷ˙ㄅㆭ˫
  };
  for (const auto& c : cases) {
    std::string typed, committed;
    for (const auto& p : c.phrases) {
      typed += p.typed + "\n";
      committed += p.committed + "\n";
    }
    const Outcome result = type(typed, c.mode, dictionary);
    EXPECT_EQ(result.status, 0) << c.mode << ": " << result.err;
    EXPECT_EQ(result.out, committed) << c.mode;
  }
}

TEST_F(PalvoTypeTest, CommonPhrasesInEveryInputMode) { expect_common_phrases(PALVO_TYPE_SAMPLE_DICTIONARY); }

// Sanitizer builds do not compile the bundled dictionary (the instrumented builder takes minutes over the full
// lexicon); release builds with tests do, and type the same phrases over it.
TEST_F(PalvoTypeTest, CommonPhrasesOverTheBundledDictionary) {
  if (!fs::exists(fs::path(PALVO_TYPE_DICTIONARY_DIR) / "dictionary.fst")) {
    GTEST_SKIP() << "this build does not compile the bundled dictionary";
  }
  expect_common_phrases(PALVO_TYPE_DICTIONARY_DIR);
}

TEST_F(PalvoTypeTest, EachLineIsOnePhraseAndEditingKeysWork) {
  // Backspace takes back a stray letter; Escape drops a half-typed word; the caret keys move inside the input
  // (a stray letter deleted after Left and Right); Space picks the lead candidate; Ctrl-T commits as typed;
  // the last line needs no newline.
  const Outcome result =
      type("tai5uan5x\x7f\ngua2\x1b" "tsiah8png7\nhak8sing1x\x1b[D\x1b[C\x7f\nlau2su1 gua2\x14\nlau2su1", "tl");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "臺灣\n食飯\n學生\n老師\nguá\n老師\n");
}

TEST_F(PalvoTypeTest, PunctuationConfirmsTheCompositionThenFollowsIt) {
  const Outcome result = type("tai5uan5,\n", "tl");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "臺灣,\n");
}

TEST_F(PalvoTypeTest, UserDataDirectoryIsCreatedUnderXdgDataHome) {
  const Outcome result = type("", "tl");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::is_directory(dir_ / "xdg" / "palvo"));
  EXPECT_TRUE(fs::exists(dir_ / "xdg" / "palvo" / "user_frequency.db"));
}

TEST_F(PalvoTypeTest, BadArgumentsAndMissingDictionaryFailClearly) {
  const Outcome bad_mode = run("", {"--mode", "english"});
  EXPECT_EQ(bad_mode.status, 2);
  EXPECT_NE(bad_mode.err.find("usage:"), std::string::npos);

  const Outcome missing = run("tai5\n", {"--dictionary", (dir_ / "nowhere").string(), "--no-user-data"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("dictionary.fst"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");
}

}  // namespace

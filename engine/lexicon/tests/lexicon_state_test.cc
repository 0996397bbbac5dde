/*
 * Installs small lexicons and checks what readers of the slot then see. An install checks its
 * paths, loads the files and replaces the whole state at once; when it fails, the earlier state
 * stays, or the slot stays empty. The tests look in through read, with_state and snapshot, often
 * by asking for the Han form of record 1, which tells the lexicons apart. Further tests swap
 * lexicons under running reader threads and hold an old state across an install.
 */
#include "engine/lexicon/lexicon_state.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lexicon/tests/lexicon_state_fixture.h"

namespace palvo::lexicon::handle {
namespace {

using namespace std::string_literals;
using testing::ArtefactPaths;
using testing::LexiconSpec;
using testing::TempDir;

// `roman` goes into the key unchanged, so it must already have the numeric form, like "tai5". Two
// keys lead to the one record, hence the entry count of 2 after an install. The syllables are
// fixed and do not follow `roman`.
LexiconSpec one_word(std::string roman, std::string hanji) {
  LexiconSpec spec;
  spec.records.push_back({.roman = roman, .hanji = hanji, .frequency = 10, .sources = 1, .cost = 100});
  spec.index = {{"tl:" + roman, 1}, {"hanzi:" + hanji, 1}};
  spec.syllables = {"tl:tai", "tl:tai5"};
  return spec;
}

std::expected<InstallStats, LexiconError> install(Lexicon& lexicon, const ArtefactPaths& p, std::uint32_t version = 1) {
  return lexicon.install(p.trie, p.dictionary, p.association, p.syllables, version);
}

// The Han form of record 1 in the installed lexicon, or "" when nothing is installed.
std::string installed_word(const Lexicon& lexicon) {
  // The callback returns a string of its own, so nothing in the state is used after read ends. "?"
  // marks a state whose record 1 is missing or has no Han form, and it equals none of the
  // installed words.
  return lexicon.read([](const EngineState* state) -> std::string {
    if (state == nullptr) return "";
    auto record = state->dictionary_reader->record(1);
    return record && record->hanji ? *record->hanji : "?";
  });
}

TEST(Paths, Validate) {
  struct Case {
    std::string path;
    std::optional<LexiconErrorKind> error;
    std::string text;
  };
  // The s suffix keeps the bytes after \0, where a plain literal would end the string. The last
  // path is relative and also has a NUL; the NUL is what gets reported, so that rule takes
  // precedence.
  const Case cases[] = {
      {"/a/dictionary.fst", std::nullopt, ""},
      {"dictionary.fst", LexiconErrorKind::PathNotAbsolute, "path `dictionary.fst` is not absolute"},
      {"", LexiconErrorKind::PathNotAbsolute, "path `` is not absolute"},
      {"/a\0b"s, LexiconErrorKind::PathContainsNul, "path `/a\0b` contains a NUL byte"s},
      {"a\0b"s, LexiconErrorKind::PathContainsNul, "path `a\0b` contains a NUL byte"s},
  };
  for (const auto& c : cases) {
    auto result = paths::validate(c.path);
    if (!c.error) {
      EXPECT_EQ(result, c.path);
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error().kind, *c.error) << c.path;
    EXPECT_EQ(result.error().text, c.text) << c.path;
  }
}

TEST(Install, AnswersCountsAndReplacesTheWholeState) {
  TempDir dir;
  Lexicon lexicon;
  EXPECT_FALSE(lexicon.installed());
  EXPECT_EQ(installed_word(lexicon), "");

  // The tags "a-" and "b-" give the two lexicons separate files, so writing the second leaves the
  // files of the installed one alone.
  auto first = install(lexicon, testing::write_lexicon(dir, one_word("tai5", "臺"), "a-"), 7);
  ASSERT_TRUE(first.has_value()) << first.error().text;
  EXPECT_EQ(first->dictionary_record_count, 1u);
  EXPECT_EQ(first->prefix_index_entry_count, 2u);
  EXPECT_EQ(installed_word(lexicon), "臺");

  LexiconSpec bigger = one_word("tai5", "台");
  bigger.records.push_back({.roman = "uan5", .hanji = "灣", .sources = 1});
  bigger.index.push_back({"tl:uan5", 2});
  auto second = install(lexicon, testing::write_lexicon(dir, bigger, "b-"), 8);
  ASSERT_TRUE(second.has_value()) << second.error().text;
  EXPECT_EQ(second->dictionary_record_count, 2u);
  EXPECT_EQ(second->prefix_index_entry_count, 3u);
  EXPECT_EQ(installed_word(lexicon), "台");
  // A failed ASSERT leaves only the lambda, through a plain return, so the lambda has to return
  // void.
  lexicon.read([](const EngineState* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dictionary_version, 8u);
    ASSERT_TRUE(s->syllable_inventory.has_value());
    EXPECT_TRUE(s->syllable_inventory->contains_prefixed("tl:", "tai5"));
    EXPECT_TRUE(s->association_reader.has_value());
  });
}

TEST(Install, EmptySyllablePathInstallsWithoutInventory) {
  TempDir dir;
  Lexicon lexicon;
  const ArtefactPaths p = testing::write_lexicon(dir, one_word("tai5", "臺"));
  // An empty path is accepted for the syllables and means no inventory, while an empty trie path
  // is refused as not absolute.
  ASSERT_TRUE(lexicon.install(p.trie, p.dictionary, p.association, "", 1).has_value());
  lexicon.read([](const EngineState* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->syllable_inventory.has_value());
  });
}

TEST(Install, FailuresKeepThePreviousLexicon) {
  TempDir dir;
  Lexicon lexicon;
  const ArtefactPaths good = testing::write_lexicon(dir, one_word("tai5", "臺"));
  ASSERT_TRUE(install(lexicon, good).has_value());

  dir.write("empty.bin", std::string());
  dir.write("short.bin", std::string(15, '\0'));
  ::mkdir(dir.file("folder").c_str(), 0700);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::string missing = dir.file("missing.bin");

  struct Case {
    const char* name;
    ArtefactPaths paths;
    LexiconErrorKind kind;
    std::string text;
  };
  // An empty record file has to reach the format check: mmap itself refuses a length of 0, so
  // without separate handling the kind would be Mmap. When a file cannot be opened or mapped, the
  // text names its path twice, once for the install step and once for the operation that failed.
  const std::vector<Case> cases = {
      {"relative trie", {"dictionary.fst", good.dictionary, good.association, good.syllables},
       LexiconErrorKind::PathNotAbsolute, "path `dictionary.fst` is not absolute"},
      {"empty trie", {"", good.dictionary, good.association, good.syllables}, LexiconErrorKind::PathNotAbsolute,
       "path `` is not absolute"},
      {"relative record file", {good.trie, "dictionary.bin", good.association, good.syllables},
       LexiconErrorKind::PathNotAbsolute, "path `dictionary.bin` is not absolute"},
      // Paths are checked before any file: a missing trie does not hide a bad later path.
      {"missing trie, relative syllables", {missing, good.dictionary, good.association, "syllables.fst"},
       LexiconErrorKind::PathNotAbsolute, "path `syllables.fst` is not absolute"},
      {"missing association",
       {good.trie, good.dictionary, missing, good.syllables},
       LexiconErrorKind::Mmap,
       "mmap `" + missing + "`: open `" + missing + "`: No such file or directory (os error 2)"},
      {"empty record file", {good.trie, dir.file("empty.bin"), good.association, good.syllables},
       LexiconErrorKind::InvalidBinaryFormat, "invalid binary format: dictionary.bin: file too small (0 < 16)"},
      {"short record file", {good.trie, dir.file("short.bin"), good.association, good.syllables},
       LexiconErrorKind::InvalidBinaryFormat, "invalid binary format: dictionary.bin: file too small (15 < 16)"},
      {"empty trie file", {dir.file("empty.bin"), good.dictionary, good.association, good.syllables},
       LexiconErrorKind::InvalidBinaryFormat,
       "invalid binary format: fst load `" + dir.file("empty.bin") + "`: FST error"},
      {"record file is a folder", {good.trie, dir.file("folder"), good.association, good.syllables},
       LexiconErrorKind::Mmap,
       "mmap `" + dir.file("folder") + "`: mmap `" + dir.file("folder") + "`: not a regular file"},
      // A FIFO is refused without waiting for a writer.
      {"syllables are a fifo", {good.trie, good.dictionary, good.association, dir.file("fifo")},
       LexiconErrorKind::Mmap, "mmap `" + dir.file("fifo") + "`: mmap `" + dir.file("fifo") + "`: not a regular file"},
      {"record file where the trie goes", {good.dictionary, good.dictionary, good.association, good.syllables},
       LexiconErrorKind::InvalidBinaryFormat, "invalid binary format: fst load `" + good.dictionary + "`: FST error"},
  };
  for (const auto& c : cases) {
    auto result = install(lexicon, c.paths, 99);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name;
    EXPECT_EQ(result.error().text, c.text) << c.name;
    EXPECT_EQ(installed_word(lexicon), "臺") << c.name;
    // The failed installs ask for version 99, so finding 1 shows that the old state stayed as a
    // whole, not just its words.
    lexicon.read([&](const EngineState* s) { EXPECT_EQ(s->dictionary_version, 1u) << c.name; });
  }
}

TEST(Install, FailureOnAnEmptySlotLeavesItEmpty) {
  Lexicon lexicon;
  // These paths are absolute, so they pass validation and the failure comes from opening a file.
  auto result = lexicon.install("/nonexistent/dictionary.fst", "/nonexistent/dictionary.bin",
                                "/nonexistent/association.bin", "", 1);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, LexiconErrorKind::Mmap);
  EXPECT_FALSE(lexicon.installed());
  // On an empty slot with_state answers with an error and does not run the callback, whereas read
  // passes a null pointer.
  auto rows = lexicon.with_state([](const EngineState&) { return 1; });
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().kind, LexiconErrorKind::NotInitialized);
  EXPECT_EQ(rows.error().text, "not initialized — call install before search");
}

TEST(Install, ReadersSeeEitherTheOldOrTheNewLexicon) {
  TempDir dir;
  const ArtefactPaths a = testing::write_lexicon(dir, one_word("tai5", "臺"), "a-");
  const ArtefactPaths b = testing::write_lexicon(dir, one_word("tai5", "台"), "b-");
  Lexicon lexicon;
  ASSERT_TRUE(install(lexicon, a).has_value());

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string word = installed_word(lexicon);
        // An empty text or "?" counts as bad too, so a moment with no lexicon, or with an unusable
        // one, would be noticed.
        if (word != "臺" && word != "台") bad.fetch_add(1);
      }
    });
  }
  // The slot starts with `a` and even rounds install `b`, so each of the 200 rounds changes the
  // word.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(install(lexicon, i % 2 == 0 ? b : a).has_value());
  stop = true;
  // The threads use locals of this test by reference, so they must end before it returns. Joining
  // them also makes the count below final.
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(Install, PinnedStateOutlivesItsReplacement) {
  TempDir dir;
  Lexicon lexicon;
  ASSERT_TRUE(install(lexicon, testing::write_lexicon(dir, one_word("tai5", "臺"), "a-")).has_value());
  // The shared pointer keeps the old state alive after the swap; without it the second install
  // could release what is read below.
  const std::shared_ptr<const EngineState> pinned = lexicon.snapshot();
  ASSERT_TRUE(install(lexicon, testing::write_lexicon(dir, one_word("tai5", "台"), "b-")).has_value());
  // The old mapping stays readable for its reader; new look-ups see the new lexicon.
  EXPECT_EQ(pinned->dictionary_reader->record(1)->hanji, "臺");
  EXPECT_EQ(installed_word(lexicon), "台");
}

// Equal addresses mean that repeated calls return the same object, so its callers share one
// installed lexicon.
TEST(Install, ProcessWideSlotIsOneInstance) { EXPECT_EQ(&state(), &state()); }

}  // namespace
}  // namespace palvo::lexicon::handle

#include "engine/lexicon/short_keys.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/prefix_index.h"
#include "engine/lexicon/tests/lexicon_state_fixture.h"
#include "engine/lexicon/writer/little_endian.h"
#include "engine/lexicon/writer/short_keys_writer.h"
#include "engine/ranking/continuous_fetch.h"

namespace palvo::lexicon::short_keys {
namespace {

using testing::TempDir;
using writer::ShortKey;
using writer::ShortKeyAnswer;

constexpr ArtefactIdentity kIdentity{10, 11, 12, 13};

std::vector<ShortKeyAnswer> some_answers() {
  return {{{kPartialPrefix, "tl:ts"}, {7, 3, 9}},
          {{kAbbreviation, "tl-abbrev:ts"}, {4}},
          {{kPartialPrefix, "tl:t"}, {1, 2, 3, 300000}},
          {{kPartialPrefix, "tl:q"}, {}},
          {{kPartialPrefix, "tps:ㄘ"}, {5}}};
}

std::expected<ShortKeyTable, LexiconError> open_bytes(const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
  dir.write("short_keys.bin", bytes);
  return ShortKeyTable::open(dir.file("short_keys.bin"));
}

std::vector<std::uint32_t> listed(const std::vector<std::uint32_t>& ids) { return ids; }

TEST(ShortKeyTable, AnswersWhatWasWrittenAndNothingElse) {
  TempDir dir;
  auto table = open_bytes(dir, writer::write_short_keys(kIdentity, some_answers()));
  ASSERT_TRUE(table) << table.error().text;
  EXPECT_EQ(table->identity(), kIdentity);
  EXPECT_EQ(table->entry_count(), 5u);
  for (const auto& answer : some_answers()) {
    const auto ids = table->ids(answer.key.kind, answer.key.key);
    ASSERT_TRUE(ids) << answer.key.key;
    EXPECT_EQ(listed(*ids), answer.ids) << answer.key.key;
  }
  // A key the table does not hold, the same key under the other kind, a key's prefix or extension: no answer.
  for (const auto& [kind, key] : std::vector<std::pair<char, std::string>>{
           {kPartialPrefix, "tl:k"}, {kAbbreviation, "tl:ts"}, {kPartialPrefix, "tl-abbrev:ts"},
           {kPartialPrefix, "tl:"}, {kPartialPrefix, "tl:tsi"}, {kPartialPrefix, ""}, {'z', "tl:t"}}) {
    EXPECT_FALSE(table->ids(kind, key)) << kind << key;
  }
}

TEST(ShortKeyTable, FindsEveryKeyAcrossBlocks) {
  // 3 × kBlock + 5 keys: full blocks and a short last one; each key's ids name it.
  std::vector<ShortKeyAnswer> answers;
  for (std::uint32_t i = 0; i < 3 * kBlock + 5; ++i) {
    answers.push_back({{i % 2 ? kPartialPrefix : kAbbreviation, fmt::format("tl:{:04}", 3 * i)}, {i, i + 1}});
  }
  TempDir dir;
  auto table = open_bytes(dir, writer::write_short_keys(kIdentity, answers));
  ASSERT_TRUE(table) << table.error().text;
  for (const auto& answer : answers) {
    const auto ids = table->ids(answer.key.kind, answer.key.key);
    ASSERT_TRUE(ids) << answer.key.key;
    EXPECT_EQ(*ids, answer.ids) << answer.key.key;
    // Keys just beside it, and the same key under the other kind, are not held.
    const char other = answer.key.kind == kAbbreviation ? kPartialPrefix : kAbbreviation;
    EXPECT_FALSE(table->ids(other, answer.key.key)) << answer.key.key;
    EXPECT_FALSE(table->ids(answer.key.kind, answer.key.key + "0")) << answer.key.key;
  }
  EXPECT_FALSE(table->ids(kAbbreviation, "a"));   // before the first
  EXPECT_FALSE(table->ids(kPartialPrefix, "z"));  // after the last
}

TEST(ShortKeyTable, RefusesDamagedFilesAndReadsNothingOutsideThem) {
  const std::vector<std::uint8_t> good = writer::write_short_keys(kIdentity, some_answers());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;  // none: opens
  };
  const auto changed = [&](std::size_t at, std::uint64_t value, unsigned width) {
    std::vector<std::uint8_t> bytes = good;
    writer::set_le(bytes, at, value, width);
    return bytes;
  };
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
  std::vector<std::uint8_t> magic = good;
  magic[0] = 'X';
  const Case cases[] = {
      {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), "file too small (40 < 48)"},
      {"magic", magic, "PKSK magic mismatch"},
      {"version", changed(4, 2, 4), "unsupported version 2 (expected 1)"},
      {"ids cut", truncated, "sections do not fit the file"},
      {"entry count", changed(40, 0xFFFFFFFF, 4), "sections do not fit the file"},
      {"one entry more", changed(40, 6, 4), "sections do not fit the file"},
      {"block size", changed(44, 0, 4), "block size 0"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto table = open_bytes(dir, c.bytes);
    ASSERT_FALSE(table) << c.what;
    EXPECT_EQ(table.error().kind, LexiconErrorKind::InvalidBinaryFormat) << c.what;
    EXPECT_NE(table.error().text.find(std::string("short_keys.bin: ") + c.error), std::string::npos)
        << c.what << ": " << table.error().text;
  }

  // An entry with a text longer than its slot or ids outside the file opens (install does not walk the table)
  // but answers nothing for its key, and no look-up reads outside the file.
  auto sorted = some_answers();
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  for (std::size_t e = 0; e < sorted.size(); ++e) {
    for (const auto& [field, width] : {std::pair<std::size_t, unsigned>{0, 1}, {1 + kLongestText, 4},
                                       {1 + kLongestText + 4, 4}}) {
      TempDir dir;
      auto table = open_bytes(dir, changed(kHeaderSize + kEntrySize * e + field, 0x7FFFFFFF, width));
      ASSERT_TRUE(table);
      EXPECT_FALSE(table->ids(sorted[e].key.kind, sorted[e].key.key)) << e << " " << field;
      for (const auto& answer : sorted) {
        if (const auto ids = table->ids(answer.key.kind, answer.key.key)) {
          EXPECT_EQ(*ids, answer.ids);
        }
      }
    }
  }
}

TEST(ShortKeyTable, PrintFollowsSizeAndBothEnds) {
  std::vector<std::uint8_t> bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::uint64_t print = print_of(bytes);
  EXPECT_EQ(print_of(std::vector<std::uint8_t>(bytes)), print);
  for (const std::size_t at : {std::size_t{0}, std::size_t{4095}, bytes.size() - 4096, bytes.size() - 1}) {
    auto other = bytes;
    other[at] ^= 1;
    EXPECT_NE(print_of(other), print) << at;
  }
  auto longer = bytes;
  longer.push_back(0);
  EXPECT_NE(print_of(longer), print);
  EXPECT_NE(print_of({}), print_of(std::vector<std::uint8_t>{0}));
}

// A small lexicon on disk for the install tests.
testing::ArtefactPaths three_words(const TempDir& dir) {
  testing::LexiconSpec spec;
  spec.records = {{.roman = "tsiânn", .hanji = "正", .frequency = 10, .sources = 1, .cost = 100, .syllable_count = 1},
                  {.roman = "tsia", .hanji = "遮", .frequency = 10, .sources = 1, .cost = 200, .syllable_count = 1},
                  {.roman = "tsiânn-tsia", .hanji = "正遮", .frequency = 10, .sources = 1, .cost = 300,
                   .syllable_count = 2}};
  spec.index = {{"tl:tsiann5", 1}, {"tl:tsiann", 1}, {"tl:tsia1", 2}, {"tl:tsia", 2},
                {"tl:tsiann5-tsia1", 3}, {"tl:tsiann-tsia", 3}, {"tl:tsianntsia", 3}, {"tl-abbrev:tt", 3}};
  spec.syllables = {"tl:tsiann", "tl:tsia"};
  return testing::write_lexicon(dir, spec);
}

// The table the builder writes for the files at `paths`, or for other bytes when `identity` is given.
std::vector<std::uint8_t> table_for(const testing::ArtefactPaths& paths,
                                    std::optional<ArtefactIdentity> identity = std::nullopt) {
  auto index_file = MappedFile::open_readonly(paths.trie);
  auto dictionary_file = MappedFile::open_readonly(paths.dictionary);
  EXPECT_TRUE(index_file && dictionary_file);
  const ArtefactIdentity own = identity_of(index_file->bytes(), dictionary_file->bytes());
  auto index = prefix_index::PrefixIndex::open(std::move(*index_file), paths.trie);
  auto reader = dictionary_reader::DictionaryReader::open(dictionary_file->bytes());
  EXPECT_TRUE(index && reader);
  return writer::write_short_keys(identity.value_or(own),
                                  writer::short_key_answers(*index, *reader, writer::covered_short_keys(index->transducer()), 0));
}

TEST(ShortKeyTable, InstallTakesItOnlyBesideTheFilesItWasComputedFrom) {
  TempDir dir;
  const auto paths = three_words(dir);
  const auto state_with = [&](const std::optional<std::vector<std::uint8_t>>& table) {
    std::filesystem::remove(dir.file(kFileName));
    if (table) dir.write(kFileName, *table);
    auto checked = handle::LexiconPaths::validate(paths.trie, paths.dictionary, paths.association, paths.syllables);
    EXPECT_TRUE(checked);
    auto state = handle::load(*checked, 1);
    EXPECT_TRUE(state) << state.error().text;  // the table never fails an install
    return std::move(*state);
  };

  EXPECT_FALSE(state_with(std::nullopt)->short_keys);
  const auto own = state_with(table_for(paths));
  ASSERT_TRUE(own->short_keys);
  const auto ids = own->short_keys->ids(kPartialPrefix, "tl:ts");
  ASSERT_TRUE(ids);
  EXPECT_EQ(listed(*ids), (std::vector<std::uint32_t>{2, 1}));  // shortest reading first; tsiânn-tsia stops early
  EXPECT_TRUE(own->short_keys->ids(kAbbreviation, "tl-abbrev:tt"));

  // Another build's table (other sizes or bytes of either file), a damaged one, a folder in its place: unused.
  auto identity = own->short_keys->identity();
  for (int field = 0; field < 4; ++field) {
    auto other = identity;
    (&other.index_size)[field] ^= 1;
    EXPECT_FALSE(state_with(table_for(paths, other))->short_keys) << field;
  }
  auto damaged = table_for(paths);
  damaged[1] = 'X';
  EXPECT_FALSE(state_with(damaged)->short_keys);
  std::filesystem::remove(dir.file(kFileName));
  std::filesystem::create_directory(dir.file(kFileName));  // not a regular file
  auto checked = handle::LexiconPaths::validate(paths.trie, paths.dictionary, paths.association, paths.syllables);
  auto state = handle::load(*checked, 1);
  ASSERT_TRUE(state);
  EXPECT_FALSE((*state)->short_keys);
  std::filesystem::remove(dir.file(kFileName));
}

TEST(ShortKeyWriter, CoversReadingBeginningsAndShortAbbreviations) {
  TempDir dir;
  const auto paths = three_words(dir);
  auto index_file = MappedFile::open_readonly(paths.trie);
  ASSERT_TRUE(index_file);
  auto index = prefix_index::PrefixIndex::open(std::move(*index_file), paths.trie);
  ASSERT_TRUE(index);
  std::vector<std::string> keys;
  for (const ShortKey& k : writer::covered_short_keys(index->transducer())) keys.push_back(k.kind + k.key);
  // Letters only (a tone digit or hyphen ends a beginning), at most eight of them; "hanzi:" never. The letters
  // up to a reading's first tone digit, with it, are a pinned key.
  EXPECT_EQ(keys, (std::vector<std::string>{"atl-abbrev:tt", "ptl:t", "ptl:ts", "ptl:tsi", "ptl:tsia", "ptl:tsian",
                                            "ptl:tsiann", "ptl:tsiannt", "ptl:tsiannts", "rtl:tsia1",
                                            "rtl:tsiann5"}));

  // By default only keys whose look-up reads many index entries are kept (abbreviations and pinned keys always):
  // here none. A pinned key keeps what its look-up admits under the pin: tsiann5 reaches tsiânn-tsia too, a
  // reading of two syllables that a one-syllable buffer does not finish.
  auto dictionary_file = MappedFile::open_readonly(paths.dictionary);
  ASSERT_TRUE(dictionary_file);
  auto reader = dictionary_reader::DictionaryReader::open(dictionary_file->bytes());
  ASSERT_TRUE(reader);
  const auto kept = writer::short_key_answers(*index, *reader, writer::covered_short_keys(index->transducer()));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].key, (ShortKey{kAbbreviation, "tl-abbrev:tt"}));
  EXPECT_EQ(kept[0].ids, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(kept[1].key, (ShortKey{kPinnedRomanPartialPrefix, "tl:tsia1"}));
  EXPECT_EQ(kept[1].ids, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(kept[2].key, (ShortKey{kPinnedRomanPartialPrefix, "tl:tsiann5"}));
  EXPECT_EQ(kept[2].ids, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(writer::short_key_answers(*index, *reader, writer::covered_short_keys(index->transducer()), 0).size(),
            keys.size());
}

// Symbols a tone mark follows in a reading give pinned keys with that mark, the symbol before it in each written
// form of its final consonant; a dot above written U+02D9 is keyed as U+0307.
TEST(ShortKeyWriter, CoversSymbolsClosedByAMarkInEveryFinalForm) {
  TempDir dir;
  testing::LexiconSpec spec;
  spec.records = {{.roman = "tsa̍p", .hanji = "十", .frequency = 10, .sources = 1, .cost = 100, .syllable_count = 1},
                  {.roman = "ā", .hanji = "亞", .frequency = 10, .sources = 1, .cost = 100, .syllable_count = 1}};
  spec.index = {{"tps:ㄗㄚㆴ\u0307", 1}, {"tps:ㄚ\u02D9ㄅ", 2}};
  spec.syllables = {"tps:ㄗㄚㆴ"};
  const auto paths = testing::write_lexicon(dir, spec);
  auto index_file = MappedFile::open_readonly(paths.trie);
  ASSERT_TRUE(index_file);
  auto index = prefix_index::PrefixIndex::open(std::move(*index_file), paths.trie);
  ASSERT_TRUE(index);
  std::vector<std::string> pinned;
  for (const ShortKey& k : writer::covered_short_keys(index->transducer())) {
    if (k.kind == kPinnedPartialPrefix) pinned.push_back(k.key);
  }
  std::sort(pinned.begin(), pinned.end());
  std::vector<std::string> expected = {"tps:ㄗㄚㄅ\u0307", "tps:ㄗㄚㆴ\u0307", "tps:ㄚ\u0307"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pinned, expected);
}

}  // namespace
}  // namespace palvo::lexicon::short_keys

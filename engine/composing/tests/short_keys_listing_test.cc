// The short-key table changes how fast a first keystroke is listed, never what is listed: random short buffers
// are listed through the installed lexicon with "short_keys.bin" beside it and again without it. The same holds
// for the memo a listing borrows: phrases typed key by key list as they do without it.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/composing/abbreviation.h"
#include "engine/composing/assembly.h"
#include "engine/composing/keys.h"
#include "engine/composing/lexicon_access.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/prefix_index.h"
#include "engine/lexicon/short_keys.h"
#include "engine/lexicon/writer/association_writer.h"
#include "engine/lexicon/writer/short_keys_writer.h"
#include "engine/phonetics/custom_search.h"
#include "engine/phonetics/tables.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/context.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/score.h"

namespace palvo::composing {
namespace {

namespace fs = std::filesystem;
using continuous::assemble::AssemblyInputs;
using lexicon::continuous::RawCandidate;
using testing::Word;

const std::vector<std::string> kSyllables = {
    "tsiann", "tsia", "tsiah", "tsit", "tsin", "tsing", "tai", "tau", "ta", "tang", "sann", "san", "si", "sin",
    "sing", "kau", "ka", "kang", "khi", "li", "lai", "ho", "hong", "ang", "bo", "bun", "gua", "lang", "phah", "tshut"};

std::string toned(const std::string& syllable, std::mt19937& random) {
  const char last = syllable.back();
  const bool checked = last == 'h' || last == 'p' || last == 't' || last == 'k';
  const std::string tones = checked ? "48" : "12357";
  return syllable + tones[random() % tones.size()];
}

// A word's first syllable as typed in TL (0) or POJ (1) with its tone digit, or with another digit; nothing when
// its face does not begin with letters and a digit.
std::string first_syllable_with_digit(const std::string& roman, std::uint8_t mode, std::mt19937& random) {
  const auto keys = testing::builder_keys(roman);
  const std::string& key = keys[mode == phonetics::kModeTl ? 0 : 2];
  const std::string face = key.substr(key.find(':') + 1);
  std::size_t letters = 0;
  while (letters < face.size() && face[letters] >= 'a' && face[letters] <= 'z') ++letters;
  if (letters == 0 || letters == face.size() || face[letters] < '0' || face[letters] > '9') return {};
  const char digit = random() % 4 == 0 ? static_cast<char>('1' + random() % 8) : face[letters];
  return face.substr(0, letters) + digit;
}

struct RandomWords {
  std::vector<Word> words;
  std::vector<std::string> inventory;
  std::vector<std::string> symbols;  // phonetic symbols the readings begin their syllables with
};

// Words of one to three syllables, some without Han form, from several sources (a variant, a bit-9 source).
RandomWords random_words(std::mt19937& random) {
  RandomWords out;
  std::set<std::string> inventory;
  std::set<std::string> symbols;
  const std::uint16_t sources[] = {0x0001, 0x0002, 0x0004, 0x1001, 0x0201};
  for (int i = 0; i < 220; ++i) {
    const int count = 1 + static_cast<int>(random() % 3);
    std::string roman;
    std::string hanji;
    for (int s = 0; s < count; ++s) {
      const std::string syllable = toned(kSyllables[random() % kSyllables.size()], random);
      for (const std::string& key : testing::builder_keys(syllable)) inventory.insert(key);
      const std::string tps = testing::builder_keys(syllable)[5].substr(4);
      if (!tps.empty()) symbols.insert(tps.substr(0, 3));
      roman += (s > 0 ? "-" : "") + syllable;
      hanji += std::string("\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D").substr(3 * (random() % 6), 3);
    }
    Word word(roman, random() % 5 == 0 ? std::nullopt : std::optional(hanji),
              static_cast<std::uint16_t>(1000 + random() % 6000));
    word.frequency = static_cast<std::uint32_t>(random() % 500);
    word.sources = sources[random() % 5];
    word.keys = testing::builder_keys(roman);
    for (const auto& key : phonetics::custom_search::derive_custom_search_keys(roman)) {
      if (key.form == "abbrev") word.keys.push_back(key.family + "-abbrev:" + key.key);
    }
    out.words.push_back(std::move(word));
  }
  out.inventory.assign(inventory.begin(), inventory.end());
  out.symbols.assign(symbols.begin(), symbols.end());
  return out;
}

// Looks the buffer's whole key up under its pin, a random filter and setting, through the memo and plainly in the
// index, and expects the same records in the same order; the number of records.
std::size_t expect_memo_records_as_looked_up(LookupMemo& memo, const lexicon::handle::EngineState& state,
                                             const std::string& buffer, const shadow::keys::SpanKey& key,
                                             std::uint8_t mode, std::mt19937& random) {
  const std::uint32_t filters[] = {0xFFFFFFFF, 0x1, 0x2, 0x1001, 0x205};
  lexicon::continuous::ContinuousFetchCtx ctx;
  ctx.index = &*state.prefix_index;
  ctx.reader = &*state.dictionary_reader;
  ctx.pin = key.pin;
  ctx.filter_mask = filters[random() % 5];
  ctx.khinsiann = random() % 4 == 0;
  ctx.input_mode = mode;
  auto plain = lexicon::continuous::partial_prefix::partial_prefix_records(key.key, ctx);
  lexicon::continuous::candidate::dedupe_records(plain, ctx.khinsiann);
  const auto& kept = memo.partial_prefix_records(key.key, ctx);
  EXPECT_EQ(kept.size(), plain.size()) << buffer;
  for (std::size_t r = 0; r < std::min(kept.size(), plain.size()); ++r) {
    EXPECT_EQ(kept[r].record.id, plain[r].record.id) << buffer << " record " << r;
    EXPECT_EQ(kept[r].sources, plain[r].sources) << buffer << " record " << r;
  }
  return kept.size();
}

// The user's rows for a listing: custom entries, learned phrases and frequencies of some of the words.
struct GivenRows {
  std::vector<lexicon::CustomEntry> custom;
  std::vector<lexicon::LearnedEntry> learned;
  ranking::score::FrequencyMap frequencies;
  ranking::context::ContextRanks context;
};

GivenRows random_user_rows(const RandomWords& lexicon, std::mt19937& random, std::int64_t now_ms) {
  GivenRows rows;
  for (int i = 0; i < 40; ++i) {
    const Word& word = lexicon.words[random() % lexicon.words.size()];
    switch (random() % 4) {
      case 0:
        rows.custom.push_back({random() % 2 ? std::optional<std::string>("\u81EA" + word.hanji.value_or("")) : std::nullopt,
                               word.roman});
        break;
      case 1:
        if (word.hanji) rows.learned.push_back({*word.hanji + "\u5DF1", word.roman});
        break;
      case 2:
        if (word.hanji) {
          rows.frequencies.by_display[*word.hanji][""] = {static_cast<std::int32_t>(1 + random() % 20),
                                                          now_ms - 1000 * static_cast<std::int64_t>(random() % 1000),
                                                          static_cast<std::int32_t>(random() % 3), now_ms - 5000};
        }
        break;
      default:
        if (word.hanji) rows.context.insert(*word.hanji, "", static_cast<std::uint8_t>(random() % 2));
        break;
    }
  }
  return rows;
}

struct Case {
  std::string buffer;
  std::uint8_t mode;
  std::uint32_t filter;
  bool khinsiann;
  int rows;  // index into the user-row sets; -1: none
};

std::string describe(const Case& c) {
  return fmt::format("buffer {:?} mode {} filter {:#x} khinsiann {} rows {}", c.buffer, c.mode, c.filter,
                     c.khinsiann, c.rows);
}

std::string describe(const std::vector<RawCandidate>& list) {
  std::string out;
  for (const RawCandidate& c : list) {
    out += fmt::format("[{} {} {} {}-{} kind {} id {}] ", c.roman, c.hanji.value_or("-"), c.canonical_tl,
                       c.span.first, c.span.second, c.match_kind, c.record_id);
  }
  return out;
}

class ShortKeysListing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "palvo-short-keys-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    lexicon::handle::state().replace(nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }

  // Writes the lexicon's artefacts and the short-key table the builder would write for them.
  void write_lexicon(const testing::FixtureLexicon& fixture) {
    write("dictionary.fst", fixture.index_bytes());
    write("dictionary.bin", fixture.dictionary_bytes());
    write("syllables.fst", fixture.syllable_bytes());
    auto association = lexicon::writer::write_associations({});
    ASSERT_TRUE(association);
    write("association.bin", *association);
    auto index_file = lexicon::MappedFile::open_readonly(path("dictionary.fst"));
    auto dictionary_file = lexicon::MappedFile::open_readonly(path("dictionary.bin"));
    ASSERT_TRUE(index_file && dictionary_file);
    const auto identity = lexicon::short_keys::identity_of(index_file->bytes(), dictionary_file->bytes());
    auto index = lexicon::prefix_index::PrefixIndex::open(std::move(*index_file), path("dictionary.fst"));
    ASSERT_TRUE(index);
    auto answers = lexicon::writer::short_key_answers(*index, fixture.reader(),
                                                      lexicon::writer::covered_short_keys(index->transducer()),
                                                      0);  // every key: a small lexicon reaches few entries
    table_ = lexicon::writer::write_short_keys(identity, answers);
    // As earlier builders wrote it: no romanised pinned answers.
    std::erase_if(answers, [](const auto& a) { return a.key.kind == lexicon::short_keys::kPinnedRomanPartialPrefix; });
    older_table_ = lexicon::writer::write_short_keys(identity, std::move(answers));
  }

  void install(bool with_table, bool older = false) {
    fs::remove(dir_ / lexicon::short_keys::kFileName);
    if (with_table) write(std::string(lexicon::short_keys::kFileName), older ? older_table_ : table_);
    const auto installed = lexicon::handle::state().install(path("dictionary.fst"), path("dictionary.bin"),
                                                            path("association.bin"), path("syllables.fst"), 1);
    ASSERT_TRUE(installed) << installed.error().text;
  }

  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  // The listing of one case through the installed lexicon; whether the memo had the table. Without
  // `frequencies` the case's rows are given without their stored frequencies, as a fetch first lists.
  std::vector<RawCandidate> list(const Case& c, const std::vector<GivenRows>& rows, bool& had_table,
                                 bool without_memo = false, bool frequencies = true) {
    AssemblyInputs in;
    in.buffer = c.buffer;
    in.mode = c.mode;
    in.filter_mask = c.filter;
    in.khinsiann = c.khinsiann;
    in.now_ms = kNow;
    if (c.rows >= 0) {
      const GivenRows& r = rows[static_cast<std::size_t>(c.rows)];
      in.custom = r.custom;
      in.learned = r.learned;
      if (frequencies) in.frequencies = &r.frequencies;
      in.context = &r.context;
    }
    std::vector<RawCandidate> out;
    InstalledLexicon::instance().with_lexicon([&](const LexiconView& view) {
      had_table = view.memo != nullptr && view.memo->short_keys != nullptr;
      LexiconView plain = view;
      if (without_memo) plain.memo = nullptr;
      out = continuous::assemble::assemble_candidates(plain, in);
    });
    return out;
  }

  static constexpr std::int64_t kNow = 1'760'000'000'000;
  fs::path dir_;
  std::vector<std::uint8_t> table_;
  std::vector<std::uint8_t> older_table_;
};

TEST_F(ShortKeysListing, RandomFirstKeysListTheSameWithAndWithoutTheTable) {
  std::mt19937 random(20261217);
  const RandomWords lexicon = random_words(random);
  const testing::FixtureLexicon fixture(lexicon.words, lexicon.inventory);
  ASSERT_NO_FATAL_FAILURE(write_lexicon(fixture));
  std::vector<GivenRows> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(random_user_rows(lexicon, random, kNow));

  const std::string letters = "tsiankhlgbeoupTSKA";  // mostly letters the readings begin with, some capitals
  const std::uint32_t filters[] = {0xFFFFFFFF, 0x1, 0x2, 0x1001, 0x205};
  std::vector<Case> cases;
  for (int i = 0; i < 600; ++i) {
    Case c;
    c.mode = static_cast<std::uint8_t>(random() % 3);
    const std::size_t length = 1 + random() % (c.mode == phonetics::kModeTps ? 3 : 5);
    if (random() % 2 == 0) {
      // The beginning of a word as typed, without tones or hyphens.
      const auto keys = testing::builder_keys(lexicon.words[random() % lexicon.words.size()].roman);
      const std::string face = c.mode == phonetics::kModeTl ? keys[1].substr(3)
                               : c.mode == phonetics::kModePoj ? keys[3].substr(4)
                                                              : keys[5].substr(4);
      std::string typed;
      for (const char ch : face) {
        if (ch != '-' && ch != ' ') typed += ch;
      }
      c.buffer = typed.substr(0, c.mode == phonetics::kModeTps ? 3 * length : length);
    }
    const bool from_word = !c.buffer.empty();
    for (std::size_t k = 0; !from_word && k < length; ++k) {
      if (c.mode == phonetics::kModeTps) {
        c.buffer += lexicon.symbols[random() % lexicon.symbols.size()];
      } else {
        c.buffer += letters[random() % (random() % 8 == 0 ? letters.size() : 12)];
      }
    }
    c.filter = filters[random() % 5];
    c.khinsiann = random() % 4 == 0;
    c.rows = static_cast<int>(random() % 4) - 1;
    cases.push_back(std::move(c));
  }

  // Phonetic symbols closed by a tone mark: a word's first syllable as typed, the same with its last symbol in
  // another final form, or random symbols and a random mark (a dot above in either of its written forms).
  const std::string marks[] = {"\u02CB", "\u02EA", "\u02CA", "\u02C7", "\u02EB", "\u0307", "\u02D9", "\u02C6"};
  for (int i = 0; i < 300; ++i) {
    Case c;
    c.mode = phonetics::kModeTps;
    const std::string typed = testing::builder_keys(lexicon.words[random() % lexicon.words.size()].roman)[4].substr(4);
    std::size_t end = 0;
    while (end < typed.size() && (static_cast<unsigned char>(typed[end]) & 0xF0) == 0xE0) end += 3;
    switch (random() % 4) {
      case 0:
      case 1:
        c.buffer = typed.substr(0, end + 2);  // the symbols and the mark after them
        break;
      case 2: {
        c.buffer = typed.substr(0, end);
        const std::string swaps[][2] = {{"\u3105", "\u31B4"}, {"\u3109", "\u31B5"}, {"\u310D", "\u31BB"},
                                        {"\u310F", "\u31B7"}, {"\u3107", "\u31AC"}, {"\u3123", "\u310B"},
                                        {"\u3125", "\u31AD"}, {"\u31AD", "\u312B"}};
        for (const auto& [from, to] : swaps) {
          if (c.buffer.size() >= 3 && c.buffer.ends_with(from)) {
            c.buffer.replace(c.buffer.size() - 3, 3, to);
            break;
          }
        }
        c.buffer += typed.substr(end, 2);
        break;
      }
      default:
        for (std::size_t k = 1 + random() % 3; k > 0; --k) c.buffer += lexicon.symbols[random() % lexicon.symbols.size()];
        c.buffer += marks[random() % 8];
        break;
    }
    c.filter = filters[random() % 5];
    c.khinsiann = random() % 4 == 0;
    c.rows = static_cast<int>(random() % 4) - 1;
    cases.push_back(std::move(c));
  }

  // One romanised syllable typed with its tone digit (or another digit), at times capitalised, or with a hyphen
  // before or after it, which gives another pin.
  for (int i = 0; i < 300; ++i) {
    Case c;
    c.mode = static_cast<std::uint8_t>(random() % 2);
    c.buffer = first_syllable_with_digit(lexicon.words[random() % lexicon.words.size()].roman, c.mode, random);
    if (c.buffer.empty()) continue;
    switch (random() % 6) {
      case 0: c.buffer[0] = static_cast<char>(c.buffer[0] - 'a' + 'A'); break;
      case 1: c.buffer += '-'; break;
      case 2: c.buffer.insert(c.buffer.size() - 1, "--"); break;
      default: break;
    }
    c.filter = filters[random() % 5];
    c.khinsiann = random() % 4 == 0;
    c.rows = static_cast<int>(random() % 4) - 1;
    cases.push_back(std::move(c));
  }

  // The cases whose whole-buffer key the table answers: the test is only worth something when many are.
  std::size_t covered = 0;
  std::size_t pinned = 0;
  std::size_t roman_pinned = 0;
  std::size_t abbreviations = 0;
  ASSERT_NO_FATAL_FAILURE(install(true));
  lexicon::handle::state().read([&](const lexicon::handle::EngineState* state) {
    ASSERT_TRUE(state && state->short_keys && state->syllable_inventory);
    const InventorySyllables syllables(*state->syllable_inventory);
    for (const Case& c : cases) {
      const auto key = shadow::keys::whole_buffer_span_key(c.buffer, c.mode, nullptr);
      if (key && state->short_keys->ids(lexicon::short_keys::kPartialPrefix, key->key)) ++covered;
      // A pinned answer serves only the pin its key gives.
      const auto pinned_key = shadow::keys::whole_buffer_span_key(c.buffer, c.mode, &syllables);
      if (pinned_key && !pinned_key->pin.is_off() &&
          lexicon::continuous::TonePin::of_one_mark_tps_key(pinned_key->key) == pinned_key->pin &&
          state->short_keys->ids(lexicon::short_keys::kPinnedPartialPrefix, pinned_key->key)) {
        ++pinned;
      }
      if (pinned_key && !pinned_key->pin.is_off() &&
          lexicon::continuous::TonePin::of_one_digit_roman_key(pinned_key->key) == pinned_key->pin &&
          state->short_keys->ids(lexicon::short_keys::kPinnedRomanPartialPrefix, pinned_key->key)) {
        ++roman_pinned;
      }
      const auto abbreviation = continuous::abbreviation::abbreviation_key(c.buffer, c.mode);
      if (abbreviation && state->short_keys->ids(lexicon::short_keys::kAbbreviation, *abbreviation)) ++abbreviations;
    }
  });
  EXPECT_GT(covered, cases.size() / 4);
  EXPECT_GT(pinned, 150u);
  EXPECT_GT(roman_pinned, 120u);
  EXPECT_GT(abbreviations, 20u);
  std::printf("cases %zu, partial-prefix keys in the table %zu, pinned %zu, romanised pinned %zu, abbreviation keys %zu\n",
              cases.size(), covered, pinned, roman_pinned, abbreviations);

  std::vector<std::vector<RawCandidate>> with_table;
  std::size_t listed = 0;
  for (const Case& c : cases) {
    bool had_table = false;
    with_table.push_back(list(c, rows, had_table));
    ASSERT_TRUE(had_table);
    if (!with_table.back().empty()) ++listed;
  }
  EXPECT_GT(listed, cases.size() / 2);
  std::printf("cases with candidates %zu\n", listed);

  ASSERT_NO_FATAL_FAILURE(install(false));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    bool had_table = true;
    const auto plain = list(cases[i], rows, had_table);
    ASSERT_FALSE(had_table);
    EXPECT_EQ(with_table[i], plain) << describe(cases[i]) << "\nwith the table: " << describe(with_table[i])
                                    << "\nwithout: " << describe(plain);
  }

  // A table written before the romanised pinned answers lists the same: those keys go to the index.
  ASSERT_NO_FATAL_FAILURE(install(true, true));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    bool had_table = false;
    const auto older = list(cases[i], rows, had_table);
    ASSERT_TRUE(had_table);
    EXPECT_EQ(with_table[i], older) << describe(cases[i]) << "\nwith the table: " << describe(with_table[i])
                                    << "\nwith the older table: " << describe(older);
  }
}

// The records a pinned look-up answers from the table are those the index look-up admits under the same pin,
// filter and setting, in the same order, for symbols closed by a mark in each written form of a final consonant.
// (A listing alone would hide a wrong answer: the one-syllable words it mostly holds are listed exactly too.)
TEST_F(ShortKeysListing, PinnedRecordsFromTheTableAreTheIndexLookUps) {
  std::mt19937 random(20261219);
  const RandomWords lexicon = random_words(random);
  const testing::FixtureLexicon fixture(lexicon.words, lexicon.inventory);
  ASSERT_NO_FATAL_FAILURE(write_lexicon(fixture));
  ASSERT_NO_FATAL_FAILURE(install(true));
  const std::string marks[] = {"\u02CB", "\u02EA", "\u02CA", "\u02C7", "\u02EB", "\u0307", "\u02D9", "\u02C6"};
  const std::string finals[] = {"\u3105", "\u31B4", "\u3107", "\u31AC", "\u3123", "\u310B", "\u3125", "\u31AD",
                                "\u312B", "\u310D", "\u31BB"};
  std::size_t from_table = 0;
  std::size_t records = 0;
  lexicon::handle::state().read([&](const lexicon::handle::EngineState* state) {
    ASSERT_TRUE(state && state->short_keys && state->syllable_inventory && state->prefix_index &&
                state->dictionary_reader);
    const InventorySyllables syllables(*state->syllable_inventory);
    LookupMemo memo;
    memo.short_keys = &*state->short_keys;
    for (int i = 0; i < 400; ++i) {
      const std::string typed =
          testing::builder_keys(lexicon.words[random() % lexicon.words.size()].roman)[4].substr(4);
      std::size_t end = 0;
      while (end < typed.size() && (static_cast<unsigned char>(typed[end]) & 0xF0) == 0xE0) end += 3;
      std::string buffer = typed.substr(0, end);
      if (random() % 2 == 0 && !buffer.empty()) buffer.replace(buffer.size() - 3, 3, finals[random() % 11]);
      buffer += random() % 3 == 0 ? marks[random() % 8] : typed.substr(end, 2);
      const auto key = shadow::keys::whole_buffer_span_key(buffer, phonetics::kModeTps, &syllables);
      ASSERT_TRUE(key) << buffer;
      if (state->short_keys->ids(lexicon::short_keys::kPinnedPartialPrefix, key->key) &&
          lexicon::continuous::TonePin::of_one_mark_tps_key(key->key) == key->pin) {
        ++from_table;
      }
      records += expect_memo_records_as_looked_up(memo, *state, buffer, *key, phonetics::kModeTps, random);
    }
  });
  EXPECT_GT(from_table, 100u);
  EXPECT_GT(records, 30u);
  std::printf("pinned keys answered by the table %zu, records %zu\n", from_table, records);
}

// The same for one romanised syllable typed with its tone digit, in TL and POJ: the table's pinned answer is the
// index look-up under the buffer's pin, filter and setting; with a hyphen the buffer's pin is another and the
// index answers.
TEST_F(ShortKeysListing, RomanPinnedRecordsFromTheTableAreTheIndexLookUps) {
  std::mt19937 random(20261220);
  RandomWords lexicon = random_words(random);
  // Readings filed under another tone than their own, as a dictionary files a variant: the key reaches them and
  // the pin refuses them, so an answer worked out without the pin would list them.
  const std::pair<const char*, const char*> filed_under[] = {
      {"tsit8", "tsit4"}, {"tsiah8", "tsiah4"}, {"kau5", "kau2"}, {"ho7", "ho3"}, {"lang1", "lang5"}};
  std::vector<std::string> fixed;
  for (const auto& [own, filed] : filed_under) {
    Word word(own, "\u516B");
    word.keys = testing::builder_keys(filed);
    lexicon.words.push_back(std::move(word));
    fixed.push_back(filed);
  }
  const testing::FixtureLexicon fixture(lexicon.words, lexicon.inventory);
  ASSERT_NO_FATAL_FAILURE(write_lexicon(fixture));
  ASSERT_NO_FATAL_FAILURE(install(true));
  std::size_t from_table = 0;
  std::size_t records = 0;
  lexicon::handle::state().read([&](const lexicon::handle::EngineState* state) {
    ASSERT_TRUE(state && state->short_keys && state->syllable_inventory && state->prefix_index &&
                state->dictionary_reader);
    const InventorySyllables syllables(*state->syllable_inventory);
    LookupMemo memo;
    memo.short_keys = &*state->short_keys;
    for (std::size_t i = 0; i < 400; ++i) {
      const auto mode = i < fixed.size() ? phonetics::kModeTl : static_cast<std::uint8_t>(random() % 2);
      std::string buffer = i < fixed.size() ? fixed[i]
                                            : first_syllable_with_digit(
                                                  lexicon.words[random() % lexicon.words.size()].roman, mode, random);
      if (buffer.empty()) continue;
      if (random() % 5 == 0) buffer += '-';
      const auto key = shadow::keys::whole_buffer_span_key(buffer, mode, &syllables);
      ASSERT_TRUE(key) << buffer;
      if (state->short_keys->ids(lexicon::short_keys::kPinnedRomanPartialPrefix, key->key) &&
          lexicon::continuous::TonePin::of_one_digit_roman_key(key->key) == key->pin) {
        ++from_table;
      }
      records += expect_memo_records_as_looked_up(memo, *state, buffer, *key, mode, random);
    }
  });
  EXPECT_GT(from_table, 150u);
  EXPECT_GT(records, 100u);
  std::printf("romanised pinned keys answered by the table %zu, records %zu\n", from_table, records);
}

// Phrases of a few words typed key by key, in TL, POJ and phonetic symbols (tone marks closing syllables), with
// and without user rows whose custom entries are written in every family: each buffer lists through the memo,
// kept from key to key as in a session, as it lists without one. As a fetch does, each buffer with user rows is
// listed twice, without the stored frequencies and then with them: what the memo keeps of the first listing
// must not leak into the second.
TEST_F(ShortKeysListing, TypedPhrasesListAsWithoutTheMemo) {
  std::mt19937 random(20261218);
  const RandomWords lexicon = random_words(random);
  const testing::FixtureLexicon fixture(lexicon.words, lexicon.inventory);
  ASSERT_NO_FATAL_FAILURE(write_lexicon(fixture));
  std::vector<GivenRows> rows;
  for (int i = 0; i < 3; ++i) {
    GivenRows given = random_user_rows(lexicon, random, kNow);
    for (int k = 0; k < 30; ++k) {
      const Word& word = lexicon.words[random() % lexicon.words.size()];
      const auto keys = testing::builder_keys(word.roman);
      const std::string poj = lexicon::continuous::forms::rewrite_display(word.roman, true, false, false);
      const std::string written[] = {word.roman, poj, keys[4].substr(4)};
      given.custom.push_back({random() % 2 ? std::optional<std::string>("\u4EBA") : std::nullopt, written[random() % 3]});
    }
    rows.push_back(std::move(given));
  }
  ASSERT_NO_FATAL_FAILURE(install(random() % 2 == 0));

  std::size_t buffers = 0;
  std::size_t custom_listed = 0;
  std::size_t frequencies_changed = 0;  // buffers whose list the stored frequencies reorder
  for (int phrase = 0; phrase < 36; ++phrase) {
    Case c;
    c.mode = static_cast<std::uint8_t>(phrase % 3);
    c.filter = random() % 3 == 0 ? 0x1 : 0xFFFFFFFF;
    c.khinsiann = random() % 4 == 0;
    c.rows = static_cast<int>(random() % 4) - 1;
    std::string typed;
    const int words = 2 + static_cast<int>(random() % 4);
    for (int w = 0; w < words; ++w) {
      const auto keys = testing::builder_keys(lexicon.words[random() % lexicon.words.size()].roman);
      const std::string& face = keys[c.mode == phonetics::kModeTl ? 0 : c.mode == phonetics::kModePoj ? 2 : 4];
      for (const char ch : face.substr(face.find(':') + 1)) {
        if (ch != '-' && ch != ' ') typed += ch;
      }
      if (c.mode != phonetics::kModeTps && random() % 3 == 0) typed += '-';
    }
    // Key by key: whole characters at a time.
    for (std::size_t end = 1; end <= typed.size(); ++end) {
      if (end < typed.size() && (static_cast<unsigned char>(typed[end]) & 0xC0) == 0x80) continue;
      c.buffer = typed.substr(0, end);
      bool had_table = false;
      if (c.rows >= 0) {
        const auto first = list(c, rows, had_table, false, false);
        const auto plain_first = list(c, rows, had_table, true, false);
        ASSERT_EQ(first, plain_first) << describe(c) << " (no frequencies)\nwith the memo: " << describe(first)
                                      << "\nwithout: " << describe(plain_first);
        if (first != list(c, rows, had_table, true)) ++frequencies_changed;
      }
      const auto kept = list(c, rows, had_table);
      const auto plain = list(c, rows, had_table, true);
      ASSERT_EQ(kept, plain) << describe(c) << "\nwith the memo: " << describe(kept) << "\nwithout: " << describe(plain);
      ++buffers;
      custom_listed += static_cast<std::size_t>(
          std::count_if(kept.begin(), kept.end(), [](const RawCandidate& r) { return r.is_custom; }));
    }
  }
  // Only worth something when custom entries were listed and the frequencies changed lists.
  EXPECT_GT(custom_listed, 20u);
  EXPECT_GT(frequencies_changed, 20u);
  std::printf("buffers %zu, custom candidates listed %zu, lists the frequencies changed %zu\n", buffers,
              custom_listed, frequencies_changed);
}

}  // namespace
}  // namespace palvo::composing

#include "engine/composing/conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/composing/lexicon_access.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/composing/walk.h"

namespace palvo::composing {
namespace {

using testing::FixtureLexicon;
using testing::Word;

const std::vector<Word>& tps_words() {
  static const std::vector<Word> words = {
      {"tai5-uan5", "臺灣", 3000}, {"tai5", "臺", 4000}, {"uan5", "員", 4000},
      {"gua2", "我", 2000},        {"li2", "你", 2000},  {"ga2", "雅", 3000},
  };
  return words;
}

const std::vector<std::string>& tps_syllables() {
  static const std::vector<std::string> syllables = {"tps:ㄉㄞ", "tps:ㄉㄞˊ", "tps:ㄨㄢ", "tps:ㄨㄢˊ", "tps:ㆣㄨㄚ",
                                                     "tps:ㆣㄨㄚˋ", "tps:ㄌㄧ", "tps:ㄌㄧˋ", "tps:ㆣㄚ", "tps:ㆣㄚˋ"};
  return syllables;
}

// Counts the conversion walks: the engine asks the port for user rows once per walk.
class CountingPort final : public ConversionFrequency {
 public:
  UserRows rows_for_edge_keys(const std::vector<std::string>& keys) override {
    ++walks;
    last_keys = keys;
    return {};
  }
  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) override {
    last_words = words;
    return {};
  }
  std::int64_t now_ms() override { return 1'700'000'000'000; }

  int walks = 0;
  std::vector<std::string> last_keys;
  std::vector<std::string> last_words;
};

engine::AppConfig tps_config() {
  engine::AppConfig config;
  config.set_input_mode("tps");
  config.mutable_hanji_conversion();
  return config;
}

std::vector<std::string> texts(const std::optional<EngineState>& state) {
  std::vector<std::string> out;
  if (!state || !state->conversion) return out;
  for (const auto& s : state->conversion->segments) out.push_back(s.text);
  return out;
}

class ConversionCache : public ::testing::Test {
 protected:
  void store(std::string buffer, std::size_t caret) {
    transition::set_continuous(slot, std::move(buffer), caret, {}, config, &port, lexicon);
  }
  void store_at_end(const std::string& buffer) { store(buffer, buffer.size()); }

  FixtureLexicon lexicon{tps_words(), tps_syllables()};
  CountingPort port;
  engine::AppConfig config = tps_config();
  std::optional<EngineState> slot;
};

TEST_F(ConversionCache, NothingConvertsBeforeTheFirstClosedSyllable) {
  store_at_end("ㄉㄞ");
  ASSERT_TRUE(slot);
  EXPECT_FALSE(slot->conversion);
  EXPECT_EQ(port.walks, 0);
  store_at_end("ㄉㄞˊ");
  EXPECT_THAT(texts(slot), ::testing::ElementsAre("臺"));
  EXPECT_EQ(port.walks, 1);
  EXPECT_THAT(port.last_keys, ::testing::ElementsAre("ㄉㄞ"));
  EXPECT_THAT(port.last_words, ::testing::ElementsAre("臺"));
}

TEST_F(ConversionCache, TypingBehindTheLastClosedSyllableCopiesTheWords) {
  store_at_end("ㄉㄞˊ");
  const Conversion before = *slot->conversion;
  store_at_end("ㄉㄞˊㄨ");
  store_at_end("ㄉㄞˊㄨㄢ");
  EXPECT_EQ(port.walks, 1);
  EXPECT_EQ(*slot->conversion, before);
  // The tone mark closes the next syllable: the whole closed prefix is walked again.
  store_at_end("ㄉㄞˊㄨㄢˊ");
  EXPECT_EQ(port.walks, 2);
  EXPECT_THAT(texts(slot), ::testing::ElementsAre("臺灣"));
  EXPECT_EQ(slot->conversion->segments[0].end, 16u);
  EXPECT_EQ(slot->conversion->segments[0].reading, "tai5-uan5");
  EXPECT_EQ(slot->conversion->segments[0].syllable_count, 2);
}

TEST_F(ConversionCache, CaretMoveReusesWithoutTouchingTheLexiconOrSnapping) {
  store_at_end("ㄉㄞˊㄨㄢˊ");
  const int uses = lexicon.uses;
  store("ㄉㄞˊㄨㄢˊ", 3);
  EXPECT_EQ(lexicon.uses, uses);
  EXPECT_EQ(port.walks, 1);
  EXPECT_EQ(slot->caret, 3u);
  EXPECT_THAT(texts(slot), ::testing::ElementsAre("臺灣"));
}

TEST_F(ConversionCache, RecomputedConversionSnapsACaretInsideAWord) {
  store("ㄉㄞˊㄨㄢˊ", 3);
  EXPECT_EQ(slot->caret, 16u);
}

TEST_F(ConversionCache, DeletingAClosingMarkKeepsTheWordsAroundTheEdit) {
  store("ㆣㄨㄚˋㄌㄧˋ", 11);
  EXPECT_THAT(texts(slot), ::testing::ElementsAre("我", "你"));
  ASSERT_EQ(port.walks, 1);
  // Backspace over the mark of 我: its stretch stays unconverted, 你 keeps its word shifted by two bytes.
  store("ㆣㄨㄚㄌㄧˋ", 9);
  EXPECT_EQ(port.walks, 1);
  ASSERT_EQ(slot->conversion->segments.size(), 1u);
  EXPECT_EQ(slot->conversion->segments[0].text, "你");
  EXPECT_EQ(slot->conversion->segments[0].start, 9u);
  EXPECT_EQ(slot->conversion->segments[0].end, 17u);
  EXPECT_EQ(slot->caret, 9u);
}

TEST_F(ConversionCache, AnEditThatLeavesTheWordClosedWalksAgain) {
  store("ㆣㄨㄚˋㄌㄧˋ", 6);
  ASSERT_EQ(port.walks, 1);
  store("ㆣㄚˋㄌㄧˋ", 3);  // ㄨ deleted; ㆣㄚˋ is still closed
  EXPECT_EQ(port.walks, 2);
  EXPECT_THAT(texts(slot), ::testing::ElementsAre("雅", "你"));
  EXPECT_EQ(slot->caret, 8u);  // snapped to the end of 雅
}

TEST_F(ConversionCache, ChangedSettingsRecomputeFromScratch) {
  store_at_end("ㄉㄞˊ");
  config.set_khinsiann_in_hanji(true);
  store_at_end("ㄉㄞˊ");
  EXPECT_EQ(port.walks, 2);
  EXPECT_TRUE(slot->conversion->khinsiann_in_hanji);
  config.mutable_dictionary_sources()->set_kautian(true);
  store_at_end("ㄉㄞˊ");
  EXPECT_EQ(port.walks, 3);
  EXPECT_NE(slot->conversion->filter_mask, 0xFFFFFFFFu);
}

TEST_F(ConversionCache, NoConversionForRomanTextOrWithoutHanConversion) {
  store_at_end("tai5");
  EXPECT_FALSE(slot->conversion);
  config.clear_hanji_conversion();
  store_at_end("ㄉㄞˊ");
  EXPECT_FALSE(slot->conversion);
  EXPECT_EQ(port.walks, 0);
}

TEST_F(ConversionCache, WithoutAPortTheWalkRunsWithoutUserRows) {
  transition::set_continuous(slot, "ㄉㄞˊㄨㄢˊ", 16, {}, config, nullptr, lexicon);
  EXPECT_THAT(texts(slot), ::testing::ElementsAre("臺灣"));
}

// The port's rows reach the walk: a custom entry for ㄌㄧ beats the dictionary word, and every word the walk may
// pick is asked for its frequencies.
class RowsPort final : public ConversionFrequency {
 public:
  UserRows rows_for_edge_keys(const std::vector<std::string>& keys) override {
    UserRows rows;
    if (std::find(keys.begin(), keys.end(), "ㄌㄧ") != keys.end()) {
      rows.custom.push_back({"汝", "li2"});
      rows.custom.push_back({std::nullopt, "ㄌㄧˋ"});
      rows.learned.push_back({"你你", "li2-li2"});
    }
    return rows;
  }
  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) override {
    asked = words;
    return {};
  }
  std::int64_t now_ms() override { return 0; }
  std::vector<std::string> asked;
};

TEST(Convert, UserRowsFromThePortJoinTheWalk) {
  const FixtureLexicon lexicon(tps_words(), tps_syllables());
  RowsPort port;
  std::optional<EngineState> slot;
  transition::set_continuous(slot, "ㄌㄧˋ", 8, {}, tps_config(), &port, lexicon);
  EXPECT_THAT(texts(slot), ::testing::ElementsAre("汝"));
  EXPECT_THAT(port.asked, ::testing::ElementsAre("你", "汝", "ㄌㄧˋ", "你你"));
}

// The fixture's dictionary lent with one memo from call to call, as the installed lexicon lends its own.
class MemoLexicon final : public LexiconAccess {
 public:
  explicit MemoLexicon(const FixtureLexicon& base) : base_(base) {}
  bool with_lexicon(const std::function<void(const LexiconView&)>& use) const override {
    LexiconView view = base_.view();
    view.memo = &memo;
    use(view);
    return true;
  }
  mutable LookupMemo memo;

 private:
  const FixtureLexicon& base_;
};

// Answers user rows for some keys and records every question, so two conversions can be compared by what they
// asked as well as by what they answered.
class AskedPort final : public ConversionFrequency {
 public:
  UserRows rows_for_edge_keys(const std::vector<std::string>& keys) override {
    asked_keys = keys;
    UserRows rows;
    if (std::find(keys.begin(), keys.end(), "ㄌㄧ") != keys.end()) rows.custom.push_back({"汝", "li2"});
    if (std::find(keys.begin(), keys.end(), "ㄉㄞㄨㄢ") != keys.end()) rows.learned.push_back({"台員", "tai5-uan5"});
    return rows;
  }
  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) override {
    asked_words = words;
    ranking::score::FrequencyMap map;
    if (with_frequency) map.by_display["員"]["uan5"] = ranking::score::FrequencyData{3, now - 4000, 0, 0};
    return map;
  }
  std::int64_t now_ms() override { return now; }

  bool with_frequency = false;
  std::int64_t now = 1'700'000'000'000;
  std::vector<std::string> asked_keys;
  std::vector<std::string> asked_words;
};

// Conversions lend the memo from key to key, each listing walks the text after the converted words in between,
// and a conversion takes up its own last walk and finds its edges' texts and words where that walk left them. A
// random table of symbol typing (symbols and tone marks added at the end or inside, keys taken back, spaces),
// with stored frequencies now and then, must convert exactly as without the memo and ask the port the same.
TEST(ConvertMemo, TypingConvertsAsWithoutTheMemo) {
  const FixtureLexicon plain(tps_words(), tps_syllables());
  const MemoLexicon remembered(plain);
  // Syllables typed a symbol at a time, most with their tone mark, some closed by a space.
  const std::vector<std::vector<std::string>> syllables = {
      {"ㄉ", "ㄞ", "ˊ"}, {"ㄨ", "ㄢ", "ˊ"}, {"ㆣ", "ㄨ", "ㄚ", "ˋ"}, {"ㄌ", "ㄧ", "ˋ"}, {"ㆣ", "ㄚ", "ˋ"},
      {"ㄉ", "ㄞ", " "},  {"ㄌ", "ㄧ"},      {"ㄨ", "ㄢ"}};
  std::vector<std::string> pending;
  std::mt19937 random(20261217);
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  const auto boundary_at_or_before = [](const std::string& text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
  };
  AskedPort plain_port;
  AskedPort memo_port;
  std::optional<EngineState> plain_slot;
  std::optional<EngineState> memo_slot;
  const engine::AppConfig config = tps_config();
  std::string buffer;
  std::size_t caret = 0;
  int long_conversions = 0;
  for (int step = 0; step < 1000; ++step) {
    // Mostly the next symbol typed at the end or the last one taken back (and typed again); now and then an edit
    // inside, with the caret left there for one key.
    const std::size_t what = pick(40);
    if (what < 30 || buffer.empty()) {
      if (pending.empty()) {
        const auto& syllable = syllables[pick(syllables.size())];
        pending.assign(syllable.rbegin(), syllable.rend());
      }
      buffer += pending.back();
      pending.pop_back();
      caret = buffer.size();
    } else if (what < 38) {
      const std::size_t at = boundary_at_or_before(buffer, buffer.size() - 1);
      pending.push_back(buffer.substr(at));
      buffer.erase(at);
      caret = buffer.size();
    } else if (what == 38) {
      const std::size_t at = boundary_at_or_before(buffer, pick(buffer.size()));
      std::size_t length = 1;
      while (at + length < buffer.size() && (static_cast<unsigned char>(buffer[at + length]) & 0xC0) == 0x80) ++length;
      buffer.erase(at, length);
      caret = at;
    } else {
      const auto& syllable = syllables[pick(syllables.size())];
      const std::string& key = syllable[pick(syllable.size())];
      caret = boundary_at_or_before(buffer, pick(buffer.size() + 1));
      buffer.insert(caret, key);
      caret += key.size();
    }
    if (buffer.size() > 150 || pick(40) == 0) {
      buffer.clear();
      caret = 0;
      pending.clear();
    }
    plain_port.with_frequency = memo_port.with_frequency = pick(4) == 0;
    plain_port.now = memo_port.now = plain_port.now + 137;
    plain_port.asked_keys.clear();
    plain_port.asked_words.clear();
    memo_port.asked_keys.clear();
    memo_port.asked_words.clear();
    transition::set_continuous(plain_slot, buffer, caret, {}, config, &plain_port, plain);
    transition::set_continuous(memo_slot, buffer, caret, {}, config, &memo_port, remembered);
    ASSERT_EQ(plain_slot->caret, memo_slot->caret) << buffer;
    ASSERT_EQ(plain_slot->conversion.has_value(), memo_slot->conversion.has_value()) << buffer;
    if (plain_slot->conversion) {
      EXPECT_EQ(plain_slot->conversion->segments, memo_slot->conversion->segments) << buffer;
      if (plain_slot->conversion->segments.size() >= 3) ++long_conversions;
    }
    EXPECT_EQ(plain_port.asked_keys, memo_port.asked_keys) << buffer;
    EXPECT_EQ(plain_port.asked_words, memo_port.asked_words) << buffer;
    caret = plain_slot->caret;
    // The listing's walk of the text after the converted words, in its own lane of the same memo.
    std::size_t from = 0;
    if (plain_slot->conversion && !plain_slot->conversion->segments.empty()) {
      from = plain_slot->conversion->segments.back().start;
    }
    remembered.with_lexicon([&](const LexiconView& view) {
      const auto listed = shadow::keys::build_continuous_keys(std::string_view(buffer).substr(from), *view.syllables, 2);
      lexicon::continuous::ContinuousFetchCtx ctx;
      ctx.index = view.index;
      ctx.reader = view.reader;
      ctx.input_mode = 2;
      (void)continuous::walk::walk_buffer(listed, *view.syllables, ctx, &view.memo->edges);
    });
  }
  // The table reaches buffers of several words, where the memo has walks to take up.
  EXPECT_GT(long_conversions, 100);
}

// The user's rows as stores hold them: entries filed under toneless keys (an entry under several), learned
// phrases, keys whose learned phrases cannot be read, and a version of each source that moves with every change.
struct HeldRows {
  struct Custom {
    std::uint64_t id = 0;
    std::vector<std::string> keys;
    lexicon::CustomEntry entry;
  };
  struct Learned {
    std::uint64_t id = 0;
    std::string key;
    lexicon::LearnedEntry entry;
  };
  std::vector<Custom> custom;
  std::vector<Learned> learned;
  std::vector<std::string> unreadable;
  std::uint64_t custom_version = 1;
  std::uint64_t learned_version = 1;

  EdgeKeyRows rows_of(const std::string& key) const {
    EdgeKeyRows rows;
    for (const Custom& c : custom) {
      if (std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end()) rows.custom.emplace_back(c.id, c.entry);
    }
    for (const Learned& l : learned) {
      if (l.key == key) rows.learned.emplace_back(l.id, l.entry);
    }
    rows.learned_unreadable = std::find(unreadable.begin(), unreadable.end(), key) != unreadable.end();
    return rows;
  }
};

// A port over held rows: the whole look-up of keys (each entry once, in key order; no learned phrase when one key's
// cannot be read) and, when it keeps rows, the same key by key with the versions as marks (0 for a source holding
// nothing). A busy port answers nothing for keeping.
class HeldRowsPort final : public ConversionFrequency {
 public:
  HeldRowsPort(const HeldRows& held, bool keeps) : held_(held), keeps_(keeps) {}

  UserRows rows_for_edge_keys(const std::vector<std::string>& keys) override {
    asked_whole += keys.size();
    UserRows rows;
    std::set<std::uint64_t> custom_seen;
    std::set<std::uint64_t> learned_seen;
    bool unreadable = false;
    for (const std::string& key : keys) {
      const EdgeKeyRows found = held_.rows_of(key);
      for (const auto& [id, entry] : found.custom) {
        if (custom_seen.insert(id).second) rows.custom.push_back(entry);
      }
      unreadable = unreadable || found.learned_unreadable;
      for (const auto& [id, entry] : found.learned) {
        if (learned_seen.insert(id).second) rows.learned.push_back(entry);
      }
    }
    if (unreadable) rows.learned.clear();
    return rows;
  }
  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& /*words*/) override { return {}; }
  std::int64_t now_ms() override { return 1'700'000'000'000; }
  std::optional<EdgeRowsMarks> edge_rows_marks() override {
    if (!keeps_ || busy) return std::nullopt;
    return marks();
  }
  std::optional<EdgeRowsByKey> rows_for_each_edge_key(const std::vector<std::string>& keys) override {
    if (!keeps_ || busy) return std::nullopt;
    asked_each += keys.size();
    EdgeRowsByKey answer{marks(), {}};
    for (const std::string& key : keys) answer.rows.push_back(held_.rows_of(key));
    return answer;
  }

  bool busy = false;
  std::size_t asked_whole = 0;  // keys asked in whole look-ups
  std::size_t asked_each = 0;   // keys asked one by one

 private:
  // A source that holds nothing answers nothing: its mark is 0.
  EdgeRowsMarks marks() const {
    return EdgeRowsMarks{held_.custom.empty() ? 0 : held_.custom_version,
                         held_.learned.empty() ? 0 : held_.learned_version};
  }

  const HeldRows& held_;
  bool keeps_;
};

// A conversion that keeps the stored rows of its edge keys from key to key converts exactly as one that asks for
// all of them every time, while custom entries and learned phrases come and go between keys, a key's phrases
// become unreadable, and the stores are now and then busy; and it asks for far fewer keys.
TEST(ConvertMemo, KeptUserRowsConvertAsRowsAskedAfresh) {
  const FixtureLexicon plain(tps_words(), tps_syllables());
  const MemoLexicon remembered(plain);
  const std::vector<std::vector<std::string>> syllables = {
      {"ㄉ", "ㄞ", "ˊ"}, {"ㄨ", "ㄢ", "ˊ"}, {"ㆣ", "ㄨ", "ㄚ", "ˋ"}, {"ㄌ", "ㄧ", "ˋ"}, {"ㆣ", "ㄚ", "ˋ"}, {"ㄉ", "ㄞ", " "}};
  const std::vector<std::string> keys = {"ㄌㄧ", "ㄉㄞ", "ㄨㄢ", "ㄉㄞㄨㄢ", "ㆣㄨㄚ", "ㆣㄚ", "ㄌㄧㄌㄧ", "ㆣㄨㄚㄌㄧ"};
  const std::vector<lexicon::CustomEntry> customs = {{"汝", "li2"},       {std::nullopt, "ㄌㄧˋ"}, {"台", "tai5"},
                                                     {"台員", "tai5-uan5"}, {"娃", "gua2"},        {"我你", "gua2-li2"}};
  const std::vector<lexicon::LearnedEntry> learned = {
      {"台員", "tai5-uan5"}, {"你你", "li2-li2"}, {"雅", "ga2"}, {"我你", "gua2-li2"}};
  std::mt19937 random(20261218);
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  HeldRows held;
  std::uint64_t next_id = 1;
  HeldRowsPort plain_port(held, false);
  HeldRowsPort memo_port(held, true);
  std::optional<EngineState> plain_slot;
  std::optional<EngineState> memo_slot;
  const engine::AppConfig config = tps_config();
  std::string buffer;
  std::vector<std::string> pending;
  int with_user_rows = 0;
  for (int step = 0; step < 1500; ++step) {
    switch (pick(72)) {
      case 0:
        held.custom.push_back({next_id++, {keys[pick(keys.size())]}, customs[pick(customs.size())]});
        if (pick(2) == 0) held.custom.back().keys.push_back(keys[pick(keys.size())]);
        ++held.custom_version;
        break;
      case 1:
        if (!held.custom.empty()) held.custom.erase(held.custom.begin() + static_cast<std::ptrdiff_t>(pick(held.custom.size())));
        ++held.custom_version;
        break;
      case 2:
        held.learned.push_back({next_id++, keys[pick(keys.size())], learned[pick(learned.size())]});
        ++held.learned_version;
        break;
      case 3:
        if (!held.learned.empty()) held.learned.erase(held.learned.begin() + static_cast<std::ptrdiff_t>(pick(held.learned.size())));
        ++held.learned_version;
        break;
      case 4:
        if (held.unreadable.empty()) {
          held.unreadable.push_back(keys[pick(keys.size())]);
        } else {
          held.unreadable.clear();
        }
        ++held.learned_version;
        break;
      default:
        break;
    }
    memo_port.busy = pick(25) == 0;
    // Mostly the next symbol at the end, now and then one taken back or the buffer started again.
    const std::size_t what = pick(20);
    if (what < 17 || buffer.empty()) {
      if (pending.empty()) {
        const auto& syllable = syllables[pick(syllables.size())];
        pending.assign(syllable.rbegin(), syllable.rend());
      }
      buffer += pending.back();
      pending.pop_back();
    } else if (what < 19) {
      std::size_t at = buffer.size() - 1;
      while (at > 0 && (static_cast<unsigned char>(buffer[at]) & 0xC0) == 0x80) --at;
      buffer.erase(at);
      pending.clear();
    } else {
      buffer.clear();
      pending.clear();
    }
    if (buffer.size() > 120) buffer.clear();
    transition::set_continuous(plain_slot, buffer, buffer.size(), {}, config, &plain_port, plain);
    transition::set_continuous(memo_slot, buffer, buffer.size(), {}, config, &memo_port, remembered);
    ASSERT_EQ(plain_slot->conversion.has_value(), memo_slot->conversion.has_value()) << buffer;
    if (plain_slot->conversion) {
      ASSERT_EQ(plain_slot->conversion->segments, memo_slot->conversion->segments) << "step " << step << ": " << buffer;
      if (!held.custom.empty() || !held.learned.empty()) ++with_user_rows;
    }
  }
  EXPECT_GT(with_user_rows, 500);
  // The kept rows answered many keys: fewer were asked, one by one or whole (when busy), though every change
  // drops them.
  EXPECT_LT(2 * (memo_port.asked_each + memo_port.asked_whole), plain_port.asked_whole);
}

TEST(ClosingEnds, ToneMarksAndTypedSpacesClose) {
  const FixtureLexicon lexicon(tps_words(), tps_syllables());
  using ::testing::Contains;
  using ::testing::Each;
  EXPECT_TRUE(conversion::closing_ends("ㄉㄞ", lexicon.syllables()).empty());
  EXPECT_THAT(conversion::closing_ends("ㄉㄞˊ", lexicon.syllables()), Each(8u));
  // A space after an unmarked syllable closes it, and the end covers the space.
  EXPECT_THAT(conversion::closing_ends("ㄉㄞ ㄨㄢ", lexicon.syllables()), Contains(7u));
  EXPECT_THAT(conversion::closing_ends("ㄉㄞ ㄨㄢ", lexicon.syllables()), Each(7u));
}

TEST(ClosingEnds, TheSetHoldsTheSameEndsOnceEach) {
  const FixtureLexicon lexicon(tps_words(), tps_syllables());
  for (const std::string buffer : {"ㄉㄞˊㄨㄢˊ", "ㄉㄞ ㄨㄢ ", "ㆣㄨㄚㄌㄧˋ", "ㄉㄞ", "ㆣㄨㄚˋ ㄌㄧ ㄉㄞˊ", ""}) {
    auto all = conversion::closing_ends(buffer, lexicon.syllables());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(conversion::closing_end_set(buffer, lexicon.syllables()), all) << buffer;
  }
}

// A memo lent from key to key answers the positions the last buffer's syllables reached where the next begins the
// same: over a random table of symbol typing (syllables a symbol at a time, spaces, keys taken back, edits and
// breaks anywhere, long runs), the ends stay those of the plain set.
TEST(ClosingEnds, TheMemoAnswersAsThePlainSet) {
  const FixtureLexicon lexicon(tps_words(), tps_syllables());
  const std::vector<std::string> syllables = {"ㄉㄞˊ", "ㄨㄢˊ", "ㆣㄨㄚˋ", "ㄌㄧˋ", "ㆣㄚˋ", "ㄉㄞ ", "ㄌㄧ", "ㄨㄢ", "ㄉㄞ", "a", "-", " "};
  std::mt19937 random(1217);
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  LookupMemo memo;
  std::string buffer;
  int closed = 0;
  for (int step = 0; step < 3000; ++step) {
    const std::size_t what = pick(20);
    if (what < 15 || buffer.empty()) {
      const std::string& syllable = syllables[pick(syllables.size())];
      // A symbol at a time, as typed.
      const std::size_t at = what == 0 ? pick(buffer.size() + 1) : buffer.size();
      std::size_t length = 1;
      while (length < syllable.size() && (static_cast<unsigned char>(syllable[length]) & 0xC0) == 0x80) ++length;
      std::size_t where = at;
      while (where > 0 && where < buffer.size() && (static_cast<unsigned char>(buffer[where]) & 0xC0) == 0x80) --where;
      buffer.insert(where, syllable.substr(0, what == 1 ? length : syllable.size()));
    } else {
      std::size_t at = what == 19 ? pick(buffer.size()) : buffer.size() - 1;
      while (at > 0 && (static_cast<unsigned char>(buffer[at]) & 0xC0) == 0x80) --at;
      std::size_t length = 1;
      while (at + length < buffer.size() && (static_cast<unsigned char>(buffer[at + length]) & 0xC0) == 0x80) ++length;
      buffer.erase(at, length);
    }
    if (buffer.size() > 400 || pick(150) == 0) buffer.clear();
    const auto plain = conversion::closing_end_set(buffer, lexicon.syllables());
    ASSERT_EQ(plain, conversion::closing_end_set(buffer, lexicon.syllables(), &memo)) << buffer;
    if (plain.size() >= 5) ++closed;
  }
  // The table reaches buffers of several closed syllables, where the memo has something to take up.
  EXPECT_GT(closed, 100);
}

TEST(PiecesBefore, WholeSegmentsAndUnconvertedGaps) {
  const std::string buffer = "ㆣㄨㄚㄌㄧˋ ㄉㄞ";
  const std::vector<ConvertedSegment> segments = {{"你", "li2", "你", 9, 18, 1}};
  auto pieces = conversion::pieces_before(segments, buffer, buffer.size());
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, "ㆣㄨㄚ");
  EXPECT_EQ(pieces[0].syllable_count, 0);
  EXPECT_EQ(pieces[1].text, "你");
  EXPECT_EQ(pieces[2].text, "ㄉㄞ");
  // A limit inside a segment stops at the last whole one and fills up to the limit.
  pieces = conversion::pieces_before(segments, buffer, 12);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].end, 12u);
  EXPECT_EQ(pieces[0].text, "ㆣㄨㄚㄌ");
}

TEST(NailedAsShown, FollowsTheNailedBefore) {
  const std::string buffer = "ㆣㄨㄚˋㄌㄧˋ";
  NailedSegment first;
  first.span_end = 5;
  const NailedSegment nailed =
      conversion::nailed_as_shown({"你", "li2", "你", 11, 19, 1}, buffer, std::vector<NailedSegment>{first});
  EXPECT_EQ(nailed.typed_text, "ㄌㄧˋ");
  EXPECT_EQ(nailed.span_start, 5u);
  EXPECT_EQ(nailed.span_end, 13u);
  EXPECT_FALSE(nailed.picked);
  EXPECT_EQ(nailed.shown_text, "你");
}

TEST(IsRequested, NailedTypedTextCounts) {
  engine::AppConfig config = tps_config();
  NailedSegment nailed;
  nailed.typed_text = "ㄌㄧˋ";
  EXPECT_TRUE(conversion::is_requested_for_composition({nailed}, "abc", config));
  EXPECT_FALSE(conversion::is_requested_for_composition({}, "abc", config));
  config.clear_hanji_conversion();
  EXPECT_FALSE(conversion::is_requested_for_composition({nailed}, "ㄌㄧˋ", config));
}

}  // namespace
}  // namespace palvo::composing

#include "engine/composing/kept_rows.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/phonetics/khinsiann.h"

namespace palvo::composing::conversion {
namespace {

// Rows under a few keys, each entry with its id; the marks move when they change.
class KeyedPort final : public ConversionFrequency {
 public:
  UserRows rows_for_edge_keys(const std::vector<std::string>& keys) override {
    ++asked_whole;
    UserRows rows;
    std::set<std::uint64_t> custom_seen;
    std::set<std::uint64_t> learned_seen;
    for (const std::string& key : keys) {
      const EdgeKeyRows found = rows_of(key);
      for (const auto& [id, entry] : found.custom) {
        if (custom_seen.insert(id).second) rows.custom.push_back(entry);
      }
      for (const auto& [id, entry] : found.learned) {
        if (learned_seen.insert(id).second) rows.learned.push_back(entry);
      }
    }
    return rows;
  }
  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>&) override { return {}; }
  std::int64_t now_ms() override { return 1; }
  std::optional<EdgeRowsMarks> edge_rows_marks() override { return EdgeRowsMarks{version, version}; }
  std::optional<EdgeRowsByKey> rows_for_each_edge_key(const std::vector<std::string>& keys) override {
    asked_each += keys.size();
    EdgeRowsByKey answer{EdgeRowsMarks{version, version}, {}};
    for (const std::string& key : keys) answer.rows.push_back(rows_of(key));
    return answer;
  }

  EdgeKeyRows rows_of(const std::string& key) const {
    EdgeKeyRows rows;
    const auto it = filed.find(key);
    if (it == filed.end()) return rows;
    for (const std::uint64_t id : it->second) {
      std::string number = std::to_string(id);
      rows.custom.emplace_back(id, lexicon::CustomEntry{std::string("字").append(number), key});
      if (id % 3 == 0) rows.learned.emplace_back(id, lexicon::LearnedEntry{std::string("詞").append(number), key});
    }
    return rows;
  }

  std::map<std::string, std::vector<std::uint64_t>> filed;
  std::uint64_t version = 1;
  std::size_t asked_whole = 0;
  std::size_t asked_each = 0;
};

std::string key(std::size_t n) { return std::string("k").append(std::to_string(n)); }

std::vector<std::string> texts(std::span<const lexicon::CustomEntry> entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.hanji.value_or("") + "/" + e.roman);
  return out;
}
std::vector<std::string> texts(std::span<const lexicon::LearnedEntry> entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.hanji + "/" + e.canonical_tl);
  return out;
}

// Keys asked as a closing key asks them (most of the last call's, in order, some new ones among them, a few
// dropped, now and then a new buffer), with the rows changing now and then: the kept rows answer as the port
// asked whole, in small memos whose generations turn over every few calls too.
TEST(KeptEdgeRows, AnswersAsTheRowsAskedWhole) {
  std::mt19937 random(1218);
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  for (const std::size_t capacity : {std::size_t{16}, std::size_t{64}, KeptEdgeRows::kMaxKeys}) {
    SCOPED_TRACE(capacity);
    KeyedPort port;
    for (int k = 0; k < 60; ++k) {
      if (pick(2) == 0) port.filed[key(k)] = {static_cast<std::uint64_t>(k), 100u + pick(5)};
    }
    KeptEdgeRows kept(capacity);
    std::vector<std::string> keys;
    std::size_t longest = 0;
    for (int call = 0; call < 3000; ++call) {
      const std::size_t what = pick(100);
      if (what == 0) {
        keys.clear();
      } else if (what == 1) {
        port.filed[key(pick(60))].push_back(200u + pick(50));
        ++port.version;
      }
      // A few keys inserted (most near the end), a few dropped, the list kept within a quarter of the memo.
      for (std::size_t n = pick(4); n > 0; --n) {
        const std::size_t at = keys.size() - std::min(keys.size(), pick(8));
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), key(pick(60 + call / 10)));
      }
      if (!keys.empty() && pick(3) == 0) keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(pick(keys.size())));
      while (keys.size() > capacity / 4) keys.erase(keys.begin());
      longest = std::max(longest, keys.size());

      const auto answer = kept.rows_for_edge_keys(port, keys);
      const UserRows whole = port.rows_for_edge_keys(keys);
      ASSERT_EQ(texts(answer.custom), texts(whole.custom)) << "call " << call;
      ASSERT_EQ(texts(answer.learned), texts(whole.learned)) << "call " << call;
    }
    EXPECT_GE(longest, std::min<std::size_t>(capacity / 4, 40));
  }
}

// Stored frequencies under learning keys, read as the store reads them: a time ahead of the clock (or the
// stored clock itself) is held to the clock. The mark moves when the rows change.
class FrequencyPort final : public ConversionFrequency {
 public:
  static constexpr std::int64_t kClock = -1;  // the stored text "now"
  struct Stored {
    std::int32_t count = 1;
    std::int64_t last_used_s = 0;  // 0: never
  };

  UserRows rows_for_edge_keys(const std::vector<std::string>&) override { return {}; }
  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) override {
    ranking::score::FrequencyMap map;
    for (const std::string& word : words) {
      const std::string key = phonetics::khinsiann::learning_hanji_key(word).to_string();
      const auto found = stored.find(key);
      if (found == stored.end()) continue;
      for (const auto& [reading, row] : found->second) {
        const std::int64_t at = row.last_used_s == kClock ? now_s : std::min(row.last_used_s, now_s);
        map.by_display[key][reading] = {row.count, at * 1000, 0, 0};
      }
    }
    return map;
  }
  std::int64_t now_ms() override { return now_s * 1000; }
  std::optional<MarkedFrequencies> marked_rows_for_words(const std::vector<std::string>& words) override {
    if (!readable) return std::nullopt;
    marked_words += words.size();
    return MarkedFrequencies{rows_for_words(words), mark, now_s};
  }

  std::map<std::string, std::map<std::string, Stored>> stored;
  std::uint64_t mark = 1;
  std::int64_t now_s = 1'000'000;
  bool readable = true;
  std::size_t marked_words = 0;
};

// Words asked as a closing key asks them (most of the last call's, in order, the last few replaced, now and then a
// new buffer), some of them sharing a learning key, while rows change, the clock moves (back too) and rows lie
// ahead of it or hold the clock itself: the kept rows answer as the port asked whole, and most words are not asked
// again.
TEST(KeptWordRows, AnswersAsTheRowsAskedWhole) {
  const std::vector<std::string> pool = {"臺", "臺灣", "灣", "臺--仔", "臺仔", "大", "代", "待", "戴", "台",
                                         "抬", "tai", "a", "仔", "員", "完", "丸", "袂", "未", "尾"};
  std::mt19937 random(11);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  FrequencyPort port;
  const auto restock = [&] {
    port.stored.clear();
    for (const std::string& word : pool) {
      if (pick(3) == 0) continue;
      const std::string key = phonetics::khinsiann::learning_hanji_key(word).to_string();
      for (const char* reading : {"tai5", "tai7"}) {
        if (pick(2) == 0) continue;
        std::int64_t at = port.now_s - static_cast<std::int64_t>(pick(2) == 0 ? pick(100'000) : pick(200));
        if (pick(80) == 0) at = port.now_s + static_cast<std::int64_t>(pick(50));  // ahead of the clock
        if (pick(120) == 0) at = FrequencyPort::kClock;
        if (pick(15) == 0) at = 0;
        port.stored[key][reading] = {static_cast<std::int32_t>(1 + pick(9)), at};
      }
    }
    ++port.mark;
  };
  restock();

  KeptWordRows kept;
  std::vector<std::string> words;
  std::size_t asked = 0;
  for (int call = 0; call < 3000; ++call) {
    const std::size_t event = pick(200);
    if (event < 5) restock();
    port.now_s += static_cast<std::int64_t>(pick(3));
    if (event == 5) port.now_s -= static_cast<std::int64_t>(pick(300));  // a clock set back
    port.readable = event < 190;
    if (event >= 6 && event < 11) words.clear();
    words.resize(words.size() - std::min(words.size(), pick(4)));
    for (std::size_t n = 1 + pick(4); n > 0; --n) {
      const std::string& word = pool[pick(pool.size())];
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
    asked += words.size();
    const auto expected = port.rows_for_words(words);
    ASSERT_EQ(kept.rows_for_words(port, words).by_display, expected.by_display) << "call " << call;
  }
  EXPECT_LT(port.marked_words, asked / 2);
}

}  // namespace
}  // namespace palvo::composing::conversion

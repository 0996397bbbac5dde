#pragma once
// The user's rows of a conversion's edge keys, kept from one keystroke to the next: a closing key adds a few new
// edge texts to the hundreds of the buffer before it, and reading all of them again made its rows cost grow with
// the buffer. The rows of a key are kept while the port's marks say the stores answer the same, and so is the
// last answer, joined key by key: the next one takes it up as far as its keys begin the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/common/generational_map.h"
#include "engine/common/hash.h"
#include "engine/composing/records.h"
#include "engine/ranking/score.h"

namespace palvo::composing::conversion {

class KeptEdgeRows {
 public:
  // At most this many keys are kept: half of them asked for lately, half in the generation before. A call with
  // more keys than a quarter of it keeps nothing.
  static constexpr std::size_t kMaxKeys = 1 << 14;

  // A smaller bound turns generations over sooner (tests).
  explicit KeptEdgeRows(std::size_t max_keys = kMaxKeys)
      : max_keys_(std::max<std::size_t>(4, max_keys)), by_key_(max_keys_ / 2) {}

  struct Rows {
    std::span<const lexicon::CustomEntry> custom;
    std::span<const lexicon::LearnedEntry> learned;
  };

  // What `port.rows_for_edge_keys(keys)` answers (its custom and learned entries), asking the port only for the
  // keys not kept under the marks it gives now. A port that keeps nothing, or cannot be read now, is asked as
  // before and nothing is kept. Valid until the next call.
  Rows rows_for_edge_keys(ConversionFrequency& port, const std::vector<std::string>& keys);

  std::size_t size() const { return by_key_.size(); }
  void clear();

 private:
  // The last answer: keys in order, the joined entries with their ids, and the lists' lengths after each key.
  struct Joined {
    std::vector<std::string> keys;
    std::vector<lexicon::CustomEntry> custom;
    std::vector<std::uint64_t> custom_ids;
    std::vector<lexicon::LearnedEntry> learned;
    std::vector<std::uint64_t> learned_ids;
    std::unordered_set<std::uint64_t> custom_seen;
    std::unordered_set<std::uint64_t> learned_seen;
    struct Mark {
      std::size_t custom = 0;
      std::size_t learned = 0;
      std::size_t unreadable = 0;  // keys so far whose learned entries cannot be read
    };
    std::vector<Mark> marks;
    void truncate(std::size_t kept_keys);
  };

  std::optional<EdgeRowsMarks> marks_;
  // Dropped rows go back to the allocator a few at a time: dropping thousands at once took milliseconds.
  std::size_t max_keys_;
  common::GenerationalMap<std::string, EdgeKeyRows, common::TextHash, std::equal_to<>> by_key_;
  Joined joined_;
  UserRows asked_;  // the port's whole answer when nothing is kept
};

// The stored frequencies of the conversion's words, kept from one keystroke to the next: a closing key asks for
// the words of every edge of the buffer, hundreds of them, and all but those of its last edges were asked before.
class KeptWordRows {
 public:
  // What `port.rows_for_words(words)` answers, asking the port only for the words after those the last call
  // began with, while the port's mark stays and no kept time could read otherwise on the port's clock now. A
  // port that keeps no mark is asked for every word and nothing is kept. Valid until the next call.
  const ranking::score::FrequencyMap& rows_for_words(ConversionFrequency& port, const std::vector<std::string>& words);

  void clear();

 private:
  // Adds the answer's rows; false when one of its times was held to the port's clock (it may read otherwise on
  // another clock, so nothing is kept past this call).
  bool add(ranking::score::FrequencyMap&& answer, std::int64_t now_s);

  std::vector<std::string> words_;
  // The kept rows' keys with the number of kept words under each.
  common::TextMap<std::uint32_t> key_uses_;
  ranking::score::FrequencyMap frequency_;
  std::optional<std::uint64_t> mark_;  // none: nothing kept
  std::int64_t latest_ms_ = 0;         // the latest time among the kept rows
};

}  // namespace palvo::composing::conversion

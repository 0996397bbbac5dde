#pragma once
// The user's rows of a conversion's edge keys, kept from one keystroke to the next: a closing key adds a few new
// edge texts to the hundreds of the buffer before it, and reading all of them again made its rows cost grow with
// the buffer. The rows of a key are kept while the port's marks say the stores answer the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/composing/records.h"
#include "engine/ranking/score.h"

namespace palvo::composing::conversion {

class KeptEdgeRows {
 public:
  // Past this many keys kept, all are dropped before the next call's.
  static constexpr std::size_t kMaxKeys = 1 << 14;

  // What `port.rows_for_edge_keys(keys)` answers, asking the port only for the keys not kept under the marks it
  // gives now. A port that keeps nothing, or cannot be read now, is asked as before and nothing is kept.
  UserRows rows_for_edge_keys(ConversionFrequency& port, const std::vector<std::string>& keys);

  std::size_t size() const { return by_key_.size(); }
  void clear();

 private:
  std::optional<EdgeRowsMarks> marks_;
  std::unordered_map<std::string, EdgeKeyRows, ranking::TextHash, std::equal_to<>> by_key_;
};

}  // namespace palvo::composing::conversion

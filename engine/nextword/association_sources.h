// Where prediction rows come from: the user's association store and the association dictionary. The engine owns
// these ports; engine/userdata and the lexicon implement them, and the dispatcher lends them per request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nextword/types.h"

namespace palvo::nextword {

// One row of the user association store that follows a word.
struct UserAssociationRow {
  std::string next_word;
  std::string next_tl;
  std::int64_t count = 0;
  std::int64_t last_used = 0;  // ms since the epoch
};

// One continuation found in the association dictionary.
struct AssociationHit {
  std::string word;  // the queried word
  std::string hanji;
  std::string tl;
  std::uint32_t weight = 0;
};

// The user association store, lent only while user data is open.
class UserAssociations {
 public:
  virtual ~UserAssociations() = default;
  // At most `n` rows in the store's order. Must only try the reader lock: a busy or failing store gives no rows.
  virtual std::vector<UserAssociationRow> rows_following(std::string_view word, std::string_view roman,
                                                         std::uint64_t n) = 0;
  // Queues one write and never waits for it.
  virtual void record(std::vector<Association> pairs) = 0;
};

// Source mask: 0xFFFFFFFF is every source; otherwise the low nine bits select kautian (bit 0) to khpoo (bit 8).
inline constexpr std::uint32_t kAllSources = 0xFFFFFFFFu;

class ContinuationSource {
 public:
  virtual ~ContinuationSource() = default;
  // The dictionary's continuations of a word; never fails (a problem gives no hits and a log line).
  virtual std::vector<AssociationHit> bundled_continuations(std::string_view word, std::string_view roman,
                                                            std::uint64_t limit, std::uint32_t mask) const = 0;
};

}  // namespace palvo::nextword

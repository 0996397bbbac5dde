// The composing engine's user-row port over the stores lent for one request: custom and learned entries under
// the buffer's toneless keys, stored frequencies of words, and the wall clock. Every read only tries a store's
// reader lock, so a busy, closed or failing store gives no rows and never delays the answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/composing/records.h"
#include "engine/userdata/stores.h"
#include "envelope.pb.h"

namespace palvo::dispatch::user_data {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Milliseconds since the epoch: 0 before it, saturated at the largest signed 64-bit value.
std::int64_t epoch_ms(std::chrono::system_clock::time_point now);

class StoredRows final : public composing::ConversionFrequency {
 public:
  StoredRows(const userdata::stores::UserDataStores& stores, const engine::AppConfig& config,
             WallClock clock = [] { return std::chrono::system_clock::now(); })
      : stores_(stores), config_(config), clock_(std::move(clock)) {}

  composing::UserRows rows_for_edge_keys(const std::vector<std::string>& keys) override;
  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) override;
  std::int64_t now_ms() override;
  std::optional<composing::EdgeRowsMarks> edge_rows_marks() override;
  std::optional<composing::EdgeRowsByKey> rows_for_each_edge_key(const std::vector<std::string>& keys) override;
  std::optional<composing::MarkedFrequencies> marked_rows_for_words(const std::vector<std::string>& words) override;

 private:
  const userdata::stores::UserDataStores& stores_;
  const engine::AppConfig& config_;
  WallClock clock_;
};

// The frequency map of the words, as fetch at a position reads it too.
ranking::score::FrequencyMap frequency_map_for_words(const userdata::stores::UserDataStores& stores,
                                                     const std::vector<std::string>& words);

}  // namespace palvo::dispatch::user_data

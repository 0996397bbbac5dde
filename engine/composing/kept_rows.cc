#include "engine/composing/kept_rows.h"

#include <string_view>
#include <unordered_set>

namespace palvo::composing::conversion {

void KeptEdgeRows::clear() {
  marks_.reset();
  by_key_.clear();
}

UserRows KeptEdgeRows::rows_for_edge_keys(ConversionFrequency& port, const std::vector<std::string>& keys) {
  const auto marks = port.edge_rows_marks();
  if (!marks) {
    clear();
    return port.rows_for_edge_keys(keys);
  }
  if (marks_ != marks || by_key_.size() >= kMaxKeys) {
    by_key_.clear();
    marks_ = marks;
  }
  std::vector<std::string> missing;
  {
    std::unordered_set<std::string_view> asked;
    for (const std::string& key : keys) {
      if (!by_key_.contains(key) && asked.insert(key).second) missing.push_back(key);
    }
  }
  if (!missing.empty()) {
    auto found = port.rows_for_each_edge_key(missing);
    if (!found || found->marks != *marks || found->rows.size() != missing.size()) {
      clear();
      return port.rows_for_edge_keys(keys);
    }
    for (std::size_t k = 0; k < missing.size(); ++k) by_key_.insert_or_assign(std::move(missing[k]), std::move(found->rows[k]));
  }

  UserRows rows;
  std::unordered_set<std::uint64_t> custom_seen;
  std::unordered_set<std::uint64_t> learned_seen;
  bool learned_unreadable = false;
  for (const std::string& key : keys) {
    const EdgeKeyRows& kept = by_key_.find(key)->second;  // every key is kept by now
    for (const auto& [id, entry] : kept.custom) {
      if (custom_seen.insert(id).second) rows.custom.push_back(entry);
    }
    if (kept.learned_unreadable) learned_unreadable = true;
    if (learned_unreadable) continue;
    for (const auto& [id, entry] : kept.learned) {
      if (learned_seen.insert(id).second) rows.learned.push_back(entry);
    }
  }
  if (learned_unreadable) rows.learned.clear();
  return rows;
}

}  // namespace palvo::composing::conversion

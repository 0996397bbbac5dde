#include "engine/composing/kept_rows.h"

#include <algorithm>

namespace palvo::composing::conversion {

void KeptEdgeRows::clear() {
  marks_.reset();
  by_key_.clear();
  joined_.truncate(0);
}

void KeptEdgeRows::Joined::truncate(std::size_t kept_keys) {
  // Down to the lists as they stood after the last key kept (a call cut short may have added past it).
  kept_keys = std::min(kept_keys, keys.size());
  const Mark mark = kept_keys == 0 ? Mark{} : marks[kept_keys - 1];
  for (std::size_t i = mark.custom; i < custom_ids.size(); ++i) custom_seen.erase(custom_ids[i]);
  for (std::size_t i = mark.learned; i < learned_ids.size(); ++i) learned_seen.erase(learned_ids[i]);
  custom.resize(mark.custom);
  custom_ids.resize(mark.custom);
  learned.resize(mark.learned);
  learned_ids.resize(mark.learned);
  keys.resize(kept_keys);
  marks.resize(kept_keys);
}

KeptEdgeRows::Rows KeptEdgeRows::rows_for_edge_keys(ConversionFrequency& port, const std::vector<std::string>& keys) {
  const auto marks = port.edge_rows_marks();
  const auto ask_whole = [&] {
    clear();
    asked_ = port.rows_for_edge_keys(keys);
    return Rows{asked_.custom, asked_.learned};
  };
  if (!marks) return ask_whole();
  // Both sources answer nothing (no user data yet): nothing to ask or keep.
  if (*marks == EdgeRowsMarks{}) {
    clear();
    marks_ = marks;
    return Rows{};
  }
  // The rows found stay where they are for the call while it adds fewer than a generation of keys.
  if (keys.size() > max_keys_ / 4) return ask_whole();
  if (marks_ != marks) {
    clear();
    marks_ = marks;
  }
  // The keys of the last answer that come first here too leave it as it was up to there.
  std::size_t same = 0;
  while (same < keys.size() && same < joined_.keys.size() && keys[same] == joined_.keys[same]) ++same;
  joined_.truncate(same);

  // The rows of each key after those, found once (the map's nodes stay put); the missing ones asked for.
  std::vector<const EdgeKeyRows*> found(keys.size() - same, nullptr);
  std::vector<std::string> missing;
  std::vector<std::size_t> missing_at;
  for (std::size_t k = same; k < keys.size(); ++k) {
    if (const EdgeKeyRows* rows = by_key_.find(keys[k])) {
      found[k - same] = rows;
    } else {
      missing.push_back(keys[k]);
      missing_at.push_back(k - same);
    }
  }
  if (!missing.empty()) {
    auto asked = port.rows_for_each_edge_key(missing);
    if (!asked || asked->marks != *marks || asked->rows.size() != missing.size()) return ask_whole();
    for (std::size_t m = 0; m < missing.size(); ++m) {
      // A key repeated in the list is asked twice and kept once.
      found[missing_at[m]] = &by_key_.find_or_add(missing[m], [&] { return std::move(asked->rows[m]); });
    }
  }

  for (std::size_t k = same; k < keys.size(); ++k) {
    const EdgeKeyRows& kept = *found[k - same];
    for (const auto& [id, entry] : kept.custom) {
      if (joined_.custom_seen.insert(id).second) {
        joined_.custom.push_back(entry);
        joined_.custom_ids.push_back(id);
      }
    }
    for (const auto& [id, entry] : kept.learned) {
      if (joined_.learned_seen.insert(id).second) {
        joined_.learned.push_back(entry);
        joined_.learned_ids.push_back(id);
      }
    }
    const std::size_t unreadable = (k == 0 ? 0 : joined_.marks[k - 1].unreadable) + (kept.learned_unreadable ? 1 : 0);
    joined_.keys.push_back(keys[k]);
    joined_.marks.push_back(Joined::Mark{joined_.custom.size(), joined_.learned.size(), unreadable});
  }
  // One key whose learned entries cannot be read leaves the look-up without any.
  const bool unreadable = !joined_.marks.empty() && joined_.marks.back().unreadable > 0;
  return Rows{joined_.custom, unreadable ? std::span<const lexicon::LearnedEntry>{} : joined_.learned};
}

}  // namespace palvo::composing::conversion

#include "engine/composing/kept_rows.h"

#include <algorithm>

namespace palvo::composing::conversion {

void KeptEdgeRows::clear() {
  marks_.reset();
  steady_generation_.reset();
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
  rows.resize(kept_keys);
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
  const std::uint64_t generation = by_key_.generation();
  const bool steady = steady_generation_ == generation;
  std::vector<std::string> was_keys;
  std::vector<const EdgeKeyRows*> was_rows;
  if (steady) {
    was_keys.assign(std::make_move_iterator(joined_.keys.begin() + static_cast<std::ptrdiff_t>(same)),
                    std::make_move_iterator(joined_.keys.end()));
    was_rows.assign(joined_.rows.begin() + static_cast<std::ptrdiff_t>(same), joined_.rows.end());
  }
  joined_.truncate(same);

  // The rows of each key after those, found once (the map's nodes stay put); the missing ones asked for. A key of
  // the last answer, met in its order (a few dropped keys skipped), takes its rows from where they were found.
  constexpr std::size_t kSkipped = 3;
  std::vector<const EdgeKeyRows*> found(keys.size() - same, nullptr);
  std::vector<std::string> missing;
  std::vector<std::size_t> missing_at;
  std::size_t was_at = 0;
  for (std::size_t k = same; k < keys.size(); ++k) {
    for (std::size_t ahead = 0; ahead <= kSkipped && was_at + ahead < was_keys.size(); ++ahead) {
      if (was_keys[was_at + ahead] != keys[k]) continue;
      found[k - same] = was_rows[was_at + ahead];
      was_at += ahead + 1;
      break;
    }
    if (found[k - same]) continue;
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
    joined_.rows.push_back(&kept);
    joined_.marks.push_back(Joined::Mark{joined_.custom.size(), joined_.learned.size(), unreadable});
  }
  if (by_key_.generation() == generation) {
    steady_generation_ = generation;
  } else {
    steady_generation_.reset();
  }
  // One key whose learned entries cannot be read leaves the look-up without any.
  const bool unreadable = !joined_.marks.empty() && joined_.marks.back().unreadable > 0;
  return Rows{joined_.custom, unreadable ? std::span<const lexicon::LearnedEntry>{} : joined_.learned};
}

}  // namespace palvo::composing::conversion

#include "engine/composing/kept_rows.h"

#include <algorithm>
#include <cstdint>

#include "engine/phonetics/khinsiann.h"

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

void KeptWordRows::clear() {
  words_.clear();
  key_uses_.clear();
  frequency_.by_display.clear();
  mark_.reset();
  latest_ms_ = 0;
}

bool KeptWordRows::add(ranking::score::FrequencyMap&& answer, std::int64_t now_s) {
  // A time at or past the clock may be one held to it, which another clock reads otherwise.
  const std::int64_t now_ms = now_s > INT64_MAX / 1000 ? INT64_MAX : now_s * 1000;
  bool steady = true;
  for (auto& [key, readings] : answer.by_display) {
    for (const auto& [reading, data] : readings) {
      for (const std::int64_t at : {data.last_used_ms, data.abbrev_last_used_ms}) {
        if (at != 0 && at >= now_ms) steady = false;
        latest_ms_ = std::max(latest_ms_, at);
      }
    }
    frequency_.by_display.insert_or_assign(key, std::move(readings));
  }
  return steady;
}

const ranking::score::FrequencyMap& KeptWordRows::rows_for_words(ConversionFrequency& port,
                                                                  const std::vector<std::string>& words) {
  const auto ask_whole = [&]() -> const ranking::score::FrequencyMap& {
    clear();
    frequency_ = port.rows_for_words(words);
    return frequency_;
  };
  // The words both lists begin with, and the answer for those after them.
  std::size_t same = 0;
  if (mark_) {
    while (same < words.size() && same < words_.size() && words[same] == words_[same]) ++same;
  }
  auto answer = same == 0 ? port.marked_rows_for_words(words)
                          : port.marked_rows_for_words(std::vector<std::string>(
                                words.begin() + static_cast<std::ptrdiff_t>(same), words.end()));
  if (!answer) return ask_whole();
  // The kept rows read the same while the mark stays and no kept time lies past the clock.
  const bool kept_holds = mark_ && *mark_ == answer->mark && answer->now_s <= INT64_MAX / 1000 &&
                          latest_ms_ <= answer->now_s * 1000;
  if (!kept_holds) {
    if (same > 0) answer = port.marked_rows_for_words(words);
    if (!answer) return ask_whole();
    clear();
    same = 0;
  }
  // Rows are filed under the words' learning keys: a key's rows stay while a word under it does.
  const auto key_of = [](const std::string& word) { return phonetics::khinsiann::learning_hanji_key(word); };
  if (!key_uses_.empty()) {
    for (std::size_t i = same; i < words_.size(); ++i) {
      const auto key = key_of(words_[i]);
      const auto uses = key_uses_.find(key.view());
      if (uses != key_uses_.end() && --uses->second == 0) {
        frequency_.by_display.erase(frequency_.by_display.find(key.view()));
        key_uses_.erase(uses);
      }
    }
  }
  words_.resize(same);
  const bool steady = add(std::move(answer->frequency), answer->now_s);
  if (frequency_.by_display.empty()) {
    // No word has rows: comparing the words next time would cost what asking for them all does.
    words_.clear();
  } else {
    for (std::size_t i = same; i < words.size(); ++i) {
      words_.push_back(words[i]);
      const auto key = key_of(words[i]);
      if (frequency_.by_display.contains(key.view())) ++key_uses_[key.to_string()];
    }
  }
  if (steady) {
    mark_ = answer->mark;
  } else {
    mark_.reset();
  }
  return frequency_;
}

}  // namespace palvo::composing::conversion

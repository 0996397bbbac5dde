#include "engine/userdata/learned_view.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <unordered_map>

#include "engine/userdata/keyed_memo.h"

namespace palvo::userdata::learned_phrases {

namespace {

// Every key with its phrase, the phrase's two ranking columns as stored and the key row's place: the look-up
// statement walks a key's rows in that order before ranking them.
constexpr std::string_view kAllKeys =
    "SELECT k.family, k.form, k.key, k.rowid, p.id, p.hanzi, p.roman, p.learn_count, p.updated_at\n"
    "FROM learned_search_key AS k\n"
    "JOIN learned_phrases AS p ON p.id = k.phrase_id;";

std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

SqliteError unreadable() { return SqliteError{SQLITE_MISMATCH, "a learned phrase under the key does not decode"}; }

bool all_text(const Statement& statement, int columns) {
  for (int i = 0; i < columns; ++i) {
    if (sqlite3_column_type(statement.raw(), i) != SQLITE_TEXT) return false;
  }
  return true;
}

}  // namespace

std::expected<LearnedView, SqliteError> LearnedView::load(Connection& reader, std::size_t rows_per_key) {
  LearnedView view;
  view.rows_per_key_ = rows_per_key;
  struct Ranked {
    keyed_memo::SortValue learn_count;
    keyed_memo::SortValue updated_at;
    bool broken = false;
  };
  std::vector<Ranked> ranks;
  std::unordered_map<std::int64_t, std::uint32_t> by_id;
  struct Item {
    std::uint32_t key_offset;
    std::uint32_t key_length;
    std::int64_t rowid;
    std::uint32_t phrase;
  };
  std::string keys_text;
  std::vector<Item> items;
  {
    auto statement = reader.prepare(kAllKeys);
    if (!statement) return std::unexpected(std::move(statement.error()));
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      // The look-up compares these columns with bound texts: a value of another type meets none.
      if (!all_text(*statement, 3)) continue;
      const std::int64_t id = statement->column_int64(4);
      auto [slot, added] = by_id.try_emplace(id, static_cast<std::uint32_t>(view.phrases_.size()));
      if (added) {
        auto row = decode_row(*statement, 5);
        Ranked ranked{keyed_memo::sort_value(*statement, 7), keyed_memo::sort_value(*statement, 8), !row};
        view.phrases_.push_back(row ? std::move(*row) : LearnedPhraseRow{});
        ranks.push_back(std::move(ranked));
      }
      const auto offset = static_cast<std::uint32_t>(keys_text.size());
      keys_text.append(statement->column_text_view(0)).append(1, '\0');
      keys_text.append(statement->column_text_view(1)).append(1, '\0');
      keys_text.append(statement->column_text_view(2));
      items.push_back(Item{offset, static_cast<std::uint32_t>(keys_text.size() - offset),
                           statement->column_int64(3), slot->second});
    }
  }
  const auto key_text = [&keys_text](const Item& item) {
    return std::string_view(keys_text).substr(item.key_offset, item.key_length);
  };
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (const int c = key_text(a).compare(key_text(b)); c != 0) return c < 0;
    return a.rowid < b.rowid;
  });
  const auto stronger = [&ranks](const Item& a, const Item& b) {
    if (const int c = keyed_memo::compare(ranks[a.phrase].learn_count, ranks[b.phrase].learn_count); c != 0) {
      return c > 0;
    }
    return keyed_memo::compare(ranks[a.phrase].updated_at, ranks[b.phrase].updated_at) > 0;
  };
  for (std::size_t start = 0; start < items.size();) {
    std::size_t end = start + 1;
    while (end < items.size() && key_text(items[end]) == key_text(items[start])) ++end;
    Group group;
    group.key_offset = static_cast<std::uint32_t>(view.text_.size());
    group.key_length = items[start].key_length;
    view.text_.append(key_text(items[start]));
    group.first = static_cast<std::uint32_t>(view.picks_.size());
    group.member_first = static_cast<std::uint32_t>(view.members_.size());
    group.member_count = static_cast<std::uint32_t>(end - start);
    for (std::size_t i = start; i < end; ++i) view.members_.push_back(items[i].phrase);
    // As the statement reads only the rows it keeps: a phrase past them that does not decode fails nothing.
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(start),
                     items.begin() + static_cast<std::ptrdiff_t>(end), stronger);
    for (std::size_t i = start; i < end && i - start < rows_per_key; ++i) {
      group.broken = group.broken || ranks[items[i].phrase].broken;
      view.picks_.push_back(items[i].phrase);
    }
    group.count = static_cast<std::uint32_t>(view.picks_.size() - group.first);
    view.groups_.push_back(group);
    start = end;
  }
  // Strength by the look-up's order, and each phrase's groups.
  const std::size_t phrases = view.phrases_.size();
  std::vector<std::uint32_t> by_strength(phrases);
  for (std::uint32_t p = 0; p < phrases; ++p) by_strength[p] = p;
  const auto stronger_first = [&ranks](std::uint32_t a, std::uint32_t b) {
    if (const int c = keyed_memo::compare(ranks[a].learn_count, ranks[b].learn_count); c != 0) return c > 0;
    return keyed_memo::compare(ranks[a].updated_at, ranks[b].updated_at) > 0;
  };
  std::sort(by_strength.begin(), by_strength.end(), stronger_first);
  view.strength_.assign(phrases, 0);
  for (std::size_t i = 1; i < phrases; ++i) {
    const bool tie = !stronger_first(by_strength[i - 1], by_strength[i]);
    view.strength_[by_strength[i]] = view.strength_[by_strength[i - 1]] + (tie ? 0 : 1);
  }
  view.broken_.resize(phrases);
  for (std::size_t p = 0; p < phrases; ++p) view.broken_[p] = ranks[p].broken ? 1 : 0;
  view.phrase_group_start_.assign(phrases + 1, 0);
  for (const Group& group : view.groups_) {
    for (std::uint32_t m = 0; m < group.member_count; ++m) ++view.phrase_group_start_[view.members_[group.member_first + m] + 1];
  }
  for (std::size_t p = 0; p < phrases; ++p) view.phrase_group_start_[p + 1] += view.phrase_group_start_[p];
  view.phrase_groups_.resize(view.members_.size());
  {
    std::vector<std::uint32_t> filled(view.phrase_group_start_.begin(), view.phrase_group_start_.end() - 1);
    for (std::uint32_t g = 0; g < view.groups_.size(); ++g) {
      const Group& group = view.groups_[g];
      for (std::uint32_t m = 0; m < group.member_count; ++m) {
        view.phrase_groups_[filled[view.members_[group.member_first + m]]++] = g;
      }
    }
  }
  view.slots_.assign(std::bit_ceil(std::max<std::size_t>(view.groups_.size() * 2, 16)), 0);
  const std::size_t mask = view.slots_.size() - 1;
  for (std::size_t g = 0; g < view.groups_.size(); ++g) {
    std::size_t slot = hash_of(view.key_of(view.groups_[g])) & mask;
    while (view.slots_[slot] != 0) slot = (slot + 1) & mask;
    view.slots_[slot] = static_cast<std::uint32_t>(g + 1);
  }
  view.text_.shrink_to_fit();
  view.picks_.shrink_to_fit();
  sqlite3_db_release_memory(reader.raw());
  return view;
}

const LearnedView::Group* LearnedView::find(std::string_view key) const {
  if (groups_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash_of(key) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const Group& group = groups_[slots_[slot] - 1];
    if (key_of(group) == key) return &group;
  }
  return nullptr;
}

bool LearnedView::add_rows_of(std::string_view key, std::vector<LearnedPhraseRow>& rows) const {
  const Group* group = find(key);
  if (group == nullptr) return true;
  if (group->broken) return false;
  for (std::uint32_t i = group->first; i < group->first + group->count; ++i) {
    const LearnedPhraseRow& phrase = phrases_[picks_[i]];
    if (std::find(rows.begin(), rows.end(), phrase) == rows.end()) rows.push_back(phrase);
  }
  return true;
}

std::expected<std::vector<LearnedPhraseRow>, SqliteError> LearnedView::rows_matching_any(
    const std::vector<CustomSearchKey>& keys) const {
  std::vector<LearnedPhraseRow> rows;
  if (groups_.empty()) return rows;
  std::string key_text;
  for (const CustomSearchKey& key : keys) {
    key_text.assign(key.family).append(1, '\0').append(key.form).append(1, '\0').append(key.key);
    if (!add_rows_of(key_text, rows)) return std::unexpected(unreadable());
  }
  return rows;
}

std::expected<std::vector<LearnedPhraseRow>, SqliteError> LearnedView::rows_under_keys(
    std::string_view family, std::string_view form, const std::vector<std::string>& keys) const {
  std::vector<LearnedPhraseRow> rows;
  if (groups_.empty()) return rows;
  std::string key_text;
  key_text.assign(family).append(1, '\0').append(form).append(1, '\0');
  const std::size_t stem = key_text.size();
  for (const std::string& key : keys) {
    key_text.resize(stem);
    key_text.append(key);
    if (!add_rows_of(key_text, rows)) return std::unexpected(unreadable());
  }
  return rows;
}

std::expected<std::vector<LearnedPhraseRow>, SqliteError> LearnedView::untoned_rows(
    std::string_view family, std::string_view key, std::string_view toned_form, std::size_t limit,
    const std::function<bool(std::string_view)>& agrees) const {
  std::vector<LearnedPhraseRow> found;
  std::string text;
  text.assign(family).append(1, '\0').append("notone").append(1, '\0').append(key);
  const Group* group = find(text);
  if (group == nullptr) return found;
  text.assign(family).append(1, '\0').append(toned_form).append(1, '\0');
  const std::string_view toned_prefix = text;
  struct Pair {
    std::uint32_t phrase;
    std::string_view toned;
  };
  std::vector<Pair> pairs;
  for (std::uint32_t m = group->member_first; m < group->member_first + group->member_count; ++m) {
    const std::uint32_t phrase = members_[m];
    for (std::uint32_t k = phrase_group_start_[phrase]; k < phrase_group_start_[phrase + 1]; ++k) {
      const std::string_view own = key_of(groups_[phrase_groups_[k]]);
      if (own.starts_with(toned_prefix)) pairs.push_back(Pair{phrase, own.substr(toned_prefix.size())});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [this](const Pair& a, const Pair& b) { return strength_[a.phrase] < strength_[b.phrase]; });
  if (pairs.size() > limit) pairs.resize(limit);
  for (const Pair& pair : pairs) {
    if (!agrees(pair.toned)) continue;
    if (broken_[pair.phrase] != 0) return std::unexpected(unreadable());
    const LearnedPhraseRow& row = phrases_[pair.phrase];
    if (std::find(found.begin(), found.end(), row) == found.end()) found.push_back(row);
  }
  return found;
}

std::size_t LearnedView::held_bytes() const {
  std::size_t bytes = phrases_.capacity() * sizeof(LearnedPhraseRow) + text_.capacity() +
                      groups_.capacity() * sizeof(Group) + picks_.capacity() * sizeof(std::uint32_t) +
                      slots_.capacity() * sizeof(std::uint32_t) +
                      (members_.capacity() + strength_.capacity() + phrase_group_start_.capacity() +
                       phrase_groups_.capacity()) * sizeof(std::uint32_t) + broken_.capacity();
  for (const LearnedPhraseRow& row : phrases_) bytes += row.hanzi.capacity() + row.roman.capacity();
  return bytes;
}

std::expected<const LearnedView*, SqliteError> current_view(Connection& reader, std::size_t rows_per_key) {
  auto& held = reader.kept<HeldLearnedView>();
  auto version = read_round::data_version(reader, held.version_check);
  if (!version) return std::unexpected(std::move(version.error()));
  if (!held.view || *version != held.data_version || held.view->rows_per_key() != rows_per_key) {
    held.view.reset();
    auto loaded = LearnedView::load(reader, rows_per_key);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    held.view = std::move(*loaded);
    held.data_version = *version;
  }
  return &*held.view;
}

}  // namespace palvo::userdata::learned_phrases

/*
 * Loads the custom entries and their search keys from SQLite into sorted arrays and answers
 * look-ups from memory. Entries are ordered by roman and id, so an entry's index doubles as its
 * sort position; the per-entry key lists and the hash table are both derived from the sorted keys
 * and hold indexes into them. Exact look-ups use the hash table and prefix look-ups a binary
 * search, and both work on entry indexes. Prefix look-ups share the counters in `marks_`, which
 * must be zero again when each one ends. `current_view` decides when the held view is loaded anew.
 */
#include "engine/userdata/custom_view.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/common/log.h"
#include "engine/userdata/custom_dictionary.h"

namespace palvo::userdata::custom_dictionary {

namespace {

// The column order is relied on below: `load` takes created_at as column 3. No ORDER BY is needed,
// since `load` sorts in memory.
constexpr std::string_view kAllEntries =
    "SELECT id, roman, hanzi, created_at, updated_at FROM custom_dictionary;";
constexpr std::string_view kAllSearchKeys = "SELECT entry_id, family, form, key FROM custom_search_key;";

// Must run before the columns are read as text: SQLite may convert a value in place on such a
// read, after which its type says nothing about what was stored. A NULL fails the test too.
bool all_text(const Statement& statement, int columns) {
  for (int i = 0; i < columns; ++i) {
    if (sqlite3_column_type(statement.raw(), i) != SQLITE_TEXT) return false;
  }
  return true;
}

// Past every key that starts with `prefix`: no UTF-8 text holds the byte 0xFF, as the statements over the file
// bound it.
std::string past_prefix(std::string_view prefix) { return std::string(prefix) + '\xFF'; }

}  // namespace

std::expected<CustomView, SqliteError> CustomView::load(Connection& reader) {
  CustomView view;
  std::vector<CustomDictionaryRow> rows;
  std::vector<keyed_memo::SortValue> created;  // compared as SQL orders the column; needed only to rank
  std::uint64_t skipped = 0;
  {
    auto statement = reader.prepare(kAllEntries);
    if (!statement) return std::unexpected(std::move(statement.error()));
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      // A failed step ends the whole load, while a row that does not decode costs just that entry.
      // Its search keys are then dropped further down, because their entry_id is not in `by_id`.
      auto decoded = decode_row(*statement);
      if (!decoded) {
        ++skipped;
        log::debug(kCategory, "custom_dictionary.row_unreadable error={}", decoded.error().message);
        continue;
      }
      // `rows` and `created` grow together, so one index serves both; a skipped row must reach
      // neither.
      rows.push_back(std::move(*decoded));
      created.push_back(keyed_memo::sort_value(*statement, 3));
    }
  }
  if (skipped > 0) log::warn(kCategory, "custom_dictionary.rows_skipped count={}", skipped);
  // Row positions are sorted here, not the rows, so that `created` stays aligned with them. The id
  // as last criterion settles ties between otherwise equal rows.
  std::vector<std::uint32_t> exact(rows.size());
  std::iota(exact.begin(), exact.end(), 0U);
  std::sort(exact.begin(), exact.end(), [&](std::uint32_t x, std::uint32_t y) {
    const CustomDictionaryRow& a = rows[x];
    const CustomDictionaryRow& b = rows[y];
    if (const int c = a.roman.compare(b.roman); c != 0) return c < 0;
    if (const int c = keyed_memo::compare(created[x], created[y]); c != 0) return c < 0;
    if (const int c = a.hanzi.compare(b.hanzi); c != 0) return c < 0;
    return a.id < b.id;
  });
  // Inverts the permutation: with `exact` = {2, 0, 1}, row 2 gets rank 0, row 0 rank 1 and row 1
  // rank 2.
  std::vector<std::uint32_t> rank_of(rows.size());
  for (std::uint32_t rank = 0; rank < exact.size(); ++rank) rank_of[exact[rank]] = rank;
  created = {};
  std::vector<std::uint32_t> by_roman(rows.size());
  std::iota(by_roman.begin(), by_roman.end(), 0U);
  std::sort(by_roman.begin(), by_roman.end(), [&](std::uint32_t x, std::uint32_t y) {
    return std::tie(rows[x].roman, rows[x].id) < std::tie(rows[y].roman, rows[y].id);
  });
  view.entries_.reserve(rows.size());
  // The rows are moved out here, so both sorts that read them must be finished. `rank_of` is still
  // indexed by the position before the move.
  for (const std::uint32_t i : by_roman) view.entries_.push_back(Entry{std::move(rows[i]), rank_of[i]});
  rows = {};

  // The map's keys point into the ids held by `entries_`, so that vector must not grow or be
  // reordered while the map is in use.
  std::unordered_map<std::string_view, std::uint32_t> by_id;
  by_id.reserve(view.entries_.size());
  for (std::uint32_t i = 0; i < view.entries_.size(); ++i) by_id.emplace(view.entries_[i].row.id, i);
  {
    auto statement = reader.prepare(kAllSearchKeys);
    if (!statement) return std::unexpected(std::move(statement.error()));
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      // The typing statements compared these columns with bound texts: a value of another type met none.
      if (!all_text(*statement, 4)) continue;
      const auto entry = by_id.find(statement->column_text_view(0));
      if (entry == by_id.end()) continue;
      const std::string_view family = statement->column_text_view(1);
      const std::string_view form = statement->column_text_view(2);
      auto group = view.group_of(family, form);
      if (!group) {
        // The number is the index the pair is about to get in `groups_`, so it is taken before the
        // insertion.
        group = static_cast<std::uint32_t>(view.groups_.size());
        view.groups_.emplace_back(family, form);
      }
      const std::string_view key = statement->column_text_view(3);
      // The offset is the size of `text_` before the append: with 5 bytes held, the key "ta" gets
      // offset 5 and length 2, and `text_` grows to 7. Offsets stay right when `text_` reallocates
      // or the view is moved, where pointers might not.
      view.keys_.push_back(Key{*group, static_cast<std::uint32_t>(view.text_.size()),
                               static_cast<std::uint32_t>(key.size()), entry->second});
      view.text_.append(key);
    }
  }
  // The binary search in `range`, the runs of equal keys in `exact_keys` and the duplicate tests
  // below depend on this order. Texts compare as unsigned bytes, which is what puts 0xFF above any
  // byte of a key.
  std::sort(view.keys_.begin(), view.keys_.end(), [&view](const Key& a, const Key& b) {
    if (a.group != b.group) return a.group < b.group;
    if (const int c = view.text_of(a).compare(view.text_of(b)); c != 0) return c < 0;
    return a.entry < b.entry;
  });
  // Counts the keys of entry e in slot e + 1, then sums up. For three entries with 2, 0 and 1 keys
  // the counts {0, 2, 0, 1} become the starts {0, 2, 2, 3}; an entry without keys has equal start
  // and end.
  view.entry_key_start_.assign(view.entries_.size() + 1, 0);
  for (const Key& key : view.keys_) ++view.entry_key_start_[key.entry + 1];
  for (std::size_t e = 0; e < view.entries_.size(); ++e) view.entry_key_start_[e + 1] += view.entry_key_start_[e];
  view.entry_keys_.resize(view.keys_.size());
  // The next free place of each entry, starting at its first. Walking `keys_` upwards leaves each
  // entry's list ascending, so its keys within one group come out in text order.
  std::vector<std::uint32_t> filled(view.entry_key_start_.begin(), view.entry_key_start_.end() - 1);
  for (std::uint32_t i = 0; i < view.keys_.size(); ++i) view.entry_keys_[filled[view.keys_[i].entry]++] = i;
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < view.keys_.size(); ++i) {
    if (i == 0 || view.keys_[i].group != view.keys_[i - 1].group ||
        view.text_of(view.keys_[i]) != view.text_of(view.keys_[i - 1])) {
      ++distinct;
    }
  }
  // At least two slots per distinct key keep the table half empty or more, so a probe for an
  // absent key meets a free slot and ends. The power of two lets `mask` stand in for a modulo: 20
  // distinct keys ask for 40 slots and get 64, 5 keys get the minimum of 16.
  view.exact_slots_.assign(std::bit_ceil(std::max<std::size_t>(distinct * 2, 16)), 0);
  const std::size_t mask = view.exact_slots_.size() - 1;
  for (std::size_t i = 0; i < view.keys_.size(); ++i) {
    const Key& key = view.keys_[i];
    if (i > 0 && key.group == view.keys_[i - 1].group && view.text_of(key) == view.text_of(view.keys_[i - 1])) {
      continue;
    }
    std::size_t slot = view.exact_slot_hash(key.group, view.text_of(key)) & mask;
    while (view.exact_slots_[slot] != 0) slot = (slot + 1) & mask;
    view.exact_slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
  view.marks_.assign(view.entries_.size(), 0);
  // The view answers every look-up from now on: the pages this read brought into the reader's cache are
  // not needed again.
  sqlite3_db_release_memory(reader.raw());
  return view;
}

std::optional<std::uint32_t> CustomView::group_of(std::string_view family, std::string_view form) const {
  for (std::uint32_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i].first == family && groups_[i].second == form) return i;
  }
  return std::nullopt;
}

// Filling the table and searching it must use this same hash, or present keys would not be found.
// Mixing in the group spreads equal texts of different groups over different slots.
std::size_t CustomView::exact_slot_hash(std::uint32_t group, std::string_view key) const {
  return std::hash<std::string_view>{}(key) ^ (static_cast<std::size_t>(group) * 0x9E3779B97F4A7C15ULL);
}

std::pair<std::size_t, std::size_t> CustomView::exact_keys(std::string_view family, std::string_view form,
                                                           std::string_view key) const {
  const auto group = group_of(family, form);
  // The test for an empty table also keeps `size() - 1` from wrapping around.
  if (!group || exact_slots_.empty()) return {0, 0};
  const std::size_t mask = exact_slots_.size() - 1;
  // Nothing is ever removed from the table, so the first free slot proves the key absent. A taken
  // slot may belong to another key that collided, hence the comparison of group and text.
  for (std::size_t slot = exact_slot_hash(*group, key) & mask; exact_slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::size_t first = exact_slots_[slot] - 1;
    if (keys_[first].group != *group || text_of(keys_[first]) != key) continue;
    std::size_t last = first + 1;
    while (last < keys_.size() && keys_[last].group == *group && text_of(keys_[last]) == key) ++last;
    return {first, last};
  }
  return {0, 0};
}

// Two binary searches over all of `keys_`; smaller groups count as below, so the result stays
// inside the wanted group. From "ta" to "ta" plus 0xFF takes in "ta" and "tan" but not "tb". A
// `to` below `from` gives an empty range.
std::pair<std::size_t, std::size_t> CustomView::range(std::string_view family, std::string_view form,
                                                      std::string_view from, std::string_view to) const {
  const auto group = group_of(family, form);
  if (!group) return {0, 0};
  const auto below = [&](std::string_view text) {
    return [this, group = *group, text](const Key& k) {
      return k.group < group || (k.group == group && text_of(k) < text);
    };
  };
  const auto first = std::partition_point(keys_.begin(), keys_.end(), below(from));
  const auto last = std::partition_point(first, keys_.end(), below(to));
  return {static_cast<std::size_t>(first - keys_.begin()), static_cast<std::size_t>(last - keys_.begin())};
}

void CustomView::entries_under(const CustomSearchKey& key, std::int64_t limit_per_key,
                               std::vector<std::uint32_t>& found) const {
  const auto [first, last] = exact_keys(key.family, key.form, key.key);
  found.clear();
  for (std::size_t i = first; i < last; ++i) found.push_back(keys_[i].entry);
  std::sort(found.begin(), found.end(),
            [this](std::uint32_t a, std::uint32_t b) { return entries_[a].exact_rank < entries_[b].exact_rank; });
  // Ranks are unique, so repeats of an entry stand side by side after the sort. They go before the
  // cut, which makes the limit count entries and not key rows.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  if (limit_per_key >= 0 && found.size() > static_cast<std::size_t>(limit_per_key)) {
    found.resize(static_cast<std::size_t>(limit_per_key));
  }
}

std::vector<CustomDictionaryRow> CustomView::rows_for_keys(const std::vector<CustomSearchKey>& keys,
                                                           std::int64_t limit_per_key) const {
  std::vector<CustomDictionaryRow> collected;
  if (keys_.empty()) return collected;
  std::unordered_set<std::uint32_t> seen;
  std::vector<std::uint32_t> found;
  for (const CustomSearchKey& key : keys) {
    // The limit applies before `seen`, so an entry already collected still uses up a place under a
    // later key. With a limit of 2, lists {5, 7} and {7, 9, 3} give 5, 7, 9, and 3 is left out.
    entries_under(key, limit_per_key, found);
    for (const std::uint32_t entry : found) {
      if (seen.insert(entry).second) collected.push_back(entries_[entry].row);
    }
  }
  return collected;
}

std::vector<std::vector<std::uint32_t>> CustomView::entries_for_each_key(const std::vector<CustomSearchKey>& keys,
                                                                         std::int64_t limit_per_key) const {
  std::vector<std::vector<std::uint32_t>> each(keys.size());
  // The answer has one list per requested key even when the view is empty, so callers can index it
  // like `keys`.
  if (keys_.empty()) return each;
  for (std::size_t k = 0; k < keys.size(); ++k) entries_under(keys[k], limit_per_key, each[k]);
  return each;
}

std::vector<CustomDictionaryRow> CustomView::rows_with_prefix(const CustomSearchKey& key, std::int64_t limit) const {
  std::vector<CustomDictionaryRow> found;
  const std::vector<std::uint32_t> entries = entries_with_prefix(key, limit);
  found.reserve(entries.size());
  for (const std::uint32_t entry : entries) found.push_back(entries_[entry].row);
  return found;
}

std::vector<std::uint32_t> CustomView::entries_with_prefix(const CustomSearchKey& key, std::int64_t limit) const {
  if (keys_.empty()) return {};
  const std::size_t wanted = limit < 0 ? entries_.size() : static_cast<std::size_t>(limit);
  std::vector<std::uint32_t> touched;
  // Entries under the typed key, each once, by roman then id (their place in `entries_`).
  const std::string past = past_prefix(key.key);
  for (const std::string_view form : {std::string_view(key.form), std::string_view("abbrev")}) {
    const auto [first, last] = range(key.family, form, key.key, past);
    for (std::size_t i = first; i < last; ++i) {
      if (marks_[keys_[i].entry]++ == 0) touched.push_back(keys_[i].entry);
    }
    // A typed key that is itself an "abbrev" has already had its range read in the first pass.
    if (key.form == "abbrev") break;
  }
  // The counters are cleared through `touched`, before it is cut, so the cost follows the number
  // of matches and not the number of entries. The untoned pass below counts from zero again.
  for (const std::uint32_t entry : touched) marks_[entry] = 0;
  // Cutting before the untoned matches are merged loses nothing: a dropped entry sorts after
  // `wanted` kept ones, and later additions can only push it further back.
  const std::size_t kept = std::min(wanted, touched.size());
  std::partial_sort(touched.begin(), touched.begin() + static_cast<std::ptrdiff_t>(kept), touched.end());
  touched.resize(kept);

  const auto untoned = phonetics::custom_search::untoned_query_key(key);
  if (untoned) {
    // Typed tones: entries typed with some tones left out are found too, as a dictionary word is. Each untoned
    // key in range pairs with each toned key of its entry, by roman, id and toned key, up to the row cap.
    std::vector<std::uint32_t> under;
    const std::string untoned_past = past_prefix(untoned->key);
    const auto [first, last] = range(key.family, "notone", untoned->key, untoned_past);
    for (std::size_t i = first; i < last; ++i) {
      // Here the count itself matters: it becomes `times`, the number of untoned keys of the entry
      // inside the range.
      if (marks_[keys_[i].entry]++ == 0) under.push_back(keys_[i].entry);
    }
    std::sort(under.begin(), under.end());
    std::int64_t paired = 0;
    std::vector<std::uint32_t> agreeing;
    const auto toned_group = group_of(key.family, key.form);
    for (const std::uint32_t entry : under) {
      if (!toned_group) break;
      const std::uint32_t times = marks_[entry];
      for (std::uint32_t k = entry_key_start_[entry]; k < entry_key_start_[entry + 1]; ++k) {
        const Key& toned = keys_[entry_keys_[k]];
        if (toned.group != *toned_group) continue;
        // The cap counts pairs over all entries, agreeing or not: 2 untoned keys in range and 3
        // toned keys use up 6 of it. Since `under` is sorted, the entries first by roman and id
        // are served first.
        for (std::uint32_t t = 0; t < times && paired < kUntonedPrefixRows; ++t, ++paired) {
          if (phonetics::custom_search::toned_key_agrees(key.family, key.key, text_of(toned), false)) {
            agreeing.push_back(entry);
          }
        }
      }
    }
    for (const std::uint32_t entry : under) marks_[entry] = 0;
    // Each entry once, those the typed key found first.
    for (const std::uint32_t entry : touched) marks_[entry] = 1;
    for (const std::uint32_t entry : agreeing) {
      if (marks_[entry] == 0) {
        marks_[entry] = 1;
        touched.push_back(entry);
      }
    }
    for (const std::uint32_t entry : touched) marks_[entry] = 0;
    // Compares roman alone and relies on stability: among entries of equal roman, those found by
    // the typed key stay ahead of those found through the untoned one, whatever their ids.
    std::stable_sort(touched.begin(), touched.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return entries_[a].row.roman < entries_[b].row.roman; });
    if (touched.size() > wanted) touched.resize(wanted);
  }
  return touched;
}

std::expected<const CustomView*, SqliteError> current_view(Connection& reader) {
  auto& held = reader.kept<HeldView>();
  // The version is read before the load and stored with its result. A change landing between the
  // two leaves the older number held, so the next call loads again instead of keeping a stale
  // view.
  auto version = read_round::data_version(reader, held.version_check);
  if (!version) return std::unexpected(std::move(version.error()));
  if (!held.view || *version != held.data_version) {
    // Dropping the old view first avoids holding two at once, and after a failed load the empty
    // `view` makes the next call try again. Pointers returned earlier are invalid from here on.
    held.view.reset();
    auto loaded = CustomView::load(reader);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    held.view = std::move(*loaded);
    held.data_version = *version;
    held.serial = read_round::next_view_serial();
  }
  return &*held.view;
}

}  // namespace palvo::userdata::custom_dictionary

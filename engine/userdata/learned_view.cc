/*
 * Holds the learned phrases and their search keys in two linked maps, phrases by id and key groups
 * by joined key text, and answers look-ups from them without running SQL. A full load or a patch
 * fills both maps, sorts each group's members by key rowid and then picks the group's strongest
 * phrases in advance. Most look-ups only read those picks, while the untoned one ranks the whole
 * group itself. Phrases point at the key texts inside the group map, so a group may go only once
 * no phrase is a member of it.
 */
#include "engine/userdata/learned_view.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace palvo::userdata::learned_phrases {

namespace {

// Every key with its phrase, the phrase's two ranking columns as stored and the key row's place: the look-up
// statement walks a key's rows in that order before ranking them.
constexpr std::string_view kAllKeys =
    "SELECT k.family, k.form, k.key, k.rowid, p.id, p.hanzi, p.roman, p.learn_count, p.updated_at\n"
    "FROM learned_search_key AS k\n"
    "JOIN learned_phrases AS p ON p.id = k.phrase_id;";

// A phrase that does not decode is kept and marked broken when read; this error is raised only
// once a look-up would return it.
SqliteError unreadable() { return SqliteError{SQLITE_MISMATCH, "a learned phrase under the key does not decode"}; }

constexpr std::string_view kPhraseById =
    "SELECT hanzi, roman, learn_count, updated_at FROM learned_phrases WHERE id = ?1;";
constexpr std::string_view kKeysOfPhrase =
    "SELECT family, form, key, rowid FROM learned_search_key WHERE phrase_id = ?1;";

// Family, NUL, form, NUL, key text of the first three columns.
std::string key_text(const Statement& statement) {
  // The NULs keep the parts apart, so family "a" with form "bc" and family "ab" with form "c" give
  // different texts. The look-ups build their keys in the same layout, and both sides must change
  // together.
  std::string key(statement.column_text_view(0));
  key.append(1, '\0').append(statement.column_text_view(1)).append(1, '\0').append(statement.column_text_view(2));
  return key;
}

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
      // The join repeats a phrase for each of its keys, so its columns are decoded only on the
      // first row that brings its id.
      auto [phrase, added] = view.phrases_.try_emplace(id);
      if (added) read_phrase(*statement, 5, phrase->second);
      view.add_key(id, key_text(*statement), statement->column_int64(3));
    }
  }
  // The statement has no ORDER BY, so nothing may rest on the order rows arrived in. Members must
  // be in rowid order before pick runs, because pick settles ties by their position.
  for (auto& [id, phrase] : view.phrases_) sort_keys(phrase);
  for (auto& [key, group] : view.groups_) {
    std::sort(group.members.begin(), group.members.end(),
              [](const Member& a, const Member& b) { return a.rowid < b.rowid; });
    view.pick(group);
  }
  // The full read goes through the whole of both tables, while later look-ups are answered from
  // memory, so SQLite is asked to give back what the connection can spare. The inner block has
  // already ended the statement.
  sqlite3_db_release_memory(reader.raw());
  return view;
}

// Expects hanzi, roman, learn_count and updated_at in a row from column `first`. The two ranking
// values are taken as stored even when decoding fails, so a broken phrase still holds its place in
// the ranking.
void LearnedView::read_phrase(const Statement& statement, int first, Phrase& phrase) {
  auto row = decode_row(statement, first);
  phrase.broken = !row;
  phrase.row = row ? std::move(*row) : LearnedPhraseRow{};
  phrase.learn_count = keyed_memo::sort_value(statement, first + 2);
  phrase.updated_at = keyed_memo::sort_value(statement, first + 3);
}

void LearnedView::add_key(std::int64_t id, std::string key, std::int64_t rowid) {
  // The phrase keeps the address of the map's own key, not of the argument, so the text is stored
  // once and must stay in place while the map grows.
  const auto group = groups_.try_emplace(std::move(key)).first;
  group->second.members.push_back(Member{rowid, id});
  phrases_[id].keys.push_back(&group->first);
}

void LearnedView::sort_keys(Phrase& phrase) {
  std::sort(phrase.keys.begin(), phrase.keys.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
}

// The signs are turned round because larger values rank first: counts 9 and 3 give -1, which puts
// the 9 ahead. Equal counts fall to the later update, and equal times give 0, leaving the order to
// the caller's stable sort.
int LearnedView::rank(const Phrase& a, const Phrase& b) {
  if (const int c = keyed_memo::compare(a.learn_count, b.learn_count); c != 0) return c > 0 ? -1 : 1;
  if (const int c = keyed_memo::compare(a.updated_at, b.updated_at); c != 0) return c > 0 ? -1 : 1;
  return 0;
}

void LearnedView::pick(Group& group) {
  std::vector<const Phrase*> ranked;
  ranked.reserve(group.members.size());
  for (const Member& member : group.members) ranked.push_back(&phrases_.at(member.phrase));
  std::vector<std::size_t> order(group.members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Positions are sorted rather than members, which stay in rowid order. With equal times and
  // counts 3, 9, 3 at rowids 10, 11, 12, the picks come out as rowids 11, 10, 12.
  std::stable_sort(order.begin(), order.end(),
                   [&ranked](std::size_t a, std::size_t b) { return rank(*ranked[a], *ranked[b]) < 0; });
  group.picks.clear();
  group.broken = false;
  // As the statement reads only the rows it keeps: a phrase past them that does not decode fails nothing.
  for (std::size_t i = 0; i < order.size() && i < rows_per_key_; ++i) {
    group.picks.push_back(group.members[order[i]].phrase);
    group.broken = group.broken || ranked[order[i]]->broken;
  }
}

// Each id is first taken out of the view and then read afresh, so changed, new and deleted phrases
// go the same way. Groups are picked again only after the last id, so an error return leaves picks
// that may name phrases already removed; the view must not answer look-ups after that.
std::expected<void, SqliteError> LearnedView::patch(Connection& reader, std::span<const std::int64_t> ids) {
  std::vector<std::int64_t> distinct(ids.begin(), ids.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  auto phrase_row = reader.prepare(kPhraseById);
  if (!phrase_row) return std::unexpected(std::move(phrase_row.error()));
  auto key_rows = reader.prepare(kKeysOfPhrase);
  if (!key_rows) return std::unexpected(std::move(key_rows.error()));
  std::vector<std::string> touched;
  for (const std::int64_t id : distinct) {
    if (const auto held = phrases_.find(id); held != phrases_.end()) {
      for (const std::string* key : held->second.keys) {
        auto& members = groups_.at(*key).members;
        std::erase_if(members, [id](const Member& member) { return member.phrase == id; });
        // The text is copied because the phrase holding the pointers is erased next. The group
        // stays for now, even without members, since the phrase often returns under the same key.
        touched.push_back(*key);
      }
      phrases_.erase(held);
    }
    phrase_row->reset();
    if (auto bound = phrase_row->bind(1, id); !bound) return std::unexpected(std::move(bound.error()));
    auto found = phrase_row->step();
    if (!found) return std::unexpected(std::move(found.error()));
    // No row means the phrase was deleted, and taking it out above was all it needed.
    if (!*found) continue;
    Phrase phrase;
    read_phrase(*phrase_row, 0, phrase);
    key_rows->reset();
    if (auto bound = key_rows->bind(1, id); !bound) return std::unexpected(std::move(bound.error()));
    std::vector<std::pair<std::string, std::int64_t>> keys;
    while (true) {
      auto more = key_rows->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      if (all_text(*key_rows, 3)) keys.emplace_back(key_text(*key_rows), key_rows->column_int64(3));
    }
    // A phrase without a usable key is not held, just as the join in the full load would not bring
    // it.
    if (keys.empty()) continue;
    Phrase& stored = phrases_.emplace(id, std::move(phrase)).first->second;
    for (auto& [key, rowid] : keys) {
      const auto group = groups_.try_emplace(key).first;
      auto& members = group->second.members;
      // Keeps members ascending without a full sort: rowid 7 put among 4 and 9 lands before the 9.
      const auto at = std::upper_bound(members.begin(), members.end(), rowid,
                                       [](std::int64_t r, const Member& member) { return r < member.rowid; });
      members.insert(at, Member{rowid, id});
      stored.keys.push_back(&group->first);
      touched.push_back(std::move(key));
    }
    sort_keys(stored);
  }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  // Every group that lost or gained a member is settled once, however many ids touched it. Empty
  // ones are removed, which also keeps `groups_.empty()` a true sign that no key names a phrase.
  for (const std::string& key : touched) {
    const auto group = groups_.find(key);
    if (group == groups_.end()) continue;
    if (group->second.members.empty()) {
      groups_.erase(group);
    } else {
      pick(group->second);
    }
  }
  return {};
}

const LearnedView::Group* LearnedView::find(std::string_view key) const {
  const auto found = groups_.find(key);
  return found == groups_.end() ? nullptr : &found->second;
}

bool LearnedView::add_rows_of(std::string_view key, std::vector<LearnedPhraseRow>& rows) const {
  const Group* group = find(key);
  if (group == nullptr) return true;
  if (group->broken) return false;
  for (const std::int64_t id : group->picks) {
    const LearnedPhraseRow& phrase = phrases_.at(id).row;
    // Compares hanzi, roman and count, not ids, so a phrase already found under an earlier key
    // keeps that earlier place.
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
  // Family and form stay in the buffer, and only the key text after this length is replaced for
  // each key.
  const std::size_t stem = key_text.size();
  for (const std::string& key : keys) {
    key_text.resize(stem);
    key_text.append(key);
    if (!add_rows_of(key_text, rows)) return std::unexpected(unreadable());
  }
  return rows;
}

std::vector<std::optional<std::vector<KeyedLearnedRow>>> LearnedView::rows_under_each_key(
    std::string_view family, std::string_view form, const std::vector<std::string>& keys) const {
  // Each list starts present but empty. A key without a group keeps it so, and only a broken group
  // turns its entry to nothing, leaving the other keys' lists intact.
  std::vector<std::optional<std::vector<KeyedLearnedRow>>> each(keys.size(), std::vector<KeyedLearnedRow>{});
  if (groups_.empty()) return each;
  std::string key_text;
  key_text.assign(family).append(1, '\0').append(form).append(1, '\0');
  const std::size_t stem = key_text.size();
  for (std::size_t k = 0; k < keys.size(); ++k) {
    key_text.resize(stem);
    key_text.append(keys[k]);
    const Group* group = find(key_text);
    if (group == nullptr) continue;
    if (group->broken) {
      each[k].reset();
      continue;
    }
    for (const std::int64_t id : group->picks) each[k]->push_back(KeyedLearnedRow{id, phrases_.at(id).row});
  }
  return each;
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
  // This view and the pairs' toned texts borrow their characters, so `text` must not change from
  // here on.
  const std::string_view toned_prefix = text;
  struct Pair {
    const Phrase* phrase;
    std::string_view toned;
  };
  std::vector<Pair> pairs;
  for (const Member& member : group->members) {
    const Phrase& phrase = phrases_.at(member.phrase);
    for (const std::string* own : phrase.keys) {
      if (own->starts_with(toned_prefix)) {
        pairs.push_back(Pair{&phrase, std::string_view(*own).substr(toned_prefix.size())});
      }
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return rank(*a.phrase, *b.phrase) < 0; });
  // The cut comes before the tone check, so fewer than `limit` rows may come back. With limit 3
  // and pairs A, B, C, D of which B and D agree, only B is returned.
  if (pairs.size() > limit) pairs.resize(limit);
  for (const Pair& pair : pairs) {
    if (!agrees(pair.toned)) continue;
    // Checked after agreement, so a broken phrase whose tones do not match fails nothing.
    if (pair.phrase->broken) return std::unexpected(unreadable());
    const LearnedPhraseRow& row = pair.phrase->row;
    if (std::find(found.begin(), found.end(), row) == found.end()) found.push_back(row);
  }
  return found;
}

// An estimate: it counts entries and the capacity of their strings and vectors, but not the maps'
// own buckets and nodes.
std::size_t LearnedView::held_bytes() const {
  std::size_t bytes = 0;
  for (const auto& [id, phrase] : phrases_) {
    bytes += sizeof(id) + sizeof(phrase) + phrase.row.hanzi.capacity() + phrase.row.roman.capacity() +
             phrase.learn_count.bytes.capacity() + phrase.updated_at.bytes.capacity() +
             phrase.keys.capacity() * sizeof(const std::string*);
  }
  for (const auto& [key, group] : groups_) {
    bytes += key.capacity() + sizeof(key) + sizeof(group) + group.members.capacity() * sizeof(Member) +
             group.picks.capacity() * sizeof(std::int64_t);
  }
  return bytes;
}

std::expected<const LearnedView*, SqliteError> current_view(Connection& reader, std::size_t rows_per_key) {
  auto& held = reader.kept<HeldLearnedView>();
  // Picks are cut to `rows_per_key` when built, so a view made for 5 cannot serve a call asking
  // for 8 and does not count as the same shape.
  const bool same_shape = held.view && held.view->rows_per_key() == rows_per_key;
  return change_log::follow(
      reader, held, same_shape, log_triggers(), LearnedView::kMaxPatchedPhrases,
      [&](LearnedView& view, std::span<const std::int64_t> ids) -> std::expected<bool, SqliteError> {
        if (auto patched = view.patch(reader, ids); !patched) return std::unexpected(std::move(patched.error()));
        return true;
      },
      [&] { return LearnedView::load(reader, rows_per_key); });
}

}  // namespace palvo::userdata::learned_phrases

// Rows the typing path read by key, kept with a store's reader from one keystroke to the next: a walk asks for
// the rows of every span of the buffer, and all but a few of those keys were asked on the key before. The memo
// lives as long as the reader connection, is touched only under its lock, and is forgotten as soon as the file
// changed (SQLite's data version moves with every commit of another connection).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/phonetics/custom_search.h"
#include "engine/userdata/read_round.h"
#include "engine/userdata/sqlite.h"

namespace palvo::userdata::keyed_memo {

// Keys kept in one generation; a long session of varied typing must not grow the memo without bound.
inline constexpr std::size_t kMaxKeys = 20000;

template <class Row>
struct KeyedMemo {
  std::int64_t data_version = -1;
  read_round::VersionCheck version_check;
  std::int64_t limit = -1;
  // By the look-up's own key text: the keys filed lately, and the generation before them, still answered. A full
  // memo starts a new generation rather than forgetting everything at once, which made the next key read every
  // key of the buffer again.
  std::unordered_map<std::string, std::vector<Row>> rows;
  std::unordered_map<std::string, std::vector<Row>> earlier;
  // Whether the store held any row at this data version, once asked.
  std::optional<bool> any_rows;

  // Forgets every row when the file changed since the last call or the rows were capped at another limit.
  std::expected<void, SqliteError> refresh(Connection& reader, std::int64_t row_limit) {
    auto version = read_round::data_version(reader, version_check);
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version != data_version || row_limit != limit) {
      clear();
      data_version = *version;
      limit = row_limit;
    }
    return {};
  }

  void clear() {
    rows.clear();
    earlier.clear();
    any_rows.reset();
  }

  // The rows filed under a key (moved up from the earlier generation when found there), or nothing. Stays valid
  // until the next `put`.
  const std::vector<Row>* find(const std::string& key) {
    if (const auto it = rows.find(key); it != rows.end()) return &it->second;
    const auto it = earlier.find(key);
    if (it == earlier.end()) return nullptr;
    const std::vector<Row>* moved = &(rows[key] = std::move(it->second));
    earlier.erase(it);
    return moved;
  }

  void put(std::string key, std::vector<Row> found) {
    if (rows.size() >= kMaxKeys) {
      earlier = std::move(rows);
      rows.clear();
    }
    rows[std::move(key)] = std::move(found);
  }
};

// A JSON array of the texts, for one statement that takes a whole key list through json_each.
std::string json_text_array(const std::vector<std::string_view>& texts);

// A column value as ORDER BY compares it under the BINARY collation: NULL, then numbers by value, then texts
// and blobs bytewise.
struct SortValue {
  int rank = 0;  // 0 NULL, 1 number, 2 text, 3 blob
  double number = 0;
  std::string bytes;
};
SortValue sort_value(const Statement& statement, int column);
// Below 0, 0 or above 0 as `a` sorts before, with or after `b`.
int compare(const SortValue& a, const SortValue& b);

// The memo's key for a search key: family, form and key text, apart.
std::string memo_key(const phonetics::custom_search::CustomSearchKey& key);

// Files the rows of the keys the memo lacks with one statement per family and form (a walk asks one): `sql`
// takes ?1 the family, ?2 the form and ?3 a JSON array of key texts, and answers each row with the key text it
// was found under in column `key_column`. `read_row(statement)` gives a Sorted (with member `row`), nothing to
// skip the row, or an error; each key's rows are ordered by `before`, a row `same` as the one kept before it is
// dropped, and at most `limit` are kept (a negative limit is none, as in SQL).
template <class Row, class ReadRow, class Before, class Same>
std::expected<void, SqliteError> fill(Connection& reader, KeyedMemo<Row>& memo,
                                      const std::vector<phonetics::custom_search::CustomSearchKey>& keys,
                                      std::string_view sql, int key_column, std::int64_t limit, ReadRow read_row,
                                      Before before, Same same) {
  using Key = phonetics::custom_search::CustomSearchKey;
  using Sorted = typename std::invoke_result_t<ReadRow&, Statement&>::value_type::value_type;
  std::vector<const Key*> missing;
  std::vector<std::string> asked;
  for (const Key& key : keys) {
    std::string id = memo_key(key);
    if (memo.find(id) || std::find(asked.begin(), asked.end(), id) != asked.end()) continue;
    asked.push_back(std::move(id));
    missing.push_back(&key);
  }
  std::stable_sort(missing.begin(), missing.end(),
                   [](const Key* a, const Key* b) { return std::tie(a->family, a->form) < std::tie(b->family, b->form); });
  for (std::size_t run = 0; run < missing.size();) {
    std::size_t run_end = run + 1;
    while (run_end < missing.size() && missing[run_end]->family == missing[run]->family &&
           missing[run_end]->form == missing[run]->form) {
      ++run_end;
    }
    std::vector<std::string_view> texts;
    std::unordered_map<std::string, std::vector<Sorted>> found;
    for (std::size_t i = run; i < run_end; ++i) {
      texts.push_back(missing[i]->key);
      found[missing[i]->key];
    }
    auto statement = reader.prepare(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind_all(missing[run]->family, missing[run]->form, json_text_array(texts)); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      auto read = read_row(*statement);
      if (!read) return std::unexpected(std::move(read.error()));
      if (!*read) continue;
      const auto slot = found.find(statement->column_text(key_column));
      if (slot != found.end()) slot->second.push_back(std::move(**read));
    }
    for (std::size_t i = run; i < run_end; ++i) {
      auto& rows = found[missing[i]->key];
      std::stable_sort(rows.begin(), rows.end(), before);
      std::vector<Row> kept;
      for (auto& sorted : rows) {
        if (limit >= 0 && kept.size() >= static_cast<std::size_t>(limit)) break;
        if (!kept.empty() && same(kept.back(), sorted.row)) continue;
        kept.push_back(std::move(sorted.row));
      }
      memo.put(memo_key(*missing[i]), std::move(kept));
    }
    run = run_end;
  }
  return {};
}

// Refreshes the memo and, when the store holds any row (`any_row` answers 0 or 1, asked once per data version:
// a new user's empty store then answers every key without a statement), fills it for the keys; false when the
// store is empty. A failed read leaves nothing half-filed.
template <class Row, class Fill>
std::expected<bool, SqliteError> refresh_and_fill_if_any(Connection& reader, KeyedMemo<Row>& memo,
                                                          std::int64_t limit, std::string_view any_row,
                                                          Fill fill_keys) {
  if (auto fresh = memo.refresh(reader, limit); !fresh) return std::unexpected(std::move(fresh.error()));
  if (!memo.any_rows) {
    auto found = reader.query_int64(any_row);
    if (!found) return std::unexpected(std::move(found.error()));
    memo.any_rows = *found != 0;
  }
  if (!*memo.any_rows) return false;
  if (auto filled = fill_keys(); !filled) {
    memo.clear();
    return std::unexpected(std::move(filled.error()));
  }
  return true;
}

// Refreshes the memo, fills it for `keys` and answers the look-up; a failed read leaves nothing half-filed.
template <class Row, class Fill>
std::expected<void, SqliteError> refresh_and_fill(Connection& reader, KeyedMemo<Row>& memo, std::int64_t limit,
                                                  Fill fill_keys) {
  if (auto fresh = memo.refresh(reader, limit); !fresh) return std::unexpected(std::move(fresh.error()));
  if (auto filled = fill_keys(); !filled) {
    memo.clear();
    return std::unexpected(std::move(filled.error()));
  }
  return {};
}

}  // namespace palvo::userdata::keyed_memo

// The custom dictionary as the typing path searches it, held in memory by the store's reader until the file
// changes. A short typed prefix such as "t" starts the keys of most entries: joining and sorting those rows in
// SQL cost milliseconds on every new prefix, while the held keys answer any prefix or key list in microseconds.
// The view is read whole once per data version (custom entries change from the settings page, not while typing)
// and answers exactly what the statements over the file answer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/phonetics/custom_search.h"
#include "engine/userdata/custom_entry.h"
#include "engine/userdata/keyed_memo.h"
#include "engine/userdata/read_round.h"
#include "engine/userdata/sqlite.h"

namespace palvo::userdata::custom_dictionary {

using phonetics::custom_search::CustomSearchKey;

// Rows an untoned prefix reads before the tones sort them out; a typed tone names at least a whole syllable, so
// far fewer entries share the prefix.
inline constexpr std::int64_t kUntonedPrefixRows = 2000;

class CustomView {
 public:
  // Reads every entry and search key on the reader; rows that cannot be decoded are logged and left out.
  static std::expected<CustomView, SqliteError> load(Connection& reader);

  // No entry has a search key: every look-up finds nothing.
  bool empty() const { return keys_.empty(); }

  // Per key (exact family, form and key text) its entries by roman, created_at, hanzi and id, at most
  // `limit_per_key` (none below 0), each entry once over all keys, in key order.
  std::vector<CustomDictionaryRow> rows_for_keys(const std::vector<CustomSearchKey>& keys,
                                                 std::int64_t limit_per_key) const;
  // `rows_for_keys` of each key alone, as places of entries (see `row`): a look-up over several keys answers
  // these lists in key order, each place once.
  std::vector<std::vector<std::uint32_t>> entries_for_each_key(const std::vector<CustomSearchKey>& keys,
                                                               std::int64_t limit_per_key) const;
  const CustomDictionaryRow& row(std::uint32_t entry) const { return entries_[entry].row; }
  // The entries with a key of `key.family` in `key.form` or "abbrev" that starts with `key.key`, by romanisation
  // (then id); a typed key with tones also finds the entries whose untoned key starts with its untoned text and
  // whose toned key agrees with the tones typed.
  std::vector<CustomDictionaryRow> rows_with_prefix(const CustomSearchKey& key, std::int64_t limit) const;
  // The same entries as places (see `row`), in the same order.
  std::vector<std::uint32_t> entries_with_prefix(const CustomSearchKey& key, std::int64_t limit) const;

 private:
  struct Entry {
    CustomDictionaryRow row;
    std::uint32_t exact_rank = 0;  // place by roman, created_at, hanzi, id
  };
  // A search key: its family and form by number, its text in `text_`. Thousands of entries have tens of
  // thousands of keys, so they are held compactly.
  struct Key {
    std::uint32_t group = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t entry = 0;
  };
  std::string_view text_of(const Key& key) const { return std::string_view(text_).substr(key.offset, key.length); }
  // The number of a family and form, or nothing when no key has them.
  std::optional<std::uint32_t> group_of(std::string_view family, std::string_view form) const;
  // The keys of one family and form whose text is `key`.
  std::pair<std::size_t, std::size_t> exact_keys(std::string_view family, std::string_view form,
                                                 std::string_view key) const;
  std::size_t exact_slot_hash(std::uint32_t group, std::string_view key) const;
  // The entries under one key, by exact rank, at most `limit_per_key` (none below 0).
  void entries_under(const CustomSearchKey& key, std::int64_t limit_per_key, std::vector<std::uint32_t>& found) const;
  // Keys of one family and form from `from` (inclusive) up to `to` (exclusive), by key text.
  std::pair<std::size_t, std::size_t> range(std::string_view family, std::string_view form, std::string_view from,
                                            std::string_view to) const;

  std::vector<Entry> entries_;  // by roman, then id
  std::vector<std::pair<std::string, std::string>> groups_;  // family and form of each group number
  std::string text_;
  std::vector<Key> keys_;  // by group, text, then entry
  // The keys of entry e are entry_keys_[entry_key_start_[e] .. entry_key_start_[e + 1]), ascending.
  std::vector<std::uint32_t> entry_key_start_;
  std::vector<std::uint32_t> entry_keys_;
  // Open addressing over the distinct keys (group and text): 1 + the index of the key's first row in `keys_`, 0
  // for a free slot. A walk asks for hundreds of exact keys a keystroke, most of them absent.
  std::vector<std::uint32_t> exact_slots_;
  // Scratch marks by entry, one look-up at a time (the reader's lock guards the view).
  mutable std::vector<std::uint32_t> marks_;
};

// The view a reader holds, with the data version it was read at.
struct HeldView {
  std::int64_t data_version = -1;
  read_round::VersionCheck version_check;
  std::optional<CustomView> view;
  std::uint64_t serial = 0;  // `read_round::next_view_serial` when the view was read
};

// The reader's view, read again first when the file changed since it was read.
std::expected<const CustomView*, SqliteError> current_view(Connection& reader);

}  // namespace palvo::userdata::custom_dictionary

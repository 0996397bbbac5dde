// The custom dictionary: the user's own entries (romanisation + Han text) in "custom_dictionary.db", each with
// derived search keys under which typing finds it. Every operation of the store runs its database work as
// blocking jobs on the store's worker; forms and keys are computed on the calling thread first.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/custom_entry.h"
#include "engine/userdata/database.h"
#include "engine/userdata/handle.h"
#include "engine/userdata/requests.h"
#include "engine/userdata/stores.h"
#include "user_data.pb.h"

namespace palvo::userdata {

struct CustomDictionaryError {
  enum class Kind { Full, Unsearchable, TooLong, Database };
  Kind kind = Kind::Database;
  std::uint64_t max_entries = 0;              // Full
  std::string roman;                          // Unsearchable: the stored romanisation
  database::UserDataDatabaseError database;   // Database
  std::string text;                           // the display text

  CustomDictionaryError(database::UserDataDatabaseError error);  // NOLINT: jobs return layer errors as they are
  CustomDictionaryError(SqliteError error);                      // NOLINT: and SQLite failures likewise
  static CustomDictionaryError full(std::uint64_t max_entries);
  static CustomDictionaryError unsearchable(std::string_view roman);
  static CustomDictionaryError too_long();
};

struct ImportCounts {
  std::uint64_t imported = 0;
  std::uint64_t skipped = 0;
  friend bool operator==(const ImportCounts&, const ImportCounts&) = default;
};

class CustomDictionaryStore {
 public:
  static constexpr std::uint64_t kMaxEntries = 30000;
  static constexpr std::size_t kBatchRows = 500;

  // Cheap to make: it holds the shared database, the deriver and the limit, and nothing else.
  CustomDictionaryStore(std::shared_ptr<database::UserDataDatabase> database, SearchKeyDeriver deriver,
                        std::uint64_t max_entries = kMaxEntries);

  template <class T>
  using Result = std::expected<T, CustomDictionaryError>;

  Result<std::uint64_t> count() const;
  // The filter is trimmed; a blank one counts every entry.
  Result<std::uint64_t> count_matching(std::string_view filter) const;
  // Latest change first, then by id. A negative limit means no limit.
  Result<std::vector<CustomDictionaryRow>> rows(std::string_view filter, std::int64_t limit,
                                                std::int64_t offset) const;
  // The id is compared exactly (not trimmed, case counts).
  Result<std::optional<CustomDictionaryRow>> row(std::string_view id) const;
  Result<std::vector<CustomDictionaryRow>> all_rows() const;

  // Inserts or replaces by id; a new id needs room, an edit of a stored one does not. Both saves refuse a text
  // over `custom_dictionary::kMaxEntryChars` characters (TooLong).
  Result<void> upsert(const CustomDictionaryRow& row) const;
  // Writes the row unless an entry with the same Han text and the same reading (ignoring case, POJ or TL
  // spelling) is stored.
  Result<void> add_unless_stored(const CustomDictionaryRow& row) const;
  // `delete` of the store's vocabulary: whether the id was stored.
  Result<bool> remove(std::string_view id) const;
  Result<void> delete_all() const;
  // Brings rows in, 500 per transaction, until the store is full; repeats, stored entries and entries with a
  // text over `custom_dictionary::kMaxEntryChars` characters are skipped.
  Result<ImportCounts> import_until_full(const std::vector<CustomDictionaryRow>& rows) const;

  // The adoption at the end of opening (custom_takeover.cc): keys re-derived for an unadopted or old file,
  // rows brought into stored form. Failures are logged only.
  void finish_takeover() const;
  Result<void> rederive_search_keys_if_needed() const;
  Result<void> normalize_stored_rows_if_needed() const;

  database::UserDataDatabase& database() const { return *database_; }
  std::uint64_t max_entries() const { return max_entries_; }

 private:
  // The keys of a romanisation, or nothing when none can be derived.
  std::optional<std::vector<CustomSearchKey>> keys_for(std::string_view roman) const;

  std::shared_ptr<database::UserDataDatabase> database_;
  SearchKeyDeriver deriver_;
  std::uint64_t max_entries_;
};

namespace custom_dictionary {

inline constexpr std::string_view kCategory = "userdata::custom_dictionary";
inline constexpr std::int64_t kKnownVersion = 10;
// Custom rows per search key handed to a conversion.
inline constexpr std::int64_t kRowsPerEdgeKey = 20;

// The store's part of opening: `apply_schema`, version 10, no mark at open (the takeover marks).
database::StoreSchema store_schema();
// The store of an opened handle, with the phonetics deriver and the 30000-entry limit.
CustomDictionaryStore store_of(const stores::UserDataStores& stores);
// The StoreSetups hook run once by finish_open.
void finish_takeover(const stores::UserDataStores& stores);

// ---- on the writer connection, inside a store job ----
// Creates the tables and upgrades the older layout (with "origin" / "learn_count" columns) in one transaction.
std::expected<void, database::UserDataDatabaseError> apply_schema(Connection& connection);
std::expected<void, SqliteError> write_row(Connection& connection, const CustomDictionaryRow& row,
                                           const std::vector<CustomSearchKey>& keys);
std::expected<void, SqliteError> replace_search_keys(Connection& connection, std::string_view entry_id,
                                                     const std::vector<CustomSearchKey>& keys);
std::expected<void, SqliteError> delete_search_keys(Connection& connection, std::string_view entry_id);
std::expected<std::uint64_t, SqliteError> entry_count(Connection& connection);
std::expected<bool, SqliteError> entry_exists(Connection& connection, std::string_view id);

// Columns id, roman, hanzi, created_at, updated_at. id, roman and hanzi must be text; a NULL time reads as ""
// and a numeric one as its text, so an old file's odd times never hide an entry.
std::expected<CustomDictionaryRow, SqliteError> decode_row(const Statement& statement);

// ---- typing-path look-ups on the reader connection; they never wait and answer nothing when busy ----
// Entries with a key of `key.family` in `key.form` or "abbrev" that starts with `key.key`, by romanisation.
std::vector<CustomDictionaryRow> rows_with_key_prefix(database::UserDataDatabase& database,
                                                      const CustomSearchKey& key, std::int64_t limit);
// The romanisation and Han form (empty when none) of each of those entries, in the same order: what a listing
// reads of them, without a copy of the rest of every row.
std::vector<std::pair<std::string, std::string>> readings_with_key_prefix(database::UserDataDatabase& database,
                                                                          const CustomSearchKey& key,
                                                                          std::int64_t limit);
// For a conversion: per key (exact family, form and key) at most `limit_per_key` entries, each entry once, in
// key order.
std::vector<CustomDictionaryRow> rows_for_search_keys(database::UserDataDatabase& database,
                                                      const std::vector<CustomSearchKey>& keys,
                                                      std::int64_t limit_per_key = kRowsPerEdgeKey);
// Reads the entries the look-ups above hold into the reader, when it is free.
void load_views(database::UserDataDatabase& database);

// An entry under an asked key: its place in the reader's view (the same entry under two keys has the same place
// while the view's serial stays) and what a conversion reads of it.
struct KeyedCustomRow {
  std::uint32_t entry = 0;
  std::string roman;
  std::string hanzi;
};
// `rows_for_search_keys` of each key alone, from the view of `serial` (0 for a view that holds no key, which answers
// nothing): the look-up of all the keys is these lists in key order, each place once.
struct RowsByKey {
  std::uint64_t serial = 0;
  std::vector<std::vector<KeyedCustomRow>> rows;
};
// Nothing when the store cannot be read now.
std::optional<RowsByKey> rows_for_each_search_key(database::UserDataDatabase& database,
                                                  const std::vector<CustomSearchKey>& keys,
                                                  std::int64_t limit_per_key = kRowsPerEdgeKey);
// The serial of the reader's view (0 when it holds no key), brought up to the file first; nothing when the store
// cannot be read now.
std::optional<std::uint64_t> view_serial(database::UserDataDatabase& database);

}  // namespace custom_dictionary

namespace handle {

// The dictionary search's custom hits: waits for the opening to finish (running it when nobody has), derives
// the query's key for the input mode and reads matching entries without waiting. Fails only with
// "user data is not open yet"; every other problem is an empty list.
std::expected<std::vector<engine::CustomDictionaryEntry>, std::string_view> custom_entries_matching(
    const UserDataHandle& handle, std::string_view query, std::string_view input_mode, std::uint32_t limit);

}  // namespace handle

namespace requests {

inline constexpr std::string_view kEmptyRoman = "an entry needs a romanization";

// The custom-entry page methods on an open handle whose opening has finished. Full and unsearchable saves are
// refusals in the answer; store failures are StoreFailed.
std::expected<engine::CustomEntries, PageFailure> list_custom_entries(const stores::UserDataStores& stores,
                                                                      const engine::ListCustomEntries& request);
std::expected<engine::CustomEntrySaved, PageFailure> save_custom_entry(const handle::UserDataHandle& handle,
                                                                       const stores::UserDataStores& stores,
                                                                       const engine::SaveCustomEntry& request);
std::expected<engine::CustomEntryDeleted, PageFailure> delete_custom_entry(const stores::UserDataStores& stores,
                                                                           const engine::DeleteCustomEntry& request);

}  // namespace requests

}  // namespace palvo::userdata

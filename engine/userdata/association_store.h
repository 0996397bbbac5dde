// Which word followed which when the user selected words in a row, each with its reading; the next-word
// prediction asks for the followers of the previous word, best first. One file, "user_association.db".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/database.h"
#include "engine/userdata/learning_capacity.h"
#include "engine/userdata/stores.h"

namespace palvo::userdata::association {

using database::UserDataDatabase;
using database::UserDataDatabaseError;

inline constexpr std::int64_t kSchemaVersion = 7;

struct AssociationPair {
  std::string prev_word;
  std::string prev_tl;
  std::string next_word;
  std::string next_tl;
  friend bool operator==(const AssociationPair&, const AssociationPair&) = default;
};

// Counts held to 0 … MAX_LEARN_COUNT; times in milliseconds, 0 when none is stored.
struct FollowingRow {
  std::string next_word;
  std::string next_tl;  // empty when the column is NULL
  std::int64_t count = 0;
  std::int64_t last_used_ms = 0;
  friend bool operator==(const FollowingRow&, const FollowingRow&) = default;
};

struct AssociationRow {
  AssociationPair pair;
  std::int64_t count = 0;
  std::int64_t last_used_ms = 0;
  friend bool operator==(const AssociationRow&, const AssociationRow&) = default;
};

struct AssociationImportRow {
  AssociationPair pair;
  std::int64_t count = 0;
  std::string last_used;  // as the backup file has it, possibly empty
};

// Opening: discards or rebuilds older layouts, folds neutral-tone joins, ends at schema version 7.
std::expected<void, UserDataDatabaseError> apply_schema(Connection& connection);
// The current table and index, and schema version 7.
std::expected<void, SqliteError> create_current(Connection& connection);
// The reset body.
std::expected<void, UserDataDatabaseError> delete_all_rows(Connection& connection);

class UserAssociationStore {
 public:
  UserAssociationStore(UserDataDatabase& database, capacity::LearningCapacity& capacity)
      : database_(database), capacity_(capacity) {}
  static UserAssociationStore of(const stores::UserDataStores& stores) {
    return UserAssociationStore(*stores.association, *stores.association_capacity);
  }

  // At most `limit` followers: this reading first, then pairs without a reading, then any other reading; within
  // each, higher count, more recent use, lower id. Nothing when the store cannot be read now.
  std::optional<std::vector<FollowingRow>> rows_following(std::string_view prev_word, std::string_view prev_tl,
                                                          std::uint64_t limit);
  // Queues one job storing all the pairs or none; never waits.
  void record(std::vector<AssociationPair> pairs);
  std::optional<std::vector<AssociationRow>> all_rows();
  std::expected<std::uint64_t, UserDataDatabaseError> import_merge(std::vector<AssociationImportRow> rows);
  std::expected<void, UserDataDatabaseError> delete_all();

 private:
  UserDataDatabase& database_;
  capacity::LearningCapacity& capacity_;
};

}  // namespace palvo::userdata::association

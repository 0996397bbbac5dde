// Helpers shared by the user-data tests: a temporary directory, a log capture, small file utilities, SQL on a
// connection of the test's own, and the opening of stores.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/log.h"
#include "engine/userdata/database.h"
#include "engine/userdata/learning_capacity.h"
#include "user_data.pb.h"

namespace palvo::userdata::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  // Under `base` instead of the system's temporary directory.
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Captures every log record while alive (the facade is process-wide, so one capture at a time).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // "Level category: message" lines.
  std::vector<std::string> lines() const;
  bool contains(std::string_view fragment) const;
  std::size_t count(std::string_view fragment) const;

  struct Shared {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
  };

 private:
  std::shared_ptr<Shared> shared_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Makes a plain SQLite file with one table "t(id INTEGER PRIMARY KEY, v TEXT)" holding `rows` rows, and the given
// user_version and application_id.
void make_sqlite_file(const std::filesystem::path& path, int rows, std::int64_t user_version = 0,
                      std::int32_t application_id = 0);

// A schema that creates "t(id INTEGER PRIMARY KEY, v TEXT)" and sets `version`.
database::StoreSchema table_schema(std::int64_t known_version = 1, bool mark_on_open = true);

// Reads one integer with a separate connection (so the test sees what is committed on disk).
std::int64_t query_file(const std::filesystem::path& path, std::string_view sql);

// SQL on a connection of the test's own, so the test sees (and writes) what is on disk. The SQL helpers fail the
// test on an error.
void exec_file(const std::filesystem::path& path, std::string_view sql);
// `random()` in the SQL replaced by a function of the row and `seed`, so a seeded random test repeats itself.
std::string seeded_sql(std::string_view sql, std::uint32_t seed);
// What happens to a file from outside the store: a copy saved (VACUUM INTO) and later put back over the live file
// page by page (SQLite's backup), as a restore of a saved copy does; the change log trimmed to its last `keep`
// entries by another connection.
void save_copy(const std::filesystem::path& path, const std::filesystem::path& copy);
void restore_copy(const std::filesystem::path& copy, const std::filesystem::path& path);
void trim_log(const std::filesystem::path& path, std::int64_t keep);
// Every row of a query, its columns joined by "|" (a NULL reads "NULL").
std::vector<std::string> rows_of(const std::filesystem::path& path, std::string_view sql);
// The first column of every row of a query.
std::vector<std::string> texts_of(const std::filesystem::path& path, std::string_view sql);
// The custom dictionary's stored search keys of one entry as "family/form/key", in the order written.
std::vector<std::string> stored_keys(const std::filesystem::path& path, std::string_view entry_id);

// One store's database over `path` with the rollback journal, opened and with its schema job run.
std::shared_ptr<database::UserDataDatabase> open_database(std::string store_name, const std::filesystem::path& path,
                                                          database::StoreSchema schema);
// The same, and the test fails unless the store came up ready.
std::shared_ptr<database::UserDataDatabase> open_ready_database(std::string store_name,
                                                                const std::filesystem::path& path,
                                                                database::StoreSchema schema);

// A learning store (frequency or association) over its own database and capacity counter, as the stores hold it.
template <class LearningStore>
struct CountedStore {
  std::shared_ptr<database::UserDataDatabase> database;
  std::shared_ptr<capacity::LearningCapacity> capacity;
  LearningStore store() { return LearningStore(*database, *capacity); }
  void settle() { database->wait_for_queued_writes(); }
};

template <class LearningStore>
CountedStore<LearningStore> open_counted_store(std::string store_name, const std::filesystem::path& path,
                                               std::shared_ptr<capacity::LearningCapacity> capacity,
                                               database::StoreSchema schema) {
  CountedStore<LearningStore> s;
  s.capacity = std::move(capacity);
  s.database = open_ready_database(std::move(store_name), path, std::move(schema));
  return s;
}

// The request that opens every store of `dir` with the rollback journal.
engine::UserDataRequest open_request(const TempDir& dir);

}  // namespace palvo::userdata::testing

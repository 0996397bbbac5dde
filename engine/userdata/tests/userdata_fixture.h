// Helpers shared by the user-data tests: a temporary directory, a log capture and small file utilities.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/log.h"
#include "engine/userdata/database.h"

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

}  // namespace palvo::userdata::testing

// Files in memory: regular files with content, folders, and special files that refuse to be read, so tests of
// file handling need no disk.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "shell/platform/files.h"

namespace palvo::shell::platform::testing {

class MemoryFiles final : public Files {
 public:
  void add_file(const std::filesystem::path& path, std::vector<std::uint8_t> bytes);
  void add_file(const std::filesystem::path& path, std::string_view text);
  // A FIFO, a device: anything that is there but is not a regular file.
  void add_special(const std::filesystem::path& path);
  // Every later operation on the path fails with this description.
  void fail(const std::filesystem::path& path, std::string description);

  std::optional<std::vector<std::uint8_t>> content(const std::filesystem::path& path) const;

  std::expected<std::vector<std::uint8_t>, std::string> read_regular(const std::filesystem::path& path,
                                                                    std::uint64_t max_bytes) override;
  std::expected<void, std::string> create_directories(const std::filesystem::path& path) override;
  std::expected<void, std::string> write_atomically(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes) override;
  std::expected<void, std::string> remove_all(const std::filesystem::path& path) override;
  bool is_directory(const std::filesystem::path& path) override;

 private:
  mutable std::mutex lock_;
  std::map<std::filesystem::path, std::vector<std::uint8_t>> files_;
  std::set<std::filesystem::path> folders_;
  std::set<std::filesystem::path> specials_;
  std::map<std::filesystem::path, std::string> failures_;
};

}  // namespace palvo::shell::platform::testing

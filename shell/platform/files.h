// Files and directories as the shell uses them: bounded reads of regular files, folders created on demand,
// whole-file replacement and removal. Errors are the platform's descriptions ("No such file or directory").
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace palvo::shell::platform {

class Files {
 public:
  virtual ~Files() = default;

  // At most `max_bytes` bytes of a regular file; anything else (a FIFO, a device, a folder) is refused without
  // waiting on it. A caller that needs to know whether a file is larger asks for one byte more than its limit.
  virtual std::expected<std::vector<std::uint8_t>, std::string> read_regular(const std::filesystem::path& path,
                                                                            std::uint64_t max_bytes) = 0;
  // Creates the folder and any missing parents (new folders private to the user); an existing folder is fine.
  virtual std::expected<void, std::string> create_directories(const std::filesystem::path& path) = 0;
  // Replaces the file whole: a reader sees the old content or the new one, never a part.
  virtual std::expected<void, std::string> write_atomically(const std::filesystem::path& path,
                                                            std::span<const std::uint8_t> bytes) = 0;
  // Removes a file or a folder with its content; a missing path is fine.
  virtual std::expected<void, std::string> remove_all(const std::filesystem::path& path) = 0;
  virtual bool is_directory(const std::filesystem::path& path) = 0;
};

}  // namespace palvo::shell::platform

// Files over the local file system (POSIX).
#pragma once

#include "shell/platform/files.h"

namespace palvo::shell::platform {

// Holds no state of its own: each call opens and closes what it needs. Failures come back as text,
// from the system's message or a fixed one, except that is_directory answers false when the path
// cannot be examined.
class LocalFiles final : public Files {
 public:
  std::expected<std::vector<std::uint8_t>, std::string> read_regular(const std::filesystem::path& path,
                                                                    std::uint64_t max_bytes) override;
  std::expected<void, std::string> create_directories(const std::filesystem::path& path) override;
  std::expected<void, std::string> write_atomically(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes) override;
  std::expected<void, std::string> remove_all(const std::filesystem::path& path) override;
  bool is_directory(const std::filesystem::path& path) override;
};

}  // namespace palvo::shell::platform

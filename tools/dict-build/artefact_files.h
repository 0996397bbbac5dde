// Files the build writes: each replaced atomically (written beside its target, flushed, renamed over it), so a
// reader that has the old file mapped never sees it truncated.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace palvo::dict_build {

struct FileError {
  std::string text;
};

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes);
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& path, std::string_view text);

// The whole file; refuses anything that is not a regular file.
std::expected<std::string, FileError> read_file(const std::filesystem::path& path);

}  // namespace palvo::dict_build

/*
 * Holds a small file system in maps keyed by the lexically normalised path, so `a/./b` and `a/b`
 * name the same entry. A test seeds files, special files and failures, and the code under test
 * then reads, writes, makes folders or removes through the Files interface. One mutex guards all
 * the maps. In the operations that can return an error, a failure scripted for a path is looked up
 * before anything stored at that path.
 */
#include "shell/platform/testing/memory_files.h"

namespace palvo::shell::platform::testing {

void MemoryFiles::add_file(const std::filesystem::path& path, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(lock_);
  files_.insert_or_assign(path.lexically_normal(), std::move(bytes));
}

void MemoryFiles::add_file(const std::filesystem::path& path, std::string_view text) {
  // The mutex is not recursive, so this overload leaves the locking to the one it calls.
  add_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void MemoryFiles::add_special(const std::filesystem::path& path) {
  std::lock_guard lock(lock_);
  specials_.insert(path.lexically_normal());
}

void MemoryFiles::fail(const std::filesystem::path& path, std::string description) {
  std::lock_guard lock(lock_);
  failures_.insert_or_assign(path.lexically_normal(), std::move(description));
}

// Looks past scripted failures, so a test can see what is stored at a path whose reads fail.
std::optional<std::vector<std::uint8_t>> MemoryFiles::content(const std::filesystem::path& path) const {
  std::lock_guard lock(lock_);
  auto it = files_.find(path.lexically_normal());
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::expected<std::vector<std::uint8_t>, std::string> MemoryFiles::read_regular(const std::filesystem::path& path,
                                                                                std::uint64_t max_bytes) {
  std::lock_guard lock(lock_);
  const auto key = path.lexically_normal();
  if (auto failure = failures_.find(key); failure != failures_.end()) return std::unexpected(failure->second);
  if (specials_.contains(key) || folders_.contains(key)) return std::unexpected(std::string("not a regular file"));
  auto it = files_.find(key);
  if (it == files_.end()) return std::unexpected(std::string("No such file or directory"));
  // A longer file is cut, not refused: with 10 bytes stored and a limit of 3, the caller gets the
  // first 3.
  const auto take = std::min<std::uint64_t>(it->second.size(), max_bytes);
  return std::vector<std::uint8_t>(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(take));
}

std::expected<void, std::string> MemoryFiles::create_directories(const std::filesystem::path& path) {
  std::lock_guard lock(lock_);
  std::filesystem::path built;
  // Walks from the top down, so `/a/b` records `/`, `/a` and `/a/b`. When a part fails, the
  // folders before it stay recorded.
  for (const auto& part : path.lexically_normal()) {
    built /= part;
    if (auto failure = failures_.find(built); failure != failures_.end()) return std::unexpected(failure->second);
    if (files_.contains(built) || specials_.contains(built)) return std::unexpected(std::string("File exists"));
    folders_.insert(built);
  }
  return {};
}

std::expected<void, std::string> MemoryFiles::write_atomically(const std::filesystem::path& path,
                                                               std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(lock_);
  const auto key = path.lexically_normal();
  if (auto failure = failures_.find(key); failure != failures_.end()) return std::unexpected(failure->second);
  files_.insert_or_assign(key, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return {};
}

std::expected<void, std::string> MemoryFiles::remove_all(const std::filesystem::path& path) {
  std::lock_guard lock(lock_);
  const auto key = path.lexically_normal();
  if (auto failure = failures_.find(key); failure != failures_.end()) return std::unexpected(failure->second);
  // Compares whole path components. For the key `/a`, `/a` itself gives `.` and `/a/b` gives `b`,
  // so both go, while `/ab` gives `../ab` and stays. An empty result, as between a relative and an
  // absolute path, counts as outside.
  auto inside = [&](const std::filesystem::path& p) {
    auto rel = p.lexically_relative(key);
    return !rel.empty() && *rel.begin() != "..";
  };
  std::erase_if(files_, [&](const auto& entry) { return inside(entry.first); });
  std::erase_if(folders_, [&](const auto& p) { return inside(p); });
  std::erase_if(specials_, [&](const auto& p) { return inside(p); });
  return {};
}

bool MemoryFiles::is_directory(const std::filesystem::path& path) {
  std::lock_guard lock(lock_);
  return folders_.contains(path.lexically_normal());
}

}  // namespace palvo::shell::platform::testing

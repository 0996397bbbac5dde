/*
 * Checks paths from requests as plain text and compares paths by their components; neither touches
 * the disk, so a symbolic link and its target count as different paths.
 */
#include "engine/userdata/paths.h"

#include <vector>

#include "engine/common/unicode.h"

namespace palvo::userdata::paths {

namespace {

// The returned views point into `text`, which must outlive them. "/a//./b/" gives "a" and "b";
// ".." is an ordinary part.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t slash = text.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::expected<std::filesystem::path, std::string_view> request_path(std::string_view text) {
  if (text.empty() || text.front() != '/') return std::unexpected(kNotAbsolute);
  if (text.find('\0') != std::string_view::npos || !unicode::is_valid_utf8(text)) return std::unexpected(kNotText);
  return std::filesystem::path(std::string(text));
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string& left = a.native();
  const std::string& right = b.native();
  const bool left_absolute = !left.empty() && left.front() == '/';
  const bool right_absolute = !right.empty() && right.front() == '/';
  // The leading "/" leaves no component, so without the separate flag "/a" and "a" would compare
  // equal.
  return left_absolute == right_absolute && components(left) == components(right);
}

}  // namespace palvo::userdata::paths

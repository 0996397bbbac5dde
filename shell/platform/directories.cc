/*
 * Finds a user's data, config or cache folder from environment variables and checks that its path
 * is UTF-8. user_folder() reads through the function it is given, such as process_environment(),
 * tries the XDG variable first and turns to $HOME when that one is unset, empty or relative.
 * Either value must pass is_valid_utf8() before it becomes a path.
 */
#include "shell/platform/directories.h"

#include <cstdint>
#include <cstdlib>

namespace palvo::shell::platform {

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      point = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
      point = (point << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and points past the Unicode range: C0 80 decodes to 0,
    // below the 0x80 that a two-byte form must reach.
    if (point < kMinimum[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::expected<std::filesystem::path, std::string> user_folder(UserFolder kind, const Environment& environment) {
  std::string_view variable;
  std::string_view fallback;
  switch (kind) {
    case UserFolder::data:
      variable = "XDG_DATA_HOME";
      fallback = ".local/share";
      break;
    case UserFolder::config:
      variable = "XDG_CONFIG_HOME";
      fallback = ".config";
      break;
    case UserFolder::cache:
      variable = "XDG_CACHE_HOME";
      fallback = ".cache";
      break;
  }
  // A relative value is invalid by the base-directory rules and is ignored like an unset one.
  if (auto value = environment(variable); value && !value->empty() && value->front() == '/') {
    // An absolute but badly encoded value is an error and does not fall back to $HOME, so files do
    // not silently land in another folder.
    if (!is_valid_utf8(*value)) return std::unexpected("$" + std::string(variable) + " is not valid UTF-8");
    return std::filesystem::path(*value);
  }
  auto home = environment("HOME");
  if (!home || home->empty() || home->front() != '/')
    return std::unexpected("$HOME is not set to an absolute path and $" + std::string(variable) + " is not set");
  if (!is_valid_utf8(*home)) return std::unexpected(std::string("$HOME is not valid UTF-8"));
  return std::filesystem::path(*home) / fallback;
}

}  // namespace palvo::shell::platform

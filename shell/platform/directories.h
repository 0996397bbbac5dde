// The per-user base folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME with their usual fallbacks under
// $HOME). A path that is not valid UTF-8 is refused, never rewritten: the core and the preference files take
// paths as UTF-8 text.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace palvo::shell::platform {

enum class UserFolder { data, config, cache };

// Reads one environment variable; none when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> process_environment(std::string_view name);

// The base folder of that kind, or why there is none ("$HOME is not valid UTF-8"). Nothing is created.
std::expected<std::filesystem::path, std::string> user_folder(UserFolder kind, const Environment& environment);

bool is_valid_utf8(std::string_view text);

}  // namespace palvo::shell::platform

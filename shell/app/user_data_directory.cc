/*
 * Resolves a per-user base folder, appends "palvo" and creates that directory before handing out
 * its path. A failure at either step is logged and returned as text, so a caller never receives a
 * path whose creation failed.
 */
#include "shell/app/user_data_directory.h"

#include "shell/app/debug_logger.h"

namespace palvo::shell {

std::expected<std::filesystem::path, UserDataDirectory::Failure> UserDataDirectory::container(
    platform::UserFolder kind, const platform::Environment& environment, platform::Files& files) {
  auto base = platform::user_folder(kind, environment);
  if (!base) {
    DebugLogger().log("user folder refused: " + base.error());
    return std::unexpected(Failure{base.error()});
  }
  return created(*base / "palvo", files);
}

std::expected<std::filesystem::path, UserDataDirectory::Failure> UserDataDirectory::created(
    const std::filesystem::path& location, platform::Files& files) {
  if (auto made = files.create_directories(location); !made) {
    DebugLogger().log("could not create " + location.string() + ": " + made.error());
    return std::unexpected(Failure{made.error()});
  }
  return location;
}

}  // namespace palvo::shell

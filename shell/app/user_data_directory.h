// The per-user folders of the program: $XDG_DATA_HOME/palvo for the core's user data and imported fonts,
// $XDG_CACHE_HOME/palvo for staged updates. Created on demand, private to the user.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "shell/platform/directories.h"
#include "shell/platform/files.h"

namespace palvo::shell {

struct UserDataDirectory {
  struct Failure {
    std::string text;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  // The folder "palvo" under the per-user base folder of that kind, created when missing. A base path that is
  // not valid UTF-8 is refused and the refusal is written to the debug log.
  static std::expected<std::filesystem::path, Failure> container(platform::UserFolder kind,
                                                                 const platform::Environment& environment,
                                                                 platform::Files& files);
  static std::expected<std::filesystem::path, Failure> created(const std::filesystem::path& location,
                                                               platform::Files& files);
};

}  // namespace palvo::shell

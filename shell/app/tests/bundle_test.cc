/*
 * Checks that the dictionary folder named by the environment is kept only when it exists, and that
 * an empty bundle has an empty version.
 */
#include "shell/app/bundle.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace palvo::shell {
namespace {

TEST(Bundle, DictionaryFolderFromTheEnvironment) {
  const auto here = std::filesystem::temp_directory_path();
  auto with = [](std::string value) {
    // Holds a copy of `value`, since the lookup is used after `with` has returned.
    return [value](std::string_view name) -> std::optional<std::string> {
      if (name == "PALVO_DICTIONARY_DIR") return value;
      return std::nullopt;
    };
  };
  EXPECT_EQ(Bundle::running(with(here.string())).resources, here);
  EXPECT_FALSE(Bundle::running(with((here / "no-such-folder").string())).resources);
  EXPECT_EQ(AppVersion::installed(Bundle::running(with(here.string()))), "3.9.0");
  EXPECT_EQ(AppVersion::installed(Bundle{}), "");
}

}  // namespace
}  // namespace palvo::shell

/*
 * Checks how user_folder picks a folder from environment variables and which byte sequences
 * is_valid_utf8 refuses. The folder cases go through a fake environment built from a map, so the
 * process's real variables play no part.
 */
#include "shell/platform/directories.h"

#include <gtest/gtest.h>

#include <map>

namespace palvo::shell::platform {
namespace {

TEST(UserFolder, XdgVariablesWithHomeFallbacks) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    UserFolder kind;
    Env env;
    std::string expected;  // a path, or the refusal text after "!"
  };
  // An XDG variable that is unset, empty or relative falls back to HOME, and an absolute one works
  // without HOME. Invalid UTF-8 is refused outright, even when a good HOME could have served.
  const Case cases[] = {
      {UserFolder::data, {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/a"}}, "/x/data"},
      {UserFolder::data, {{"HOME", "/home/a"}}, "/home/a/.local/share"},
      {UserFolder::data, {{"XDG_DATA_HOME", ""}, {"HOME", "/home/a"}}, "/home/a/.local/share"},
      {UserFolder::data, {{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/a"}}, "/home/a/.local/share"},
      {UserFolder::config, {{"HOME", "/home/a"}}, "/home/a/.config"},
      {UserFolder::config, {{"XDG_CONFIG_HOME", "/x/cfg"}}, "/x/cfg"},
      {UserFolder::cache, {{"HOME", "/home/a"}}, "/home/a/.cache"},
      {UserFolder::data, {{"XDG_DATA_HOME", "/x/\xC3\xA9t\xC3\xA9"}}, "/x/\xC3\xA9t\xC3\xA9"},
      {UserFolder::data, {{"XDG_DATA_HOME", "/x/\xE9t\xE9"}, {"HOME", "/home/a"}}, "!$XDG_DATA_HOME is not valid UTF-8"},
      {UserFolder::config, {{"HOME", "/home/\xFF"}}, "!$HOME is not valid UTF-8"},
      {UserFolder::cache, {}, "!$HOME is not set to an absolute path and $XDG_CACHE_HOME is not set"},
      {UserFolder::cache, {{"HOME", "home"}}, "!$HOME is not set to an absolute path and $XDG_CACHE_HOME is not set"},
  };
  for (const auto& c : cases) {
    auto environment = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      // An unset variable is nullopt, distinct from one set to an empty string; the table covers
      // both.
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    auto folder = user_folder(c.kind, environment);
    if (c.expected.starts_with('!')) {
      // Asserted first, because error() may be read only when there is no folder.
      ASSERT_FALSE(folder) << c.expected;
      EXPECT_EQ(folder.error(), c.expected.substr(1));
    } else {
      ASSERT_TRUE(folder) << c.expected << ": " << folder.error();
      EXPECT_EQ(folder->string(), c.expected);
    }
  }
}

TEST(Utf8, RefusesMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("tâi-uân 臺灣 𠢕"));
  // In order: two overlong forms, a surrogate, a code point above U+10FFFF, a truncated sequence
  // and a lone continuation byte.
  const char* bad[] = {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x97", "\x80"};
  for (const char* text : bad) EXPECT_FALSE(is_valid_utf8(text)) << ::testing::PrintToString(std::string(text));
}

}  // namespace
}  // namespace palvo::shell::platform

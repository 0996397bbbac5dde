// palvo-type's terminal session over the desktop core, on the sample dictionary: typing, a pick, keys the core
// leaves to the document, a full composition, and the user-data folder check. The process has one desktop core,
// configured once, so one test drives the whole session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "tools/palvo-type/desktop_session.h"

namespace palvo::type {
namespace {

void type(DesktopSession& session, std::string_view keys) {
  for (const char c : keys) ASSERT_TRUE(session.press({KeyKind::Text, std::string(1, c)}).has_value()) << c;
}

TEST(DesktopSession, TypesPicksAndPassesKeysOnThroughTheDesktopCore) {
  auto opened = DesktopSession::open({InputMode::Tl, PALVO_TYPE_SAMPLE_DICTIONARY, std::nullopt});
  ASSERT_TRUE(opened.has_value()) << opened.error();
  DesktopSession& session = *opened;

  type(session, "tai5uan5");
  EXPECT_TRUE(session.composing());
  EXPECT_EQ(session.marked(), "tâiuân");
  ASSERT_FALSE(session.cells().empty());
  EXPECT_EQ(session.cells()[0].rfind("臺灣", 0), 0u) << session.cells()[0];
  EXPECT_EQ(session.slot_keys(), "qwdfzxvy;");

  auto picked = session.press({KeyKind::Space, {}});
  ASSERT_TRUE(picked.has_value());
  EXPECT_TRUE(picked->handled);
  EXPECT_FALSE(session.composing());
  EXPECT_TRUE(session.cells().empty());
  EXPECT_EQ(session.document(), "臺灣");

  // Nothing composed: the core leaves these keys to the document.
  auto space = session.press({KeyKind::Space, {}});
  ASSERT_TRUE(space.has_value());
  EXPECT_FALSE(space->handled);
  auto back = session.press({KeyKind::Backspace, {}});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(session.document(), "臺灣");

  type(session, "lang5");
  ASSERT_TRUE(session.press({KeyKind::Escape, {}}).has_value());
  EXPECT_FALSE(session.composing());
  EXPECT_EQ(session.document(), "臺灣") << "a cancel commits nothing";

  // A composition at the engine's limit refuses the next key and keeps what was typed.
  bool refused = false;
  std::string before;
  for (int i = 0; i < 80 && !refused; ++i) {
    for (const char c : std::string("tai5")) {
      before = session.marked();
      auto outcome = session.press({KeyKind::Text, std::string(1, c)});
      ASSERT_TRUE(outcome.has_value());
      if (outcome->full) {
        refused = true;
        break;
      }
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(session.composing());
  EXPECT_EQ(session.marked(), before);
  ASSERT_TRUE(session.commit().has_value());
  EXPECT_FALSE(session.composing());
  EXPECT_GT(session.document().size(), std::string("臺灣").size() + 200);
}

TEST(DesktopSession, UserDataFolderProblems) {
  EXPECT_TRUE(user_data_problem("/proc/palvo-no-such/palvo").has_value());
  std::string pattern = (std::filesystem::temp_directory_path() / "palvo-type-user-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  EXPECT_EQ(user_data_problem(std::filesystem::path(pattern) / "palvo"), std::nullopt) << "made on demand";
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace palvo::type

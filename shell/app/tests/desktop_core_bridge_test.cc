#include "shell/app/desktop_core_bridge.h"

#include <gtest/gtest.h>

#include "shell/app/tests/fake_core.h"

namespace palvo::shell {
namespace {

using desktop_shell::DesktopRequest;
using desktop_shell::DesktopResponse;
using Core = testing::FakeCore<DesktopRequest, DesktopResponse>;

DesktopRequest press_request() {
  DesktopRequest request;
  request.mutable_press()->mutable_event()->set_key_code(0);
  return request;
}

TEST(DesktopCoreBridge, SnapshotIsOnTheWireOnlyWhenGiven) {
  Core core;
  ASSERT_TRUE(DesktopCoreBridge::response(press_request(), std::nullopt, "press", core.transport()));
  ASSERT_TRUE(DesktopCoreBridge::response(press_request(), desktop_shell::SettingsSnapshot(), "press", core.transport()));
  const auto sent = core.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].has_settings());
  EXPECT_TRUE(sent[1].has_settings()) << "an empty snapshot is still a snapshot";
  EXPECT_TRUE(sent[1].has_press());
}

TEST(DesktopCoreBridge, RoundtripAcceptsOnlyAnOkAnswerWithTheExpectedReply) {
  struct Case {
    const char* name;
    std::function<DesktopResponse()> answer;
    bool accepted;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"expected reply", [] { DesktopResponse r; r.mutable_press()->mutable_recorded()->set_raw("cmd+k"); return r; },
       true, nullptr},
      {"refused with a reply as well",
       [] {
         DesktopResponse r;
         r.set_error(engine::FAIL_INVARIANT);
         r.mutable_press();
         return r;
       },
       false, "core returned FAIL_INVARIANT"},
      {"unknown error code", [] { DesktopResponse r; r.set_error(static_cast<engine::ErrorCode>(9)); return r; }, false,
       "core returned UNRECOGNIZED(9)"},
      {"another reply", [] { DesktopResponse r; r.mutable_chord(); return r; }, false,
       "expected reply missing, got chord"},
      {"no reply", [] { return DesktopResponse(); }, false, "expected reply missing, got nothing"},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    Core core([&](const DesktopRequest&) { return c.answer(); });
    auto reply = DesktopCoreBridge::roundtrip(press_request(), std::nullopt, "press", DesktopResponse::kPress,
                                              core.transport());
    EXPECT_EQ(reply.has_value(), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(reply->press().recorded().raw(), "cmd+k");
    }
    if (c.diagnostic) {
      EXPECT_TRUE(log.contains(c.diagnostic)) << c.name;
    }
  }
}

TEST(DesktopCoreBridge, FailureKindsKeepApart) {
  Core core;
  core.answer_bytes({});
  auto empty = DesktopCoreBridge::response(press_request(), std::nullopt, "press", core.transport());
  ASSERT_TRUE(empty.has_value()) << "an empty answer decodes as OK without a reply";
  EXPECT_EQ(empty->error(), engine::OK);
  EXPECT_EQ(empty->reply_case(), DesktopResponse::REPLY_NOT_SET);

  core.answer_bytes({0x0A, 0xFF, 0xFF});  // a length that runs past the end
  auto garbage = DesktopCoreBridge::response(press_request(), std::nullopt, "press", core.transport());
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(), DesktopCoreBridge::SeamFailure::undecodable);
  EXPECT_EQ(core.requests().size(), 2u);

  testing::LogCapture log;
  DesktopRequest bad;
  bad.mutable_dictionary_search()->set_query(std::string("\xC3\x28", 2));
  auto unsent = DesktopCoreBridge::response(bad, std::nullopt, "dictionarySearch", core.transport());
  ASSERT_FALSE(unsent.has_value());
  EXPECT_EQ(unsent.error(), DesktopCoreBridge::SeamFailure::notSent);
  EXPECT_EQ(core.requests().size(), 2u) << "the core is not called";
  EXPECT_TRUE(log.contains("encode failed: text field dictionary_search.query is not UTF-8"));
}

// The key road decodes every answer into one kept arena: each answer reads as the core sent it, whatever came
// before it, a list too long for the arena's first block included, and the failure kinds stay apart.
TEST(DesktopCoreBridge, AnswersDecodedIntoOneArenaReadAsSent) {
  const auto list_of = [](int cells, std::string_view text) {
    DesktopResponse response;
    auto* changed = response.mutable_session()->add_effects()->mutable_candidates_changed();
    for (int i = 0; i < cells; ++i) {
      auto* cell = changed->add_cells();
      cell->set_text(std::string(text) + std::to_string(i));
      if (i % 2 == 0) cell->set_annotation("tâi-uân-lâng-" + std::to_string(i));
    }
    changed->set_anchor_end_utf16(static_cast<std::uint32_t>(cells));
    return response;
  };
  const DesktopResponse answers[] = {list_of(110, "臺灣人"), list_of(3, "x"), list_of(4000, "𪜶的話"),
                                     list_of(0, ""), list_of(90, "a")};
  DesktopCoreBridge::ReplyArena arena;
  for (const DesktopResponse& sent : answers) {
    Core core([&](const DesktopRequest&) { return sent; });
    const auto decoded = DesktopCoreBridge::response(press_request(), std::nullopt, "key", arena, core.transport());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ((*decoded)->SerializeAsString(), sent.SerializeAsString());
  }
  Core core;
  core.answer_bytes({0x0A, 0xFF, 0xFF});
  const auto garbage = DesktopCoreBridge::response(press_request(), std::nullopt, "key", arena, core.transport());
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(), DesktopCoreBridge::SeamFailure::undecodable);
  DesktopRequest bad;
  bad.mutable_dictionary_search()->set_query(std::string("\xC3\x28", 2));
  const auto unsent = DesktopCoreBridge::response(bad, std::nullopt, "key", arena, core.transport());
  ASSERT_FALSE(unsent.has_value());
  EXPECT_EQ(unsent.error(), DesktopCoreBridge::SeamFailure::notSent);
}

TEST(DesktopCoreBridge, KeyEventKeepsPresence) {
  KeyEventSnapshot none;
  none.modifiers = 0x100000;
  auto event = DesktopCoreBridge::keyEvent(none);
  EXPECT_FALSE(event.has_key_code()) << "no key code, not key code 0";
  EXPECT_FALSE(event.has_characters());
  EXPECT_FALSE(event.has_special_key());
  EXPECT_EQ(event.modifier_flags(), 0x100000u);

  KeyEventSnapshot full{.characters = "a", .charactersIgnoringModifiers = "A", .keyCode = 0, .modifiers = 0,
                        .isNamedSpecialKey = true, .isRepeat = true, .specialKeyRawValue = 0xF700};
  event = DesktopCoreBridge::keyEvent(full);
  EXPECT_TRUE(event.has_key_code());
  EXPECT_EQ(event.key_code(), 0u);
  EXPECT_EQ(event.characters(), "a");
  EXPECT_EQ(event.characters_ignoring_modifiers(), "A");
  EXPECT_EQ(event.special_key(), 0xF700u);
}

TEST(DesktopCoreBridge, RealCoreAnswersTheVersion) {
  DesktopRequest request;
  request.mutable_version();
  auto reply = DesktopCoreBridge::roundtrip(request, std::nullopt, "version", DesktopResponse::kVersion);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->version().version(), "3.9.0");
}

}  // namespace
}  // namespace palvo::shell

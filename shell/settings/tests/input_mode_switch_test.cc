/*
 * Checks what switchInputModeInCore sends for a mode change and which replies it accepts. Most of
 * the work goes through ScriptedCore, whose transport decodes the request bytes, records the
 * message and returns an encoded canned reply, so both directions cross the real codec. The last
 * test passes no transport and so takes the default path.
 */
#include "shell/settings/input_mode_switch.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/app/codec.h"

namespace palvo::shell::settings {
namespace {

using desktop_shell::DesktopRequest;
using desktop_shell::DesktopResponse;

// A core that records the request and answers with the given reply.
struct ScriptedCore {
  std::vector<DesktopRequest> sent;
  DesktopResponse reply;

  // The returned function captures this, so the ScriptedCore must outlive each call made through
  // it. A reply that cannot be encoded becomes an empty byte vector.
  DesktopCoreBridge::Transport transport() {
    return [this](std::span<const std::uint8_t> bytes) {
      DesktopRequest request;
      EXPECT_TRUE(codec::decode(bytes, request));
      sent.push_back(request);
      return codec::encode(reply).value_or(std::vector<std::uint8_t>{});
    };
  }
};

// Sets the last romanization only when one is given, so a reply without the field differs from one
// holding an empty text.
DesktopResponse switch_reply(std::string mode, std::optional<std::string> last) {
  DesktopResponse response;
  response.mutable_switch_input_mode()->set_input_mode(std::move(mode));
  if (last) response.mutable_switch_input_mode()->set_last_romanization_mode(*last);
  return response;
}

TEST(InputModeSwitchInCore, SendsTheStoredTextsAndTheChange) {
  ScriptedCore core{{}, switch_reply("tl", std::nullopt)};
  switchInputModeInCore(InputModeSwitch::pick(InputMode::poj), "tps", std::nullopt, core.transport());
  switchInputModeInCore(InputModeSwitch::toggleRomanization(), std::nullopt, "poj", core.transport());
  switchInputModeInCore(InputModeSwitch::toggleTps(), "tl", "tl", core.transport());
  ASSERT_EQ(core.sent.size(), 3u);
  const auto& pick = core.sent[0].switch_input_mode();
  EXPECT_EQ(pick.input_mode(), "tps");
  // The accessor returns an empty text for an unset field too, so this holds whether nullopt is
  // left out or sent as "".
  EXPECT_EQ(pick.last_romanization_mode(), "");
  EXPECT_EQ(pick.pick(), "poj");
  EXPECT_FALSE(core.sent[0].has_settings());
  EXPECT_TRUE(core.sent[1].switch_input_mode().toggle_romanization());
  EXPECT_EQ(core.sent[1].switch_input_mode().last_romanization_mode(), "poj");
  EXPECT_TRUE(core.sent[2].switch_input_mode().toggle_tps());
}

// One bad part voids the whole answer: "tl" is a good mode, but with "tps" or "" as the last
// romanization nothing is returned. Leaving the last romanization out is allowed.
TEST(InputModeSwitchInCore, ReadsOnlyWellFormedAnswers) {
  struct Case {
    DesktopResponse reply;
    std::optional<InputMode> mode;
    std::optional<InputMode> last;
  };
  // The mode in this reply is well formed, so only the error can make the answer empty.
  DesktopResponse refused = switch_reply("tps", std::nullopt);
  refused.set_error(engine::FAIL_INVARIANT);
  const Case cases[] = {
      {switch_reply("poj", std::nullopt), InputMode::poj, std::nullopt},
      {switch_reply("tps", "poj"), InputMode::tps, InputMode::poj},
      {switch_reply("tps", "tl"), InputMode::tps, InputMode::tl},
      {switch_reply("TPS", std::nullopt), std::nullopt, std::nullopt},
      {switch_reply("", std::nullopt), std::nullopt, std::nullopt},
      {switch_reply("tl", "tps"), std::nullopt, std::nullopt},
      {switch_reply("tl", ""), std::nullopt, std::nullopt},
      {refused, std::nullopt, std::nullopt},
      {DesktopResponse(), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedCore core{{}, c.reply};
    const auto answer = switchInputModeInCore(InputModeSwitch::toggleTps(), "tl", std::nullopt, core.transport());
    EXPECT_EQ(answer.has_value(), c.mode.has_value()) << c.reply.ShortDebugString();
    if (answer && c.mode) {
      EXPECT_EQ(answer->mode, *c.mode);
      EXPECT_EQ(answer->last_romanization_mode, c.last);
    }
  }
}

TEST(InputModeSwitchInCore, TheRealCoreSwitchesToPhoneticSymbols) {
  const auto answer = switchInputModeInCore(InputModeSwitch::toggleTps(), "poj", std::nullopt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->mode, InputMode::tps);
}

}  // namespace
}  // namespace palvo::shell::settings

// The pass-through swap query through the byte entry, over the real engine's punctuation classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/ffi/answer.h"
#include "desktop/ffi/runtime.h"

namespace palvo_macos_ffi {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;

// The shell comes in by reference, so whatever a request changes in it stays with the caller's
// object. A reply that does not decode fails the test.
DesktopResponse answered(runtime::Shell& shell, const DesktopRequest& request) {
  const std::string bytes = request.SerializeAsString();
  const std::vector<std::uint8_t> out =
      answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), shell);
  DesktopResponse response;
  EXPECT_TRUE(response.ParseFromArray(out.data(), static_cast<int>(out.size())));
  return response;
}

// Builds the query for one key press. Only the listed switches enter the snapshot, so a case can
// leave a setting out, which differs from sending false.
DesktopRequest ask(std::string characters, std::uint64_t modifiers, std::vector<std::pair<std::string, bool>> flags) {
  DesktopRequest request;
  auto* event = request.mutable_pass_through_swap()->mutable_event();
  // 43 is the comma key on macOS. It stays the same for the letter case too, so that case differs
  // from the comma cases in its text and not in its key.
  event->set_key_code(43);
  event->set_characters(characters);
  event->set_characters_ignoring_modifiers(characters);
  event->set_modifier_flags(modifiers);
  auto* settings = request.mutable_settings();
  for (const auto& [name, value] : flags) {
    auto* entry = settings->add_entries();
    entry->set_name(name);
    entry->mutable_value()->set_boolean(value);
  }
  return request;
}

// The answer is yes for a comma when either autoSpaceEnabled or outputBothScripts is on, and no
// when neither is sent. With automatic spaces on, a letter or a held control key (0x40000) still
// turns it to no. The second row leaves isTranslateSwapped out, and the answer stays yes.
TEST(PassThroughSwap, AnswersWhetherTheKeyAttachesWhileAutoSpacingIsOn) {
  struct Case {
    std::string_view name;
    std::string characters;
    std::uint64_t modifiers;
    std::vector<std::pair<std::string, bool>> settings;
    bool may_swap;
  };
  const Case cases[] = {
      {"comma with automatic spaces", ",", 0, {{"autoSpaceEnabled", true}, {"isTranslateSwapped", false}}, true},
      {"full-width comma", ",", 0, {{"autoSpaceEnabled", true}}, true},
      {"output in both scripts", ",", 0, {{"outputBothScripts", true}, {"isTranslateSwapped", false}}, true},
      {"automatic spaces off", ",", 0, {{"isTranslateSwapped", false}}, false},
      {"a letter", "a", 0, {{"autoSpaceEnabled", true}}, false},
      {"control held", ",", 0x40000, {{"autoSpaceEnabled", true}, {"isTranslateSwapped", false}}, false},
  };
  for (const auto& c : cases) {
    // A new shell for each case keeps settings from carrying over into the next one. It is built
    // without a recording engine and gets no configure request, so the query has to work on a
    // server that was not set up.
    runtime::Shell shell;
    const auto response = answered(shell, ask(c.characters, c.modifiers, c.settings));
    // A failed ASSERT ends the whole test, the remaining cases included, while the EXPECT on the
    // answer lets the loop go on.
    ASSERT_EQ(response.error(), palvo::engine::OK) << c.name;
    ASSERT_TRUE(response.has_pass_through_swap()) << c.name;
    EXPECT_EQ(response.pass_through_swap().may_swap(), c.may_swap) << c.name;
  }
}

}  // namespace
}  // namespace palvo_macos_ffi

/*
 * Checks how shortcuts are stored and how key events find them. A declared entry gives its default
 * until the preference store holds something else, and it matches events only while it is armed.
 * Key events are built by hand and passed straight to the registry, so no window or real keyboard
 * takes part.
 */
#include <gtest/gtest.h>

#include "shell/platform/preference_shortcut_registry.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell::platform {
namespace {

// Code 8 is the C key, as the menu test below confirms.
constexpr Shortcut kControlCommandC{8, modifier::control | modifier::command};
constexpr Shortcut kControlCommandP{35, modifier::control | modifier::command};

KeyEvent key(std::uint16_t code, std::uint64_t modifiers, KeyEvent::Type type = KeyEvent::Type::keyDown) {
  KeyEvent event;
  event.type = type;
  event.keyCode = code;
  event.modifiers = modifiers;
  return event;
}

struct RegistryFixture : ::testing::Test {
  testing::ManualClock clock;
  testing::ManualLoop loop{clock};
  testing::MemoryPreferenceStore store{loop};
  PreferenceShortcutRegistry registry{store};
  RegistryFixture() {
    registry.declare("toggleRomanization", kControlCommandC);
    registry.declare("toggleTps", kControlCommandP);
  }
};

TEST_F(RegistryFixture, DefaultsApplyUntilChangedAndARemovalOutlivesARelaunch) {
  EXPECT_EQ(registry.shortcut("toggleRomanization"), kControlCommandC);
  EXPECT_FALSE(registry.shortcut("undeclared"));
  // Setting none records a removal, which is different from having no stored entry: the latter
  // would let the default return.
  registry.setShortcut("toggleRomanization", std::nullopt);
  registry.setShortcut("toggleTps", Shortcut{4, modifier::option});

  // A second registry over the same store stands for the next launch. It declares its defaults
  // again and finds the changes in the store.
  PreferenceShortcutRegistry relaunched(store);
  relaunched.declare("toggleRomanization", kControlCommandC);
  relaunched.declare("toggleTps", kControlCommandP);
  EXPECT_FALSE(relaunched.shortcut("toggleRomanization")) << "removed stays removed despite the default";
  EXPECT_EQ(relaunched.shortcut("toggleTps"), (Shortcut{4, modifier::option}));
  // Resetting forgets the stored choice, the removal included, so the default applies again.
  relaunched.reset("toggleRomanization");
  EXPECT_EQ(relaunched.shortcut("toggleRomanization"), kControlCommandC);

  // Written behind the registry's back, yet the existing registry notices it without being
  // rebuilt.
  store.set(PreferenceShortcutRegistry::storageKey("toggleTps"), "garbage");
  EXPECT_EQ(relaunched.shortcut("toggleTps"), kControlCommandP) << "an unreadable entry falls back to the default";
}

TEST_F(RegistryFixture, OnlyArmedEntriesMatchAndKeyUpRunsTheirHandlers) {
  int fired = 0;
  auto handler = registry.onKeyUp("toggleRomanization", [&] { ++fired; });
  const auto event = key(8, modifier::control | modifier::command | modifier::capsLock, KeyEvent::Type::keyUp);
  EXPECT_FALSE(registry.dispatchKeyUp(event)) << "not armed yet";
  const std::vector<std::string> names{"toggleRomanization", "toggleTps"};
  registry.setEnabled(names, true);
  EXPECT_EQ(registry.armedEntry(event), "toggleRomanization") << "caps lock is not part of a chord";
  // The modifiers must match exactly apart from caps lock; command alone does not find the control
  // and command chord.
  EXPECT_FALSE(registry.armedEntry(key(8, modifier::command)));
  EXPECT_TRUE(registry.dispatchKeyUp(event));
  EXPECT_EQ(fired, 1);
  handler.reset();
  // The result tells whether an armed entry matched, not whether a handler ran, so it stays true
  // after the only handler is dropped.
  EXPECT_TRUE(registry.dispatchKeyUp(event));
  EXPECT_EQ(fired, 1);
  registry.setEnabled(names, false);
  EXPECT_FALSE(registry.armedEntry(event));
}

TEST(Shortcut, MenuKeyEquivalents) {
  EXPECT_EQ((Shortcut{8, 0}).menuKeyEquivalent(), "c");
  EXPECT_EQ((Shortcut{43, 0}).menuKeyEquivalent(), ",");
  EXPECT_EQ((Shortcut{50, 0}).menuKeyEquivalent(), "`");
  EXPECT_FALSE((Shortcut{123, 0}).menuKeyEquivalent()) << "an arrow key has none";
  // An event that carries no key code cannot become a shortcut.
  KeyEvent without_code;
  EXPECT_FALSE(Shortcut::from(without_code));
}

}  // namespace
}  // namespace palvo::shell::platform

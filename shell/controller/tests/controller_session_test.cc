// The framework's sessions as the input-method server hands them out: each is a controller, and dropping one
// finishes its composition and hands input on.
#include "shell/controller/controller_session.h"

#include <gtest/gtest.h>

#include "shell/controller/testing/framework_harness.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::testing {
namespace {

TEST(ControllerSessionTest, ServerSessionsAreControllersAndDroppingOneEndsItsSession) {
  FrameworkHarness h;
  platform::testing::ManualInputMethodServer server;
  server.start("palvo", [&h] { return std::make_unique<ControllerSession>(h.environment); });
  platform::testing::TestTextClient first, second;
  auto a = server.newSession();
  auto b = server.newSession();
  a->activate(first);
  b->activate(second);
  EXPECT_TRUE(a->handle(keys::character("t"), first));
  EXPECT_FALSE(a->handle(keys::keyUp(keys::character("t")), first));
  EXPECT_EQ(first.markedText(), "t");

  a.reset();
  EXPECT_EQ(first.text(), "T") << "the composition reached its own client";
  EXPECT_EQ(h.coordinator.currentOwner(), static_cast<ControllerSession&>(*b).controller().sessionToken());
  EXPECT_TRUE(b->handle(keys::character("a"), second));
  b->commitComposition(second);
  EXPECT_EQ(second.text(), "A");
}

}  // namespace
}  // namespace palvo::shell::testing

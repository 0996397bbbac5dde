/*
 * Checks which addresses the desktop services accept for opening, and that the screen list starts
 * with a screen of usable size. The screen test makes its own QApplication before it asks for the
 * screens.
 */
#include "shell/platform/qt/desktop_services.h"
#include "shell/platform/qt/screens.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace palvo::shell::platform::qt {
namespace {

TEST(QtDesktopServices, OpensOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool openable;
  };
  const Case cases[] = {
      {"https://example.org/search?q=t%C3%A2i", true},
      {"http://example.org/", true},
      {"HTTPS://example.org/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ssh://example.org", false},
      {"https:///no-host", false},
      {"example.org", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(QtDesktopServices::isOpenableUrl(c.url), c.openable) << c.url;
  QtDesktopServices services;
  EXPECT_FALSE(services.openUrl("file:///etc/passwd"));
}

TEST(QtScreens, TheOffscreenDisplayHasAMainScreen) {
  // QApplication keeps references to argc and argv, so they are locals declared before it and
  // outlive it.
  int argc = 1;
  char name[] = "palvo-tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  const auto screens = QtScreens().screens();
  // ASSERT ends the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(screens.empty());
  EXPECT_GT(screens.front().frame.width, 0);
  EXPECT_GT(screens.front().visibleFrame.height, 0);
}

}  // namespace
}  // namespace palvo::shell::platform::qt

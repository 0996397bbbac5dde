/*
 * Tests how a change in the system's fonts empties the caches that depend on them. A change notice
 * merely queues work on the main loop; when the loop runs, the registered droppers and the face
 * caches are emptied first and the subscribers are told last, so a subscriber can rebuild from
 * fresh data. Nothing happens before install(), and a manual loop lets the tests look at the state
 * between notice and emptying.
 */
#include "shell/fonts/font_registry_observer.h"

#include <gtest/gtest.h>

#include "shell/fonts/custom_font_library.h"
#include "shell/fonts/tests/font_fixture.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"

namespace palvo::shell::fonts {
namespace {

using testing::face;

struct ObserverTest : ::testing::Test {
  ObserverTest() { fonts.installedFaces = {face("Sans", "Sans", "Book")}; }
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryFonts fonts;
  RegisteredFace faces{fonts};
  FontRegistryObserver observer{fonts, loop, faces};
};

TEST_F(ObserverTest, EachChangeEmptiesEveryCacheOnTheMainLoopThenTells) {
  std::vector<std::string> events;
  std::map<int, int> columnFloors{{16, 40}};
  std::map<int, int> builtWindows{{0, 1}, {1, 2}};
  auto floors = observer.addCacheDropper([&] { columnFloors.clear(); events.push_back("floors"); });
  auto windows = observer.addCacheDropper([&] { builtWindows.clear(); events.push_back("windows"); });
  auto page = observer.subscribeCachesDropped([&] {
    events.push_back(faces.cachedFontCount() == 0 ? "page after faces" : "page before faces");
  });
  observer.install();
  // Fills the face cache, so that the zero counts after the loop has run prove an emptying.
  ASSERT_TRUE(faces.font(RegisteredFace::Query::family("Sans"), 16));

  // Two notices are not merged: the loop later runs two full rounds, six events in all.
  fonts.changed();
  fonts.changed();
  EXPECT_TRUE(events.empty());  // only scheduled, whatever thread told us
  EXPECT_EQ(faces.cachedFontCount(), 1u);
  loop.run_until_idle();
  EXPECT_EQ(faces.cachedFontCount(), 0u);
  EXPECT_EQ(faces.cachedDescriptorCount(), 0u);
  EXPECT_TRUE(columnFloors.empty());
  EXPECT_TRUE(builtWindows.empty());
  EXPECT_EQ(events, (std::vector<std::string>{"floors", "windows", "page after faces", "floors", "windows",
                                              "page after faces"}));

  // Dropping the handle ends the page's subscription, while the two droppers, whose handles are
  // still held, go on running.
  page.reset();
  events.clear();
  fonts.changed();
  loop.run_until_idle();
  EXPECT_EQ(events, (std::vector<std::string>{"floors", "windows"}));
}

TEST(FontRegistryObserverLifetime, AQueuedEmptyingOfAnObserverThatIsGoneIsSkipped) {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryFonts fonts;
  RegisteredFace faces{fonts};
  int dropped = 0;
  auto observer = std::make_unique<FontRegistryObserver>(fonts, loop, faces);
  auto page = observer->subscribeCachesDropped([&] { ++dropped; });
  observer->install();
  fonts.changed();
  // The subscription goes before the observer it came from, while the queued task stays in the
  // loop and outlives both.
  page.reset();
  observer.reset();  // on the heap, so that the sanitizer sees a late emptying reach it
  loop.run_until_idle();
  EXPECT_EQ(dropped, 0);
}

TEST_F(ObserverTest, RegisteringAnImportLeadsToOneEmptying) {
  testing::ScratchFolder folder;
  folder.write("Fonts/kiosk.ttf", "kiosk\n");
  fonts.faceFiles["kiosk"] = {face("Kiosk-Regular", "Kiosk", "Regular")};
  CustomFontLibrary library(fonts, faces, [&] { return std::expected<std::filesystem::path, std::string>(folder.path()); });
  int dropped = 0;
  auto page = observer.subscribeCachesDropped([&] { ++dropped; });
  observer.install();
  ASSERT_TRUE(library.activate("kiosk.ttf"));
  EXPECT_EQ(faces.cachedDescriptorCount(), 1u);  // found while verifying
  loop.run_until_idle();
  // Activation registers the file and also looks its face up, yet just the registration counts as
  // a change. The descriptor cached while verifying is dropped with the rest.
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(faces.cachedDescriptorCount(), 0u);
}

}  // namespace
}  // namespace palvo::shell::fonts

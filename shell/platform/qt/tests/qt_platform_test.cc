/*
 * Runs the preference store and the main loop scheduler against a real QCoreApplication, with
 * files in a temporary folder. The fixture builds the application, folder and scheduler anew for
 * each test. Posted work, timers and observers run only while events are processed, so the tests
 * that wait for them turn the loop themselves through spin_until. The store tests read back
 * through a second store, a hand-written file or the file system, so a value held only in memory
 * would not pass.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include <filesystem>
#include <thread>

#include "shell/platform/local_files.h"
#include "shell/platform/qt/main_loop_scheduler.h"
#include "shell/platform/qt/settings_preference_store.h"

namespace palvo::shell::platform::qt {
namespace {

class QtFixture : public ::testing::Test {
 protected:
  QtFixture() {
    // mkdtemp overwrites the trailing X characters in place, so it needs a mutable string; the
    // unique name keeps tests running in parallel out of each other's preferences.ini.
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-qt-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  ~QtFixture() override { std::filesystem::remove_all(folder_); }

  // Runs the event loop until `done` or a generous deadline.
  template <class Done>
  bool spin_until(Done done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met in the very last round still counts.
    return done();
  }

  // QCoreApplication keeps referring to argc and argv, so they are members declared before app_
  // and outlive it. loop_ comes after app_ and is therefore destroyed first.
  int argc_ = 1;
  char name_[12] = "palvo-tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  std::filesystem::path folder_;
  MainLoopScheduler loop_;
};

TEST_F(QtFixture, EveryKindSurvivesTheFile) {
  const auto file = folder_ / "preferences.ini";
  // Chosen to be mixed up easily: the text "true" beside the bool, text with a colon, a list whose
  // elements hold a comma or nothing, a negative time, and bytes including 0 and 255.
  const PreferenceValue values[] = {
      true, false, std::int64_t{-42}, 1.5, "", "text:with a colon", "true", "臺灣 tâi-uân",
      PreferenceList{"—", "a,b", ""}, WallTime(std::chrono::milliseconds(-62'135'596'800'000)),
      PreferenceBytes{0, 1, 255},
  };
  {
    // The inner scope destroys this store before the next one opens the same file.
    SettingsPreferenceStore store(file, loop_);
    for (std::size_t i = 0; i < std::size(values); ++i) store.set("k" + std::to_string(i), values[i]);
  }
  SettingsPreferenceStore reopened(file, loop_);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    auto read = reopened.object("k" + std::to_string(i));
    ASSERT_TRUE(read) << i;
    EXPECT_EQ(*read, values[i]) << i;
  }
  EXPECT_FALSE(reopened.object("absent"));
  reopened.remove("k0");
  // The store that removed k0 is still alive here, so the removal must reach the file without
  // waiting for its destructor.
  EXPECT_FALSE(SettingsPreferenceStore(file, loop_).object("k0"));
}

TEST_F(QtFixture, HandWrittenValuesReadAsText) {
  const auto file = folder_ / "preferences.ini";
  {
    QFile ini(QString::fromStdString(file.string()));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // QSettings reads keys under [General] as top-level keys and splits an unquoted comma into a
    // list. "bool:maybe" and the URL both have a word before a colon, yet must come back whole as
    // text.
    ini.write("[General]\ninputMode=poj\nflag=bool:maybe\nurl=https://example.org\nlist=a, b\n");
  }
  SettingsPreferenceStore store(file, loop_);
  EXPECT_EQ(store.object("inputMode"), PreferenceValue("poj"));
  EXPECT_EQ(store.object("flag"), PreferenceValue("bool:maybe"));
  EXPECT_EQ(store.object("url"), PreferenceValue("https://example.org"));
  EXPECT_EQ(store.object("list"), PreferenceValue(PreferenceList{"a", "b"}));
}

TEST_F(QtFixture, ObservationArrivesOnTheLoopAfterTheSet) {
  SettingsPreferenceStore store(folder_ / "preferences.ini", loop_);
  int calls = 0;
  auto observation = store.observe("inputMode", [&] { ++calls; });
  store.set("inputMode", "tps");
  // The observer must not run inside set(); it is called once the loop turns.
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(spin_until([&] { return calls == 1; }));
  observation.reset();
  store.set("inputMode", "tl");
  // Gives a callback that outlived its dropped observation the chance to show itself.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

TEST_F(QtFixture, StandardStoreLivesUnderTheConfigFolder) {
  LocalFiles files;
  const std::string config = (folder_ / "config").string();
  auto environment = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") return config;
    return std::nullopt;
  };
  auto store = SettingsPreferenceStore::standard(environment, files, loop_);
  ASSERT_TRUE(store) << store.error();
  (*store)->set("autoSpaceEnabled", true);
  // The config folder did not exist before, so the store has to create the path; it is checked
  // while the store is still open.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "config" / "palvo" / "preferences.ini"));

  auto refused = SettingsPreferenceStore::standard(
      [](std::string_view name) -> std::optional<std::string> {
        // The byte FF never occurs in UTF-8. With XDG_CONFIG_HOME unset, HOME is the variable that
        // gets refused.
        if (name == "HOME") return std::string("/home/\xFF");
        return std::nullopt;
      },
      files, loop_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "$HOME is not valid UTF-8");
}

TEST_F(QtFixture, PostedWorkRunsOnTheMainLoopInOrderFromAnyThread) {
  std::string order;
  loop_.post([&] { order += 'a'; });
  // Joining before the loop turns fixes the order of the two posts, so "ab" is the one right
  // result.
  std::thread([&] { loop_.post([&] { order += 'b'; }); }).join();
  EXPECT_EQ(order, "");
  ASSERT_TRUE(spin_until([&] { return order.size() == 2; }));
  EXPECT_EQ(order, "ab");
}

TEST_F(QtFixture, TimersFireAndStopWhenDropped) {
  int once = 0, repeated = 0, dropped = 0;
  auto a = loop_.start_timer({.delay = std::chrono::milliseconds(5)}, [&] { ++once; });
  auto b = loop_.start_timer({.delay = std::chrono::milliseconds(5), .repeat_every = std::chrono::milliseconds(5)},
                             [&] { ++repeated; });
  auto c = loop_.start_timer({.delay = std::chrono::milliseconds(5)}, [&] { ++dropped; });
  // Dropped before the loop has turned, so its callback must never run.
  c.reset();
  ASSERT_TRUE(spin_until([&] { return once == 1 && repeated >= 3; }));
  b.reset();
  // The 50 ms that follow span ten periods of 5 ms, enough for a repeating timer that is still
  // alive to raise the count.
  const int stopped_at = repeated;
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(repeated, stopped_at);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(dropped, 0);
}

}  // namespace
}  // namespace palvo::shell::platform::qt

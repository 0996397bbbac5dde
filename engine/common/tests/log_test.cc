#include "engine/common/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// Counts how often the facade formats it.
struct Counted {
  int* count;
};
}  // namespace

template <>
struct fmt::formatter<Counted> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  auto format(const Counted& c, fmt::format_context& ctx) const {
    ++*c.count;
    return fmt::format_to(ctx.out(), "counted");
  }
};

namespace palvo::log {
namespace {

struct Record {
  Level level;
  std::string category;
  std::string message;
};

struct Journal {
  std::mutex mutex;
  std::vector<Record> records;
  int released = 0;
};

class JournalSink : public Sink {
 public:
  explicit JournalSink(Journal& journal) : journal_(journal) {}
  ~JournalSink() override {
    std::lock_guard lock(journal_.mutex);
    ++journal_.released;
  }
  void log(Level level, const std::string& category, const std::string& message) override {
    std::lock_guard lock(journal_.mutex);
    journal_.records.push_back({level, category, message});
  }

 private:
  Journal& journal_;
};

// The facade is process-wide; each test starts from an installed journal sink and logging off.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_sink(std::make_unique<JournalSink>(journal_));
    set_max_level_off();
  }
  void TearDown() override {
    install_sink(nullptr);
    set_max_level_off();
  }
  Journal journal_;
};

TEST_F(LogTest, SetLogLevelMapsTheByte) {
  struct Case {
    std::uint8_t byte;
    int passing;  // how many of error..trace pass
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 0}, {255, 0}};
  for (const auto& c : cases) {
    set_level_from_byte(c.byte);
    journal_.records.clear();
    error("t", "e");
    warn("t", "w");
    info("t", "i");
    debug("t", "d");
    trace("t", "t");
    // Setting info or finer adds no record here: it was written before the clear.
    EXPECT_EQ(static_cast<int>(journal_.records.size()), c.passing) << int(c.byte);
    for (std::size_t i = 0; i < journal_.records.size(); ++i) {
      EXPECT_EQ(static_cast<std::size_t>(journal_.records[i].level), i) << "sink levels are zero-based";
    }
  }
}

TEST_F(LogTest, SettingInfoOrFinerWritesOneRecordNamingTheLevel) {
  set_level_from_byte(2);
  EXPECT_TRUE(journal_.records.empty());
  set_level_from_byte(3);
  ASSERT_EQ(journal_.records.size(), 1u);
  EXPECT_EQ(journal_.records[0].level, Level::Info);
  EXPECT_EQ(journal_.records[0].category, "engine_ffi");
  EXPECT_TRUE(journal_.records[0].message.ends_with("Info")) << journal_.records[0].message;
  set_level_from_byte(5);
  ASSERT_EQ(journal_.records.size(), 2u);
  EXPECT_TRUE(journal_.records[1].message.ends_with("Trace"));
}

TEST_F(LogTest, RecordCarriesCategoryAndFormattedMessage) {
  set_max_level(Level::Warn);
  warn("dispatch", "engine request missing payload (id={})", 7u);
  ASSERT_EQ(journal_.records.size(), 1u);
  EXPECT_EQ(journal_.records[0].level, Level::Warn);
  EXPECT_EQ(journal_.records[0].category, "dispatch");
  EXPECT_EQ(journal_.records[0].message, "engine request missing payload (id=7)");
}

TEST_F(LogTest, RecordsAboveTheMaximumAreNeverFormatted) {
  int formatted = 0;
  set_max_level(Level::Warn);
  debug("t", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 0);
  EXPECT_TRUE(journal_.records.empty());
  warn("t", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 1);
  ASSERT_EQ(journal_.records.size(), 1u);
  EXPECT_EQ(journal_.records[0].message, "counted");
}

TEST_F(LogTest, ReinstallingReleasesTheOldSinkOnceAndKeepsTheLevel) {
  // The fixture's install was not the first in this process, so the level stays where it was set.
  set_max_level(Level::Debug);
  Journal second;
  install_sink(std::make_unique<JournalSink>(second));
  EXPECT_EQ(journal_.released, 1);
  EXPECT_TRUE(enabled(Level::Debug));
  debug("t", "to the second sink");
  EXPECT_TRUE(journal_.records.empty());
  EXPECT_EQ(second.records.size(), 1u);
  install_sink(nullptr);
  EXPECT_EQ(second.released, 1);
  EXPECT_EQ(journal_.released, 1);
}

TEST_F(LogTest, RecordsWithoutSinkAreDropped) {
  install_sink(nullptr);
  set_max_level(Level::Trace);
  error("t", "nowhere to go");  // must not crash
  EXPECT_TRUE(journal_.records.empty());
}

// A sink that blocks inside `log` until released, so a second thread meets a busy sink.
class BlockingSink : public Sink {
 public:
  void log(Level, const std::string&, const std::string& message) override {
    std::unique_lock lock(mutex_);
    messages_.push_back(message);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  void wait_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  std::vector<std::string> messages_;
};

TEST_F(LogTest, RecordMeetingABusySinkIsDroppedWithoutWaiting) {
  auto owned = std::make_unique<BlockingSink>();
  BlockingSink* sink = owned.get();
  install_sink(std::move(owned));
  set_max_level(Level::Warn);
  std::thread first([] { warn("t", "first"); });
  sink->wait_entered();
  warn("t", "second");  // returns at once: the sink's lock is held by the first thread
  sink->release();
  first.join();
  EXPECT_EQ(sink->messages(), std::vector<std::string>{"first"});
}

// A sink that logs from inside its own `log` must not deadlock or recurse.
class EchoingSink : public Sink {
 public:
  explicit EchoingSink(Journal& journal) : journal_(journal) {}
  ~EchoingSink() override { error("t", "logged while the sink is released"); }
  void log(Level, const std::string&, const std::string& message) override {
    journal_.records.push_back({Level::Error, "echo", message});
    error("t", "echo of {}", message);
    install_sink(nullptr);  // refused from inside the sink
  }

 private:
  Journal& journal_;
};

TEST_F(LogTest, LoggingFromInsideTheSinkIsDropped) {
  Journal echoes;
  install_sink(std::make_unique<EchoingSink>(echoes));
  set_max_level(Level::Error);
  error("t", "once");
  error("t", "twice");
  ASSERT_EQ(echoes.records.size(), 2u);
  EXPECT_EQ(echoes.records[1].message, "twice");
  install_sink(std::make_unique<JournalSink>(journal_));  // releasing the echoing sink logs, and is dropped
  EXPECT_TRUE(journal_.records.empty());
}

}  // namespace
}  // namespace palvo::log

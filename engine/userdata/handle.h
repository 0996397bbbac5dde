// The process-wide owner of the four user-data stores. `open` describes the stores and queues their open jobs
// (the four files open in parallel on their workers); `finish_open` waits for them and runs the
// custom-dictionary adoption, once per process, by default on the thread "palvo-user-data-open".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/userdata/database.h"
#include "engine/userdata/stores.h"

namespace palvo::userdata::handle {

using database::JournalMode;
using stores::StoreSetups;
using stores::UserDataStores;

struct UserDataPaths {
  std::filesystem::path frequency;
  std::filesystem::path association;
  std::filesystem::path custom_dictionary;
  std::filesystem::path learned_phrases;
};

// The fields of an `OpenUserData` request.
struct OpenRequest {
  std::string directory;
  std::string association_path;
  std::int32_t journal = 0;  // 1 is the delete journal; any other number the write-ahead log
  bool in_background = false;
};

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Lets finish_open run once; a caller that finds it running waits until it has finished.
class FinishGuard {
 public:
  template <class F>
  void run(F&& finish) {
    std::call_once(once_, [&] {
      finish();
      done_.store(true, std::memory_order_release);
    });
  }
  bool done() const { return done_.load(std::memory_order_acquire); }

 private:
  std::once_flag once_;
  std::atomic<bool> done_{false};
};

// The record of an open handle.
struct Opened {
  UserDataPaths paths;
  std::shared_ptr<const UserDataStores> stores;
  std::shared_ptr<FinishGuard> finished;
  JournalMode journal = JournalMode::Wal;
};

// Waits for the four open jobs, runs the custom-dictionary adoption when that store is ready, and logs which
// stores opened (and why a store did not).
void finish_open(const UserDataStores& stores, const StoreSetups& setups);

// Reads the held views of the stores that are ready into their readers, each only when its reader is free.
void load_views(const UserDataStores& stores, const StoreSetups& setups);

class UserDataHandle {
 public:
  struct Options {
    StoreSetups setups = stores::default_store_setups();
    database::ThreadStarter start_thread = database::start_std_thread;
    WallClock clock = [] { return std::chrono::system_clock::now(); };
  };

  UserDataHandle() : UserDataHandle(Options{}) {}
  explicit UserDataHandle(Options options);
  UserDataHandle(const UserDataHandle&) = delete;
  UserDataHandle& operator=(const UserDataHandle&) = delete;
  // Waits for the opening threads it started; only instances made by tests are ever destroyed.
  ~UserDataHandle();

  // The one handle of the process, created on first use and never destroyed.
  static UserDataHandle& process();

  // Creates the stores on the first accepted request and makes them ready (in the background when asked);
  // later requests must name the same paths and journal. Answers the refusal text otherwise.
  std::expected<void, std::string_view> open(const OpenRequest& request);

  // The open handle, or nothing before the first accepted open.
  std::shared_ptr<const Opened> instance() const;

  // Runs finish_open through the handle's guard, or waits while another thread runs it.
  void finish(const Opened& opened) const;

  // load_views with the handle's setups: after an import, which leaves the views to be read whole.
  void load_views(const Opened& opened) const;

  const StoreSetups& setups() const { return *setups_; }
  std::chrono::system_clock::time_point now() const { return clock_(); }

 private:
  std::shared_ptr<const Opened> create(const UserDataPaths& paths, JournalMode journal) const;
  void start_opening_thread(const std::shared_ptr<const Opened>& opened);

  std::shared_ptr<const StoreSetups> setups_;
  database::ThreadStarter start_thread_;
  WallClock clock_;
  mutable std::mutex mutex_;  // guards opened_ and opening_threads_
  std::shared_ptr<const Opened> opened_;
  std::vector<std::thread> opening_threads_;
};

}  // namespace palvo::userdata::handle

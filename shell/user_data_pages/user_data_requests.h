// The one road from the page models to the engine's user data: every client call runs as one job on a single
// worker thread ("UserDataRequests"), one at a time in the order handed over, and its answer is handed back on
// the main loop. Nothing is cancelled once handed over.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "shell/app/user_data_client.h"
#include "shell/platform/scheduler.h"

namespace palvo::shell::user_data_pages {

class UserDataRequests {
 public:
  UserDataRequests(UserDataClient& client, platform::Scheduler& mainLoop);
  // Runs the jobs already handed over, then stops the worker; their answers are still posted to the main loop.
  ~UserDataRequests();
  UserDataRequests(const UserDataRequests&) = delete;
  UserDataRequests& operator=(const UserDataRequests&) = delete;

  // Calls `work` with the client on the worker thread and `done` with its value on the main loop.
  template <class Work, class Done>
  void run(Work work, Done done) {
    using Result = std::invoke_result_t<Work, UserDataClient&>;
    enqueue([work = std::move(work), done = std::move(done), loop = &mainLoop_](UserDataClient& client) mutable {
      auto result = std::make_shared<Result>(work(client));
      loop->post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
  }

  platform::Scheduler& mainLoop() const { return mainLoop_; }

 private:
  void enqueue(std::function<void(UserDataClient&)> job);
  void serve();

  UserDataClient& client_;
  platform::Scheduler& mainLoop_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void(UserDataClient&)>> jobs_;
  bool stopping_ = false;
  std::thread worker_;  // last: started once everything it reads exists
};

}  // namespace palvo::shell::user_data_pages

/*
 * Callers hand jobs in under the mutex, which guards both the queue and the stop flag, and one
 * worker thread takes them out in the same order. Each job runs with the mutex free, so a slow
 * client call does not hold up enqueue.
 */
#include "shell/user_data_pages/user_data_requests.h"

#include <pthread.h>

namespace palvo::shell::user_data_pages {

UserDataRequests::UserDataRequests(UserDataClient& client, platform::Scheduler& mainLoop)
    : client_(client), mainLoop_(mainLoop), worker_([this] { serve(); }) {}

UserDataRequests::~UserDataRequests() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void UserDataRequests::enqueue(std::function<void(UserDataClient&)> job) {
  {
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void UserDataRequests::serve() {
  pthread_setname_np(pthread_self(), "UserDataRequest");  // Linux keeps 15 bytes of a thread name
  for (;;) {
    std::function<void(UserDataClient&)> job;
    {
      std::unique_lock guard(lock_);
      // The condition is tested before sleeping too, so a wake-up sent while a job was running is
      // not lost.
      wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and every job handed over has run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(client_);
  }
}

}  // namespace palvo::shell::user_data_pages

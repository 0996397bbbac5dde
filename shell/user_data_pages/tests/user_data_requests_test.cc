/*
 * Checks the queue that carries page requests to the user data client on a worker thread and
 * brings the answers back through the loop. Jobs run one after another in the order they were
 * handed over, and their callbacks run only when the test drives the loop. Destroying the queue
 * does not drop the jobs it has already accepted.
 */
#include "shell/user_data_pages/user_data_requests.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "shell/user_data_pages/tests/fake_client.h"

namespace palvo::shell::user_data_pages {
namespace {

using platform::testing::ManualClock;
using platform::testing::ManualLoop;
using testing::FakeClient;
using testing::runUntil;

TEST(UserDataRequests, JobsRunOneAtATimeInOrderOffTheMainThreadAndAnswerOnTheLoop) {
  ManualClock clock;
  ManualLoop loop(clock);
  FakeClient client;
  std::atomic<int> running = 0, overlapped = 0;
  const auto main = std::this_thread::get_id();
  client.onSave = [&] {
    // fetch_add returns the value before the addition, so anything but 0 means another job was
    // inside at the same time. The short sleep widens the window in which an overlap would show.
    if (running.fetch_add(1) != 0) ++overlapped;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(std::this_thread::get_id(), main);
    // The name's 15 characters and the terminating null fill the buffer exactly; Linux allows no
    // longer thread name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    EXPECT_STREQ(name, "UserDataRequest");
    --running;
    return UserDataResult<void>{};
  };
  client.onDeleteAll = [] { return UserDataResult<void>(std::unexpected(UserDataClientError::notEmptied({"x"}))); };
  std::vector<std::string> answered;
  {
    UserDataRequests requests(client, loop);
    requests.run([](UserDataClient& c) { return c.save({"1", "a", ""}); }, [&](auto r) {
      EXPECT_TRUE(r.has_value());
      answered.push_back("save1");
    });
    requests.run([](UserDataClient& c) { return c.deleteAll(); }, [&](auto r) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), UserDataClientError::notEmptied({"x"}));  // the same error value, unchanged
      answered.push_back("deleteAll");
    });
    requests.run([](UserDataClient& c) { return c.save({"2", "b", ""}); }, [&](auto) { answered.push_back("save2"); });
    // Nothing is answered inside the call that hands a job over, nor before the loop runs.
    EXPECT_TRUE(answered.empty());
    // Waits inside the block, while the queue still exists, because the answers are needed before
    // it is destroyed.
    ASSERT_TRUE(runUntil(loop, [&] { return answered.size() == 3; }));
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"save1", "deleteAll", "save2"}));
  EXPECT_EQ(client.calls(), (std::vector<std::string>{"save 1 a ", "deleteAll", "save 2 b "}));
  EXPECT_EQ(overlapped, 0);
}

TEST(UserDataRequests, JobsHandedOverBeforeTheQueueGoesAwayStillReachTheEngine) {
  ManualClock clock;
  ManualLoop loop(clock);
  // Declared outside the block, so the client outlives the queue that calls it.
  FakeClient client;
  {
    UserDataRequests requests(client, loop);
    for (int i = 0; i < 5; ++i)
      requests.run([i](UserDataClient& c) { return c.save({std::to_string(i), "a", ""}); }, [](auto) {});
  }
  // The loop was never run, so this counts jobs done and not answers. All five must have finished
  // by the time the destructor returned.
  EXPECT_EQ(client.calls().size(), 5u);
}

}  // namespace
}  // namespace palvo::shell::user_data_pages

/*
 * Sends three requests through the scripted HTTP double and collects the answers as they arrive.
 * Each get() only queues its answer, which the manual loop delivers later in the order of the
 * requests.
 */
#include <gtest/gtest.h>

#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::platform {
namespace {

// The scripted HTTP double keeps the rules the real one must keep, so logic tested over it meets them too.
TEST(ScriptedHttp, AnswersLaterAndKeepsHttpsAndTheSizeCap) {
  testing::ManualClock clock;
  testing::ManualLoop loop(clock);
  testing::ScriptedHttp http(loop);
  http.answers["https://example.org/feed.json"] = HttpResponse{200, "https://example.org/feed.json", {'{', '}'}};
  std::vector<std::variant<HttpResponse, HttpFailure>> answers;
  auto keep = [&](std::variant<HttpResponse, HttpFailure> answer) { answers.push_back(std::move(answer)); };
  // The scripted body is two bytes long: a cap of 2 just admits it, while a cap of 1 turns the
  // same answer into tooLarge.
  http.get({"https://example.org/feed.json", 2, std::nullopt}, keep);
  http.get({"https://example.org/feed.json", 1, std::nullopt}, keep);
  // No answer is scripted for this address, yet the failure must name the scheme.
  http.get({"http://example.org/feed.json", 100, std::nullopt}, keep);
  EXPECT_TRUE(answers.empty()) << "never inside get()";
  loop.run_until_idle();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(std::get<HttpResponse>(answers[0]).status, 200);
  EXPECT_EQ(std::get<HttpFailure>(answers[1]).kind, HttpFailure::Kind::tooLarge);
  EXPECT_EQ(std::get<HttpFailure>(answers[2]).kind, HttpFailure::Kind::notHttps);
}

}  // namespace
}  // namespace palvo::shell::platform

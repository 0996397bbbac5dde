/*
 * Drives the engine bridge against a scripted core, and in two tests against the real one. The
 * bridge is handed the fake's transport, sends encoded requests through it and hands back the
 * decoded answer or nothing. The tests then look at both ends: what the fake recorded and what the
 * caller or the log received. They pin down request numbering, the answers that are turned away
 * and the single installation of the logger sink.
 */
#include "shell/app/engine_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "phonetics.pb.h"
#include "shell/app/tests/fake_core.h"

namespace palvo::shell {
namespace {

using engine::Request;
using engine::Response;
using EngineCore = testing::FakeCore<Request, Response>;

// Copies the request id into the answer, because the bridge drops an answer whose id differs from
// the request's.
Response echo_bool(const Request& request, bool value) {
  Response response;
  response.set_id(request.id());
  response.mutable_phonetics()->mutable_bool_result()->set_value(value);
  return response;
}

// Fills in a generation and a config snapshot on purpose, so that a test can see them missing from
// what the core received.
Request phonetics_payload() {
  Request request;
  request.mutable_phonetics()->mutable_is_attaching_punctuation()->set_text(",");
  request.set_generation(9);  // the bridge leaves these out
  request.mutable_config_snapshot()->set_input_mode("tl");
  return request;
}

TEST(EngineBridge, NumbersRequestsFromOneAndSendsNoSnapshotOrGeneration) {
  EngineCore core([](const Request& r) { return echo_bool(r, true); });
  EngineBridge bridge(core.transport());
  ASSERT_TRUE(bridge.roundtrip(phonetics_payload(), "first"));
  ASSERT_TRUE(bridge.roundtrip(phonetics_payload(), "second"));
  const auto sent = core.requests();
  ASSERT_EQ(sent.size(), 2u);
  // Numbering belongs to the bridge: the payload sets no id, yet the core sees 1 and then 2.
  EXPECT_EQ(sent[0].id(), 1u);
  EXPECT_EQ(sent[1].id(), 2u);
  EXPECT_FALSE(sent[0].has_config_snapshot());
  EXPECT_EQ(sent[0].generation(), 0u);
}

TEST(EngineBridge, IdsStayUniqueAcrossThreads) {
  EngineCore core([](const Request& r) { return echo_bool(r, true); });
  EngineBridge bridge(core.transport());
  std::vector<std::thread> threads;
  // Four threads sending 50 requests each make 200 round trips over one shared bridge.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(bridge.roundtrip(phonetics_payload(), "threaded"));
    });
  for (auto& thread : threads) thread.join();
  // A set drops duplicates, so a size of 200 means no id was used twice. With 1 as the smallest
  // and 200 as the largest, there is no gap either.
  std::set<std::uint32_t> ids;
  for (const auto& r : core.requests()) ids.insert(r.id());
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(*ids.begin(), 1u);
  EXPECT_EQ(*ids.rbegin(), 200u);
}

TEST(EngineBridge, UnusableAnswersYieldNothing) {
  struct Case {
    const char* name;
    std::function<Response(const Request&)> answer;
    const char* diagnostic;
  };
  // Each case gets a new bridge, so its request has id 1. That is why the expected log lines can
  // name the numbers: an answer with id 1 + 1 is reported as 2 against 1.
  const Case cases[] = {
      {"foreign id with the payload", [](const Request& r) { auto a = echo_bool(r, true); a.set_id(r.id() + 1); return a; },
       "response id 2 does not match request 1"},
      {"oversize refusal answered with id 0",
       [](const Request&) { Response a; a.set_error(engine::FAIL_INVARIANT); return a; },
       "response id 0 does not match request 1"},
      {"error code", [](const Request& r) { Response a; a.set_id(r.id()); a.set_error(engine::FAIL_IO); return a; },
       "engine returned FAIL_IO"},
      {"no payload", [](const Request& r) { Response a; a.set_id(r.id()); return a; }, nullptr},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    EngineCore core(c.answer);
    EngineBridge bridge(core.transport());
    EXPECT_FALSE(bridge.roundtrip(phonetics_payload(), "case")) << c.name;
    // A null diagnostic marks a case where just the empty result is checked, not the log.
    if (c.diagnostic) {
      EXPECT_TRUE(log.contains(c.diagnostic)) << c.name << ": " << ::testing::PrintToString(log.lines());
    }
  }
  EngineCore garbage;
  // 0xFF alone announces a further byte that never follows, so it cannot be parsed as a protobuf
  // message.
  garbage.answer_bytes({0xFF});
  EngineBridge bridge(garbage.transport());
  EXPECT_FALSE(bridge.roundtrip(phonetics_payload(), "garbage"));
}

TEST(EngineBridge, AttachingPunctuationNeedsABoolResult) {
  EngineCore yes([](const Request& r) { return echo_bool(r, true); });
  EXPECT_TRUE(EngineBridge(yes.transport()).isAttachingPunctuation(","));
  EXPECT_EQ(yes.requests().at(0).phonetics().is_attaching_punctuation().text(), ",");

  testing::LogCapture log;
  // The text "true" is still the wrong result type: the bridge answers false and logs what it got.
  EngineCore text([](const Request& r) {
    Response a;
    a.set_id(r.id());
    a.mutable_phonetics()->mutable_string_result()->set_output("true");
    return a;
  });
  EXPECT_FALSE(EngineBridge(text.transport()).isAttachingPunctuation(","));
  EXPECT_TRUE(log.contains("expected a phonetics bool result, got phonetics string_result"));
}

TEST(EngineBridge, RealCoreAnswersThePunctuationQuestion) {
  EngineBridge bridge;
  EXPECT_TRUE(bridge.isAttachingPunctuation(","));
  EXPECT_FALSE(bridge.isAttachingPunctuation("a"));
}

TEST(EngineBridge, LoggerSinkIsInstalledOnceWithLoggingOff) {
  // Statics can be reached from lambdas without captures. They are reset here because they keep
  // their values if the test runs again in the same process.
  static std::vector<std::uint8_t> levels;
  static int installs = 0;
  levels.clear();
  installs = 0;
  EngineBridge::LogApi api;
  api.install = [](CoreLogSink sink) {
    ++installs;
    // The core may hand records to the sink at any time; the installed one takes them and does nothing.
    sink.log(sink.context, 0, "dispatch", "engine dispatch panicked");
    sink.free(sink.context);
  };
  api.set_level = [](std::uint8_t level) { levels.push_back(level); };
  EngineBridge::LoggerSinkInstaller installer(api);
  installer.install();
  installer.install();
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(levels, std::vector<std::uint8_t>{0});

  // The process-wide one over the real core, twice.
  EngineBridge::installLoggerSink();
  EngineBridge::installLoggerSink();
}

}  // namespace
}  // namespace palvo::shell

namespace palvo::shell {
namespace {

TEST(EngineBridge, UnencodableRequestNeverReachesTheCore) {
  testing::LogCapture log;
  testing::FakeCore<engine::Request, engine::Response> core;
  EngineBridge bridge(core.transport());
  engine::Request request;
  // The byte 0xFF does not occur in UTF-8, so encoding fails before the transport is called and
  // the fake records nothing.
  request.mutable_phonetics()->mutable_is_attaching_punctuation()->set_text(std::string("\xFF", 1));
  EXPECT_FALSE(bridge.roundtrip(request, "isAttachingPunctuation"));
  EXPECT_TRUE(core.requests().empty());
  EXPECT_TRUE(log.contains("encode failed: text field phonetics.is_attaching_punctuation.text is not UTF-8"));
}

}  // namespace
}  // namespace palvo::shell

/*
 * Checks the handshake that takes the next-word inputs out of a composing answer, sends each to a
 * handler and puts the decision in the input's place. Without a context in the request, or when
 * the handler fails, the input is removed, the other effects stand and the commit no longer claims
 * to have taught a word. Some tests use a handler over the fixture's real engine, others a lambda
 * that records calls or fails on purpose. Log lines go to a process-wide list that SetUp empties,
 * so each test can compare the exact lines it caused.
 */
#include "engine/nextword/handshake.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/common/log.h"
#include "engine/nextword/requests.h"
#include "engine/nextword/tests/fake_readings.h"

namespace palvo::nextword {
namespace {

// The defaulted comparison lets a test check a whole list of lines at once, with level, category
// and message all having to match.
struct LogLine {
  log::Level level;
  std::string category;
  std::string message;
  bool operator==(const LogLine&) const = default;
};

// Guards `g_lines`. Both are globals because the sink is installed once and outlives each fixture
// object.
std::mutex g_lines_mutex;
std::vector<LogLine> g_lines;

class CaptureSink : public log::Sink {
 public:
  void log(log::Level level, const std::string& category, const std::string& message) override {
    std::lock_guard lock(g_lines_mutex);
    g_lines.push_back({level, category, message});
  }
};

// Offers no continuations; the handshakes here ask for decisions, not for filtered predictions.
class NoContinuations : public ContinuationSource {
 public:
  std::vector<AssociationHit> bundled_continuations(std::string_view, std::string_view, std::uint64_t,
                                                    std::uint32_t) const override {
    return {};
  }
};

engine::Effect commit_text(const char* text) {
  engine::Effect e;
  e.mutable_commit_text_replacing_preedit()->set_text(text);
  return e;
}
engine::Effect clear_candidates() {
  engine::Effect e;
  // Called for its side effect: in protobuf the mutable accessor selects this member of the oneof
  // even though no field is filled in.
  e.mutable_clear_candidates();
  return e;
}
// An input as the composing side sends it: it carries neither time nor generation, which the
// handshake adds from the request's context.
engine::Effect word_selected(const char* text, const char* roman) {
  engine::Effect e;
  auto* m = e.mutable_next_word_word_selected();
  m->set_text(text);
  m->set_roman(roman);
  m->set_trigger_prediction(true);
  return e;
}
engine::Effect update_last(const char* text) {
  engine::Effect e;
  e.mutable_next_word_update_last_selected_word()->set_text(text);
  return e;
}
engine::Effect clear_for_new() {
  engine::Effect e;
  e.mutable_next_word_clear_for_new_composing();
  return e;
}

// What is left of an answer, one letter per effect kind, so expectations read as a row.
std::string kinds(const engine::ComposingResponse& response) {
  std::string out;
  for (const auto& e : response.effect()) {
    switch (e.kind_case()) {
      case engine::Effect::kCommitTextReplacingPreedit:
        out += 'C';
        break;
      case engine::Effect::kClearCandidates:
        out += 'X';
        break;
      case engine::Effect::kUpdatePreedit:
        out += 'P';
        break;
      case engine::Effect::kRefreshCandidates:
        out += 'R';
        break;
      case engine::Effect::kNextWordDecided:
        out += 'D';
        break;
      case engine::Effect::KIND_NOT_SET:
        out += '_';
        break;
      // An input that was neither replaced nor removed would show up as '?' and break the expected
      // row.
      default:
        out += '?';
        break;
    }
  }
  return out;
}

class HandshakeTest : public ::testing::Test {
 protected:
  // The sink is installed once per process, while the lines are emptied each time. One test also
  // calls this by hand between its cases.
  void SetUp() override {
    static std::once_flag installed;
    std::call_once(installed, [] { log::install_sink(std::make_unique<CaptureSink>()); });
    // The lowest level lets every line through, so an expected empty list really means that
    // nothing was logged.
    log::set_max_level(log::Level::Trace);
    std::lock_guard lock(g_lines_mutex);
    g_lines.clear();
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
  static std::vector<LogLine> lines() {
    std::lock_guard lock(g_lines_mutex);
    return g_lines;
  }

  // Two effects that must survive, one next-word input, and a commit that claims the word was
  // taught. That claim may stay true only if the input gets its decision.
  engine::ComposingResponse commit_answer() {
    engine::ComposingResponse response;
    *response.add_effect() = commit_text("臺灣");
    *response.add_effect() = clear_candidates();
    *response.add_effect() = word_selected("臺灣", "tai5-uan5");
    response.mutable_commit()->set_taught_next_word(true);
    return response;
  }
  engine::ComposingRequest with_context(std::uint64_t generation, std::int64_t now_ms) {
    engine::ComposingRequest request;
    request.mutable_commit_raw();
    request.mutable_next_word_context()->set_generation(generation);
    request.mutable_next_word_context()->set_now_ms(now_ms);
    return request;
  }
  // The handler works on the fixture's own `engine_`, so state carries over from one handshake to
  // the next within a test. It captures `this` and must not outlive the fixture.
  NextWordHandler real_handler() {
    return [this](const engine::NextWordRequest& request, const engine::AppConfig& config, std::uint64_t generation) {
      return handle_nextword(request, config, generation,
                             NextWordServices{engine_, readings_, continuations_, nullptr});
    };
  }

  EngineHandle engine_;
  testing::FakeReadings readings_;
  NoContinuations continuations_;
  engine::AppConfig config_;
};

TEST_F(HandshakeTest, CommitWithContextGetsDecisionInPlace) {
  auto response = commit_answer();
  run_next_word_handshake(with_context(0, 1'234), config_, response, real_handler());
  // The decision stands at index 2, where the input was, so the order of the answer is kept.
  EXPECT_EQ(kinds(response), "CXD");
  const auto& decided = response.effect(2).next_word_decided();
  ASSERT_EQ(decided.effects_size(), 2);
  EXPECT_TRUE(decided.effects(0).has_reschedule_context_timeout());
  EXPECT_EQ(decided.effects(1).query_predictions().word(), "臺灣");
  EXPECT_EQ(decided.effects(1).query_predictions().roman(), "tai5-uan5");
  // The time comes from the request's context, since the input effect has no time of its own.
  EXPECT_EQ(decided.effects(1).query_predictions().now_ms(), 1'234);
  EXPECT_EQ(decided.current_generation(), 1u);
  EXPECT_TRUE(response.commit().taught_next_word());
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(engine_.snapshot().context_text, "臺灣");
}

TEST_F(HandshakeTest, ContextGenerationAndPrecedingReachTheEngine) {
  std::vector<engine::NextWordRequest> seen;
  std::vector<std::uint64_t> generations;
  NextWordHandler spy = [&](const engine::NextWordRequest& request, const engine::AppConfig&,
                            std::uint64_t generation) {
    seen.push_back(request);
    generations.push_back(generation);
    engine::NextWordResponse answer;
    // Selects the decide member although it stays empty. An answer without it counts as no
    // decision, and its effect would be removed.
    answer.mutable_decide();
    return std::expected<engine::NextWordResponse, NextWordError>(answer);
  };
  engine::ComposingResponse response;
  *response.add_effect() = update_last("阮");
  auto selected = word_selected("去", "khi3");
  auto* before = selected.mutable_next_word_word_selected()->add_preceding();
  before->set_text("阮");
  before->set_roman("guan2");
  *response.add_effect() = selected;
  *response.add_effect() = clear_for_new();
  run_next_word_handshake(with_context(9, 77), config_, response, spy);

  EXPECT_EQ(kinds(response), "DDD");
  ASSERT_EQ(seen.size(), 3u);
  // Each of the three inputs gets its own call, in the order of the effects, and all carry the
  // context's generation.
  EXPECT_EQ(generations, (std::vector<std::uint64_t>{9, 9, 9}));
  EXPECT_EQ(seen[0].update_last_selected_word().text(), "阮");
  EXPECT_EQ(seen[0].update_last_selected_word().input().now_ms(), 77);
  const auto& ws = seen[1].word_selected();
  EXPECT_EQ(ws.text(), "去");
  EXPECT_TRUE(ws.trigger_prediction());
  EXPECT_FALSE(ws.require_roman_mode());
  EXPECT_EQ(ws.input().now_ms(), 77);
  ASSERT_EQ(ws.preceding_size(), 1);
  EXPECT_EQ(ws.preceding(0).roman(), "guan2");
  ASSERT_TRUE(seen[2].has_clear_for_new_composing());
  // This intent has no text to compare, so the presence of its input message is what is checked.
  EXPECT_TRUE(seen[2].clear_for_new_composing().has_input());
}

TEST_F(HandshakeTest, WithoutContextInputsAreDroppedOnce) {
  auto response = commit_answer();
  *response.add_effect() = update_last("x");
  *response.add_effect() = engine::Effect{};  // no member: stays
  bool called = false;
  NextWordHandler never = [&](const engine::NextWordRequest&, const engine::AppConfig&, std::uint64_t) {
    called = true;
    return std::expected<engine::NextWordResponse, NextWordError>(engine::NextWordResponse{});
  };
  engine::ComposingRequest request;
  request.mutable_commit_raw();
  run_next_word_handshake(request, config_, response, never);
  EXPECT_FALSE(called);
  // Both inputs are gone, while the effect with no member keeps its place: only next-word inputs
  // are removed.
  EXPECT_EQ(kinds(response), "CX_");
  // No word reached the engine, so the claim set by commit_answer() has to be withdrawn.
  EXPECT_FALSE(response.commit().taught_next_word());
  // Two inputs were dropped but the warning appears once, as it is logged per answer and not per
  // input.
  EXPECT_EQ(lines(), (std::vector<LogLine>{{log::Level::Warn, "dispatch::next_word_handshake",
                                            "composing request without a next-word context; its next-word "
                                            "handshakes are dropped"}}));
}

TEST_F(HandshakeTest, AnswerWithoutInputsPassesUnchangedAndSilent) {
  engine::ComposingResponse response;
  *response.add_effect() = commit_text("a");
  *response.add_effect() = clear_candidates();
  response.mutable_commit()->set_taught_next_word(true);
  // Comparing the serialised bytes catches any change at all, including to `taught_next_word`,
  // which stays true because there was no input to drop.
  const std::string before = response.SerializeAsString();
  engine::ComposingRequest request;  // no context either
  run_next_word_handshake(request, config_, response, real_handler());
  EXPECT_EQ(response.SerializeAsString(), before);
  EXPECT_TRUE(lines().empty());
}

TEST_F(HandshakeTest, EachFailureRemovesOnlyItsEffect) {
  struct Case {
    const char* name;
    NextWordHandler handler;
    LogLine line;
  };
  using Answer = std::expected<engine::NextWordResponse, NextWordError>;
  const std::string category(kHandshakeLogCategory);
  // A refusal and an answer without a decision are logged as warnings. A thrown exception and an
  // internal error returned as a value are both logged as errors, with the same message, so the
  // log does not tell these two apart.
  const Case cases[] = {
      {"refused",
       [](const engine::NextWordRequest&, const engine::AppConfig&, std::uint64_t) -> Answer {
         return std::unexpected(NextWordError::missing_decision_input());
       },
       {log::Level::Warn, category, "next-word handshake failed: intent missing decision input"}},
      {"filter answer",
       [](const engine::NextWordRequest&, const engine::AppConfig&, std::uint64_t) -> Answer {
         engine::NextWordResponse r;
         r.mutable_filter();
         return r;
       },
       {log::Level::Warn, category, "next-word handshake answered without a decision"}},
      {"empty answer",
       [](const engine::NextWordRequest&, const engine::AppConfig&, std::uint64_t) -> Answer {
         return engine::NextWordResponse{};
       },
       {log::Level::Warn, category, "next-word handshake answered without a decision"}},
      {"throws",
       [](const engine::NextWordRequest&, const engine::AppConfig&, std::uint64_t) -> Answer {
         throw std::runtime_error("boom");
       },
       {log::Level::Error, category, "next-word handshake panicked; the composing answer stands"}},
      {"engine fault",
       [](const engine::NextWordRequest&, const engine::AppConfig&, std::uint64_t) -> Answer {
         return std::unexpected(NextWordError::internal("nextword engine fault: boom"));
       },
       {log::Level::Error, category, "next-word handshake panicked; the composing answer stands"}},
  };
  for (const auto& c : cases) {
    // Empties the captured lines, which would otherwise pile up from case to case and break the
    // comparison with a single line.
    SetUp();
    auto response = commit_answer();
    run_next_word_handshake(with_context(0, 1), config_, response, c.handler);
    EXPECT_EQ(kinds(response), "CX") << c.name;
    // The word was never taught, so the commit must not claim it.
    EXPECT_FALSE(response.commit().taught_next_word()) << c.name;
    EXPECT_EQ(lines(), std::vector<LogLine>{c.line}) << c.name;
  }
}

TEST_F(HandshakeTest, FailureOnFirstInputStillSendsTheSecond) {
  engine::ComposingResponse response;
  *response.add_effect() = update_last("阮");
  *response.add_effect() = engine::Effect{};
  response.mutable_effect()->Add()->mutable_update_preedit()->set_display("k");
  *response.add_effect() = clear_for_new();
  int calls = 0;
  NextWordHandler flaky = [&](const engine::NextWordRequest& request, const engine::AppConfig& config,
                              std::uint64_t generation) -> std::expected<engine::NextWordResponse, NextWordError> {
    // Throws on the first call only. The exception must not end the loop over the effects, or the
    // second input would never be sent.
    if (calls++ == 0) throw std::runtime_error("first fails");
    return real_handler()(request, config, generation);
  };
  run_next_word_handshake(with_context(0, 1), config_, response, flaky);
  EXPECT_EQ(calls, 2);
  // The first input is gone, the empty effect and the preedit keep their order, and the last input
  // has become a decision.
  EXPECT_EQ(kinds(response), "_PD");
  // Withdrawing the claim must not create a commit: in protobuf, calling mutable_commit() on an
  // answer without one would add it.
  EXPECT_FALSE(response.has_commit());
  EXPECT_EQ(lines().size(), 1u);
}

TEST_F(HandshakeTest, HandshakeGenerationChangeClearsContext) {
  auto first = commit_answer();
  run_next_word_handshake(with_context(1, 1'000), config_, first, real_handler());
  // The engine starts from 0, so a context generation of 1 counts as a change and gives 1; the
  // selection then gives 2.
  EXPECT_EQ(first.effect(2).next_word_decided().current_generation(), 2u);

  // A new owner (generation 2) starts from an empty context: the new word has no previous word.
  engine::ComposingResponse second;
  *second.add_effect() = clear_for_new();
  // Uses generation 1 again, so nothing is cleared and the counter stays at 2. Predictions are now
  // visible, which would make a plain clear send an effect.
  engine_.handle_recording(SetPredictionsVisible{true}, {}, 1, readings_);
  run_next_word_handshake(with_context(2, 1'500), config_, second, real_handler());
  const auto& decided = second.effect(0).next_word_decided();
  EXPECT_EQ(decided.effects_size(), 0);  // visibility was cleared silently by the generation change
  // The change to generation 2 moves the counter from 2 to 3, and the clear itself moves it to 4.
  EXPECT_EQ(decided.current_generation(), 4u);
  EXPECT_FALSE(engine_.snapshot().context_text.has_value());
}

}  // namespace
}  // namespace palvo::nextword

// A scripted engine for tests: stands in for the dispatcher behind an EngineBridge, records every request it is
// handed (decoded) and answers from a queue of one-time replies, then from per-payload defaults.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "desktop/core/engine/bridge.h"
#include "envelope.pb.h"

namespace palvo_desktop_core::engine::testing {

namespace wire = palvo::engine;

struct Reply {
  wire::Response response;
  bool echo_id = true;  // the request's id is copied into the answer
  std::optional<std::vector<std::uint8_t>> raw;  // sent as they stand instead of `response`

  static Reply composing(wire::ComposingResponse answer);
  static Reply phonetics_bool(bool value);
  static Reply phonetics_string(std::string text);
  static Reply decided();
  static Reply error(wire::ErrorCode code);  // the request's id, the code, no payload
  static Reply error_number(int code);
  static Reply wrong_id(std::uint32_t id, wire::Response response);
  static Reply no_payload();
  static Reply bytes(std::vector<std::uint8_t> raw);
};

class ScriptedEngine final : public bridge::EngineTransport {
 public:
  std::vector<std::uint8_t> exchange(std::span<const std::uint8_t> request) override;

  // One-time replies, taken in order before any handler.
  void push(Reply reply) { queue_.push_back(std::move(reply)); }
  // Answers composing requests while the queue is empty; without one, an empty composing answer.
  void on_composing(std::function<std::optional<Reply>(const wire::ComposingRequest&)> handler) {
    composing_handler_ = std::move(handler);
  }
  // Answers phonetics requests while the queue is empty; without one, false.
  void on_phonetics(std::function<std::optional<Reply>(const wire::PhoneticsRequest&)> handler) {
    phonetics_handler_ = std::move(handler);
  }

  const std::vector<wire::Request>& requests() const { return requests_; }
  void forget_requests() { requests_.clear(); }
  // The composing requests of one method, in order.
  std::vector<wire::Request> composing(wire::ComposingRequest::MethodCase method) const;
  std::vector<wire::Request> nextword(wire::NextWordRequest::MethodCase method) const;
  std::vector<wire::Request> phonetics(wire::PhoneticsRequest::MethodCase method) const;

 private:
  Reply default_reply(const wire::Request& request) const;

  std::deque<Reply> queue_;
  std::function<std::optional<Reply>(const wire::ComposingRequest&)> composing_handler_;
  std::function<std::optional<Reply>(const wire::PhoneticsRequest&)> phonetics_handler_;
  std::vector<wire::Request> requests_;
};

// Builders of composing answers.
wire::ComposingResponse preedit_answer(std::string raw, std::string display, std::uint32_t caret, bool composing);
void add_update_preedit(wire::ComposingResponse& answer, std::string display, std::uint32_t caret);
void add_commit_text(wire::ComposingResponse& answer, std::string text);
void add_clear_preedit(wire::ComposingResponse& answer);
void set_commit(wire::ComposingResponse& answer, wire::CommitOutcome outcome, bool earns_auto_space = false,
                bool taught_next_word = true, bool leaves_trailing_auto_space = false);

}  // namespace palvo_desktop_core::engine::testing

/*
 * Plays the engine's end of the byte exchange: a request is decoded, recorded, matched with a
 * reply and answered in serialized form. The Reply factories prepare the answers; exchange takes
 * the front of the queue and turns to default_reply only when the queue is empty. The recorded
 * requests can then be filtered by payload and method, and the free functions at the end build
 * composing answers piece by piece.
 */
#include "desktop/core/engine/testing/scripted_engine.h"

#include <stdexcept>

namespace palvo_desktop_core::engine::testing {

Reply Reply::composing(wire::ComposingResponse answer) {
  Reply reply;
  *reply.response.mutable_composing() = std::move(answer);
  return reply;
}

Reply Reply::phonetics_bool(bool value) {
  Reply reply;
  reply.response.mutable_phonetics()->mutable_bool_result()->set_value(value);
  return reply;
}

Reply Reply::phonetics_string(std::string text) {
  Reply reply;
  reply.response.mutable_phonetics()->mutable_string_result()->set_output(std::move(text));
  return reply;
}

Reply Reply::decided() {
  Reply reply;
  // Touching the member is what makes the empty decision present in the answer.
  reply.response.mutable_nextword()->mutable_decide();
  return reply;
}

Reply Reply::error(wire::ErrorCode code) { return error_number(static_cast<int>(code)); }

// Takes a plain number so that a test can also send a code the enumeration does not name.
Reply Reply::error_number(int code) {
  Reply reply;
  reply.response.set_error(static_cast<wire::ErrorCode>(code));
  return reply;
}

Reply Reply::wrong_id(std::uint32_t id, wire::Response response) {
  Reply reply;
  reply.response = std::move(response);
  reply.response.set_id(id);
  // Without this, exchange would overwrite the chosen id with the request's own.
  reply.echo_id = false;
  return reply;
}

Reply Reply::no_payload() { return Reply{}; }

// The bytes go out without an id being added. An empty vector still counts as set and sends an
// empty answer.
Reply Reply::bytes(std::vector<std::uint8_t> raw) {
  Reply reply;
  reply.raw = std::move(raw);
  return reply;
}

std::vector<std::uint8_t> ScriptedEngine::exchange(std::span<const std::uint8_t> bytes) {
  wire::Request request;
  if (!request.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw std::runtime_error("the bridge sent a request that does not decode");
  }
  // Recorded before a reply is chosen, so requests that are answered with an error or with raw
  // bytes are listed too.
  requests_.push_back(request);

  Reply reply;
  // The queue ignores the kind of request: a composing reply pushed here goes to whichever request
  // comes next, even a phonetics one.
  if (!queue_.empty()) {
    reply = std::move(queue_.front());
    queue_.pop_front();
  } else {
    reply = default_reply(request);
  }
  if (reply.raw) return *reply.raw;
  if (reply.echo_id) reply.response.set_id(request.id());
  std::vector<std::uint8_t> answer(reply.response.ByteSizeLong());
  reply.response.SerializeToArray(answer.data(), static_cast<int>(answer.size()));
  return answer;
}

// A handler may decline by returning nothing, and the fixed default then applies. The phonetics
// default is a bool, so a caller that wants text, such as the digit form of an outside link, needs
// a handler or a pushed reply. Payloads without a case here get an error unless a reply was
// queued.
Reply ScriptedEngine::default_reply(const wire::Request& request) const {
  switch (request.payload_case()) {
    case wire::Request::kComposing:
      if (composing_handler_) {
        if (auto reply = composing_handler_(request.composing())) return std::move(*reply);
      }
      return Reply::composing({});
    case wire::Request::kPhonetics:
      if (phonetics_handler_) {
        if (auto reply = phonetics_handler_(request.phonetics())) return std::move(*reply);
      }
      return Reply::phonetics_bool(false);
    case wire::Request::kNextword:
      return Reply::decided();
    default:
      return Reply::error(wire::FAIL_INVARIANT);
  }
}

// Returns copies in order of arrival, so they outlive forget_requests. The payload is tested first
// because the method case alone does not show that the request is a composing one.
std::vector<wire::Request> ScriptedEngine::composing(wire::ComposingRequest::MethodCase method) const {
  std::vector<wire::Request> found;
  for (const auto& request : requests_) {
    if (request.has_composing() && request.composing().method_case() == method) found.push_back(request);
  }
  return found;
}

std::vector<wire::Request> ScriptedEngine::nextword(wire::NextWordRequest::MethodCase method) const {
  std::vector<wire::Request> found;
  for (const auto& request : requests_) {
    if (request.has_nextword() && request.nextword().method_case() == method) found.push_back(request);
  }
  return found;
}

std::vector<wire::Request> ScriptedEngine::phonetics(wire::PhoneticsRequest::MethodCase method) const {
  std::vector<wire::Request> found;
  for (const auto& request : requests_) {
    if (request.has_phonetics() && request.phonetics().method_case() == method) found.push_back(request);
  }
  return found;
}

wire::ComposingResponse preedit_answer(std::string raw, std::string display, std::uint32_t caret, bool composing) {
  wire::ComposingResponse answer;
  auto* preedit = answer.mutable_preedit();
  preedit->set_raw_input(std::move(raw));
  preedit->set_display_text(std::move(display));
  preedit->set_caret_utf16(caret);
  answer.set_is_composing(composing);
  return answer;
}

// Each add_ builder appends one effect, so the order of the calls is the order of the effects in
// the answer.
void add_update_preedit(wire::ComposingResponse& answer, std::string display, std::uint32_t caret) {
  auto* update = answer.add_effect()->mutable_update_preedit();
  update->set_display(std::move(display));
  update->set_caret_utf16(caret);
}

void add_commit_text(wire::ComposingResponse& answer, std::string text) {
  answer.add_effect()->mutable_commit_text_replacing_preedit()->set_text(std::move(text));
}

void add_clear_preedit(wire::ComposingResponse& answer) { answer.add_effect()->mutable_clear_preedit_without_commit(); }

void set_commit(wire::ComposingResponse& answer, wire::CommitOutcome outcome, bool earns_auto_space,
                bool taught_next_word, bool leaves_trailing_auto_space) {
  // All four fields are written, so a second call replaces the first resolution completely.
  auto* commit = answer.mutable_commit();
  commit->set_outcome(outcome);
  commit->set_earns_auto_space(earns_auto_space);
  commit->set_taught_next_word(taught_next_word);
  commit->set_leaves_trailing_auto_space(leaves_trailing_auto_space);
}

}  // namespace palvo_desktop_core::engine::testing

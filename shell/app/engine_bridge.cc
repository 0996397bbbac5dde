/*
 * Exchanges encoded requests with the engine and installs a log sink in the core. A roundtrip
 * numbers the request, encodes it, passes it through the transport and lets a response out only
 * after its id, error and payload have been checked. Typed queries such as isAttachingPunctuation
 * sit on top and turn a failed exchange into a plain default.
 */
#include "shell/app/engine_bridge.h"

#include <string>

#include "phonetics.pb.h"
#include "shell/app/codec.h"
#include "shell/app/debug_logger.h"

namespace palvo::shell {

EngineBridge::Bytes EngineBridge::processRequest(std::span<const std::uint8_t> request) {
  // The returned buffer goes back through palvo_byte_vector_free, so its bytes are copied first
  // and the result does not depend on the core's memory.
  PalvoByteVector answer = process_request_bytes(request.data(), request.size());
  Bytes copy;
  if (answer.len != 0 && answer.ptr != nullptr) copy.assign(answer.ptr, answer.ptr + answer.len);
  palvo_byte_vector_free(answer);
  return copy;
}

EngineBridge& EngineBridge::shared() {
  static EngineBridge bridge;
  return bridge;
}

std::optional<engine::Response> EngineBridge::roundtrip(engine::Request payload, std::string_view op) {
  std::uint32_t id = 0;
  {
    // Only the numbering is locked; encoding and the transport call run outside, so a slow
    // exchange does not hold up another caller's id.
    std::lock_guard lock(request_id_lock_);
    id = ++last_request_id_;  // wraps to 0 after the largest id
  }
  payload.set_id(id);
  // Whatever snapshot or generation the caller put in the payload is dropped before encoding.
  payload.clear_config_snapshot();
  payload.clear_generation();
  const DebugLogger logger;
  auto bytes = codec::encode(payload);
  if (!bytes) {
    logger.log(std::string(op) + ": encode failed: " + bytes.error());
    return std::nullopt;
  }
  const Bytes answer = transport_(*bytes);
  engine::Response response;
  if (!codec::decode(answer, response)) return std::nullopt;
  // An answer to another request is refused even if it decodes: request 7 answered with id 6 gives
  // nothing.
  if (response.id() != id) {
    logger.log(std::string(op) + ": response id " + std::to_string(response.id()) + " does not match request " +
               std::to_string(id));
    return std::nullopt;
  }
  if (response.error() != engine::OK) {
    logger.log(std::string(op) + ": engine returned " + codec::error_code_name(response.error()));
    return std::nullopt;
  }
  // An OK response without a payload counts as no answer, so callers can rely on some payload
  // being set.
  if (response.payload_case() == engine::Response::PAYLOAD_NOT_SET) return std::nullopt;
  return response;
}

bool EngineBridge::isAttachingPunctuation(std::string_view text) {
  engine::Request request;
  request.mutable_phonetics()->mutable_is_attaching_punctuation()->set_text(std::string(text));
  auto answer = roundtrip(std::move(request), "isAttachingPunctuation");
  // False therefore means either a negative answer or a failed exchange; the caller cannot tell
  // them apart.
  if (!answer) return false;
  if (answer->has_phonetics() && answer->phonetics().has_bool_result()) return answer->phonetics().bool_result().value();
  std::string got = codec::oneof_case_name(*answer, "payload");
  if (answer->has_phonetics()) got += " " + codec::oneof_case_name(answer->phonetics(), "result");
  DebugLogger().log("isAttachingPunctuation: expected a phonetics bool result, got " + got);
  return false;
}

void EngineBridge::LoggerSinkInstaller::install() {
  // Held through the whole installation, so a concurrent caller waits and then finds the flag set.
  std::lock_guard lock(install_lock_);
  if (installed_) return;
  api_.install(CoreLogSinkHandler::make([](std::uint8_t, std::string_view, std::string_view) {}));
  api_.set_level(0);
  installed_ = true;
}

void EngineBridge::installLoggerSink() {
  // Static, so the installed flag lasts across calls and later ones do nothing.
  static LoggerSinkInstaller installer{LogApi{}};
  installer.install();
}

CoreLogSink CoreLogSinkHandler::make(Handler handler) {
  CoreLogSink sink{};
  // The sink owns this handler through a raw pointer. It is deleted only by the free callback,
  // which must run once, after the last log call.
  sink.context = new CoreLogSinkHandler(std::move(handler));
  sink.log = [](void* context, std::uint8_t level, const char* category, const char* message) {
    // Nothing may unwind into the core.
    try {
      static_cast<CoreLogSinkHandler*>(context)->handleRecord(level, category ? category : "", message ? message : "");
    } catch (...) {
    }
  };
  sink.free = [](void* context) { delete static_cast<CoreLogSinkHandler*>(context); };
  return sink;
}

}  // namespace palvo::shell

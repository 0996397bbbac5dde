#include "engine/dispatch/process_request.h"

#include "engine/common/log.h"
#include "engine/common/strict_decode.h"
#include "engine/dispatch/log_categories.h"

namespace palvo::dispatch {
namespace {

engine::Response error_answer(std::uint32_t id, engine::ErrorCode code) {
  engine::Response answer;
  answer.set_id(id);
  answer.set_error(code);
  return answer;
}

}  // namespace

engine::Response& run(std::span<const std::uint8_t> bytes, const Roads& roads, google::protobuf::Arena& arena) {
  engine::Response& answer = *google::protobuf::Arena::CreateMessage<engine::Response>(&arena);
  // The first request (an install, as a rule) links every request type, so that no keystroke pays for it.
  static const bool linked = (common::link_field_types(*engine::Request::descriptor()), true);
  (void)linked;
  engine::Request& request = *google::protobuf::Arena::CreateMessage<engine::Request>(&arena);
  if (auto decoded = common::strict_decode(bytes, request); !decoded) {
    log::warn(kDispatchCategory, "engine request decode failed: {}", decoded.error().description());
    answer = error_answer(0, engine::FAIL_PARSE);
    return answer;
  }
  const std::uint32_t id = request.id();
  if (request.payload_case() == engine::Request::PAYLOAD_NOT_SET) {
    log::warn(kDispatchCategory, "engine request missing payload (id={})", id);
    answer = error_answer(id, engine::FAIL_INVARIANT);
    return answer;
  }

  const RequestContext context{
      .id = id,
      .generation = request.generation(),
      .config = request.has_config_snapshot() ? request.config_snapshot() : engine::AppConfig::default_instance(),
  };
  answer.set_id(id);
  // A road sees only its own answer member, so a success always carries the request's member number.
  if (auto served = route(roads, context, request, answer); !served) {
    report_failure(request.payload_case(), id, served.error());
    answer = error_answer(id, error_code(served.error().kind));
    return answer;
  }
  return answer;
}

std::vector<std::uint8_t> encode(const engine::Response& answer) {
  std::vector<std::uint8_t> bytes(answer.ByteSizeLong());
  answer.SerializeWithCachedSizesToArray(bytes.data());
  return bytes;
}

std::vector<std::uint8_t> encode_error(engine::ErrorCode code) { return encode(error_answer(0, code)); }

std::vector<std::uint8_t> process_request(std::span<const std::uint8_t> bytes, const Roads& roads) {
  try {
    // Built on an arena: a listing's answer holds hundreds of texts and cells, each allocated and freed alone
    // otherwise.
    google::protobuf::Arena arena;
    return encode(run(bytes, roads, arena));
  } catch (...) {
    log::error(kDispatchCategory, "engine dispatch panicked");
    return encode_error(engine::FAIL_INTERNAL);
  }
}

std::vector<std::uint8_t> process_request(std::span<const std::uint8_t> bytes) {
  return process_request(bytes, engine_roads());
}

}  // namespace palvo::dispatch

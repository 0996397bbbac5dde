// The client's one way into the core: numbered engine requests through the C entry point process_request_bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <google/protobuf/arena.h>

#include "envelope.pb.h"

namespace palvo::type {

class EngineClient {
 public:
  // Numbers the request, encodes it, calls the core and decodes the answer. An answer with another id, an error
  // code or a payload member other than the request's is a failure whose text names what came back.
  std::expected<engine::Response, std::string> call(engine::Request request);
  // The same, with the answer parsed into `arena`, which owns it.
  std::expected<engine::Response*, std::string> call(engine::Request request, google::protobuf::Arena& arena);

 private:
  std::expected<void, std::string> exchange(engine::Request& request, engine::Response& response);

  std::uint32_t next_id_ = 1;
};

// "FAIL_INVARIANT" and so on, for messages.
std::string error_code_name(engine::ErrorCode code);

}  // namespace palvo::type

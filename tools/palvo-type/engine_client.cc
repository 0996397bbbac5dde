/*
 * Carries one protobuf request to the core and checks the answer before handing it on. Both call()
 * overloads go through exchange() and differ only in where the response lives: returned by value,
 * or placed on the caller's arena.
 */
#include "tools/palvo-type/engine_client.h"

#include <memory>

#include <fmt/core.h>

#include "engine/ffi/palvo_core.h"

namespace palvo::type {
namespace {

// Owns one answer buffer of the core until it is decoded.
struct AnswerBuffer {
  PalvoByteVector bytes;
  explicit AnswerBuffer(PalvoByteVector v) : bytes(v) {}
  // Copying is ruled out because two owners would free the same buffer twice.
  AnswerBuffer(const AnswerBuffer&) = delete;
  AnswerBuffer& operator=(const AnswerBuffer&) = delete;
  // Frees the buffer on the early error returns of exchange() as well.
  ~AnswerBuffer() { palvo_byte_vector_free(bytes); }
};

}  // namespace

std::string error_code_name(engine::ErrorCode code) { return engine::ErrorCode_Name(code); }

std::expected<void, std::string> EngineClient::exchange(engine::Request& request, engine::Response& response) {
  // The number is used up even if the exchange fails, so a later request does not repeat it.
  const std::uint32_t id = next_id_++;
  request.set_id(id);
  std::string encoded;
  if (!request.SerializeToString(&encoded)) return std::unexpected("the request could not be encoded");

  const AnswerBuffer answer(process_request_bytes(reinterpret_cast<const std::uint8_t*>(encoded.data()),
                                                  encoded.size()));
  if (!response.ParseFromArray(answer.bytes.ptr, static_cast<int>(answer.bytes.len))) {
    return std::unexpected("the core's answer could not be decoded");
  }
  // Checked before the id and payload, so a refusal is reported by its code whatever else the
  // answer holds.
  if (response.error() != engine::OK) {
    return std::unexpected(fmt::format("the core answered {}", error_code_name(response.error())));
  }
  if (response.id() != id) {
    return std::unexpected(fmt::format("the core answered id {} to request {}", response.id(), id));
  }
  // The two enums are different types whose values are protobuf field numbers, so a request member
  // and its answer must share a number.
  if (static_cast<int>(response.payload_case()) != static_cast<int>(request.payload_case())) {
    return std::unexpected("the core answered with another payload member");
  }
  return {};
}

std::expected<engine::Response, std::string> EngineClient::call(engine::Request request) {
  engine::Response response;
  if (auto done = exchange(request, response); !done) return std::unexpected(std::move(done.error()));
  return response;
}

// The arena owns the response: the pointer is valid only as long as the arena's contents, and the
// caller must not delete it.
std::expected<engine::Response*, std::string> EngineClient::call(engine::Request request,
                                                                 google::protobuf::Arena& arena) {
  auto* response = google::protobuf::Arena::CreateMessage<engine::Response>(&arena);
  if (auto done = exchange(request, *response); !done) return std::unexpected(std::move(done.error()));
  return response;
}

}  // namespace palvo::type

// The engine's single request entry: one encoded Request in, one encoded Response out. Every outcome, an
// unexpected fault included, is an answer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/dispatch/roads.h"
#include "envelope.pb.h"

namespace palvo::dispatch {

// Decodes, serves and encodes; a fault anywhere is logged "engine dispatch panicked" and answered id 0,
// FAIL_INTERNAL. Re-entrant; no size limit (the byte entry point applies it).
std::vector<std::uint8_t> process_request(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> process_request(std::span<const std::uint8_t> bytes, const Roads& roads);

// Decodes strictly and routes, the request and its answer made on `arena`; never fails, the failure is in the
// answer's error code.
engine::Response& run(std::span<const std::uint8_t> bytes, const Roads& roads, google::protobuf::Arena& arena);

// The answer in exactly its encoded length.
std::vector<std::uint8_t> encode(const engine::Response& answer);

// Id 0, `code`, no payload.
std::vector<std::uint8_t> encode_error(engine::ErrorCode code);

}  // namespace palvo::dispatch

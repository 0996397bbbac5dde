// Drives the engine entry the way a client does: encoded requests in, decoded answers out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dispatch/process_request.h"

namespace palvo::dispatch::testing {

inline std::span<const std::uint8_t> as_span(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

inline std::vector<std::uint8_t> as_vector(std::string_view bytes) {
  const auto span = as_span(bytes);
  return {span.begin(), span.end()};
}

// The production roads, through the byte entry.
inline engine::Response answer_of(std::string_view bytes) {
  const std::vector<std::uint8_t> encoded = process_request(as_span(bytes));
  engine::Response answer;
  EXPECT_TRUE(answer.ParseFromArray(encoded.data(), static_cast<int>(encoded.size())));
  return answer;
}

inline engine::Response answer_of(const engine::Request& request) { return answer_of(request.SerializeAsString()); }

}  // namespace palvo::dispatch::testing

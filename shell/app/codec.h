// The shell's side of the two wire protocols: encoding that refuses text that is not UTF-8 (stock protobuf only
// logs it), decoding with the standard options, and the names the diagnostics use.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

namespace palvo::shell::codec {

using Bytes = std::vector<std::uint8_t>;

// The bytes of `message`, or why they cannot be made ("text field x.y is not UTF-8").
std::expected<Bytes, std::string> encode(const google::protobuf::Message& message);

// Fields the schema does not declare stay in the message's unknown-field store; nesting is limited to 100.
bool decode(std::span<const std::uint8_t> bytes, google::protobuf::Message& into);

// The name of the oneof member that is set ("configure"), or "nothing".
std::string oneof_case_name(const google::protobuf::Message& message, std::string_view oneof);

// An error code's name ("FAIL_INVARIANT"), or "UNRECOGNIZED(7)" for a number the schema does not list.
std::string error_code_name(int code);

}  // namespace palvo::shell::codec

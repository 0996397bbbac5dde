// Strict decoding of both protocols' messages. Stock protobuf keeps a declared field that arrives with the wrong
// wire type as an unknown field and lets deeply nested groups of unknown fields through its own limit only; the
// core refuses such input. The bytes are walked against the message descriptor first: wire types of declared
// fields, UTF-8 of text fields, lengths, varints and the nesting budget are checked, undeclared fields are dropped,
// and only the checked, re-framed bytes reach the protobuf runtime.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Descriptor;
class Message;
}

namespace palvo::common {

inline constexpr int kNestingBudget = 100;

struct DecodeError {
  // One enclosing field; `field` is the oneof's name for a oneof member.
  struct Step {
    std::string message;
    std::string field;
  };
  std::vector<Step> trail;  // innermost first
  std::string reason;       // "invalid string value: data is not UTF-8 encoded"

  // "failed to decode Protobuf message: KeyEvent.characters: KeyRequest.event: DesktopRequest.request: " + reason
  std::string description() const;
};

// Decodes `bytes` into `out` (cleared first). On failure `out` is cleared again: no partial message is ever used.
std::expected<void, DecodeError> strict_decode(std::span<const std::uint8_t> bytes, google::protobuf::Message& out,
                                               int nesting_budget = kNestingBudget);
std::expected<void, DecodeError> strict_decode(std::string_view bytes, google::protobuf::Message& out,
                                               int nesting_budget = kNestingBudget);

// Links the message and enum types of every field reachable from `top`. Protobuf links them on first use, one
// file lookup at a time, so the first message of a kind pays for it during decoding; a caller with a latency
// budget links them ahead.
void link_field_types(const google::protobuf::Descriptor& top);

}  // namespace palvo::common
